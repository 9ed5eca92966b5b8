/*
 * Renders the same samples twice on one QwtPlot, with QwtPlotCurve and with PlotCurve, and
 * compares the two images. samePicture_data() combines signal shapes, sample counts, views and
 * special values. samePicture() generates the samples, puts them into a FrameBuffer and a point
 * vector, draws both curves and compares them, first by the extent of the line in every pixel
 * column and then by the number of differing pixels.
 */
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

// Both enums travel through the QtTest columns as int, which needs no meta type registration.
enum Signal { Wavy, Smooth, Noise };
enum Special { None, Gaps, Infinities };

// Every case runs with a ring buffer and with plain points as the source. The plot is 700 pixels
// wide, so the counts range from about two samples per pixel column at 1400 to well over a
// thousand at 1000000.
void TestPlotCurve::samePicture_data()
{
    QTest::addColumn<bool>("ring");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QRectF>("view");
    QTest::addColumn<int>("special");

    const QRectF whole(0, -150, 0, 300); // width 0: the whole x range
    const struct
    {
        Signal signal;
        const char *name;
    } kinds[] = { { Wavy, "wavy" }, { Smooth, "smooth" }, { Noise, "noise" } };
    for (bool ring : { true, false }) {
        const char *kind = ring ? "ring" : "points";
        for (const auto &signal : kinds) {
            for (int samples : { 1400, 5000, 200000, 1000000 }) {
                QTest::addRow("%s, %s, %d", kind, signal.name, samples)
                        << ring << int(signal.signal) << samples << whole << int(None);
            }
            // Shows samples 60000 to 140000, so the curve continues beyond both edges of the view.
            QTest::addRow("%s, %s, x zoomed", kind, signal.name)
                    << ring << int(signal.signal) << 200000 << QRectF(60000, -150, 80000, 300)
                    << int(None);
            // Shows -20 to 20 of a signal reaching about 100 either way, so many lines are cut at
            // the top and bottom edges.
            QTest::addRow("%s, %s, y zoomed", kind, signal.name)
                    << ring << int(signal.signal) << 200000 << QRectF(0, -20, 0, 40) << int(None);
            // A y axis that grows downwards.
            QTest::addRow("%s, %s, y inverted", kind, signal.name)
                    << ring << int(signal.signal) << 200000 << QRectF(0, 150, 0, -300) << int(None);
        }
        // 500 samples are visible here, fewer than the canvas has columns, although the series
        // holds 200000.
        QTest::addRow("%s, x zoomed to fewer than pixels", kind)
                << ring << int(Wavy) << 200000 << QRectF(90000, -150, 500, 300) << int(None);
        QTest::addRow("%s, fewer than pixels", kind)
                << ring << int(Wavy) << 300 << whole << int(None);
        QTest::addRow("%s, gaps", kind) << ring << int(Wavy) << 50000 << whole << int(Gaps);
        QTest::addRow("%s, noise with gaps", kind)
                << ring << int(Noise) << 50000 << whole << int(Gaps);
        QTest::addRow("%s, infinities", kind)
                << ring << int(Smooth) << 50000 << whole << int(Infinities);
    }
}

