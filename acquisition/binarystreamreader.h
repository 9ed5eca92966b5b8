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
    BinaryStreamReaderSettings _settingsWidget;
    unsigned _numOfChannels;
    unsigned sampleSize = 1;
    bool paused = false;
    bool skipByteRequested = false;
    bool skipSampleRequested = false;
    BlockDecoder decoder = nullptr;
    QByteArray bytes;
    std::vector<double> block;
};
