#include "binarystreamreader.h"

#include <QIODevice>

#include <algorithm>

// Input decoded into one block at most; a larger backlog becomes several blocks, so that a
// stalled plot does not turn into a block eight times the size of the port's buffer.
static constexpr qint64 MaxBlockBytes = 1024 * 1024;

BinaryStreamReader::BinaryStreamReader(
        QIODevice *device, ChannelManager *channelMan, DataRecorder *recorder, QObject *parent)
    : AbstractReader(device, channelMan, recorder, parent)
{
    // The relay comes first, so its listeners run before the new count is stored here.
    connect(&m_settingsWidget, &BinaryStreamReaderSettings::numOfChannelsChanged, this,
            &BinaryStreamReader::numOfChannelsChanged);
    connect(&m_settingsWidget, &BinaryStreamReaderSettings::numOfChannelsChanged, this,
            &BinaryStreamReader::onNumOfChannelsChanged);
    onNumberFormatChanged(m_settingsWidget.numberFormat());
    connect(&m_settingsWidget, &BinaryStreamReaderSettings::numberFormatChanged, this,
            &BinaryStreamReader::onNumberFormatChanged);
    connect(&m_settingsWidget, &BinaryStreamReaderSettings::skipByteRequested, this,
            [this]() { m_skipByteRequested = true; });
    connect(&m_settingsWidget, &BinaryStreamReaderSettings::skipSampleRequested, this,
            [this]() { m_skipSampleRequested = true; });
}

QWidget *BinaryStreamReader::settingsWidget()
{
    return &m_settingsWidget;
}

unsigned BinaryStreamReader::numOfChannels() const
{
    return m_numOfChannels;
}

void BinaryStreamReader::enable(bool enabled)
{
    if (enabled)
        connect(m_device, &QIODevice::readyRead, this, &BinaryStreamReader::onDataReady);
    else
        QObject::disconnect(m_device, nullptr, this, nullptr);
}

void BinaryStreamReader::pause(bool enabled)
{
    m_paused = enabled;
}

void BinaryStreamReader::saveSettings(QSettings *settings) const
{
    m_settingsWidget.saveSettings(settings);
}

void BinaryStreamReader::loadSettings(QSettings *settings)
{
    m_settingsWidget.loadSettings(settings);
}

void BinaryStreamReader::onNumOfChannelsChanged(unsigned value)
{
    m_numOfChannels = value;
}

void BinaryStreamReader::onNumberFormatChanged(NumberFormat numberFormat)
{
    if (numberFormat == NumberFormat_INVALID)
        return;
    m_sampleSize = unsigned(sampleSize(numberFormat));
    m_decoder = blockDecoder(numberFormat);
}

void BinaryStreamReader::onDataReady()
{
    qint64 available = m_device->bytesAvailable();
    if (available > 0 && m_skipByteRequested) {
        m_device->skip(1);
        m_skipByteRequested = false;
        --available;
    }
    if (available >= m_sampleSize && m_skipSampleRequested) {
        m_device->skip(m_sampleSize);
        m_skipSampleRequested = false;
        available -= m_sampleSize;
    }

    const qint64 packageSize = qint64(m_sampleSize) * m_numOfChannels;
    const qint64 maxPackages = std::max<qint64>(MaxBlockBytes / packageSize, 1);
    while (available >= packageSize) {
        const qint64 packages = std::min(available / packageSize, maxPackages);
        const qint64 size = packages * packageSize;
        available -= size;
        if (m_paused) {
            m_device->skip(size);
            continue;
        }
        // One read for the whole block; the samples are then decoded in stream order.
        m_bytes.resize(int(size));
        const qint64 got = m_device->read(m_bytes.data(), size);
        const qint64 whole = std::max<qint64>(got, 0) / packageSize;
        if (whole > 0) {
            m_block.resize(size_t(whole) * m_numOfChannels);
            // The byte order cannot change while one block is decoded: it is asked for once.
            m_decoder(reinterpret_cast<const uchar *>(m_bytes.constData()), unsigned(whole),
                    m_numOfChannels, m_settingsWidget.endianness(), m_block.data());
            addData(m_block.data(), unsigned(m_block.size()));
        }
        if (got < size)
            return;
    }
}
