// A seeded random run of hurried user actions against the scriptable library, with and without
// faults. After every action: no call named a handle that was not open, and no frame went out
// while output was stopped. At the end, after the window closed, every card opened was stopped
// and then closed. Actions fire from a fast timer, so they also land inside the pauses of
// commands and inside a tick's buffer wait, as fast clicks do.
//
// A failure prints its seed; SOAK_SEED=n SOAK_FAULTS=0|1 runs that seed alone. The timing of
// nested actions varies from run to run, so a replay follows the same actions, not always the
// same nesting.

#include "FakeControl.h"
#include "WindowDriver.h"

#include <QElapsedTimer>
#include <QtTest>

#include <map>
#include <random>

namespace {

constexpr int ActionsPerRun = 120;
constexpr int TimeLimitMs = 45000;

class SoakRun : public QObject
{
public:
    SoakRun(uint32_t seed, bool faults, FakeControl &fake)
        : seed(seed)
        , faults(faults)
        , random(seed)
        , fake(fake)
    {
        fake.reset();
        fake.setDeviceCount(3);
        connect(&driver, &QTimer::timeout, this, &SoakRun::step);
    }

    // Runs to the end and returns what went wrong, or an empty string.
    QString run()
    {
        clock.start();
        driver.start(3);
        if (!QTest::qWaitFor([this] { return finished; }, TimeLimitMs + 30000))
            failure = QStringLiteral("the run did not end");
        const bool wasClosedEarly = !w.form->isVisible();
        if (failure.isEmpty() && !wasClosedEarly) {
            fake.setFailEverything(0);
            w.form->close();
            if (!QTest::qWaitFor([this] { return !w.form->isVisible(); }, 20000))
                failure = QStringLiteral("the window did not close");
        }
        checkCalls();
        if (failure.isEmpty())
            checkAllClosed();
        qInfo("seed %u: %d actions, %d calls, %d frames sent", seed, actions, fake.callCount(),
              int(fake.callsOf(FAKE_SEND_FRAME).size()));
        return failure.isEmpty() ? QString()
                                 : QStringLiteral("seed %1 faults %2 action %3: %4")
                                       .arg(seed)
                                       .arg(faults)
                                       .arg(actions)
                                       .arg(failure);
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }

    void step()
    {
        if (!failure.isEmpty() || actions >= ActionsPerRun || clock.elapsed() > TimeLimitMs) {
            driver.stop();
            finished = true;
            return;
        }
        ++actions;
        act();
        checkCalls();
    }

    void act()
    {
        const int roll = pick(0, 99);
        if (roll < 10)
            clickCommand(1);
        else if (roll < 16)
            clickCommand(2);
        else if (roll < 24)
            clickCommand(3);
        else if (roll < 30)
            clickCommand(4);
        else if (roll < 50)
            moveSlider();
        else if (roll < 58)
            clickOption();
        else if (roll < 70)
            w.tick();
        else if (roll < 95)
            QTest::qWait(pick(0, 30));
        else if (faults)
            changeFault();
    }

    void clickCommand(int n)
    {
        const bool enabled = w.button(n)->isEnabled();
        w.click(n);
        if (enabled && (n == 2 || n == 3 || n == 4))
            noteOutputState();
    }

    void moveSlider()
    {
        static const char *const names[]
            = {"HScroll1", "HScroll2", "HScroll3", "HScroll4", "VScroll1", "VScroll2", "VScroll3"};
        const int which = pick(0, 6);
        QScrollBar *bar = w.bar(names[which]);
        // Keep the timer fast, so that ticks meet the commands often.
        const int value = which == 1 ? pick(1, 40) : pick(bar->minimum(), bar->maximum());
        bar->setValue(value);
        if (which == 1)
            noteOutputState();
    }

    void clickOption()
    {
        const auto options = w.options();
        w.clickOption(pick(0, int(options.size()) - 1));
    }

