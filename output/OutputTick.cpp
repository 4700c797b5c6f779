/*
 * Advances the angle, writes one frame into the shared points and polls the selected card until
 * its flag reads 1, then sends the frame. Pending events run between polls, and their handlers may
 * stop the output, close the card or select another, so these conditions are checked again before
 * each poll and before the send.
 */
#include "OutputTick.h"

#include "Global.h"
#include "Pelox_dll.h"

#include <QCoreApplication>

namespace {

bool selectedCardUsable(const std::function<bool()> &outputWanted)
{
    return outputWanted() && Global::IsCardOpen(Global::SelectedCard);
}

} // namespace

TickOutcome RunOutputTick(const TickSettings &settings, TickVariables vars,
                          const std::function<bool()> &outputWanted)
{
    TickOutcome outcome;
    // Checked before the angle advances, so a tick without a usable card leaves vars and the frame
    // untouched.
    if (!selectedCardUsable(outputWanted))
        return outcome;

    const auto offsets = FrameBuilder::AdvanceAngle(vars.Winkel, settings.angleStep);
    FrameBuilder::WriteSweeps(settings.halfLength, offsets, settings.colour, Pelox_dll::Points,
                              Pelox_dll::PointIndex);
    Pelox_dll::ScanRate = settings.scanRate;

    for (;;) {
        if (!selectedCardUsable(outputWanted)) {
            outcome.kind = TickOutcome::GaveUp;
            return outcome;
        }
        // Remembered across processEvents, to notice when a handler selects another card.
        const int card = Global::SelectedCard;
        // A library that fails without writing the flag must not leave an old 1 standing.
        vars.Buffer = 0;
        Pelox_dll::Pelox_WaitForBuffer(Global::CardHandles[card], 0, &vars.Buffer2, &vars.Buffer);
        // Without its library the flag stays 0 and the loop would keep polling. A failure not yet
        // taken from an earlier call ends the tick here too.
        if (Pelox_dll::HasFailure()) {
            outcome.kind = TickOutcome::LibraryFailed;
            return outcome;
        }
        QCoreApplication::processEvents();
        // The flag belongs to the card just polled; after a switch, poll the new card first.
        if (vars.Buffer == 1 && card == Global::SelectedCard && selectedCardUsable(outputWanted)) {
            Pelox_dll::Pelox_SendFrame(Global::CardHandles[card], Pelox_dll::Points,
                                       Pelox_dll::PointIndex + 1, Pelox_dll::ScanRate, 0, 0);
            outcome.kind = Pelox_dll::HasFailure() ? TickOutcome::LibraryFailed : TickOutcome::Sent;
            outcome.card = card;
            return outcome;
        }
        if (vars.Buffer != 1)
            QCoreApplication::processEvents();
    }
}
