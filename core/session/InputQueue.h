#pragma once

// core/session, part of the card core (no Qt): the window's input held while a card library call
// is under way.
//
// A card library may run the window thread's messages inside one of its calls (a message box of
// its driver, a PeekMessage/DispatchMessage loop, a COM wait). A click, a card switch, the
// window's close or a signal then arrives inside that call, and anything it did with the card
// would call the library from inside its own call: a stop during a send, and the frame out after
// the stop. Every input of the window therefore goes through the queue: it runs at once when no
// call is under way (Pelox_dll::CallUnderWay), and otherwise waits until the call has returned,
// behind the inputs that came before it, in the order they came.

#include <deque>
#include <functional>

class InputQueue
{
public:
    // Runs input now, after any that still wait, when no call is under way; else keeps it.
    void Run(std::function<void()> input);
    // Runs every input kept, in the order they came, unless a call is under way. Each input may
    // process events and so run this again inside it: it is taken off before it runs.
    void RunWaiting();

private:
    std::deque<std::function<void()>> inputs;
};
