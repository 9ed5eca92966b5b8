#pragma once

#include "plotlegend.h"
#include "scalezoomer.h"
#include "zoomer.h"

#include <qwt_plot.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_textlabel.h>

#include <QPointer>

class PlotSnapshotOverlay;
class QwtPlotCurve;

/// One plot: rubber-band and axis zooming with scroll bars, grid, legend, demo label, light or
/// dark colours, a fixed or auto scaled y axis, symbols when zoomed in and the snapshot flash.
class Plot : public QwtPlot
{
    Q_OBJECT

public:
    explicit Plot(QWidget *parent = nullptr);
    ~Plot() override;

    static QColor makeColor(unsigned int index);

    /// Gives every curve symbols of the current size (or none); call after changing a pen.
    void updateSymbols();
    /// Lists the legend entries anew in the order of the curves; call after a curve came back
    /// into the legend, which would otherwise append it at the end.
    void rebuildLegend();
    /// Makes `curves` the curves of this plot, in this order, detaching any other, and replots;
    /// the cost grows with the number of curves, not with its square.
    void setCurves(const QList<QwtPlotCurve *> &curves);

public slots:
    void showGrid(bool show = true);
    void showMinorGrid(bool show = true);
    void showLegend(bool show = true);
    void showDemoIndicator(bool show = true);
    void unzoom();
    void darkBackground(bool enabled = true);
    void setAxis(bool autoScaled, double yMin = 0, double yMax = 1);
    void flashSnapshotOverlay(bool light);
    void onNumOfSamplesChanged(unsigned value);

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void unzoomed();
    void onXScaleChanged();

private:
    void resetAxes();
    void keepLowestLabelWhole();
    void updateSymbolSize();
    void setSymbol(QwtPlotCurve *curve) const;

    bool isAutoScaled = true;
    double yMin = 0;
    double yMax = 1;
    int symbolSize = 0;
    Zoomer zoomer;
    ScaleZoomer scaleZoomer;
    QwtPlotGrid grid;
    QPointer<PlotSnapshotOverlay> snapshotOverlay; // a child of the canvas, which deletes it
    PlotLegend legend;
    QwtPlotTextLabel demoIndicator;
};
