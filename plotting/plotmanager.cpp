#include "plotmanager.h"

#include "channelinfomodel.h"
#include "framebufferseries.h"
#include "plot.h"
#include "plotcurve.h"
#include "settingnames.h"
#include "storedvalue.h"
#include "zoomer.h"

#include <qwt_plot_layout.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

#include <QCoreApplication>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QVBoxLayout>
#include <QtMath>

PlotManager::PlotManager(QWidget *area, ChannelInfoModel *model, QObject *parent)
    : QObject(parent),
      plotArea(area),
      infoModel(model),
      showGridAction(tr("&Grid"), this),
      showMinorGridAction(tr("&Minor Grid"), this),
      unzoomAction(tr("&Unzoom"), this),
      darkBackgroundAction(tr("&Dark Background"), this),
      showLegendAction(tr("&Legend"), this),
      showMultiAction(tr("Multi &Plot"), this)
{
    showGridAction.setToolTip(tr("Show Grid"));
    showMinorGridAction.setToolTip(tr("Show Minor Grid"));
    unzoomAction.setToolTip(tr("Unzoom the Plot"));
    darkBackgroundAction.setToolTip(tr("Enable Dark Plot Background"));
    showLegendAction.setToolTip(tr("Display the Legend on Plot"));
    showMultiAction.setToolTip(tr("Display All Channels Separately"));

    showGridAction.setShortcut(QKeySequence(QStringLiteral("G")));
    showMinorGridAction.setShortcut(QKeySequence(QStringLiteral("M")));

    showGridAction.setCheckable(true);
    showMinorGridAction.setCheckable(true);
    darkBackgroundAction.setCheckable(true);
    showLegendAction.setCheckable(true);
    showMultiAction.setCheckable(true);

    showGridAction.setChecked(false);
    showMinorGridAction.setChecked(false);
    darkBackgroundAction.setChecked(false);
    showLegendAction.setChecked(true);
    showMultiAction.setChecked(false);

    showMinorGridAction.setEnabled(false);

    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &PlotManager::replotNow);

    setupLayout(false);
    addPlotWidget();
    plotArea->installEventFilter(this);

    connect(&showGridAction, &QAction::triggered, this, &PlotManager::showGrid);
    connect(&showGridAction, &QAction::triggered, &showMinorGridAction, &QAction::setEnabled);
    connect(&showMinorGridAction, &QAction::triggered, this, &PlotManager::showMinorGrid);
    connect(&unzoomAction, &QAction::triggered, this, &PlotManager::unzoom);
    connect(&darkBackgroundAction, &QAction::triggered, this, &PlotManager::darkBackground);
    connect(&showLegendAction, &QAction::triggered, this, &PlotManager::showLegend);
    connect(&showMultiAction, &QAction::triggered, this, &PlotManager::setMulti);

    if (infoModel) {
        connect(infoModel, &ChannelInfoModel::dataChanged, this,
                &PlotManager::onChannelInfoChanged);
        connect(infoModel, &ChannelInfoModel::modelReset, this, [this]() {
            onChannelInfoChanged(
                    infoModel->index(0, 0), infoModel->index(infoModel->rowCount() - 1, 0));
        });
        // The channel manager deletes a channel's ring before its row goes; the curve must let
        // go of the ring before anything can draw it again.
        connect(infoModel, &ChannelInfoModel::rowsAboutToBeRemoved, this,
                &PlotManager::onChannelsAboutToBeRemoved);
    }
}

PlotManager::~PlotManager()
{
    plotArea->removeEventFilter(this);
    // A plot deletes the items still attached to it: curves go first, all at once.
    for (Plot *plot : qAsConst(plotWidgets))
        plot->setCurves({});
    qDeleteAll(curves);
    qDeleteAll(spareCurves);
    while (!plotWidgets.isEmpty())
        delete plotWidgets.takeLast();
    delete scrollArea;
}

