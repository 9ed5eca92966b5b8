#include "axisscaledraw.h"
#include "plot.h"

#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <QtTest>

// The labels that the plot draws on its left axis.
static QStringList leftLabels(const Plot &plot)
{
    const QwtScaleDiv &division = plot.axisScaleDiv(QwtPlot::yLeft);
    QStringList labels;
    // A tick outside the bounds of the division is not drawn, so it is left out of the list.
    for (double tick : division.ticks(QwtScaleDiv::MajorTick))
        if (division.contains(tick))
            labels.append(plot.axisScaleDraw(QwtPlot::yLeft)->label(tick).text());
    return labels;
}

class TestAxisScaleDraw : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void labelsOfOneAxisAlike_data();
    void labelsOfOneAxisAlike();
    void labelsFollowTheStep_data();
    void labelsFollowTheStep();
    void labelsStayWhileTheRangeMovesByAHair_data();
    void labelsStayWhileTheRangeMovesByAHair();
};

void TestAxisScaleDraw::initTestCase()
{
    // The expected texts have commas between thousands and a point before the decimals, so the
    // result must not depend on the locale of the machine.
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
            << QList<double>{ 0, 5e6, 1e7 } << QStringList{ "0", "5e+06", "1e+07" };
    QTest::newRow("tiny") << QList<double>{ 0, 2e-5, 4e-5 } << QStringList{ "0", "2e-05", "4e-05" };
    QTest::newRow("halves") << QList<double>{ -1, -0.5, 0, 0.5, 1 }
                            << QStringList{ "-1.0", "-0.5", "0.0", "0.5", "1.0" };
    QTest::newRow("quarters") << QList<double>{ 0, 0.25, 0.5 }
                              << QStringList{ "0.00", "0.25", "0.50" };
    QTest::newRow("sums of tenths") << QList<double>{ 0.1, 0.1 + 0.1, 0.1 + 0.1 + 0.1 }
                                    << QStringList{ "0.1", "0.2", "0.3" };
    QTest::newRow("zero left over") << QList<double>{ -0.2, -0.1, -1.3877787807814457e-17, 0.1 }
                                    << QStringList{ "-0.2", "-0.1", "0.0", "0.1" };
    QTest::newRow("subnormal") << QList<double>{
        1e-310, 1.2e-310, 1.4e-310, 1.6e-310, 1.8e-310, 2e-310
    } << QStringList{ "1.0e-310", "1.2e-310", "1.4e-310", "1.6e-310", "1.8e-310", "2.0e-310" };
}

void TestAxisScaleDraw::labelsOfOneAxisAlike()
{
    QFETCH(QList<double>, ticks);
    QFETCH(QStringList, labels);
    AxisScaleDraw draw;
    QList<double> none;
    // The three lists are minor, medium and major ticks, in that order. The division is set before
    // a label is asked for, since the text of one label depends on the other ticks.
    draw.setScaleDiv(QwtScaleDiv(ticks.first(), ticks.last(), none, none, ticks));
    QStringList shown;
    for (double tick : ticks)
        shown.append(draw.label(tick).text());
    QCOMPARE(shown, labels);
}

void TestAxisScaleDraw::labelsFollowTheStep_data()
{
    // Ranges as streamed data give them: an end that lies a few units of the last digit off a
    // round value is kept as the first or last tick, and the ticks between carry that offset.
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("5000 +- 0.001")
            << 5000 - 0.001 + 4e-9 << 5000 + 0.001 - 4e-9
            << QStringList{ "4,999.9990", "4,999.9995", "5,000.0000", "5,000.0005", "5,000.0010" };
    QTest::newRow("60000 +- 0.01")
            << 60000 - 0.01 + 3e-8 << 60000 + 0.01 - 3e-8
            << QStringList{ "59,999.990", "59,999.995", "60,000.000", "60,000.005", "60,000.010" };
    QTest::newRow("123456.789 +- 0.001") << 123456.788 + 3e-9 << 123456.790 - 3e-9
                                         << QStringList{ "123,456.7880", "123,456.7885",
                                                "123,456.7890", "123,456.7895", "123,456.7900" };
    QTest::newRow("12345678 +- 1") << 12345677 + 1e-6 << 12345679 - 1e-6
                                   << QStringList{ "1.23456770e+07", "1.23456775e+07",
                                          "1.23456780e+07", "1.23456785e+07", "1.23456790e+07" };
    QTest::newRow("47.12345..47.12347")
            << 47.12345 + 1e-11 << 47.12347 - 1e-11
            << QStringList{ "47.123450", "47.123455", "47.123460", "47.123465", "47.123470" };
    QTest::newRow("100000 +- 0.1")
            << 100000 - 0.1 + 9e-8 << 100000 + 0.1 - 9e-8
            << QStringList{ "99,999.90", "99,999.95", "100,000.00", "100,000.05", "100,000.10" };
    QTest::newRow("0..0.001") << 0.0 << 0.001
                              << QStringList{ "0.0000", "0.0002", "0.0004", "0.0006", "0.0008",
                                     "0.0010" };
    QTest::newRow("-1..1") << -1.0 << 1.0 << QStringList{ "-1.0", "-0.5", "0.0", "0.5", "1.0" };
    QTest::newRow("1e6..1e7") << 1e6 << 1e7
                              << QStringList{ "2e+06", "4e+06", "6e+06", "8e+06", "1e+07" };
    QTest::newRow("0..1e7") << 0.0 << 1e7
                            << QStringList{ "0", "2e+06", "4e+06", "6e+06", "8e+06", "1e+07" };
    QTest::newRow("-2e-5..2e-5") << -2e-5 << 2e-5
                                 << QStringList{ "-2.0e-05", "-1.5e-05", "-1.0e-05", "-5.0e-06",
                                        "0", "5.0e-06", "1.0e-05", "1.5e-05", "2.0e-05" };
    // Subnormal ticks and steps, whose digits lie beyond ten to the -308: the library's ticks
    // are a few of the smallest doubles off, and the lowest falls just below the range.
    QTest::newRow("1e-310..2e-310")
            << 1e-310 << 2e-310
            << QStringList{ "1.2e-310", "1.4e-310", "1.6e-310", "1.8e-310", "2.0e-310" };
    QTest::newRow("1e-320..2e-320")
            << 1e-320 << 2e-320
            << QStringList{ "1.2e-320", "1.4e-320", "1.6e-320", "1.8e-320", "2.0e-320" };
    QTest::newRow("0..3e-318") << 0.0 << 3e-318
                               << QStringList{ "0", "5.0e-319", "1.0e-318", "1.5e-318", "2.0e-318",
                                      "2.5e-318", "3.0e-318" };
    QTest::newRow("2.5e-308..2.6e-308")
            << 2.5e-308 << 2.6e-308
            << QStringList{ "2.52e-308", "2.54e-308", "2.56e-308", "2.58e-308", "2.60e-308" };
}

