#pragma once

#include "abstractreader.h"
#include "channelmanager.h"
#include "datarecorder.h"
#include "framebuffer.h"
#include "ptypair.h"
#include "sequentialdevice.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QSerialPort>

#include <benchmark/benchmark.h>

// What the decoder benchmarks share: a reader wired to a channel manager, the two ways of
// feeding it (in-memory arrivals, a real pseudo-terminal) and the program's main().
namespace benchsupport {

constexpr int InputBytes = 4 * 1024 * 1024;
constexpr int ArrivalBytes = 4096;
// The last sample of every input, so that the end of the input shows in the rings.
constexpr double EndMarker = 30000;

/// A reader wired to a channel manager of the plot's default 1000 samples; the benchmark's
/// rig derives from it, configures the reader and enables it.
template <typename Reader>
struct ReaderRig
{
    explicit ReaderRig(QIODevice *device) : reader(device, &channels, &recorder)
    {
        QObject::connect(&reader, &AbstractReader::numOfChannelsChanged, &channels,
                &ChannelManager::setNumOfChannels);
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

/// Decodes `data` from an in-memory device in ArrivalBytes arrivals, once per iteration.
template <typename Rig>
void decodeFromMemory(benchmark::State &state, const QByteArray &data, unsigned numOfChannels)
{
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

/// Decodes `data` written to a pseudo-terminal and read by QSerialPort, once per iteration.
template <typename Rig>
void decodeThroughPty(benchmark::State &state, const QByteArray &data, unsigned numOfChannels)
{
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

/// The body of main(): the readers' settings widgets need a QApplication.
inline int runBenchmarks(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

} // namespace benchsupport
