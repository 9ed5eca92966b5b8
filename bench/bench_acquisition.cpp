// Speed of the acquisition core: appending blocks to a channel ring (with its extent), splitting
// blocks into the channel rings, and writing record lines.
//
// Targets: per-block time at capacity 1,000,000 within 2x of capacity 1,000 for blocks of 1 and
// 10 samples (the extent costs O(block), not O(capacity)); the buffered recorder formats and
// writes at least 5 million values per second of 8 channels, integer-valued or fractional.

#include "channelmanager.h"
#include "datarecorder.h"
#include "framebuffer.h"

#include <QRectF>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

// A noisy sine: extremes come and go as the ring turns, as with real signals.
std::vector<double> signal(size_t length)
{
    std::vector<double> values(length);
    quint32 noise = 12345;
    for (size_t i = 0; i < length; i++) {
        noise = noise * 1664525u + 1013904223u;
        values[i] = std::sin(i * 0.001) * 100 + (noise >> 24) / 25.6;
    }
    return values;
}

// Runs through a long signal block by block, so that the ring sees fresh values each time.
class BlockSource
{
public:
    explicit BlockSource(size_t blockSize)
        : m_blockSize(blockSize),
          m_values(signal(std::max<size_t>(blockSize * 64, 1 << 20)))
    { }

    double *next()
    {
        if (m_offset + m_blockSize > m_values.size())
            m_offset = 0;
        double *block = m_values.data() + m_offset;
        m_offset += m_blockSize;
        return block;
    }

private:
    size_t m_blockSize;
    std::vector<double> m_values;
    size_t m_offset = 0;
};

void capacitiesAndBlocks(benchmark::internal::Benchmark *bench)
{
    bench->ArgNames({ "capacity", "block" });
    for (int capacity : { 1000, 100000, 1000000 })
        for (int block : { 1, 10, 1000 })
            bench->Args({ capacity, block });
}

void BM_FrameBufferAddSamples(benchmark::State &state)
{
    const quint64 capacity = state.range(0);
    const size_t block = state.range(1);
    FrameBuffer buffer(capacity);
    BlockSource source(block);
    // Fill the ring once, so that every measured block replaces old samples.
    for (quint64 i = 0; i < capacity; i += block)
        buffer.addSamples(source.next(), block);

    // The plot asks for the extent once per frame: here after every 10,000 samples, about
    // what a frame sees of a fast line.
    const size_t blocksPerFrame = std::max<size_t>(1, 10000 / block);
    size_t blocks = 0;
    for (auto _ : state) {
        buffer.addSamples(source.next(), block);
        if (++blocks == blocksPerFrame) {
            blocks = 0;
            QRectF rect = buffer.boundingRect();
            benchmark::DoNotOptimize(rect);
        }
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(BM_FrameBufferAddSamples)->Apply(capacitiesAndBlocks);

void BM_ChannelManagerAddData(benchmark::State &state)
{
    const unsigned capacity = state.range(0);
    const unsigned block = state.range(1);
    ChannelManager manager(1, capacity);
    BlockSource source(block);
    for (unsigned i = 0; i < capacity; i += block)
        manager.addData(source.next(), block);

    for (auto _ : state)
        manager.addData(source.next(), block);
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(BM_ChannelManagerAddData)->Apply(capacitiesAndBlocks);

// One line of four channels per block, as the ASCII reader delivers them.
void BM_DataRecorderLines(benchmark::State &state)
{
    const unsigned channels = 4;
    QTemporaryDir dir;
    DataRecorder recorder;
    recorder.disableBuffering = state.range(0) != 0;
    if (!recorder.startRecording(dir.filePath("bench.txt"), ",", { "a", "b", "c", "d" })) {
        state.SkipWithError("cannot open the record file");
        return;
    }
    BlockSource source(channels);
    for (auto _ : state)
        recorder.addData(source.next(), channels, channels);
    recorder.stopRecording();
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items are lines");
}
BENCHMARK(BM_DataRecorderLines)->ArgName("unbuffered")->Arg(0)->Arg(1);

// Buffered recording of 8 channels to a real file, in blocks of one line (the ASCII reader) or
// of 512 lines (a binary reader's arrival), of samples as integer formats give them (up to 32
// bits, every one exact) or of fractional doubles (17 significant digits mostly).
void BM_DataRecorderValues(benchmark::State &state)
{
    const unsigned channels = 8;
    const bool fractional = state.range(0) != 0;
    const unsigned samplesPerChannel = state.range(1);
    const unsigned blockSize = channels * samplesPerChannel;

    std::vector<double> values = signal(blockSize * 64);
    if (!fractional) {
        quint32 noise = 987654321;
        for (double &value : values) {
            noise = noise * 1664525u + 1013904223u;
            // Mostly small counts, some of the full 32-bit range.
            value = (noise & 0xF) == 0 ? double(noise) : double(noise >> 16);
        }
    }

    QTemporaryDir dir;
    DataRecorder recorder;
    if (!recorder.startRecording(dir.filePath("bench.txt"), ",", {})) {
        state.SkipWithError("cannot open the record file");
        return;
    }
    size_t offset = 0;
    for (auto _ : state) {
        recorder.addData(values.data() + offset, blockSize, channels);
        offset = (offset + blockSize) % values.size();
    }
    recorder.stopRecording();
    if (recorder.hasFailed())
        state.SkipWithError("writing the record file failed");
    state.SetItemsProcessed(state.iterations() * blockSize);
    state.SetLabel("items are values");
}
BENCHMARK(BM_DataRecorderValues)
        ->ArgNames({ "fractional", "samples" })
        ->Args({ 0, 1 })
        ->Args({ 0, 512 })
        ->Args({ 1, 1 })
        ->Args({ 1, 512 });

} // namespace
