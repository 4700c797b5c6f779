#include "TuningFigure.h"

#include "FrameBuilder.h"

#include <cmath>

namespace TuningFigure {

IldaFigure Build()
{
    constexpr double Pi = 3.14159265358979323846;
    const FrameBuilder::Colour green {0, 255, 0}, blue {0, 0, 255};
    // The corners anticlockwise from the upper right, the first again at the end.
    const int32_t cornerX[5] = {1, -1, -1, 1, 1}, cornerY[5] = {1, 1, -1, -1, 1};
    IldaFigure figure;
    figure.addFrame();
    for (int side = 0; side < 4; ++side) {
        const auto along = [&](int i, const int32_t *corner) {
            return uint16_t(Centre
                            + HalfSide * (corner[side] * (SideSteps - i) + corner[side + 1] * i)
                                / SideSteps);
        };
        for (int i = 0; i < CornerPoints; ++i)
            figure.addPoint({along(0, cornerX), along(0, cornerY), green});
        for (int i = 1; i < SideSteps; ++i)
            figure.addPoint({along(i, cornerX), along(i, cornerY), green});
    }
    const double radius = HalfSide * std::sqrt(2.0);
    for (int i = 0; i < CircleTurns * CirclePoints; ++i) {
        const double angle = Pi / 4 + 2 * Pi * (i % CirclePoints) / CirclePoints;
        const int32_t x = FrameBuilder::RoundHalfEven(radius * std::cos(angle));
        const int32_t y = FrameBuilder::RoundHalfEven(radius * std::sin(angle));
        figure.addPoint({uint16_t(Centre + x), uint16_t(Centre + y), blue});
    }
    return figure;
}

} // namespace TuningFigure
