// Time and memory to take, save and load a snapshot of 8 channels x 1,000,000 samples.
// Goal: each under 2 s, and no copy of the channel data beyond the snapshot itself.
// Counters: data_MB is the size of the snapshot's points, peak_MB the growth of the process's
// peak resident memory during one operation (so peak_MB close to data_MB means no extra copy).

#include "channelmanager.h"
#include "snapshot.h"
#include "snapshotmanager.h"

#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

const unsigned numOfChannels = 8;
const unsigned numOfSamples = 1000000;

/// Resident memory in kB from /proc/self/status ("VmRSS" or the peak "VmHWM").
long statusKb(const std::string &key)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == key + ":") {
            long kb = 0;
            status >> kb;
            return kb;
        }
    }
    return 0;
}

/// Measures the growth of the peak resident memory from construction to `peakMb()`.
class PeakMemory
{
public:
    PeakMemory()
    {
        malloc_trim(0); // freed memory kept by the allocator would hide new allocations
        std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak to the current size
        base = statusKb("VmRSS");
    }
    double peakMb() const { return (statusKb("VmHWM") - base) / 1024.0; }

private:
    long base;
};

double dataMb()
{
    return double(numOfChannels) * numOfSamples * sizeof(QPointF) / (1024.0 * 1024.0);
}

/// Integer samples as from an ADC (kind 0) or arbitrary doubles (kind 1).
void fillChannels(ChannelManager &channels, int kind)
{
    std::vector<double> block(size_t(numOfChannels) * numOfSamples);
    for (size_t i = 0; i < block.size(); i++) {
        const double phase = double(i % numOfSamples) / 1000.0 + double(i / numOfSamples);
        block[i] = kind == 0 ? std::floor(32767 * std::sin(phase)) : std::sin(phase) * 3.3;
    }
    channels.addData(block.data(), unsigned(block.size()));
}

struct Fixture
{
    explicit Fixture(int kind) : channels(numOfChannels, numOfSamples), manager(&window, &channels)
    {
        fillChannels(channels, kind);
    }
    QMainWindow window;
    ChannelManager channels;
    SnapshotManager manager;
    QTemporaryDir dir;
};

void BM_TakeSnapshot(benchmark::State &state)
{
    Fixture fixture(0);
    double peak = 0;
    for (auto _ : state) {
        PeakMemory memory;
        std::unique_ptr<Snapshot> snapshot(fixture.manager.makeSnapshot());
        benchmark::DoNotOptimize(snapshot->data.constData());
        peak = std::max(peak, memory.peakMb());
    }
    state.counters["data_MB"] = dataMb();
    state.counters["peak_MB"] = peak;
}

void BM_SaveSnapshot(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    std::unique_ptr<Snapshot> snapshot(fixture.manager.makeSnapshot());
    const QString fileName = fixture.dir.filePath("bench.csv");
    double peak = 0;
    for (auto _ : state) {
        PeakMemory memory;
        snapshot->save(fileName);
        peak = std::max(peak, memory.peakMb());
    }
    if (!snapshot->isSaved()) {
        state.SkipWithError("save failed");
    }
    state.counters["file_MB"] = QFile(fileName).size() / (1024.0 * 1024.0);
    state.counters["peak_MB"] = peak;
}

void BM_LoadSnapshot(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    const QString fileName = fixture.dir.filePath("bench.csv");
    {
        std::unique_ptr<Snapshot> snapshot(fixture.manager.makeSnapshot());
        snapshot->save(fileName);
    }
    // The channel buffers are not needed any more: only the loaded snapshot counts.
    fixture.channels.setNumOfSamples(1);
    double peak = 0;
    for (auto _ : state) {
        PeakMemory memory;
        QMetaObject::invokeMethod(
                &fixture.manager, "loadSnapshotFromFile", Q_ARG(QString, fileName));
        peak = std::max(peak, memory.peakMb());
        state.PauseTiming();
        if (fixture.manager.isAllSaved()) {
            state.SkipWithError("load failed");
        }
        QMetaObject::invokeMethod(&fixture.manager, "clearSnapshots");
        state.ResumeTiming();
    }
    state.counters["data_MB"] = dataMb();
    state.counters["peak_MB"] = peak;
}

} // namespace

BENCHMARK(BM_TakeSnapshot)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SaveSnapshot)
        ->ArgName("doubles")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2);
BENCHMARK(BM_LoadSnapshot)
        ->ArgName("doubles")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2);
