// Feeds arbitrary bytes to the binary stream reader, mixed with changes of channel count,
// number type and byte order, skip requests, pauses, port closes and disabling. Two readers
// get the same bytes, one in the input's arrivals and one byte by byte; they must end with the
// same channels, samples and unread bytes, and no whole package may ever be left unread.
#include "../tests/support/sequentialdevice.h"
#include "binarystreamreader.h"
#include "channelmanager.h"
#include "datarecorder.h"
#include "endiannessbox.h"
#include "framebuffer.h"
#include "numberformatbox.h"

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>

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

struct Rig
{
    Rig() : reader(&device, &channels, &recorder)
    {
        QObject::connect(&reader, &AbstractReader::numOfChannelsChanged, &channels,
                &ChannelManager::setNumOfChannels);
        QWidget *settings = reader.settingsWidget();
        channelBox = settings->findChild<QSpinBox *>("spNumOfChannels");
        formatBox = settings->findChild<NumberFormatBox *>("nfBox");
        orderBox = settings->findChild<EndiannessBox *>("endiBox");
        skipByte = settings->findChild<QPushButton *>("pbSkipByte");
        skipSample = settings->findChild<QPushButton *>("pbSkipSample");
        recorder.startRecording(QStringLiteral("/dev/null"), QStringLiteral(","), {});
        reader.recording = true;
        reader.enable(true);
    }

    qint64 packageSize() const
    {
        return qint64(reader.numOfChannels()) * sampleSize(formatBox->currentSelection());
    }

    SequentialDevice device;
    ChannelManager channels{ 1, 16 };
    DataRecorder recorder;
    BinaryStreamReader reader;
    QSpinBox *channelBox;
    NumberFormatBox *formatBox;
    EndiannessBox *orderBox;
    QPushButton *skipByte;
    QPushButton *skipSample;
};

void checkSame(const Rig &a, const Rig &b)
{
    check(a.device.bytesAvailable() == b.device.bytesAvailable());
    check(a.channels.numOfChannels() == b.channels.numOfChannels());
    for (unsigned c = 0; c < a.channels.numOfChannels(); ++c) {
        const FrameBuffer *x = a.channels.channelBuffer(c);
        const FrameBuffer *y = b.channels.channelBuffer(c);
        for (quint64 i = 0; i < x->size(); ++i) {
            const double u = x->sample(i), v = y->sample(i);
            check(std::memcmp(&u, &v, sizeof u) == 0);
        }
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
        size_t used = 0;
        if (op % 10 < 3)
            used = 1;
        else if (op % 10 >= 8)
            used = std::min<size_t>(op / 10 % 128 + 1, size - pos);
        for (Rig *rig : { &whole, &split }) {
            switch (op % 10) {
            case 0:
                rig->channelBox->setValue(arg % 40);
                break;
            case 1:
                rig->formatBox->setSelection(NumberFormat(arg % 7));
                break;
            case 2:
                rig->orderBox->setSelection(arg % 2 ? BigEndian : LittleEndian);
                break;
            case 3:
                rig->skipByte->click();
                break;
            case 4:
                rig->skipSample->click();
                break;
            case 5:
                rig->reader.pause(!paused);
                break;
            case 6:
                rig->device.close();
                rig->device.open(QIODevice::ReadOnly);
                break;
            case 7:
                rig->reader.enable(!enabled);
                break;
            default: { // an arrival of up to 128 bytes
                if (used == 0) // a port announces no empty arrival
                    break;
                const QByteArray bytes(reinterpret_cast<const char *>(data + pos), int(used));
                if (rig == &whole)
                    rig->device.feed(bytes);
                else
                    rig->device.feedByteByByte(bytes);
                if (enabled)
                    check(rig->device.bytesAvailable() < rig->packageSize());
                break;
            }
            }
            check(rig->reader.numOfChannels() >= 1 && rig->reader.numOfChannels() <= 32);
            check(rig->channels.numOfChannels() == rig->reader.numOfChannels());
        }
        if (op % 10 == 5)
            paused = !paused;
        else if (op % 10 == 7)
            enabled = !enabled;
        pos += used;
    }
    checkSame(whole, split);
    return 0;
}
