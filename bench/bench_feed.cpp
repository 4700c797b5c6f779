// How well the program keeps a card fed: the window's own handlers on the simulated cards,
// headless, for a few seconds per case. Prints one JSON object per run on standard output.
//
//   bench_feed CASE [SECONDS]     CASE: one of Cases below, startup, or wake
//
// wake: how late a sleep on the window's event loop (EventLoopSleep) ends, 5 ms sleeps for the
// time given, with the system's default wake-ups and then with prompt ones (PromptWake): the
// jitter the sparsam wait's margin must cover, and the CPU that each sleep and wake takes.
// fast8rec is fast8 with the recording on (--record), into a temporary folder. The sparsam
// cases run the window as --sparsam does. The 20001-point frames at 100000 pps are beyond the
// window's sliders: there a frame timer of the benchmark's own hands a fixed frame over with
// the tick's own wait and send (HandOverFrame), spinning or sleeping as the window would.
// Beside each share of a core goes the CPU per frame sent over the same span, and beside the
// frames the polls (Pelox_WaitForBuffer calls) per frame sent. sparsamfull402 and sparsamfail402
// are sparsam402 on a card that takes no frame after the second (Trouble): what such a card
// costs, which no frame is sent for.

#include "CallRecorder.h"
#include "EventLoopSleep.h"
#include "Form1.h"
#include "FrameBuilder.h"
#include "FrameTimer.h"
#include "Global.h"
#include "KernelTimer.h"
#include "LibraryControl.h"
#include "OutputTick.h"
#include "PeloxSim.h"
#include "Pelox_dll.h"
#include "ProcessUsage.h"
#include "PromptWake.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

QElapsedTimer processClock; // started first thing in main

using Waiting = Form1::Waiting;

// A card that will not take the frames, from the third on: one whose frames never end (the
// card's clock stands still), so that it has no room for ever; or one whose polls fail, its
// handle closed behind the program's back as a card whose cable came out.
enum class Trouble { None, Full, Failing };

struct Case
{
    const char *name;
    int timerMs;
    int scanRate;
    int halfLength; // the window's line length; 0: a fixed frame of FixedPoints
    bool switchCards = false;
    bool record = false;
    Waiting waiting = Waiting::Spin;
    Trouble trouble = Trouble::None;
};

constexpr int32_t FixedPoints = 20001;

const Case Cases[] = {
    {"defaults", 500, 5000, 10000},
    {"fast402", 1, 30000, 10000},
    {"fast8", 1, 32000, 150},
    {"fast8rec", 1, 32000, 150, false, true},
    {"twocards", 1, 30000, 10000, true},
    {"spin20001", 1, 100000, 0},
    {"sparsamdefaults", 500, 5000, 10000, false, false, Waiting::Sleep},
    {"sparsam402", 1, 30000, 10000, false, false, Waiting::Sleep},
    {"sparsam8", 1, 32000, 150, false, false, Waiting::Sleep},
    {"sparsam20001", 1, 100000, 0, false, false, Waiting::Sleep},
    {"sparsamfull402", 1, 30000, 10000, false, false, Waiting::Sleep, Trouble::Full},
    {"sparsamfail402", 1, 30000, 10000, false, false, Waiting::Sleep, Trouble::Failing},
};

// The simulator's counters, from the libpelox.so the program loaded.
struct Sim
{
    LibraryControl lib;
    int32_t (*stats)(int32_t, PeloxSimCardStats *) = nullptr;
    int32_t (*latencies)(int32_t, int64_t *, int32_t) = nullptr;
    int64_t (*now)() = nullptr;
    void (*useManualClock)(int32_t) = nullptr;
    Pelox_CloseDevice_Fn closeDevice = nullptr;

    bool load()
    {
        if (!lib.loaded())
            return false;
        stats = lib.function<decltype(stats)>("PeloxSim_GetCardStats");
        latencies = lib.function<decltype(latencies)>("PeloxSim_TakeHandoverLatencies");
        now = lib.function<decltype(now)>("PeloxSim_Now");
        useManualClock = lib.function<decltype(useManualClock)>("PeloxSim_UseManualClock");
        closeDevice = lib.function<decltype(closeDevice)>("Pelox_CloseDevice");
        return true;
    }
    PeloxSimCardStats card(int n) const
    {
        PeloxSimCardStats s {};
        stats(n, &s);
        return s;
    }
    std::vector<double> takeLatenciesMs(int n) const
    {
        std::vector<int64_t> ns(1 << 16);
        const int32_t got = latencies(n, ns.data(), int32_t(ns.size()));
        std::vector<double> ms;
        for (int32_t i = 0; i < got; ++i)
            ms.push_back(double(ns[size_t(i)]) / 1e6);
        return ms;
    }
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i
        = std::min(v.size() - 1, size_t(std::ceil(p / 100 * double(v.size()))) - (p > 0));
    return v[i];
}

