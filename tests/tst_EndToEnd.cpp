// The whole road of a frame on the simulated cards: search, start, frames, stop, close.

#include "CallRecorder.h"
#include "LibraryControl.h"
#include "PeloxSim.h"
#include "WindowDriver.h"

#include <QtTest>

#include <sys/resource.h>

class tst_EndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void searchStartStopClose();
    void recordingThatFails();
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
    QTRY_COMPARE_WITH_TIMEOUT(
        w.status(),
        QStringLiteral("Karte 1 nimmt kein Bild an (Fehler -4: Rate außerhalb des Bereichs)"),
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

// A recording that passes a file size limit: the status line says so, and the card is fed on.
void tst_EndToEnd::recordingThatFails()
{
    LibraryControl sim;
    QVERIFY(sim.loaded());
    auto framesAccepted = [&] {
        PeloxSimCardStats s {};
        sim.function<int32_t (*)(int32_t, PeloxSimCardStats *)>("PeloxSim_GetCardStats")(1, &s);
        return s.framesAccepted;
    };
    QTemporaryDir dir;
    const std::string path
        = QDir(dir.path()).filePath(QStringLiteral("aufnahme.ild")).toStdString();
    struct FileSizeLimit // for this process, until the test function returns
    {
        rlimit before {};
        FileSizeLimit() { getrlimit(RLIMIT_FSIZE, &before); }
        ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &before); }
    } fileSizeLimit;
    rlimit limit = fileSizeLimit.before;
    limit.rlim_cur = 10240; // three 402-point frames and the closing header
    RecordFile::IgnoreFileSizeSignal();
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    {
        CallRecorder recorder;
        std::string error;
        QVERIFY2(recorder.open(path, &error), error.c_str());
        Pelox_dll::SetCallObserver(&recorder);
        struct ObserverOff // before the recorder goes, also when a check failed
        {
            ~ObserverOff() { Pelox_dll::SetCallObserver(nullptr); }
        } observerOff;
        WindowDriver w;
        w.form->setRecorder(&recorder);
        w.click(1);
        w.bar("HScroll2")->setValue(20);
        w.click(3);
        const QString ended = QStringLiteral("Aufnahme beendet: Datei zu groß (%1)")
                                  .arg(QString::fromStdString(path));
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), ended, 5000);
        const int64_t atEnd = framesAccepted();
        QTRY_VERIFY_WITH_TIMEOUT(framesAccepted() >= atEnd + 3, 5000);
        QCOMPARE(w.status(), ended);
        w.click(4);
        w.click(2);
    }
}

QTEST_MAIN(tst_EndToEnd)
#include "tst_EndToEnd.moc"
