/*
 * Drives axis picking with synthetic mouse events sent to a plot's scale widgets, then checks the
 * signals that come out and the zoom that follows. The fixture converts between axis values and
 * pixels through the scale's own map, so expected bounds are read from whole pixels, just as a
 * mouse would pick them. Those expected values have to be read before the drag ends, because the
 * zoom it triggers replaces the map. Events carry Shift unless a test says otherwise, which keeps
 * positions from snapping to ticks.
 */
#include "scalepicker.h"
#include "scalezoomer.h"
#include "zoomedplot.h"

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

#include <QSignalSpy>
#include <QtTest>

// A plot of 1000 samples with a zoomer and axis picking, as the plot widget builds them.
class PickFixture : public ZoomedPlot
{
public:
    // The plot and the zoomer come from the base class, so they are built before m_scaleZoomer
    // gets their addresses and outlive it on destruction.
    PickFixture() : m_scaleZoomer(&plot, &zoomer)
    {
        // A white canvas and a black pen let bandDrawnOnTheCanvas tell band from background by
        // reading single pixels.
        plot.setCanvasBackground(Qt::white);
        m_scaleZoomer.setPickerPen(QPen(Qt::black));
        showSine(10);
    }

    QwtScaleWidget *scale(int axis) { return plot.axisWidget(axis); }
    // Looks the picker up in the object tree below the scale widget; the result is null if the
    // axis has none.
    ScalePicker *picker(int axis) { return scale(axis)->findChild<ScalePicker *>(); }

    // Pixel along the axis of a value, and the value of a pixel, in scale-widget coordinates.
    int pixel(int axis, double value)
    {
        // Mouse events carry whole pixels, so a value is rounded to the nearest one and value()
        // need not return it unchanged. With half a pixel per unit from pixel 0, 333 falls on
        // 166.5, rounds to 167 and reads back as 334.
        return qRound(scale(axis)->scaleDraw()->scaleMap().transform(value));
    }
    double value(int axis, int px) { return scale(axis)->scaleDraw()->scaleMap().invTransform(px); }

    // Sends a mouse event at the given pixel along the axis, in the middle across it.
    void mouse(int axis, QEvent::Type type, int px, Qt::MouseButton button = Qt::NoButton,
            Qt::KeyboardModifiers modifiers = Qt::ShiftModifier)
    {
        QWidget *widget = scale(axis);
        // Callers pass xBottom or yLeft: for anything but xBottom, px is used as the y coordinate.
        const bool horizontal = axis == QwtPlot::xBottom;
        const QPoint pos =
                horizontal ? QPoint(px, widget->height() / 2) : QPoint(widget->width() / 2, px);
        // The button set is the state after the event, so a press includes its button and a
        // release no longer does.
        const Qt::MouseButtons buttons =
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, modifiers);
        // sendEvent delivers synchronously, so signals and zooms have happened by the time mouse()
        // returns and can be checked at once.
        QApplication::sendEvent(widget, &event);
    }

    // The first move goes 10 pixels towards the target to get the drag started, the second goes
    // the whole way. From 100 to 300 this sends a press at 100, moves to 110 and 300, and a
    // release at 300.
    void drag(int axis, int from, int to, Qt::KeyboardModifiers modifiers = Qt::ShiftModifier)
    {
        mouse(axis, QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
        mouse(axis, QEvent::MouseMove, from + (to > from ? 10 : -10), Qt::LeftButton, modifiers);
        mouse(axis, QEvent::MouseMove, to, Qt::LeftButton, modifiers);
        mouse(axis, QEvent::MouseButtonRelease, to, Qt::LeftButton, modifiers);
    }

    ScaleZoomer m_scaleZoomer;
};

class TestScalePicker : public QObject
{
    Q_OBJECT

private slots:
    void dragZoomsOneAxis_data();
    void dragZoomsOneAxis();
    void shortClickDoesNothing();
    void dragBackToItsStartDoesNotZoom();
    void snapsToTicksUnlessShift_data();
    void snapsToTicksUnlessShift();
    void signalsDuringADrag();
    void bandDrawnOnTheCanvas();
    void doubleClickPassesThrough();
};

void TestScalePicker::dragZoomsOneAxis_data()
{
    // Positions are axis values, turned into pixels by the test. Both directions are tried on both
    // axes, since the bounds must come out in order either way; pixels grow downwards, so going
    // from 8 to -4 on the left axis moves down the screen.
    QTest::addColumn<int>("axis");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::newRow("bottom, rightwards") << int(QwtPlot::xBottom) << 200.0 << 600.0;
    QTest::newRow("bottom, leftwards") << int(QwtPlot::xBottom) << 700.0 << 300.0;
    QTest::newRow("left, downwards") << int(QwtPlot::yLeft) << 8.0 << -4.0;
    QTest::newRow("left, upwards") << int(QwtPlot::yLeft) << -6.0 << 2.0;
}

