// The simulated card library on its manual clock: timing, handles, bad calls and settings.

#include "PeloxSim.h"

#include <QtTest>

#include <vector>

namespace {

// Drives the simulated card library through its C calls and compares its replies and counters with
// values worked out by hand. Time moves only when a test advances the manual clock, so a slot
// change can be pinned to one nanosecond. init() resets the library and opens card 1 before each
// test, and the tests then send frames whose points carry a tag. The helpers below read back the
// counters, the waiting slot and the tag of the last accepted frame.
constexpr int64_t Ms = 1000000; // nanoseconds
constexpr int64_t Frame402At5000 = 80400000; // 402 points at 5000 pps: 80.4 ms

// The tag goes into x of each point, so reading back one point is enough to tell which frame the
// card holds.
std::vector<FramePoint> frame(int count, uint16_t tag)
{
    std::vector<FramePoint> points(size_t(count), FramePoint {});
    for (auto &p : points)
        p.x = tag;
    return points;
}

// qFatal ends the whole test program, so a caller can use the result without checking it.
PeloxSimCardStats stats(int card)
{
    PeloxSimCardStats s {};
    if (PeloxSim_GetCardStats(card, &s) != 0)
        qFatal("no card %d", card);
    return s;
}

// Returns 1 when a further frame would be accepted and 0 while one already waits. The optional
// count covers the undrawn points of both slots. Both locals start at -1, so a value that was not
// written can't pass for an answer.
int16_t slotFree(int32_t handle, int32_t *queued = nullptr)
{
    int32_t buffer2 = -1;
    int16_t buffer = -1;
    if (Pelox_WaitForBuffer(handle, 0, &buffer2, &buffer) != 0)
        qFatal("WaitForBuffer failed");
    if (queued)
        *queued = buffer2;
    return buffer;
}

// Gives 0 when no point could be read, so a test frame needs a tag other than 0.
uint16_t lastFrameTag(int card)
{
    FramePoint p {};
    return PeloxSim_GetLastFrame(card, &p, 1) == 1 ? p.x : 0;
}

} // namespace

class tst_Sim : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void waitingSlotFreesWhenFrameEnds();
    void redrawsLastFrameUntilNewOne();
    void stopEmptiesBothSlots();
    void handles();
    void badCalls_data();
    void badCalls();
    void settings_data();
    void settings();

private:
    int32_t handle1 = 0;
    // Equal lengths make each frame last 80.4 ms at 5000 pps, and only the tags 1, 2 and 3 tell
    // them apart.
    std::vector<FramePoint> a = frame(402, 1), b = frame(402, 2), c = frame(402, 3);
};

// Qt Test runs this before each test function and each data row. The variables must go before the
// Reset, as settings() sets them for the whole process and its "defaults" row relies on finding
// them unset.
void tst_Sim::init()
{
    qunsetenv("PELOX_SIM_CARDS");
    qunsetenv("PELOX_SIM_VERSION");
    PeloxSim_Reset();
    PeloxSim_UseManualClock(1);
    handle1 = Pelox_OpenDevice(1, 0);
    QVERIFY(handle1 != 0);
}

void tst_Sim::waitingSlotFreesWhenFrameEnds()
{
    QCOMPARE(stats(1).state, int32_t(PELOX_SIM_IDLE));
    QCOMPARE(Pelox_SendFrame(handle1, a.data(), 402, 5000, 0, 0), 0); // draws at once
    // The first frame went straight to drawing, so the waiting slot is still free.
    QCOMPARE(slotFree(handle1), int16_t(1));
    QCOMPARE(Pelox_SendFrame(handle1, b.data(), 402, 5000, 0, 0), 0); // waits
    QCOMPARE(slotFree(handle1), int16_t(0));
    QCOMPARE(Pelox_SendFrame(handle1, c.data(), 402, 5000, 0, 0), int32_t(PELOX_ERR_BUSY));
    QCOMPARE(stats(1).rejectedBusy, int64_t(1));
    QCOMPARE(lastFrameTag(1), uint16_t(2)); // the refused frame changed nothing

    // 40 ms at 5000 pps is 200 points, which leaves 402 - 200 = 202 of the first frame plus the
    // 402 waiting: 604.
    PeloxSim_AdvanceClock(40 * Ms);
    int32_t queued = 0;
    slotFree(handle1, &queued);
    QCOMPARE(queued, 202 + 402); // 200 of the first frame drawn in 40 ms

    // Stops one nanosecond before the first frame ends, at 80399999 ns. The slot must still be
    // taken here and free after the next nanosecond, when the second frame starts drawing.
    PeloxSim_AdvanceClock(Frame402At5000 - 40 * Ms - 1);
    QCOMPARE(slotFree(handle1), int16_t(0));
    PeloxSim_AdvanceClock(1);
    QCOMPARE(slotFree(handle1), int16_t(1));
    const auto s = stats(1);
    QCOMPARE(s.state, int32_t(PELOX_SIM_DRAWING));
    // The refused third frame is not counted.
    QCOMPARE(s.framesAccepted, int64_t(2));
    QCOMPARE(s.freshNs, Frame402At5000);
    QCOMPARE(s.redrawNs, int64_t(0));
    QCOMPARE(s.pointsDrawn, int64_t(402));
    QCOMPARE(s.lastCount, 402);
    QCOMPARE(s.lastRate, 5000);
}

