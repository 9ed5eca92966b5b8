#pragma once

#include "channelinfomodel.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>

class FrameBuffer;
class QSettings;

/// Keeps the data of all channels: one FrameBuffer ring per channel and the channels' names,
/// colours and visibility. Splits every incoming sample block into the rings and announces it.
class ChannelManager : public QObject
{
    Q_OBJECT

public:
    explicit ChannelManager(
            unsigned numOfChannels, unsigned numOfSamples, QObject *parent = nullptr);
    ~ChannelManager() override;

    unsigned numOfChannels() const { return m_numOfChannels; }
    unsigned numOfSamples() const { return m_numOfSamples; }
    /// The ring of `channel`, still owned by the manager; `channel` must be a current one.
    FrameBuffer *channelBuffer(unsigned channel) const;
    ChannelInfoModel *infoModel() { return &m_infoModel; }
    QString channelName(unsigned channel) const;
    QStringList channelNames() const;

    void saveSettings(QSettings *settings) const;
    void loadSettings(QSettings *settings);

public slots:
    void setNumOfChannels(unsigned number);
    void setNumOfSamples(unsigned number);
    /// Appends a block laid out channel by channel (all samples of channel 0 first); each
    /// channel gets size / numOfChannels() samples. Dropped while paused.
    void addData(double *data, unsigned size);
    void pause(bool paused);

signals:
    void numOfChannelsChanged(unsigned number);
    void numOfSamplesChanged(unsigned number);
    void channelNameChanged(unsigned channel, QString name);
    void dataAdded();

private slots:
    void onChannelInfoChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
            const QVector<int> &roles = QVector<int>());

private:
    void releaseUnusedSpares();

    unsigned m_numOfChannels;
    unsigned m_numOfSamples;
    bool m_paused = false;
    QList<FrameBuffer *> m_channelBuffers;
    ChannelInfoModel m_infoModel;
    // Rings of removed channels, the last removed at the end. A device whose lines change their
    // field count now and then changes the channels as often: a ring taken from here costs what
    // was added to it, a new one what it holds.
    QList<FrameBuffer *> m_spareBuffers;
    // The fewest spare rings there were since the timer was started: as many were not needed.
    int m_fewestSpares = 0;
    QTimer m_spareTimer{ this };
};
