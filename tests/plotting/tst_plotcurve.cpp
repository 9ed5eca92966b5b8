#include "framebuffer.h"
#include "framebufferseries.h"
#include "plotcurve.h"

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <QtTest>

// The reduced drawing must give the picture of the library's drawing of every point.
class TestPlotCurve : public QObject
{
    Q_OBJECT

private slots:
    void samePicture_data();
    void samePicture();
};

void TestPlotCurve::samePicture_data()
{
    QTest::addColumn<bool>("ring");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QRectF>("view");
    QTest::addColumn<bool>("withNaN");

    const QRectF whole(0, -150, 0, 300); // width 0: the whole x range
    for (bool ring : { true, false }) {
        const char *kind = ring ? "ring" : "points";
        QTest::addRow("%s, 5000", kind) << ring << 5000 << whole << false;
        QTest::addRow("%s, 200000", kind) << ring << 200000 << whole << false;
        QTest::addRow("%s, x zoomed", kind)
                << ring << 200000 << QRectF(90000, -150, 500, 300) << false;
        QTest::addRow("%s, y zoomed", kind) << ring << 200000 << QRectF(0, -20, 0, 40) << false;
        QTest::addRow("%s, fewer than pixels", kind) << ring << 300 << whole << false;
        QTest::addRow("%s, gaps", kind) << ring << 50000 << whole << true;
    }
}

void TestPlotCurve::samePicture()
{
    QFETCH(bool, ring);
    QFETCH(int, samples);
    QFETCH(QRectF, view);
    QFETCH(bool, withNaN);

    QVector<double> values(samples);
    quint32 noise = 4711;
    for (int i = 0; i < samples; i++) {
        noise = noise * 1664525u + 1013904223u;
        values[i] = std::sin(i * 0.0005) * 100 + (noise >> 24) / 5.0 - 25;
    }
    if (withNaN) {
        for (int i = 1000; i < 3000; i++)
            values[i] = qQNaN();
    }
    FrameBuffer buffer(samples);
    buffer.addSamples(values.data(), samples);
    QVector<QPointF> points(samples);
    for (int i = 0; i < samples; i++)
        points[i] = QPointF(i, values[i]);

    QwtPlot plot;
    plot.setCanvasBackground(Qt::white);
    plot.setAxisScale(QwtPlot::xBottom, view.left(), view.width() > 0 ? view.right() : samples);
    plot.setAxisScale(QwtPlot::yLeft, view.top(), view.bottom());
    plot.resize(700, 400);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));

    const auto render = [&](QwtPlotCurve *curve) {
        if (ring)
            curve->setData(new FrameBufferSeries(&buffer));
        else
            curve->setSamples(points);
        curve->setPen(QColor(Qt::blue), 0);
        curve->attach(&plot);
        plot.replot();
        const QImage image = plot.canvas()->grab().toImage();
        curve->detach();
        return image;
    };
    QwtPlotCurve everyPoint;
    PlotCurve reduced;
    const QImage expected = render(&everyPoint);
    const QImage actual = render(&reduced);

    QCOMPARE(actual.size(), expected.size());
    // The rasteriser ends and clips segments a little differently when they come in another
    // order: single pixels along the line may differ, and a line along the border of two pixel
    // columns may fall into either. So each column's extent must lie within the extent of the
    // same and the neighbouring columns of the other picture, give or take a pixel.
    const auto extents = [](const QImage &image) {
        QVector<QPair<int, int>> columns(image.width(), qMakePair(-1, -1));
        for (int x = 0; x < image.width(); x++) {
            for (int y = 0; y < image.height(); y++) {
                if (QColor(image.pixel(x, y)) == QColor(Qt::blue)) {
                    if (columns[x].first < 0)
                        columns[x].first = y;
                    columns[x].second = y;
                }
            }
        }
        return columns;
    };
    const auto matches = [](const QVector<QPair<int, int>> &a, const QVector<QPair<int, int>> &b,
                                 int x) {
        if (a[x].first < 0)
            return true;
        int top = INT_MAX;
        int bottom = -1;
        for (int n = qMax(0, x - 1); n <= qMin(b.size() - 1, x + 1); n++) {
            if (b[n].first >= 0) {
                top = qMin(top, b[n].first);
                bottom = qMax(bottom, b[n].second);
            }
        }
        return a[x].first >= top - 1 && a[x].second <= bottom + 1;
    };
    const QVector<QPair<int, int>> want = extents(expected);
    const QVector<QPair<int, int>> got = extents(actual);
    for (int x = 0; x < want.size(); x++) {
        QVERIFY2(matches(got, want, x) && matches(want, got, x),
                qPrintable(QStringLiteral("column %1: rows %2..%3 instead of %4..%5")
                                   .arg(x)
                                   .arg(got[x].first)
                                   .arg(got[x].second)
                                   .arg(want[x].first)
                                   .arg(want[x].second)));
    }

    int blue = 0;
    int differing = 0;
    for (int y = 0; y < expected.height(); y++) {
        for (int x = 0; x < expected.width(); x++) {
            blue += QColor(expected.pixel(x, y)) == QColor(Qt::blue);
            differing += expected.pixel(x, y) != actual.pixel(x, y);
        }
    }
    QVERIFY(blue > 100);
    QVERIFY2(differing * 30 <= blue,
            qPrintable(QStringLiteral("%1 of %2 pixels differ").arg(differing).arg(blue)));
}

QTEST_MAIN(TestPlotCurve)
#include "tst_plotcurve.moc"
