// Bytes per second that the framed reader decodes into the channel manager, from an in-memory
// device (4 KiB arrivals, as a serial port delivers them) and through a real pseudo-terminal
// read by QSerialPort. Frames: start AA BB, size byte, int16 samples, checksum byte.
#include "channelmanager.h"
#include "datarecorder.h"
#include "framebuffer.h"
#include "framedreader.h"
#include "ptypair.h"
#include "sequentialdevice.h"
#include "settingnames.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int InputBytes = 4 * 1024 * 1024;
constexpr int ArrivalBytes = 4096;
constexpr double EndMarker = 30000;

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

// A framed reader wired to a channel manager of the plot's default 1000 samples.
struct Rig
{
    Rig(QIODevice *device, unsigned numOfChannels) : reader(device, &channels, &recorder)
    {
        QObject::connect(&reader, &AbstractReader::numOfChannelsChanged, &channels,
                &ChannelManager::setNumOfChannels);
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

    void clear()
    {
        for (unsigned c = 0; c < channels.numOfChannels(); ++c)
            channels.channelBuffer(c)->clear();
    }

    bool endReached() const
    {
        const FrameBuffer *last = channels.channelBuffer(channels.numOfChannels() - 1);
        return last->sample(last->size() - 1) == EndMarker;
    }

    ChannelManager channels{ 1, 1000 };
    DataRecorder recorder;
    FramedReader reader;
};

void fromMemory(benchmark::State &state)
{
    const auto numOfChannels = unsigned(state.range(0));
    const QByteArray data = framedInput(numOfChannels, unsigned(state.range(1)));
    SequentialDevice device;
    Rig rig(&device, numOfChannels);
    for (auto _ : state) {
        rig.clear();
        for (int pos = 0; pos < data.size(); pos += ArrivalBytes)
            device.feed(data.mid(pos, ArrivalBytes));
        if (!rig.endReached()) {
            state.SkipWithError("input not decoded to its end");
            break;
        }
    }
    state.SetBytesProcessed(qint64(state.iterations()) * data.size());
}

void throughPty(benchmark::State &state)
{
    const auto numOfChannels = unsigned(state.range(0));
    const QByteArray data = framedInput(numOfChannels, unsigned(state.range(1)));
    PtyPair pty;
    QSerialPort port;
    port.setPortName(pty.portPath());
    if (!pty.isOpen() || !port.open(QIODevice::ReadWrite)) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    Rig rig(&port, numOfChannels);
    for (auto _ : state) {
        rig.clear();
        if (!pty.write(data)) {
            state.SkipWithError("writing to the pseudo-terminal failed");
            break;
        }
        QElapsedTimer timer;
        timer.start();
        while (!rig.endReached() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!rig.endReached()) {
            state.SkipWithError("input not decoded to its end");
            break;
        }
    }
    state.SetBytesProcessed(qint64(state.iterations()) * data.size());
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

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
