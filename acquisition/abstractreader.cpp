/*
 * Funnels sample blocks through addData(), which feeds the channel manager and the recorder and
 * adds to the count from which a repeating timer works out the rate. Small blocks can be gathered
 * per channel by queueData() first; flushData() then joins them and sends them down the same path.
 */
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

void AbstractReader::queueData(const double *samples, unsigned length)
{
    const unsigned channels = numOfChannels();
    const unsigned n = length / channels;
    if (m_queued.size() != channels)
        m_queued.resize(channels);
    // Each channel is a contiguous run of n values: with 6 values and 2 channels n is 3, and
    // channel 1 takes samples[3] to samples[5].
    for (unsigned c = 0; c < channels; c++)
        m_queued[c].insert(m_queued[c].end(), samples + size_t(c) * n, samples + size_t(c + 1) * n);
}

void AbstractReader::flushData()
{
    if (m_queued.empty() || m_queued[0].empty())
        return;
    m_queuedBlock.clear();
    for (std::vector<double> &channel : m_queued) {
        m_queuedBlock.insert(m_queuedBlock.end(), channel.begin(), channel.end());
        channel.clear();
    }
    addData(m_queuedBlock.data(), unsigned(m_queuedBlock.size()));
}

void AbstractReader::spsTimerTimeout()
{
    // Values are counted across channels, so 3000 values from 3 channels in 1 second give 1000.
    const quint32 samplesPerSecond = m_sampleCount / numOfChannels() / m_ratePeriod;
    if (samplesPerSecond != m_samplesPerSecond) {
        m_samplesPerSecond = samplesPerSecond;
        emit samplesPerSecondChanged(samplesPerSecond);
    }
    m_sampleCount = 0;
}
