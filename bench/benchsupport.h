#pragma once

#include "channelmanager.h"
#include "framebuffer.h"
#include "ptypair.h"
#include "readerrig.h"
#include "sequentialdevice.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>

#include <benchmark/benchmark.h>

// What the decoder benchmarks share: the input's size and end, and the two ways of feeding a
// reader rig (in-memory arrivals, a real pseudo-terminal).
namespace benchsupport {

constexpr int InputBytes = 4 * 1024 * 1024;
constexpr int ArrivalBytes = 4096;
// The last sample of every input, so that the end of the input shows in the rings.
constexpr double EndMarker = 30000;

/// The channel manager of a benchmark's rig holds the plot's default 1000 samples.
constexpr unsigned NumOfSamples = 1000;

/// The last sample of the last channel is EndMarker.
inline bool endReached(const ChannelManager &channels)
{
    const FrameBuffer *last = channels.channelBuffer(channels.numOfChannels() - 1);
    return last->sample(last->size() - 1) == EndMarker;
}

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
        if (!endReached(rig.channels)) {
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
    if (pty.openPort(port) != PtyPair::PortOpen) {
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
        while (!endReached(rig.channels) && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!endReached(rig.channels)) {
            state.SkipWithError("input not decoded to its end");
            break;
        }
    }
    state.SetBytesProcessed(qint64(state.iterations()) * data.size());
}

} // namespace benchsupport
