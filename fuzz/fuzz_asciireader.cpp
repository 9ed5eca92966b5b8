// Feeds arbitrary bytes to the ASCII reader, mixed with settings changes, pauses, port closes
// and disabling. Two readers get the same bytes, one in the input's arrivals and one byte by
// byte; they must end with the same channels and samples and record the same lines. Also checks
// the channel count bounds and that the field parser agrees with the framework's.
#include "asciireader.h"
#include "fuzzsupport.h"

#include <QSpinBox>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace {

using fuzzsupport::sameBits;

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
        check(std::isnan(value) ? std::isnan(expected) : sameBits(value, expected));
    }
}

// Where the two readers record: the same files for every input.
QString recordFile(const char *name)
{
    static QTemporaryDir dir;
    return dir.filePath(QString::fromLatin1(name));
}

struct Rig : fuzzsupport::RecordingRig<AsciiReader>
{
    explicit Rig(const char *name)
    {
        // Every line handed on is recorded, however the lines were grouped into blocks.
        recorder.stopRecording();
        startRecording(recordFile(name));
        channelBox = reader.settingsWidget()->findChild<QSpinBox *>("spNumOfChannels");
        reader.enable(true);
    }

    void checkBounds() const
    {
        check(reader.numOfChannels() >= 1 && reader.numOfChannels() <= AsciiReader::MaxChannels);
        check(channels.numOfChannels() >= 1
                && channels.numOfChannels() <= AsciiReader::MaxChannels);
    }

    QSpinBox *channelBox = nullptr;
};

void checkSame(Rig &a, Rig &b)
{
    check(a.reader.numOfChannels() == b.reader.numOfChannels());
    fuzzsupport::checkSameChannels(a.channels, b.channels);
    check(a.record() == b.record());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Rig whole("whole.txt");
    Rig split("split.txt");
    bool enabled = true;
    bool paused = false;

    fuzzsupport::Input input(data, size);
    while (!input.atEnd()) {
        const uint8_t op = input.next();
        const uint8_t arg = input.peek();
        for (Rig *rig : { &whole, &split }) {
            switch (op % 8) {
            case 0: // settings change: 0 to 32, 0 is automatic
                rig->channelBox->setValue(arg % 40);
                break;
            case 1:
                rig->reader.pause(!paused);
                break;
            case 2:
                rig->memory.close();
                rig->memory.open(QIODevice::ReadOnly);
                break;
            case 3:
                rig->reader.enable(!enabled);
                break;
            case 4: { // a long run of one byte, to reach the line length limit
                const int count = input.peek(1) * 1024;
                if (count == 0)
                    break;
                const QByteArray run(count, char(arg));
                if (rig == &whole) {
                    rig->memory.feed(run);
                } else {
                    for (int i = 0; i < count; i += 4096)
                        rig->memory.feed(run.mid(i, 4096));
                }
                break;
            }
            default: { // an arrival of up to 64 bytes
                const size_t length = std::min<size_t>(op / 8 % 64 + 1, input.remaining());
                if (length == 0) // a port announces no empty arrival
                    break;
                const QByteArray bytes = input.bytes(length);
                if (rig == &whole) {
                    checkFields(bytes);
                    rig->memory.feed(bytes);
                } else {
                    rig->memory.feedByteByByte(bytes);
                }
                break;
            }
            }
            rig->checkBounds();
        }
        switch (op % 8) {
        case 0:
            input.skip(1);
            break;
        case 1:
            paused = !paused;
            break;
        case 3:
            enabled = !enabled;
            break;
        case 4:
            input.skip(2);
            break;
        case 2:
            break;
        default:
            input.skip(std::min<size_t>(op / 8 % 64 + 1, input.remaining()));
            break;
        }
    }
    checkSame(whole, split);
    return 0;
}
