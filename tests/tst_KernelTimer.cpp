// The kernel timer that the frame timer and the sleeps on the event loop keep time with: one
// expiry not before its time, a disarm that drops an expiry not yet read, and expiries that fell
// due while it was off arriving as one; on Windows, expiries inside a call that holds the timer
// (a card library's alertable wait) waiting until that call is over.

#include "KernelTimer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#if defined(_WIN32)
#include <windows.h>

namespace {

bool callUnderWay = false; // what holds the timer in expiryInsideHeldCallWaitsForItsEnd

bool inCall()
{
    return callUnderWay;
}

} // namespace
#endif

class tst_KernelTimer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void expiresOnceNotBefore();
    void disarmDropsUnreadExpiry();
    void expiriesWhileOffArriveAsOne();
    void expiryInsideHeldCallWaitsForItsEnd();
};

void tst_KernelTimer::init()
{
    if (!KernelTimer().isAvailable())
        QSKIP("this system has no kernel timer of the kind; the precise Qt timer stands in");
}

void tst_KernelTimer::expiresOnceNotBefore()
{
    KernelTimer timer;
    QSignalSpy expiries(&timer, &KernelTimer::expired);
    QElapsedTimer since;
    qint64 firstNs = -1;
    connect(&timer, &KernelTimer::expired, this, [&] {
        if (firstNs < 0)
            firstNs = since.nsecsElapsed();
    });
    since.start();
    timer.set(20000000, 0); // 20 ms, once
    timer.setEnabled(true);
    QTRY_COMPARE(expiries.size(), 1);
    QVERIFY2(firstNs >= 20000000,
             qPrintable(QStringLiteral("expired after %1 ms").arg(double(firstNs) / 1e6)));
    QTest::qWait(60);
    QCOMPARE(expiries.size(), 1);
}

void tst_KernelTimer::disarmDropsUnreadExpiry()
{
    KernelTimer timer;
    QSignalSpy expiries(&timer, &KernelTimer::expired);
    timer.set(1000000, 0);
    QThread::msleep(30); // it expired, unread: the notifier is off
    timer.set(0, 0);
    timer.setEnabled(true);
    QTest::qWait(60);
    QCOMPARE(expiries.size(), 0);
}

void tst_KernelTimer::expiriesWhileOffArriveAsOne()
{
    KernelTimer timer;
    QSignalSpy expiries(&timer, &KernelTimer::expired);
    timer.set(1000000, 300000000); // at 1 ms, then every 300 ms
    QThread::msleep(400); // two expiries, at 1 and 301 ms
    timer.setEnabled(true);
    QTRY_VERIFY(expiries.size() >= 1);
    QCOMPARE(expiries.size(), 1); // the next one is not due before 601 ms
    timer.set(0, 0);
}

// Windows runs the expiry's completion routine in any alertable wait of the thread: here one as a
// card library makes while it waits for its I/O.
void tst_KernelTimer::expiryInsideHeldCallWaitsForItsEnd()
{
#if !defined(_WIN32)
    QSKIP("only on Windows does an expiry run inside a call's wait");
#else
    KernelTimer timer;
    timer.holdWhile(&inCall);
    QSignalSpy expiries(&timer, &KernelTimer::expired);
    timer.set(5000000, 5000000); // every 5 ms
    timer.setEnabled(true);
    callUnderWay = true;
    QElapsedTimer call;
    call.start();
    while (call.elapsed() < 60)
        SleepEx(10, TRUE);
    const int insideCall = expiries.size();
    callUnderWay = false;
    QTRY_VERIFY(expiries.size() >= 1); // an ordinary one, from the event loop
    timer.set(0, 0);
    QCOMPARE(insideCall, 0);
#endif
}

QTEST_GUILESS_MAIN(tst_KernelTimer)
#include "tst_KernelTimer.moc"
