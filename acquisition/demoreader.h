#pragma once

#include "abstractreader.h"

#include <QTimer>

/// Generates test signals without a device: one sample per channel every 100 ms, channel i a
/// sine of i + 1 periods per 10 seconds. It has no settings widget and runs beside the
/// selected reader while demo mode is on.
class DemoReader : public AbstractReader
{
    Q_OBJECT

public:
    explicit DemoReader(QIODevice *device, ChannelManager *channelMan, DataRecorder *recorder,
            QObject *parent = nullptr);

    QWidget *settingsWidget() override;
    unsigned numOfChannels() const override;
    void enable(bool enabled = true) override;

public slots:
    void pause(bool paused) override;
    /// Only stores the count; the data format panel follows the selected reader with it.
    void setNumOfChannels(unsigned number);

private slots:
    void demoTimerTimeout();

private:
    bool m_paused = false;
    quint32 m_numOfChannels = 1;
    QTimer m_timer;
    int m_count = 0;
};
