#include "plot.h"

#include "axisscaledraw.h"
#include "plotsnapshotoverlay.h"

#include <qwt_plot_curve.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>
#include <qwt_symbol.h>
#include <qwt_text.h>

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <limits>

static const int SYMBOL_SHOW_AT_WIDTH = 5;
static const int SYMBOL_SIZE_MAX = 7;

namespace {

// The library divides no range wider than the largest double: it leaves the axis without ticks
// and logs an overflow with every replot. Samples near both ends of the double range, such as
// 1e308 and -1e308, give such a range; it is narrowed towards zero, both ends alike, until it can
// be divided, and the curves run on beyond the canvas edges towards those samples. Narrower
// still where that keeps every sample within the largest double of both ends of the axis: the
// curves then map each sample to a pixel, and the library's clipping draws the lines to it.
class DivisibleScaleEngine : public QwtLinearScaleEngine
{
public:
    void autoScale(int maxNumSteps, double &x1, double &x2, double &stepSize) const override
    {
        // An ordinary range is the library's at the first attempt.
        const double largest = std::numeric_limits<double>::max();
        const double lower = qBound(-largest, x1, largest);
        const double upper = qBound(-largest, x2, largest);
        struct
        {
            double min, max, step;
        } divisible = { x1, x2, stepSize };
        bool found = false;
        double scale = 1;
        for (int attempt = 0; attempt < 16; attempt++, scale *= 0.75) {
            double min = lower * scale, max = upper * scale, step = stepSize;
            QwtLinearScaleEngine::autoScale(maxNumSteps, min, max, step);
            if (!std::isfinite(max - min) || !std::isfinite(step))
                continue;
            const bool mapped = std::isfinite(upper - min) && std::isfinite(max - lower);
            if (!found || mapped) {
                divisible = { min, max, step };
                found = true;
            }
            if (mapped)
                break;
        }
        if (!found) {
            QwtLinearScaleEngine::autoScale(maxNumSteps, x1, x2, stepSize);
            return;
        }
        x1 = divisible.min;
        x2 = divisible.max;
        stepSize = divisible.step;
    }
};

} // namespace

Plot::Plot(QWidget *parent)
    : QwtPlot(parent),
      zoomer(canvas()),
      scaleZoomer(this, &zoomer),
      legend(&zoomer)
{
    setAxisScaleDraw(QwtPlot::xBottom, new AxisScaleDraw);
    setAxisScaleDraw(QwtPlot::yLeft, new AxisScaleDraw);
    setAxisScaleEngine(QwtPlot::yLeft, new DivisibleScaleEngine);
    keepLowestLabelWhole();

    connect(&zoomer, &Zoomer::unzoomed, this, &Plot::unzoomed);

    zoomer.setZoomBase(true);
    grid.attach(this);
    legend.attach(this);

    showGrid(false);
    darkBackground(false);

    connect(&zoomer, &Zoomer::zoomed, this, &Plot::onXScaleChanged);
    // A curve attached while zoomed in gets its symbol at once; the others keep theirs.
    connect(this, &QwtPlot::itemAttached, this, [this](QwtPlotItem *item, bool on) {
        if (on && symbolSize && item->rtti() == QwtPlotItem::Rtti_PlotCurve)
            setSymbol(static_cast<QwtPlotCurve *>(item));
    });

    QwtText demoText(tr(" DEMO RUNNING "));
    demoText.setColor(QColor("white"));
    demoText.setBackgroundBrush(QBrush(Qt::darkRed, Qt::SolidPattern));
    demoText.setBorderRadius(4);
    demoText.setRenderFlags(Qt::AlignLeft | Qt::AlignBottom);
    demoIndicator.setText(demoText);
    demoIndicator.hide();
    demoIndicator.attach(this);
}

Plot::~Plot()
{
    // The items held by value detach themselves while they are destroyed; nothing may react.
    disconnect(this, &QwtPlot::itemAttached, this, nullptr);
}

QColor Plot::makeColor(unsigned int index)
{
    int hue;
    if (index <= 3) {
        hue = index * 360 / 4;
    } else {
        unsigned power = 1; // the largest power of two not above index
        while (power * 2 <= index)
            power *= 2;
        hue = static_cast<int>((index - power) * 360.0 / power + 360.0 / (2 * power));
    }
    return QColor::fromHsv(hue, 255, 230);
}

void Plot::setAxis(bool autoScaled, double min, double max)
{
    isAutoScaled = autoScaled;
    if (!autoScaled) {
        yMin = min;
        yMax = max;
    }
    zoomer.zoom(0);
    resetAxes();
}

void Plot::resetAxes()
{
    if (isAutoScaled) {
        setAxisAutoScale(QwtPlot::yLeft, true);
    } else if (yMin == yMax) {
        // A range without width would give an axis without ticks: open it around the value.
        const double half = qMax(std::abs(yMin) * 0.1, 1.0);
        setAxisScale(QwtPlot::yLeft, yMin - half, yMax + half, 0);
    } else {
        setAxisScale(QwtPlot::yLeft, yMin, yMax, 0);
    }
    replot();
}

void Plot::keepLowestLabelWhole()
{
    // Tick labels are laid out without the font's descent: the lowest label of the left axis,
    // centred on the end of the axis, would lose the tails of its commas at the bottom of the
    // scale widget. The widget reaches far enough below that end to hold them.
    QwtScaleWidget *axis = axisWidget(QwtPlot::yLeft);
    const double halfLabel = axis->scaleDraw()->labelSize(axis->font(), 0).height() / 2;
    const int below =
            static_cast<int>(std::ceil(halfLabel + QFontMetricsF(axis->font()).descent()));
    int start, end;
    axis->getMinBorderDist(start, end);
    if (end < below) {
        axis->setMinBorderDist(start, below);
        updateLayout();
    }
}

