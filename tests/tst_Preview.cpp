// What the simulated cards publish and how the preview draws it: the shared-memory protocol
// against a writer that keeps changing frames, and the beam rendered into an image.

#include "BeamRenderer.h"
#include "FrameBuilder.h"
#include "OtherProgram.h"
#include "PeloxSim.h"
#include "SharedCards.h"
#include "TaggedFrame.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <thread>
#include <vector>

class tst_Preview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void readerNeverSeesTornFrame();
    void twoWritingProgramsOneReader();
    void cardBelongsToOneProgram();
    void waitingFrameTakesOverByTheClock();
    void everyRefreshShowsTheFramesHeld();
    void newBlockStartsAfresh();
    void lateReaderAndClosedCard();
    void slotLeftHalfWrittenRecovers();
    void unsoundFrameIsNotTaken_data();
    void unsoundFrameIsNotTaken();
    void defaultFigureDrawsItsLine();
    void blankedPointsDrawNothing();
    void slowBeamRestsOnEachPoint();

private:
    std::string name;
};

void tst_Preview::initTestCase()
{
    name = "/pelox-test-preview-" + std::to_string(getpid());
    qputenv("PELOX_SIM_SHM", QByteArray::fromStdString(name));
    qputenv("PELOX_SIM_CARDS", "2");
    PeloxSim_Reset();
}

void tst_Preview::cleanupTestCase()
{
    shm_unlink(name.c_str());
}

namespace {

// Every frame copied is one frame: its count follows from its tag, every point carries it.
QString checkFrame(const SharedCards::Frame &f)
{
    const uint16_t tag = f.points[0].x;
    if (f.view.count != 100 + tag % 300)
        return QStringLiteral("count %1 with tag %2").arg(f.view.count).arg(tag);
    for (int i = 0; i < f.view.count; ++i) {
        if (f.points[size_t(i)].x != tag || f.points[size_t(i)].y != f.view.count)
            return QStringLiteral("point %1 of frame %2 is from another frame").arg(i).arg(tag);
    }
    return QString();
}

// Reads cards for ms milliseconds; counts the frames seen and returns the first torn one.
QString readFor(SharedCards &reader, std::initializer_list<int> cards, int ms, int *framesSeen)
{
    uint32_t serials[PeloxShm::Cards + 1] = {};
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        reader.refresh();
        for (int n : cards) {
            const auto &f = reader.card(n).frames[0];
            if (f.view.serial == serials[n] || f.view.count == 0)
                continue;
            serials[n] = f.view.serial;
            ++*framesSeen;
            const QString torn = checkFrame(f);
            if (!torn.isEmpty())
                return QStringLiteral("card %1: %2").arg(n).arg(torn);
        }
    }
    return QString();
}

} // namespace

void tst_Preview::readerNeverSeesTornFrame()
{
    const int32_t handle = Pelox_OpenDevice(1, 0);
    QVERIFY(handle != 0);
    std::atomic<bool> stop {false};
    std::thread writer([&] {
        for (uint16_t tag = 1; !stop; tag = uint16_t(tag % 60000 + 1)) {
            const auto frame = TaggedFrame(tag);
            Pelox_StopFrame(
                handle); // so that every frame starts drawing, and is published, at once
            Pelox_SendFrame(handle, frame.data(), int32_t(frame.size()), 100000, 0, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(100)); // 10000 frames/s at most
        }
    });
    SharedCards reader(name);
    int framesSeen = 0;
    const QString torn = readFor(reader, {1}, 300, &framesSeen);
    stop = true;
    writer.join();
    Pelox_CloseDevice(handle);
    QVERIFY2(torn.isEmpty(), qPrintable(torn));
    QVERIFY(framesSeen > 10);
}

// Two programs write, each its own card; a third reads both, and no frame it keeps is torn.
void tst_Preview::twoWritingProgramsOneReader()
{
    const QString block = QStringLiteral("/pelox-test-two-writers-%1").arg(getpid());
    const BlockRemover remover {block};
    OtherProgram first(block,
                       {QStringLiteral("write"), QStringLiteral("1"), QStringLiteral("1500")});
    OtherProgram second(block,
                        {QStringLiteral("write"), QStringLiteral("2"), QStringLiteral("1500")});
    QVERIFY(first.ready());
    QVERIFY(second.ready());
    QVERIFY2(!first.lines.contains(QLatin1String("handle 0")), qPrintable(first.lines));
    QVERIFY2(!second.lines.contains(QLatin1String("handle 0")), qPrintable(second.lines));
    SharedCards reader(block.toStdString());
    int framesSeen = 0;
    const QString torn = readFor(reader, {1, 2}, 1000, &framesSeen);
    QVERIFY2(torn.isEmpty(), qPrintable(torn));
    QVERIFY2(framesSeen > 10, qPrintable(QString::number(framesSeen)));
    QVERIFY(first.process.waitForFinished(5000));
    QVERIFY(second.process.waitForFinished(5000));
}

