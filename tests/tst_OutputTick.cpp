// The output tick against the scriptable card library: what is sent, when, and when not.

#include "FakeControl.h"
#include "FrameBuilder.h"
#include "WindowDriver.h"

#include <QtTest>

#include <vector>

// Drives the real window through WindowDriver while FakeControl scripts when a card has room and
// logs the calls the window makes to the library. A test usually opens the cards, notes the length
// of the log, acts, and then checks the entries added since, by kind, handle and order. The cards
// carry the handles 1001, 1002 and so on, and the first is selected after a search. Several tests
// change the state from a single-shot timer that fires while a tick is still waiting for room, so
// the wait has to keep the event loop running.
class tst_OutputTick : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each test and each data row, so a script such as "never ready" does
    // not carry over into the next one.
    void init() { fake.reset(); }
    void framesAsBuilt_data();
    void framesAsBuilt();
    void sendsAfterNthPoll_data();
    void sendsAfterNthPoll();
    void switchedCardDuringWait();
    void stopDuringWaitSendsNothing();
    void closeDuringWaitSendsNothing();
    void noCardSelectedOrOpen();
    void stopStopsEveryFedCard();
    void windowCloseStopsAndClosesCards();
    void windowCloseDuringSearch();

private:
    FakeControl fake;
};

void tst_OutputTick::framesAsBuilt_data()
{
    QTest::addColumn<int>("halfLength");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("scanRate");
    QTest::addColumn<int>("count");
    QTest::newRow("defaults") << 10000 << 0 << 5000 << 402;
    QTest::newRow("L=150, red 255, 32000 pps") << 150 << 255 << 32000 << 8;
    QTest::newRow("L=0") << 0 << 1 << 1 << 2;
}

void tst_OutputTick::framesAsBuilt()
{
    QFETCH(int, halfLength);
    QFETCH(int, red);
    QFETCH(int, scanRate);
    QFETCH(int, count);
    WindowDriver w;
    w.click(1);
    w.bar("HScroll3")->setValue(halfLength);
    w.child<ColourScrollBar>(QStringLiteral("VScroll1"))->setColourValue(red);
    w.bar("HScroll1")->setValue(scanRate);
    w.startOutputTicksByHand();

    for (int frame = 0; frame < 2; ++frame) {
        // Copied before the tick, which advances the window's own angle. BuildFrame advances this
        // copy by the same step, so the two must agree afterwards.
        double winkel = w.form->Winkel;
        std::vector<FramePoint> expected(PELOX_MAX_POINTS);
        int32_t last = -1;
        // A speed of 100 turns the figure by one degree per frame, so the second round expects
        // different bytes from the first.
        FrameBuilder::BuildFrame(halfLength, 100, {uint8_t(red), 0, 0}, winkel, expected.data(),
                                 last);
        w.tick();
        const auto sends = fake.callsOf(FAKE_SEND_FRAME);
        QCOMPARE(sends.size(), frame + 1);
        QCOMPARE(sends.last().count, count);
        QCOMPARE(sends.last().rate, scanRate);
        QCOMPARE(sends.last().handle, 1001);
        std::vector<FramePoint> sent(PELOX_MAX_POINTS);
        QCOMPARE(fake.lastFrame(sent.data(), PELOX_MAX_POINTS), count);
        // Only the records sent are compared; both buffers are larger than the frame.
        QVERIFY(std::memcmp(sent.data(), expected.data(), size_t(count) * sizeof(FramePoint)) == 0);
        QCOMPARE(w.form->Winkel, winkel);
        QCOMPARE(Pelox_dll::ScanRate, scanRate);
    }
}

void tst_OutputTick::sendsAfterNthPoll_data()
{
    QTest::addColumn<int>("readyOnPoll");
    QTest::newRow("ready at the first poll") << 1;
    QTest::newRow("ready at the fifth poll") << 5;
}

