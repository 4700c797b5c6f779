// The window's frame timer: start, stop, change of period, ticks merged behind a slow handler, and
// a handler sleeping on the event loop left asleep; the sleep ended by an event from elsewhere.

#include "EventLoopSleep.h"
#include "FrameTimer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {
// How much earlier than its period a tick may come: the kernel timer is exact, Qt's precise
// timer (where there is no kernel timer) counts in whole milliseconds.
constexpr qint64 TimerToleranceMs = 1;
} // namespace

class tst_FrameTimer : public QObject
{
    Q_OBJECT
private slots:
    void startStopInterval();
    void ticksDueDuringHandlerBecomeOne_data();
    void ticksDueDuringHandlerBecomeOne();
    void sleepingHandlerIsNotWoken();
    void sleepLastsItsTime();
    void eventFromAnotherThreadEndsSleep();
};

void tst_FrameTimer::startStopInterval()
{
    FrameTimer timer(nullptr);
    QSignalSpy ticks(&timer, &FrameTimer::timeout);
    timer.setInterval(5);
    QVERIFY(!timer.isActive());
    timer.start();
    QVERIFY(timer.isActive());
    QTRY_VERIFY(ticks.size() >= 3);
    timer.stop();
    QVERIFY(!timer.isActive());
    const auto stoppedAt = ticks.size();
    QTest::qWait(50);
    QCOMPARE(ticks.size(), stoppedAt);

    timer.setInterval(40); // a stopped timer stays stopped when its period changes
    QVERIFY(!timer.isActive());
    QCOMPARE(timer.interval(), 40);
    QElapsedTimer sinceStart;
    qint64 firstTickNs = -1;
    connect(&timer, &FrameTimer::timeout, this, [&] {
        if (firstTickNs < 0)
            firstTickNs = sinceStart.nsecsElapsed();
    });
    sinceStart.start();
    timer.start();
    QTRY_VERIFY(firstTickNs >= 0);
    // The new period counts from the start: no tick comes earlier, however loaded the machine.
    QVERIFY2(firstTickNs >= (40 - TimerToleranceMs) * 1000000,
             qPrintable(QStringLiteral("first tick after %1 ms").arg(double(firstTickNs) / 1e6)));
}

void tst_FrameTimer::ticksDueDuringHandlerBecomeOne_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("handler runs long") << false;
    QTest::newRow("handler restarts the timer, as the timer slider does") << true;
}

void tst_FrameTimer::ticksDueDuringHandlerBecomeOne()
{
    QFETCH(bool, restart);
    FrameTimer timer(nullptr);
    int ticks = 0;
    int depth = 0;
    int deepest = 0;
    connect(&timer, &FrameTimer::timeout, this, [&] {
        deepest = std::max(deepest, ++depth);
        if (++ticks == 1) {
            if (restart) {
                timer.stop();
                timer.setInterval(1);
                timer.start();
            }
            QThread::msleep(50); // fifty periods fall due meanwhile
        }
        QCoreApplication::processEvents(); // a nested tick must not start inside
        --depth;
        if (ticks == 2)
            timer.stop();
    });
    timer.setInterval(1);
    timer.start();
    QTRY_VERIFY(!timer.isActive());
    QTest::qWait(20);
    QCOMPARE(ticks, 2);
    QCOMPARE(deepest, 1);
}

// A tick that sleeps until a card has room (--sparsam) must sleep through the periods that fall
// due meanwhile: each one waking it would make the sleep a spin.
void tst_FrameTimer::sleepingHandlerIsNotWoken()
{
    FrameTimer timer(nullptr);
    EventLoopSleep sleep(nullptr);
    int wakes = -1;
    connect(&timer, &FrameTimer::timeout, this, [&] {
        if (wakes >= 0)
            return;
        wakes = 0;
        QElapsedTimer slept;
        slept.start();
        while (slept.elapsed() < 100) { // a hundred periods
            sleep.sleep(double(100 - slept.elapsed()));
            ++wakes;
        }
        timer.stop();
    });
    timer.setInterval(1);
    timer.start();
    QTRY_VERIFY(!timer.isActive());
    QVERIFY2(wakes <= 5, qPrintable(QStringLiteral("woken %1 times").arg(wakes)));
}

// The sleep wakes early on its timer and naps the rest: however early its recent wakes taught it
// to set the timer, each sleep without events lasts at least its time.
void tst_FrameTimer::sleepLastsItsTime()
{
    EventLoopSleep sleep(nullptr);
    for (int i = 0; i < 30; ++i) {
        const double ms = 1 + i % 5;
        QElapsedTimer slept;
        slept.start();
        sleep.sleep(ms);
        const double elapsedMs = double(slept.nsecsElapsed()) / 1e6;
        QVERIFY2(elapsedMs >= ms,
                 qPrintable(QStringLiteral("%1 ms slept as %2").arg(ms).arg(elapsedMs)));
    }
}

// An event posted from another thread (as the card library's or Qt's own threads post them) wakes
// a sleep, which has handled it when it ends; a sleep that missed the wake-up would run its
// minute and the test its time.
void tst_FrameTimer::eventFromAnotherThreadEndsSleep()
{
    EventLoopSleep sleep(nullptr);
    QObject receiver;
    std::atomic<bool> asleep {false};
    bool handled = false;
    std::thread poster([&] {
        while (!asleep)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QMetaObject::invokeMethod(
            &receiver, [&] { handled = true; }, Qt::QueuedConnection);
    });
    QElapsedTimer slept;
    slept.start();
    asleep = true;
    sleep.sleep(60000);
    poster.join();
    QVERIFY(handled);
    QVERIFY(slept.elapsed() >= 40);
}

QTEST_GUILESS_MAIN(tst_FrameTimer)
#include "tst_FrameTimer.moc"
