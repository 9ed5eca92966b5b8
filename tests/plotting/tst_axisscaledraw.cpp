#include "axisscaledraw.h"

#include <qwt_scale_div.h>
#include <qwt_text.h>

#include <QtTest>

class TestAxisScaleDraw : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void labelsOfOneAxisAlike_data();
    void labelsOfOneAxisAlike();
};

void TestAxisScaleDraw::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestAxisScaleDraw::labelsOfOneAxisAlike_data()
{
    QTest::addColumn<QList<double>>("ticks");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("thousands") << QList<double>{ -15000, -10000, -5000, 0, 5000 }
                               << QStringList{ "-15,000", "-10,000", "-5,000", "0", "5,000" };
    QTest::newRow("crossing a million") << QList<double>{ 0, 400e3, 800e3, 1.2e6 }
                                        << QStringList{ "0", "400,000", "800,000", "1,200,000" };
    QTest::newRow("all millions") << QList<double>{ 2e6, 2.5e6, 3e6 }
                                  << QStringList{ "2.0e+06", "2.5e+06", "3.0e+06" };
    QTest::newRow("zero among millions")
            << QList<double>{ 0, 5e6, 1e7 } << QStringList{ "0e+00", "5e+06", "1e+07" };
    QTest::newRow("tiny") << QList<double>{ 0, 2e-5, 4e-5 }
                          << QStringList{ "0e+00", "2e-05", "4e-05" };
    QTest::newRow("halves") << QList<double>{ -1, -0.5, 0, 0.5, 1 }
                            << QStringList{ "-1.0", "-0.5", "0.0", "0.5", "1.0" };
    QTest::newRow("quarters") << QList<double>{ 0, 0.25, 0.5 }
                              << QStringList{ "0.00", "0.25", "0.50" };
    QTest::newRow("sums of tenths") << QList<double>{ 0.1, 0.1 + 0.1, 0.1 + 0.1 + 0.1 }
                                    << QStringList{ "0.1", "0.2", "0.3" };
    QTest::newRow("zero left over") << QList<double>{ -0.2, -0.1, -1.3877787807814457e-17, 0.1 }
                                    << QStringList{ "-0.2", "-0.1", "0.0", "0.1" };
}

void TestAxisScaleDraw::labelsOfOneAxisAlike()
{
    QFETCH(QList<double>, ticks);
    QFETCH(QStringList, labels);
    AxisScaleDraw draw;
    QList<double> none;
    draw.setScaleDiv(QwtScaleDiv(ticks.first(), ticks.last(), none, none, ticks));
    QStringList shown;
    for (double tick : ticks)
        shown.append(draw.label(tick).text());
    QCOMPARE(shown, labels);
}

QTEST_MAIN(TestAxisScaleDraw)
#include "tst_axisscaledraw.moc"
