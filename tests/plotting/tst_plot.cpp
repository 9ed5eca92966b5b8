/*
 * Tests the plot widget offscreen: symbols on zoomed-in curves, axis ranges, zoom, colours, labels
 * and overlays. Most tests build a PlotFixture, change the plot through its public methods, then
 * read back the curves, the scales or a picture of the canvas. Zooming is given in samples, worked
 * out from the length of the x scale in pixels, so the distance between samples is known whatever
 * the layout. CountingCurve measures the work done for the legend when many curves come and go.
 */
#include "plot.h"
#include "plotsnapshotoverlay.h"
#include "scrollbar.h"
#include "zoomer.h"

#include <qwt_graphic.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_legenditem.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <qwt_symbol.h>

#include <QtTest>

// A plot with two curves of 1000 samples, shown offscreen at a fixed size.
class PlotFixture
{
public:
    PlotFixture()
    {
        QVector<QPointF> points;
        for (int i = 0; i < 1000; i++)
            points.append(QPointF(i, std::sin(i / 50.0)));
        for (QwtPlotCurve *curve : { &m_first, &m_second }) {
            curve->setSamples(points);
            curve->attach(&m_plot);
        }
        // A pen of width 0 is cosmetic: one pixel wide at any scale.
        m_first.setPen(QColor(Qt::red), 0);
        m_second.setPen(QColor(Qt::blue), 0);
        m_plot.resize(900, 600);
        m_plot.show();
        if (!QTest::qWaitForWindowExposed(&m_plot))
            qWarning("The window was not exposed: pictures will be empty");
        // Brings the scales up to date with the shown size, since xScaleLength() reads pixels from
        // them.
        m_plot.replot();
    }
    ~PlotFixture()
    {
        // Detached while they are still whole curves. If left to the destructor of the base class,
        // the plot would be told of an item whose curve part is already gone.
        m_first.detach();
        m_second.detach();
    }

    Zoomer *zoomer() { return m_plot.canvas()->findChild<Zoomer *>(); }
    // The length of the x scale in pixels, not in samples.
    double xScaleLength()
    {
        return m_plot.axisWidget(QwtPlot::xBottom)->scaleDraw()->scaleMap().pDist();
    }
    // Zooms to a stretch of that many samples starting at x = 100, with the full height of the
    // zoom base, so only the x scale changes.
    void zoomToSamples(double samples)
    {
        const QRectF base = zoomer()->zoomBase();
        zoomer()->zoom(QRectF(100, base.top(), samples, base.height()));
    }
    QColor colourAt(QPoint point)
    {
        const QImage image = m_plot.canvas()->grab().toImage();
        // The point is in widget coordinates while the picture has device pixels, so it is scaled
        // by the ratio of the two.
        return QColor(image.pixel(point * image.devicePixelRatio()));
    }

    Plot m_plot;
    QwtPlotCurve m_first;
    QwtPlotCurve m_second;
};

// Counts the legend icons drawn for it: the plot asks for one on every legend update of the curve.
class CountingCurve : public QwtPlotCurve
{
public:
    QwtGraphic legendIcon(int index, const QSizeF &size) const override
    {
        icons++;
        return QwtPlotCurve::legendIcon(index, size);
    }

    // Static, since legendIcon() is const and the count runs over the curves together. It is set
    // back to 0 before each measured step.
    static int icons;
};

int CountingCurve::icons = 0;

class TestPlot : public QObject
{
    Q_OBJECT

private slots:
    void symbolsWhenZoomedIn_data();
    void symbolsWhenZoomedIn();
    void darkSchemeRefillsSymbols();
    void curveAttachedWhileZoomedGetsSymbol();
    void manyCurvesCostPerCurve_data();
    void manyCurvesCostPerCurve();
    void flatXScaleGivesNoSymbols();
    void yAxisModes();
    void flatManualRangeStillUsable();
    void samplesChangeKeepsBase();
    void samplesChangeWhileZoomedKeepsZoom();
    void colourSchemes();
    void minorGridNeedsMajorGrid();
    void demoLabel();
    void flashReplacedBySecond();
    void lowestLabelKeepsItsTail();
    void axisLabelsInOneNotation();
    void makeColor_data();
    void makeColor();
};