void tst_Sim::redrawsLastFrameUntilNewOne()
{
    Pelox_SendFrame(handle1, a.data(), 402, 5000, 0, 0);
    Pelox_SendFrame(handle1, b.data(), 402, 5000, 0, 0);
    // Fresh time counts the first drawing of a and of b, 160.8 ms; the three repeats of b count as
    // redraw, 241.2 ms.
    PeloxSim_AdvanceClock(5 * Frame402At5000); // a, b, then b three times more
    auto s = stats(1);
    QCOMPARE(s.freshNs, 2 * Frame402At5000);
    QCOMPARE(s.redrawNs, 3 * Frame402At5000);
    QCOMPARE(s.pointsDrawn, int64_t(5 * 402));

    PeloxSim_AdvanceClock(40 * Ms); // half-way through a redraw, c arrives and waits for its end
    QCOMPARE(Pelox_SendFrame(handle1, c.data(), 402, 5000, 0, 0), 0);
    QCOMPARE(slotFree(handle1), int16_t(0));
    // A redraw that has begun is finished, not cut short by the new frame. So c starts at 6 x 80.4
    // = 482.4 ms, and the redraw time grows by one whole frame while the fresh time stays.
    PeloxSim_AdvanceClock(Frame402At5000 - 40 * Ms - 1);
    QCOMPARE(slotFree(handle1), int16_t(0));
    PeloxSim_AdvanceClock(1);
    QCOMPARE(slotFree(handle1), int16_t(1));
    s = stats(1);
    QCOMPARE(s.redrawNs, 4 * Frame402At5000);
    QCOMPARE(s.freshNs, 2 * Frame402At5000);

    int64_t latencies[4] = {};
    // Three frames were sent but two latencies come back: a found the card idle and has no entry.
    QCOMPARE(PeloxSim_TakeHandoverLatencies(1, latencies, 4), 2);
    QCOMPARE(latencies[0], int64_t(0)); // b, sent as a began
    // The latency ends when c is sent, not when it is drawn: sent at 442 ms, slot free since 80.4
    // ms, so 361.6 ms.
    QCOMPARE(latencies[1],
             5 * Frame402At5000 + 40 * Ms - Frame402At5000); // slot free since b began
}

void tst_Sim::stopEmptiesBothSlots()
{
    Pelox_SendFrame(handle1, a.data(), 402, 5000, 0, 0);
    Pelox_SendFrame(handle1, b.data(), 402, 5000, 0, 0);
    // Stops in the middle of a, with b waiting, so that both slots hold something to discard.
    PeloxSim_AdvanceClock(10 * Ms);
    QCOMPARE(Pelox_StopFrame(handle1), 0);
    int32_t queued = -1;
    QCOMPARE(slotFree(handle1, &queued), int16_t(1));
    QCOMPARE(queued, 0);
    auto s = stats(1);
    QCOMPARE(s.state, int32_t(PELOX_SIM_STOPPED));
    // Three frame lengths would show up as redraws if the stop had kept the last frame.
    PeloxSim_AdvanceClock(Frame402At5000 * 3);
    QCOMPARE(stats(1).pointsDrawn, s.pointsDrawn); // the beam stays dark

    QCOMPARE(Pelox_SendFrame(handle1, c.data(), 402, 5000, 0, 0), 0); // draws at once again
    // A free slot right after the send shows that c went to drawing and not into the waiting slot.
    QCOMPARE(slotFree(handle1), int16_t(1));
    QCOMPARE(stats(1).state, int32_t(PELOX_SIM_DRAWING));
}

