// Feeds arbitrary bytes to the binary stream reader, mixed with changes of channel count,
// number type and byte order, skip requests, pauses, port closes and disabling. Two readers
// get the same bytes, one in the input's arrivals and one byte by byte; they must end with the
// same channels, samples and unread bytes, and no whole package may ever be left unread.
#include "binarystreamreader.h"
#include "endiannessbox.h"
#include "fuzzsupport.h"
#include "numberformatbox.h"

#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace {

struct Rig : fuzzsupport::RecordingRig<BinaryStreamReader>
{
    Rig()
    {
        QWidget *settings = reader.settingsWidget();
        channelBox = settings->findChild<QSpinBox *>("spNumOfChannels");
        formatBox = settings->findChild<NumberFormatBox *>("nfBox");
        orderBox = settings->findChild<EndiannessBox *>("endiBox");
        skipByte = settings->findChild<QPushButton *>("pbSkipByte");
        skipSample = settings->findChild<QPushButton *>("pbSkipSample");
        reader.enable(true);
    }

    qint64 packageSize() const
    {
        return qint64(reader.numOfChannels()) * sampleSize(formatBox->currentSelection());
    }

    QSpinBox *channelBox;
    NumberFormatBox *formatBox;
    EndiannessBox *orderBox;
    QPushButton *skipByte;
    QPushButton *skipSample;
};

void checkSame(const Rig &a, const Rig &b)
{
    check(a.memory.bytesAvailable() == b.memory.bytesAvailable());
    fuzzsupport::checkSameChannels(a.channels, b.channels);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Rig whole;
    Rig split;
    bool enabled = true;
    bool paused = false;

    fuzzsupport::Input input(data, size);
    while (!input.atEnd()) {
        const uint8_t op = input.next();
        const uint8_t arg = input.peek();
        size_t used = 0;
        if (op % 10 < 3)
            used = 1;
        else if (op % 10 >= 8)
            used = std::min<size_t>(op / 10 % 128 + 1, input.remaining());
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
                rig->memory.close();
                rig->memory.open(QIODevice::ReadOnly);
                break;
            case 7:
                rig->reader.enable(!enabled);
                break;
            default: { // an arrival of up to 128 bytes
                if (used == 0) // a port announces no empty arrival
                    break;
                const QByteArray bytes = input.bytes(used);
                if (rig == &whole)
                    rig->memory.feed(bytes);
                else
                    rig->memory.feedByteByByte(bytes);
                if (enabled)
                    check(rig->memory.bytesAvailable() < rig->packageSize());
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
        input.skip(used);
    }
    checkSame(whole, split);
    return 0;
}
