/*
 * Turns a range picked on the bottom or left scale into a zoom along that axis alone. When a drag
 * ends, the slot for that scale drops picks that are too narrow, puts the ends in order, fills in
 * the other axis from its current scale and hands the rectangle to the plot zoomer.
 */
#include "scalezoomer.h"

#include <qwt_plot.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_div.h>

#include <cmath>

// A pick no wider than this many pixels is taken for a click that came back to its start.
static const double MIN_PICK_WIDTH_PX = 2;

ScaleZoomer::ScaleZoomer(QwtPlot *plotWidget, QwtPlotZoomer *plotZoomer)
    : QObject(plotWidget),
      plot(plotWidget),
      zoomer(plotZoomer),
      bottomPicker(plotWidget->axisWidget(QwtPlot::xBottom), plotWidget->canvas()),
      leftPicker(plotWidget->axisWidget(QwtPlot::yLeft), plotWidget->canvas())
{
    connect(&bottomPicker, &ScalePicker::picked, this, &ScaleZoomer::bottomPicked);
    connect(&leftPicker, &ScalePicker::picked, this, &ScaleZoomer::leftPicked);
}

void ScaleZoomer::setPickerPen(QPen pen)
{
    bottomPicker.setPen(pen);
    leftPicker.setPen(pen);
}

bool ScaleZoomer::isEmptyPick(int axis, double firstPos, double lastPos) const
{
    // Zooming to an empty range would leave an axis without a scale.
    if (firstPos == lastPos)
        return true;
    // The width is compared in pixels so that the limit means the same at any zoom: on an axis of
    // 0 to 1000 over 500 pixels, a pick from 100 to 104 is 2 pixels wide and is ignored.
    const QwtScaleMap map = plot->canvasMap(axis);
    return std::abs(map.transform(firstPos) - map.transform(lastPos)) <= MIN_PICK_WIDTH_PX;
}

void ScaleZoomer::bottomPicked(double firstPos, double lastPos)
{
    if (isEmptyPick(QwtPlot::xBottom, firstPos, lastPos))
        return;
    QRectF rect;
    rect.setLeft(qMin(firstPos, lastPos));
    rect.setRight(qMax(firstPos, lastPos));
    const QwtScaleDiv &yScale = plot->axisScaleDiv(QwtPlot::yLeft);
    rect.setBottom(yScale.lowerBound());
    // Top holds the larger value here, which gives the rectangle a negative height until the
    // zoomer normalises it.
    rect.setTop(yScale.upperBound());
    zoomer->zoom(rect);
}

void ScaleZoomer::leftPicked(double firstPos, double lastPos)
{
    if (isEmptyPick(QwtPlot::yLeft, firstPos, lastPos))
        return;
    QRectF rect;
    rect.setBottom(qMin(firstPos, lastPos));
    rect.setTop(qMax(firstPos, lastPos));
    const QwtScaleDiv &xScale = plot->axisScaleDiv(QwtPlot::xBottom);
    rect.setLeft(xScale.lowerBound());
    rect.setRight(xScale.upperBound());
    zoomer->zoom(rect);
}
