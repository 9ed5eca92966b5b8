// Feeds arbitrary bytes to the framed reader in arbitrary arrivals, mixed with every settings
// change, pauses, port closes and disabling; checks each delivered block against a plain
// byte-at-a-time model of the frame format.
#include "commandedit.h"
#include "framedreader.h"
#include "fuzzsupport.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>
#include <deque>
#include <vector>

namespace {

// The frame format read one byte at a time, the way the format is defined.
class Model
{
public:
    // Only the pointer is kept: the settings must outlive the model, and a change counts from the
    // next read on.
    explicit Model(const FramedReaderSettings *settings) : m_settings(settings) { }

    // Gives up the frame under way but keeps the queued bytes, so the search for a frame start
    // goes on at the next unread one. m_frameSize may stay stale, as it is used only once
    // m_gotSize is set again.
    void reset()
    {
        m_syncPos = 0;
        m_gotSync = false;
        m_gotSize = false;
    }

    void feed(const QByteArray &bytes)
    {
        m_queue.insert(m_queue.end(), bytes.begin(), bytes.end());
    }

    void close()
    {
        m_queue.clear();
        reset();
    }

    // What the reader should do on a readyRead.
    void dataReady(bool paused)
    {
        const QByteArray sync = m_settings->syncWord();
        const unsigned channels = m_settings->numOfChannels();
        const unsigned sampleSize = sizeOf(m_settings->numberFormat());
        const unsigned fixedSize = m_settings->frameSize();
        const bool checksum = m_settings->isChecksumEnabled();
        // Without a frame start, or with a fixed size that holds no whole number of packages, the
        // waiting bytes are thrown away. For 3 channels of 2 bytes a size of 8 fails, as 8 % 6 is
        // 2. A fixedSize of 0 means that each frame brings a size byte.
        if (sync.isEmpty() || (fixedSize && fixedSize % (channels * sampleSize))) {
            m_queue.clear();
            return;
        }
        for (;;) {
            if (m_queue.empty())
                return;
            if (!m_gotSync) {
                // The cast is needed where char is signed: 0xAA would otherwise be compared as -86
                // and never equal the byte taken.
                if (take() == uint8_t(sync[m_syncPos]) && ++m_syncPos == unsigned(sync.size()))
                    m_gotSync = true;
                continue;
            }
            if (!fixedSize && !m_gotSize) {
                // A size of 0 or one that is no multiple of the package size ends the frame at
                // once. For 2 channels of 2 bytes, 8 passes as two packages, while 10 leaves 2
                // over.
                m_frameSize = take();
                if (m_frameSize == 0 || m_frameSize % (channels * sampleSize))
                    reset();
                else
                    m_gotSize = true;
                continue;
            }
            const unsigned size = fixedSize ? fixedSize : m_frameSize;
            // Nothing is taken until the payload and its checksum byte are all there; m_gotSync
            // and m_gotSize carry the frame over to the next arrival.
            if (m_queue.size() < size + (checksum ? 1 : 0))
                return;
            std::vector<uint8_t> payload;
            unsigned sum = 0;
            for (unsigned i = 0; i < size; i++) {
                payload.push_back(take());
                sum += payload.back();
            }
            // The checksum is the low byte of the payload's sum: 200 + 100 = 300 gives 44. Its
            // byte is taken even while paused, so that the next frame is read from the right
            // place.
            const bool good = !checksum || take() == (sum & 0xFF);
            if (!paused && good)
                expected.push_back(decode(payload, channels, sampleSize));
            reset();
        }
    }

    std::deque<std::vector<double>> expected;

private:
    static unsigned sizeOf(NumberFormat format)
    {
        return format == NumberFormat_uint8 || format == NumberFormat_int8      ? 1
                : format == NumberFormat_uint16 || format == NumberFormat_int16 ? 2
                                                                                : 4;
    }