void TestScalePicker::dragZoomsOneAxis()
{
    QFETCH(int, axis);
    QFETCH(double, from);
    QFETCH(double, to);
    PickFixture f;
    const int other = axis == QwtPlot::xBottom ? QwtPlot::yLeft : QwtPlot::xBottom;
    // Copied before the drag, so that it still holds the old bounds when the untouched axis is
    // compared below.
    const QwtScaleDiv otherBefore = f.plot.axisScaleDiv(other);
    const int fromPx = f.pixel(axis, from);
    const int toPx = f.pixel(axis, to);
    // A drag cannot hit 200.0 itself, only its nearest pixel, so the expected bounds are the
    // values of the two pixels.
    const double first = f.value(axis, fromPx);
    const double last = f.value(axis, toPx);

    f.drag(axis, fromPx, toPx);

    // Index 0 is the zoom base; one drag adds exactly one level.
    QCOMPARE(f.zoomer.zoomRectIndex(), 1u);
    const QwtScaleDiv zoomed = f.plot.axisScaleDiv(axis);
    QCOMPARE(zoomed.lowerBound(), qMin(first, last));
    QCOMPARE(zoomed.upperBound(), qMax(first, last));
    QCOMPARE(f.plot.axisScaleDiv(other).lowerBound(), otherBefore.lowerBound());
    QCOMPARE(f.plot.axisScaleDiv(other).upperBound(), otherBefore.upperBound());
}

void TestScalePicker::shortClickDoesNothing()
{
    PickFixture f;
    QSignalSpy started(f.picker(QwtPlot::xBottom), &ScalePicker::pickStarted);
    QSignalSpy picked(f.picker(QwtPlot::xBottom), &ScalePicker::picked);
    const int px = f.pixel(QwtPlot::xBottom, 333);

    f.mouse(QwtPlot::xBottom, QEvent::MouseButtonPress, px, Qt::LeftButton);
    // Two pixels are too little to turn the press into a drag, so the release has no pick to
    // report.
    f.mouse(QwtPlot::xBottom, QEvent::MouseMove, px + 2, Qt::LeftButton);
    f.mouse(QwtPlot::xBottom, QEvent::MouseButtonRelease, px + 2, Qt::LeftButton);

    QCOMPARE(started.count(), 0);
    QCOMPARE(picked.count(), 0);
    QCOMPARE(f.zoomer.zoomRectIndex(), 0u);
}

void TestScalePicker::dragBackToItsStartDoesNotZoom()
{
    PickFixture f;
    QSignalSpy picked(f.picker(QwtPlot::xBottom), &ScalePicker::picked);
    const int px = f.pixel(QwtPlot::xBottom, 400);

    f.mouse(QwtPlot::xBottom, QEvent::MouseButtonPress, px, Qt::LeftButton);
    // Thirty pixels start a real drag, which then returns to one pixel from its start.
    f.mouse(QwtPlot::xBottom, QEvent::MouseMove, px + 30, Qt::LeftButton);
    f.mouse(QwtPlot::xBottom, QEvent::MouseMove, px + 1, Qt::LeftButton);
    f.mouse(QwtPlot::xBottom, QEvent::MouseButtonRelease, px + 1, Qt::LeftButton);

    // The picker still reports this pick; it is the zooming that turns down so narrow a range.
    QCOMPARE(picked.count(), 1);
    QCOMPARE(f.zoomer.zoomRectIndex(), 0u);
    QVERIFY(f.plot.axisScaleDiv(QwtPlot::xBottom).range() > 900);
}

void TestScalePicker::snapsToTicksUnlessShift_data()
{
    QTest::addColumn<bool>("shiftAtPress");
    QTest::addColumn<bool>("shiftAtRelease");
    QTest::newRow("no shift") << false << false;
    QTest::newRow("shift at press only") << true << false;
    QTest::newRow("shift throughout") << true << true;
}

void TestScalePicker::snapsToTicksUnlessShift()
{
    QFETCH(bool, shiftAtPress);
    QFETCH(bool, shiftAtRelease);
    PickFixture f;
    QSignalSpy picked(f.picker(QwtPlot::xBottom), &ScalePicker::picked);
    const QList<double> majors =
            f.scale(QwtPlot::xBottom)->scaleDraw()->scaleDiv().ticks(QwtScaleDiv::MajorTick);
    QVERIFY(majors.size() >= 3);
    // Both ends lie 3 pixels inside their ticks: near enough to snap, yet far enough for a snapped
    // result to differ from an unsnapped one.
    const int pressPx = f.pixel(QwtPlot::xBottom, majors[0]) + 3;
    const int releasePx = f.pixel(QwtPlot::xBottom, majors[2]) - 3;
    const auto modifiers = [](bool shift) { return shift ? Qt::ShiftModifier : Qt::NoModifier; };
    // A snapped position is the tick's pixel, so its value is the tick's up to a pixel.
    const double expectedFirst = f.value(
            QwtPlot::xBottom, shiftAtPress ? pressPx : f.pixel(QwtPlot::xBottom, majors[0]));
    const double expectedLast = f.value(
            QwtPlot::xBottom, shiftAtRelease ? releasePx : f.pixel(QwtPlot::xBottom, majors[2]));

    f.mouse(QwtPlot::xBottom, QEvent::MouseButtonPress, pressPx, Qt::LeftButton,
            modifiers(shiftAtPress));
    // This move carries the default Shift in all rows. It does not affect the result, because each
    // end snaps by the modifiers of its own press or release.
    f.mouse(QwtPlot::xBottom, QEvent::MouseMove, pressPx + 40, Qt::LeftButton);
    f.mouse(QwtPlot::xBottom, QEvent::MouseButtonRelease, releasePx, Qt::LeftButton,
            modifiers(shiftAtRelease));

    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked[0][0].toDouble(), expectedFirst);
    QCOMPARE(picked[0][1].toDouble(), expectedLast);
}

