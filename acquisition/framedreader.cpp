/*
 * Cuts the device's byte stream into frames and turns each accepted payload into a block of
 * samples. While enabled, readyRead runs onDataReady, which moves bytes into m_pending in chunks
 * and lets processPending step through start sequence, size byte and payload. The flags and
 * m_syncPos keep the place within a frame between calls, and reset() returns them to the start
 * search. Changes in the settings widget go through its signals to checkSettings, and while that
 * finds a fault incoming data is discarded.
 */
#include "framedreader.h"

#include <QIODevice>
#include <QtDebug>

#include <cstring>

// Largest read from the device at once, so that a long backlog costs bounded memory.
static const int ReadChunkSize = 64 * 1024;

FramedReader::FramedReader(
        QIODevice *device, ChannelManager *channelMan, DataRecorder *recorder, QObject *parent)
    : AbstractReader(device, channelMan, recorder, parent)
{
    // Called directly because no signal has fired yet: the member initializers leave the sample
    // size at 1 and the decoder null.
    onNumberFormatChanged(m_settingsWidget.numberFormat());
    checkSettings();

    connect(&m_settingsWidget, &FramedReaderSettings::numberFormatChanged, this,
            &FramedReader::onNumberFormatChanged);
    connect(&m_settingsWidget, &FramedReaderSettings::numOfChannelsChanged, this,
            &FramedReader::onNumOfChannelsChanged);
    connect(&m_settingsWidget, &FramedReaderSettings::syncWordChanged, this,
            &FramedReader::onSyncWordChanged);
    connect(&m_settingsWidget, &FramedReaderSettings::frameSizeChanged, this,
            &FramedReader::onFrameSizeChanged);
    // The checksum byte changes the length of a frame, so a frame in progress is abandoned.
    connect(&m_settingsWidget, &FramedReaderSettings::checksumChanged, this, [this](bool enabled) {
        m_checksumEnabled = enabled;
        reset();
    });
    connect(&m_settingsWidget, &FramedReaderSettings::debugModeChanged, this,
            [this](bool enabled) { m_debugModeEnabled = enabled; });

    // A frame cut by closing the port is never joined with bytes from the next opening. This
    // holds while the reader is disabled, too.
    connect(m_device, &QIODevice::aboutToClose, this, [this]() {
        m_pending.clear();
        m_pendingPos = 0;
        reset();
    });

    reset();
}

QWidget *FramedReader::settingsWidget()
{
    return &m_settingsWidget;
}

unsigned FramedReader::numOfChannels() const
{
    return m_numOfChannels;
}

// Only the connection changes: an incomplete frame stays in m_pending, and the search goes on from
// it after enabling again.
void FramedReader::enable(bool enabled)
{
    if (enabled)
        connect(m_device, &QIODevice::readyRead, this, &FramedReader::onDataReady);
    else
        disconnect(m_device, &QIODevice::readyRead, this, &FramedReader::onDataReady);
}

void FramedReader::pause(bool paused)
{
    // Frames are still parsed while paused, which keeps the reader aligned with the stream;
    // readFrameDataAndCheck drops their payloads.
    m_paused = paused;
}

void FramedReader::saveSettings(QSettings *settings)
{
    m_settingsWidget.saveSettings(settings);
}

void FramedReader::loadSettings(QSettings *settings)
{
    m_settingsWidget.loadSettings(settings);
}

void FramedReader::onNumberFormatChanged(NumberFormat numberFormat)
{
    // An invalid format leaves the previous sample size and decoder in place, so the two always
    // match.
    if (numberFormat != NumberFormat_INVALID) {
        m_sampleSize = sampleSize(numberFormat);
        m_decoder = blockDecoder(numberFormat);
    }

    checkSettings();
    reset();
}

void FramedReader::onNumOfChannelsChanged(unsigned value)
{
    m_numOfChannels = value;
    checkSettings();
    reset();
    // Emitted last, so that a receiver asking numOfChannels() gets the new count.
    emit numOfChannelsChanged(value);
}

void FramedReader::onSyncWordChanged(QByteArray word)
{
    m_syncWord = word;
    checkSettings();
    reset();
}

void FramedReader::onFrameSizeChanged(unsigned value)
{
    // A size of 0 stands for "size byte in the frame"; m_frameSize is then filled from the stream.
    if (value == 0) {
        m_hasSizeByte = true;
    } else {
        m_hasSizeByte = false;
        m_frameSize = value;
    }
    checkSettings();
    reset();
}

void FramedReader::checkSettings()
{
    if (m_syncWord.isEmpty())
        m_settingsInvalid |= SyncWordInvalid;
    else
        m_settingsInvalid &= ~SyncWordInvalid;

    // One package is one sample of every channel. With 3 channels of 2 bytes it is 6 bytes, so a
    // fixed size of 12 passes and 10 sets the flag. Sizes sent in the stream are checked in
    // processPending instead.
    const unsigned packageSize = m_numOfChannels * m_sampleSize;
    if (!m_hasSizeByte && m_frameSize % packageSize != 0)
        m_settingsInvalid |= FrameSizeInvalid;
    else
        m_settingsInvalid &= ~FrameSizeInvalid;

    if (m_settingsInvalid & SyncWordInvalid) {
        m_settingsWidget.showMessage(tr("Sync word is invalid!"), true);
    } else if (m_settingsInvalid & FrameSizeInvalid) {
        m_settingsWidget.showMessage(
                tr("Frame size must be multiple of %1 (#channels * sample size)!").arg(packageSize),
                true);
    } else {
        m_settingsWidget.showMessage(tr("All is well!"));
    }
}

