// A card library that misbehaves: slow calls, errors everywhere. Whatever it does, the commands
// end, stop and close work, and nothing is sent to a card that is not open.

#include "CoreFixture.h"

TEST_SUITE("commands")
{
    TEST_CASE_FIXTURE(CoreFixture, "slow calls: the pauses still come after each call")
    {
        fake.setCallDelayMs(50);
        commands.Search();
        CHECK(view.status == "3 Karten gefunden");
        for (double gap : gapsMs(fake.calls()))
            CHECK(gap >= 150); // the call's own 50 ms, then the pause
        commands.Start();
        tick();
        CHECK(fake.countOf(FAKE_SEND_FRAME) == 1);
        commands.Stop();
        commands.Close();
        CHECK(fake.countOf(FAKE_CLOSE_DEVICE) == 3);
        CHECK(fake.callsWithClosedHandles() == 0);
    }

    TEST_CASE_FIXTURE(CoreFixture, "every call an error: no card, then a recovery")
    {
        fake.setFailEverything(1);
        commands.Search();
        REQUIRE(view.messages.size() == 1);
        CHECK(view.messages[0] == "Sie verwenden eine alte Pelox.dll Datei. Version = -1");
        CHECK(view.status == "Keine Karte gefunden");
        CHECK(view.buttonStates() == "1000");

        fake.setFailEverything(0);
        commands.Search();
        CHECK(view.status == "3 Karten gefunden");

        fake.setFailEverything(1); // now it fails under running output
        commands.Start();
        at(elapsedMs() + 300, [&] { commands.Stop(); });
        tick(); // every poll fails, so the card never reports room, until the stop
        CHECK(fake.countOf(FAKE_SEND_FRAME) == 0);
        commands.Close();
        CHECK(view.buttonStates() == "1000");
        CHECK(fake.countOf(FAKE_CLOSE_DEVICE) == 3);
        CHECK(fake.callsWithClosedHandles() == 0);
    }
}