    void changeFault()
    {
        switch (pick(0, 5)) {
        case 0:
            fake.setReadyOnPoll(pick(0, 4));
            break;
        case 1:
            fake.setCallDelayMs(pick(0, 1) * 5);
            break;
        case 2:
            fake.setFailEverything(pick(0, 3) == 0);
            break;
        case 3:
            fake.setOpenMode(pick(0, 2));
            break;
        case 4:
            fake.setVersion(int16_t(pick(0, 1) ? 206 : 32767));
            break;
        default:
            fake.setDeviceCount(pick(-1, 12));
            break;
        }
    }

    // Output may run from here on exactly when the frame timer runs.
    void noteOutputState() { outputAllowed[fake.callCount()] = w.timer()->isActive(); }

    bool allowedAt(int callIndex) const
    {
        auto it = outputAllowed.upper_bound(callIndex);
        return it == outputAllowed.begin() ? false : std::prev(it)->second;
    }

    void checkCalls()
    {
        const auto calls = fake.calls();
        for (int i = checked; i < int(calls.size()) && failure.isEmpty(); ++i) {
            const FakeCall &c = calls[size_t(i)];
            if (c.entry >= FAKE_STOP_FRAME && !c.handleWasOpen)
                failure = QStringLiteral("call %1 (entry %2) with handle %3 that is not open")
                              .arg(i)
                              .arg(c.entry)
                              .arg(c.handle);
            else if (c.entry == FAKE_SEND_FRAME && !allowedAt(i))
                failure = QStringLiteral("frame sent (call %1) while output was stopped").arg(i);
        }
        checked = int(calls.size());
    }

    // Each handle the library gave out was stopped after its last open, then closed.
    void checkAllClosed()
    {
        std::map<int32_t, int> state; // 0 closed, 1 open, 2 open and stopped
        for (const FakeCall &c : fake.calls()) {
            if (c.entry == FAKE_OPEN_DEVICE && c.result != 0)
                state[c.result] = 1;
            else if (c.entry == FAKE_STOP_FRAME && state[c.handle] != 0)
                state[c.handle] = 2;
            else if (c.entry == FAKE_CLOSE_DEVICE) {
                if (state[c.handle] != 2)
                    failure = QStringLiteral("handle %1 closed without a stop").arg(c.handle);
                state[c.handle] = 0;
            }
        }
        for (const auto &[handle, s] : state) {
            if (s != 0)
                failure = QStringLiteral("handle %1 left open at exit").arg(handle);
        }
    }

    uint32_t seed;
    bool faults;
    std::mt19937 random;
    FakeControl &fake;
    WindowDriver w;
    QTimer driver;
    QElapsedTimer clock;
    int actions = 0;
    int checked = 0;
    bool finished = false;
    std::map<int, bool> outputAllowed; // from call index on: may frames go out
    QString failure;
};

} // namespace

class tst_Soak : public QObject
{
    Q_OBJECT
private slots:
    void randomRuns_data();
    void randomRuns();

private:
    FakeControl fake;
};

void tst_Soak::randomRuns_data()
{
    QTest::addColumn<uint>("seed");
    QTest::addColumn<bool>("faults");
    if (qEnvironmentVariableIsSet("SOAK_SEED")) {
        QTest::newRow("replay") << uint(qEnvironmentVariableIntValue("SOAK_SEED"))
                                << (qEnvironmentVariableIntValue("SOAK_FAULTS") != 0);
        return;
    }
    QTest::newRow("seed 1") << 1u << false;
    QTest::newRow("seed 2") << 2u << false;
    QTest::newRow("seed 3, faults") << 3u << true;
    QTest::newRow("seed 4, faults") << 4u << true;
}

void tst_Soak::randomRuns()
{
    QFETCH(uint, seed);
    QFETCH(bool, faults);
    SoakRun run(seed, faults, fake);
    const QString failure = run.run();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QTEST_MAIN(tst_Soak)
#include "tst_Soak.moc"