void TestAxisScaleDraw::labelsFollowTheStep()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(QStringList, labels);
    Plot plot;
    // The false turns autoscaling off, so the axis takes this range and the plot only chooses the
    // ticks in it.
    plot.setAxis(false, min, max);
    QCOMPARE(leftLabels(plot), labels);
}

void TestAxisScaleDraw::labelsStayWhileTheRangeMovesByAHair_data()
{
    QTest::addColumn<double>("centre");
    QTest::addColumn<double>("half");
    QTest::addColumn<double>("nextCentre");
    QTest::addColumn<double>("nextHalf");
    QTest::newRow("5000 +- 0.001, moved") << 5000.0 << 0.001 << 5000.0000001 << 0.001;
    // Sampled peaks fall a hair short of the round values the axis ends on.
    QTest::newRow("5000 +- 0.001, peaks short") << 5000.0 << 0.001 << 5000.0 << 0.001 - 4e-9;
    QTest::newRow("12345678 +- 1, peaks short") << 12345678.0 << 1.0 << 12345678.0 << 1 - 1e-6;
    QTest::newRow("47.12346 +- 0.00001, peaks short")
            << 47.12346 << 0.00001 << 47.12346 << 0.00001 - 1e-11;
}

// The decimals of every label, of its mantissa in exponent notation.
static QList<int> decimalsOf(const QStringList &labels)
{
    QList<int> decimals;
    for (const QString &label : labels) {
        // The part before the "e"; a label without exponent comes back whole. "1.5e-05" gives
        // "1.5" and so 1 decimal, "5,000" gives 0.
        const QString digits = label.section(QChar('e'), 0, 0);
        decimals.append(digits.contains(QChar('.')) ? digits.section(QChar('.'), 1).size() : 0);
    }
    return decimals;
}

void TestAxisScaleDraw::labelsStayWhileTheRangeMovesByAHair()
{
    QFETCH(double, centre);
    QFETCH(double, half);
    QFETCH(double, nextCentre);
    QFETCH(double, nextHalf);
    // Two frames of a stream through the autoscaler.
    Plot plot;
    QwtPlotCurve curve;
    curve.attach(&plot);
    QwtScaleWidget *axis = plot.axisWidget(QwtPlot::yLeft);
    // One frame is two points at the ends of the wanted range. The axis is scaled anew in
    // replot(), so the labels may be read only after it.
    const auto frame = [&](double middle, double halfWidth) {
        curve.setSamples(QVector<QPointF>{ { 0, middle - halfWidth }, { 1, middle + halfWidth } });
        plot.replot();
    };
    frame(centre, half);
    const QStringList labels = leftLabels(plot);
    // The room that ticks and labels take across the axis. If it changed between frames, the
    // canvas beside it would be resized as data stream in.
    const double extent = axis->scaleDraw()->extent(axis->font());
    frame(nextCentre, nextHalf);
    const QStringList nextLabels = leftLabels(plot);
    const double nextExtent = axis->scaleDraw()->extent(axis->font());
    curve.detach();

    // One number of decimals on both frames, and the axis as wide.
    const int decimals = decimalsOf(labels).first();
    for (const QStringList &shown : { labels, nextLabels })
        QVERIFY2(decimalsOf(shown).count(decimals) == shown.size(), qPrintable(shown.join(' ')));
    QCOMPARE(nextExtent, extent);
}

QTEST_MAIN(TestAxisScaleDraw)
#include "tst_axisscaledraw.moc"
