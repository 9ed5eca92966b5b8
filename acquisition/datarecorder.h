#pragma once

#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTextStream>

#include <optional>

/// Writes incoming sample blocks to a record file: an optional header line of channel names,
/// then one line per sample instant with the values joined by a separator. A write that fails
/// is reported once per recording through a critical message and recordFailed.
class DataRecorder : public QObject
{
    Q_OBJECT

public:
    explicit DataRecorder(QObject *parent = nullptr);

    /// Opens (truncates) the file and writes the header line unless `channelNames` is empty.
    /// False when the file cannot be opened.
    bool startRecording(QString fileName, QString separator, QStringList channelNames);
    /// Writes a block laid out channel by channel as size / numOfChannels lines.
    void addData(double *data, unsigned size, unsigned numOfChannels);
    void stopRecording();
    /// True once a write of the current (or last) recording has failed, until the next start.
    bool hasFailed() const { return m_failed; }

    /// Push the text to the file after every block, so that others can read it at once.
    bool disableBuffering = false;

signals:
    /// A write to the record file failed; `reason` says why in a few words.
    void recordFailed(const QString &reason);

private:
    void checkWritten();

    unsigned m_lastNumOfChannels = 0;
    bool m_failed = false;
    QString m_separator;
    // Declared before the stream, so that a recorder destroyed while recording writes out the
    // stream's text before the file closes.
    QFile m_file;
    // A new stream for every recording: one that failed keeps the text it could not write and
    // would put it into the next file.
    std::optional<QTextStream> m_textStream;
};