void TestPlot::symbolsWhenZoomedIn_data()
{
    QTest::addColumn<double>("pixelsPerSample");
    QTest::addColumn<int>("size");
    // The rows fit a size of the distance less 4, up to 7: 5 px gives 1, 8 px gives 4, but 16 px
    // gives 7 and not 12. A size of 0 stands for no symbol at all.
    QTest::newRow("base") << 0.0 << 0;
    QTest::newRow("4 px") << 4.0 << 0;
    QTest::newRow("5 px") << 5.0 << 1;
    QTest::newRow("8 px") << 8.0 << 4;
    QTest::newRow("16 px") << 16.0 << 7;
}

void TestPlot::symbolsWhenZoomedIn()
{
    QFETCH(double, pixelsPerSample);
    QFETCH(int, size);
    PlotFixture f;
    // Fewer samples on the same scale lie further apart: a scale of 800 pixels at 8 per sample
    // shows 100 samples. The base row skips this, which also avoids a division by zero.
    if (pixelsPerSample > 0)
        f.zoomToSamples(f.xScaleLength() / pixelsPerSample);

    for (QwtPlotCurve *curve : { &f.m_first, &f.m_second }) {
        if (size == 0) {
            QVERIFY(!curve->symbol());
            continue;
        }
        QVERIFY(curve->symbol());
        QCOMPARE(curve->symbol()->style(), QwtSymbol::Ellipse);
        QCOMPARE(curve->symbol()->size(), QSize(size, size));
        QCOMPARE(curve->symbol()->brush().color(), QColor(Qt::white));
        QCOMPARE(curve->symbol()->pen().color(), curve->pen().color());
    }

    f.m_plot.unzoom();
    QVERIFY(!f.m_first.symbol());
    QVERIFY(!f.m_second.symbol());
}

void TestPlot::darkSchemeRefillsSymbols()
{
    PlotFixture f;
    f.zoomToSamples(f.xScaleLength() / 8);
    // Symbols are filled with the background colour, so those already on the curves must be filled
    // anew when the scheme changes.
    f.m_plot.darkBackground(true);
    QCOMPARE(f.m_first.symbol()->brush().color(), QColor(Qt::black));
}

void TestPlot::curveAttachedWhileZoomedGetsSymbol()
{
    PlotFixture f;
    f.zoomToSamples(f.xScaleLength() / 8);
    QwtPlotCurve third;
    third.setSamples(QVector<QPointF>{ { 0, 0 }, { 1, 1 } });
    third.attach(&f.m_plot);
    // The symbol must be there right after attaching, without a zoom or replot in between.
    QVERIFY(third.symbol());
    QCOMPARE(third.symbol()->size(), QSize(4, 4));
    third.detach();
}

void TestPlot::manyCurvesCostPerCurve_data()
{
    QTest::addColumn<bool>("allAtOnce");
    QTest::newRow("one by one") << false;
    QTest::newRow("all at once") << true;
}

