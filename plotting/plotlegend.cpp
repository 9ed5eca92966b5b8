/*
 * Cuts the strip each shown scroll bar occupies off the canvas rectangle, then lets the base class
 * place the legend in the rest.
 */
#include "plotlegend.h"

#include "scrollbar.h"
#include "scrollzoomer.h"

PlotLegend::PlotLegend(const ScrollZoomer *zoomer) : zoomer(zoomer) { }

QRect PlotLegend::geometry(const QRectF &canvasRect) const
{
    // The legend keeps its usual place in what the bars leave of the canvas.
    QRectF free = canvasRect;
    const QWidget *canvas = zoomer->canvas();
    const QRect contents = canvas->contentsRect();

    const ScrollBar *vBar = zoomer->verticalScrollBar();
    // isVisibleTo() disregards whether the canvas itself is on screen, so a hidden window gives
    // the same result.
    if (vBar && vBar->isVisibleTo(canvas)) {
        const QRect bar = vBar->geometry();
        // QRect::right() is left + width - 1, hence the + 1: contents ending at 199 with a bar
        // from 190 lose 10 pixels.
        if (bar.center().x() > contents.center().x())
            free.setRight(free.right() - (contents.right() + 1 - bar.left()));
        else
            free.setLeft(free.left() + (bar.right() + 1 - contents.left()));
    }
    const ScrollBar *hBar = zoomer->horizontalScrollBar();
    if (hBar && hBar->isVisibleTo(canvas)) {
        const QRect bar = hBar->geometry();
        if (bar.center().y() > contents.center().y())
            free.setBottom(free.bottom() - (contents.bottom() + 1 - bar.top()));
        else
            free.setTop(free.top() + (bar.bottom() + 1 - contents.top()));
    }
    return QwtPlotLegendItem::geometry(free);
}
