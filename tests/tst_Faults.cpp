// A card library that misbehaves: slow calls, no room ever, errors everywhere, odd counts and
// versions. Whatever it does, the window answers, stop and close work, and nothing is sent to a
// card that is not open or after output was stopped.

#include "FakeControl.h"
#include "WindowDriver.h"

#include <QElapsedTimer>
#include <QtTest>

#include <climits>

namespace {

// Counts the runs of a 10 ms timer: proof that the window processed events meanwhile.
struct Heartbeat
{
    QTimer timer;
    int beats = 0;
    Heartbeat()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++beats; });
        timer.start(10);
    }
};

} // namespace

class tst_Faults : public QObject
{
    Q_OBJECT
private slots:
    void init() { fake.reset(); }
    void slowCalls();
    void cardNeverHasRoom();
    void everyCallFails();
    void oddCountsAndVersions_data();
    void oddCountsAndVersions();

private:
    FakeControl fake;
};

void tst_Faults::slowCalls()
{
    fake.setCallDelayMs(50);
    WindowDriver w;
    Heartbeat heartbeat;
    w.click(1);
    QCOMPARE(w.status(), QStringLiteral("3 Karten gefunden"));
    QVERIFY(heartbeat.beats >= 20); // the pauses between the slow calls kept the window going
    w.startOutputTicksByHand();
    w.tick();
    QCOMPARE(fake.callsOf(FAKE_SEND_FRAME).size(), 1);
    w.click(4);
    w.click(2);
    QCOMPARE(fake.callsOf(FAKE_CLOSE_DEVICE).size(), 3);
    QCOMPARE(fake.callsWithClosedHandles(), 0);
}

void tst_Faults::cardNeverHasRoom()
{
    fake.setReadyOnPoll(0);
    WindowDriver w;
    w.click(1);
    w.startOutputTicksByHand();
    Heartbeat heartbeat;
    int beatsWhileWaiting = 0;
    int pollsWhileWaiting = 0;
    QString label7, statusEarly, statusLate;
    QTimer::singleShot(300, w.form.get(), [&] { statusEarly = w.status(); });
    // The user acts while the tick spins in its buffer wait, from inside it.
    QTimer::singleShot(Form1::NoRoomWarningMs + 300, w.form.get(), [&] {
        statusLate = w.status();
        beatsWhileWaiting = heartbeat.beats;
        pollsWhileWaiting = int(fake.callsOf(FAKE_WAIT_FOR_BUFFER).size());
        w.bar("HScroll3")->setValue(500);
        label7 = w.child<QLabel>(QStringLiteral("Label7"))->text();
        w.click(4);
    });
    w.tick();
    QVERIFY(beatsWhileWaiting >= 10);
    QVERIFY(pollsWhileWaiting > 10);
    QCOMPARE(statusEarly, QStringLiteral("3 Karten gefunden"));
    QCOMPARE(statusLate, QStringLiteral("Karte 1 hat seit 2 s keinen Platz für ein neues Bild"));
    QCOMPARE(w.status(), QStringLiteral("3 Karten gefunden")); // the tick ended: the old text
    QCOMPARE(label7, QStringLiteral("Linienlänge = 500"));
    QVERIFY(!w.timer()->isActive());
    const int afterStop = fake.callCount();
    QTest::qWait(200);
    QCOMPARE(fake.callCount(), afterStop); // the waiting tick gave up
    QCOMPARE(fake.callsOf(FAKE_SEND_FRAME).size(), 0);
    w.click(2);
    QCOMPARE(fake.callsOf(FAKE_CLOSE_DEVICE).size(), 3);
    QCOMPARE(fake.callsWithClosedHandles(), 0);
}

void tst_Faults::everyCallFails()
{
    fake.setFailEverything(1);
    WindowDriver w;
    w.click(1);
    QCOMPARE(w.messages.size(), 1); // the version -1 is old
    QVERIFY(w.messages.first().endsWith(QLatin1String("Version = -1")));
    QCOMPARE(w.status(), QStringLiteral("Keine Karte gefunden"));
    QCOMPARE(w.buttonStates(), QStringLiteral("1000"));
    fake.setFailEverything(0);
    w.click(1); // the library recovered: a new search works
    QCOMPARE(w.status(), QStringLiteral("3 Karten gefunden"));

    fake.setFailEverything(1); // now it fails under running output
    w.startOutputTicksByHand();
    QTimer::singleShot(300, w.form.get(), [&] { w.click(4); });
    w.tick(); // every poll fails, so the card never reports room, until the stop
    QCOMPARE(fake.callsOf(FAKE_SEND_FRAME).size(), 0);
    w.click(2);
    QCOMPARE(w.buttonStates(), QStringLiteral("1000"));
    QCOMPARE(fake.callsOf(FAKE_CLOSE_DEVICE).size(), 3);
    QCOMPARE(fake.callsWithClosedHandles(), 0);
}

void tst_Faults::oddCountsAndVersions_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("devices");
    QTest::addColumn<int>("cards");
    QTest::addColumn<bool>("warned");
    QTest::newRow("version 32767, INT_MAX cards") << 32767 << INT_MAX << 10 << false;
    QTest::newRow("version -1, INT_MIN cards") << -1 << INT_MIN << 0 << true;
    QTest::newRow("version 0, 256 cards") << 0 << 256 << 10 << true;
}

void tst_Faults::oddCountsAndVersions()
{
    QFETCH(int, version);
    QFETCH(int, devices);
    QFETCH(int, cards);
    QFETCH(bool, warned);
    fake.setVersion(int16_t(version));
    fake.setDeviceCount(devices);
    WindowDriver w;
    w.click(1);
    QCOMPARE(w.messages.size(), warned ? 1 : 0);
    QCOMPARE(int(Global::CardCount), cards);
    QCOMPARE(w.options().size(), std::max(cards, 1));
    QCOMPARE(fake.callsOf(FAKE_OPEN_DEVICE).size(), cards);
    w.form->close();
    QCOMPARE(fake.callsOf(FAKE_CLOSE_DEVICE).size(), cards);
}

QTEST_MAIN(tst_Faults)
#include "tst_Faults.moc"
