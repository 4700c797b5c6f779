// The program with no card library, and with a library that lacks one entry point. Each case is
// its own process with its own library folder (see CMakeLists.txt); PELOX_MISSING names what is
// missing. Whatever is missing, the window goes on answering, says what is wrong, and the
// commands that remain possible still work.

#include "FakeControl.h"
#include "WindowDriver.h"

#include <QtTest>

class tst_MissingEntry : public QObject
{
    Q_OBJECT
private slots:
    void windowStaysUsable();
};

void tst_MissingEntry::windowStaysUsable()
{
    const QString missing = qEnvironmentVariable("PELOX_MISSING");
    QVERIFY(!missing.isEmpty());
    const QString expected = missing == QLatin1String("library")
        ? QStringLiteral("Pelox-Bibliothek nicht gefunden: libpelox.so (LD_LIBRARY_PATH, "
                         "Systemordner, --bibliothek)")
        : QStringLiteral("Pelox-Bibliothek unvollständig: %1 fehlt").arg(missing);
    const bool searchFails = missing == QLatin1String("library")
        || missing == QLatin1String("Pelox_GetApiVersion")
        || missing == QLatin1String("Pelox_GetPhysicalDevices")
        || missing == QLatin1String("Pelox_OpenDevice");

    WindowDriver w;
    QStringList statuses;
    const auto step = [&](auto action) {
        action();
        statuses << w.status();
    };
    step([&] { w.click(1); });
    if (searchFails) {
        QCOMPARE(w.status(), expected);
        QCOMPARE(w.buttonStates(), QStringLiteral("1000"));
        QCOMPARE(int(Global::CardCount), 0);
        QCOMPARE(int(Global::SelectedCard), 0);
        step([&] { w.click(1); }); // searching again fails the same way, calmly
        QCOMPARE(w.status(), expected);
        w.form->close();
        QVERIFY(!w.form->isVisible());
        return;
    }

    QCOMPARE(w.buttonStates(), QStringLiteral("0111"));
    step([&] { w.startOutputTicksByHand(); });
    step([&] { w.tick(); });
    step([&] { w.tick(); });
    step([&] { w.click(4); });
    QCOMPARE(w.buttonStates(), QStringLiteral("0111"));
    step([&] { w.click(2); });
    QCOMPARE(w.buttonStates(), QStringLiteral("1000"));
    QVERIFY2(statuses.contains(expected), qPrintable(statuses.join(" | ")));

    FakeControl fake;
    QCOMPARE(fake.callsWithClosedHandles(), 0);
    if (missing != QLatin1String("Pelox_CloseDevice"))
        QCOMPARE(fake.countOf(FAKE_CLOSE_DEVICE), 3);
    w.form->close();
    QVERIFY(!w.form->isVisible());
}

QTEST_MAIN(tst_MissingEntry)
#include "tst_MissingEntry.moc"
