#pragma once

// core/session, part of the card core (no Qt): the last stop and close of every open card, for
// the endings that cannot run the window's close.
//
// The window's close stops and closes the cards with the commands' pauses, and every ordinary
// ending reaches it: the close button, SIGINT, SIGTERM, SIGHUP, the console's events and the
// desktop session's end. Some endings run code but no event loop any more: exit() called from a
// library (the window system's when the connection to the display breaks) and the return from
// main. For these the guard stops every card that is still open (Global::CardOpen), all of them
// first so that no beam stays on while the others are closed, then closes each, with no pause and
// no event processed, on the thread that calls exit(), the one that makes every card call.
// Endings that run no code (SIGKILL, a crash, the watchdogs' end by a signal's default action)
// leave the cards as they are.

namespace CardGuard {

// Stops and then closes every open card, and marks it closed. Does nothing when none is open.
void StopAndCloseAll();

// The program's part: from now on, exit() stops and closes every card still open.
void CloseAtExit();
// The card commands' part, after each open: the handler is registered with exit() once both
// parts are done, so after the card library's first call and with it after the library's own
// exit code, which therefore runs after the cards are closed.
void CardOpened();

} // namespace CardGuard
