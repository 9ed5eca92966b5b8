#pragma once

#include "numberformat.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QWidget>

namespace Ui {
class FramedReaderSettings;
}

/// Settings panel of the custom frame reader: frame start, channel count, fixed size or size
/// byte, number type, byte order, checksum and debug mode. Reports every change by a signal.
class FramedReaderSettings : public QWidget
{
    Q_OBJECT

public:
    explicit FramedReaderSettings(QWidget *parent = nullptr);
    ~FramedReaderSettings() override;

    void showMessage(QString message, bool error = false);

    unsigned numOfChannels() const;
    NumberFormat numberFormat() const;
    Endianness endianness() const;
    /// The frame start bytes; empty while the field holds nothing or an odd number of digits.
    QByteArray syncWord() const;
    /// The fixed payload size, or 0 in size-byte mode.
    unsigned frameSize() const;
    bool isChecksumEnabled() const;
    bool isDebugModeEnabled() const;

    void saveSettings(QSettings *settings);
    void loadSettings(QSettings *settings);

signals:
    void syncWordChanged(QByteArray word);
    /// 0 means size-byte mode.
    void frameSizeChanged(unsigned value);
    void checksumChanged(bool enabled);
    void numOfChannelsChanged(unsigned value);
    void numberFormatChanged(NumberFormat value);
    void debugModeChanged(bool enabled);

private slots:
    void onSyncWordEdited();

private:
    Ui::FramedReaderSettings *m_ui;
};
