// The window's frame timer: start, stop, change of period, and ticks merged behind a slow handler.

#include "FrameTimer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

class tst_FrameTimer : public QObject
{
    Q_OBJECT
private slots:
    void startStopInterval();
    void ticksDueDuringHandlerBecomeOne_data();
    void ticksDueDuringHandlerBecomeOne();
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
    sinceStart.start();
    timer.start();
    QTest::qWait(10);
    if (sinceStart.elapsed() < 40) // on a loaded machine the wait itself may run longer
        QCOMPARE(ticks.size(), stoppedAt); // the new period counts from the start
    QTRY_VERIFY(ticks.size() > stoppedAt);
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

QTEST_GUILESS_MAIN(tst_FrameTimer)
#include "tst_FrameTimer.moc"