void tst_Sim::handles()
{
    // Card 2 stays open during the calls on card 1, so its handle must differ from each one card 1
    // receives.
    const int32_t handle2 = Pelox_OpenDevice(2, 0);
    QVERIFY(handle2 != 0 && handle2 != handle1);
    QCOMPARE(Pelox_OpenDevice(1, 0), 0); // already open
    QCOMPARE(Pelox_OpenDevice(0, 0), 0);
    QCOMPARE(Pelox_OpenDevice(3, 0), 0); // two cards attached
    QCOMPARE(Pelox_OpenDevice(-1, 0), 0);

    QCOMPARE(Pelox_CloseDevice(handle1), 0);
    QCOMPARE(stats(1).state, int32_t(PELOX_SIM_CLOSED));
    QCOMPARE(Pelox_CloseDevice(handle1), int32_t(PELOX_ERR_HANDLE));
    QCOMPARE(Pelox_StopFrame(handle1), int32_t(PELOX_ERR_HANDLE));
    QCOMPARE(Pelox_SendFrame(handle1, a.data(), 402, 5000, 0, 0), int32_t(PELOX_ERR_HANDLE));
    // The calls are counted on card 1 although its handle was already closed.
    QCOMPARE(stats(1).callsBadHandle, int64_t(3)); // the three calls after the close

    const int32_t again = Pelox_OpenDevice(1, 0);
    QVERIFY(again != 0 && again != handle1 && again != handle2); // unique for the process
    // Handle numbers must not start over with a Reset, or a handle kept from before it could name
    // a card opened later.
    PeloxSim_Reset();
    const int32_t afterReset = Pelox_OpenDevice(1, 0);
    QVERIFY(afterReset != again && afterReset != handle1);
}

// The "call" text picks the branch in badCalls(). A new row needs a branch with the same text,
// otherwise no call is made and the result stays 0.
void tst_Sim::badCalls_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("expected");
    QTest::newRow("send: null points") << "null points" << int(PELOX_ERR_POINTER);
    QTest::newRow("send: 0 points") << "count 0" << int(PELOX_ERR_COUNT);
    QTest::newRow("send: 20002 points") << "count 20002" << int(PELOX_ERR_COUNT);
    QTest::newRow("send: negative count") << "count -1" << int(PELOX_ERR_COUNT);
    QTest::newRow("send: rate 0") << "rate 0" << int(PELOX_ERR_RATE);
    QTest::newRow("send: rate 100001") << "rate 100001" << int(PELOX_ERR_RATE);
    QTest::newRow("send: rate -5000") << "rate -5000" << int(PELOX_ERR_RATE);
    QTest::newRow("send: reserved not 0") << "reserved" << int(PELOX_ERR_RESERVED);
    QTest::newRow("send: handle 0") << "handle 0" << int(PELOX_ERR_HANDLE);
    QTest::newRow("send: unknown handle") << "unknown handle" << int(PELOX_ERR_HANDLE);
    QTest::newRow("wait: null flag") << "wait null buffer" << int(PELOX_ERR_POINTER);
    QTest::newRow("wait: null count") << "wait null buffer2" << int(PELOX_ERR_POINTER);
    QTest::newRow("wait: unknown handle") << "wait unknown" << int(PELOX_ERR_HANDLE);
    QTest::newRow("stop: unknown handle") << "stop unknown" << int(PELOX_ERR_HANDLE);
    QTest::newRow("close: handle 0") << "close 0" << int(PELOX_ERR_HANDLE);
}

