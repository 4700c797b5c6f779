#pragma once

// A card library that crashes in a call (an access violation, an illegal instruction, a division
// by zero; on Linux SIGSEGV, SIGBUS, SIGILL, SIGFPE) must not take the check down with it: its
// report would be lost, and the console left in UTF-8.
//
// The crash is caught in place: the thread that crashed inside a call through the CallGate is
// parked for good where it is, and the crash is kept for the watchdog, which takes it as a call
// that will never return (the report, the cards stopped and closed, the end). A crash anywhere
// else is this program's own and takes its ordinary course. One implementation per platform.

#include <cstdint>
#include <string>

namespace CrashGuard {

struct Crash
{
    std::string text; // German: "Zugriffsverletzung (Ausnahme 0xC0000005)"
    std::string kind; // for programs: "access_violation", "SIGSEGV", ...
    uint32_t code = 0; // the exception code (Windows) or the signal's number (Linux)
};

// For the whole process, before the first library call; the calling thread may be the one that
// makes them.
void Install();
// The same for a program whose one thread makes every library call and whose cards must be
// stopped after any fault of that thread (pelox-ausgabe): a fault of a thread for which
// parkHere() is true is parked as a crash in a call is, wherever it came, in the library or in
// the program, and so is an abort() (SIGABRT); crashed() is then called on that thread, from the
// handler, and may do only what is safe there. Other faults take their ordinary course.
void InstallForThread(bool (*parkHere)(), void (*crashed)());
// How many library calls have crashed so far, and the last of them.
int Count();
Crash Last();

} // namespace CrashGuard
