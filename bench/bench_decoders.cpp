// Bytes per second that the binary stream and ASCII readers decode into the channel manager,
// from an in-memory device (4 KiB arrivals, as a serial port delivers them) and through a
// real pseudo-terminal read by QSerialPort.
#include "asciireader.h"
#include "binarystreamreader.h"
#include "channelmanager.h"
#include "datarecorder.h"
#include "framebuffer.h"
#include "numberformatbox.h"
#include "ptypair.h"
#include "sequentialdevice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QSpinBox>

#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int InputBytes = 4 * 1024 * 1024;
constexpr int ArrivalBytes = 4096;
constexpr double EndMarker = 30000;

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

// A reader wired to a channel manager of the plot's default 1000 samples.
template <typename Reader>
struct Rig
{
    Rig(QIODevice *device, unsigned numOfChannels) : reader(device, &channels, &recorder)
    {
        QObject::connect(&reader, &AbstractReader::numOfChannelsChanged, &channels,
                &ChannelManager::setNumOfChannels);
        configure(reader, numOfChannels);
        channels.setNumOfChannels(numOfChannels);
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
    Reader reader;
};

template <typename Reader>
void fromMemory(benchmark::State &state)
{
    const auto numOfChannels = unsigned(state.range(0));
    const QByteArray data = input<Reader>(numOfChannels);
    SequentialDevice device;
    Rig<Reader> rig(&device, numOfChannels);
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

template <typename Reader>
void throughPty(benchmark::State &state)
{
    const auto numOfChannels = unsigned(state.range(0));
    const QByteArray data = input<Reader>(numOfChannels);
    PtyPair pty;
    QSerialPort port;
    port.setPortName(pty.portPath());
    if (!pty.isOpen() || !port.open(QIODevice::ReadWrite)) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    Rig<Reader> rig(&port, numOfChannels);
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

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
