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
    _numOfChannels = _settingsWidget.numOfChannels();
    // The relay comes first, so its listeners run before the new count is stored here.
    connect(&_settingsWidget, &BinaryStreamReaderSettings::numOfChannelsChanged, this,
            &BinaryStreamReader::numOfChannelsChanged);
    connect(&_settingsWidget, &BinaryStreamReaderSettings::numOfChannelsChanged, this,
            &BinaryStreamReader::onNumOfChannelsChanged);
    onNumberFormatChanged(_settingsWidget.numberFormat());
    connect(&_settingsWidget, &BinaryStreamReaderSettings::numberFormatChanged, this,
            &BinaryStreamReader::onNumberFormatChanged);
    connect(&_settingsWidget, &BinaryStreamReaderSettings::skipByteRequested, this,
            [this]() { skipByteRequested = true; });
    connect(&_settingsWidget, &BinaryStreamReaderSettings::skipSampleRequested, this,
            [this]() { skipSampleRequested = true; });
}

QWidget *BinaryStreamReader::settingsWidget()
{
    return &_settingsWidget;
}

unsigned BinaryStreamReader::numOfChannels() const
{
    return _numOfChannels;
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
    paused = enabled;
}

void BinaryStreamReader::saveSettings(QSettings *settings) const
{
    _settingsWidget.saveSettings(settings);
}

void BinaryStreamReader::loadSettings(QSettings *settings)
{
    _settingsWidget.loadSettings(settings);
}

void BinaryStreamReader::onNumOfChannelsChanged(unsigned value)
{
    _numOfChannels = value;
}

void BinaryStreamReader::onNumberFormatChanged(NumberFormat numberFormat)
{
    if (numberFormat == NumberFormat_INVALID)
        return;
    sampleSize = unsigned(::sampleSize(numberFormat));
    decoder = blockDecoder(numberFormat);
}

void BinaryStreamReader::onDataReady()
{
    qint64 available = m_device->bytesAvailable();
    if (available > 0 && skipByteRequested) {
        m_device->skip(1);
        skipByteRequested = false;
        --available;
    }
    if (available >= sampleSize && skipSampleRequested) {
        m_device->skip(sampleSize);
        skipSampleRequested = false;
        available -= sampleSize;
    }

    const qint64 packageSize = qint64(sampleSize) * _numOfChannels;
    const qint64 maxPackages = std::max<qint64>(MaxBlockBytes / packageSize, 1);
    while (available >= packageSize) {
        const qint64 packages = std::min(available / packageSize, maxPackages);
        const qint64 size = packages * packageSize;
        available -= size;
        if (paused) {
            m_device->skip(size);
            continue;
        }
        // One read for the whole block; the samples are then decoded in stream order.
        bytes.resize(int(size));
        const qint64 got = m_device->read(bytes.data(), size);
        const qint64 whole = std::max<qint64>(got, 0) / packageSize;
        if (whole > 0) {
            block.resize(size_t(whole) * _numOfChannels);
            // The byte order cannot change while one block is decoded: it is asked for once.
            decoder(reinterpret_cast<const uchar *>(bytes.constData()), unsigned(whole),
                    _numOfChannels, _settingsWidget.endianness(), block.data());
            addData(block.data(), unsigned(block.size()));
        }
        if (got < size)
            return;
    }
}
