#pragma once

// The program-wide card state that outlives one window or one set of card commands: every test
// starts from the state the program starts in.

#include "Global.h"
#include "Pelox_dll.h"

inline void ResetProgramState()
{
    for (int i = 0; i <= Global::MaxCards; ++i) {
        Global::CardHandles[i] = 0;
        Global::CardOpen[i] = false;
    }
    Global::CardCount = 0;
    Global::SelectedCard = 0;
    Pelox_dll::TakeFailure();
}
