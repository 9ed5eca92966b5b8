#pragma once

#include <qwt_widget_overlay.h>

#include <QColor>
#include <QTimer>

/// A frame along the edges of a plot canvas that fades out within half a second: the visible
/// answer to taking a snapshot.
class PlotSnapshotOverlay : public QwtWidgetOverlay
{
    Q_OBJECT

public:
    PlotSnapshotOverlay(QWidget *widget, QColor color);

signals:
    void done();

protected:
    void drawOverlay(QPainter *painter) const override;

private:
    QColor m_color;
    QTimer m_flashTimer;
    QTimer m_paintTimer;
};
