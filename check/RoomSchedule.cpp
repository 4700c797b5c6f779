#include "RoomSchedule.h"

#include <algorithm>

RoomSchedule::RoomSchedule(int64_t frameNs)
    : frameNs(frameNs)
    , guard(GuardFloorNs + int64_t(GuardShareOfFrame * double(frameNs)))
{ }

// The first two reports come at once (both slots free). The third comes when the first frame
// ends, one frame after the first report; each later one a frame after the one before. A report
// came no earlier than the last moment known to have no room: a report seen late does not make
// the check sleep past the next.
int64_t RoomSchedule::wakeAtNs() const
{
    if (seen.size() < 2 || polledLeft > 0)
        return 0;
    const size_t begun = seen.size() == 2 ? 0 : seen.size() - 1;
    return seen[begun] - uncertainty[begun] + frameNs - guard;
}

void RoomSchedule::reported(int64_t seenNs, int64_t lastFullNs, bool missed)
{
    seen.push_back(seenNs);
    uncertainty.push_back(seenNs - lastFullNs);
    if (missed)
        polledLeft = PolledFramesAfterMiss;
    else if (polledLeft > 0)
        --polledLeft;
}

bool RoomSchedule::measuring(int64_t elapsedNs, int64_t runNs) const
{
    if (elapsedNs < runNs)
        return true;
    return elapsedNs < 2 * runNs && periodsMs().size() < MinPeriods;
}

std::vector<double> RoomSchedule::periodsMs() const
{
    std::vector<double> periods;
    if (seen.size() < 4)
        return periods;
    std::vector<int64_t> usual(uncertainty.begin() + 2, uncertainty.end());
    std::nth_element(usual.begin(), usual.begin() + usual.size() / 2, usual.end());
    const int64_t closeNs = std::max(CloseFloorNs, CloseFactor * usual[usual.size() / 2]);
    for (size_t i = 3; i < seen.size(); ++i) {
        if (uncertainty[i] <= closeNs && uncertainty[i - 1] <= closeNs)
            periods.push_back(double(seen[i] - seen[i - 1]) / 1e6);
    }
    return periods;
}
