#pragma once

// How pelox-pruefen ends from outside, and how it ends at once when a library call hangs.
//
// The first interrupt (SIGINT or SIGTERM; on Windows Ctrl+C, Ctrl+Break or the console closing)
// only sets InterruptRequested(): the check then stops and closes the cards and ends. A second
// one ends the process at once with the interrupt's default action.

#include <atomic>

namespace ProcessEnd {

void InstallInterruptHandlers();
const std::atomic<bool> &InterruptRequested();

// Ends the process at once as the interrupt that came would have, for when a call hangs and
// the cards cannot be closed.
[[noreturn]] void EndAsInterrupted();
// Ends the process at once with this status, after flushing standard output: no exit handlers
// and no library unload code run, so nothing can call into a library that hangs.
[[noreturn]] void EndNow(int status);

} // namespace ProcessEnd
