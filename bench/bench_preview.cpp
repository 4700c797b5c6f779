// The preview's cost per displayed frame, with the simulated cards in this very process, its
// share of a core while one card draws the program's default figure, and the cost that
// publishing adds to the simulator's Pelox_SendFrame.

#include "FrameBuilder.h"
#include "PeloxSim.h"
#include "PreviewWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <vector>

namespace {

std::vector<FramePoint> figure(int halfLength, int pointsWanted)
{
    std::vector<FramePoint> points(PELOX_MAX_POINTS);
    double winkel = 0;
    int32_t last = -1;
    FrameBuilder::BuildFrame(halfLength, 100, {255, 64, 0}, winkel, points.data(), last);
    // A longer frame repeats the figure, as a frame of that many points would.
    for (int i = last + 1; i < pointsWanted; ++i)
        points[size_t(i)] = points[size_t(i % (last + 1))];
    points.resize(size_t(pointsWanted));
    return points;
}

void openAndFeed(int cards, int points, int rate)
{
    PeloxSim_Reset();
    const auto frame = figure(10000, points);
    for (int n = 1; n <= cards; ++n) {
        const int32_t handle = Pelox_OpenDevice(n, 0);
        Pelox_SendFrame(handle, frame.data(), points, rate, 0, 0);
    }
}

void previewRounds(benchmark::State &state, int cards, int points, int rate)
{
    openAndFeed(cards, points, rate);
    PreviewWindow window;
    window.resize(800, 600);
    QImage target(window.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        window.step();
        window.render(&target);
    }
    state.counters["fps_possible"]
        = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cards_shown"] = window.visibleCards();
}

void BM_PreviewTenCards402(benchmark::State &state)
{
    previewRounds(state, 10, 402, 5000);
}

void BM_PreviewOneCard20001At100k(benchmark::State &state)
{
    previewRounds(state, 1, 20001, 100000);
}

double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The program's defaults: one red line of 402 points at 5000 points per second, a new frame
// every 500 ms, which the card draws again and again in between. The preview runs its own event
// loop, shown, for 10 s; the share is its CPU time (the two sends a second included) per second.
void BM_PreviewCpuOneLine2fps(benchmark::State &state)
{
    PeloxSim_Reset();
    const int32_t handle = Pelox_OpenDevice(1, 0);
    std::vector<FramePoint> points(PELOX_MAX_POINTS);
    double winkel = 0;
    const auto send = [&] {
        int32_t last = -1;
        FrameBuilder::BuildFrame(10000, 100, {255, 0, 0}, winkel, points.data(), last);
        Pelox_SendFrame(handle, points.data(), last + 1, 5000, 0, 0);
    };
    PreviewWindow window;
    window.show();
    QTimer sender;
    QObject::connect(&sender, &QTimer::timeout, &window, send);
    send();
    sender.start(500);
    double share = 0;
    for (auto _ : state) {
        QEventLoop settle; // the window shown and the first frames drawn
        QTimer::singleShot(1000, &settle, &QEventLoop::quit);
        settle.exec();
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        share = (cpuSeconds() - cpuBefore) / (double(wall.nsecsElapsed()) / 1e9);
    }
    state.counters["cpu_share_pct"] = 100 * share;
    Pelox_CloseDevice(handle);
}

// Each round starts a new frame at once (stop, then send), which is when a frame is published.
void BM_SimSendFrame402(benchmark::State &state)
{
    PeloxSim_Reset();
    const auto frame = figure(10000, 402);
    const int32_t handle = Pelox_OpenDevice(1, 0);
    for (auto _ : state) {
        Pelox_StopFrame(handle);
        benchmark::DoNotOptimize(Pelox_SendFrame(handle, frame.data(), 402, 30000, 0, 0));
    }
}

} // namespace

BENCHMARK(BM_PreviewTenCards402)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PreviewOneCard20001At100k)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SimSendFrame402)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PreviewCpuOneLine2fps)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    // The block is this process's own; PELOX_SIM_SHM=off measures the simulator unpublished.
    const std::string name = "/pelox-bench-" + std::to_string(getpid());
    if (qgetenv("PELOX_SIM_SHM") != "off")
        qputenv("PELOX_SIM_SHM", QByteArray::fromStdString(name));
    qputenv("PELOX_SIM_CARDS", "10");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shm_unlink(name.c_str());
    return 0;
}
