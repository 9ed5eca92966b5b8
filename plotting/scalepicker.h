#pragma once

#include <qwt_widget_overlay.h>

#include <QList>
#include <QObject>
#include <QPen>

class QMouseEvent;
class QwtScaleWidget;
class PlotOverlay;
class ScaleOverlay;

/// Picks a range by dragging on an axis scale: marks the drag on the scale and across the
/// canvas, snaps to the scale's ticks (unless Shift is held) and reports axis values.
class ScalePicker : public QObject
{
    Q_OBJECT

public:
    ScalePicker(QwtScaleWidget *scale, QWidget *plotCanvas);

    bool eventFilter(QObject *object, QEvent *event) override;

    void drawPlotOverlay(QPainter *painter);
    void drawScaleOverlay(QPainter *painter);

    void setPen(QPen pen);

signals:
    void pickStarted(double pos);
    void picking(double firstPos, double lastPos);
    void picked(double firstPos, double lastPos);

private slots:
    void updateSnapPoints();

private:
    bool isHorizontal() const;
    double position(double px) const;
    int positionPx(QMouseEvent *event) const;
    double posCanvasPx(double px) const;

    QwtScaleWidget *scaleWidget;
    QWidget *canvas;
    PlotOverlay *plotOverlay = nullptr;
    ScaleOverlay *scaleOverlay = nullptr;
    QPen pen;
    bool pressed = false;
    bool started = false;
    double firstPos = 0;
    double firstPosPx = 0;
    double currentPosPx = 0;
    QList<int> snapPoints;
};

/// Transparent overlay on the plot canvas that lets a ScalePicker draw the picked band.
class PlotOverlay : public QwtWidgetOverlay
{
public:
    PlotOverlay(QWidget *widget, ScalePicker *picker);

protected:
    void drawOverlay(QPainter *painter) const override;

private:
    ScalePicker *m_picker;
};

/// Transparent overlay on an axis scale that lets a ScalePicker draw its position lines.
class ScaleOverlay : public QwtWidgetOverlay
{
public:
    ScaleOverlay(QWidget *widget, ScalePicker *picker);

protected:
    void drawOverlay(QPainter *painter) const override;

private:
    ScalePicker *m_picker;
};