// A card another program holds cannot be opened; it is free again once that program is gone,
// also after kill -9, and the preview shows who holds it and, after, a stale block.
void tst_Preview::cardBelongsToOneProgram()
{
    OtherProgram holder(QString::fromStdString(name),
                        {QStringLiteral("hold"), QStringLiteral("1")});
    QVERIFY(holder.ready());
    QVERIFY2(!holder.lines.contains(QLatin1String("handle 0")), qPrintable(holder.lines));
    QCOMPARE(Pelox_OpenDevice(1, 0), 0);
    SharedCards reader(name);
    reader.refresh();
    QCOMPARE(reader.card(1).holder, int(holder.process.processId()));
    QCOMPARE(reader.card(1).view.state, int32_t(PELOX_SIM_IDLE));

    ::kill(pid_t(holder.process.processId()), SIGKILL);
    QVERIFY(holder.process.waitForFinished(5000));
    reader.refresh();
    QCOMPARE(reader.card(1).holder, 0);
    const int32_t handle = Pelox_OpenDevice(1, 0);
    QVERIFY(handle != 0);
    reader.refresh();
    QCOMPARE(reader.card(1).holder, int(getpid()));
    QVERIFY(reader.card(1).opened);
    Pelox_CloseDevice(handle);

    // A block whose only program was killed is stale: "not running".
    const QString other = QStringLiteral("/pelox-test-stale-%1").arg(getpid());
    const BlockRemover remover {other};
    {
        OtherProgram killed(other, {QStringLiteral("hold"), QStringLiteral("2")});
        QVERIFY(killed.ready());
        SharedCards seen(other.toStdString());
        seen.refresh();
        QVERIFY(seen.programRunning());
        ::kill(pid_t(killed.process.processId()), SIGKILL);
        QVERIFY(killed.process.waitForFinished(5000));
        seen.refresh();
        QVERIFY(seen.available());
        QVERIFY(!seen.programRunning());
        QCOMPARE(seen.card(1).holder, 0);
    }
}

// The waiting frame takes over at its start by the card's clock, with no call in between; the
// serials of a card opened again go on, so no reader keeps a frame from before.
void tst_Preview::waitingFrameTakesOverByTheClock()
{
    PeloxSim_UseManualClock(1);
    const int32_t handle = Pelox_OpenDevice(2, 0);
    const auto a = TaggedFrame(11), b = TaggedFrame(22);
    QCOMPARE(Pelox_SendFrame(handle, a.data(), int32_t(a.size()), 1000, 0, 0), 0);
    QCOMPARE(Pelox_SendFrame(handle, b.data(), int32_t(b.size()), 1000, 0, 0), 0);
    SharedCards reader(name);
    reader.refresh();
    const auto &card = reader.card(2);
    const int64_t start = card.frames[0].view.start;
    const int64_t aLasts = int64_t(a.size()) * 1000000; // ns at 1000 points per second
    QVERIFY(card.view.waitingFull);
    QCOMPARE(card.view.waiting.start, start + aLasts);
    QCOMPARE(card.frameAt(start + aLasts - 1).points[0].x, uint16_t(11));
    QCOMPARE(card.frameAt(start + aLasts).points[0].x, uint16_t(22));
    const uint32_t serialBefore = card.frames[1].view.serial;

    Pelox_CloseDevice(handle);
    const int32_t again = Pelox_OpenDevice(2, 0);
    reader.refresh();
    QVERIFY(card.opened);
    QCOMPARE(card.view.lastNewFrame, int64_t(-1)); // "letztes neues Bild vor –" afresh
    QCOMPARE(Pelox_SendFrame(again, a.data(), int32_t(a.size()), 1000, 0, 0), 0);
    reader.refresh();
    QVERIFY(card.frames[0].view.serial > serialBefore);
    Pelox_CloseDevice(again);
    PeloxSim_UseManualClock(0);
}

