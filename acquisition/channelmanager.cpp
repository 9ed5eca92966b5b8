#include "channelmanager.h"

#include "framebuffer.h"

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
}

ChannelManager::~ChannelManager()
{
    qDeleteAll(m_channelBuffers);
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
    while (unsigned(m_channelBuffers.length()) < number)
        m_channelBuffers.append(new FrameBuffer(m_numOfSamples));
    while (unsigned(m_channelBuffers.length()) > number)
        delete m_channelBuffers.takeLast();

    m_numOfChannels = number;
    m_infoModel.setNumOfChannels(number);
    emit numOfChannelsChanged(number);
}

void ChannelManager::setNumOfSamples(unsigned number)
{
    m_numOfSamples = number;
    for (FrameBuffer *buffer : qAsConst(m_channelBuffers))
        buffer->resize(number);
    emit numOfSamplesChanged(number);
}

void ChannelManager::addData(double *data, unsigned size)
{
    if (m_paused)
        return;

    const unsigned n = size / m_numOfChannels;
    for (unsigned i = 0; i < m_numOfChannels; i++)
        m_channelBuffers[i]->addSamples(data + i * n, n);
    emit dataAdded();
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
