/*
 * Checks when a zoomed plot shows its scroll bars, where they sit, how they move the view and how
 * the canvas margins follow them. The plot tests mostly zoom to a fraction of the zoom base, so
 * that expectations do not depend on its exact bounds, and then read the bars, the zoom rectangle
 * and the axis scales. The last two tests work on a ScrollBar alone, whose full base counts as
 * 1000000 steps.
 */
#include "scrollbar.h"
#include "zoomedplot.h"

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_layout.h>

#include <QSignalSpy>
#include <QtTest>

// A plot of 1000 samples from -1 to 1, shown offscreen at a fixed size, with the zoomer as the
// plot widget builds it.
class ZoomFixture : public ZoomedPlot
{
public:
    ZoomFixture() { showSine(1); }

    // Asks whether the widget would show if the canvas did, so the answer does not depend on the
    // plot being on screen. A null widget counts as not visible.
    bool visible(QWidget *widget) const { return widget && widget->isVisibleTo(plot.canvas()); }
};

class TestScrollZoomer : public QObject
{
    Q_OBJECT

private slots:
    void horizontalBarAlongTheTop();
    void bothBarsWithCorner();
    void sliderDraggedToTheEnd();
    void verticalBarShowsHighValuesAtTheTop();
    void marginsComeBack_data();
    void marginsComeBack();
    void rebasesOnGrownData();
    void barSteps_data();
    void barSteps();
    void flatBaseHasNothingToScroll();
};

void TestScrollZoomer::horizontalBarAlongTheTop()
{
    ZoomFixture f;
    const QRectF base = f.zoomer.zoomBase();
    // Takes the middle half of the width at full height, so only the horizontal direction has
    // anything to scroll.
    f.zoomer.zoom(
            QRectF(base.left() + base.width() / 4, base.top(), base.width() / 2, base.height()));

    ScrollBar *bar = f.zoomer.horizontalScrollBar();
    QVERIFY(f.visible(bar));
    QVERIFY(!f.visible(f.zoomer.verticalScrollBar()));
    QCOMPARE(bar->geometry().top(), f.plot.canvas()->contentsRect().top());
    QCOMPARE(bar->width(), f.plot.canvas()->contentsRect().width());
    // The slider covers half the groove and sits in its middle.
    QCOMPARE(bar->pageStep(), 500000);
    // The value marks the slider's centre, not its start: a view from 1/4 to 3/4 of the base gives
    // 500000, not 250000.
    QCOMPARE(bar->value(), 500000);
    // The bar's thickness is added to the margin the canvas has without bars.
    QCOMPARE(f.plot.plotLayout()->canvasMargin(QwtPlot::xTop), 4 + bar->extent());
}

void TestScrollZoomer::bothBarsWithCorner()
{
    ZoomFixture f;
    const QRectF base = f.zoomer.zoomBase();
    f.zoomer.zoom(base.adjusted(
            base.width() / 4, base.height() / 4, -base.width() / 4, -base.height() / 4));

    ScrollBar *h = f.zoomer.horizontalScrollBar();
    ScrollBar *v = f.zoomer.verticalScrollBar();
    QWidget *corner = f.zoomer.cornerWidget();
    QVERIFY(f.visible(h));
    QVERIFY(f.visible(v));
    QVERIFY(f.visible(corner));
    const QRect canvas = f.plot.canvas()->contentsRect();
    QCOMPARE(v->geometry().right(), canvas.right());
    // QRect::bottom() is the last row inside the rectangle, so the next free row is one further
    // down.
    QCOMPARE(v->geometry().top(), h->geometry().bottom() + 1);
    QCOMPARE(corner->geometry(), QRect(v->x(), h->y(), v->width(), h->height()));

    const QImage image = f.plot.canvas()->grab().toImage();
    const QPoint centre = corner->geometry().center() * image.devicePixelRatio();
    // The corner must be painted in the window colour, or the canvas would show through between
    // the bars.
    QCOMPARE(QColor(image.pixel(centre)), corner->palette().color(QPalette::Window));
}

void TestScrollZoomer::sliderDraggedToTheEnd()
{
    ZoomFixture f;
    const QRectF base = f.zoomer.zoomBase();
    f.zoomer.zoom(QRectF(base.left(), base.top(), base.width() / 4, base.height()));
    QSignalSpy zoomed(&f.zoomer, &Zoomer::zoomed);

    f.zoomer.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);

    // One jump of the slider must give one zoomed signal, with the view's width unchanged.
    QCOMPARE(zoomed.count(), 1);
    QCOMPARE(f.zoomer.zoomRect().right(), base.right());
    QCOMPARE(f.zoomer.zoomRect().width(), base.width() / 4);
    QCOMPARE(f.plot.axisScaleDiv(QwtPlot::xBottom).upperBound(), base.right());
}

