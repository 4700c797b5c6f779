#pragma once

// core/scanner, part of the card core (no Qt): what a pair of real scanners draws of a frame.
//
// Each axis (mirror) is a damped second-order system, x'' + 2 zeta wn x' + wn^2 x = wn^2 u, that
// follows the card's output u; the card holds each point for its time (1 / rate), so u is a
// staircase. One number tunes the model, the rating: scanners rated N thousand points per second
// draw the tuning figure's circle (CirclePoints per turn) at N thousand points per second with
// 1/sqrt(2) of its radius, which puts it on the middle of the square's sides. With the damping of
// 1/sqrt(2) (as flat as a second-order system gets without a peak; a well tuned scanner overshoots
// a small step by about 4 %) that makes the natural frequency the circle's own:
// wn = 2 pi rating / CirclePoints, and |H| = 1 / sqrt(1 + r^4) at r = f / fn.
//
// The hold is followed exactly (each point's stretch is solved in closed form, not stepped), and
// the rating leaves it out: at 30 points per turn it takes 0.2 % off the circle's radius and
// delays it by half a point, which only turns it (6 degrees). Left out as well: the slew limits
// of real scanners at large angles (the model is linear, so a figure drawn larger is followed as
// well as a small one; ratings hold at about 8 degrees), and the delay of the colour modulation
// (each point's colour lights the beam at once).

#include "pelox.h"

#include <cstdint>
#include <vector>

class ScannerModel
{
public:
    // The circle of the rating's definition: as many points per turn as the tuning figure's.
    static constexpr int CirclePoints = 30;
    static constexpr double Damping = 0.70710678118654752; // 1 / sqrt(2)
    // The path is given at this many positions per point, at the ends of equal parts of its
    // time, so that a curve is drawn as a curve.
    static constexpr int SubSteps = 4;
    static constexpr int LeastRating = 1000;
    static constexpr int MostRating = 100000;

    // rating: points per second (12000 for 12K scanners), LeastRating..MostRating.
    explicit ScannerModel(int rating);

    int rating() const { return ratedPps; }
    double naturalHz() const;

    // One axis: position (device units) and speed (units per second).
    struct Axis
    {
        double x = 0, v = 0;
    };
    // The axis after its input stood at u for that long; exact.
    Axis hold(Axis start, double u, double seconds) const;

    // |H| at this frequency, from the closed form.
    double amplitudeRatio(double hz) const;

    // The path of a frame drawn again and again at rate: count * SubSteps points, to be drawn at
    // rate * SubSteps, each in the colour of the point being held. It is the path once the
    // mirrors follow the repeating frame (the start of each pass where the last one ends), as the
    // card draws a frame until the next; the swing from one frame into the next is left out.
    // Positions beyond the field are put on its edge. No allocation once path has the room.
    void follow(const FramePoint *points, int count, int rate, std::vector<FramePoint> *path) const;

private:
    // The change of (x - u, v) over one stretch of the given time, as a 2 x 2 matrix.
    struct Step
    {
        double a11, a12, a21, a22;
    };
    Step stepOver(double seconds) const;

    int ratedPps;
    double wn; // natural frequency, radians per second
};
