// Feeds arbitrary bytes to the ASCII reader, mixed with settings changes, pauses, port closes
// and disabling. Two readers get the same bytes, one in the input's arrivals and one byte by
// byte; they must end with the same channels and samples. Also checks the channel count
// bounds and that the field parser agrees with the framework's.
#include "../tests/support/sequentialdevice.h"
#include "asciireader.h"
#include "channelmanager.h"
#include "datarecorder.h"
#include "framebuffer.h"

#include <QApplication>
#include <QSpinBox>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool same(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void checkFields(const QByteArray &bytes)
{
    for (const QByteArray &field : bytes.split(',')) {
        if (field.size() > 200)
            continue;
        bool expectedOk = false;
        const double expected = field.toDouble(&expectedOk);
        bool ok = false;
        const double value = AsciiReader::toDouble(field.constData(), field.size(), &ok);
        check(ok == expectedOk);
        check(std::isnan(value) ? std::isnan(expected) : same(value, expected));
    }
}

struct Rig
{
    Rig() : reader(&device, &channels, &recorder)
    {
        QObject::connect(&reader, &AbstractReader::numOfChannelsChanged, &channels,
                &ChannelManager::setNumOfChannels);
        QObject::connect(&channels, &ChannelManager::dataAdded, &channels, [this]() { ++blocks; });
        channelBox = reader.settingsWidget()->findChild<QSpinBox *>("spNumOfChannels");
        recorder.startRecording(QStringLiteral("/dev/null"), QStringLiteral(","), {});
        reader.recording = true;
        reader.enable(true);
    }

    void checkBounds() const
    {
        check(reader.numOfChannels() >= 1 && reader.numOfChannels() <= AsciiReader::MaxChannels);
        check(channels.numOfChannels() >= 1
                && channels.numOfChannels() <= AsciiReader::MaxChannels);
    }

    SequentialDevice device;
    ChannelManager channels{ 1, 16 };
    DataRecorder recorder;
    AsciiReader reader;
    QSpinBox *channelBox = nullptr;
    int blocks = 0;
};

void checkSame(const Rig &a, const Rig &b)
{
    check(a.blocks == b.blocks);
    check(a.reader.numOfChannels() == b.reader.numOfChannels());
    check(a.channels.numOfChannels() == b.channels.numOfChannels());
    for (unsigned c = 0; c < a.channels.numOfChannels(); ++c) {
        const FrameBuffer *x = a.channels.channelBuffer(c);
        const FrameBuffer *y = b.channels.channelBuffer(c);
        for (quint64 i = 0; i < x->size(); ++i)
            check(same(x->sample(i), y->sample(i)));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet);
    new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Rig whole;
    Rig split;
    bool enabled = true;
    bool paused = false;

    size_t pos = 0;
    while (pos < size) {
        const uint8_t op = data[pos++];
        const uint8_t arg = pos < size ? data[pos] : 0;
        for (Rig *rig : { &whole, &split }) {
            switch (op % 8) {
            case 0: // settings change: 0 to 32, 0 is automatic
                rig->channelBox->setValue(arg % 40);
                break;
            case 1:
                rig->reader.pause(!paused);
                break;
            case 2:
                rig->device.close();
                rig->device.open(QIODevice::ReadOnly);
                break;
            case 3:
                rig->reader.enable(!enabled);
                break;
            case 4: { // a long run of one byte, to reach the line length limit
                const int count = (pos + 1 < size ? data[pos + 1] : 0) * 1024;
                if (count == 0)
                    break;
                const QByteArray run(count, char(arg));
                if (rig == &whole) {
                    rig->device.feed(run);
                } else {
                    for (int i = 0; i < count; i += 4096)
                        rig->device.feed(run.mid(i, 4096));
                }
                break;
            }
            default: { // an arrival of up to 64 bytes
                const size_t length = std::min<size_t>(op / 8 % 64 + 1, size - pos);
                if (length == 0) // a port announces no empty arrival
                    break;
                const QByteArray bytes(reinterpret_cast<const char *>(data + pos), int(length));
                if (rig == &whole) {
                    checkFields(bytes);
                    rig->device.feed(bytes);
                } else {
                    rig->device.feedByteByByte(bytes);
                }
                break;
            }
            }
            rig->checkBounds();
        }
        switch (op % 8) {
        case 0:
            ++pos;
            break;
        case 1:
            paused = !paused;
            break;
        case 3:
            enabled = !enabled;
            break;
        case 4:
            pos += 2;
            break;
        case 2:
            break;
        default:
            pos += std::min<size_t>(op / 8 % 64 + 1, size - pos);
            break;
        }
    }
    checkSame(whole, split);
    return 0;
}
