// Search, close, start and stop against the scriptable card library, with their pauses measured
// by the library's clock.

#include "CardGuard.h"
#include "CoreFixture.h"

#include <algorithm>
#include <climits>

namespace {

// Every gap between calls is one pause of 100 ms: at least 100, and not a second pause more.
void checkPauses(const std::vector<FakeCall> &calls)
{
    // gapsMs yields one gap fewer than there are calls, so the pause after the last call is not
    // covered here, and an empty list passes. The 10 ms above 100 leave room for the clock's 1 ms
    // steps; a doubled pause would measure 200.
    for (double gap : gapsMs(calls)) {
        CHECK(gap >= 100);
        CHECK(gap < 110);
    }
}

} // namespace

TEST_SUITE("commands")
{
    TEST_CASE_FIXTURE(CoreFixture, "a search opens every card with a pause after each call")
    {
        commands.Search();
        const auto calls = fake.calls();
        CHECK(entriesOf(calls)
              == std::vector<int> {FAKE_GET_API_VERSION, FAKE_GET_PHYSICAL_DEVICES,
                                   FAKE_OPEN_DEVICE, FAKE_OPEN_DEVICE, FAKE_OPEN_DEVICE});
        CHECK(calls[2].handle == 1);
        CHECK(calls[4].handle == 3);
        checkPauses(calls);
        CHECK(elapsedMs() >= 500); // the last open is followed by its pause too

        CHECK(view.status == "3 Karten gefunden");
        CHECK(view.buttonStates() == "0111");
        CHECK(view.options == std::vector<std::string> {"Karte 1", "Karte 2", "Karte 3"});
        CHECK(view.firstOptionEnabled);
        CHECK(view.busyDepth == 0);
        CHECK(int(Global::CardCount) == 3);
        CHECK(int(Global::SelectedCard) == 1);
        CHECK(Global::CardHandles[3] == 1003);
        CHECK(view.messages.empty());
    }

    TEST_CASE_FIXTURE(CoreFixture, "the device count is cut to what the window can hold")
    {
        struct Case
        {
            int32_t devices;
            int cards;
            const char *status;
        };
        const Case cases[] = {
            {12, 10, "10 Karten gefunden"},       {300, 10, "10 Karten gefunden"},
            {INT_MAX, 10, "10 Karten gefunden"},  {1, 1, "1 Karten gefunden"},
            {0, 0, "Keine Karte gefunden"},       {-2, 0, "Keine Karte gefunden"},
            {INT_MIN, 0, "Keine Karte gefunden"},
        };
        for (const Case &c : cases) {
            CAPTURE(c.devices);
            nextRow();
            fake.setDeviceCount(c.devices);
            commands.Search();
            CHECK(view.status == c.status);
            CHECK(int(Global::CardCount) == c.cards);
            CHECK(fake.countOf(FAKE_OPEN_DEVICE) == c.cards);
            CHECK(view.options.size() == size_t(std::max(c.cards, 1)));
            CHECK(view.options.back() == "Karte " + std::to_string(std::max(c.cards, 1)));
            CHECK(int(Global::SelectedCard) == (c.cards > 0 ? 1 : 0));
            CHECK(view.buttonStates() == (c.cards > 0 ? "0111" : "1000"));
            CHECK(view.firstOptionEnabled == (c.cards > 0));
            commands.Close();
        }
    }

    TEST_CASE_FIXTURE(CoreFixture, "an old version is warned about, and the search goes on")
    {
        const struct
        {
            int16_t version;
            bool warned;
        } cases[] = {{206, true}, {-1, true}, {0, true}, {207, false}, {32767, false}};
        for (const auto &c : cases) {
            CAPTURE(c.version);
            nextRow();
            fake.setVersion(c.version);
            int callsBeforeBox = -1;
            double boxAtMs = -1;
            view.onMessage = [&](const std::string &) {
                callsBeforeBox = fake.callCount();
                boxAtMs = elapsedMs();
            };
            const double searchAtMs = elapsedMs();
            commands.Search();
            if (!c.warned) {
                CHECK(view.messages.empty());
            } else {
                REQUIRE(view.messages.size() == 1);
                CHECK(view.messages[0]
                      == "Sie verwenden eine alte Pelox.dll Datei. Version = "
                          + std::to_string(c.version));
                CHECK(callsBeforeBox == 1); // after the version's pause, before the count
                CHECK(boxAtMs - searchAtMs >= 100);
            }
            CHECK(view.status == "3 Karten gefunden");
            commands.Close();
        }
    }

    TEST_CASE_FIXTURE(CoreFixture, "close stops and closes each card and keeps the selection")
    {
        fake.setDeviceCount(10);
        commands.Search();
        selectCard(4);
        const int before = fake.callCount();
        commands.Close();

        const auto calls = fake.calls(before);
        REQUIRE(calls.size() == 20);
        for (int n = 1; n <= 10; ++n) {
            CHECK(calls[size_t(2 * n - 2)].entry == FAKE_STOP_FRAME);
            CHECK(calls[size_t(2 * n - 2)].handle == 1000 + n);
            CHECK(calls[size_t(2 * n - 1)].entry == FAKE_CLOSE_DEVICE);
            CHECK(calls[size_t(2 * n - 1)].handle == 1000 + n);
        }
        checkPauses(calls);
        CHECK(view.options.size() == 1);
        CHECK(view.buttonStates() == "1000");
        CHECK(int(Global::SelectedCard) == 4);
        CHECK(int(Global::CardCount) == 10);
        CHECK(view.status == "10 Karten gefunden");
        CHECK(view.firstOptionEnabled);

        commands.Search();
        CHECK(int(Global::SelectedCard) == 1);
        CHECK(view.options.size() == 10);
    }

    TEST_CASE_FIXTURE(CoreFixture, "stop waits a second, stops the card, and pauses after it")
    {
        fake.setDeviceCount(1);
        commands.Search();
        commands.Start();
        CHECK(view.buttonStates() == "0001");
        CHECK(view.timer);

        const double clickedAt = elapsedMs();
        const int64_t libraryAtClick = fake.calls().back().ns;
        commands.Stop();
        const double returnedAt = elapsedMs();
        CHECK_FALSE(view.timer);
        const auto stops = fake.callsOf(FAKE_STOP_FRAME);
        REQUIRE(stops.size() == 1);
        CHECK(stops[0].handle == 1001);
        const double stopAfterMs = double(stops[0].ns - libraryAtClick) / double(Ms);
        CHECK(stopAfterMs >= 1000 + 100); // the open's pause, then the second before the stop
        CHECK(stopAfterMs < 1000 + 100 + 20);
        CHECK(returnedAt - clickedAt >= 1100);
        CHECK(returnedAt - clickedAt < 1120);
        CHECK(view.buttonStates() == "0111");

        // Stop works the same before any start.
        commands.Stop();
        CHECK(fake.countOf(FAKE_STOP_FRAME) == 2);
        CHECK(view.buttonStates() == "0111");
    }

    TEST_CASE_FIXTURE(CoreFixture, "no second command while one runs")
    {
        std::string statesDuringSearch;
        int busyDuringSearch = 0;
        at(150, [&] {
            statesDuringSearch = view.buttonStates();
            busyDuringSearch = view.busyDepth;
            commands.Search();
            commands.Stop();
            commands.Close();
        });
        commands.Search();
        CHECK(statesDuringSearch == "0000");
        CHECK(busyDuringSearch == 1);
        CHECK(fake.countOf(FAKE_GET_API_VERSION) == 1);
        CHECK(fake.countOf(FAKE_OPEN_DEVICE) == 3);
        CHECK(fake.countOf(FAKE_STOP_FRAME) == 0);
        CHECK(view.options.size() == 3);
        CHECK(view.buttonStates() == "0111");
        CHECK(view.busyDepth == 0);
    }

    TEST_CASE_FIXTURE(CoreFixture, "a failed open is said, and the card is never called")
    {
        const struct
        {
            int mode;
            const char *status;
            int closes;
        } cases[] = {
            {FAKE_OPEN_ZERO, "3 Karten gefunden, nicht geöffnet: Karte 1, 2, 3", 0},
            {FAKE_OPEN_REPEATED, "3 Karten gefunden, nicht geöffnet: Karte 2, 3", 1},
        };
        for (const auto &c : cases) {
            CAPTURE(c.mode);
            nextRow();
            fake.setOpenMode(c.mode);
            commands.Search();
            CHECK(view.status == c.status);
            commands.Start();
            for (int i = 0; i < 3; ++i)
                tick();
            commands.Stop();
            commands.Close();
            CHECK(fake.countOf(FAKE_CLOSE_DEVICE) == c.closes);
            CHECK(fake.callsWithClosedHandles() == 0);
        }
    }
    // What exit() runs: no event loop, no pause; only the cards still open are called.
    TEST_CASE_FIXTURE(CoreFixture, "the guard stops every open card first, then closes each")
    {
        fake.setDeviceCount(3);
        fake.setOpenMode(FAKE_OPEN_REPEATED); // card 1 opens, 2 and 3 get its handle again
        commands.Search();
        commands.Start();
        tick();
        const int before = fake.callCount();
        const int pumpsBefore = pumps;
        CardGuard::StopAndCloseAll();

        auto calls = fake.calls(before);
        REQUIRE(calls.size() == 2);
        CHECK(calls[0].entry == FAKE_STOP_FRAME);
        CHECK(calls[1].entry == FAKE_CLOSE_DEVICE);
        CHECK(calls[0].handle == Global::CardHandles[1]);
        CHECK(calls[1].handle == Global::CardHandles[1]);
        CHECK(pumps == pumpsBefore);
        CHECK(fake.callsWithClosedHandles() == 0);

        nextRow();
        fake.setDeviceCount(3);
        commands.Search();
        commands.Start();
        tick();
        commands.Stop();
        CardGuard::StopAndCloseAll();
        calls = fake.calls();
        REQUIRE(calls.size() >= 6);
        std::vector<std::pair<int, int32_t>> last;
        for (size_t i = calls.size() - 6; i < calls.size(); ++i)
            last.emplace_back(calls[i].entry, calls[i].handle);
        const std::vector<std::pair<int, int32_t>> expected
            = {{FAKE_STOP_FRAME, 1001},   {FAKE_STOP_FRAME, 1002},   {FAKE_STOP_FRAME, 1003},
               {FAKE_CLOSE_DEVICE, 1001}, {FAKE_CLOSE_DEVICE, 1002}, {FAKE_CLOSE_DEVICE, 1003}};
        CHECK(last == expected);
        for (int n = 1; n <= Global::MaxCards; ++n)
            CHECK_FALSE(Global::IsCardOpen(n));

        const int after = fake.callCount();
        CardGuard::StopAndCloseAll(); // nothing open: no call
        CHECK(fake.callCount() == after);

        // The return from main ends the program's guard: the same stop and close, once.
        nextRow();
        fake.setDeviceCount(2);
        commands.Search();
        bool thenRan = false;
        {
            const CardGuard::AtExit guard([&thenRan] { thenRan = true; });
        }
        CHECK(fake.countOf(FAKE_STOP_FRAME) == 2);
        CHECK(fake.countOf(FAKE_CLOSE_DEVICE) == 2);
        CHECK_FALSE(thenRan); // only exit() runs it, while main's own objects still live
    }
}
