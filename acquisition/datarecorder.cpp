#include "datarecorder.h"

#include <QtDebug>

DataRecorder::DataRecorder(QObject *parent) : QObject(parent) { }

bool DataRecorder::startRecording(QString fileName, QString separator, QStringList channelNames)
{
    m_separator = separator;
    m_failed = false;
    m_file.setFileName(fileName);
    if (!m_file.open(QIODevice::WriteOnly)) {
        qCritical() << "Opening file " << fileName
                    << " for recording failed with error: " << m_file.error();
        return false;
    }
    m_textStream.emplace(&m_file);

    if (!channelNames.isEmpty()) {
        *m_textStream << channelNames.join(m_separator) << "\n";
        m_lastNumOfChannels = channelNames.length();
    }
    return true;
}

void DataRecorder::addData(double *data, unsigned size, unsigned numOfChannels)
{
    // The data cannot reach the file any more; keeping it would only grow the stream's buffer.
    if (m_failed || !m_textStream)
        return;

    if (m_lastNumOfChannels != 0 && numOfChannels != m_lastNumOfChannels) {
        qWarning() << "Number of channels changed from " << m_lastNumOfChannels << " to "
                   << numOfChannels
                   << " during recording, CSV file is corrupted but no data will be lost.";
    }
    m_lastNumOfChannels = numOfChannels;

    const unsigned n = size / numOfChannels;
    for (unsigned i = 0; i < n; i++) {
        for (unsigned j = 0; j < numOfChannels; j++) {
            if (j > 0)
                *m_textStream << m_separator;
            *m_textStream << data[j * n + i];
        }
        *m_textStream << "\n";
    }

    if (disableBuffering)
        m_textStream->flush();
    // The stream also writes to the file by itself whenever its buffer fills up.
    checkWritten();
}

void DataRecorder::stopRecording()
{
    if (m_textStream && !m_failed) {
        m_textStream->flush();
        m_file.close();
        checkWritten();
    }
    m_textStream.reset();
    m_file.close();
    m_lastNumOfChannels = 0;
}

void DataRecorder::checkWritten()
{
    if (m_failed)
        return;
    if (m_textStream->status() == QTextStream::Ok && m_file.error() == QFileDevice::NoError)
        return;

    m_failed = true;
    QString reason = m_file.errorString();
    if (m_file.error() == QFileDevice::NoError || reason.isEmpty())
        reason = tr("Could not write to the file");
    qCritical() << "Writing to record file" << m_file.fileName() << "failed:" << reason;
    emit recordFailed(reason);
}
