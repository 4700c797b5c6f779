#pragma once

// core/session, part of the card core (no Qt): the last stop and close of every open card, for
// the endings that cannot run the window's close.
//
// The window's close stops and closes the cards with the commands' pauses, and every ordinary
// ending is routed into it: the close button, SIGINT, SIGTERM, SIGHUP, the console's events and
// the desktop session's end. Some endings run code but no event loop any more: exit() called
// from a library (the window system's when the connection to the display breaks) and the return
// from main. These reach the guard, which stops every card that is still open
// (Global::CardOpen), all of them first so that no beam stays on while the others are closed,
// then closes each, with no pause and no event processed, on the thread that makes every card
// call. Endings that run no code (SIGKILL, a crash, the watchdogs' end by a signal's default
// action) leave the cards as they are.

#include <functional>

namespace CardGuard {

// Stops and then closes every open card, and marks it closed. Does nothing when none is open.
void StopAndCloseAll();

// The card commands' part, after each open. The guard's exit handler is registered once a card
// was opened and an AtExit lives: after the card library's first call, and so after the library's
// own exit code, which exit() therefore runs after the cards are closed.
void CardOpened();

// The program's part, held by main around its event loop. While it lives, exit() stops and closes
// every card still open and then runs `then` (what else the ending must finish: the recording).
// Its end, on the return from main, does the stop and close itself and disarms the handler,
// since what `then` refers to ends with main.
class AtExit
{
public:
    explicit AtExit(std::function<void()> then = nullptr);
    ~AtExit();
    AtExit(const AtExit &) = delete;
    AtExit &operator=(const AtExit &) = delete;
};

} // namespace CardGuard
