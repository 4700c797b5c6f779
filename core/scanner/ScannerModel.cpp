#include "ScannerModel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;

struct Matrix
{
    double a, b, c, d; // [a b; c d]
};

Matrix times(const Matrix &m, const Matrix &n)
{
    return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d, m.c * n.a + m.d * n.c,
            m.c * n.b + m.d * n.d};
}

uint16_t onField(double x)
{
    return uint16_t(std::lround(std::clamp(x, 0.0, 65535.0)));
}

} // namespace

ScannerModel::ScannerModel(int rating)
    : ratedPps(std::clamp(rating, LeastRating, MostRating))
    , wn(2 * Pi * ratedPps / CirclePoints)
{ }

double ScannerModel::naturalHz() const
{
    return wn / (2 * Pi);
}

double ScannerModel::amplitudeRatio(double hz) const
{
    const double r = 2 * Pi * hz / wn;
    return 1 / std::sqrt((1 - r * r) * (1 - r * r) + (2 * Damping * r) * (2 * Damping * r));
}

// For e = x - u with u held: e(t) = exp(-s t) (A cos wd t + B sin wd t), s = zeta wn,
// wd = wn sqrt(1 - zeta^2), A = e0, B = (v0 + s e0) / wd.
ScannerModel::Step ScannerModel::stepOver(double seconds) const
{
    const double s = Damping * wn;
    const double wd = wn * std::sqrt(1 - Damping * Damping);
    const double decay = std::exp(-s * seconds);
    const double c = std::cos(wd * seconds), sn = std::sin(wd * seconds);
    return {decay * (c + s / wd * sn), decay * sn / wd, -decay * wn * wn / wd * sn,
            decay * (c - s / wd * sn)};
}

ScannerModel::Axis ScannerModel::hold(Axis start, double u, double seconds) const
{
    const Step m = stepOver(seconds);
    const double e = start.x - u;
    return {u + m.a11 * e + m.a12 * start.v, m.a21 * e + m.a22 * start.v};
}

void ScannerModel::follow(const FramePoint *points, int count, int rate,
                          std::vector<FramePoint> *path) const
{
    path->clear();
    if (count <= 0 || rate <= 0)
        return;
    const Step m = stepOver(1.0 / (double(rate) * SubSteps));
    const auto advance = [&m](Axis &a, double u) {
        const double e = a.x - u;
        a = {u + m.a11 * e + m.a12 * a.v, m.a21 * e + m.a22 * a.v};
    };
    // A pass is affine in its start state: end = P start + c. The start that a pass ends in
    // again, start = (I - P)^-1 c, is the one the mirrors settle into.
    Axis cx, cy; // a pass from rest at 0
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < SubSteps; ++k) {
            advance(cx, points[i].x);
            advance(cy, points[i].y);
        }
    }
    Matrix pass {1, 0, 0, 1}; // the step's matrix to the power of the pass's stretches
    Matrix power {m.a11, m.a12, m.a21, m.a22};
    for (long n = long(count) * SubSteps; n > 0; n >>= 1) {
        if (n & 1)
            pass = times(pass, power);
        power = times(power, power);
    }
    const Matrix rest {1 - pass.a, -pass.b, -pass.c, 1 - pass.d};
    const double det = rest.a * rest.d - rest.b * rest.c; // > 0: every mode decays
    const auto settled = [&rest, det](const Axis &c) {
        return Axis {(rest.d * c.x - rest.b * c.v) / det, (-rest.c * c.x + rest.a * c.v) / det};
    };
    Axis x = settled(cx), y = settled(cy);
    path->resize(size_t(count) * SubSteps);
    FramePoint *out = path->data();
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < SubSteps; ++k) {
            advance(x, points[i].x);
            advance(y, points[i].y);
            FramePoint p = points[i];
            p.x = onField(x.x);
            p.y = onField(y.x);
            *out++ = p;
        }
    }
}
