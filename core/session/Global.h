#pragma once

// The card state shared by the window's handlers and the output tick, the one stopwatch, and the
// two helpers every part of the program uses. Plain C++: the window hands in its event pump.

#include "xTimer.h"

#include <cstdint>
#include <functional>

namespace Global {

inline constexpr int MaxCards = 10;

// Card n's handle is entry n (1 to 10); entry 0 is never used.
extern int32_t CardHandles[MaxCards + 1];
// Whether card n was opened by a search and not closed since; entry 0 is always false.
extern bool CardOpen[MaxCards + 1];
extern uint8_t CardCount;
// The card output goes to, 1 to 10; 0 means none chosen.
extern uint8_t SelectedCard;

// True when n is a card number whose card is open.
bool IsCardOpen(int n);

// Processes pending UI events once; the window hands in its toolkit's call, tests a stub.
using EventPump = std::function<void()>;
// Processes pending UI events; with none pending, first sleeps until one arrives or ms
// milliseconds have passed, whichever comes first (ms of 0 or less: no sleep). It may return
// early, after any event.
using EventWait = std::function<void(double ms)>;

// The shared stopwatch, created on first use on the system's counter and kept until the program
// ends. UsePerformanceCounter puts it on another counter (a test's stub).
xTimer &HiResTimer();
void UsePerformanceCounter(const PerformanceCounter &counter);

// Returns once at least ms milliseconds have passed, processing pending UI events meanwhile, so
// that the window stays responsive. Other handlers, including another Wait, can run inside it.
void Wait(double ms, const EventPump &processEvents);
// The same, sleeping on the event loop in between: woken by every event, it still returns only
// once ms milliseconds have passed.
void Wait(double ms, const EventWait &waitForEvents);

double DegToRad(double degrees);

} // namespace Global
