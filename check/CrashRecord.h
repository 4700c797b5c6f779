#pragma once

// What CrashGuard's handlers keep of a fault, and whose fault it is: the part both platforms'
// handlers share. Written from a signal handler or an exception filter, read by the watchdog (or
// pelox-ausgabe's last stop): lock-free atomics only, nothing that allocates or takes a lock on
// the handlers' side.

#include "CrashGuard.h"

#include <cstdint>
#include <optional>

namespace CrashRecord {

enum How { Crashed, Aborted, Exited };

// InstallForThread's rule: parkHere() says whether the faulting thread is parked, crashed() is
// called once its fault is kept. Without it, the check's rule holds.
void SetThreadRule(bool (*parkHere)(), void (*crashed)());
// What the thread rule says of this thread; none without one.
std::optional<bool> ThreadRuleSays();
// The fault is the library's: the thread rule's answer, else a thread inside a library call or
// one the check did not start.
bool LibraryDidIt();

// Keeps the fault with the call this thread is inside (the count last), then calls the thread
// rule's crashed().
void Keep(How how, uint32_t code);

int Count();
How LastHow();
// How the first fault ended the library's call: "crash", "abort", "exit"; empty: none yet.
const char *FirstHow();
// The last fault as far as both platforms tell it: its code, how, thread and call; the text and
// the kind are the platform's.
CrashGuard::Crash Located();

} // namespace CrashRecord
