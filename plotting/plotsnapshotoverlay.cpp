/*
 * Draws a coloured frame along a widget's edges that fades from opaque to nothing. The constructor
 * starts two timers: one repaints every 20 ms, and the other ends the flash after 500 ms, stops
 * the repainting and emits done(). The overlay neither hides nor deletes itself at the end.
 */
#include "plotsnapshotoverlay.h"

#include <QPainter>
#include <QPen>

static const int FLASH_DURATION_MS = 500;
static const int REPAINT_INTERVAL_MS = 20;
static const int FRAME_WIDTH = 10;

PlotSnapshotOverlay::PlotSnapshotOverlay(QWidget *widget, QColor color)
    : QwtWidgetOverlay(widget),
      m_color(color)
{
    m_flashTimer.setSingleShot(true);
    m_flashTimer.setInterval(FLASH_DURATION_MS);
    m_paintTimer.setSingleShot(false);
    m_paintTimer.setInterval(REPAINT_INTERVAL_MS);

    connect(&m_paintTimer, &QTimer::timeout, this, &QwtWidgetOverlay::updateOverlay);
    // Repainting stops before anyone hears of the end.
    connect(&m_flashTimer, &QTimer::timeout, &m_paintTimer, &QTimer::stop);
    connect(&m_flashTimer, &QTimer::timeout, this, &PlotSnapshotOverlay::done);

    m_flashTimer.start();
    m_paintTimer.start();
}

void PlotSnapshotOverlay::drawOverlay(QPainter *painter) const
{
    if (!m_flashTimer.isActive())
        return;

    const double remaining = m_flashTimer.remainingTime();
    // The time left sets the opacity: with 250 of 500 ms left, 255 * 0.5 is cut to 127.
    const int opacity = qMin(255, static_cast<int>(255 * (remaining / FLASH_DURATION_MS)));

    QColor frameColor = m_color;
    frameColor.setAlpha(qMax(0, opacity));
    QPen pen(frameColor);
    pen.setWidth(FRAME_WIDTH);
    pen.setJoinStyle(Qt::MiterJoin);

    const int w = painter->device()->width();
    const int h = painter->device()->height();
    painter->save();
    painter->setPen(pen);
    // The pen is centred on the outline, so an inset of half its width keeps the whole frame
    // inside the widget.
    painter->drawRect(FRAME_WIDTH / 2, FRAME_WIDTH / 2, w - FRAME_WIDTH, h - FRAME_WIDTH);
    painter->restore();
}
