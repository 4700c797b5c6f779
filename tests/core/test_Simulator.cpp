// The whole road of a frame on the simulated cards, by the card commands alone: search, start,
// ticks, stop and close. The simulator runs on its manual clock, which the event pump advances
// together with the stub counter.

#include "CardCommands.h"
#include "CoreFixture.h"
#include "LibraryControl.h"
#include "PeloxSim.h"
#include "Pelox_dll.h"
#include "WakeMargin.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// What reached the card library: the polls, and each frame sent with the card's clock then.
struct Sends : Pelox_dll::CallObserver
{
    int64_t (*now)() = nullptr;
    int polls = 0;
    int64_t polledNs = -1; // the last poll
    std::vector<int64_t> sentNs;
    std::vector<FramePoint> firstPoints;
    void onCall(const Pelox_dll::CallRecord &call) override
    {
        if (call.entry == Pelox_dll::CallRecord::WaitForBuffer) {
            ++polls;
            polledNs = now();
        }
        if (call.entry == Pelox_dll::CallRecord::SendFrame && call.result >= 0) {
            sentNs.push_back(now());
            firstPoints.push_back(call.points[0]);
        }
    }
};

// The simulator's test hooks, with its manual clock moved together with the stub counter.
struct SimulatorClock
{
    SimulatorClock()
    {
        REQUIRE(sim.loaded());
        reset = sim.function<void (*)()>("PeloxSim_Reset");
        manualClock = sim.function<void (*)(int32_t)>("PeloxSim_UseManualClock");
        advanceSim = sim.function<void (*)(int64_t)>("PeloxSim_AdvanceClock");
    }
    void advance(int64_t ns)
    {
        StubCounter::ns += ns;
        advanceSim(ns);
    }

    LibraryControl sim;
    void (*reset)() = nullptr;
    void (*manualClock)(int32_t) = nullptr;

private:
    void (*advanceSim)(int64_t) = nullptr;
};

} // namespace