namespace {

// Empty when the frame is the one with that tag, whole.
QString showsFrame(const SharedCards::Frame &f, uint16_t tag)
{
    if (f.view.count == 0)
        return QStringLiteral("no frame instead of %1").arg(tag);
    if (f.points[0].x != tag)
        return QStringLiteral("frame %1 instead of %2").arg(f.points[0].x).arg(tag);
    return checkFrame(f);
}

} // namespace

// Each refresh shows the frames the card holds, whether they are copied anew or were copied in
// an earlier refresh: one frame unchanged, a waiting frame beside it, two frames in turn.
void tst_Preview::everyRefreshShowsTheFramesHeld()
{
    PeloxSim_UseManualClock(1); // the drawing frame never ends: the card holds what it was sent
    const int32_t handle = Pelox_OpenDevice(2, 0);
    // Closed on the real clock again also after a failed check, so that no test after it fails.
    const struct Ending
    {
        int32_t handle;
        ~Ending()
        {
            Pelox_CloseDevice(handle);
            PeloxSim_UseManualClock(0);
        }
    } ending {handle};
    QVERIFY(handle != 0);
    const auto send = [&](uint16_t tag) {
        const auto frame = TaggedFrame(tag);
        return Pelox_SendFrame(handle, frame.data(), int32_t(frame.size()), 1000, 0, 0);
    };
    const struct
    {
        uint16_t drawing, waiting; // 0: none
    } steps[] = {{11, 0}, {11, 0}, {11, 0}, {11, 22}, {11, 22}, {11, 22},
                 {33, 0}, {44, 0}, {44, 0}, {33, 0},  {33, 0},  {44, 0}};
    SharedCards reader(name);
    const auto &card = reader.card(2);
    uint16_t drawing = 0, waiting = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        if (steps[i].drawing != drawing) {
            QCOMPARE(Pelox_StopFrame(handle), 0); // so that the next frame starts drawing at once
            QCOMPARE(send(steps[i].drawing), 0);
            waiting = 0;
        }
        if (steps[i].waiting != waiting)
            QCOMPARE(send(steps[i].waiting), 0);
        drawing = steps[i].drawing;
        waiting = steps[i].waiting;
        reader.refresh();
        const QString step = QStringLiteral("refresh %1: ").arg(i + 1);
        const QString drawn = showsFrame(card.frames[0], drawing);
        QVERIFY2(drawn.isEmpty(), qPrintable(step + drawn));
        QCOMPARE(card.view.waitingFull, waiting != 0);
        const QString waits = waiting ? showsFrame(card.frames[1], waiting) : QString();
        QVERIFY2(waits.isEmpty(), qPrintable(step + waits));
    }
}

