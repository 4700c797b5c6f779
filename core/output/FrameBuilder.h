#pragma once

// The test figure: a horizontal line of half-length L, swept left to right and back, whose centre
// travels a circle of radius 20000 around the device centre. Each frame advances the angle.
// Plain functions over their inputs and the frame data, with no allocation, so that the output
// tick, the tests and the benchmark share one builder.

#include "pelox.h"

#include <cstdint>

namespace FrameBuilder {

inline constexpr double FrameRadius = 20000;
inline constexpr double CentreOffset = 32767;
inline constexpr int32_t SweepStep = 100;

struct CircleOffsets
{
    double S; // horizontal offset of the line's centre, FrameRadius * sin
    double C; // vertical offset, FrameRadius * cos
};

struct Colour
{
    uint8_t r = 0, g = 0, b = 0;
};

// Adds angleStep / 100 degrees to Winkel (never wrapped) and returns the offsets at the new angle.
CircleOffsets AdvanceAngle(double &Winkel, int32_t angleStep);

// Writes both sweeps from index 0 on and leaves PointIndex at the last point written.
void WriteSweeps(int32_t halfLength, CircleOffsets offsets, Colour colour, FramePoint *Points,
                 int32_t &PointIndex);

// One whole frame: AdvanceAngle, then WriteSweeps.
void BuildFrame(int32_t halfLength, int32_t angleStep, Colour colour, double &Winkel,
                FramePoint *Points, int32_t &PointIndex);

// To the nearest integer, halves to the even neighbour.
int32_t RoundHalfEven(double value);

// Fills one record byte by byte: X and Y little-endian, each colour in both bytes, then zeros.
void WritePoint(FramePoint &point, int32_t x, int32_t y, Colour colour);

} // namespace FrameBuilder
