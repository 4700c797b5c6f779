#include "OutputTick.h"

#include "Pelox_dll.h"

namespace {

bool selectedCardUsable(const std::function<bool()> &outputWanted)
{
    return outputWanted() && Global::IsCardOpen(Global::SelectedCard);
}

void buildFrame(const TickSettings &settings, double &Winkel, IldaFigure *file)
{
    if (file) {
        file->writeNextFrame(settings.colour, Pelox_dll::Points, Pelox_dll::PointIndex);
        return;
    }
    const auto offsets = FrameBuilder::AdvanceAngle(Winkel, settings.angleStep);
    FrameBuilder::WriteSweeps(settings.halfLength, offsets, settings.colour, Pelox_dll::Points,
                              Pelox_dll::PointIndex);
}

} // namespace

TickOutcome RunOutputTick(const TickSettings &settings, TickVariables vars, IldaFigure *file,
                          const std::function<bool()> &outputWanted,
                          const Global::EventPump &processEvents)
{
    TickOutcome outcome;
    if (!selectedCardUsable(outputWanted))
        return outcome;

    buildFrame(settings, vars.Winkel, file);
    Pelox_dll::ScanRate = settings.scanRate;

    while (selectedCardUsable(outputWanted)) {
        const int card = Global::SelectedCard;
        // A library that fails without writing the flag must not leave an old 1 standing.
        vars.Buffer = 0;
        Pelox_dll::Pelox_WaitForBuffer(Global::CardHandles[card], 0, &vars.Buffer2, &vars.Buffer);
        if (Pelox_dll::HasFailure())
            return outcome; // the entry point is missing: the window says so
        processEvents();
        // The flag belongs to the card just polled; after a switch, poll the new card first.
        if (vars.Buffer == 1 && card == Global::SelectedCard && selectedCardUsable(outputWanted)) {
            outcome.sendResult
                = Pelox_dll::Pelox_SendFrame(Global::CardHandles[card], Pelox_dll::Points,
                                             Pelox_dll::PointIndex + 1, Pelox_dll::ScanRate, 0, 0);
            if (!Pelox_dll::HasFailure())
                outcome.card = card;
            return outcome;
        }
        if (vars.Buffer != 1)
            processEvents();
    }
    return outcome;
}
