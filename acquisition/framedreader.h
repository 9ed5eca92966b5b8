#pragma once

#include "abstractreader.h"
#include "framedreadersettings.h"

#include <QByteArray>
#include <QSettings>
#include <QVector>

/// Reader of custom binary frames: a start sequence, an optional size byte, a payload of
/// samples for all channels and an optional checksum byte. Every accepted frame becomes one
/// sample block.
class FramedReader : public AbstractReader
{
    Q_OBJECT

public:
    explicit FramedReader(QIODevice *device, ChannelManager *channelMan, DataRecorder *recorder,
            QObject *parent = nullptr);

    QWidget *settingsWidget() override;
    unsigned numOfChannels() const override;
    void enable(bool enabled = true) override;

    void saveSettings(QSettings *settings);
    void loadSettings(QSettings *settings);

public slots:
    void pause(bool paused) override;

private slots:
    void onDataReady();
    void onNumberFormatChanged(NumberFormat numberFormat);
    void onNumOfChannelsChanged(unsigned value);
    void onSyncWordChanged(QByteArray word);
    void onFrameSizeChanged(unsigned value);

private:
    enum InvalidSettings : unsigned { SyncWordInvalid = 1, FrameSizeInvalid = 2 };

    /// Sets the invalid-settings flags and shows the verdict in the settings widget.
    void checkSettings();
    /// Abandons the frame in progress: the next byte starts a new frame search.
    void reset();
    /// Runs the frame search over the bytes read but not yet used, stopping where a payload
    /// is still incomplete.
    void processPending();
    /// Decodes (or, while paused, drops) the frame whose payload starts at `payload`.
    void readFrameDataAndCheck(const unsigned char *payload);

    FramedReaderSettings m_settingsWidget;
    unsigned m_numOfChannels = m_settingsWidget.numOfChannels();
    unsigned m_sampleSize = 1;
    bool m_paused = false;
    unsigned m_settingsInvalid = 0;
    QByteArray m_syncWord = m_settingsWidget.syncWord();
    bool m_checksumEnabled = m_settingsWidget.isChecksumEnabled();
    bool m_hasSizeByte = m_settingsWidget.frameSize() == 0;
    unsigned m_frameSize = m_settingsWidget.frameSize();
    bool m_debugModeEnabled = m_settingsWidget.isDebugModeEnabled();
    unsigned m_syncPos = 0;
    bool m_gotSync = false;
    bool m_gotSize = false;
    unsigned m_checksum = 0;
    BlockDecoder m_decoder = nullptr;

    // Bytes taken from the device but not yet used (at most an incomplete payload between
    // two notifications). Reading the device in blocks gives the same frames as reading it
    // byte by byte, at a fraction of the cost.
    QByteArray m_pending;
    int m_pendingPos = 0;
    QVector<double> m_block;
};