void TestScrollZoomer::verticalBarShowsHighValuesAtTheTop()
{
    ZoomFixture f;
    const QRectF base = f.zoomer.zoomBase();
    // QRectF calls the smaller y its top, so this shows the lowest quarter of the values.
    f.zoomer.zoom(QRectF(base.left(), base.top(), base.width(), base.height() / 4));

    ScrollBar *bar = f.zoomer.verticalScrollBar();
    QVERIFY(f.visible(bar));
    QVERIFY(!f.visible(f.zoomer.horizontalScrollBar()));
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    // The bar's minimum is at the upper end of the screen and must show the highest values, which
    // QRectF calls bottom.
    QCOMPARE(f.zoomer.zoomRect().bottom(), base.bottom());
    QCOMPARE(f.plot.axisScaleDiv(QwtPlot::yLeft).upperBound(), base.bottom());
}

void TestScrollZoomer::marginsComeBack_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("shown plot") << true;
    // Multi-plot mode hides the plot of a hidden channel; its bars are hidden with it.
    QTest::newRow("hidden plot") << false;
}

void TestScrollZoomer::marginsComeBack()
{
    QFETCH(bool, shown);
    ZoomFixture f;
    if (!shown)
        f.plot.hide();
    QwtPlotLayout *layout = f.plot.plotLayout();
    const int top = layout->canvasMargin(QwtPlot::xTop);
    const int right = layout->canvasMargin(QwtPlot::yRight);

    const QRectF base = f.zoomer.zoomBase();
    // Repeated rounds would reveal a margin that grows or shrinks a little with each zoom.
    for (int round = 0; round < 3; round++) {
        f.zoomer.zoom(base.adjusted(100, 0.1, -100, -0.1));
        // A second zoom with the bars already shown must not add their extent again.
        f.zoomer.zoom(base.adjusted(200, 0.2, -200, -0.2));
        const int extent = f.zoomer.horizontalScrollBar()->extent();
        QCOMPARE(layout->canvasMargin(QwtPlot::xTop), top + extent);
        QCOMPARE(layout->canvasMargin(QwtPlot::yRight), right + extent);
        // Steps back one level, then to the base, then to the base once more; the last call must
        // not take the extent off a second time.
        f.zoomer.zoom(-1);
        f.zoomer.zoom(0);
        f.zoomer.zoom(0);
        QCOMPARE(layout->canvasMargin(QwtPlot::xTop), top);
        QCOMPARE(layout->canvasMargin(QwtPlot::yRight), right);
    }
}

void TestScrollZoomer::rebasesOnGrownData()
{
    ZoomFixture f;
    QVector<QPointF> points;
    for (int i = 0; i < 2000; i++)
        points.append(QPointF(i, 5 * std::sin(i / 50.0)));
    f.curve.setSamples(points);
    f.plot.replot();

    QSignalSpy unzoomed(&f.zoomer, &Zoomer::unzoomed);
    // This rectangle lies beyond the old base of 1000 samples, so the zoomer has to take up the
    // new data's bounds first.
    f.zoomer.zoom(QRectF(1500, -1, 100, 2));
    // The last x is 1999 and the sampled sine stays just below 5, so these bounds also rely on the
    // axes being rounded outwards.
    QVERIFY(f.zoomer.zoomBase().right() >= 2000);
    QVERIFY(f.zoomer.zoomBase().bottom() >= 5);

    QTest::mouseClick(f.plot.canvas(), Qt::RightButton, {}, QPoint(100, 100));
    QCOMPARE(f.zoomer.zoomRectIndex(), 0u);
    QCOMPARE(unzoomed.count(), 1);
}

void TestScrollZoomer::barSteps_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("single");
    QTest::newRow("half") << 25.0 << 75.0 << 500000 << 2500;
    // The visible part is a millionth of the base, so the page is 1 step. A single step is a 200th
    // of the page, 2500 for 500000, but is kept at 1 here instead of falling to 0.
    QTest::newRow("tiny") << 50.0 << 50.0001 << 1 << 1;
    QTest::newRow("whole base") << 0.0 << 100.0 << 1000000 << 5000;
}

void TestScrollZoomer::barSteps()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, page);
    QFETCH(int, single);
    ScrollBar bar(0, 100, Qt::Horizontal);
    bar.moveSlider(min, max);
    QCOMPARE(bar.pageStep(), page);
    QCOMPARE(bar.singleStep(), single);
    QCOMPARE(bar.minSliderValue(), min);
    // Positions are held in whole steps, 100 / 1000000 = 0.0001 each here, so the upper end may be
    // slightly off.
    QVERIFY(qAbs(bar.maxSliderValue() - max) < 1e-3);
    if (page == 1000000)
        QCOMPARE(bar.minimum(), bar.maximum());
}

void TestScrollZoomer::flatBaseHasNothingToScroll()
{
    // A curve of constant value gives a base of zero height.
    ScrollBar bar(Qt::Vertical);
    // With no height there is no fraction to compute, so the view counts as the whole base: a full
    // page and no travel.
    bar.setBase(3, 3);
    bar.moveSlider(3, 3);
    QCOMPARE(bar.pageStep(), 1000000);
    QCOMPARE(bar.minimum(), bar.maximum());
    QCOMPARE(bar.minSliderValue(), 3.0);
    QCOMPARE(bar.maxSliderValue(), 3.0);
}

QTEST_MAIN(TestScrollZoomer)
#include "tst_scrollzoomer.moc"
