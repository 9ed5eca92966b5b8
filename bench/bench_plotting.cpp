// Speed of the live plot: asking for a replot (once per data block) and painting a frame.
//
// Targets: a replot request under 1 us, sustained while the event loop runs; a painted frame of
// 8 curves x 1,000,000 samples on a 1000 x 600 canvas under 20 ms, of 8 x 100,000 under 10 ms,
// both for a smooth signal and for noise that spans the whole height in every pixel column.
// A snapshot of 2 samples x 2,000 channels opens and closes its plot well under 1 s each.

#include "channelinfomodel.h"
#include "channelmanager.h"
#include "plot.h"
#include "plotmanager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

namespace {

enum Signal { Smooth, Noise };

// The live setup of the main window: a plot area with one curve per channel ring.
class LivePlot
{
public:
    LivePlot(unsigned channels, unsigned samples, Signal signal = Smooth)
        : m_channels(channels, samples),
          m_manager(&m_area, m_channels.infoModel())
    {
        std::vector<double> block(size_t(channels) * samples);
        quint32 noise = 12345;
        for (unsigned c = 0; c < channels; c++) {
            for (unsigned i = 0; i < samples; i++) {
                double &value = block[size_t(c) * samples + i];
                if (signal == Noise) {
                    value = quint32(i * 2654435761u) % 1000;
                } else {
                    noise = noise * 1664525u + 1013904223u;
                    value = std::sin(i * 0.0003 + c) * 100 + (noise >> 24) / 12.8 + c * 50;
                }
            }
        }
        m_channels.addData(block.data(), block.size());
        for (unsigned c = 0; c < channels; c++)
            m_manager.addCurve(m_channels.channelName(c), m_channels.channelBuffer(c));
        m_manager.onNumOfSamplesChanged(samples);
        m_area.show();
        m_area.resize(1000, 600);
        QApplication::processEvents();
        // The canvas gets its size from the plot's layout: make it 1000 x 600.
        QWidget *canvas = plot()->canvas();
        m_area.resize(
                m_area.width() + 1000 - canvas->width(), m_area.height() + 600 - canvas->height());
        QApplication::processEvents();
    }

    Plot *plot() const { return m_area.findChild<Plot *>(); }
    PlotManager &manager() { return m_manager; }
    ChannelManager &channels() { return m_channels; }

private:
    QWidget m_area;
    ChannelManager m_channels;
    PlotManager m_manager;
};

// One replot request per decoded block, with an event loop pass after every 100 blocks (a
// port delivers many lines per read): the figure includes the replots the loop then runs.
void BM_ReplotRequest(benchmark::State &state)
{
    LivePlot live(8, 1000);
    double sample[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    int pending = 0;
    for (auto _ : state) {
        live.channels().addData(sample, 8);
        live.manager().replot();
        if (++pending == 100) {
            pending = 0;
            QApplication::processEvents();
        }
    }
    state.counters["requests/s"] =
            benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplotRequest);

// For comparison: recomputing the axes at every request, as a direct QwtPlot::replot does.
void BM_ImmediateReplot(benchmark::State &state)
{
    LivePlot live(8, 1000);
    double sample[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    int pending = 0;
    for (auto _ : state) {
        live.channels().addData(sample, 8);
        live.plot()->replot();
        if (++pending == 100) {
            pending = 0;
            QApplication::processEvents();
        }
    }
    state.counters["requests/s"] =
            benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImmediateReplot);

// The request alone, as a block that arrives before the next pass of the loop sees it.
void BM_ReplotRequestOnly(benchmark::State &state)
{
    LivePlot live(8, 1000);
    for (auto _ : state)
        live.manager().replot();
    QApplication::processEvents();
}
BENCHMARK(BM_ReplotRequestOnly);

// A whole frame: axes recomputed and the canvas painted at once. The third argument picks the
// signal: 0 a smooth one, 1 noise.
void BM_PaintFrame(benchmark::State &state)
{
    const Signal signal = state.range(2) ? Noise : Smooth;
    LivePlot live(state.range(0), state.range(1), signal);
    Plot *plot = live.plot();
    QWidget *canvas = plot->canvas();
    state.counters["canvas width"] = canvas->width();
    state.counters["canvas height"] = canvas->height();
    for (auto _ : state) {
        plot->replot();
        canvas->repaint();
    }
    state.SetLabel(std::to_string(state.range(0)) + " x " + std::to_string(state.range(1))
            + (signal == Noise ? " noise" : " smooth"));
}
BENCHMARK(BM_PaintFrame)
        ->ArgsProduct({ { 1, 8 }, { 1000, 100000, 1000000 }, { 0, 1 } })
        ->Unit(benchmark::kMillisecond);

// The plot of a snapshot window over a wide snapshot (as a CSV file of 2 rows and many columns
// gives): its curves added and the first frame painted, then the whole plot deleted, as when the
// window closes. Zoomed in as far as 2 samples are, every curve carries symbols.
void BM_WideSnapshotPlot(benchmark::State &state)
{
    const int columns = int(state.range(0));
    ChannelInfoModel model(columns);
    double openSeconds = 0, closeSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto area = std::make_unique<QWidget>();
        auto manager = std::make_unique<PlotManager>(area.get(), &model);
        for (int c = 0; c < columns; c++)
            manager->addCurve(model.name(c), QVector<QPointF>{ { 0, double(c) }, { 1, -c / 2.0 } });
        area->resize(1000, 600);
        area->show();
        manager->replotNow();
        openSeconds += clock.nsecsElapsed() / 1e9;

        clock.restart();
        manager.reset();
        area.reset();
        closeSeconds += clock.nsecsElapsed() / 1e9;
    }
    state.counters["open_s"] = benchmark::Counter(openSeconds, benchmark::Counter::kAvgIterations);
    state.counters["close_s"] =
            benchmark::Counter(closeSeconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WideSnapshotPlot)
        ->Arg(500)
        ->Arg(1000)
        ->Arg(2000)
        ->Arg(10000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

} // namespace
