/*
 * Declares a reader that, on readyRead, takes whole packages from the device, decodes them
 * together and passes the block to the base class. Channel count and number format arrive by
 * signal from the settings widget, while the byte order is asked for at decoding.
 */
#pragma once

#include "abstractreader.h"
#include "binarystreamreadersettings.h"

#include <QByteArray>

#include <vector>

class QSettings;

/// Decodes the plain binary stream: packages of one fixed-size sample per channel, channel 0
/// first, with nothing that marks where a package begins.
class BinaryStreamReader : public AbstractReader
{
    Q_OBJECT

public:
    explicit BinaryStreamReader(QIODevice *device, ChannelManager *channelMan,
            DataRecorder *recorder, QObject *parent = nullptr);

    QWidget *settingsWidget() override;
    unsigned numOfChannels() const override;
    void enable(bool enabled = true) override;

    void saveSettings(QSettings *settings) const;
    void loadSettings(QSettings *settings);

public slots:
    void pause(bool enabled) override;

private slots:
    void onNumberFormatChanged(NumberFormat numberFormat);
    void onNumOfChannelsChanged(unsigned value);
    void onDataReady();

private:
    BinaryStreamReaderSettings m_settingsWidget;
    // Initialised from the settings widget, which must therefore stay declared above it.
    unsigned m_numOfChannels = m_settingsWidget.numOfChannels();
    unsigned m_sampleSize = 1;
    bool m_paused = false;
    // Stays set until data arrives to skip.
    bool m_skipByteRequested = false;
    bool m_skipSampleRequested = false;
    BlockDecoder m_decoder = nullptr;
    QByteArray m_bytes;
    std::vector<double> m_block;
};
