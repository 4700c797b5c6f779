#include "CardGuard.h"

#include "Global.h"
#include "Pelox_dll.h"

#include <cstdlib>

namespace CardGuard {

namespace {

// The guard's own state, on the one thread that makes the card calls.
bool armed = false; // an AtExit lives
std::function<void()> afterClosing; // its `then`
bool cardOpened = false; // a card was opened: the library has made its first call
bool registered = false;

extern "C" void atExit()
{
    if (!armed)
        return;
    armed = false;
    StopAndCloseAll();
    if (afterClosing)
        afterClosing();
}

void registerOnce()
{
    if (armed && cardOpened && !registered)
        registered = std::atexit(atExit) == 0;
}

} // namespace

void StopAndCloseAll()
{
    for (int i = 1; i <= Global::MaxCards; ++i) {
        if (Global::CardOpen[i])
            Pelox_dll::Pelox_StopFrame(Global::CardHandles[i]);
    }
    for (int i = 1; i <= Global::MaxCards; ++i) {
        if (!Global::CardOpen[i])
            continue;
        Pelox_dll::Pelox_CloseDevice(Global::CardHandles[i]);
        Global::CardOpen[i] = false;
    }
}

void CardOpened()
{
    cardOpened = true;
    registerOnce();
}

AtExit::AtExit(std::function<void()> then)
{
    afterClosing = std::move(then);
    armed = true;
    registerOnce();
}

AtExit::~AtExit()
{
    armed = false;
    afterClosing = nullptr;
    StopAndCloseAll();
}

} // namespace CardGuard
