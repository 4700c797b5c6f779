#pragma once

// core/session, part of the card core (no Qt): the card state and the card commands, the rules
// the window's buttons, option group and timer run.
//
// The card commands and the output tick, as the window's buttons and timer run them: search and
// open, close, start, stop, one tick, and the shutdown when the window closes. Plain C++; the
// window hands in its side (CardView), its event pump and the performance counter.
//
// Every pause processes pending UI events, so commands and ticks run nested inside one another;
// never inside a card library call, though: the window's input goes through Input(), which holds
// what comes during a call until the call has returned.
// While a command runs, all four command buttons are disabled and no tick starts; afterwards the
// buttons take the states the commands gave them. A tick that waits for room gives up when output
// is stopped or its card closed meanwhile, so that nothing is sent after "Beende Ausgabe".
//
// By default every wait polls without sleeping. A platform that hands in waitForEvents makes the
// pauses and the tick's wait for room sleep on the event loop instead (pelox-ausgabe --sparsam):
// the same calls with the same frames, at a few per cent of a core instead of all of one.

#include "CallRecorder.h"
#include "CardView.h"
#include "Global.h"
#include "InputQueue.h"
#include "OutputTick.h"
#include "PerformanceCounter.h"
#include "PromptWake.h"
#include "RoomForecast.h"
#include "WakeMargin.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// A notice that stands in the status line for a while: the text it replaced comes back when it
// is withdrawn, unless something else has replaced the notice meanwhile.
class StatusNotice
{
public:
    void show(CardView &view, const std::string &notice);
    void withdraw(CardView &view);
    bool shown() const { return !text.empty(); }

private:
    std::string text; // the notice, while it stands
    std::string before; // what it replaced
};

struct CardPlatform
{
    Global::EventPump processEvents; // processes pending UI events once
    PerformanceCounter counter = SystemPerformanceCounter(); // for Wait and the tick's notice
    // Set: every wait sleeps on the event loop, woken by events; empty: every wait spins.
    Global::EventWait waitForEvents = nullptr;
    // Set, with waitForEvents: a sleep of the thread alone for about that long, no events
    // processed, ending within a few hundredths of a millisecond of it. The tick's wait for room
    // takes it between its last polls instead of spinning through them.
    Global::EventWait nap = nullptr;
    // Set, with waitForEvents: the same sleep, allowed to end late, at the cost of one wake. The
    // tick's polls of a card that has had no room for a while, or whose polls fail, take it.
    Global::EventWait doze = nullptr;
};

class CardCommands
{
public:
    CardCommands(CardView &view, CardPlatform platform);

    static constexpr int MinApiVersion = 207;
    static constexpr double NoRoomWarningMs = 2000; // a tick waiting this long says so
    static constexpr double CallPauseMs = 100; // after each device call of a command
    static constexpr double StopPauseMs = 1000; // before a stop, for a frame under way to end

    // Runs one input of the window (a click, a card switch, a slider, the close) now, or, when it
    // came inside a card library call (a library that runs the window's messages), once that
    // call has returned, after the inputs that came before it.
    void Input(std::function<void()> input);

    void Search(); // Command1
    void Close(); // Command2
    void Start(); // Command3
    void Stop(); // Command4
    void Tick(const TickSettings &settings, TickVariables vars); // Timer1
    // Option1: output goes to this card from the next tick on. A card fed since the last stop
    // that is no longer selected is stopped at once, so that it does not go on drawing its last
    // frame unseen.
    void SelectCard(int card);

    // From now on each tick sends the next frame of this file instead of the test figure.
    void UseFigure(IldaFigure figure);

    // The window is asked to close. True: every open card has been stopped and closed, and the
    // window may go. False: a command is running; it finishes first and then calls closeLater().
    bool WindowClosing();
    // The desktop session ends, and the process with it, whether the window may close or not:
    // every open card is stopped and closed now, also in the middle of a command, whose later
    // steps then find the cards closed. Inside a card library call, which cannot be waited for,
    // every open card is stopped from inside it, and stopped again and closed once it returns.
    void SessionEnding();

    // The recording of the card calls, when there is one: a recording that ends early is said
    // in the status line after the command or tick in which it ended; the output goes on.
    void setRecorder(const CallRecorder *recorder);

private:
    enum Command { Command1, Command2, Command3, Command4 };

    void runCommand(void (CardCommands::*command)());
    void searchCards();
    void closeCards();
    void stopOutput();
    void openCard(int n);
    bool refuseWrongConvention(int n);
    void showCardsFound();
    void showNoCardFound();
    bool reportBindingFailure();
    void stopCard(int n);
    void stopFedCardsAtOnce();
    void stopOpenCardsInsideCall();
    void showNotOpen(int card);
    void showRefusal(const TickOutcome &outcome);
    void showRecordingEnd();
    void wait(double ms);
    RoomWait roomWait(xTimer &waited, const StatusNotice &noRoom);
    void setWanted(Command command, bool enabled);
    void updateButtons();

    CardView &view;
    CardPlatform platform;
    InputQueue inputs; // the window's input that came during a library call

    bool running = false; // a card command is between its first and last step
    bool tickRunning = false; // a tick is in its buffer wait
    bool closeRequested = false; // the window was closed while a command ran
    bool shuttingDown = false; // the cards are being stopped and closed before the window goes
    uint32_t cardsFed = 0; // bit n: card n received a frame since output was last stopped
    StatusNotice refusal; // while the card refuses frames
    const CallRecorder *recorder = nullptr;
    StatusNotice recordingEnd; // once the recording has ended early; never withdrawn
    std::optional<IldaFigure> file; // sent instead of the test figure
    StatusNotice notOpen; // the selected card is not open, so output cannot go to it
    RoomForecast forecast; // when each card is due to report room, for a sleeping wait
    WakeMargin wakeMargin; // how early such a wait asks to be woken
    PromptWake promptWake; // held while output runs with sleeping waits
    xTimer roomClock; // the forecast's clock, never started: the counter's own milliseconds
    std::array<bool, 4> wanted = {true, false, false, false}; // Command1..4 outside a command
    // Card n's entry: the process that held it when the last search could not open it; 0: none
    // known (opened, or the library does not tell). Its program's name, looked up then: empty
    // when the system did not say.
    std::array<int32_t, Global::MaxCards + 1> heldBy {};
    std::array<std::string, Global::MaxCards + 1> heldByName {};
};