void TestScalePicker::signalsDuringADrag()
{
    PickFixture f;
    ScalePicker *picker = f.picker(QwtPlot::xBottom);
    QSignalSpy started(picker, &ScalePicker::pickStarted);
    QSignalSpy picking(picker, &ScalePicker::picking);
    QSignalSpy picked(picker, &ScalePicker::picked);
    const int px = f.pixel(QwtPlot::xBottom, 100);

    f.mouse(QwtPlot::xBottom, QEvent::MouseButtonPress, px, Qt::LeftButton);
    f.mouse(QwtPlot::xBottom, QEvent::MouseMove, px + 20, Qt::LeftButton);
    QCOMPARE(started.count(), 1);
    // The start signal carries the position of the move that began the drag, not of the press, and
    // that move gives no picking signal of its own.
    QCOMPARE(started[0][0].toDouble(), f.value(QwtPlot::xBottom, px + 20));
    QCOMPARE(picking.count(), 0);

    f.mouse(QwtPlot::xBottom, QEvent::MouseMove, px + 50, Qt::LeftButton);
    QCOMPARE(picking.count(), 1);
    QCOMPARE(picking[0][1].toDouble(), f.value(QwtPlot::xBottom, px + 50));

    // The right button ends the drag as a release there would.
    const double first = f.value(QwtPlot::xBottom, px);
    // Read before the press below, which completes the pick and zooms the axis.
    const double last = f.value(QwtPlot::xBottom, px + 80);
    f.mouse(QwtPlot::xBottom, QEvent::MouseButtonPress, px + 80, Qt::RightButton);
    QCOMPARE(picked.count(), 1);
    // The finished pick runs from the original press at px, although pickStarted reported px + 20.
    QCOMPARE(picked[0][0].toDouble(), first);
    QCOMPARE(picked[0][1].toDouble(), last);
    QCOMPARE(f.zoomer.zoomRectIndex(), 1u);
}

void TestScalePicker::bandDrawnOnTheCanvas()
{
    PickFixture f;
    QWidget *canvas = f.plot.canvas();
    QwtScaleWidget *scale = f.scale(QwtPlot::xBottom);
    const int px = f.pixel(QwtPlot::xBottom, 500);
    // Moves the pixel from scale to canvas coordinates. With the scale at x 10 and the canvas at x
    // 50, pixel 200 becomes 160.
    const int canvasX = px + scale->x() - canvas->x();
    const QPoint probe(canvasX, canvas->height() / 3);
    const auto colourAt = [canvas](QPoint point) {
        const QImage image = canvas->grab().toImage();
        // On a high-density screen the grabbed image has more pixels than the widget has points,
        // so the point is scaled first.
        return QColor(image.pixel(point * image.devicePixelRatio()));
    };
    // Shows that no curve or grid line lies under the probe, which could otherwise pass for the
    // band.
    QCOMPARE(colourAt(probe), QColor(Qt::white));

    f.mouse(QwtPlot::xBottom, QEvent::MouseButtonPress, px, Qt::LeftButton);
    f.mouse(QwtPlot::xBottom, QEvent::MouseMove, px + 20, Qt::LeftButton);
    // No release follows, since the band is inspected while the drag is still open.
    f.mouse(QwtPlot::xBottom, QEvent::MouseMove, px + 60, Qt::LeftButton);
    QCOMPARE(colourAt(probe), QColor(Qt::black));
    // Thirty pixels on is still inside the 60-pixel band, so white there means that only its edges
    // are drawn.
    QCOMPARE(colourAt(probe + QPoint(30, 0)), QColor(Qt::white));
}

void TestScalePicker::doubleClickPassesThrough()
{
    PickFixture f;
    QSignalSpy picked(f.picker(QwtPlot::xBottom), &ScalePicker::picked);
    const int px = f.pixel(QwtPlot::xBottom, 500);

    // Qt sends a double-click event in place of the second press. The picker must not start from
    // it, so the move and release after it have nothing to act on.
    f.mouse(QwtPlot::xBottom, QEvent::MouseButtonDblClick, px, Qt::LeftButton);
    f.mouse(QwtPlot::xBottom, QEvent::MouseMove, px + 40, Qt::LeftButton);
    f.mouse(QwtPlot::xBottom, QEvent::MouseButtonRelease, px + 40, Qt::LeftButton);

    QCOMPARE(picked.count(), 0);
    QCOMPARE(f.zoomer.zoomRectIndex(), 0u);
}

QTEST_MAIN(TestScalePicker)
#include "tst_scalepicker.moc"
