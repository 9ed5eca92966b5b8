#include "plotsnapshotoverlay.h"

#include <QPainter>
#include <QPen>

static const int FLASH_DURATION_MS = 500;
static const int REPAINT_INTERVAL_MS = 20;
static const int FRAME_WIDTH = 10;

PlotSnapshotOverlay::PlotSnapshotOverlay(QWidget *widget, QColor color)
    : QwtWidgetOverlay(widget),
      color(color)
{
    flashTimer.setSingleShot(true);
    flashTimer.setInterval(FLASH_DURATION_MS);
    paintTimer.setSingleShot(false);
    paintTimer.setInterval(REPAINT_INTERVAL_MS);

    connect(&paintTimer, &QTimer::timeout, this, &QwtWidgetOverlay::updateOverlay);
    // Repainting stops before anyone hears of the end.
    connect(&flashTimer, &QTimer::timeout, &paintTimer, &QTimer::stop);
    connect(&flashTimer, &QTimer::timeout, this, &PlotSnapshotOverlay::done);

    flashTimer.start();
    paintTimer.start();
}

void PlotSnapshotOverlay::drawOverlay(QPainter *painter) const
{
    if (!flashTimer.isActive())
        return;

    const double remaining = flashTimer.remainingTime();
    const int opacity = qMin(255, static_cast<int>(255 * (remaining / FLASH_DURATION_MS)));

    QColor frameColor = color;
    frameColor.setAlpha(qMax(0, opacity));
    QPen pen(frameColor);
    pen.setWidth(FRAME_WIDTH);
    pen.setJoinStyle(Qt::MiterJoin);

    const int w = painter->device()->width();
    const int h = painter->device()->height();
    painter->save();
    painter->setPen(pen);
    painter->drawRect(FRAME_WIDTH / 2, FRAME_WIDTH / 2, w - FRAME_WIDTH, h - FRAME_WIDTH);
    painter->restore();
}
