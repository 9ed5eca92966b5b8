#pragma once

#include "endiannessbox.h"
#include "numberformat.h"

#include <QWidget>

class QSettings;

namespace Ui {
class BinaryStreamReaderSettings;
}

/// Settings widget of the binary stream reader: channel count, sample type, byte order and
/// the two buttons that bring the decoding back into step with the stream.
class BinaryStreamReaderSettings : public QWidget
{
    Q_OBJECT

public:
    explicit BinaryStreamReaderSettings(QWidget *parent = nullptr);
    ~BinaryStreamReaderSettings() override;

    unsigned numOfChannels() const;
    NumberFormat numberFormat() const;
    Endianness endianness() const;

    void saveSettings(QSettings *settings) const;
    void loadSettings(QSettings *settings);

signals:
    void numOfChannelsChanged(unsigned value);
    void numberFormatChanged(NumberFormat numberFormat);
    void skipByteRequested();
    void skipSampleRequested();

private:
    Ui::BinaryStreamReaderSettings *m_ui;
};