void tst_OutputTick::sendsAfterNthPoll()
{
    QFETCH(int, readyOnPoll);
    WindowDriver w;
    w.click(1);
    w.startOutputTicksByHand();
    fake.setReadyOnPoll(readyOnPoll);
    // The search has already made calls of its own, so only those after this mark belong to the
    // tick.
    const int before = fake.callCount();
    w.tick();
    const auto calls = fake.calls().mid(before);
    // One call for each poll and one for the send: ready at the fifth poll makes six calls.
    QCOMPARE(calls.size(), readyOnPoll + 1);
    for (int i = 0; i < readyOnPoll; ++i)
        QCOMPARE(calls[i].entry, int(FAKE_WAIT_FOR_BUFFER));
    QCOMPARE(calls.last().entry, int(FAKE_SEND_FRAME));
}

void tst_OutputTick::switchedCardDuringWait()
{
    WindowDriver w;
    w.click(1);
    w.startOutputTicksByHand();
    // With 0 no poll finds room, so the tick keeps waiting until the script changes.
    fake.setReadyOnPoll(0);
    // Armed before the tick, because tick() returns only once the frame is sent; the switch
    // therefore happens inside the wait. The card is changed before room is granted, so the first
    // card cannot take the frame.
    QTimer::singleShot(50, w.form.get(), [&] {
        w.clickOption(1);
        fake.setReadyOnPoll(1);
    });
    const int before = fake.callCount();
    w.tick();
    const auto calls = fake.calls().mid(before);
    QCOMPARE(calls.last().entry, int(FAKE_SEND_FRAME));
    QCOMPARE(calls.last().handle, 1002);
    QCOMPARE(calls[calls.size() - 2].handle, 1002); // the new card was polled before the send
    QCOMPARE(calls.first().handle, 1001);
    QCOMPARE(fake.callsOf(FAKE_SEND_FRAME).size(), 1);
}

void tst_OutputTick::stopDuringWaitSendsNothing()
{
    WindowDriver w;
    w.click(1);
    w.bar("HScroll2")->setValue(20);
    w.click(3);
    fake.setReadyOnPoll(0); // the card has no room while the user stops
    QTimer::singleShot(50, w.form.get(), [&] {
        fake.setReadyOnPoll(1); // room comes during the stop's pause
        w.click(4);
    });
    // Counted once the card has no room, so any later increase would be a frame sent during or
    // after the stop.
    const int sendsBefore = int(fake.callsOf(FAKE_SEND_FRAME).size());
    // Button 1 off and button 3 on is the state with cards open and output stopped, which shows
    // that the stop has run to its end.
    QTRY_VERIFY_WITH_TIMEOUT(!w.button(1)->isEnabled() && w.button(3)->isEnabled(), 5000);
    const int afterStop = fake.callCount();
    QTest::qWait(300);
    QCOMPARE(fake.callCount(), afterStop); // nothing after the stop
    const auto calls = fake.calls();
    int lastStop = -1;
    // Keeps the index of the latest stop in the log, which must also be the log's last entry.
    for (int i = 0; i < calls.size(); ++i)
        lastStop = calls[i].entry == FAKE_STOP_FRAME ? i : lastStop;
    QVERIFY(lastStop >= 0);
    QCOMPARE(fake.callsOf(FAKE_SEND_FRAME).size(), sendsBefore);
    QCOMPARE(lastStop, calls.size() - 1);
}

void tst_OutputTick::closeDuringWaitSendsNothing()
{
    WindowDriver w;
    w.click(1);
    // Set before the slider starts the ticks; otherwise a frame could go out before the close.
    fake.setReadyOnPoll(0);
    w.bar("HScroll2")->setValue(10); // the timer slider starts ticks in the state "cards open"
    QTimer::singleShot(100, w.form.get(), [&] {
        fake.setReadyOnPoll(1);
        w.click(2);
    });
    // Button 1 comes back on when the cards are closed and a new search is possible.
    QTRY_VERIFY_WITH_TIMEOUT(w.button(1)->isEnabled(), 5000);
    QTest::qWait(100);
    QCOMPARE(fake.callsOf(FAKE_SEND_FRAME).size(), 0);
    QCOMPARE(fake.callsOf(FAKE_CLOSE_DEVICE).size(), 3);
    QCOMPARE(fake.callsWithClosedHandles(), 0);
    QVERIFY(w.timer()->isActive()); // ticks go on, calling nothing
}

