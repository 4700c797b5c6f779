// The program with no card library, and with a library that lacks one entry point. Each case is
// its own process with its own library folder (see CMakeLists.txt); PELOX_MISSING names what is
// missing. Whatever is missing, the search binds every entry point before it opens a card, so
// no card is opened and no call reaches the library; the window goes on answering and says what
// is wrong.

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
    const bool noLibrary = missing == QLatin1String("library");
    const QString expected = noLibrary
        ? QStringLiteral("Pelox-Bibliothek nicht gefunden: libpelox.so (LD_LIBRARY_PATH, "
                         "Systemordner, --bibliothek)")
        : QStringLiteral("Pelox-Bibliothek unvollständig: %1 fehlt").arg(missing);

    WindowDriver w;
    w.click(1);
    QCOMPARE(w.status(), expected);
    QCOMPARE(w.buttonStates(), QStringLiteral("1000"));
    QCOMPARE(int(Global::CardCount), 0);
    QCOMPARE(int(Global::SelectedCard), 0);
    for (int i = 1; i <= Global::MaxCards; ++i)
        QVERIFY(!Global::CardOpen[i]);
    w.click(1); // searching again fails the same way, calmly
    QCOMPARE(w.status(), expected);
    QCOMPARE(w.buttonStates(), QStringLiteral("1000"));
    if (!noLibrary) {
        FakeControl fake;
        QCOMPARE(fake.callCount(), 0); // not even the version was asked
    }
    w.form->close();
    QVERIFY(!w.form->isVisible());
}

QTEST_MAIN(tst_MissingEntry)
#include "tst_MissingEntry.moc"
