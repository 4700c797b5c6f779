// A seeded random run of hurried user actions against the scriptable library, with and without
// faults. After every action: no call named a handle that was not open, and no frame went out
// while output was stopped. At the end, after the window closed, every card opened was stopped
// and then closed. Actions fire from a fast timer, and also inside the pauses of commands and
// inside a tick's buffer wait, as fast clicks do: on the window's manual clock from the rounds of
// event processing there, on the real clock (one short run) from the timer itself.
//
// A failure prints its seed; SOAK_SEED=n SOAK_FAULTS=0|1 [SOAK_REAL_CLOCK=1] runs that seed
// alone. The timing of nested actions varies from run to run, so a replay follows the same
// actions, not always the same nesting.

#include "FakeControl.h"
#include "WindowDriver.h"

#include <QElapsedTimer>
#include <QtTest>

#include <map>
#include <random>

namespace {

constexpr int ActionsPerRun = 300;
constexpr int RealClockActions = 30; // the real clock's pauses take real time
// On the manual clock, inside a pause: an action after 1 to 100 rounds (ms) of it, so that a
// search or a stop meets a few, not all of them.
constexpr int MostPumpsBetweenActions = 100;
constexpr int TimeLimitMs = 45000;

class SoakRun : public QObject
{
public:
    SoakRun(uint32_t seed, bool faults, WindowDriver::Clock clock, FakeControl &fake)
        : seed(seed)
        , faults(faults)
        , realClock(clock == WindowDriver::Clock::Real)
        , random(seed)
        , fake(fake)
        , w(clock)
    {
        fake.reset();
        if (clock == WindowDriver::Clock::Manual) {
            fake.useManualClock(1);
            w.onPump = [this] { onPump(); };
        }
        fake.setDeviceCount(3);
        connect(&driver, &QTimer::timeout, this, &SoakRun::step);
    }

    // Runs to the end and returns what went wrong, or an empty string.
    QString run()
    {
        clock.start();
        driver.start(realClock ? 3 : 1); // on the manual clock, the pauses act through onPump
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
                                 : QStringLiteral("seed %1 faults %2 real clock %3 action %4: %5")
                                       .arg(seed)
                                       .arg(faults)
                                       .arg(realClock)
                                       .arg(actions)
                                       .arg(failure);
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }

    // A pause or buffer wait in progress passes in rounds of event processing: some of them act.
    // Once the run is over, a round still going belongs to a tick that waits or a command that
    // runs; closing the window ends both, as it ends the run anyway.
    void onPump()
    {
        if (finished && !closeRequested) {
            closeRequested = true;
            fake.setFailEverything(0);
            w.form->close();
        } else if (!finished && --pumpsToAction <= 0) {
            pumpsToAction = pick(1, MostPumpsBetweenActions);
            step();
        }
    }

    void step()
    {
        const int limit = realClock ? RealClockActions : ActionsPerRun;
        if (!failure.isEmpty() || actions >= limit || clock.elapsed() > TimeLimitMs) {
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
    bool realClock;
    std::mt19937 random;
    FakeControl &fake;
    WindowDriver w;
    QTimer driver;
    QElapsedTimer clock;
    int actions = 0;
    int checked = 0;
    int pumpsToAction = 0;
    bool finished = false;
    bool closeRequested = false;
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
    QTest::addColumn<bool>("realClock");
    if (qEnvironmentVariableIsSet("SOAK_SEED")) {
        QTest::newRow("replay") << uint(qEnvironmentVariableIntValue("SOAK_SEED"))
                                << (qEnvironmentVariableIntValue("SOAK_FAULTS") != 0)
                                << (qEnvironmentVariableIntValue("SOAK_REAL_CLOCK") != 0);
        return;
    }
    QTest::newRow("seed 1") << 1u << false << false;
    QTest::newRow("seed 2") << 2u << false << false;
    QTest::newRow("seed 3, faults") << 3u << true << false;
    QTest::newRow("seed 4, faults") << 4u << true << false;
    QTest::newRow("seed 6, faults, real clock") << 6u << true << true;
}

void tst_Soak::randomRuns()
{
    QFETCH(uint, seed);
    QFETCH(bool, faults);
    QFETCH(bool, realClock);
    SoakRun run(seed, faults, realClock ? WindowDriver::Clock::Real : WindowDriver::Clock::Manual,
                fake);
    const QString failure = run.run();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QTEST_MAIN(tst_Soak)
#include "tst_Soak.moc"