void PlotManager::setMulti(bool enabled)
{
    if (enabled == isMulti)
        return;
    isMulti = enabled;

    for (Plot *plot : qAsConst(plotWidgets))
        plot->setCurves({});
    while (!plotWidgets.isEmpty())
        delete plotWidgets.takeLast();

    setupLayout(isMulti);

    if (!isMulti)
        addPlotWidget();
    curvesChanged = true;
    updateCurves();
}

void PlotManager::updateCurves()
{
    if (!curvesChanged)
        return;
    curvesChanged = false;
    if (!isMulti) {
        plotWidgets[0]->setCurves(curves);
        return;
    }

    // Plot i shows curve i.
    while (plotWidgets.size() > curves.size()) {
        Plot *plot = plotWidgets.takeLast();
        plot->setCurves({});
        delete plot;
    }
    while (plotWidgets.size() < curves.size())
        addPlotWidget();
    for (int i = 0; i < curves.size(); i++) {
        plotWidgets[i]->setCurves({ curves[i] });
        // A hidden channel has no visible plot.
        plotWidgets[i]->setVisible(curves[i]->isVisible());
    }
    alignLeftAxes();
    alignCanvasMargins();
}

bool PlotManager::eventFilter(QObject *watched, QEvent *event)
{
    // Curves added before the area is shown are there from its first paint.
    if (watched == plotArea && event->type() == QEvent::Show)
        updateCurves();
    return QObject::eventFilter(watched, event);
}

void PlotManager::setupLayout(bool multiPlot)
{
    // The plots were deleted before; a layout does not delete its widgets anyway.
    delete plotArea->layout();

    if (multiPlot) {
        scrollArea = new QScrollArea;
        auto *inner = new QWidget(scrollArea);
        scrollArea->setWidget(inner);
        scrollArea->setWidgetResizable(true);

        auto *areaLayout = new QVBoxLayout(plotArea);
        areaLayout->addWidget(scrollArea);
        areaLayout->setContentsMargins(0, 0, 0, 0);
        plotsLayout = new QVBoxLayout(inner);
    } else {
        delete scrollArea;
        scrollArea = nullptr;
        plotsLayout = new QVBoxLayout(plotArea);
    }
    plotsLayout->setContentsMargins(2, 2, 2, 2);
    plotsLayout->setSpacing(1);
}

Plot *PlotManager::addPlotWidget()
{
    auto *plot = new Plot;
    plotWidgets.append(plot);
    plotsLayout->addWidget(plot);

    plot->darkBackground(darkBackgroundAction.isChecked());
    plot->showGrid(showGridAction.isChecked());
    plot->showMinorGrid(showMinorGridAction.isChecked());
    plot->showLegend(showLegendAction.isChecked());
    plot->showDemoIndicator(isDemoShown);
    plot->setAxis(isAutoScaled, yMin, yMax);
    // New labels may change the width of the widest left axis.
    connect(plot->axisWidget(QwtPlot::yLeft), &QwtScaleWidget::scaleDivChanged, this,
            &PlotManager::alignLeftAxes);
    // Zooming shows or hides the scroll bars, which take room from the canvas margins.
    auto *zoomer = plot->canvas()->findChild<Zoomer *>(QString(), Qt::FindDirectChildrenOnly);
    connect(zoomer, &Zoomer::zoomed, this, &PlotManager::alignCanvasMargins);
    connect(plot, &QObject::destroyed, this, [this, plot]() { marginPads.remove(plot); });
    return plot;
}

void PlotManager::addCurve(QString title, FrameBuffer *buffer)
{
    QwtPlotCurve *curve = takeCurve(title);
    curve->setSamples(new FrameBufferSeries(buffer));
    _addCurve(curve);
}

void PlotManager::addCurve(QString title, QVector<QPointF> data)
{
    QwtPlotCurve *curve = takeCurve(title);
    curve->setSamples(data);
    _addCurve(curve);
}

QwtPlotCurve *PlotManager::takeCurve(const QString &title)
{
    if (spareCurves.isEmpty())
        return new PlotCurve(title);
    // The last removed, which is the one of this channel when channels come back.
    QwtPlotCurve *curve = spareCurves.takeLast();
    curve->setTitle(title);
    curve->setVisible(true);
    curve->setItemAttribute(QwtPlotItem::Legend, true);
    return curve;
}

