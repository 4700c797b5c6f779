// What a person relies on without looking closely: the status line read out by assistive
// technology, the keyboard focus after each command never on a slider, and a start on a card
// that is not open refused with a word.

#include "FakeControl.h"
#include "WindowDriver.h"

#include <QAccessible>
#include <QtTest>

class tst_TrustedWindow : public QObject
{
    Q_OBJECT
private slots:
    void init() { fake.reset(); }
    void statusLineIsItsAccessibleName();
    void focusAfterCommands_data();
    void focusAfterCommands();
    void startOnCardNotOpen();

private:
    // The calls that named a handle of 0, which the library never gives out.
    int callsWithHandleZero() const
    {
        int n = 0;
        for (const FakeCall &call : fake.calls())
            n += call.entry >= FAKE_STOP_FRAME && call.handle == 0;
        return n;
    }
    static QString focused()
    {
        QWidget *widget = QApplication::focusWidget();
        return widget ? widget->objectName() : QStringLiteral("(none)");
    }

    FakeControl fake;
};

void tst_TrustedWindow::statusLineIsItsAccessibleName()
{
    WindowDriver w;
    auto *label = w.child<QLabel>(QStringLiteral("Label1"));
    QAccessibleInterface *status = QAccessible::queryAccessibleInterface(label);
    QVERIFY(status);
    QVERIFY(label->accessibleName().isEmpty()); // a fixed name would hide the text
    QCOMPARE(status->text(QAccessible::Description), QStringLiteral("Status"));

    fake.setOpenMode(FAKE_OPEN_REPEATED);
    w.click(1);
    QCOMPARE(status->text(QAccessible::Name),
             QStringLiteral("3 Karten gefunden, nicht geöffnet: Karte 2, 3"));
    w.clickOption(2);
    w.click(3);
    QCOMPARE(status->text(QAccessible::Name), QStringLiteral("Karte 3 ist nicht geöffnet"));
    QCOMPARE(status->text(QAccessible::Name), w.status());
}

void tst_TrustedWindow::focusAfterCommands_data()
{
    QTest::addColumn<int>("cards");
    QTest::addColumn<QStringList>("focus"); // after search, start, stop, close
    QTest::newRow("3 cards") << 3 << QStringList {"Command3", "Command4", "Command3", "Command1"};
    QTest::newRow("no card") << 0 << QStringList {"Command1"};
}

void tst_TrustedWindow::focusAfterCommands()
{
    QFETCH(int, cards);
    QFETCH(QStringList, focus);
    fake.setDeviceCount(cards);
    WindowDriver w;
    w.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));

    QString duringSearch;
    w.at(150, [&] { duringSearch = focused(); });
    QStringList after;
    w.click(1);
    after << focused();
    if (cards > 0) {
        w.startOutputTicksByHand();
        after << focused();
        w.click(4);
        after << focused();
        w.click(2);
        after << focused();
    }
    QCOMPARE(after, focus);
    // While the search runs, nothing has the focus: Qt would have moved it on to the red slider.
    QCOMPARE(duringSearch, QStringLiteral("(none)"));
}

void tst_TrustedWindow::startOnCardNotOpen()
{
    fake.setOpenMode(FAKE_OPEN_ZERO); // e.g. every card held by another program
    WindowDriver w;
    w.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    w.click(1);
    QCOMPARE(w.status(), QStringLiteral("3 Karten gefunden, nicht geöffnet: Karte 1, 2, 3"));
    w.click(3);
    QCOMPARE(w.status(), QStringLiteral("Karte 1 ist nicht geöffnet"));
    QVERIFY(!w.timer()->isActive());
    QCOMPARE(w.buttonStates(), QStringLiteral("0111"));
    QCOMPARE(focused(), QStringLiteral("Option1(0)")); // to choose another card

    // The timer slider starts ticks without "Starte Ausgabe": they call nothing either.
    w.bar("HScroll2")->setValue(5);
    QVERIFY(w.timer()->isActive());
    QTest::qWait(100);
    w.tick();
    w.click(4);
    w.click(2);
    QCOMPARE(fake.countOf(FAKE_WAIT_FOR_BUFFER) + fake.countOf(FAKE_SEND_FRAME), 0);
    QCOMPARE(callsWithHandleZero(), 0);
    QCOMPARE(fake.callsWithClosedHandles(), 0);
}

QTEST_MAIN(tst_TrustedWindow)
#include "tst_TrustedWindow.moc"
