#include "abstractreader.h"

#include "channelmanager.h"
#include "datarecorder.h"

AbstractReader::AbstractReader(
        QIODevice *device, ChannelManager *channelMan, DataRecorder *recorder, QObject *parent)
    : QObject(parent),
      m_device(device),
      m_channelMan(channelMan),
      m_recorder(recorder)
{
    connect(&m_spsTimer, &QTimer::timeout, this, &AbstractReader::spsTimerTimeout);
    m_spsTimer.start(m_ratePeriod * 1000);
}

void AbstractReader::addData(double *samples, unsigned length)
{
    m_channelMan->addData(samples, length);
    if (recording)
        m_recorder->addData(samples, length, numOfChannels());
    // Counted even when the channel manager dropped the block while paused.
    m_sampleCount += length;
}

void AbstractReader::spsTimerTimeout()
{
    const quint32 samplesPerSecond = m_sampleCount / numOfChannels() / m_ratePeriod;
    if (samplesPerSecond != m_samplesPerSecond) {
        m_samplesPerSecond = samplesPerSecond;
        emit samplesPerSecondChanged(samplesPerSecond);
    }
    m_sampleCount = 0;
}
