// Bytes per second that the binary stream and ASCII readers decode into the channel manager,
// from an in-memory device (4 KiB arrivals, as a serial port delivers them) and through a
// real pseudo-terminal read by QSerialPort.
#include "asciireader.h"
#include "benchsupport.h"
#include "binarystreamreader.h"
#include "numberformatbox.h"

#include <QSpinBox>

namespace {

using benchsupport::EndMarker;
using benchsupport::InputBytes;

// Values 0 to 999 in every channel, and EndMarker in the last package, so that the end of
// the input shows in the rings.
QByteArray binaryInput(unsigned numOfChannels)
{
    QByteArray data;
    const int packages = InputBytes / int(2 * numOfChannels);
    data.reserve(InputBytes);
    for (int i = 0; i < packages; ++i) {
        for (unsigned c = 0; c < numOfChannels; ++c) {
            const auto value = quint16(i + 1 == packages ? EndMarker : (i * 7 + c) % 1000);
            data.append(char(value & 0xff)).append(char(value >> 8));
        }
    }
    return data;
}

QByteArray asciiInput(unsigned numOfChannels)
{
    QByteArray data;
    data.reserve(InputBytes + 256);
    for (int i = 0; data.size() < InputBytes; ++i) {
        for (unsigned c = 0; c < numOfChannels; ++c) {
            if (c)
                data += ',';
            data += QByteArray::number(((i * 7 + c) % 100000) / 100.0, 'g', 6);
        }
        data += '\n';
    }
    for (unsigned c = 0; c < numOfChannels; ++c)
        data += (c ? "," : "") + QByteArray::number(EndMarker);
    data += '\n';
    return data;
}

template <typename Reader>
void configure(Reader &reader, unsigned numOfChannels);

template <>
void configure(BinaryStreamReader &reader, unsigned numOfChannels)
{
    reader.settingsWidget()->findChild<QSpinBox *>("spNumOfChannels")->setValue(int(numOfChannels));
    reader.settingsWidget()->findChild<NumberFormatBox *>("nfBox")->setSelection(
            NumberFormat_int16);
}

template <>
void configure(AsciiReader &reader, unsigned numOfChannels)
{
    reader.settingsWidget()->findChild<QSpinBox *>("spNumOfChannels")->setValue(int(numOfChannels));
}

template <typename Reader>
QByteArray input(unsigned numOfChannels);
template <>
QByteArray input<BinaryStreamReader>(unsigned numOfChannels)
{
    return binaryInput(numOfChannels);
}
template <>
QByteArray input<AsciiReader>(unsigned numOfChannels)
{
    return asciiInput(numOfChannels);
}

// The reader configured for `numOfChannels` channels of its format.
template <typename Reader>
struct Rig : ReaderRig<Reader>
{
    Rig(QIODevice *device, unsigned numOfChannels)
        : ReaderRig<Reader>(device, benchsupport::NumOfSamples)
    {
        configure(this->reader, numOfChannels);
        this->channels.setNumOfChannels(numOfChannels);
        this->reader.enable(true);
    }
};

template <typename Reader>
void fromMemory(benchmark::State &state)
{
    const auto numOfChannels = unsigned(state.range(0));
    benchsupport::decodeFromMemory<Rig<Reader>>(state, input<Reader>(numOfChannels), numOfChannels);
}

template <typename Reader>
void throughPty(benchmark::State &state)
{
    const auto numOfChannels = unsigned(state.range(0));
    benchsupport::decodeThroughPty<Rig<Reader>>(state, input<Reader>(numOfChannels), numOfChannels);
}

} // namespace

BENCHMARK_TEMPLATE(fromMemory, BinaryStreamReader)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(fromMemory, AsciiReader)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(throughPty, BinaryStreamReader)
        ->Arg(1)
        ->Arg(8)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
BENCHMARK_TEMPLATE(throughPty, AsciiReader)
        ->Arg(1)
        ->Arg(8)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
