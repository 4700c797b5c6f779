// Choosing another card while output runs, on the simulated cards: the card no longer fed goes
// dark at once, as the simulator's own log of calls shows, and the new card is fed from the next
// tick on.

#include "LibraryControl.h"
#include "PeloxSim.h"
#include "WindowDriver.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class tst_CardSwitch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void switchStopsTheCardNoLongerFed();

private:
    // The simulator's log lines from the index first on.
    QStringList logLines(int first = 0) const;
    PeloxSimCardStats stats(int card) const;

    QTemporaryDir folder;
    LibraryControl sim;
};

void tst_CardSwitch::initTestCase()
{
    QVERIFY(folder.isValid());
    QVERIFY(sim.loaded());
    // Read at the simulator's first call, which comes later.
    qputenv("PELOX_SIM_LOG", QFile::encodeName(folder.filePath(QStringLiteral("sim.log"))));
}

QStringList tst_CardSwitch::logLines(int first) const
{
    QFile log(folder.filePath(QStringLiteral("sim.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    return lines.mid(first);
}

PeloxSimCardStats tst_CardSwitch::stats(int card) const
{
    PeloxSimCardStats s {};
    sim.function<int32_t (*)(int32_t, PeloxSimCardStats *)>("PeloxSim_GetCardStats")(card, &s);
    return s;
}

void tst_CardSwitch::switchStopsTheCardNoLongerFed()
{
    WindowDriver w;
    w.click(1);
    QCOMPARE(w.status(), QStringLiteral("2 Karten gefunden"));
    const QStringList opened = logLines();
    QCOMPARE(opened.size(), 2);
    const QString handle1 = opened[0].section(' ', 4);
    const QString handle2 = opened[1].section(' ', 4);

    w.startOutputTicksByHand();
    w.tick();
    QCOMPARE(stats(1).framesAccepted, int64_t(1));
    const int before = int(logLines().size());

    w.clickOption(1);
    QCOMPARE(logLines(before), QStringList {QStringLiteral("stop card 1 handle ") + handle1});
    QCOMPARE(stats(1).state, int32_t(PELOX_SIM_STOPPED));
    QCOMPARE(w.status(), QStringLiteral("2 Karten gefunden"));
    QVERIFY(w.timer()->isActive());

    w.tick();
    w.tick();
    QCOMPARE(logLines(before + 1).first(), QStringLiteral("send card 2 handle ") + handle2);
    QVERIFY(!logLines(before).join('\n').contains(QStringLiteral("send card 1")));
    QCOMPARE(stats(1).framesAccepted, int64_t(1));
    // A frame of 402 points at 5000 pps takes 80 ms: a card left drawing would redraw it.
    const int64_t drawn = stats(1).pointsDrawn;
    QTest::qWait(200);
    QCOMPARE(stats(1).state, int32_t(PELOX_SIM_STOPPED));
    QCOMPARE(stats(1).pointsDrawn, drawn);

    w.click(4);
    w.click(2);
    QCOMPARE(stats(1).callsBadHandle + stats(2).callsBadHandle, int64_t(0));
}

QTEST_MAIN(tst_CardSwitch)
#include "tst_CardSwitch.moc"