// The CPU time of another process in nanoseconds, from the /proc/PID/schedstat file that
// PELOX_BENCH_SERVER_SCHEDSTAT names as this process opens it (its first field, the time on the
// CPU): under Wine, the Wine server's, which does much of a Windows program's waiting and waking
// for it, and is one thread. Negative when not asked for or not readable.
double serverCpuSeconds()
{
    const char *path = std::getenv("PELOX_BENCH_SERVER_SCHEDSTAT");
    if (!path || !*path)
        return -1;
    std::ifstream file(path);
    long long ns = -1;
    if (!(file >> ns) || ns < 0)
        return -1;
    return double(ns) / 1e9;
}

// The calls that reached the card library: the polls, and the frames it took. The recording,
// where it runs, sees every call as before.
class CallCount : public Pelox_dll::CallObserver
{
public:
    explicit CallCount(Pelox_dll::CallObserver *next)
        : next(next)
    { }
    void onCall(const Pelox_dll::CallRecord &call) override
    {
        if (call.entry == Pelox_dll::CallRecord::WaitForBuffer)
            ++polls;
        else if (call.entry == Pelox_dll::CallRecord::SendFrame && call.result >= 0)
            ++frames;
        if (next)
            next->onCall(call);
    }
    long long polls = 0;
    long long frames = 0;

private:
    Pelox_dll::CallObserver *next;
};

// This process's CPU, and the Wine server's where it is asked for, over a span of the run: shares
// of a core, and microseconds per frame sent meanwhile.
class UsageSpan
{
public:
    explicit UsageSpan(const CallCount &calls)
        : calls(calls)
    { }
    void begin()
    {
        wall.start();
        cpu = ProcessCpuSeconds();
        server = serverCpuSeconds();
        frames = calls.frames;
    }
    void end()
    {
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        cpu = ProcessCpuSeconds() - cpu;
        const double serverNow = serverCpuSeconds();
        server = server >= 0 && serverNow >= 0 ? serverNow - server : -1;
        frames = calls.frames - frames;
        cpuShare = cpu / seconds;
        serverShare = server >= 0 ? server / seconds : -1;
    }
    double cpuPerWall() const { return cpuShare; }
    double serverPerWall() const { return serverShare; } // negative: not asked for
    double cpuUsPerFrame() const { return perFrameUs(cpu); }
    double serverUsPerFrame() const { return perFrameUs(server); }

private:
    double perFrameUs(double seconds) const
    {
        return frames > 0 ? seconds * 1e6 / double(frames) : 0;
    }
    const CallCount &calls;
    QElapsedTimer wall;
    double cpu = 0, server = -1, cpuShare = 0, serverShare = -1;
    long long frames = 0;
};

// Posts an event every 10 ms and notes how long each one waited to run.
class UiProbe : public QObject
{
public:
    std::vector<double> delaysMs;
    UiProbe()
    {
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, this, [this] {
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
            posted.push_back(clock.nsecsElapsed());
        });
        clock.start();
    }
    void start() { timer.start(10); }
    void stop() { timer.stop(); }
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        if (!posted.empty()) {
            delaysMs.push_back(double(clock.nsecsElapsed() - posted.front()) / 1e6);
            posted.erase(posted.begin());
        }
        return true;
    }

private:
    QTimer timer;
    QElapsedTimer clock;
    std::vector<qint64> posted;
};

template<typename T> T *child(Form1 &form, const char *name)
{
    return form.findChild<T *>(QString::fromLatin1(name));
}

void click(Form1 &form, const char *name)
{
    child<QPushButton>(form, name)->click();
}