// A new block under the same name counts its serials from the start again: the preview forgets
// every frame with the block before, or it would keep a frame of the earlier run by its serial.
void tst_Preview::newBlockStartsAfresh()
{
    const QString block = QStringLiteral("/pelox-test-new-block-%1").arg(getpid());
    const BlockRemover remover {block};
    SharedCards reader(block.toStdString());
    uint32_t serialBefore = 0;
    {
        OtherProgram first(
            block,
            {QStringLiteral("own"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("3")});
        QVERIFY(first.ready());
        reader.refresh();
        QCOMPARE(reader.card(1).frames[0].points[0].x, uint16_t(3));
        serialBefore = reader.card(1).frames[0].view.serial;
        QVERIFY(first.end()); // the last program on the block: the block goes with it
    }
    OtherProgram second(
        block,
        {QStringLiteral("own"), QStringLiteral("1"), QStringLiteral("101"), QStringLiteral("3")});
    QVERIFY(second.ready());
    const auto &card = reader.card(1);
    QTRY_VERIFY_WITH_TIMEOUT((reader.refresh(), card.holder == int(second.process.processId())),
                             5000);
    QCOMPARE(card.frames[0].view.serial, serialBefore); // the same serial, another frame
    const QString torn = checkFrame(card.frames[0]);
    QVERIFY2(torn.isEmpty(), qPrintable(torn));
    QCOMPARE(card.frames[0].points[0].x, uint16_t(103));
}

void tst_Preview::lateReaderAndClosedCard()
{
    const int32_t handle = Pelox_OpenDevice(2, 0);
    const auto frame = TaggedFrame(77);
    QCOMPARE(Pelox_SendFrame(handle, frame.data(), int32_t(frame.size()), 5000, 0, 0), 0);

    SharedCards late(name); // starts after the frame went out
    late.refresh();
    QVERIFY(late.available());
    QVERIFY(late.programRunning());
    QCOMPARE(late.card(2).view.state, int32_t(PELOX_SIM_DRAWING));
    QCOMPARE(late.card(2).frames[0].view.count, int32_t(frame.size()));
    QCOMPARE(late.card(2).frames[0].view.rate, 5000);
    QCOMPARE(late.card(2).frames[0].points[0].x, uint16_t(77));

    QCOMPARE(Pelox_CloseDevice(handle), 0);
    late.refresh();
    QCOMPARE(late.card(2).holder, 0);
}

void tst_Preview::slotLeftHalfWrittenRecovers()
{
    // A program that ended in the middle of an update leaves the slot's count odd.
    const int fd = shm_open(name.c_str(), O_RDWR, 0);
    QVERIFY(fd >= 0);
    void *memory
        = mmap(nullptr, sizeof(PeloxShm::Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    QVERIFY(memory != MAP_FAILED);
    auto *block = static_cast<PeloxShm::Block *>(memory);
    block->cards[1].sequence.store(41);

    const int32_t handle = Pelox_OpenDevice(2, 0); // the next writer's first update
    SharedCards reader(name);
    reader.refresh();
    QCOMPARE(reader.card(2).view.state, int32_t(PELOX_SIM_IDLE));
    QCOMPARE(block->cards[1].sequence.load() % 2, 0u);
    Pelox_CloseDevice(handle);
    munmap(memory, sizeof(PeloxShm::Block));
}

void tst_Preview::unsoundFrameIsNotTaken_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("rate");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<bool>("fromNow"); // start counts from the clock's now
    QTest::addColumn<bool>("readable");
    const qint64 day = qint64(24) * 3600 * 1000000000;
    const int most = PELOX_MAX_POINTS;
    const qint64 earliest = std::numeric_limits<qint64>::min();
    const qint64 latest = std::numeric_limits<qint64>::max();
    QTest::newRow("as a card writes it") << 5 << 1000 << qint64(0) << true << true;
    QTest::newRow("the most points, the fastest rate")
        << most << int(PELOX_SIM_MAX_RATE) << qint64(0) << true << true;
    QTest::newRow("drawn again for 300 days") << 5 << 1 << -300 * day << true << true;
    QTest::newRow("one point too many") << most + 1 << 1000 << qint64(0) << true << false;
    QTest::newRow("the largest count")
        << std::numeric_limits<int>::max() << 1000 << qint64(0) << true << false;
    QTest::newRow("a negative count") << -1 << 1000 << qint64(0) << true << false;
    QTest::newRow("rate 0") << 5 << 0 << qint64(0) << true << false;
    QTest::newRow("a rate above the card's")
        << 5 << int(PELOX_SIM_MAX_RATE) + 1 << qint64(0) << true << false;
    QTest::newRow("the largest rate")
        << 5 << std::numeric_limits<int>::max() << qint64(0) << true << false;
    QTest::newRow("the clock's earliest start") << 5 << 1000 << earliest << false << false;
    QTest::newRow("the clock's latest start") << 5 << 1000 << latest << false << false;
    QTest::newRow("two days ahead") << 5 << 1000 << 2 * day << true << false;
}

// A slot written by a faulty writer or left corrupt: a frame whose count, rate or start no card
// writes is not taken, nothing of it is indexed past the points, and the card's own times and
// counts are not taken either; the card is still seen.
void tst_Preview::unsoundFrameIsNotTaken()
{
    QFETCH(int, count);
    QFETCH(int, rate);
    QFETCH(qint64, start);
    QFETCH(bool, fromNow);
    QFETCH(bool, readable);
    const int32_t handle = Pelox_OpenDevice(2, 0);
    const auto frame = TaggedFrame(7);
    QCOMPARE(Pelox_SendFrame(handle, frame.data(), int32_t(frame.size()), 1000, 0, 0), 0);
    const int fd = shm_open(name.c_str(), O_RDWR, 0);
    QVERIFY(fd >= 0);
    void *memory
        = mmap(nullptr, sizeof(PeloxShm::Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    QVERIFY(memory != MAP_FAILED);
    PeloxShm::CardSlot &slot = static_cast<PeloxShm::Block *>(memory)->cards[1];
    PeloxShm::FrameSlot &drawing = slot.frames[slot.drawingIndex.load() & 1];
    slot.sequence.fetch_add(1);
    drawing.count.store(count);
    drawing.rate.store(rate);
    drawing.start.store(fromNow ? PeloxSim_Now() + start : start);
    drawing.serial.fetch_add(1000);
    slot.lastNewFrame.store(std::numeric_limits<int64_t>::min());
    slot.framesAccepted.store(std::numeric_limits<int64_t>::min());
    slot.sequence.fetch_add(1);

    SharedCards reader(name);
    reader.refresh();
    const SharedCards::Card &card = reader.card(2);
    const SharedCards::Frame &seen = card.frames[0];
    QVERIFY(card.drawing());
    QCOMPARE(seen.readable, readable);
    QVERIFY(seen.view.count >= 0 && size_t(seen.view.count) <= seen.points.size());
    if (!readable) {
        QCOMPARE(seen.view.count, 0);
        QCOMPARE(seen.view.rate, 0);
        QCOMPARE(seen.view.start, int64_t(0));
    }
    QCOMPARE(card.view.lastNewFrame, int64_t(-1));
    QCOMPARE(card.view.framesAccepted, int64_t(0));
    munmap(memory, sizeof(PeloxShm::Block));
    Pelox_CloseDevice(handle);
}

void tst_Preview::defaultFigureDrawsItsLine()
{
    std::vector<FramePoint> points(PELOX_MAX_POINTS);
    double winkel = 0;
    int32_t last = -1;
    FrameBuilder::BuildFrame(10000, 100, {255, 0, 0}, winkel, points.data(), last); // 1 degree
    constexpr int Size = 256;
    BeamRenderer renderer(Size);
    renderer.travel(points.data(), last + 1, 5000, 0, 3.0 * (last + 1));
    const QImage image = renderer.image();

    const double scale = Size / 65536.0;
    const int row = int((65535 - points[0].y) * scale);
    const int left = int(points[0].x * scale), right = int(points[200].x * scale);
    for (int x = left + 1; x < right; ++x)
        QVERIFY2(qRed(image.pixel(x, row)) > 100, qPrintable(QString::number(x)));
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            const QRgb p = image.pixel(x, y);
            if (qGreen(p) || qBlue(p))
                QFAIL("only red light");
            if (qRed(p) && (std::abs(y - row) > 1 || x < left - 1 || x > right + 1))
                QFAIL(
                    qPrintable(QStringLiteral("light at %1,%2, far from the line").arg(x).arg(y)));
        }
    }
}

void tst_Preview::blankedPointsDrawNothing()
{
    std::vector<FramePoint> points(PELOX_MAX_POINTS);
    double winkel = 0;
    int32_t last = -1;
    FrameBuilder::BuildFrame(10000, 100, {0, 0, 0}, winkel, points.data(), last);
    QVERIFY(BeamRenderer::allDark(points.data(), last + 1));
    BeamRenderer renderer(128);
    renderer.travel(points.data(), last + 1, 5000, 0, 1000);
    const QImage hidden = renderer.image();
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            QCOMPARE(hidden.pixel(x, y) & 0xFFFFFFu, 0u);

    renderer.setShowBlanked(true);
    renderer.travel(points.data(), last + 1, 5000, 1000, 2000);
    const QImage shown = renderer.image();
    int lit = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            lit += (shown.pixel(x, y) & 0xFFFFFFu) != 0;
    QVERIFY(lit > 10);
}

// At 1 point per second the beam stays on each point for a second: its spot glows all along,
// not in a flash when the beam arrives. Two points 100 units apart, as the figure's are: one spot.
void tst_Preview::slowBeamRestsOnEachPoint()
{
    FramePoint points[2] = {};
    points[0].x = 16384;
    points[1].x = 16484;
    points[0].y = points[1].y = 16384;
    points[0].r = points[1].r = 0xFFFF;
    BeamRenderer renderer(64);
    const QPoint spot(16384 * 64 / 65536, (65535 - 16384) * 64 / 65536);
    double at = 0.05;
    for (int step = 0; step < 10; ++step) { // ten rounds of 0.1 s, across the second
        renderer.decay(0.1);
        renderer.travel(points, 2, 1, at, at + 0.1);
        at += 0.1;
        QVERIFY2(qRed(renderer.image().pixel(spot)) > 50,
                 qPrintable(QStringLiteral("dark at %1 s").arg(at)));
    }
}

QTEST_GUILESS_MAIN(tst_Preview)
#include "tst_Preview.moc"