void PlotManager::_addCurve(QwtPlotCurve *curve)
{
    curves.append(curve);
    const unsigned index = curves.size() - 1;
    // Without a model there is no channel colour; the library's default pen stays.
    if (infoModel)
        curve->setPen(infoModel->color(index), 0, Qt::SolidLine);
    curvesChanged = true;
    replot();
}

void PlotManager::removeCurves(unsigned number)
{
    for (unsigned i = 0; i < number && !curves.isEmpty(); i++) {
        QwtPlotCurve *curve = curves.takeLast();
        // Until it leaves its plot it may be drawn, and its ring may be gone.
        if (dynamic_cast<FrameBufferSeries *>(curve->data()))
            curve->setSamples(QVector<QPointF>());
        spareCurves.append(curve);
        curvesChanged = true;
    }
    if (curvesChanged)
        replot();
}

unsigned PlotManager::numOfCurves()
{
    return curves.size();
}

Plot *PlotManager::plotWidget(unsigned curveIndex)
{
    updateCurves();
    return isMulti ? plotWidgets[curveIndex] : plotWidgets[0];
}

void PlotManager::setTitle(unsigned index, QString title)
{
    updateCurves();
    curves[index]->setTitle(title);
    plotWidget(index)->replot();
}

QList<QAction *> PlotManager::menuActions()
{
    return { &showGridAction, &showMinorGridAction, &unzoomAction, &darkBackgroundAction,
        &showLegendAction, &showMultiAction };
}

void PlotManager::onChannelInfoChanged(
        const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &)
{
    // In multi mode the plot of each changed curve has to be there.
    updateCurves();
    bool visibilityChanged = false;
    for (int row = topLeft.row(); row <= bottomRight.row(); row++) {
        // A row whose curve has not been added yet (or is gone already) has nothing to follow.
        if (row < 0 || row >= curves.size())
            continue;
        const QString name = topLeft.sibling(row, 0).data(Qt::EditRole).toString();
        const QColor color = topLeft.sibling(row, 0).data(Qt::ForegroundRole).value<QColor>();
        const bool visible = topLeft.sibling(row, 1).data(Qt::CheckStateRole).toBool();

        QwtPlotCurve *curve = curves[row];
        visibilityChanged = visibilityChanged || curve->isVisible() != visible;
        curve->setTitle(name);
        curve->setPen(color, 0, Qt::SolidLine);
        curve->setVisible(visible);
        curve->setItemAttribute(QwtPlotItem::Legend, visible);

        if (isMulti) {
            Plot *plot = plotWidgets[row];
            plot->updateSymbols();
            plot->updateLegend(curve);
            plot->setVisible(visible);
            if (visible)
                plot->replot();
        }
    }

    if (isMulti && visibilityChanged) {
        alignLeftAxes();
        alignCanvasMargins();
    }
    if (!isMulti) {
        plotWidgets[0]->updateSymbols();
        // A channel shown again keeps its place in the legend.
        plotWidgets[0]->rebuildLegend();
        replotNow();
    }
}

void PlotManager::alignLeftAxes()
{
    // One sample index has to sit at one horizontal position in every plot: each left axis
    // takes the width of the widest one shown, whatever its own labels need.
    double widest = 0;
    for (int i = 0; i < plotWidgets.size(); i++) {
        // The plot of a hidden channel is hidden with it.
        if (isMulti && i < curves.size() && !curves[i]->isVisible())
            continue;
        QwtScaleWidget *axis = plotWidgets[i]->axisWidget(QwtPlot::yLeft);
        QwtScaleDraw *draw = axis->scaleDraw();
        const double minimum = draw->minimumExtent();
        draw->setMinimumExtent(0);
        widest = qMax(widest, draw->extent(axis->font()));
        draw->setMinimumExtent(minimum);
    }
    for (Plot *plot : plotWidgets) {
        QwtScaleWidget *axis = plot->axisWidget(QwtPlot::yLeft);
        if (axis->scaleDraw()->minimumExtent() != widest) {
            axis->scaleDraw()->setMinimumExtent(widest);
            // The plot lays itself out again from the event loop, or at once when replotting.
            axis->updateGeometry();
        }
    }
}

