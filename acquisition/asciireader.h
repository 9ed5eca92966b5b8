#pragma once

#include "abstractreader.h"
#include "asciireadersettings.h"

#include <QByteArray>
#include <QMetaObject>

#include <vector>

class QSettings;

/// Decodes lines of comma-separated decimal numbers, one line per sample instant and one
/// number per channel; the channel count is fixed or taken from the lines themselves.
class AsciiReader : public AbstractReader
{
    Q_OBJECT

public:
    /// Largest channel count; automatic mode never goes beyond it either.
    static constexpr unsigned MaxChannels = 32;
    /// A line with more bytes than this (line end not counted) is dropped unread.
    static constexpr int MaxLineLength = 64 * 1024;

    explicit AsciiReader(QIODevice *device, ChannelManager *channelMan, DataRecorder *recorder,
            QObject *parent = nullptr);
    ~AsciiReader() override;

    QWidget *settingsWidget() override;
    unsigned numOfChannels() const override;
    void enable(bool enabled = true) override;

    void saveSettings(QSettings *settings) const;
    void loadSettings(QSettings *settings);

    /// Reads one field exactly as QByteArray::toDouble does, without the copy for plain
    /// decimal numbers.
    static double toDouble(const char *data, int size, bool *ok);

public slots:
    void pause(bool enabled) override;

private slots:
    void onDataReady();

private:
    void onNumOfChannelsChanged(unsigned value);
    void processPending(int scanFrom);
    void warnLongLine();
    void processLine(const char *begin, const char *end);
    void parseLine(const char *begin, const char *end);
    // Whether any of the fields from `field` to `end` reads as a number.
    static bool anyNumber(const char *field, const char *end);

    AsciiReaderSettings m_settingsWidget;
    // The count in use; in automatic mode 0 until the first line.
    unsigned m_numOfChannels = m_settingsWidget.numOfChannels();
    bool m_autoNumOfChannels = m_numOfChannels == 0;
    bool m_paused = false;
    bool m_discardFirstLine = true;
    // Bytes after the last line end, waiting for the rest of their line.
    QByteArray m_pending;
    // The line in progress already went over MaxLineLength and was dropped so far.
    bool m_discardingLongLine = false;
    bool m_channelCapWarned = false;
    std::vector<double> m_block;
    // The fields of the line being parsed that read as no number.
    std::vector<unsigned> m_badFields;
    QMetaObject::Connection m_aboutToCloseConnection;
};
