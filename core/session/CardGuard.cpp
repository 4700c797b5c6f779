#include "CardGuard.h"

#include "Global.h"
#include "Pelox_dll.h"

#include <cstdlib>

namespace CardGuard {

namespace {

// The guard's own state, on the one thread that makes the card calls.
bool wanted = false; // the program asked for the stop and close at exit
bool cardOpened = false; // a card was opened: the library has made its first call
bool registered = false;

extern "C" void atExit()
{
    StopAndCloseAll();
}

void registerOnce()
{
    if (wanted && cardOpened && !registered)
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

void CloseAtExit()
{
    wanted = true;
    registerOnce();
}

void CardOpened()
{
    cardOpened = true;
    registerOnce();
}

} // namespace CardGuard
