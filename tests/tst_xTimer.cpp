// The stopwatch's arithmetic behind a stub counter, and Wait on the real one.

#include "Global.h"
#include "xTimer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

namespace {

// Readings the test sets; each counter call returns the next one.
struct StubCounter
{
    // Static, since counter and freq have no object to read from, so what one test leaves here is
    // still there for the next. A test sets both fields before it builds its timer.
    static inline QList<CounterReading> readings;
    static inline CounterReading frequency;

    // takeFirst needs a list that is not empty, so once the readings run out a default-constructed
    // one is returned, still as a success.
    static bool counter(CounterReading *count)
    {
        *count = readings.isEmpty() ? CounterReading() : readings.takeFirst();
        return true;
    }
    static bool freq(CounterReading *f)
    {
        *f = frequency;
        return true;
    }
    static const PerformanceCounter &get()
    {
        static const PerformanceCounter c {counter, freq};
        return c;
    }
};

CounterReading reading(int32_t high, int32_t low)
{
    CounterReading r;
    r.HighPart = high;
    r.LowPart = low;
    return r;
}

// Counts its deliveries and posts itself again, so every round of event processing runs it once.
class Repost : public QObject
{
public:
    int runs = 0;
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++runs;
        // The event queue deletes an event after delivery, so every round needs a new one from the
        // heap.
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        return true;
    }
};

} // namespace

class tst_xTimer : public QObject
{
    Q_OBJECT
private slots:
    void counterToDouble_data();
    void counterToDouble();
    void runTimeFromReadings();
    void runTimeAfterCalibration();
    void zeroFrequencyMeasuresNothing();
    void waitLastsAndProcessesEvents();
    void nestedWaitsEachEnd();
};

void tst_xTimer::counterToDouble_data()
{
    QTest::addColumn<int32_t>("high");
    QTest::addColumn<int32_t>("low");
    QTest::addColumn<double>("expected");
    // The bits of -1 count as 2^32 - 1; read as signed, the result would be -1.
    QTest::newRow("low 0xFFFFFFFF is unsigned") << 0 << int32_t(-1) << 4294967295.0;
    QTest::newRow("high 1, low 0") << 1 << 0 << 4294967296.0;
    // 2^63 + 2^31 + 1 has more digits than a double holds, so the final 1 is rounded away on the
    // expected side. A low half taken as signed would still be off by 2^32, which QCOMPARE's
    // tolerance for doubles does not cover.
    QTest::newRow("both halves negative") << int32_t(0x80000000u) << int32_t(0x80000001u)
                                          << (2147483648.0 * 4294967296.0 + 2147483649.0);
    QTest::newRow("small positive") << 0 << 12345 << 12345.0;
}

void tst_xTimer::counterToDouble()
{
    QFETCH(int32_t, high);
    QFETCH(int32_t, low);
    QFETCH(double, expected);
    QCOMPARE(xTimer::CounterToDouble(reading(high, low)), expected);
}

void tst_xTimer::runTimeFromReadings()
{
    StubCounter::frequency = reading(0, 1000000); // a microsecond counter
    // 2,500,000 ticks at 1,000,000 a second are 2.5 s, so RunTime counts in milliseconds. The
    // equal high halves cancel out.
    StubCounter::readings = {reading(1, 0), reading(1, 2500000)};
    xTimer timer(StubCounter::get());
    timer.Start();
    timer.Halt();
    QCOMPARE(timer.RunTime(), 2500.0);
}

void tst_xTimer::runTimeAfterCalibration()
{
    StubCounter::frequency = reading(0, 1000);
    StubCounter::readings = {reading(0, 10), reading(0, 13)}; // one pair costs 3 ms
    xTimer timer(StubCounter::get());
    timer.Calibrieren();
    QCOMPARE(timer.RunTime(), 0.0);

    StubCounter::readings = {reading(0, 100), reading(0, 150)};
    timer.Start();
    timer.Halt();
    // 150 - 100 = 50 ticks of 1 ms each, less the 3 ms found by Calibrieren, gives 47.
    QCOMPARE(timer.RunTime(), 50.0 - 3.0);
}

void tst_xTimer::zeroFrequencyMeasuresNothing()
{
    StubCounter::frequency = reading(0, 0);
    // Both pairs differ (by 4 and by 800), so a result of 0 cannot come from equal readings.
    StubCounter::readings = {reading(0, 5), reading(0, 9), reading(0, 100), reading(0, 900)};
    xTimer timer(StubCounter::get());
    timer.Calibrieren();
    timer.Start();
    timer.Halt();
    QVERIFY(!timer.CanMeasure());
    QCOMPARE(timer.RunTime(), 0.0);
}

void tst_xTimer::waitLastsAndProcessesEvents()
{
    Repost repost;
    QCoreApplication::postEvent(&repost, new QEvent(QEvent::User));
    QElapsedTimer clock;
    clock.start();
    Global::Wait(100);
    QVERIFY2(clock.elapsed() >= 100, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(repost.runs >= 6);

    repost.runs = 0;
    Global::Wait(0); // one pass of six rounds, even for no time at all
    QVERIFY(repost.runs >= 6);
    // Each delivery posts a successor, so one event is still queued here.
    QCoreApplication::removePostedEvents(&repost);
}

void tst_xTimer::nestedWaitsEachEnd()
{
    QElapsedTimer clock;
    // -1 means the callback never ran, as elapsed() on a started clock is not negative.
    qint64 innerStart = -1;
    qint64 innerEnd = -1;
    // Fires only while events are processed, thus inside the outer Wait: at about 20 ms the inner
    // one begins and lasts until about 170 ms, well past the outer one's 50.
    QTimer::singleShot(20, this, [&] {
        innerStart = clock.elapsed();
        Global::Wait(150);
        innerEnd = clock.elapsed();
    });
    clock.start();
    Global::Wait(50);
    const qint64 outerEnd = clock.elapsed();
    QVERIFY(innerStart >= 0);
    QVERIFY(innerEnd - innerStart >= 150);
    QVERIFY(outerEnd >= 50);
    QVERIFY(outerEnd >= innerEnd); // the outer one resumes only once the inner one returned
}

QTEST_GUILESS_MAIN(tst_xTimer)
#include "tst_xTimer.moc"
