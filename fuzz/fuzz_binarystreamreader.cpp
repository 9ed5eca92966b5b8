// Feeds arbitrary bytes to the binary stream reader in arbitrary arrivals, mixed with changes
// of channel count, number type and byte order, skip requests, pauses and port closes; checks
// that no whole package is ever left unread.
#include "../tests/support/sequentialdevice.h"
#include "binarystreamreader.h"
#include "channelmanager.h"
#include "datarecorder.h"
#include "endiannessbox.h"
#include "numberformatbox.h"

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>

#include <cstdint>
#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

void check(bool condition)
{
    if (!condition)
        std::abort();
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
    BinaryStreamReader reader(&device, &channels, &recorder);
    QObject::connect(&reader, &AbstractReader::numOfChannelsChanged, &channels,
            &ChannelManager::setNumOfChannels);
    QWidget *settings = reader.settingsWidget();
    auto *channelBox = settings->findChild<QSpinBox *>("spNumOfChannels");
    auto *formatBox = settings->findChild<NumberFormatBox *>("nfBox");
    auto *orderBox = settings->findChild<EndiannessBox *>("endiBox");
    auto *skipByte = settings->findChild<QPushButton *>("pbSkipByte");
    auto *skipSample = settings->findChild<QPushButton *>("pbSkipSample");
    recorder.startRecording(QStringLiteral("/dev/null"), QStringLiteral(","), {});
    reader.recording = true;
    reader.enable(true);
    bool enabled = true;
    bool paused = false;

    size_t pos = 0;
    while (pos < size) {
        const uint8_t op = data[pos++];
        const uint8_t arg = pos < size ? data[pos] : 0;
        bool fed = false;
        switch (op % 10) {
        case 0:
            channelBox->setValue(arg % 40);
            ++pos;
            break;
        case 1:
            formatBox->setSelection(NumberFormat(arg % 7));
            ++pos;
            break;
        case 2:
            orderBox->setSelection(arg % 2 ? BigEndian : LittleEndian);
            ++pos;
            break;
        case 3:
            skipByte->click();
            break;
        case 4:
            skipSample->click();
            break;
        case 5:
            reader.pause(paused = !paused);
            break;
        case 6:
            device.close();
            device.open(QIODevice::ReadOnly);
            break;
        case 7:
            reader.enable(enabled = !enabled);
            break;
        default: { // an arrival of up to 128 bytes
            const size_t length = std::min<size_t>(op / 10 % 128 + 1, size - pos);
            device.feed(QByteArray(reinterpret_cast<const char *>(data + pos), int(length)));
            pos += length;
            fed = true;
            break;
        }
        }
        check(reader.numOfChannels() >= 1 && reader.numOfChannels() <= 32);
        check(channels.numOfChannels() == reader.numOfChannels());
        if (fed && enabled) {
            const qint64 packageSize =
                    qint64(reader.numOfChannels()) * sampleSize(formatBox->currentSelection());
            check(device.bytesAvailable() < packageSize);
        }
    }
    return 0;
}
