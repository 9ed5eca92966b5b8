/*
 * Owns one sample ring per channel together with the channel info model, and keeps both at the
 * same count. A block given to addData is cut into equal pieces, one per ring, and dataAdded
 * follows once they are stored. Changing the channel count moves rings between the channel list
 * and a list of spares, from which a timer frees those that stayed unused. Changing the sample
 * count resizes the rings in use and drops the spares.
 */
#include "channelmanager.h"

#include "framebuffer.h"

#include <algorithm>

// Spare rings that no channel took for this long are freed.
static const int SPARE_BUFFER_LIFETIME_MS = 10000;

ChannelManager::ChannelManager(unsigned numOfChannels, unsigned numOfSamples, QObject *parent)
    : QObject(parent),
      m_numOfChannels(numOfChannels),
      m_numOfSamples(numOfSamples),
      m_infoModel(numOfChannels)
{
    for (unsigned i = 0; i < numOfChannels; i++)
        m_channelBuffers.append(new FrameBuffer(numOfSamples));

    connect(&m_infoModel, &ChannelInfoModel::dataChanged, this,
            &ChannelManager::onChannelInfoChanged);

    m_spareTimer.setInterval(SPARE_BUFFER_LIFETIME_MS);
    connect(&m_spareTimer, &QTimer::timeout, this, &ChannelManager::releaseUnusedSpares);
}

ChannelManager::~ChannelManager()
{
    // A ring is in exactly one of the two lists, so each is deleted once.
    qDeleteAll(m_channelBuffers);
    qDeleteAll(m_spareBuffers);
}

FrameBuffer *ChannelManager::channelBuffer(unsigned channel) const
{
    return m_channelBuffers[channel];
}

QString ChannelManager::channelName(unsigned channel) const
{
    return m_infoModel.data(m_infoModel.index(channel, 0), Qt::DisplayRole).toString();
}

QStringList ChannelManager::channelNames() const
{
    QStringList names;
    for (unsigned i = 0; i < m_numOfChannels; i++)
        names << channelName(i);
    return names;
}

void ChannelManager::saveSettings(QSettings *settings) const
{
    m_infoModel.saveSettings(settings);
}

void ChannelManager::loadSettings(QSettings *settings)
{
    m_infoModel.loadSettings(settings);
}

void ChannelManager::setNumOfChannels(unsigned number)
{
    while (unsigned(m_channelBuffers.length()) < number) {
        if (m_spareBuffers.isEmpty()) {
            m_channelBuffers.append(new FrameBuffer(m_numOfSamples));
        } else {
            // A channel that comes back starts with zeros, as a new ring would.
            FrameBuffer *buffer = m_spareBuffers.takeLast();
            buffer->reset();
            m_channelBuffers.append(buffer);
        }
    }
    // While the timer runs, this count must not exceed the spares in the list, since
    // releaseUnusedSpares takes that many without looking. Going from 4 channels to 2 leaves 2
    // spares and going back to 3 leaves 1, so the timeout frees 1 ring, even if another was given
    // back in between.
    m_fewestSpares = std::min(m_fewestSpares, int(m_spareBuffers.size()));
    while (unsigned(m_channelBuffers.length()) > number)
        m_spareBuffers.append(m_channelBuffers.takeLast());
    // A running timer is not started again, or frequent changes would put off the release for
    // ever.
    if (!m_spareBuffers.isEmpty() && !m_spareTimer.isActive()) {
        m_fewestSpares = m_spareBuffers.size();
        m_spareTimer.start();
    }

    m_numOfChannels = number;
    m_infoModel.setNumOfChannels(number);
    // Sent last, when the rings, the count and the model agree.
    emit numOfChannelsChanged(number);
}

void ChannelManager::setNumOfSamples(unsigned number)
{
    m_numOfSamples = number;
    for (FrameBuffer *buffer : qAsConst(m_channelBuffers))
        buffer->resize(number);
    // Spare rings would have to be resized as well: new ones cost no more.
    qDeleteAll(m_spareBuffers);
    m_spareBuffers.clear();
    m_spareTimer.stop();
    emit numOfSamplesChanged(number);
}

void ChannelManager::addData(double *data, unsigned size)
{
    if (m_paused)
        return;

    // Integer division: 10 values for 3 channels give n = 3, read from offsets 0, 3 and 6, and the
    // last value is left out. There must be at least one channel.
    const unsigned n = size / m_numOfChannels;
    for (unsigned i = 0; i < m_numOfChannels; i++)
        m_channelBuffers[i]->addSamples(data + i * n, n);
    emit dataAdded();
}

void ChannelManager::releaseUnusedSpares()
{
    // The first ones were given back longest ago.
    for (int i = 0; i < m_fewestSpares; i++)
        delete m_spareBuffers.takeFirst();
    // The rings left now are the ones the next interval watches.
    m_fewestSpares = m_spareBuffers.size();
    if (m_spareBuffers.isEmpty())
        m_spareTimer.stop();
}

void ChannelManager::pause(bool paused)
{
    m_paused = paused;
}

void ChannelManager::onChannelInfoChanged(
        const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles)
{
    for (int row = topLeft.row(); row <= bottomRight.row(); row++) {
        for (int role : roles) {
            if (role == Qt::EditRole && topLeft.column() == 0)
                emit channelNameChanged(row, channelName(row));
        }
    }
}
