#pragma once

// Drives the program's window in tests as a user would, and resets the program-wide state that
// outlives one window.
//
// By default the window's pauses run on the tests' clocks: each round of event processing
// advances the stub counter and the scriptable library's manual clock by PumpNs, so a search
// with its pauses takes no real time and each pause still lasts its full length by both clocks.
// Clock::Real keeps the system's counter, for a run where real timers fire inside the pauses.

#include "ColourScrollBar.h"
#include "Form1.h"
#include "FrameTimer.h"
#include "Global.h"
#include "LibraryControl.h"
#include "Pelox_dll.h"
#include "ProgramState.h"
#include "StubCounter.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class WindowDriver
{
public:
    enum class Clock { Manual, Real };
    static constexpr int64_t PumpNs = 1000000; // one round of event processing: 1 ms

    explicit WindowDriver(Clock clock = Clock::Manual)
        : clock(clock)
    {
        resetProgramState();
        if (clock == Clock::Manual) {
            if (auto useManualClock
                = library.functionIfPresent<void (*)(int32_t)>("Fake_UseManualClock")) {
                useManualClock(1);
                advanceLibrary = library.functionIfPresent<void (*)(int64_t)>("Fake_AdvanceClock");
            }
            form = std::make_unique<Form1>(
                CardPlatform {[this] { pump(); }, StubCounter::counter()});
        } else {
            form = std::make_unique<Form1>();
        }
        form->setMessageFunction([this](QWidget *, const QString &text) { messages << text; });
        form->show();
    }

    // Runs action from inside the event processing once ms have passed on the window's clock,
    // as a click during a pause would.
    void at(double ms, std::function<void()> action)
    {
        if (clock == Clock::Real) {
            QTimer::singleShot(int(ms), form.get(), std::move(action));
            return;
        }
        scheduled.push_back({StubCounter::ns + int64_t(ms * 1e6), std::move(action)});
    }
    // Called after every round of event processing on the manual clock.
    std::function<void()> onPump;

    static void resetProgramState() { ResetProgramState(); }

    template<typename T = QWidget> T *child(const QString &name) const
    {
        T *w = form->findChild<T *>(name);
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }

    QPushButton *button(int n) const
    {
        return child<QPushButton>(QStringLiteral("Command%1").arg(n));
    }
    QScrollBar *bar(const char *name) const { return child<QScrollBar>(QString::fromLatin1(name)); }
    FrameTimer *timer() const { return child<FrameTimer>(QStringLiteral("Timer1")); }
    QString status() const { return child<QLabel>(QStringLiteral("Label1"))->text(); }
    QList<QRadioButton *> options() const
    {
        QList<QRadioButton *> result;
        for (int k = 0;; ++k) {
            auto *o = form->findChild<QRadioButton *>(QStringLiteral("Option1(%1)").arg(k));
            if (!o)
                return result;
            result << o;
        }
    }

    // A click runs the whole command, pauses included, before it returns.
    void click(int command) { QTest::mouseClick(button(command), Qt::LeftButton); }
    void clickOption(int index)
    {
        QTest::mouseClick(options().at(index), Qt::LeftButton, {}, QPoint(6, 8));
    }
    // "Starte Ausgabe", with the timer's own ticks an hour apart so that the test calls tick().
    void startOutputTicksByHand()
    {
        click(3);
        timer()->setInterval(3600 * 1000);
    }
    // One tick of the frame timer, now.
    void tick() { QMetaObject::invokeMethod(timer(), "timeout"); }

    // Command1..4 enabled, as a string of 0 and 1.
    QString buttonStates() const
    {
        QString s;
        for (int n = 1; n <= 4; ++n)
            s += button(n)->isEnabled() ? '1' : '0';
        return s;
    }

    std::unique_ptr<Form1> form;
    QStringList messages;

private:
    struct Scheduled
    {
        int64_t dueNs;
        std::function<void()> action;
    };

    void pump()
    {
        QCoreApplication::processEvents();
        StubCounter::ns += PumpNs;
        if (advanceLibrary)
            advanceLibrary(PumpNs);
        for (size_t i = 0; i < scheduled.size(); ++i) {
            if (scheduled[i].dueNs > StubCounter::ns)
                continue;
            auto action = std::move(scheduled[i].action);
            scheduled.erase(scheduled.begin() + long(i));
            action(); // may pump again, and run further actions, as nested events do
            break;
        }
        if (onPump)
            onPump();
    }

    Clock clock;
    LibraryControl library;
    void (*advanceLibrary)(int64_t) = nullptr;
    std::vector<Scheduled> scheduled;
};