int runStartup()
{
    Form1 form;
    form.show();
    QTimer::singleShot(0, &form, [&] {
        std::printf("{\"case\":\"startup\",\"window_shown_ms\":%.1f,\"rss_kb\":%ld}\n",
                    double(processClock.nsecsElapsed()) / 1e6, PeakResidentKb());
        QCoreApplication::quit();
    });
    return QApplication::exec();
}

// The window's tick, for a frame it cannot build: the same wait and send, on a timer of its own.
class FixedFrameFeed
{
public:
    FixedFrameFeed(const Case &c, QObject *parent)
        : timer(parent)
    {
        for (int32_t i = 0; i < FixedPoints; ++i)
            FrameBuilder::WritePoint(Pelox_dll::Points[i], i * 3 % 65536, 32767, {255, 0, 0});
        wait.processEvents = [] { QCoreApplication::processEvents(); };
        if (c.waiting == Waiting::Sleep) {
            sleep = new EventLoopSleep(parent);
            wait.processEvents = [] { EventLoopSleep::processWaiting(); };
            wait.waitForEvents = [this](double ms) { sleep->sleep(ms); };
            if (sleep->napsPrecisely())
                wait.nap = [this](double ms) { sleep->nap(ms); };
            wait.forecast = &forecast;
            wait.margin = &margin;
            wait.nowMs = [this] {
                clock.Halt();
                return clock.RunTime();
            };
        }
        timer.setInterval(c.timerMs);
        QObject::connect(&timer, &FrameTimer::timeout, parent, [this, c] { tick(c); });
    }
    void start()
    {
        if (sleep)
            promptWake.hold();
        timer.start();
    }
    void stop()
    {
        timer.stop();
        promptWake.release();
    }

private:
    void tick(const Case &c)
    {
        Pelox_dll::PointIndex = FixedPoints - 1;
        Pelox_dll::ScanRate = c.scanRate;
        HandOverFrame(
            {winkel, buffer, buffer2}, [this] { return timer.isActive(); }, wait);
    }

    FrameTimer timer;
    EventLoopSleep *sleep = nullptr;
    RoomWait wait;
    RoomForecast forecast;
    WakeMargin margin;
    PromptWake promptWake;
    xTimer clock;
    double winkel = 0;
    int16_t buffer = 0;
    int32_t buffer2 = 0;
};

// Milliseconds each sleep of sleepMs ended late, for the time given.
std::vector<double> wakeLateness(EventLoopSleep &sleep, double sleepMs, double seconds)
{
    std::vector<double> late;
    QElapsedTimer clock;
    clock.start();
    while (double(clock.nsecsElapsed()) < seconds * 1e9) {
        const double dueMs = double(clock.nsecsElapsed()) / 1e6 + sleepMs;
        double nowMs = 0;
        while ((nowMs = double(clock.nsecsElapsed()) / 1e6) < dueMs)
            sleep.sleep(dueMs - nowMs);
        late.push_back(nowMs - dueMs);
    }
    return late;
}

int runWake(double seconds)
{
    EventLoopSleep sleep(nullptr);
    PromptWake prompt;
    for (const bool held : {false, true}) {
        if (held && !prompt.hold())
            std::fprintf(stderr, "bench_feed: the system refused prompt wake-ups\n");
        const double cpuSeconds = ProcessCpuSeconds();
        const auto late = wakeLateness(sleep, 5, seconds / 2);
        const double cpuUsPerWake
            = (ProcessCpuSeconds() - cpuSeconds) * 1e6 / double(std::max<size_t>(1, late.size()));
        std::printf("{\"case\":\"%s\",\"wakes\":%zu,\"late_p50_ms\":%.3f,\"late_p99_ms\":%.3f,"
                    "\"late_p999_ms\":%.3f,\"late_max_ms\":%.3f,\"cpu_us_per_wake\":%.1f,"
                    "\"kernel_timer\":%s}\n",
                    held ? "wake_prompt" : "wake_default", late.size(), percentile(late, 50),
                    percentile(late, 99), percentile(late, 99.9), percentile(late, 100),
                    cpuUsPerWake, KernelTimer().isAvailable() ? "true" : "false");
    }
    return 0;
}