void PlotManager::alignCanvasMargins()
{
    // An x axis ends short of the canvas's right edge by the canvas margin there (with the frame
    // and one pixel more, as the plot layout reckons it) or by the room its last label takes,
    // whichever is more. A zoomed plot widens that margin by the thickness of the vertical scroll
    // bar it shows there, and its labels may take more room. The other plots widen their margins
    // as far, so that every x axis ends at the same pixel; what a plot was given beyond its own
    // margin is remembered, to be given back.
    const auto ownMargin = [this](const Plot *plot) {
        return plot->plotLayout()->canvasMargin(QwtPlot::yRight) - marginPads.value(plot);
    };
    const auto frame = [](const Plot *plot) {
        return plot->canvas()->contentsMargins().right() + 1;
    };
    const auto ownGap = [&](const Plot *plot) {
        int start, end;
        plot->axisWidget(QwtPlot::xBottom)->getBorderDistHint(start, end);
        return qMax(ownMargin(plot) + frame(plot), end);
    };
    int gap = 0;
    for (int i = 0; i < plotWidgets.size(); i++)
        if (!isMulti || i >= curves.size() || curves[i]->isVisible())
            gap = qMax(gap, ownGap(plotWidgets[i]));
    for (Plot *plot : plotWidgets) {
        // A hidden plot may need more than the others; it keeps its own margin then.
        const int own = ownMargin(plot);
        const int pad = ownGap(plot) < gap ? gap - frame(plot) - own : 0;
        if (pad == marginPads.value(plot))
            continue;
        marginPads.insert(plot, pad);
        plot->plotLayout()->setCanvasMargin(own + pad, QwtPlot::yRight);
        plot->updateLayout();
        plot->replot();
    }
}

void PlotManager::onChannelsAboutToBeRemoved(const QModelIndex &, int first, int last)
{
    for (int row = qMax(first, 0); row <= last && row < curves.size(); row++) {
        QwtPlotCurve *curve = curves[row];
        if (dynamic_cast<FrameBufferSeries *>(curve->data()))
            curve->setSamples(QVector<QPointF>());
    }
}

void PlotManager::replot()
{
    // Every data block asks for a replot, and a fast line brings thousands of blocks a second:
    // far more than a screen shows. The requests are served at most once per frame interval
    // (the first one after a quiet spell in the next pass of the event loop), drawing what the
    // last of them would have drawn; between two frames the event loop is free to read.
    if (m_frameTimer.isActive())
        return;
    const qint64 pauseMs = pauseAfterFrameMs();
    const qint64 sinceFrameMs = m_sinceFrame.isValid() ? m_sinceFrame.elapsed() : pauseMs;
    m_frameTimer.start(int(qBound<qint64>(0, pauseMs - sinceFrameMs, pauseMs)));
}

int PlotManager::pauseAfterFrameMs() const
{
    constexpr qreal MaxFramesPerSecond = 60;
    constexpr qint64 LongestIntervalUs = 1000000 / 30;
    // Painting may take a twelfth of the time, so that reading and decoding a fast line (and
    // the rest of the program) keep the rest, as long as the picture stays fluid at 30 frames
    // a second; a frame that costs more than half of that still leaves as much time to reading
    // as it took.
    constexpr qint64 PauseToFrame = 11;

    const QScreen *screen = plotArea->screen();
    qreal rate = screen ? screen->refreshRate() : MaxFramesPerSecond;
    if (!(rate > 1) || rate > MaxFramesPerSecond)
        rate = MaxFramesPerSecond;
    const qint64 shortestUs = qCeil(1000000 / rate);
    const qint64 costUs = m_frameCostNs / 1000;
    const qint64 pauseUs = qMin(costUs * PauseToFrame, qMax(LongestIntervalUs - costUs, costUs));
    // Never above the screen's rate; otherwise rounded down, as the timer adds its own delay.
    return int(qMax((shortestUs - costUs + 999) / 1000, pauseUs / 1000));
}

