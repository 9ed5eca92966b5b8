#pragma once

#include "asciireader.h"
#include "binarystreamreader.h"
#include "demoreader.h"
#include "framedreader.h"

#include <QHash>
#include <QWidget>

class ChannelManager;
class DataRecorder;
class QSerialPort;
class QSettings;

namespace Ui {
class DataFormatPanel;
}

/// The "Data Format" tab: owns the readers, selects which one decodes the serial port, shows
/// its settings, and passes on its channel count and rate; also runs the demo reader.
class DataFormatPanel : public QWidget
{
    Q_OBJECT

public:
    explicit DataFormatPanel(QSerialPort *port, ChannelManager *channelMan, DataRecorder *recorder,
            QWidget *parent = nullptr);
    ~DataFormatPanel() override;

    /// The selected reader's channel count.
    unsigned numOfChannels() const;

    void saveSettings(QSettings *settings);
    void loadSettings(QSettings *settings);

public slots:
    void pause(bool enabled);
    void enableDemo(bool enabled);
    void startRecording();
    void stopRecording();

signals:
    void numOfChannelsChanged(unsigned value);
    void samplesPerSecondChanged(unsigned value);

private:
    void selectReader(AbstractReader *reader);

    Ui::DataFormatPanel *m_ui;
    QSerialPort *m_serialPort;
    ChannelManager *m_channelMan;
    BinaryStreamReader m_bsReader;
    AsciiReader m_asciiReader;
    FramedReader m_framedReader;
    // Always one of the three device readers.
    AbstractReader *m_currentReader = &m_bsReader;
    bool m_paused = false;
    bool m_demoEnabled = false;
    DemoReader m_demoReader;
    // Each device reader's last rate figure.
    QHash<const AbstractReader *, unsigned> m_lastSamplesPerSecond;
};