void TestPlotCurve::samePicture()
{
    QFETCH(bool, ring);
    QFETCH(int, signal);
    QFETCH(int, samples);
    QFETCH(QRectF, view);
    QFETCH(int, special);

    QVector<double> values(samples);
    // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same samples in every
    // run.
    quint32 noise = 4711;
    for (int i = 0; i < samples; i++) {
        noise = noise * 1664525u + 1013904223u;
        const double wave = std::sin(i * 0.0005) * 100;
        // The top eight bits of the noise are 0 to 255, so the wavy signal adds -25 to 26 to the
        // wave. The noise signal runs from -140 to 139.72. Both stay inside the whole view of -150
        // to 150.
        if (signal == Wavy)
            values[i] = wave + (noise >> 24) / 5.0 - 25;
        else if (signal == Smooth)
            values[i] = wave;
        else
            values[i] = (quint32(i * 2654435761u) % 1000) * 0.28 - 140;
    }
    // One long gap covers samples 1000 to 2999 and spans many columns. The single missing sample
    // at 20000 shares its column with dozens of valid ones.
    if (special == Gaps) {
        for (int i = 1000; i < 3000; i++)
            values[i] = qQNaN();
        values[20000] = qQNaN();
    } else if (special == Infinities) {
        for (int i = 0; i < 100; i++) {
            values[10000 + i] = qInf();
            values[30000 + i] = -qInf();
        }
        values[20000] = qInf();
    }
    // The ring's oldest sample sits in the middle of its storage, as it does in use.
    FrameBuffer buffer(samples);
    // The first third is filler that gets overwritten. With 300 samples, 100, 150 and 150 are
    // written: the last 100 wrap round over the filler, the head ends at 100, and the buffer holds
    // all values in order.
    buffer.addSamples(values.data(), samples / 3);
    buffer.addSamples(values.data(), samples / 2);
    buffer.addSamples(values.data() + samples / 2, samples - samples / 2);
    QCOMPARE(buffer.head(), quint64(samples / 3));
    QVector<QPointF> points(samples);
    for (int i = 0; i < samples; i++)
        points[i] = QPointF(i, values[i]);

    QwtPlot plot;
    plot.setCanvasBackground(Qt::white);
    // A view of width 0 ends at the number of samples, while a zoomed one ends at its own right
    // edge.
    plot.setAxisScale(QwtPlot::xBottom, view.left(), view.width() > 0 ? view.right() : samples);
    plot.setAxisScale(QwtPlot::yLeft, view.top(), view.bottom());
    plot.resize(700, 400);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));

    // The library draws a line to an infinite sample but not back from it; the reduced
    // drawing takes the sample for a point beyond the edge, and draws both.
    QVector<QPointF> reference = points;
    // Only the reference is altered; the reduced curve still receives the infinities. NaN is not
    // infinite, so gaps remain in both.
    for (QPointF &point : reference) {
        if (std::isinf(point.y()))
            point.setY(point.y() > 0 ? 1e9 : -1e9);
    }

    // The curve takes ownership of the series. Detaching it after the grab keeps it out of the
    // next picture, so each image shows one curve on the same canvas.
    const auto render = [&](QwtPlotCurve *curve, QwtSeriesData<QPointF> *series) {
        curve->setData(series);
        curve->setPen(QColor(Qt::blue), 0);
        curve->attach(&plot);
        plot.replot();
        const QImage image = plot.canvas()->grab().toImage();
        curve->detach();
        return image;
    };
    QwtPlotCurve everyPoint;
    PlotCurve reduced;
    const QImage expected = render(&everyPoint, new QwtPointSeriesData(reference));
    // The cast gives both branches of the conditional a common type, as neither series class
    // converts to the other.
    const QImage actual = render(&reduced,
            ring ? static_cast<QwtSeriesData<QPointF> *>(new FrameBufferSeries(&buffer))
                 : new QwtPointSeriesData(points));

    QCOMPARE(actual.size(), expected.size());
    // The rasteriser ends and clips segments a little differently when they come in another
    // order: single pixels along the line may differ, and a line along the border of two pixel
    // columns may fall into either. So each column's extent must lie within the extent of the
    // same and the neighbouring columns of the other picture, give or take a pixel.
    const auto extents = [](const QImage &image) {
        // Holds the first and last blue row of each column; -1 marks a column without blue.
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
    // Works in one direction: column x of a must lie within columns x-1 to x+1 of b, widened by
    // one row. If those cover rows 11 to 19, then 10 to 20 passes. With no blue in b there, top
    // stays INT_MAX and the check fails.
    const auto matches = [](const QVector<QPair<int, int>> &a, const QVector<QPair<int, int>> &b,
                                 int x) {
        // An empty column passes here; the call with the pictures swapped finds out whether the
        // other one has a line there.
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
    // Two blank pictures would agree as well, so the reference must contain a visible line.
    QVERIFY(blue > 100);
    // The extents ignore holes inside a column, which this count catches. It allows one differing
    // pixel for every 30 blue ones, so 3000 blue pixels tolerate 100.
    QVERIFY2(differing * 30 <= blue,
            qPrintable(QStringLiteral("%1 of %2 pixels differ").arg(differing).arg(blue)));
}

QTEST_MAIN(TestPlotCurve)
#include "tst_plotcurve.moc"
