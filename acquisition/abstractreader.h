#pragma once

#include <QObject>
#include <QTimer>

#include <vector>

class ChannelManager;
class DataRecorder;
class QIODevice;
class QWidget;

/// Base of the readers: the operations through which the data format panel drives any of
/// them, the hand-over of every decoded sample block to the channel manager (and, while
/// recording, to the recorder), and the samples-per-second figure of the reader.
class AbstractReader : public QObject
{
    Q_OBJECT

public:
    explicit AbstractReader(QIODevice *device, ChannelManager *channelMan, DataRecorder *recorder,
            QObject *parent = nullptr);

    /// The reader's settings widget, owned by the reader and built without a parent; null when
    /// it has none.
    virtual QWidget *settingsWidget() = 0;
    /// The reader's current channel count, at least 1.
    virtual unsigned numOfChannels() const = 0;
    /// Starts (true) or stops (false) the reader's input.
    virtual void enable(bool enabled = true) = 0;

    /// While true, every block also goes to the recorder; set by the data format panel.
    bool recording = false;

public slots:
    /// While paused the reader hands no block on.
    virtual void pause(bool paused) = 0;

signals:
    void numOfChannelsChanged(unsigned number);
    void samplesPerSecondChanged(unsigned samplesPerSecond);

protected:
    /// Hands on one sample block laid out channel by channel, numOfChannels() channels; the
    /// caller keeps the block.
    void addData(double *samples, unsigned length);

    /// Keeps a block like addData's for flushData(), which hands on everything kept as one
    /// block: a fast line brings thousands of lines or frames a second, and one block per
    /// arrival costs the channel buffers, the record file and the plot far less than one per
    /// line. The channel count must not change between the two (flush first).
    void queueData(const double *samples, unsigned length);
    void flushData();

    /// The byte source, not owned.
    QIODevice *m_device;

private slots:
    void spsTimerTimeout();

private:
    unsigned m_ratePeriod = 1; // seconds
    quint32 m_sampleCount = 0;
    quint32 m_samplesPerSecond = 0;
    ChannelManager *m_channelMan;
    DataRecorder *m_recorder;
    QTimer m_spsTimer;
    // What queueData() keeps, channel by channel, and the block flushData() builds from it.
    std::vector<std::vector<double>> m_queued;
    std::vector<double> m_queuedBlock;
};
