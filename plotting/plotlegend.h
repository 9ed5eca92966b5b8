#pragma once

#include <qwt_plot_legenditem.h>

class ScrollZoomer;

/// The legend drawn inside the canvas, kept clear of the scroll bars that the zoomer shows there
/// while the plot is zoomed in.
class PlotLegend : public QwtPlotLegendItem
{
public:
    explicit PlotLegend(const ScrollZoomer *zoomer);

    QRect geometry(const QRectF &canvasRect) const override;

private:
    const ScrollZoomer *zoomer;
};
