// The preview's cost per displayed frame, with the simulated cards in this very process, its
// share of a core while one card draws the program's default figure, its reading's share of a
// core while ten slots change under it all the time, and the cost that publishing adds to the
// simulator's Pelox_SendFrame.

#include "FrameBuilder.h"
#include "PeloxSim.h"
#include "PreviewWindow.h"
#include "SharedCards.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <unistd.h>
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

std::vector<int32_t> openAndFeed(int cards, const std::vector<FramePoint> &frame, int rate)
{
    PeloxSim_Reset();
    std::vector<int32_t> handles;
    for (int n = 1; n <= cards; ++n) {
        handles.push_back(Pelox_OpenDevice(n, 0));
        Pelox_SendFrame(handles.back(), frame.data(), int32_t(frame.size()), rate, 0, 0);
    }
    return handles;
}

// rating: 0 draws the cards' points, else the path of scanners of that rating. freshFrames:
// every card gets a new frame before each round (stop, then send: drawn at once; not timed), so
// that the scanners' path is worked out anew for every displayed frame.
void previewRounds(benchmark::State &state, int cards, int points, int rate, int rating = 0,
                   bool freshFrames = false)
{
    auto frame = figure(10000, points);
    const std::vector<int32_t> handles = openAndFeed(cards, frame, rate);
    PreviewWindow window;
    window.resize(800, 600);
    window.setRating(0, rating);
    QImage target(window.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        if (freshFrames) {
            state.PauseTiming();
            frame[0].x = uint16_t(frame[0].x ^ 1); // another frame, not the same again
            for (const int32_t handle : handles) {
                Pelox_StopFrame(handle);
                Pelox_SendFrame(handle, frame.data(), points, rate, 0, 0);
            }
            state.ResumeTiming();
        }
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

// The projector view: what scanners rated 30K draw of the same frames.
void BM_PreviewTenCards402Scanner30K(benchmark::State &state)
{
    previewRounds(state, 10, 402, 5000, 30000);
}

// The same, with a new frame on every card before each displayed frame.
void BM_PreviewTenCards402Scanner30KNewFrames(benchmark::State &state)
{
    previewRounds(state, 10, 402, 5000, 30000, true);
}

void BM_PreviewOneCard20001At100k(benchmark::State &state)
{
    previewRounds(state, 1, 20001, 100000);
}

// The largest frame at the fastest rate, as scanners rated 30K draw it: four positions a point.
void BM_PreviewOneCard20001At100kScanner30K(benchmark::State &state)
{
    previewRounds(state, 1, 20001, 100000, 30000);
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

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Ten cards, each with a 20001-point frame drawing and another waiting, whose slots a faulty
// writer changes all the time: every 50 us a new sequence count and new serials, so that no
// copy of the points ever reads whole. The preview's reading (SharedCards::refresh, 30 rounds a
// second as the window runs it) keeps its last good frames; the share is that thread's CPU
// time per second, the writer's own apart.
void BM_PreviewReadTenChurningSlots(benchmark::State &state)
{
    PeloxSim_Reset();
    const auto frame = figure(10000, PELOX_MAX_POINTS);
    std::vector<int32_t> handles;
    for (int n = 1; n <= PeloxShm::Cards; ++n) {
        handles.push_back(Pelox_OpenDevice(n, 0));
        Pelox_SendFrame(handles.back(), frame.data(), PELOX_MAX_POINTS, 100000, 0, 0);
        Pelox_SendFrame(handles.back(), frame.data(), PELOX_MAX_POINTS, 100000, 0, 0);
    }
    const std::string name = PeloxShm::DefaultName();
    const int f = shm_open(name.c_str(), O_RDWR, 0);
    void *memory = f >= 0
        ? mmap(nullptr, sizeof(PeloxShm::Block), PROT_READ | PROT_WRITE, MAP_SHARED, f, 0)
        : MAP_FAILED;
    if (memory == MAP_FAILED) {
        state.SkipWithError("the simulator's block cannot be mapped");
        return;
    }
    auto *block = static_cast<PeloxShm::Block *>(memory);
    SharedCards shared(name);
    shared.refresh(); // the last good frames, before the slots start changing
    std::atomic<bool> churning {true};
    std::thread writer([&] {
        while (churning.load()) {
            for (PeloxShm::CardSlot &slot : block->cards) {
                slot.sequence.fetch_add(2);
                slot.frames[0].serial.fetch_add(1);
                slot.frames[1].serial.fetch_add(1);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    double share = 0;
    for (auto _ : state) {
        constexpr auto Round = std::chrono::milliseconds(33);
        const auto start = std::chrono::steady_clock::now();
        const double cpuBefore = threadCpuSeconds();
        int rounds = 0;
        for (auto next = start; next < start + std::chrono::seconds(5); next += Round) {
            std::this_thread::sleep_until(next);
            shared.refresh();
            ++rounds;
        }
        const double wall
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        share = (threadCpuSeconds() - cpuBefore) / wall;
        state.counters["rounds"] = rounds;
    }
    churning = false;
    writer.join();
    state.counters["cpu_share_pct"] = 100 * share;
    int kept = 0; // cards that still show their last good frame
    for (int n = 1; n <= PeloxShm::Cards; ++n)
        kept += shared.card(n).frames[0].view.count == PELOX_MAX_POINTS;
    state.counters["cards_kept"] = kept;
    munmap(memory, sizeof(PeloxShm::Block));
    close(f);
    for (int32_t handle : handles)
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
BENCHMARK(BM_PreviewTenCards402Scanner30K)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PreviewTenCards402Scanner30KNewFrames)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PreviewOneCard20001At100k)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PreviewOneCard20001At100kScanner30K)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SimSendFrame402)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PreviewCpuOneLine2fps)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PreviewReadTenChurningSlots)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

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