// The frames a card took per second while it was the one fed, over the time it was fed. The card
// fed when the run began counts from the last frame before the run: whole periods, whatever the
// timer's phase when the run began and ended. A card chosen anew is idle: its first frame starts
// drawing at once and its second fills the waiting slot a tick later, so it counts from the
// choice with those two left out.
class FedRate
{
public:
    void beginUnderWay(const PeloxSimCardStats &s) { begin(s.framesAccepted, s.lastSendNs, 0); }
    void beginIdle(const PeloxSimCardStats &s, int64_t nowNs) { begin(s.framesAccepted, nowNs, 2); }
    void end(const PeloxSimCardStats &s)
    {
        if (fromNs < 0 || s.lastSendNs <= fromNs)
            return; // nothing sent meanwhile
        frames += double(s.framesAccepted - fromFrames - skip);
        ns += double(s.lastSendNs - fromNs);
    }
    // Per second; 0 before a whole period.
    double fps() const { return ns > 0 ? frames / ns * 1e9 : 0; }

private:
    void begin(int64_t atFrames, int64_t atNs, int64_t left)
    {
        fromFrames = atFrames;
        fromNs = atNs;
        skip = left;
    }
    int64_t fromFrames = 0, fromNs = -1, skip = 0;
    double frames = 0, ns = 0;
};