    double value(const uint8_t *bytes, unsigned size) const
    {
        uint32_t bits = 0;
        for (unsigned i = 0; i < size; i++) {
            // The bytes 12 34 (hex) give 0x3412 in little endian, with shifts of 0 and 8, and
            // 0x1234 in big endian, with 8 and 0.
            const unsigned shift =
                    8 * (m_settings->endianness() == LittleEndian ? i : size - 1 - i);
            bits |= uint32_t(bytes[i]) << shift;
        }
        switch (m_settings->numberFormat()) {
        case NumberFormat_uint8:
        case NumberFormat_uint16:
        case NumberFormat_uint32:
            return bits;
        case NumberFormat_int8:
            return int8_t(bits);
        case NumberFormat_int16:
            return int16_t(bits);
        case NumberFormat_int32:
            return int32_t(bits);
        default: {
            float f;
            // The four bytes are the float's own bit pattern, so they are copied, not converted.
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        }
    }

    // Turns samples that come package by package into one run per channel: for 2 channels, a0 b0
    // a1 b1 becomes a0 a1 b0 b1. dataReady has made sure that the payload divides evenly into
    // packages.
    std::vector<double> decode(
            const std::vector<uint8_t> &payload, unsigned channels, unsigned sampleSize) const
    {
        const unsigned packages = payload.size() / (channels * sampleSize);
        std::vector<double> block(payload.size() / sampleSize);
        for (unsigned i = 0; i < packages; i++)
            for (unsigned c = 0; c < channels; c++)
                block[c * packages + i] =
                        value(&payload[(i * channels + c) * sampleSize], sampleSize);
        return block;
    }

    // The queue must not be empty; dataReady checks that before it takes a byte or a whole
    // payload.
    uint8_t take()
    {
        const uint8_t byte = m_queue.front();
        m_queue.pop_front();
        return byte;
    }

    const FramedReaderSettings *m_settings;
    std::deque<uint8_t> m_queue;
    unsigned m_syncPos = 0;
    bool m_gotSync = false;
    bool m_gotSize = false;
    unsigned m_frameSize = 0;
};

template <typename T>
T *child(QWidget *widget, const char *name)
{
    T *found = widget->findChild<T *>(QLatin1String(name));
    check(found);
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ReaderRig<FramedReader> rig(256);
    SequentialDevice &device = rig.memory;
    ChannelManager &channels = rig.channels;
    FramedReader &reader = rig.reader;

    auto *settings = static_cast<FramedReaderSettings *>(reader.settingsWidget());
    Model model(settings);
    // A change to one of the settings connected here drops the model's frame under way. The byte
    // order has no such connection: it is read when a payload is decoded, so it also applies to a
    // frame already begun.
    for (auto signal : { &FramedReaderSettings::frameSizeChanged,
                 &FramedReaderSettings::numOfChannelsChanged }) {
        QObject::connect(settings, signal, [&model] { model.reset(); });
    }
    QObject::connect(settings, &FramedReaderSettings::syncWordChanged, [&model] { model.reset(); });
    QObject::connect(settings, &FramedReaderSettings::checksumChanged, [&model] { model.reset(); });
    QObject::connect(
            settings, &FramedReaderSettings::numberFormatChanged, [&model] { model.reset(); });

    // The frames of one arrival may go on in one block or several: after each arrival the
    // rings' newest samples must be the model's frames of it, one after the other.
    int blocks = 0;
    QObject::connect(&channels, &ChannelManager::dataAdded, [&] { ++blocks; });
    const auto checkArrival = [&] {
        // Data must be added if, and only if, the model has read a good frame while not paused.
        check((blocks > 0) == !model.expected.empty());
        const unsigned count = channels.numOfChannels();
        std::vector<std::vector<double>> expected(count);
        for (const std::vector<double> &block : model.expected) {
            const unsigned packages = unsigned(block.size()) / count;
            check(packages * count == block.size());
            for (unsigned c = 0; c < count; c++) {
                expected[c].insert(expected[c].end(), block.begin() + c * packages,
                        block.begin() + (c + 1) * packages);
            }
        }
        for (unsigned c = 0; c < count; c++) {
            const FrameBuffer *ring = channels.channelBuffer(c);
            // The ring holds only the newest samples, so both sequences are lined up at their
            // ends: with 300 expected and a ring of 256, the comparison starts at expected sample
            // 44.
            const size_t n = std::min<size_t>(expected[c].size(), ring->size());
            for (size_t i = 0; i < n; i++) {
                check(fuzzsupport::sameBits(ring->sample(ring->size() - n + i),
                        expected[c][expected[c].size() - n + i]));
            }
        }
        model.expected.clear();
        blocks = 0;
    };

    auto *channelBox = child<QSpinBox>(settings, "spNumOfChannels");
    auto *sizeBox = child<QSpinBox>(settings, "spSize");
    auto *fixedSize = child<QRadioButton>(settings, "rbFixedSize");
    auto *sizeByte = child<QRadioButton>(settings, "rbSizeByte");
    auto *bigEndian = child<QRadioButton>(settings, "rbBigE");
    auto *littleEndian = child<QRadioButton>(settings, "rbLittleE");
    auto *checksum = child<QCheckBox>(settings, "cbChecksum");
    auto *debugMode = child<QCheckBox>(settings, "cbDebugMode");
    auto *syncWord = child<CommandEdit>(settings, "leSyncWord");
    const char *formats[] = { "rbUint8", "rbUint16", "rbUint32", "rbInt8", "rbInt16", "rbInt32",
        "rbFloat" };

    reader.enable(true);
    bool enabled = true;
    bool paused = false;
    // The model reads first, so that its frames are ready when checkArrival runs. Bytes fed while
    // the reader is disabled stay queued in the model until the first arrival after enabling.
    auto feed = [&](const QByteArray &bytes) {
        model.feed(bytes);
        if (enabled)
            model.dataReady(paused);
        device.feed(bytes);
        checkArrival();
    };

    fuzzsupport::Input input(data, size);
    while (!input.atEnd()) {
        const uint8_t op = input.next();
        // Only peeked at: an operation that uses it must skip it, and otherwise it is read again
        // as the next operation or as arriving data.
        const uint8_t arg = input.peek();
        switch (op % 14) {
        case 0:
            channelBox->setValue(arg % 34);
            input.skip(1);
            break;
        case 1:
            child<QRadioButton>(settings, formats[arg % 7])->setChecked(true);
            input.skip(1);
            break;
        case 2:
            (bigEndian->isChecked() ? littleEndian : bigEndian)->setChecked(true);
            break;
        case 3:
            (fixedSize->isChecked() ? sizeByte : fixedSize)->setChecked(true);
            break;
        case 4:
            sizeBox->setValue(arg);
            input.skip(1);
            break;
        case 5:
            checksum->toggle();
            break;
        case 6: { // a new frame start of 0 to 3 bytes, perhaps with a digit missing
            // arg itself is still unread, so the frame start lies one byte on; testing for the end
            // keeps the subtraction from wrapping. With arg 0x82 and the bytes AA BB, the length
            // is 2 and "aa bb" is cut to "aa b".
            const size_t after = input.atEnd() ? 0 : input.remaining() - 1;
            const size_t length = std::min<size_t>(arg % 4, after);
            QString text = QString::fromLatin1(input.bytes(length, 1).toHex(' '));
            if (arg & 0x80)
                text.chop(1);
            syncWord->setText(text);
            input.skip(1 + length);
            break;
        }
        case 7:
            reader.pause(paused = !paused);
            break;
        case 8:
            model.close();
            device.close();
            device.open(QIODevice::ReadOnly);
            break;
        case 9:
            reader.enable(enabled = !enabled);
            break;
        case 10:
            // The model knows nothing of debug mode, so switching it must not change what is
            // delivered.
            debugMode->toggle();
            break;
        default: { // an arrival of up to 64 bytes
            const size_t length = std::min<size_t>(op / 14 % 64 + 1, input.remaining());
            feed(input.bytes(length));
            input.skip(length);
            break;
        }
        }
        check(reader.numOfChannels() == settings->numOfChannels());
    }
    check(model.expected.empty());
    return 0;
}