void FramedReader::reset()
{
    // Bytes in m_pending are kept, and so is a fixed m_frameSize, which is a setting rather than
    // part of the frame's state.
    m_syncPos = 0;
    m_gotSync = false;
    m_gotSize = false;
    if (m_hasSizeByte)
        m_frameSize = 0;
    m_checksum = 0;
}

void FramedReader::onDataReady()
{
    if (m_settingsInvalid) {
        // Nothing can be decoded now: drop what arrives rather than let it pile up and be
        // decoded, long stale, once the settings are mended.
        m_pending.clear();
        m_pendingPos = 0;
        m_device->skip(m_device->bytesAvailable());
        return;
    }

    for (;;) {
        // Bytes left over from a frame abandoned by a settings change are searched first.
        processPending();
        if (m_pendingPos > 0) {
            m_pending.remove(0, m_pendingPos);
            m_pendingPos = 0;
        }

        const qint64 available = m_device->bytesAvailable();
        if (available <= 0)
            return;
        const int oldSize = m_pending.size();
        const int wanted = int(qMin<qint64>(available, ReadChunkSize));
        m_pending.resize(oldSize + wanted);
        const qint64 got = m_device->read(m_pending.data() + oldSize, wanted);
        // Cuts the buffer to what was really read; a failed read gives -1 and must leave the old
        // bytes whole. With 10 old bytes, 100 wanted and 40 read, 50 remain.
        m_pending.resize(oldSize + int(qMax<qint64>(got, 0)));
        if (got <= 0)
            return;
    }
}

void FramedReader::processPending()
{
    const auto *data = reinterpret_cast<const unsigned char *>(m_pending.constData());
    const int size = m_pending.size();
    int pos = m_pendingPos;

    while (pos < size) {
        if (!m_gotSync) {
            // A byte that differs from the next expected start byte is skipped, without
            // starting the match over.
            const auto expected = static_cast<unsigned char>(m_syncWord[m_syncPos]);
            // Jumping to the next expected byte matches the same bytes as stepping does. Debug
            // mode steps one by one so that every skipped byte is logged.
            if (!m_debugModeEnabled) {
                const void *found = std::memchr(data + pos, expected, size_t(size - pos));
                if (!found) {
                    pos = size;
                    break;
                }
                pos = int(static_cast<const unsigned char *>(found) - data);
            }
            if (data[pos++] == expected) {
                if (++m_syncPos == unsigned(m_syncWord.size()))
                    m_gotSync = true;
            } else {
                qCritical() << "Missed " << m_syncPos + 1 << "th sync byte.";
            }
            continue;
        }

        if (m_hasSizeByte && !m_gotSize) {
            m_frameSize = data[pos++];
            // With 2 channels of 2-byte samples a size byte of 8 is accepted, while 10 abandons
            // the frame and the start search goes on with the byte after it.
            const unsigned packageSize = m_numOfChannels * m_sampleSize;
            if (m_frameSize == 0) {
                qCritical() << "Frame size is 0!";
                reset();
            } else if (m_frameSize % packageSize != 0) {
                qCritical() << QStringLiteral(
                        "Frame size is not multiple of %1 (#channels * sample size)!")
                                       .arg(packageSize);
                reset();
            } else {
                if (m_debugModeEnabled)
                    qDebug() << "Frame size:" << m_frameSize;
                m_gotSize = true;
            }
            continue;
        }

        // The payload is taken only when complete, checksum byte included. Until then pos stays at
        // its first byte and the flags stay set, so the next call resumes here.
        const int frameBytes = int(m_frameSize) + (m_checksumEnabled ? 1 : 0);
        if (size - pos < frameBytes)
            break; // wait for the rest of the frame
        readFrameDataAndCheck(data + pos);
        pos += frameBytes;
        reset();
    }

    m_pendingPos = pos;
    flushData();
}

void FramedReader::readFrameDataAndCheck(const unsigned char *payload)
{
    if (m_paused)
        return; // the frame is dropped unchecked

    // The division is exact, since both fixed and received sizes were checked. 12 bytes with 2
    // channels of 2-byte samples give 3 packages and 6 values.
    const unsigned packages = m_frameSize / (m_numOfChannels * m_sampleSize);
    m_block.resize(int(m_numOfChannels * packages));
    // The byte order is asked for once per frame: nothing can change it in between.
    m_decoder(payload, packages, m_numOfChannels, m_settingsWidget.endianness(), m_block.data());

    if (m_checksumEnabled) {
        // The sum covers the payload only, not the start sequence or size byte, and starts from 0
        // thanks to reset(). Payload bytes FF and 02 add up to 0x101, so 0x01 must follow. The
        // decoded block is queued only after this test.
        for (unsigned i = 0; i < m_frameSize; i++)
            m_checksum += payload[i];
        const unsigned received = payload[m_frameSize];
        const unsigned calculated = m_checksum & 0xFF;
        if (received != calculated) {
            qCritical() << "Checksum failed! Received:" << received << "Calculated:" << calculated;
            return;
        }
    }
    queueData(m_block.data(), unsigned(m_block.size()));
}