void tst_OutputTick::noCardSelectedOrOpen()
{
    WindowDriver w;
    w.bar("HScroll2")->setValue(5); // before any search
    QTest::qWait(100);
    QCOMPARE(fake.callCount(), 0);
    w.tick();
    QCOMPARE(fake.callCount(), 0);

    w.click(1);
    w.click(2);
    // Searching and closing call the library themselves, so the comparison starts from here.
    const int afterClose = fake.callCount();
    // A value other than the earlier 5, since a Qt slider reports no change when it is set to the
    // value it already has.
    w.bar("HScroll2")->setValue(6);
    QTest::qWait(100);
    w.tick();
    QCOMPARE(fake.callCount(), afterClose);
}

void tst_OutputTick::stopStopsEveryFedCard()
{
    WindowDriver w;
    w.click(1);
    w.startOutputTicksByHand();
    w.tick();
    // Options count from 0, so this feeds 1003 after 1001. Card 1002 is selected last and gets no
    // tick, yet it is stopped as well.
    w.clickOption(2);
    w.tick();
    w.clickOption(1);
    w.click(4);
    const auto stops = fake.callsOf(FAKE_STOP_FRAME);
    QCOMPARE(stops.size(), 3);
    QCOMPARE(stops[0].handle, 1002); // the selected card first
    QCOMPARE(stops[1].handle, 1001);
    QCOMPARE(stops[2].handle, 1003);
}

void tst_OutputTick::windowCloseStopsAndClosesCards()
{
    // Has to come before the search, which opens as many cards as the library reports.
    fake.setDeviceCount(2);
    WindowDriver w;
    w.click(1);
    w.startOutputTicksByHand();
    w.tick();
    const int before = fake.callCount();
    w.form->close();
    QVERIFY(!w.form->isVisible());
    const auto calls = fake.calls().mid(before);
    QCOMPARE(calls.size(), 4);
    // Each card is stopped and closed before the next one is touched, and 1002 is stopped although
    // no frame went to it.
    const int expected[4][2] = {{FAKE_STOP_FRAME, 1001},
                                {FAKE_CLOSE_DEVICE, 1001},
                                {FAKE_STOP_FRAME, 1002},
                                {FAKE_CLOSE_DEVICE, 1002}};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(calls[i].entry, expected[i][0]);
        QCOMPARE(calls[i].handle, expected[i][1]);
    }
    // The log's times are in nanoseconds: at least 300 ms lie between the first stop and the last
    // close.
    QVERIFY(calls[3].ns - calls[0].ns >= 300000000);
}

void tst_OutputTick::windowCloseDuringSearch()
{
    fake.setDeviceCount(5);
    WindowDriver w;
    // Armed before the click, so that the close arrives while the search is still opening cards.
    QTimer::singleShot(350, w.form.get(), [&] { w.form->close(); });
    w.click(1);
    QTRY_VERIFY_WITH_TIMEOUT(!w.form->isVisible(), 5000);
    // How many cards were open by then depends on timing, so the test asks only for fewer than
    // five and for one close per card opened.
    const int opened = int(fake.callsOf(FAKE_OPEN_DEVICE).size());
    QVERIFY2(opened < 5, "the search stops opening cards once the window is closed");
    QCOMPARE(fake.callsOf(FAKE_CLOSE_DEVICE).size(), opened);
    QCOMPARE(fake.callsWithClosedHandles(), 0);
}

QTEST_MAIN(tst_OutputTick)
#include "tst_OutputTick.moc"
