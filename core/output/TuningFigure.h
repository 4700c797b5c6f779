#pragma once

// The tuning figure, sent in place of the test figure (--abgleich): a square in green and around
// it a circle in blue through the square's corners, one frame drawn again and again. Scanners
// that follow the figure at their rated speed draw the circle with 1/sqrt(2) of its radius, on
// the middle of the square's sides (ScannerModel); faster, it shrinks into the square.
//
// Centred on 32768, the square's half side 15000: first the square, from its upper right corner
// to the left, down, right and up, each side the corner held for CornerPoints points (so that
// the mirrors stop there and the corner is drawn as a corner) and then SideSteps - 1 points along
// it in steps of 1000; then the circle of radius 15000 * sqrt(2) from the same corner (45
// degrees) anticlockwise, CirclePoints per turn in steps of 12 degrees, twice round, so that the
// second turn is drawn by mirrors that have settled into the circle. 200 points in all, every one
// lit: the square's at green 255, the circle's at blue 255, each then scaled by its colour slider
// as a file's colours are. At 30000 points per second the circle goes round 1000 times a second,
// what scanners rated 30K follow at about 8 degrees.

#include "IldaFigure.h"
#include "ScannerModel.h"

namespace TuningFigure {

inline constexpr int32_t Centre = 32768;
inline constexpr int32_t HalfSide = 15000;
inline constexpr int CornerPoints = 6;
inline constexpr int SideSteps = 30;
inline constexpr int SidePoints = CornerPoints + SideSteps - 1;
inline constexpr int CirclePoints = ScannerModel::CirclePoints;
inline constexpr int CircleTurns = 2;
inline constexpr int Points = 4 * SidePoints + CircleTurns * CirclePoints;

// The figure as one frame.
IldaFigure Build();

} // namespace TuningFigure
