// The whole road of a frame on the simulated cards: search, start, frames, stop, close.

#include "LibraryControl.h"
#include "PeloxSim.h"
#include "WindowDriver.h"

#include <QtTest>

class tst_EndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void searchStartStopClose();
};

void tst_EndToEnd::searchStartStopClose()
{
    LibraryControl sim;
    QVERIFY(sim.loaded());
    auto stats = [&](int card) {
        PeloxSimCardStats s {};
        sim.function<int32_t (*)(int32_t, PeloxSimCardStats *)>("PeloxSim_GetCardStats")(card, &s);
        return s;
    };

    WindowDriver w;
    w.click(1);
    QCOMPARE(w.status(), QStringLiteral("2 Karten gefunden"));
    QCOMPARE(stats(1).state, int32_t(PELOX_SIM_IDLE));

    w.bar("HScroll2")->setValue(20); // 20 ms ticks; a 402-point frame at 5000 pps takes 80.4 ms
    w.click(3);
    QTRY_VERIFY_WITH_TIMEOUT(stats(1).framesAccepted >= 6, 5000);
    auto s = stats(1);
    QCOMPARE(s.lastCount, 402);
    QCOMPARE(s.lastRate, 5000);
    QCOMPARE(s.rejectedBusy + s.rejectedInvalid + s.callsBadHandle, int64_t(0));
    QCOMPARE(stats(2).framesAccepted, int64_t(0));

    // "PPS Rate = 0": the card refuses every frame, and the status line says so while it lasts.
    w.bar("HScroll1")->setValue(0);
    QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("Karte 1 nimmt kein Bild an (Fehler -4)"),
                              5000);
    w.bar("HScroll1")->setValue(5000);
    QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("2 Karten gefunden"), 5000);

    w.click(4);
    const auto stopped = stats(1);
    QCOMPARE(stopped.state, int32_t(PELOX_SIM_STOPPED));
    QTest::qWait(300);
    const auto later = stats(1);
    QCOMPARE(later.framesAccepted, stopped.framesAccepted);
    QCOMPARE(later.pointsDrawn, stopped.pointsDrawn); // nothing drawn after the stop
    QVERIFY(later.lastSendNs < later.lastStopNs);

    w.click(2);
    QCOMPARE(stats(1).state, int32_t(PELOX_SIM_CLOSED));
    QCOMPARE(stats(2).state, int32_t(PELOX_SIM_CLOSED));
    QCOMPARE(stats(1).callsBadHandle, int64_t(0));
}

QTEST_MAIN(tst_EndToEnd)
#include "tst_EndToEnd.moc"
