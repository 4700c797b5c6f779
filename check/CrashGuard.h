#pragma once

// A card library that breaks the process must not take the check down with it: its report would
// be lost, the cards left drawing, and the console left in UTF-8. Whatever ends or breaks the
// process while a library call is under way on the calling thread, or on a thread the check did
// not start (CallGate::ThisThreadIsTheChecks), is the library's doing:
// - a crash (an access violation, an illegal instruction, a division by zero; on Linux SIGSEGV,
//   SIGBUS, SIGILL, SIGFPE),
// - an abort (SIGABRT on Linux: a failed assert, the C runtime's heap checks, std::terminate;
//   on Windows the C runtime's abort and terminate paths),
// - exit() (an exit hook armed for the run).
//
// The fault is caught in place: the thread is parked for good where it is, and the fault is kept,
// with the call that thread was inside, for the watchdog, which takes it as a call that will
// never return (the report, the cards stopped and closed, the end). A fault anywhere else is this
// program's own and takes its ordinary course. One implementation per platform.

#include <cstdint>
#include <string>

namespace CrashGuard {

struct Crash
{
    std::string text; // German: "Zugriffsverletzung (Ausnahme 0xC0000005)"
    std::string kind; // for programs: "access_violation", "SIGSEGV", "abort", "exit", ...
    uint32_t code = 0; // the exception code (Windows), the signal's number (Linux), exit's status
    std::string how; // "crash", "abort" or "exit"
    bool exitCodeKnown = true; // Windows's C runtime does not tell exit's status
    bool onLibraryThread = false; // on a thread the library started
    const char *call = nullptr; // the call the faulting thread was inside; nullptr: none
    int card = 0; // that call's card
    uint64_t serial = 0; // that call's serial (CallGate::Call)
};

// For the whole process, before the first library call; the calling thread may be the one that
// makes them.
void Install();
// Puts the check's handlers back in place, should the library have installed its own: after the
// load and after each call (CallGate). Nothing before Install. `firstOfItsKind`: the first call
// from that place; exit handlers that the library registers there (its objects made on first use)
// run before the check's exit hook, registered again after it, which would find them destroyed.
void Rearm(bool firstOfItsKind);
// The same for a program whose one thread makes every library call and whose cards must be
// stopped after any fault of that thread (pelox-ausgabe): a fault of a thread for which
// parkHere() is true is parked as a crash in a call is, wherever it came, in the library or in
// the program, and so is an abort() (SIGABRT); crashed() is then called on that thread, from the
// handler, and may do only what is safe there. Other faults take their ordinary course. No exit
// hook: that program has its own.
void InstallForThread(bool (*parkHere)(), void (*crashed)());
// How many faults the library has made so far, the last of them, and how the first one ended
// the library's call ("crash", "abort", "exit"; empty: none).
int Count();
Crash Last();
const char *FirstHow();

} // namespace CrashGuard
