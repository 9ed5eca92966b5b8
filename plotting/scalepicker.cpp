/*
 * Turns mouse drags on an axis scale into ranges of axis values. An event filter on the scale
 * snaps the pointer to a tick, converts the pixel to a value and emits pickStarted() once,
 * picking() while the drag goes on and picked() at its end. Two overlays, one on the canvas and
 * one on the scale, call back into the picker to paint from the same drag state. Pixel positions
 * are kept in the scale's coordinates and shifted for drawing on the canvas.
 */
#include "scalepicker.h"

#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

// Distance in pixels within which a position snaps to a tick.
static const int SNAP_DISTANCE = 5;
// A drag starts only when the mouse moved further than this from the press.
static const int DRAG_THRESHOLD = 2;

PlotOverlay::PlotOverlay(QWidget *widget, ScalePicker *picker)
    : QwtWidgetOverlay(widget),
      m_picker(picker)
{ }

void PlotOverlay::drawOverlay(QPainter *painter) const
{
    m_picker->drawPlotOverlay(painter);
}

ScaleOverlay::ScaleOverlay(QWidget *widget, ScalePicker *picker)
    : QwtWidgetOverlay(widget),
      m_picker(picker)
{ }

void ScaleOverlay::drawOverlay(QPainter *painter) const
{
    m_picker->drawScaleOverlay(painter);
}

ScalePicker::ScalePicker(QwtScaleWidget *scale, QWidget *plotCanvas)
    : QObject(scale),
      scaleWidget(scale),
      canvas(plotCanvas)
{
    scaleWidget->installEventFilter(this);
    // Without tracking, moves arrive only while a button is held, and the position line could not
    // follow a hovering pointer.
    scaleWidget->setMouseTracking(true);
    plotOverlay = new PlotOverlay(canvas, this);
    scaleOverlay = new ScaleOverlay(scaleWidget, this);
}

bool ScalePicker::isHorizontal() const
{
    const QwtScaleDraw::Alignment alignment = scaleWidget->alignment();
    return alignment == QwtScaleDraw::BottomScale || alignment == QwtScaleDraw::TopScale;
}

// The mouse and leave events handled here return true, so the scale widget itself does not get
// them.
bool ScalePicker::eventFilter(QObject *object, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
            || type == QEvent::MouseMove) {
        auto *mouseEvent = static_cast<QMouseEvent *>(event);
        // Ticks move whenever the axis is rescaled, so the snap points are taken afresh for each
        // mouse event.
        updateSnapPoints();

        int px = positionPx(mouseEvent);
        if (!(mouseEvent->modifiers() & Qt::ShiftModifier)) {
            // The first match wins, and major ticks come first in the list: with a major tick at
            // 100 and a minor one at 104, a pointer at 104 snaps to 100.
            for (int point : snapPoints) {
                if (std::abs(px - point) <= SNAP_DISTANCE) {
                    px = point;
                    break;
                }
            }
        }

        const double value = position(px);
        currentPosPx = px;

        if (type == QEvent::MouseButtonPress && mouseEvent->button() == Qt::LeftButton) {
            pressed = true;
            firstPos = value;
            firstPosPx = px;
        } else if (type == QEvent::MouseMove) {
            // The distance is measured between snapped positions, so moves that stay snapped to
            // the pressed tick start nothing. The move that starts the drag emits pickStarted()
            // alone; picking() begins with the next one.
            if (!started && pressed && std::abs(px - firstPosPx) > DRAG_THRESHOLD) {
                started = true;
                emit pickStarted(value);
            } else if (started) {
                plotOverlay->updateOverlay();
                emit picking(firstPos, value);
            }
            // This also runs with no button pressed, to move the hover line.
            scaleOverlay->updateOverlay();
        } else {
            pressed = false;
            // A click that never became a drag reports nothing. The flag is cleared before
            // picked() goes out, so a repaint caused by a receiver no longer draws the band.
            if (started) {
                started = false;
                emit picked(firstPos, value);
            }
        }
        return true;
    }
    if (type == QEvent::Leave) {
        // The pointer has left, so this repaint removes the hover line unless a drag is still
        // running.
        scaleOverlay->updateOverlay();
        return true;
    }
    return QObject::eventFilter(object, event);
}

void ScalePicker::drawPlotOverlay(QPainter *painter)
{
    if (!started)
        return;

    painter->save();
    painter->setPen(pen);
    const int start = static_cast<int>(posCanvasPx(firstPosPx));
    // The length is negative when the drag goes left or up.
    const int length = static_cast<int>(currentPosPx - firstPosPx);
    const QPaintDevice *device = painter->device();
    if (isHorizontal())
        painter->drawRect(QRect(start, 0, length, device->height()));
    else
        painter->drawRect(QRect(0, start, device->width(), length));
    painter->restore();
}

void ScalePicker::drawScaleOverlay(QPainter *painter)
{
    painter->save();
    painter->setPen(pen);
    const QPaintDevice *device = painter->device();
    const int first = static_cast<int>(firstPosPx);
    const int current = static_cast<int>(currentPosPx);
    const bool hovered = scaleWidget->underMouse();
    if (isHorizontal()) {
        const int h = device->height();
        if (started)
            painter->drawLine(first, 0, first, h);
        if (started || hovered)
            painter->drawLine(current, 0, current, h);
    } else {
        const int w = device->width();
        if (started)
            painter->drawLine(0, first, w, first);
        if (started || hovered)
            painter->drawLine(0, current, w, current);
    }
    painter->restore();
}

void ScalePicker::setPen(QPen value)
{
    pen = value;
}

double ScalePicker::position(double px) const
{
    return scaleWidget->scaleDraw()->scaleMap().invTransform(px);
}

int ScalePicker::positionPx(QMouseEvent *event) const
{
    return isHorizontal() ? event->pos().x() : event->pos().y();
}

// Both widget positions are relative to their parent, so the shift holds while scale and canvas
// share one. Pixel 100 on a scale at x 20 is pixel 70 on a canvas at x 50.
double ScalePicker::posCanvasPx(double px) const
{
    if (isHorizontal())
        return px + scaleWidget->x() - canvas->x();
    return px + scaleWidget->y() - canvas->y();
}

void ScalePicker::updateSnapPoints()
{
    const QwtScaleDiv &division = scaleWidget->scaleDraw()->scaleDiv();
    const QwtScaleMap map = scaleWidget->scaleDraw()->scaleMap();
    // This order gives major ticks priority when several lie within the snap distance.
    const QList<double> ticks = division.ticks(QwtScaleDiv::MajorTick)
            + division.ticks(QwtScaleDiv::MediumTick) + division.ticks(QwtScaleDiv::MinorTick);

    snapPoints.clear();
    for (double tick : ticks)
        snapPoints.append(static_cast<int>(std::round(map.transform(tick))));
}
