#pragma once

#include <qwt_plot_curve.h>

/// A curve that draws its line per pixel column when it has more samples than the canvas has
/// columns: a live ring as one filled run of pixels per column, read straight from the ring's
/// storage, other data through the first, lowest, highest and last point of every column. The
/// same picture, at a cost that no longer grows with the points drawn.
class PlotCurve : public QwtPlotCurve
{
public:
    explicit PlotCurve(const QString &title = QString());

protected:
    void drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
            const QRectF &canvasRect, int from, int to) const override;
};