void Plot::unzoomed()
{
    // Leaving the zoom resets the border the zoomer held while zoomed.
    keepLowestLabelWhole();
    setAxisAutoScale(QwtPlot::xBottom, true);
    resetAxes();
    onXScaleChanged();
}

void Plot::unzoom()
{
    zoomer.zoom(0);
}

void Plot::showGrid(bool show)
{
    grid.enableX(show);
    grid.enableY(show);
    replot();
}

void Plot::showMinorGrid(bool show)
{
    grid.enableXMin(show);
    grid.enableYMin(show);
    replot();
}

void Plot::showLegend(bool show)
{
    legend.setVisible(show);
    replot();
}

void Plot::showDemoIndicator(bool show)
{
    demoIndicator.setVisible(show);
    replot();
}

void Plot::darkBackground(bool enabled)
{
    const QColor ink = enabled ? Qt::white : Qt::black;
    setCanvasBackground(QBrush(enabled ? Qt::black : Qt::white, Qt::SolidPattern));
    grid.setPen(QColor::fromHsvF(0, 0, enabled ? 0.25 : 0.8, 1.0), 0, Qt::SolidLine);
    zoomer.setRubberBandPen(QPen(ink));
    zoomer.setTrackerPen(QPen(ink));
    scaleZoomer.setPickerPen(QPen(ink));
    legend.setTextPen(QPen(ink));
    updateSymbols();
    replot();
}

void Plot::onXScaleChanged()
{
    updateSymbolSize();
    updateSymbols();
}

void Plot::updateSymbolSize()
{
    const QwtScaleMap map = axisWidget(QwtPlot::xBottom)->scaleDraw()->scaleMap();
    const double pixelsPerSample = map.pDist() / map.sDist();

    // An x scale without width has no pixels per sample to speak of.
    int width = 0;
    if (std::isfinite(pixelsPerSample))
        width = static_cast<int>(
                std::round(qMin(pixelsPerSample, double(SYMBOL_SHOW_AT_WIDTH + SYMBOL_SIZE_MAX))));
    if (width >= SYMBOL_SHOW_AT_WIDTH)
        symbolSize = qMin(SYMBOL_SIZE_MAX, width - SYMBOL_SHOW_AT_WIDTH + 1);
    else
        symbolSize = 0;
}

void Plot::setSymbol(QwtPlotCurve *curve) const
{
    if (symbolSize == 0) {
        curve->setSymbol(nullptr);
    } else {
        curve->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, canvasBackground(), curve->pen(),
                QSize(symbolSize, symbolSize)));
    }
}

// The library updates the legend for every item that changes, attaches or detaches, and each
// such update goes through every item of the plot: for many curves at once the plot's signals
// are held back and the legend is brought up to date once.

void Plot::updateSymbols()
{
    const QwtPlotItemList curves = itemList(QwtPlotItem::Rtti_PlotCurve);
    const bool blocked = blockSignals(true);
    for (QwtPlotItem *item : curves)
        setSymbol(static_cast<QwtPlotCurve *>(item));
    blockSignals(blocked);
    for (QwtPlotItem *item : curves) {
        if (item->testItemAttribute(QwtPlotItem::Legend))
            legend.updateLegend(item, item->legendData());
    }
}

void Plot::rebuildLegend()
{
    legend.clearLegend();
    const QwtPlotItemList items = itemList();
    for (QwtPlotItem *item : items) {
        if (item->testItemAttribute(QwtPlotItem::Legend))
            legend.updateLegend(item, item->legendData());
    }
}

void Plot::setCurves(const QList<QwtPlotCurve *> &curves)
{
    const QwtPlotItemList attached = itemList(QwtPlotItem::Rtti_PlotCurve);
    if (std::equal(attached.begin(), attached.end(), curves.begin(), curves.end()))
        return;
    const bool blocked = blockSignals(true);
    // The first ones first: each is looked up from the front of the plot's list.
    for (QwtPlotItem *item : attached)
        item->detach();
    for (QwtPlotCurve *curve : curves)
        curve->attach(this);
    // The axes follow the curves at once, and the symbols follow the x axis.
    replot();
    updateSymbolSize();
    for (QwtPlotCurve *curve : curves)
        setSymbol(curve);
    blockSignals(blocked);
    rebuildLegend();
}

void Plot::resizeEvent(QResizeEvent *event)
{
    QwtPlot::resizeEvent(event);
    onXScaleChanged();
}

void Plot::onNumOfSamplesChanged(unsigned value)
{
    QRectF base = zoomer.zoomBase();
    base.setWidth(value);
    const QRectF view = zoomer.zoomRect();
    if (zoomer.zoomRectIndex() > 0 && view.left() >= base.left() && view.right() <= base.right()) {
        // A zoom that still fits stays. The library's setZoomBase unites the new base with the
        // current view, which lies within it here, and keeps that view as the one zoom level.
        zoomer.setZoomBase(base);
    } else {
        // Back to the new base alone: setZoomBase would unite it with the current view and push
        // that as a zoom level, leaving a stray scroll bar, or a view beyond the samples.
        QStack<QRectF> stack;
        stack.push(base);
        zoomer.setZoomStack(stack, 0);
        zoomer.zoom(0);
    }
    onXScaleChanged();
}

void Plot::flashSnapshotOverlay(bool light)
{
    // A flash still running ends at once, without its done signal.
    delete snapshotOverlay;
    snapshotOverlay = new PlotSnapshotOverlay(canvas(), light ? Qt::white : Qt::black);
    // Deleted later: the overlay's own timer is still delivering this signal.
    connect(snapshotOverlay, &PlotSnapshotOverlay::done, snapshotOverlay, &QObject::deleteLater);
}