void tst_Sim::badCalls()
{
    QFETCH(QString, call);
    QFETCH(int, expected);
    // With a drawing and the waiting slot empty, a bad call that got through would change the
    // counters, the slot or the tag compared below.
    Pelox_SendFrame(handle1, a.data(), 402, 5000, 0, 0);
    const auto before = stats(1);
    // Really holds 20002 points, so the count passed with it matches the memory behind it.
    std::vector<FramePoint> big = frame(20002, 9);
    int32_t buffer2 = 0;
    int16_t buffer = 0;
    // Only handle1 is open here, so another number names no open card.
    const int32_t unknown = handle1 + 1000;

    int32_t result = 0;
    if (call == "null points")
        result = Pelox_SendFrame(handle1, nullptr, 402, 5000, 0, 0);
    else if (call == "count 0")
        result = Pelox_SendFrame(handle1, b.data(), 0, 5000, 0, 0);
    else if (call == "count 20002")
        result = Pelox_SendFrame(handle1, big.data(), 20002, 5000, 0, 0);
    else if (call == "count -1")
        result = Pelox_SendFrame(handle1, b.data(), -1, 5000, 0, 0);
    else if (call == "rate 0")
        result = Pelox_SendFrame(handle1, b.data(), 402, 0, 0, 0);
    else if (call == "rate 100001")
        result = Pelox_SendFrame(handle1, b.data(), 402, 100001, 0, 0);
    else if (call == "rate -5000")
        result = Pelox_SendFrame(handle1, b.data(), 402, -5000, 0, 0);
    else if (call == "reserved")
        result = Pelox_SendFrame(handle1, b.data(), 402, 5000, 1, 0);
    else if (call == "handle 0")
        result = Pelox_SendFrame(0, b.data(), 402, 5000, 0, 0);
    else if (call == "unknown handle")
        result = Pelox_SendFrame(unknown, b.data(), 402, 5000, 0, 0);
    else if (call == "wait null buffer")
        result = Pelox_WaitForBuffer(handle1, 0, &buffer2, nullptr);
    else if (call == "wait null buffer2")
        result = Pelox_WaitForBuffer(handle1, 0, nullptr, &buffer);
    else if (call == "wait unknown")
        result = Pelox_WaitForBuffer(unknown, 0, &buffer2, &buffer);
    else if (call == "stop unknown")
        result = Pelox_StopFrame(unknown);
    else if (call == "close 0")
        result = Pelox_CloseDevice(0);
    QCOMPARE(result, expected);

    const auto after = stats(1);
    QCOMPARE(after.framesAccepted, before.framesAccepted);
    QCOMPARE(after.state, before.state);
    QCOMPARE(after.waitingSlotFull, before.waitingSlotFull);
    // The tag is still that of a. The good frame after it uses 100000 pps, the highest rate
    // accepted, since the row with 100001 is refused.
    QCOMPARE(lastFrameTag(1), uint16_t(1));
    // The card still takes a good frame in its waiting slot.
    QCOMPARE(Pelox_SendFrame(handle1, b.data(), 402, 100000, 0, 0), 0);
}

// A null QByteArray leaves the variable unset. Negative numbers are reported as given, and no card
// opens then. Text that is no whole number falls back to the default, 2 cards or version 210.
void tst_Sim::settings_data()
{
    QTest::addColumn<QByteArray>("cards");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<int>("expectedCards");
    QTest::addColumn<int>("expectedVersion");
    QTest::addColumn<int>("openable"); // the highest card number that opens
    QTest::newRow("defaults") << QByteArray() << QByteArray() << 2 << 210 << 2;
    QTest::newRow("no cards") << QByteArray("0") << QByteArray("206") << 0 << 206 << 0;
    QTest::newRow("negative count") << QByteArray("-3") << QByteArray("-1") << -3 << -1 << 0;
    QTest::newRow("twelve cards") << QByteArray("12") << QByteArray("32767") << 12 << 32767 << 12;
    QTest::newRow("unparsable") << QByteArray("zwei") << QByteArray("2.1") << 2 << 210 << 2;
    // 40000 does not fit a signed 16-bit version, while 32767 in the row above just does. The card
    // count of 1 still applies, so one bad setting does not discard the other.
    QTest::newRow("version out of range")
        << QByteArray("1") << QByteArray("40000") << 1 << 210 << 1;
}

void tst_Sim::settings()
{
    QFETCH(QByteArray, cards);
    QFETCH(QByteArray, version);
    QFETCH(int, expectedCards);
    QFETCH(int, expectedVersion);
    QFETCH(int, openable);
    // Tests for null and not for empty, because null is what the "defaults" row passes.
    if (!cards.isNull())
        qputenv("PELOX_SIM_CARDS", cards);
    if (!version.isNull())
        qputenv("PELOX_SIM_VERSION", version);
    // The Reset in init() ran with both variables unset; this one comes after they are set.
    PeloxSim_Reset();
    QCOMPARE(Pelox_GetPhysicalDevices(), expectedCards);
    QCOMPARE(int(Pelox_GetApiVersion()), expectedVersion);
    // All cards are held open together, then the next number must fail. With openable 0 the loop
    // is skipped and card 1 itself must be refused.
    for (int n = 1; n <= openable; ++n)
        QVERIFY(Pelox_OpenDevice(n, 0) != 0);
    QCOMPARE(Pelox_OpenDevice(openable + 1, 0), 0);
}

// No application object is created: the tests step the clock themselves and need no event loop.
QTEST_APPLESS_MAIN(tst_Sim)
#include "tst_Sim.moc"
