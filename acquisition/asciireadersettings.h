#pragma once

#include <QWidget>

class QSettings;

namespace Ui {
class AsciiReaderSettings;
}

/// Settings widget of the ASCII reader: the channel count, where 0 ("Auto") takes the count
/// from the incoming lines.
class AsciiReaderSettings : public QWidget
{
    Q_OBJECT

public:
    explicit AsciiReaderSettings(QWidget *parent = nullptr);
    ~AsciiReaderSettings() override;

    /// 0 to 32; 0 means automatic.
    unsigned numOfChannels() const;

    void saveSettings(QSettings *settings) const;
    void loadSettings(QSettings *settings);

signals:
    void numOfChannelsChanged(unsigned value);

private:
    Ui::AsciiReaderSettings *m_ui;
};
