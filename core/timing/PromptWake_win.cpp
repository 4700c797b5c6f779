#include "PromptWake.h"

#include <windows.h>

#include <timeapi.h>

bool PromptWake::hold()
{
    if (!holding)
        holding = timeBeginPeriod(1) == TIMERR_NOERROR;
    return holding;
}

void PromptWake::release()
{
    if (holding)
        timeEndPeriod(1);
    holding = false;
}
