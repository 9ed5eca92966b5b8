#include "datarecorder.h"

#include "csvfields.h"
#include "numbertext.h"

#include <QtDebug>

#include <algorithm>
#include <cstring>

namespace {

/// The text is written to the file once this much has gathered.
constexpr std::size_t writeSize = 64 * 1024;
constexpr int writeIntervalMs = 1000;

} // namespace

DataRecorder::DataRecorder(QObject *parent) : QObject(parent)
{
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setTimerType(Qt::PreciseTimer);
    m_writeTimer.setInterval(writeIntervalMs);
    connect(&m_writeTimer, &QTimer::timeout, this, &DataRecorder::writeBuffer);
}

DataRecorder::~DataRecorder()
{
    stopRecording();
}

bool DataRecorder::startRecording(QString fileName, QString separator, QStringList channelNames)
{
    m_separator = separator.toUtf8();
    m_failed = false;
    m_used = 0;
    m_file.setFileName(fileName);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // The error number alone does not tell the user what is wrong: the system's reason
        // follows it.
        qCritical() << "Opening file " << fileName
                    << " for recording failed with error: " << m_file.error()
                    << m_file.errorString();
        return false;
    }

    // Room for a whole value with its separator and a line end after the last full piece.
    m_buffer.resize(writeSize + maxNumberLength + std::size_t(m_separator.size()) + 1);
    if (!channelNames.isEmpty()) {
        // Only names that would not read back as they are are quoted (those holding the
        // separator or a line break, beginning with a quote, or running into the separator);
        // the record panel takes no separator with which quoting could not tell them apart.
        append(joinCsvFields(channelNames, separator).toUtf8() + '\n');
        m_lastNumOfChannels = channelNames.length();
    }
    return true;
}

void DataRecorder::addData(double *data, unsigned size, unsigned numOfChannels)
{
    // The data cannot reach the file any more.
    if (m_failed || !m_file.isOpen())
        return;

    if (m_lastNumOfChannels != 0 && numOfChannels != m_lastNumOfChannels) {
        qWarning() << "Number of channels changed from " << m_lastNumOfChannels << " to "
                   << numOfChannels
                   << " during recording, CSV file is corrupted but no data will be lost.";
    }
    m_lastNumOfChannels = numOfChannels;

    const std::size_t separatorSize = std::size_t(m_separator.size());
    const char *separator = m_separator.constData();
    const unsigned n = size / numOfChannels;
    for (unsigned i = 0; i < n; i++) {
        for (unsigned j = 0; j < numOfChannels; j++) {
            if (m_used >= writeSize && !writeBuffer())
                return;
            char *out = m_buffer.data() + m_used;
            if (j > 0) {
                std::memcpy(out, separator, separatorSize);
                out += separatorSize;
            }
            out += formatNumber(data[j * n + i], out);
            if (j == numOfChannels - 1)
                *out++ = '\n';
            m_used = std::size_t(out - m_buffer.data());
        }
    }

    if (disableBuffering)
        writeBuffer();
    else if (m_used > 0 && !m_writeTimer.isActive())
        m_writeTimer.start();
}

void DataRecorder::stopRecording()
{
    if (m_file.isOpen()) {
        writeBuffer();
        m_file.close();
        // Some file systems report a failed write only when the file is closed.
        if (m_file.error() != QFileDevice::NoError)
            fail(m_file.errorString());
    }
    m_writeTimer.stop();
    m_used = 0;
    m_lastNumOfChannels = 0;
}

void DataRecorder::flush()
{
    if (m_used > 0)
        writeBuffer();
}

void DataRecorder::append(const QByteArray &text)
{
    const std::size_t size = std::size_t(text.size());
    if (m_used + size > m_buffer.size())
        m_buffer.resize(m_used + size);
    std::memcpy(m_buffer.data() + m_used, text.constData(), size);
    m_used += size;
    if (!m_writeTimer.isActive())
        m_writeTimer.start();
}

bool DataRecorder::writeBuffer()
{
    m_writeTimer.stop();
    const qint64 size = qint64(m_used);
    m_used = 0;
    if (m_failed || !m_file.isOpen())
        return false;
    const qint64 written = size > 0 ? m_file.write(m_buffer.data(), size) : 0;
    return written == size || writeRest(written, size);
}

bool DataRecorder::writeRest(qint64 done, qint64 size)
{
    // A write that stops short (a disk filling up) tells no reason: the rest is written again,
    // which fails with the system's reason.
    while (done >= 0 && done < size) {
        const qint64 written = m_file.write(m_buffer.data() + done, size - done);
        if (written <= 0)
            done = -1;
        else
            done += written;
    }
    if (done < 0) {
        fail(m_file.errorString());
        return false;
    }
    return true;
}

void DataRecorder::fail(QString reason)
{
    if (m_failed)
        return;
    m_failed = true;
    if (m_file.error() == QFileDevice::NoError || reason.isEmpty())
        reason = tr("Could not write to the file");
    qCritical() << "Writing to record file" << m_file.fileName() << "failed:" << reason;
    emit recordFailed(reason);
}
