/*
 * Toggles the LED from one repeating timer, shared by counted and continuous blinking;
 * m_continuous tells onTimeout whether to count down.
 */
#include "blinkyledwidget.h"

BlinkyLedWidget::BlinkyLedWidget(QWidget *parent) : LedWidget(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &BlinkyLedWidget::onTimeout);
}

BlinkyLedWidget::~BlinkyLedWidget() = default;

void BlinkyLedWidget::blink(uint times)
{
    if (m_timer.isActive())
        return;
    // The timeout that finds 0 left still toggles: blink(2) starts at 3, counts down on three
    // timeouts and stops on the fourth.
    m_remainingToggles = int(2 * times) - 1;
    m_timer.start(int(m_period));
}

void BlinkyLedWidget::startBlinking()
{
    if (m_continuous)
        return;
    m_continuous = true;
    m_timer.start(int(m_period));
}

void BlinkyLedWidget::stopBlinking()
{
    if (!m_continuous)
        return;
    m_continuous = false;
    m_timer.stop();
}

void BlinkyLedWidget::onTimeout()
{
    if (!m_continuous) {
        if (m_remainingToggles > 0)
            m_remainingToggles--;
        else
            m_timer.stop();
    }
    toggle();
}
