#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <vector>

/// Writes incoming sample blocks to a record file: an optional header line of channel names,
/// then one line per sample instant with the values joined by a separator, each value as the
/// shortest text that reads back as the same double. A write that fails is reported once per
/// recording through a critical message and recordFailed.
class DataRecorder : public QObject
{
    Q_OBJECT

public:
    explicit DataRecorder(QObject *parent = nullptr);
    ~DataRecorder() override;

    /// Opens (truncates) the file and writes the header line unless `channelNames` is empty.
    /// False when the file cannot be opened.
    bool startRecording(QString fileName, QString separator, QStringList channelNames);
    /// Writes a block laid out channel by channel as size / numOfChannels lines.
    void addData(double *data, unsigned size, unsigned numOfChannels);
    void stopRecording();
    /// Hands everything gathered so far to the file at once, so that it survives the program
    /// being killed; the recording goes on.
    void flush();
    /// True once a write of the current (or last) recording has failed, until the next start.
    bool hasFailed() const { return m_failed; }

    /// Push the text to the file after every block, so that others can read it at once.
    bool disableBuffering = false;

signals:
    /// A write to the record file failed; `reason` says why in a few words.
    void recordFailed(const QString &reason);

private:
    void append(const QByteArray &text);
    /// Hands the buffered text to the file; false when the recording cannot go on.
    bool writeBuffer();
    /// Writes what a short write left; kept out of the way of the writing loop.
    Q_DECL_COLD_FUNCTION Q_NEVER_INLINE bool writeRest(qint64 done, qint64 size);
    void fail(QString reason);

    unsigned m_lastNumOfChannels = 0;
    bool m_failed = false;
    QByteArray m_separator;
    // Opened unbuffered: the text is gathered here and written in large pieces.
    QFile m_file;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
    // Buffered text is written within a second, so that a crash loses at most that much.
    QTimer m_writeTimer;
};
