#pragma once

#include "ledwidget.h"

#include <QTimer>

/// An LED that blinks by a timer: a given number of times (blink) or until stopped
/// (startBlinking, stopBlinking).
class BlinkyLedWidget : public LedWidget
{
    Q_OBJECT
    Q_PROPERTY(unsigned int period MEMBER m_period NOTIFY periodChanged)

public:
    explicit BlinkyLedWidget(QWidget *parent = nullptr);
    ~BlinkyLedWidget() override;

public slots:
    /// Toggles the LED 2 x times, one period apart, ending in the state it started in. Ignored
    /// while a blink is under way.
    void blink(uint times);
    void startBlinking();
    void stopBlinking();

signals:
    void periodChanged(uint period);

private slots:
    void onTimeout();

private:
    unsigned int m_period = 200;
    bool m_continuous = false;
    int m_remainingToggles = 0;
    QTimer m_timer;
};
