// What only the window shows of the card commands: the option buttons' texts and places, the
// button states during a command, the real warning box, and a window that answers while a tick
// waits. The commands' calls and pauses are tested in the core's tests.

#include "FakeControl.h"
#include "WindowDriver.h"

#include <QMessageBox>
#include <QtTest>

// Runs the window's card buttons against a fake card library that counts the calls it receives. A
// search, or a tick that waits for room, returns only when it is done, so a test that must act
// meanwhile books a delayed callback before it starts the command. The callback then runs from the
// events the command processes. init() resets the shared fake before each test function, so no
// setting carries over to the next.
class tst_CardCommands : public QObject
{
    Q_OBJECT
private slots:
    void init() { fake.reset(); }
    void searchShowsCards();
    void buttonsDuringSearch();
    void realWarningBox();
    void windowAnswersWhileTickWaits();
    void closeDuringSearch();

private:
    FakeControl fake;
};

void tst_CardCommands::searchShowsCards()
{
    WindowDriver w;
    w.click(1);
    QCOMPARE(w.status(), QStringLiteral("3 Karten gefunden"));
    // One digit for each button from Command1 to Command4, 1 meaning enabled: once cards are open,
    // only the search button is off.
    QCOMPARE(w.buttonStates(), QStringLiteral("0111"));
    const auto options = w.options();
    QCOMPARE(options.size(), 3);
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(options[k]->text(), QStringLiteral("Karte %1").arg(k + 1));
        QCOMPARE(options[k]->geometry(), QRect(168, 32 + 17 * k, 169, 17));
        QVERIFY(options[k]->isEnabled());
        QVERIFY(options[k]->isVisible());
        QCOMPARE(options[k]->isChecked(), k == 0);
    }
    w.clickOption(2);
    // Option indices count from 0 and cards from 1, so index 2 selects card 3.
    QCOMPARE(int(Global::SelectedCard), 3);

    w.click(3);
    QCOMPARE(w.buttonStates(), QStringLiteral("0001"));
    QVERIFY(w.timer()->isActive());
    w.click(4);
    QVERIFY(!w.timer()->isActive());
    QCOMPARE(w.buttonStates(), QStringLiteral("0111"));
    w.click(2);
    QCOMPARE(w.options().size(), 1);
    QCOMPARE(w.buttonStates(), QStringLiteral("1000"));
    QCOMPARE(w.status(), QStringLiteral("3 Karten gefunden"));
    QVERIFY(w.messages.isEmpty());
}

void tst_CardCommands::buttonsDuringSearch()
{
    WindowDriver w;
    QString statesDuringSearch;
    bool busyCursor = false;
    w.at(150, [&] {
        statesDuringSearch = w.buttonStates();
        busyCursor = QApplication::overrideCursor()
            && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        // A second click in mid-search must do nothing. A search asks for the version once, so a
        // second search would raise the count below to 2.
        QTest::mouseClick(w.button(1), Qt::LeftButton);
    });
    w.click(1);
    QCOMPARE(statesDuringSearch, QStringLiteral("0000"));
    QVERIFY(busyCursor);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(fake.countOf(FAKE_GET_API_VERSION), 1);
    QCOMPARE(w.buttonStates(), QStringLiteral("0111"));
}

void tst_CardCommands::realWarningBox()
{
    fake.setVersion(206);
    WindowDriver::resetProgramState();
    Form1 form;
    form.show();
    QString text, title;
    int buttons = 0;
    // The box blocks inside mouseClick until it is closed, so the timer that reads it and presses
    // OK has to be started first.
    QTimer::singleShot(200, &form, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        text = box->text();
        title = box->windowTitle();
        buttons = int(box->buttons().size());
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);
    QCOMPARE(text, QStringLiteral("Sie verwenden eine alte Pelox.dll Datei. Version = 206"));
    QCOMPARE(title, QString());
    QCOMPARE(buttons, 1);
    // An old version only warns: after OK the search goes on and opens the three cards.
    QCOMPARE(fake.countOf(FAKE_OPEN_DEVICE), 3);
}

void tst_CardCommands::windowAnswersWhileTickWaits()
{
    // No poll reports room now, so the tick below waits until the callback clicks the stop button.
    fake.setReadyOnPoll(0);
    WindowDriver w;
    w.click(1);
    w.startOutputTicksByHand();
    QString label7;
    w.at(200, [&] {
        w.bar("HScroll3")->setValue(500);
        label7 = w.child<QLabel>(QStringLiteral("Label7"))->text();
        w.click(4);
    });
    w.tick();
    QCOMPARE(label7, QStringLiteral("Linienlänge = 500"));
    QVERIFY(!w.timer()->isActive());
    QCOMPARE(fake.countOf(FAKE_SEND_FRAME), 0);
    w.click(2);
    QCOMPARE(fake.callsWithClosedHandles(), 0);
}

void tst_CardCommands::closeDuringSearch()
{
    fake.setDeviceCount(5);
    WindowDriver w;
    w.at(350, [&] { w.form->close(); });
    w.click(1);
    QTRY_VERIFY_WITH_TIMEOUT(!w.form->isVisible(), 5000);
    const int opened = fake.countOf(FAKE_OPEN_DEVICE);
    // Fewer than five opens shows that closing cut the search short, and the next check that as
    // many cards were closed as had been opened.
    QVERIFY(opened < 5);
    QCOMPARE(fake.countOf(FAKE_CLOSE_DEVICE), opened);
}

QTEST_MAIN(tst_CardCommands)
#include "tst_CardCommands.moc"