// A snapshot may have thousands of channels: adding or removing a curve updates that curve and
// its legend entry, not every other one.
void TestPlot::manyCurvesCostPerCurve()
{
    QFETCH(bool, allAtOnce);
    PlotFixture f;
    f.zoomToSamples(f.xScaleLength() / 8);
    const int count = 200;
    // Made at its full size and never resized, as the plot and the list below hold pointers to its
    // elements.
    std::vector<CountingCurve> curves(count);
    QList<QwtPlotCurve *> all;
    for (CountingCurve &curve : curves) {
        curve.setSamples(QVector<QPointF>{ { 0, 0 }, { 1, 1 } });
        all.append(&curve);
    }
    auto *legend =
            static_cast<QwtPlotLegendItem *>(f.m_plot.itemList(QwtPlotItem::Rtti_PlotLegend)[0]);

    CountingCurve::icons = 0;
    if (allAtOnce) {
        // setCurves takes the whole set wanted, so the two curves of the fixture are named as
        // well. In the same way the shorter list further down removes the 200 others.
        f.m_plot.setCurves(QList<QwtPlotCurve *>{ &f.m_first, &f.m_second } + all);
    } else {
        for (QwtPlotCurve *curve : all)
            curve->attach(&f.m_plot);
    }
    // A few per curve; one per curve and curve attached before it would be 20,000.
    QVERIFY2(CountingCurve::icons <= 4 * count, qPrintable(QString::number(CountingCurve::icons)));
    // The two extra curves are those of the fixture.
    QCOMPARE(f.m_plot.itemList(QwtPlotItem::Rtti_PlotCurve).size(), count + 2);
    for (QwtPlotCurve *curve : all) {
        QVERIFY(curve->symbol());
        QCOMPARE(legend->legendGeometries(curve).size(), 1);
    }

    CountingCurve::icons = 0;
    if (allAtOnce) {
        f.m_plot.setCurves({ &f.m_first, &f.m_second });
    } else {
        for (int i = count - 1; i >= 0; i--)
            all[i]->detach();
    }
    QVERIFY2(CountingCurve::icons <= 4 * count, qPrintable(QString::number(CountingCurve::icons)));
    QCOMPARE(f.m_plot.itemList(QwtPlotItem::Rtti_PlotCurve).size(), 2);
    for (QwtPlotCurve *curve : all)
        QCOMPARE(legend->legendGeometries(curve).size(), 0);
    // Removing the others must not cost the remaining curve its legend entry.
    QCOMPARE(legend->legendGeometries(&f.m_first).size(), 1);
}

void TestPlot::flatXScaleGivesNoSymbols()
{
    PlotFixture f;
    // A range of no width, from which no distance between samples can be had by dividing.
    f.m_plot.setAxisScale(QwtPlot::xBottom, 5, 5);
    f.m_plot.replot();
    // A new size makes the plot lay out its scales again, now with the flat range; the events must
    // be handled for that to happen.
    f.m_plot.resize(901, 600);
    QApplication::processEvents();
    QVERIFY(!f.m_first.symbol());
}

void TestPlot::yAxisModes()
{
    PlotFixture f;
    const auto yRange = [&f]() {
        const QwtScaleDiv &div = f.m_plot.axisScaleDiv(QwtPlot::yLeft);
        return qMakePair(div.lowerBound(), div.upperBound());
    };

    // Zoomed first, so that the next lines show setAxis going back to the zoom base and the x axis
    // returning to autoscaling.
    f.zoomToSamples(100);
    f.m_plot.setAxis(false, -3, 3);
    QCOMPARE(f.zoomer()->zoomRectIndex(), 0u);
    QCOMPARE(yRange(), qMakePair(-3.0, 3.0));
    QVERIFY(f.m_plot.axisAutoScale(QwtPlot::xBottom));

    f.m_plot.setAxis(true, 7, 8);
    QVERIFY(f.m_plot.axisAutoScale(QwtPlot::yLeft));
    // The curves are sines between -1 and 1. An upper end below 3 rules out both the limits of 7
    // and 8 given here and the earlier range up to 3.
    QVERIFY(yRange().second < 3);

    // The limits given in auto mode were ignored; the stored ones stay.
    f.m_plot.setAxis(false, -3, 3);
    f.m_plot.setAxis(true);
    // Without limits this gives 0 to 1, not the -3 to 3 set before.
    f.m_plot.setAxis(false);
    QCOMPARE(yRange(), qMakePair(0.0, 1.0));
}

void TestPlot::flatManualRangeStillUsable()
{
    PlotFixture f;
    // Both limits are 5. The plot must widen such a range around the value, or the axis would have
    // no span to place ticks on.
    f.m_plot.setAxis(false, 5, 5);
    const QwtScaleDiv &div = f.m_plot.axisScaleDiv(QwtPlot::yLeft);
    QVERIFY(div.lowerBound() < 5);
    QVERIFY(div.upperBound() > 5);
    QVERIFY(!div.ticks(QwtScaleDiv::MajorTick).isEmpty());
}