TEST_SUITE("simulator")
{
    TEST_CASE("search, start, ticks, stop and close on the simulated cards")
    {
        SimulatorClock clock;
        LibraryControl &sim = clock.sim;
        const auto statsOf
            = sim.function<int32_t (*)(int32_t, PeloxSimCardStats *)>("PeloxSim_GetCardStats");
        const auto lastFrame
            = sim.function<int32_t (*)(int32_t, FramePoint *, int32_t)>("PeloxSim_GetLastFrame");
        const auto stats = [&](int card) {
            PeloxSimCardStats s {};
            statsOf(card, &s);
            return s;
        };
        clock.reset();
        clock.manualClock(1);

        FakeView view;
        int pumps = 0;
        CardCommands commands(view,
                              CardPlatform {[&] {
                                                ++pumps;
                                                clock.advance(1000000);
                                            },
                                            {StubCounter::read, StubCounter::frequency}});
        commands.Search();
        CHECK(view.status == "2 Karten gefunden");
        CHECK(stats(1).state == PELOX_SIM_IDLE);

        commands.Start();
        double winkel = 0;
        int16_t buffer = 0;
        int32_t buffer2 = 0;
        TickSettings settings = CoreFixture::defaults();
        settings.colour = {255, 0, 0};
        for (int i = 0; i < 6; ++i)
            commands.Tick(settings, {winkel, buffer, buffer2});
        auto s = stats(1);
        CHECK(s.framesAccepted == 6);
        CHECK(s.lastCount == 402);
        CHECK(s.lastRate == 5000);
        CHECK(s.rejectedBusy + s.rejectedInvalid + s.callsBadHandle == 0);
        CHECK(stats(2).framesAccepted == 0);

        // The card holds the 18-byte records exactly as the program wrote them.
        std::vector<FramePoint> drawn(PELOX_MAX_POINTS);
        REQUIRE(lastFrame(1, drawn.data(), PELOX_MAX_POINTS) == 402);
        CHECK(std::memcmp(drawn.data(), Pelox_dll::Points, 402 * sizeof(FramePoint)) == 0);
        const auto *bytes = reinterpret_cast<const uint8_t *>(drawn.data());
        // 6 degrees: X = round(20000 sin 6 - 10000 + 32767) = 24858, Y = 52657; red 255.
        const uint8_t first[18]
            = {0x1A, 0x61, 0xB1, 0xCD, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        CHECK(std::memcmp(bytes, first, 18) == 0);

        // A rate of 0 is refused: the status line says so while it lasts.
        TickSettings still = settings;
        still.scanRate = 0;
        commands.Tick(still, {winkel, buffer, buffer2});
        CHECK(view.status == "Karte 1 nimmt kein Bild an (Fehler -4: Rate außerhalb des Bereichs)");
        commands.Tick(still, {winkel, buffer, buffer2});
        CHECK(view.status == "Karte 1 nimmt kein Bild an (Fehler -4: Rate außerhalb des Bereichs)");
        commands.Tick(settings, {winkel, buffer, buffer2});
        CHECK(view.status == "2 Karten gefunden");
        CHECK(stats(1).framesAccepted == 7);

        commands.Stop();
        CHECK(stats(1).state == PELOX_SIM_STOPPED);
        commands.Close();
        CHECK(stats(1).state == PELOX_SIM_CLOSED);
        CHECK(stats(2).state == PELOX_SIM_CLOSED);
        CHECK(stats(1).callsBadHandle == 0);
        CHECK(stats(1).framesAccepted == 7);
        clock.manualClock(0);
    }

    // A 1 ms frame timer against 13.4 ms frames: every tick finds the last one done and waits.
    TEST_CASE("sleeping ticks feed the card as the spinning ones do, with a fraction of the polls")
    {
        SimulatorClock clock;
        LibraryControl &sim = clock.sim;
        const auto latencies = sim.function<int32_t (*)(int32_t, int64_t *, int32_t)>(
            "PeloxSim_TakeHandoverLatencies");
        constexpr int64_t PumpNs = 5000; // one round of event processing
        constexpr int64_t WakeLateNs = 200000; // a sleep ends this much late
        constexpr int Ticks = 150;

        Sends run[2];
        std::vector<int64_t> handovers[2];
        for (int sleeping = 0; sleeping < 2; ++sleeping) {
            CAPTURE(sleeping);
            clock.reset();
            clock.manualClock(1);
            ResetProgramState();
            run[sleeping].now = sim.function<int64_t (*)()>("PeloxSim_Now");
            Pelox_dll::SetCallObserver(&run[sleeping]);
            FakeView view;
            CardPlatform platform {[&] { clock.advance(PumpNs); },
                                   {StubCounter::read, StubCounter::frequency}};
            if (sleeping)
                platform.waitForEvents = [&](double ms) {
                    clock.advance(ms > 0 ? int64_t(std::ceil(ms * 1e6)) + WakeLateNs : PumpNs);
                };
            CardCommands commands(view, platform);
            commands.Search();
            commands.Start();
            double winkel = 0;
            int16_t buffer = 0;
            int32_t buffer2 = 0;
            TickSettings settings = CoreFixture::defaults();
            settings.colour = {255, 0, 0};
            settings.scanRate = 30000;
            for (int i = 0; i < Ticks; ++i)
                commands.Tick(settings, {winkel, buffer, buffer2});
            std::vector<int64_t> ns(Ticks);
            ns.resize(size_t(latencies(1, ns.data(), Ticks)));
            handovers[sleeping] = ns;
            commands.Stop();
            commands.Close();
            Pelox_dll::SetCallObserver(nullptr);
        }
        clock.manualClock(0);

        // The same frames, each handed over within a round of events of the same moment.
        REQUIRE(run[0].sentNs.size() == size_t(Ticks));
        REQUIRE(run[1].sentNs.size() == size_t(Ticks));
        for (size_t i = 0; i < size_t(Ticks); ++i) {
            CAPTURE(i);
            CHECK(std::memcmp(&run[0].firstPoints[i], &run[1].firstPoints[i], sizeof(FramePoint))
                  == 0);
            const int64_t spun = run[0].sentNs[i] - run[0].sentNs[0];
            const int64_t slept = run[1].sentNs[i] - run[1].sentNs[0];
            CHECK(std::abs(slept - spun) <= 3 * PumpNs);
        }
        for (const auto &h : handovers) {
            CHECK(h.size() >= size_t(Ticks - 2));
            CHECK(*std::max_element(h.begin(), h.end()) <= 3 * PumpNs);
        }
        CHECK(run[1].polls * 20 < run[0].polls);
    }

    // A 1 ms frame timer against 13.4 ms frames, as above. The third tick finds the slot full
    // since the program began feeding the card: no report was seen, so only the card's count of
    // the points still queued says when room comes.
    TEST_CASE("a sleeping tick sleeps until the card's count has room due, from the first frames")
    {
        SimulatorClock clock;
        LibraryControl &sim = clock.sim;
        const auto latencies = sim.function<int32_t (*)(int32_t, int64_t *, int32_t)>(
            "PeloxSim_TakeHandoverLatencies");
        constexpr int64_t PumpNs = 5000; // one round of event processing
        clock.reset();
        clock.manualClock(1);
        ResetProgramState();
        Sends sends;
        sends.now = sim.function<int64_t (*)()>("PeloxSim_Now");
        Pelox_dll::SetCallObserver(&sends);
        FakeView view;
        std::vector<double> sleptMs;
        int64_t wakeLateNs = 20000;
        CardPlatform platform {[&] { clock.advance(PumpNs); },
                               {StubCounter::read, StubCounter::frequency}};
        platform.waitForEvents = [&](double ms) {
            sleptMs.push_back(ms);
            clock.advance(ms > 0 ? int64_t(std::ceil(ms * 1e6)) + wakeLateNs : PumpNs);
        };
        CardCommands commands(view, platform);
        commands.Search();
        commands.Start();
        double winkel = 0;
        int16_t buffer = 0;
        int32_t buffer2 = 0;
        TickSettings settings = CoreFixture::defaults();
        settings.scanRate = 30000;
        const auto tick = [&] {
            const int polls = sends.polls;
            sleptMs.clear();
            clock.advance(1000000); // the frame timer's period
            commands.Tick(settings, {winkel, buffer, buffer2});
            int64_t ns = -1;
            REQUIRE(latencies(1, &ns, 1) == 1);
            return std::pair<int, int64_t> {sends.polls - polls, ns};
        };
        commands.Tick(settings, {winkel, buffer, buffer2}); // starts drawing on the idle card
        tick(); // fills the waiting slot at once
        // Asleep through most of the frame, then a few polls: at the wake, at the moment the
        // count had room due, and through the last point's time (1/30 ms) every 0.01 ms.
        const auto [polls, handoverNs] = tick();
        REQUIRE(sleptMs.size() == 1);
        CHECK(sleptMs[0] > 13.4 - 2 - WakeMargin::InitialMs - 0.1); // two periods of the timer in
        CHECK(polls <= 6);
        CHECK(handoverNs <= 3 * PumpNs);

        // A wake far later than any margin: the first poll finds room, and the frame goes at once.
        wakeLateNs = 3000000;
        const auto [latePolls, lateHandoverNs] = tick();
        CHECK(latePolls == 1);
        CHECK(sends.sentNs.back() == sends.polledNs);
        CHECK(lateHandoverNs > 1000000); // the slot had long been free when the tick woke
        commands.Stop();
        commands.Close();
        Pelox_dll::SetCallObserver(nullptr);
        clock.manualClock(0);
    }
}