int runCase(const Case &c, double seconds)
{
    Sim sim;
    if (!sim.load()) {
        std::fprintf(stderr,
                     "bench_feed: the simulated card library is not on the library path "
                     "(LD_LIBRARY_PATH, on Windows PATH)\n");
        return 2;
    }
    CallRecorder recorder;
    const QString recording = QDir::temp().filePath(QStringLiteral("pelox-bench-feed.ild"));
    if (c.record) {
        std::string error;
        if (!recorder.open(recording.toStdString(), &error)) {
            std::fprintf(stderr, "bench_feed: %s\n", error.c_str());
            return 2;
        }
    }
    CallCount calls(c.record ? &recorder : nullptr);
    Pelox_dll::SetCallObserver(&calls);
    Form1 form(c.waiting);
    form.show();
    click(form, "Command1"); // search: opens both simulated cards
    FixedFrameFeed fixed(c, &form);
    if (c.halfLength > 0) {
        child<QScrollBar>(form, "HScroll1")->setValue(c.scanRate);
        child<QScrollBar>(form, "HScroll3")->setValue(c.halfLength);
        child<QScrollBar>(form, "HScroll2")->setValue(c.timerMs); // also starts the timer
        click(form, "Command3");
    } else {
        fixed.start();
    }
    // Wait for the first two frames, so that the run measures output that is under way: the
    // first goes to an idle card, and the second, one tick later, fills the slot that was free
    // since; counted, it would be a hand-over as long as the timer's period and a frame too many.
    const int64_t framesAtStart = sim.card(1).framesAccepted;
    QElapsedTimer firstFrames;
    firstFrames.start();
    while (sim.card(1).framesAccepted < framesAtStart + 2 && firstFrames.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);

    if (c.trouble == Trouble::Full)
        sim.useManualClock(1);
    if (c.trouble == Trouble::Failing)
        sim.closeDevice(Global::CardHandles[1]);

    const int cards = c.switchCards ? 2 : 1;
    const long long pollsBefore = calls.polls, framesBefore = calls.frames;
    std::vector<PeloxSimCardStats> before;
    for (int n = 1; n <= cards; ++n) {
        before.push_back(sim.card(n));
        sim.takeLatenciesMs(n);
    }
    // The UI probe runs through the first half of the run, the CPU is counted over the second half
    // alone: under Wine each of the probe's events costs the window's thread about half a
    // millisecond of CPU in round trips to the Wine server, 0.08 of a core at a hundred a second,
    // more than the whole program takes to feed a card with --sparsam. The first half's CPU, the
    // probe's included, is reported beside it. Frames and hand-overs count over the whole run.
    UiProbe probe;
    probe.start();
    QElapsedTimer wall;
    wall.start();
    UsageSpan probed(calls), quiet(calls);
    probed.begin();
    QTimer::singleShot(int(seconds * 500), &form, [&] {
        probe.stop();
        probed.end();
        quiet.begin();
    });

    QTimer switcher;
    int selected = 0;
    std::vector<FedRate> fed(static_cast<size_t>(cards));
    fed[0].beginUnderWay(before[0]);
    QObject::connect(&switcher, &QTimer::timeout, &form, [&] {
        fed[size_t(selected)].end(sim.card(selected + 1));
        selected = 1 - selected;
        fed[size_t(selected)].beginIdle(sim.card(selected + 1), sim.now());
        auto *option = form.findChild<QRadioButton *>(QStringLiteral("Option1(%1)").arg(selected));
        option->click();
    });
    if (c.switchCards)
        switcher.start(1000);

    // The end of the run comes as an event, so it is handled even from inside a tick's wait.
    bool done = false;
    std::vector<PeloxSimCardStats> after;
    std::vector<double> latencies;
    double wallSeconds = 0;
    long long polls = 0, frames = 0;
    QTimer::singleShot(int(seconds * 1000), &form, [&] {
        wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        quiet.end();
        polls = calls.polls - pollsBefore;
        frames = calls.frames - framesBefore;
        for (int n = 1; n <= cards; ++n) {
            after.push_back(sim.card(n));
            const auto l = sim.takeLatenciesMs(n);
            latencies.insert(latencies.end(), l.begin(), l.end());
        }
        fed[size_t(selected)].end(after[size_t(selected)]);
        switcher.stop();
        fixed.stop();
        click(form, "Command4");
        if (c.trouble == Trouble::Full)
            sim.useManualClock(0);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    double fresh = 0, redraw = 0;
    int points = 0;
    for (int i = 0; i < cards; ++i) {
        fresh += double(after[size_t(i)].freshNs - before[size_t(i)].freshNs);
        redraw += double(after[size_t(i)].redrawNs - before[size_t(i)].redrawNs);
        points = std::max(points, int(after[size_t(i)].lastCount));
    }
    // The card fed worse: each one is held to the limit on its own.
    double fps = fed[0].fps();
    for (const FedRate &f : fed)
        fps = std::min(fps, f.fps());
    const double limit = std::min(1000.0 / c.timerMs, double(c.scanRate) / points);
    // The Wine server's share, where it was asked for.
    char server[96] = "";
    if (quiet.serverPerWall() >= 0)
        std::snprintf(server, sizeof server,
                      ",\"server_cpu_per_wall\":%.3f,\"server_us_per_frame\":%.1f",
                      quiet.serverPerWall(), quiet.serverUsPerFrame());
    std::printf("{\"case\":\"%s\",\"seconds\":%.2f,\"points\":%d,\"fresh_share_pct\":%.2f,"
                "\"fps_sent\":%.2f,\"fps_limit\":%.2f,\"fps_of_limit_pct\":%.2f,"
                "\"handover_p50_ms\":%.3f,\"handover_p99_ms\":%.3f,\"handover_max_ms\":%.3f,"
                "\"ui_p50_ms\":%.3f,\"ui_p99_ms\":%.3f,\"cpu_per_wall\":%.3f,"
                "\"cpu_us_per_frame\":%.1f%s,\"cpu_probe_per_wall\":%.3f,"
                "\"cpu_probe_us_per_frame\":%.1f,\"polls_per_frame\":%.2f,\"rss_kb\":%ld}\n",
                c.name, wallSeconds, points, 100 * fresh / std::max(1.0, fresh + redraw), fps,
                limit, 100 * fps / limit, percentile(latencies, 50), percentile(latencies, 99),
                percentile(latencies, 100), percentile(probe.delaysMs, 50),
                percentile(probe.delaysMs, 99), quiet.cpuPerWall(), quiet.cpuUsPerFrame(), server,
                probed.cpuPerWall(), probed.cpuUsPerFrame(),
                frames > 0 ? double(polls) / double(frames) : 0.0, PeakResidentKb());
    click(form, "Command2");
    Pelox_dll::SetCallObserver(nullptr);
    if (c.record) {
        recorder.finish();
        QFile::remove(recording);
        QFile::remove(QString::fromStdString(CallRecorder::CsvPathOf(recording.toStdString())));
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    processClock.start();
    QApplication app(argc, argv);
    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const double seconds = argc > 2 ? std::atof(argv[2]) : 4.0;
    if (name == QLatin1String("startup"))
        return runStartup();
    if (name == QLatin1String("wake"))
        return runWake(seconds);
    for (const Case &c : Cases) {
        if (name == QLatin1String(c.name))
            return runCase(c, seconds);
    }
    std::fprintf(stderr, "usage: bench_feed CASE|startup|wake [seconds], CASE one of:");
    for (const Case &c : Cases)
        std::fprintf(stderr, " %s", c.name);
    std::fprintf(stderr, "\n");
    return 2;
}
