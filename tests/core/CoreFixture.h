#pragma once

// What the tests of the card core stand on: a stub performance counter and the scriptable
// library's manual clock, both advanced by the event pump (and by the sleep on the event loop of
// SleepingCoreFixture), so that every pause passes at once in real time and still measures its
// full length; and a window made of plain variables.

#include "CardCommands.h"
#include "FakeControl.h"
#include "Global.h"
#include "Pelox_dll.h"
#include "ProgramState.h"
#include "StubCounter.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The window as the card commands see it.
struct FakeView : CardView
{
    std::string status;
    std::vector<std::string> messages;
    std::vector<std::string> options {"Karte 1"};
    bool firstOptionEnabled = false;
    int selectedOption = 0;
    std::array<bool, 4> commands {true, false, false, false};
    int busyDepth = 0;
    bool timer = false;
    int closesLater = 0;
    std::function<void(const std::string &)> onMessage;

    std::string statusText() const override { return status; }
    void setStatusText(const std::string &text) override { status = text; }
    void showMessage(const std::string &text) override
    {
        messages.push_back(text);
        if (onMessage)
            onMessage(text);
    }
    void addCardOption(const std::string &caption) override { options.push_back(caption); }
    void removeCardOptions() override { options.resize(1); }
    void setFirstOptionEnabled(bool enabled) override { firstOptionEnabled = enabled; }
    void selectFirstOption() override { selectedOption = 0; }
    void setCommandsEnabled(const std::array<bool, 4> &enabled) override { commands = enabled; }
    void setBusy(bool busy) override { busyDepth += busy ? 1 : -1; }
    void startTimer() override { timer = true; }
    void stopTimer() override { timer = false; }
    bool timerActive() const override { return timer; }
    void closeLater() override { ++closesLater; }

    // Command1..4 enabled, as a string of 0 and 1.
    std::string buttonStates() const
    {
        std::string s;
        for (bool on : commands)
            s += on ? '1' : '0';
        return s;
    }
};

inline constexpr int64_t Ms = 1000000;

class CoreFixture
{
public:
    // One round of event processing takes this long by both clocks.
    static constexpr int64_t PumpNs = Ms;

    CoreFixture()
        : CoreFixture(false)
    { }
    // sleeping: the commands sleep on the event loop while they wait (pelox-ausgabe --sparsam);
    // napping: they also nap between their last polls, as on Windows.
    explicit CoreFixture(bool sleeping, bool napping = false)
        : commands(view, platform(sleeping, napping))
    {
        nextRow();
        StubCounter::ns = 0;
        startNs = nowNs();
    }
    ~CoreFixture() { fake.reset(); }

    // Each row of a table of cases starts from a fresh library, program state and window; the
    // clocks go on.
    void nextRow()
    {
        fake.reset();
        fake.useManualClock(1);
        ResetProgramState();
        view = FakeView();
    }

    // Milliseconds since the fixture was made, by the stub counter.
    double elapsedMs() const { return double(nowNs() - startNs) / double(Ms); }

    // Runs action from inside the event processing once ms have passed, as a click would.
    void at(double ms, std::function<void()> action)
    {
        scheduled.push_back({startNs + int64_t(ms * double(Ms)), std::move(action)});
    }

    // One tick with the window's defaults, or the settings given.
    void tick(TickSettings settings = defaults())
    {
        commands.Tick(settings, {Winkel, Buffer, Buffer2});
    }
    static TickSettings defaults()
    {
        TickSettings s;
        s.halfLength = 10000;
        s.angleStep = 100;
        s.scanRate = 5000;
        return s;
    }

    // The selected card set directly, without the window's click: a state the commands must
    // still handle safely, whatever set it.
    void selectCard(int n) { Global::SelectedCard = static_cast<uint8_t>(n); }
    // The option button click of the window.
    void clickCard(int n) { commands.SelectCard(n); }

    FakeControl fake;
    FakeView view;
    CardCommands commands;
    double Winkel = 0;
    int16_t Buffer = 0;
    int32_t Buffer2 = 0;
    int pumps = 0;
    std::vector<double> sleeps; // what each sleep on the event loop was asked for, in ms
    std::vector<double> naps; // what each nap was asked for, in ms; each lasts that long
    int64_t wakeLateNs = 0; // a sleep that runs its time ends this much later

private:
    struct Scheduled
    {
        int64_t dueNs;
        std::function<void()> action;
    };

    static int64_t nowNs() { return StubCounter::ns; }

    CardPlatform platform(bool sleeping, bool napping)
    {
        CardPlatform p {[this] { pump(); }, {StubCounter::read, StubCounter::frequency}};
        if (sleeping)
            p.waitForEvents = [this](double ms) { sleep(ms); };
        if (napping)
            p.nap = [this](double ms) {
                naps.push_back(ms);
                advance(int64_t(std::ceil(ms * double(Ms))));
            };
        return p;
    }

    void pump()
    {
        ++pumps;
        advance(PumpNs);
        runDueAction();
    }

    // Ends at the first scheduled action due before the time is up, as an event would.
    void sleep(double ms)
    {
        sleeps.push_back(ms);
        if (!(ms > 0))
            return pump();
        int64_t endNs = nowNs() + int64_t(std::ceil(ms * double(Ms))) + wakeLateNs;
        for (const Scheduled &s : scheduled)
            endNs = std::min(endNs, std::max(s.dueNs, nowNs()));
        advance(endNs - nowNs());
        runDueAction();
    }

    void advance(int64_t ns)
    {
        StubCounter::ns += ns;
        fake.advanceClock(ns);
    }

    void runDueAction()
    {
        for (size_t i = 0; i < scheduled.size(); ++i) {
            if (scheduled[i].dueNs > nowNs())
                continue;
            auto action = std::move(scheduled[i].action);
            scheduled.erase(scheduled.begin() + long(i));
            action(); // may pump again, and run further actions, as nested events do
            return;
        }
    }

    int64_t startNs = 0;
    std::vector<Scheduled> scheduled;
};

struct SleepingCoreFixture : CoreFixture
{
    SleepingCoreFixture()
        : CoreFixture(true)
    { }
};

struct NappingCoreFixture : CoreFixture
{
    NappingCoreFixture()
        : CoreFixture(true, true)
    { }
};

// Entries of the calls, for comparing sequences.
inline std::vector<int> entriesOf(const std::vector<FakeCall> &calls)
{
    std::vector<int> entries;
    for (const FakeCall &c : calls)
        entries.push_back(c.entry);
    return entries;
}

// The library-clock gaps between consecutive calls, in milliseconds.
inline std::vector<double> gapsMs(const std::vector<FakeCall> &calls)
{
    std::vector<double> gaps;
    for (size_t i = 1; i < calls.size(); ++i)
        gaps.push_back(double(calls[i].ns - calls[i - 1].ns) / double(Ms));
    return gaps;
}
