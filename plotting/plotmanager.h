#pragma once

#include <QAction>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QTimer>
#include <QVector>

class ChannelInfoModel;
class FrameBuffer;
class Plot;
class QModelIndex;
class QScrollArea;
class QSettings;
class QVBoxLayout;
class QwtPlotCurve;

/// Everything drawn in one plot area: one plot for all curves or one plot per curve, the
/// curves of the channels (following their names, colours and visibility) and the View actions.
class PlotManager : public QObject
{
    Q_OBJECT

public:
    PlotManager(QWidget *area, ChannelInfoModel *model, QObject *parent = nullptr);
    ~PlotManager() override;

    // Curves come and go on the plots with the next frame, or when the plot area is shown: a
    // channel count may change with every line that a device sends.

    /// A live curve over a channel's ring; the ring stays the caller's.
    void addCurve(QString title, FrameBuffer *buffer);
    /// A curve over its own copy of the points.
    void addCurve(QString title, QVector<QPointF> data);
    /// Removes curves from the end; asking for more than there are removes all of them.
    void removeCurves(unsigned number);
    unsigned numOfCurves();

    QList<QAction *> menuActions();

    bool eventFilter(QObject *watched, QEvent *event) override;

    void setTitle(unsigned index, QString title);
    Plot *plotWidget(unsigned curveIndex);

    void saveSettings(QSettings *settings);
    void loadSettings(QSettings *settings);

public slots:
    void setMulti(bool enabled);
    /// Asks for a replot of every plot; requests are paced to the screen (see the definition).
    void replot();
    /// Replots every plot at once, for what the user does: it shows in the next paint.
    void replotNow();
    void showDemoIndicator(bool show = true);
    void setAxis(bool autoScaled, double yMin = 0, double yMax = 1);
    void flashSnapshotOverlay();
    void onNumOfSamplesChanged(unsigned value);

private slots:
    void showGrid(bool show = true);
    void showMinorGrid(bool show = true);
    void showLegend(bool show = true);
    void unzoom();
    void darkBackground(bool enabled = true);
    void onChannelInfoChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
            const QVector<int> &roles = QVector<int>());
    void onChannelsAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void alignLeftAxes();
    void alignCanvasMargins();

private:
    void setupLayout(bool multiPlot);
    Plot *addPlotWidget();
    QwtPlotCurve *takeCurve(const QString &title);
    void _addCurve(QwtPlotCurve *curve);
    void updateCurves();
    int pauseAfterFrameMs() const;

    bool isMulti = false;
    QWidget *plotArea;
    QVBoxLayout *plotsLayout = nullptr;
    QScrollArea *scrollArea = nullptr;
    QList<QwtPlotCurve *> curves;
    // Removed curves, kept to be added again; still on a plot until the curves are brought up
    // to date there, and never drawing a ring then.
    QList<QwtPlotCurve *> spareCurves;
    bool curvesChanged = false;
    QList<Plot *> plotWidgets;
    ChannelInfoModel *infoModel;
    bool isDemoShown = false;
    bool isAutoScaled = true;
    double yMin = 0;
    double yMax = 1;
    QAction showGridAction;
    QAction showMinorGridAction;
    QAction unzoomAction;
    QAction darkBackgroundAction;
    QAction showLegendAction;
    QAction showMultiAction;
    // The right canvas margin each plot was given beyond its own, to line up with a zoomed plot.
    QHash<const Plot *, int> marginPads;

    // Paces the replots that data blocks ask for (see replot()).
    QTimer m_frameTimer;
    QElapsedTimer m_sinceFrame;
    qint64 m_frameCostNs = 0;
};