void PlotManager::replotNow()
{
    m_frameTimer.stop();
    QElapsedTimer cost;
    cost.start();
    updateCurves();
    for (Plot *plot : plotWidgets)
        plot->replot();
    // Paint now rather than in some later pass, so that the frame's cost is known and the pause
    // after it leaves the reading its share of the time.
    QCoreApplication::sendPostedEvents(plotArea->window(), QEvent::UpdateRequest);
    m_frameCostNs = cost.nsecsElapsed();
    m_sinceFrame.start();
}

void PlotManager::showGrid(bool show)
{
    for (Plot *plot : plotWidgets)
        plot->showGrid(show);
}

void PlotManager::showMinorGrid(bool show)
{
    for (Plot *plot : plotWidgets)
        plot->showMinorGrid(show);
}

void PlotManager::showLegend(bool show)
{
    for (Plot *plot : plotWidgets)
        plot->showLegend(show);
}

void PlotManager::showDemoIndicator(bool show)
{
    isDemoShown = show;
    for (Plot *plot : plotWidgets)
        plot->showDemoIndicator(show);
}

void PlotManager::unzoom()
{
    for (Plot *plot : plotWidgets)
        plot->unzoom();
}

void PlotManager::darkBackground(bool enabled)
{
    for (Plot *plot : plotWidgets)
        plot->darkBackground(enabled);
}

void PlotManager::setAxis(bool autoScaled, double yAxisMin, double yAxisMax)
{
    isAutoScaled = autoScaled;
    yMin = yAxisMin;
    yMax = yAxisMax;
    for (Plot *plot : plotWidgets)
        plot->setAxis(autoScaled, yAxisMin, yAxisMax);
}

void PlotManager::flashSnapshotOverlay()
{
    for (Plot *plot : plotWidgets)
        plot->flashSnapshotOverlay(darkBackgroundAction.isChecked());
}

void PlotManager::onNumOfSamplesChanged(unsigned value)
{
    for (Plot *plot : plotWidgets)
        plot->onNumOfSamplesChanged(value);
    // A new zoom base may show or hide scroll bars without a zoom step.
    alignCanvasMargins();
}

void PlotManager::saveSettings(QSettings *settings)
{
    settings->beginGroup(SettingGroup_Plot);
    settings->setValue(SG_Plot_DarkBackground, darkBackgroundAction.isChecked());
    settings->setValue(SG_Plot_Grid, showGridAction.isChecked());
    settings->setValue(SG_Plot_MinorGrid, showMinorGridAction.isChecked());
    settings->setValue(SG_Plot_Legend, showLegendAction.isChecked());
    settings->setValue(SG_Plot_MultiPlot, showMultiAction.isChecked());
    settings->endGroup();
}

void PlotManager::loadSettings(QSettings *settings)
{
    settings->beginGroup(SettingGroup_Plot);

    darkBackgroundAction.setChecked(
            storedBool(settings, SG_Plot_DarkBackground, darkBackgroundAction.isChecked()));
    darkBackground(darkBackgroundAction.isChecked());

    showGridAction.setChecked(storedBool(settings, SG_Plot_Grid, showGridAction.isChecked()));
    showGrid(showGridAction.isChecked());

    showMinorGridAction.setChecked(
            storedBool(settings, SG_Plot_MinorGrid, showMinorGridAction.isChecked()));
    showMinorGridAction.setEnabled(showGridAction.isChecked());
    showMinorGrid(showMinorGridAction.isChecked());

    showLegendAction.setChecked(storedBool(settings, SG_Plot_Legend, showLegendAction.isChecked()));
    showLegend(showLegendAction.isChecked());

    showMultiAction.setChecked(
            storedBool(settings, SG_Plot_MultiPlot, showMultiAction.isChecked()));
    setMulti(showMultiAction.isChecked());

    settings->endGroup();
}
