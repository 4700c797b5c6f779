// Search, start, stop and close against the scriptable card library.

#include "FakeControl.h"
#include "WindowDriver.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QtTest>

#include <time.h>

namespace {

constexpr int64_t Ms = 1000000;

// The clock the scriptable library stamps its calls with.
int64_t monotonicNs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

QList<int> entriesOf(const QList<FakeCall> &calls)
{
    QList<int> entries;
    for (const FakeCall &c : calls)
        entries << c.entry;
    return entries;
}

// Every call at least 100 ms after the one before it.
bool pausedBetween(const QList<FakeCall> &calls, QString *why)
{
    for (int i = 1; i < calls.size(); ++i) {
        const int64_t gap = calls[i].ns - calls[i - 1].ns;
        if (gap < 100 * Ms) {
            *why = QStringLiteral("call %1 came %2 ms after the one before").arg(i).arg(gap / 1e6);
            return false;
        }
    }
    return true;
}

} // namespace

class tst_CardCommands : public QObject
{
    Q_OBJECT
private slots:
    void init() { fake.reset(); }
    void searchThreeCards();
    void searchCounts_data();
    void searchCounts();
    void oldVersionWarning_data();
    void oldVersionWarning();
    void realWarningBox();
    void closeKeepsSelection();
    void startAndStop();
    void secondSearchClickIgnored();
    void failedOpens_data();
    void failedOpens();

private:
    FakeControl fake;
};

void tst_CardCommands::searchThreeCards()
{
    WindowDriver w;
    QElapsedTimer clock;
    clock.start();
    w.click(1);
    QVERIFY(clock.elapsed() >= 500); // five calls, each followed by 100 ms

    const auto calls = fake.calls();
    QCOMPARE(entriesOf(calls),
             (QList<int> {FAKE_GET_API_VERSION, FAKE_GET_PHYSICAL_DEVICES, FAKE_OPEN_DEVICE,
                          FAKE_OPEN_DEVICE, FAKE_OPEN_DEVICE}));
    QCOMPARE(calls[2].handle, 1);
    QCOMPARE(calls[4].handle, 3);
    QString why;
    QVERIFY2(pausedBetween(calls, &why), qPrintable(why));

    QCOMPARE(w.status(), QStringLiteral("3 Karten gefunden"));
    QCOMPARE(w.buttonStates(), QStringLiteral("0111"));
    QCOMPARE(int(Global::CardCount), 3);
    QCOMPARE(int(Global::SelectedCard), 1);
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
    QCOMPARE(int(Global::SelectedCard), 3);
    QVERIFY(w.messages.isEmpty());
}

void tst_CardCommands::searchCounts_data()
{
    QTest::addColumn<int>("devices");
    QTest::addColumn<int>("cards");
    QTest::addColumn<QString>("status");
    QTest::newRow("12 cut to 10") << 12 << 10 << "10 Karten gefunden";
    QTest::newRow("300, above a byte") << 300 << 10 << "10 Karten gefunden";
    QTest::newRow("one card, plural as ever") << 1 << 1 << "1 Karten gefunden";
    QTest::newRow("no card") << 0 << 0 << "Keine Karte gefunden";
    QTest::newRow("negative count is no card") << -2 << 0 << "Keine Karte gefunden";
}

void tst_CardCommands::searchCounts()
{
    QFETCH(int, devices);
    QFETCH(int, cards);
    QFETCH(QString, status);
    fake.setDeviceCount(devices);
    WindowDriver w;
    w.click(1);
    QCOMPARE(w.status(), status);
    QCOMPARE(int(Global::CardCount), cards);
    QCOMPARE(fake.callsOf(FAKE_OPEN_DEVICE).size(), cards);
    QCOMPARE(w.options().size(), std::max(cards, 1));
    QCOMPARE(w.options().last()->text(), QStringLiteral("Karte %1").arg(std::max(cards, 1)));
    QCOMPARE(int(Global::SelectedCard), cards > 0 ? 1 : 0);
    QCOMPARE(w.buttonStates(), cards > 0 ? QStringLiteral("0111") : QStringLiteral("1000"));
    QCOMPARE(w.options().first()->isEnabled(), cards > 0);
}

void tst_CardCommands::oldVersionWarning_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("warned");
    QTest::newRow("206 is old") << 206 << true;
    QTest::newRow("-1 is old") << -1 << true;
    QTest::newRow("207 is not") << 207 << false;
}

void tst_CardCommands::oldVersionWarning()
{
    QFETCH(int, version);
    QFETCH(bool, warned);
    fake.setVersion(int16_t(version));
    WindowDriver w;
    int callsBeforeBox = -1;
    w.form->setMessageFunction([&](QWidget *, const QString &text) {
        w.messages << text;
        callsBeforeBox = fake.callCount();
    });
    w.click(1);
    if (!warned) {
        QVERIFY(w.messages.isEmpty());
        return;
    }
    QCOMPARE(
        w.messages,
        QStringList {
            QStringLiteral("Sie verwenden eine alte Pelox.dll Datei. Version = %1").arg(version)});
    QCOMPARE(callsBeforeBox, 1); // before the device count is asked
    QCOMPARE(w.status(), QStringLiteral("3 Karten gefunden")); // the search went on
}

