// Replot time of the plot panel for a 1024-channel spectrum and for ten
// spectra overlaid on one plot, and the drawings one live update costs. Run
// with QT_QPA_PLATFORM=offscreen.
#include "GraphPanel.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

QVector<double> spectrum(int channels, int seed)
{
    QVector<double> y(channels);
    for (int i = 0; i < channels; ++i)
        y[i] = 1000.0 * std::exp(-i / 300.0) + 400.0 * std::exp(-std::pow((i - 220 - seed * 7) / 6.0, 2)) + (i * 7919 + seed) % 13;
    return y;
}

QVector<double> channels(int n)
{
    QVector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = i;
    return x;
}

void BM_ReplotSpectrum(benchmark::State& state)
{
    GraphPanel panel;
    panel.resize(1000, 400);
    panel.show();
    panel.setMode(2);
    panel.setData(channels(1024), spectrum(1024, 0));
    for (auto _ : state)
        panel.plot()->replot(QCustomPlot::rpImmediateRefresh);
}
BENCHMARK(BM_ReplotSpectrum)->Unit(benchmark::kMillisecond);

// One live update as the windows make it: setData draws the plot itself, so
// a caller that replotted after it drew twice. "replots_per_update" counts the
// drawings (1 expected); the pending paint is delivered inside the loop.
void BM_SetDataDrawsOnce(benchmark::State& state)
{
    GraphPanel panel;
    panel.resize(1000, 400);
    panel.show();
    const QVector<double> x = channels(1024);
    const QVector<double> y = spectrum(1024, 1);
    int replots = 0;
    QObject::connect(panel.plot(), &QCustomPlot::afterReplot, [&replots] { ++replots; });
    for (auto _ : state) {
        panel.setData(x, y);
        QCoreApplication::processEvents();
    }
    state.counters["replots_per_update"] = double(replots) / double(state.iterations());
}
BENCHMARK(BM_SetDataDrawsOnce)->Unit(benchmark::kMillisecond);

void BM_ReplotTenOverlaid(benchmark::State& state)
{
    GraphPanel panel;
    panel.resize(1000, 400);
    panel.show();
    const QVector<double> x = channels(1024);
    panel.setData(x, spectrum(1024, 0));
    QCustomPlot* plot = panel.plot();
    for (int s = 1; s < 10; ++s) {
        QCPGraph* g = (s == 1) ? plot->graph(1) : plot->addGraph();
        g->setData(x, spectrum(1024, s), true);
        g->setPen(QPen(QColor::fromHsv(s * 36, 200, 220), 1));
    }
    for (auto _ : state)
        plot->replot(QCustomPlot::rpImmediateRefresh);
}
BENCHMARK(BM_ReplotTenOverlaid)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