void TestPlot::samplesChangeKeepsBase()
{
    PlotFixture f;
    // Goes below and above the 1000 points of the curves, as the base must follow the given number
    // and not the data.
    for (unsigned samples : { 500u, 2000u, 1000u }) {
        f.m_plot.onNumOfSamplesChanged(samples);
        QCOMPARE(f.zoomer()->zoomRectIndex(), 0u);
        QCOMPARE(f.zoomer()->zoomBase().width(), double(samples));
        QVERIFY(f.m_plot.axisAutoScale(QwtPlot::xBottom));
        ScrollBar *bar = f.zoomer()->horizontalScrollBar();
        // A scroll bar that does not exist counts as hidden.
        QVERIFY(!bar || !bar->isVisibleTo(f.m_plot.canvas()));
    }
}

void TestPlot::samplesChangeWhileZoomedKeepsZoom()
{
    PlotFixture f;
    f.zoomToSamples(100);
    // The base grows to 2000 samples while the zoomed part must stay at 100 to 200.
    f.m_plot.onNumOfSamplesChanged(2000);
    QVERIFY(f.zoomer()->zoomRectIndex() > 0);
    QCOMPARE(f.zoomer()->zoomRect().left(), 100.0);
    QCOMPARE(f.zoomer()->zoomRect().width(), 100.0);
    QVERIFY(f.zoomer()->horizontalScrollBar()->isVisibleTo(f.m_plot.canvas()));
}

void TestPlot::colourSchemes()
{
    PlotFixture f;
    const QPoint corner(20, 20);
    QCOMPARE(f.colourAt(corner), QColor(Qt::white));
    f.m_plot.darkBackground(true);
    QCOMPARE(f.colourAt(corner), QColor(Qt::black));
    f.m_plot.showGrid(true);
    // Somewhere along the canvas a grid line in dark grey crosses the top rows.
    const QImage image = f.m_plot.canvas()->grab().toImage();
    bool darkGrey = false;
    // One row near the top is enough, as vertical grid lines cross it. The curves cannot be
    // mistaken for grey 64: in red the red and green parts differ, and in blue both are 0.
    for (int x = 0; x < image.width(); x++) {
        const QColor c(image.pixel(x, 2));
        darkGrey = darkGrey || (c.red() == c.green() && qAbs(c.red() - 64) <= 2);
    }
    QVERIFY(darkGrey);
}

void TestPlot::minorGridNeedsMajorGrid()
{
    PlotFixture f;
    // Without the curves, a pixel that is not white on the middle row would have to come from the
    // grid.
    f.m_first.detach();
    f.m_second.detach();
    f.m_plot.showMinorGrid(true);
    const QImage image = f.m_plot.canvas()->grab().toImage();
    for (int x = 10; x < image.width() - 10; x += 3)
        QCOMPARE(QColor(image.pixel(x, image.height() / 2)), QColor(Qt::white));
}

void TestPlot::demoLabel()
{
    PlotFixture f;
    const QImage before = f.m_plot.canvas()->grab().toImage();
    f.m_plot.showDemoIndicator(true);
    const QImage after = f.m_plot.canvas()->grab().toImage();
    const int ratio = after.devicePixelRatio();
    // Dark red behind white text, in the bottom left corner only.
    bool darkRed = false;
    // The row lies 8 pixels above the bottom edge. White text may cover part of it, so a single
    // pixel of the background colour will do.
    for (int x = 0; x < 40 && !darkRed; x++)
        darkRed = QColor(after.pixel(x * ratio, after.height() - 8 * ratio)) == QColor(Qt::darkRed);
    QVERIFY(darkRed);
    const QPoint topRight(after.width() - 20, 20);
    QCOMPARE(after.pixel(topRight), before.pixel(topRight));
    f.m_plot.showDemoIndicator(false);
    // Hiding the label must restore the picture exactly, pixel for pixel.
    QCOMPARE(f.m_plot.canvas()->grab().toImage(), before);
}

