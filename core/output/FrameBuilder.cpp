/*
 * Computes one frame: advances the angle, takes from it an offset on a circle, and writes a
 * horizontal line there, once forth and once back. The caller owns the angle and the point table,
 * and the angle carries over from frame to frame.
 */
#include "FrameBuilder.h"

#include "Global.h"

#include <cmath>

namespace FrameBuilder {

CircleOffsets AdvanceAngle(double &Winkel, int32_t angleStep)
{
    // angleStep is in hundredths of a degree: 150 turns by 1.5.
    Winkel = Winkel + angleStep / 100.0;
    const double theta = Global::DegToRad(Winkel);
    return {FrameRadius * std::sin(theta), FrameRadius * std::cos(theta)};
}

int32_t RoundHalfEven(double value)
{
    // The default floating-point rounding mode is to nearest, ties to even.
    return static_cast<int32_t>(std::nearbyint(value));
}

void WritePoint(FramePoint &point, int32_t x, int32_t y, Colour colour)
{
    auto *bytes = reinterpret_cast<uint8_t *>(&point);
    // Low byte first: x 1000 is stored as 232, 3. Coordinates must lie in 0..65535 to fit the two
    // bytes.
    bytes[0] = static_cast<uint8_t>(x % 256);
    bytes[1] = static_cast<uint8_t>(x / 256);
    bytes[2] = static_cast<uint8_t>(y % 256);
    bytes[3] = static_cast<uint8_t>(y / 256);
    bytes[4] = bytes[5] = colour.r;
    bytes[6] = bytes[7] = colour.g;
    bytes[8] = bytes[9] = colour.b;
    for (int i = 10; i < 18; ++i)
        bytes[i] = 0;
}

void WriteSweeps(int32_t halfLength, CircleOffsets offsets, Colour colour, FramePoint *Points,
                 int32_t &PointIndex)
{
    const int32_t y = RoundHalfEven(offsets.C + CentreOffset);
    // The index is raised before each write, so it starts at -1 and ends on the last point. For a
    // halfLength of 0 or more, Points needs room for 2 * (2 * halfLength / SweepStep + 1) entries.
    PointIndex = -1;
    for (int32_t i = -halfLength; i <= halfLength; i += SweepStep)
        WritePoint(Points[++PointIndex], RoundHalfEven(offsets.S + i + CentreOffset), y, colour);
    for (int32_t i = halfLength; i >= -halfLength; i -= SweepStep)
        WritePoint(Points[++PointIndex], RoundHalfEven(offsets.S + i + CentreOffset), y, colour);
}

void BuildFrame(int32_t halfLength, int32_t angleStep, Colour colour, double &Winkel,
                FramePoint *Points, int32_t &PointIndex)
{
    WriteSweeps(halfLength, AdvanceAngle(Winkel, angleStep), colour, Points, PointIndex);
}

} // namespace FrameBuilder
