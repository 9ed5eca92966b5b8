// Bytes per second that the framed reader decodes into the channel manager, from an in-memory
// device (4 KiB arrivals, as a serial port delivers them) and through a real pseudo-terminal
// read by QSerialPort. Frames: start AA BB, size byte, int16 samples, checksum byte.
#include "benchsupport.h"
#include "framedreader.h"
#include "settingnames.h"

#include <QSettings>
#include <QTemporaryDir>

namespace {

using benchsupport::EndMarker;
using benchsupport::InputBytes;

// Frames of `packages` packages of `numOfChannels` int16 samples (values 0 to 999), the last
// sample of all EndMarker, so that the end of the input shows in the rings.
QByteArray framedInput(unsigned numOfChannels, unsigned packages)
{
    const int frameBytes = int(4 + 2 * numOfChannels * packages);
    const int frames = InputBytes / frameBytes;
    QByteArray data;
    data.reserve(frames * frameBytes);
    for (int f = 0; f < frames; ++f) {
        data.append("\xAA\xBB").append(char(2 * numOfChannels * packages));
        unsigned sum = 0;
        for (unsigned i = 0; i < packages * numOfChannels; ++i) {
            const bool last = f + 1 == frames && i + 1 == packages * numOfChannels;
            const auto value = quint16(last ? EndMarker : (f * 7 + i) % 1000);
            data.append(char(value & 0xff)).append(char(value >> 8));
            sum += (value & 0xff) + (value >> 8);
        }
        data.append(char(sum & 0xff));
    }
    return data;
}

// The framed reader set up for `numOfChannels` int16 channels with a checksum.
struct Rig : ReaderRig<FramedReader>
{
    Rig(QIODevice *device, unsigned numOfChannels) : ReaderRig(device, benchsupport::NumOfSamples)
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
        settings.beginGroup(SettingGroup_CustomFrame);
        settings.setValue(SG_CustomFrame_NumOfChannels, numOfChannels);
        settings.setValue(SG_CustomFrame_NumberFormat, "int16");
        settings.setValue(SG_CustomFrame_Checksum, true);
        settings.endGroup();
        reader.loadSettings(&settings);
        reader.enable(true);
    }
};

void fromMemory(benchmark::State &state)
{
    const auto numOfChannels = unsigned(state.range(0));
    benchsupport::decodeFromMemory<Rig>(
            state, framedInput(numOfChannels, unsigned(state.range(1))), numOfChannels);
}

void throughPty(benchmark::State &state)
{
    const auto numOfChannels = unsigned(state.range(0));
    benchsupport::decodeThroughPty<Rig>(
            state, framedInput(numOfChannels, unsigned(state.range(1))), numOfChannels);
}

// Arguments: channels, packages per frame.
void frameShapes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->ArgNames({ "channels", "packages" });
    for (auto shape : { std::make_pair(1, 1), std::make_pair(8, 1), std::make_pair(1, 100),
                 std::make_pair(8, 10) })
        benchmark->Args({ shape.first, shape.second });
}

} // namespace

BENCHMARK(fromMemory)->Apply(frameShapes)->Unit(benchmark::kMillisecond);
BENCHMARK(throughPty)->Apply(frameShapes)->Unit(benchmark::kMillisecond)->UseRealTime();