void TestPlot::flashReplacedBySecond()
{
    PlotFixture f;
    f.m_plot.flashSnapshotOverlay(false);
    // A QPointer turns null when its object is deleted, so the checks below tell a deleted overlay
    // from one that is only hidden.
    QPointer<PlotSnapshotOverlay> firstFlash =
            f.m_plot.canvas()->findChild<PlotSnapshotOverlay *>();
    QVERIFY(firstFlash);
    // Short of the 500 ms a flash lasts, so the first is still there when the second starts. After
    // the next wait 600 ms have passed since the first, and the second would be gone if it ended
    // on the first one's time.
    QTest::qWait(300);
    f.m_plot.flashSnapshotOverlay(true);
    QVERIFY(!firstFlash);
    QPointer<PlotSnapshotOverlay> secondFlash =
            f.m_plot.canvas()->findChild<PlotSnapshotOverlay *>();
    QVERIFY(secondFlash);
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    QTest::qWait(300);
    // A flash lasts 500 ms, less 5 % for its coarse timer.
    if (sinceSecond.elapsed() >= 470)
        QSKIP("the wait overshot the second flash");
    QVERIFY(secondFlash);
    QTRY_VERIFY_WITH_TIMEOUT(!secondFlash, 1000);
}

void TestPlot::lowestLabelKeepsItsTail()
{
    PlotFixture f;
    QwtScaleWidget *axis = f.m_plot.axisWidget(QwtPlot::yLeft);
    const QFont font = axis->font();
    // A label's baseline lies half its height below its tick; commas hang below the baseline.
    const double needed =
            axis->scaleDraw()->labelSize(font, 0).height() / 2 + QFontMetricsF(font).descent();
    // The lower end of the scale is p1, in pixels from the top of the axis widget, so the height
    // less p1 is the room below it. Pending layout changes are handled first, or the old geometry
    // would be measured.
    const auto roomBelowLowestTick = [axis]() {
        QApplication::processEvents();
        return axis->height() - axis->scaleDraw()->scaleMap().p1();
    };
    QVERIFY2(roomBelowLowestTick() >= needed, qPrintable(QString::number(roomBelowLowestTick())));

    // The zoomer holds the borders while zoomed and lets them go when unzooming.
    f.zoomToSamples(100);
    QVERIFY(roomBelowLowestTick() >= needed);
    f.m_plot.unzoom();
    QVERIFY2(roomBelowLowestTick() >= needed, qPrintable(QString::number(roomBelowLowestTick())));
}

void TestPlot::axisLabelsInOneNotation()
{
    PlotFixture f;
    QwtPlotCurve ramp;
    QVector<QPointF> points;
    // The ramp ends at 999 * 1100 = 1,098,900 on both axes, so their ticks lie on both sides of a
    // million, where labels chosen one by one could differ in notation.
    for (int i = 0; i < 1000; i++)
        points.append(QPointF(i * 1100.0, i * 1100.0));
    ramp.setSamples(points);
    ramp.attach(&f.m_plot);
    f.m_plot.replot();

    for (int axis : { int(QwtPlot::yLeft), int(QwtPlot::xBottom) }) {
        const QwtScaleDiv &division = f.m_plot.axisScaleDiv(axis);
        QVERIFY(division.upperBound() >= 1e6);
        QStringList labels;
        for (double tick : division.ticks(QwtScaleDiv::MajorTick))
            labels.append(f.m_plot.axisScaleDraw(axis)->label(tick).text());
        // A label with an "e" would be in exponent notation; the failure message lists the labels.
        QVERIFY2(labels.filter(QChar('e')).isEmpty(), qPrintable(labels.join(QChar(' '))));
    }
    ramp.detach();
}

void TestPlot::makeColor_data()
{
    QTest::addColumn<unsigned>("index");
    QTest::addColumn<int>("hue");
    // The rows fit a circle divided ever finer: the first four colours are 90 degrees apart, the
    // next four start at 45, and from 8 on they fall between those. 22.5 and 67.5 are cut to 22
    // and 67.
    QTest::newRow("0") << 0u << 0;
    QTest::newRow("3") << 3u << 270;
    QTest::newRow("4") << 4u << 45;
    QTest::newRow("7") << 7u << 315;
    QTest::newRow("8") << 8u << 22;
    QTest::newRow("9") << 9u << 67;
}

void TestPlot::makeColor()
{
    QFETCH(unsigned, index);
    QFETCH(int, hue);
    const QColor colour = Plot::makeColor(index);
    QCOMPARE(colour.hue(), hue);
    // Saturation and value do not depend on the index, so colours differ by hue alone.
    QCOMPARE(colour.saturation(), 255);
    QCOMPARE(colour.value(), 230);
}

QTEST_MAIN(TestPlot)
#include "tst_plot.moc"
