/*
 * Feeds addData from a 100 ms timer whose ticks move a counter from 0 to 99 and turn it into one
 * sine value per channel, without reading the device.
 */
#include "demoreader.h"

#include <cmath>
#include <vector>

DemoReader::DemoReader(
        QIODevice *device, ChannelManager *channelMan, DataRecorder *recorder, QObject *parent)
    : AbstractReader(device, channelMan, recorder, parent)
{
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &DemoReader::demoTimerTimeout);
}

QWidget *DemoReader::settingsWidget()
{
    return nullptr;
}

unsigned DemoReader::numOfChannels() const
{
    return m_numOfChannels;
}

void DemoReader::enable(bool enabled)
{
    if (enabled)
        m_timer.start();
    else
        m_timer.stop();
}

void DemoReader::pause(bool paused)
{
    m_paused = paused;
}

void DemoReader::setNumOfChannels(unsigned number)
{
    m_numOfChannels = number;
}

void DemoReader::demoTimerTimeout()
{
    // The phase runs on while paused, so the signals resume further on.
    m_count++;
    if (m_count > 99)
        m_count = 0;
    if (m_paused)
        return;

    std::vector<double> samples(m_numOfChannels);
    for (quint32 i = 0; i < m_numOfChannels; i++) {
        const quint32 harmonic = i + 1;
        // At count 25, channel 0 has x = pi/2 and gets 4 / (2 pi), about 0.64, while channel 1 has
        // x = pi and gets about 0. A hundred ticks are whole periods of each harmonic, so the wrap
        // causes no jump.
        const double x = double(quint32(harmonic * quint32(m_count))) * 6.283185307179586 / 100.0;
        samples[i] = std::sin(x) * 4.0 / (double(quint32(2 * harmonic)) * 3.141592653589793);
    }
    addData(samples.data(), m_numOfChannels);
}
