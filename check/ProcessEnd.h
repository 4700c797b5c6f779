#pragma once

// How pelox-pruefen ends from outside, and how it ends at once when a library call hangs.
//
// The first interrupt (SIGINT, SIGTERM or SIGHUP; on Windows Ctrl+C, Ctrl+Break or the console
// closing) only sets InterruptRequested(): the check then stops and closes the cards and ends. A
// second one ends the process at once with the interrupt's default action. On Windows the end of
// the session (log-off, shut-down) and taskkill without /F (WM_CLOSE) are among them, and the
// console's code page (output) is given back also when the process ends at once. On POSIX systems a
// signal ignored at the start (nohup) stays ignored, and SIGPIPE is ignored, so that a closed pipe
// is a report that cannot be written.

#include "ConsoleText.h"

#include <atomic>

namespace ProcessEnd {

void InstallInterruptHandlers(const ConsoleText::Utf8Output &output);
const std::atomic<bool> &InterruptRequested();

// Ends the process at once as the interrupt that came would have, for when a call hangs and
// the cards cannot be closed.
[[noreturn]] void EndAsInterrupted();
// Ends the process at once with this status: no exit handlers and no library unload code run,
// so nothing can call into a library that hangs. Standard output is not flushed: a faulting
// thread may hold its lock, and the end's report goes out past it (CheckReport::printDirect).
[[noreturn]] void EndNow(int status);

} // namespace ProcessEnd