void tst_CardCommands::realWarningBox()
{
    fake.setVersion(206);
    WindowDriver::resetProgramState();
    Form1 form;
    form.show();
    QString text, title;
    int buttons = 0;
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
    QCOMPARE(fake.callsOf(FAKE_OPEN_DEVICE).size(), 3);
}

void tst_CardCommands::closeKeepsSelection()
{
    fake.setDeviceCount(10);
    WindowDriver w;
    w.click(1);
    w.clickOption(3);
    QCOMPARE(int(Global::SelectedCard), 4);
    const int before = fake.callCount();
    w.click(2);

    const auto calls = fake.calls().mid(before);
    QCOMPARE(calls.size(), 20);
    for (int n = 1; n <= 10; ++n) {
        QCOMPARE(calls[2 * n - 2].entry, int(FAKE_STOP_FRAME));
        QCOMPARE(calls[2 * n - 2].handle, 1000 + n);
        QCOMPARE(calls[2 * n - 1].entry, int(FAKE_CLOSE_DEVICE));
        QCOMPARE(calls[2 * n - 1].handle, 1000 + n);
    }
    QString why;
    QVERIFY2(pausedBetween(calls, &why), qPrintable(why));
    QCOMPARE(w.options().size(), 1);
    QCOMPARE(w.buttonStates(), QStringLiteral("1000"));
    QCOMPARE(int(Global::SelectedCard), 4);
    QCOMPARE(int(Global::CardCount), 10);
    QCOMPARE(w.status(), QStringLiteral("10 Karten gefunden"));
    QVERIFY(w.options().first()->isEnabled());

    w.click(1);
    QCOMPARE(int(Global::SelectedCard), 1);
    QCOMPARE(w.options().size(), 10);
}

void tst_CardCommands::startAndStop()
{
    fake.setDeviceCount(1);
    WindowDriver w;
    w.click(1);
    w.click(3);
    QCOMPARE(w.buttonStates(), QStringLiteral("0001"));
    QVERIFY(w.timer()->isActive());

    const int64_t clickedAt = monotonicNs();
    w.click(4);
    const int64_t returnedAt = monotonicNs();
    QVERIFY(!w.timer()->isActive());
    const auto stops = fake.callsOf(FAKE_STOP_FRAME);
    QCOMPARE(stops.size(), 1);
    QCOMPARE(stops[0].handle, 1001);
    QVERIFY(stops[0].ns - clickedAt >= 1000 * Ms); // a second passes before the stop call
    QVERIFY(returnedAt - stops[0].ns >= 100 * Ms); // and 100 ms after it
    QCOMPARE(w.buttonStates(), QStringLiteral("0111"));

    // Stop works the same before any start.
    fake.reset();
    WindowDriver w2;
    w2.click(1);
    w2.click(4);
    QCOMPARE(fake.callsOf(FAKE_STOP_FRAME).size(), 1);
    QCOMPARE(w2.buttonStates(), QStringLiteral("0111"));
}

void tst_CardCommands::secondSearchClickIgnored()
{
    WindowDriver w;
    QString statesDuringSearch;
    QTimer::singleShot(150, w.form.get(), [&] {
        statesDuringSearch = w.buttonStates();
        QTest::mouseClick(w.button(1), Qt::LeftButton);
        QTest::mouseClick(w.button(4), Qt::LeftButton);
    });
    w.click(1);
    QCOMPARE(statesDuringSearch, QStringLiteral("0000"));
    QCOMPARE(fake.callsOf(FAKE_OPEN_DEVICE).size(), 3);
    QCOMPARE(fake.callsOf(FAKE_GET_API_VERSION).size(), 1);
    QCOMPARE(fake.callsOf(FAKE_STOP_FRAME).size(), 0);
    QCOMPARE(w.options().size(), 3);
    QCOMPARE(w.buttonStates(), QStringLiteral("0111"));
}

void tst_CardCommands::failedOpens_data()
{
    QTest::addColumn<int>("openMode");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("closes");
    QTest::newRow("open gives 0") << int(FAKE_OPEN_ZERO)
                                  << "3 Karten gefunden, nicht geöffnet: Karte 1, 2, 3" << 0;
    QTest::newRow("open repeats a handle")
        << int(FAKE_OPEN_REPEATED) << "3 Karten gefunden, nicht geöffnet: Karte 2, 3" << 1;
}

void tst_CardCommands::failedOpens()
{
    QFETCH(int, openMode);
    QFETCH(QString, status);
    QFETCH(int, closes);
    fake.setOpenMode(openMode);
    WindowDriver w;
    w.click(1);
    QCOMPARE(w.status(), status);
    w.click(3);
    for (int i = 0; i < 3; ++i)
        w.tick();
    w.click(4);
    w.click(2);
    QCOMPARE(fake.callsOf(FAKE_CLOSE_DEVICE).size(), closes);
    QCOMPARE(fake.callsWithClosedHandles(), 0);
}

QTEST_MAIN(tst_CardCommands)
#include "tst_CardCommands.moc"
