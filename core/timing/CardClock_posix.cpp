/*
 * Takes the card clock straight from the steady clock behind MonotonicNs.
 */
#include "CardClock.h"

#include "MonotonicClock.h"

int64_t CardClockNs()
{
    return MonotonicNs();
}
