// Feeds arbitrary bytes to the ASCII reader in arbitrary arrivals, mixed with settings
// changes, pauses and port closes; checks the channel count bounds and that the field parser
// agrees with the framework's.
#include "../tests/support/sequentialdevice.h"
#include "asciireader.h"
#include "channelmanager.h"
#include "datarecorder.h"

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
        check(std::isnan(value)
                        ? std::isnan(expected)
                        : value == expected && std::signbit(value) == std::signbit(expected));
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
    SequentialDevice device;
    ChannelManager channels(1, 8);
    DataRecorder recorder;
    AsciiReader reader(&device, &channels, &recorder);
    QObject::connect(&reader, &AbstractReader::numOfChannelsChanged, &channels,
            &ChannelManager::setNumOfChannels);
    auto *channelBox = reader.settingsWidget()->findChild<QSpinBox *>("spNumOfChannels");
    recorder.startRecording(QStringLiteral("/dev/null"), QStringLiteral(","), {});
    reader.recording = true;
    reader.enable(true);
    bool enabled = true;
    bool paused = false;

    size_t pos = 0;
    while (pos < size) {
        const uint8_t op = data[pos++];
        const uint8_t arg = pos < size ? data[pos] : 0;
        switch (op % 8) {
        case 0: // settings change: 0 to 32, 0 is automatic
            channelBox->setValue(arg % 40);
            ++pos;
            break;
        case 1:
            reader.pause(paused = !paused);
            break;
        case 2:
            device.close();
            device.open(QIODevice::ReadOnly);
            break;
        case 3:
            reader.enable(enabled = !enabled);
            break;
        case 4: { // a long run of one byte, to reach the line length limit
            const int count = (pos + 1 < size ? data[pos + 1] : 0) * 1024;
            device.feed(QByteArray(count, char(arg)));
            pos += 2;
            break;
        }
        default: { // an arrival of up to 64 bytes
            const size_t length = std::min<size_t>(op / 8 % 64 + 1, size - pos);
            const QByteArray bytes(reinterpret_cast<const char *>(data + pos), int(length));
            checkFields(bytes);
            device.feed(bytes);
            pos += length;
            break;
        }
        }
        check(reader.numOfChannels() >= 1 && reader.numOfChannels() <= AsciiReader::MaxChannels);
        check(channels.numOfChannels() >= 1
                && channels.numOfChannels() <= AsciiReader::MaxChannels);
    }
    return 0;
}
