// The scanner model against its closed form: the step response of a damped second-order system
// and its amplitude ratio |H| = 1 / sqrt((1 - r^2)^2 + (2 zeta r)^2); and the tuning figure drawn
// through it, whose circle lies on the middle of the square's sides at the rated speed.

#include "ScannerModel.h"
#include "TuningFigure.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;

// x(t) for a step from rest at 0 to u at t = 0.
double stepResponse(double wn, double zeta, double u, double t)
{
    const double s = zeta * wn, wd = wn * std::sqrt(1 - zeta * zeta);
    return u * (1 - std::exp(-s * t) * (std::cos(wd * t) + s / wd * std::sin(wd * t)));
}

struct Radii
{
    double least = 1e9, most = 0, mean = 0;
};

// The distances from the centre of a stretch of the path, as drawn.
Radii radiiOf(const std::vector<FramePoint> &path, size_t from, size_t to)
{
    Radii r;
    for (size_t i = from; i < to; ++i) {
        const double d = std::hypot(path[i].x - 32768.0, path[i].y - 32768.0);
        r.least = std::min(r.least, d);
        r.most = std::max(r.most, d);
        r.mean += d / double(to - from);
    }
    return r;
}

} // namespace

TEST_SUITE("scanner")
{
    TEST_CASE("a step is followed as the closed form says, in one hold and in many")
    {
        const int ratings[] = {12000, 30000};
        for (const int rating : ratings) {
            CAPTURE(rating);
            const ScannerModel model(rating);
            const double wn = 2 * Pi * rating / ScannerModel::CirclePoints;
            CHECK(model.naturalHz() == doctest::Approx(rating / 30.0));
            ScannerModel::Axis held; // held in steps of a 30000th of a second
            const double dt = 1.0 / 30000;
            for (int k = 1; k <= 60; ++k) {
                CAPTURE(k);
                held = model.hold(held, 10000, dt);
                const double t = k * dt;
                const double expected = stepResponse(wn, ScannerModel::Damping, 10000, t);
                CHECK(held.x == doctest::Approx(expected).epsilon(1e-9).scale(10000));
                CHECK(model.hold({}, 10000, t).x
                      == doctest::Approx(expected).epsilon(1e-9).scale(10000));
            }
            // The overshoot of a damping of 1/sqrt(2): exp(-pi) of the step, at pi / wd.
            const double peak = Pi / (wn * std::sqrt(0.5));
            CHECK(model.hold({}, 10000, peak).x == doctest::Approx(10000 * (1 + std::exp(-Pi))));
        }
    }

    TEST_CASE("a circle's amplitude through the model is |H| of its frequency")
    {
        struct Case
        {
            const char *name;
            double speed; // of the rating
            double ratio; // |H| at r = speed, for zeta = 1/sqrt(2): 1 / sqrt(1 + r^4)
        };
        const Case cases[] = {
            {"at the rated frequency", 1.0, std::sqrt(0.5)},
            {"at half of it", 0.5, 1 / std::sqrt(1 + 0.0625)},
            {"at twice", 2.0, 1 / std::sqrt(17.0)},
        };
        // Finely drawn, so that holding each point changes the amplitude by next to nothing.
        constexpr int PerTurn = 600;
        std::vector<FramePoint> turn(PerTurn);
        for (int i = 0; i < PerTurn; ++i) {
            turn[size_t(i)] = {};
            turn[size_t(i)].x
                = uint16_t(32768 + std::lround(20000 * std::cos(2 * Pi * i / PerTurn)));
            turn[size_t(i)].y
                = uint16_t(32768 + std::lround(20000 * std::sin(2 * Pi * i / PerTurn)));
        }
        const ScannerModel model(30000);
        for (const Case &c : cases) {
            INFO(c.name);
            const double hz = 1000 * c.speed;
            CHECK(model.amplitudeRatio(hz) == doctest::Approx(c.ratio));
            std::vector<FramePoint> path;
            model.follow(turn.data(), PerTurn, int(std::lround(hz * PerTurn)), &path);
            REQUIRE(path.size() == size_t(PerTurn * ScannerModel::SubSteps));
            const Radii r = radiiOf(path, 0, path.size());
            CHECK(r.mean == doctest::Approx(20000 * c.ratio).epsilon(0.002));
            CHECK(r.most - r.least < 20);
        }
    }

    TEST_CASE("the tuning figure's circle at the rated speed touches the square, inside faster")
    {
        struct Case
        {
            const char *name;
            int rating, rate;
            double least, most; // the second turn's distance from the centre, all of it
        };
        const double side = TuningFigure::HalfSide, drawn = side * std::sqrt(2.0);
        const Case cases[] = {
            {"30K scanners at 30000 points/s", 30000, 30000, 0.98 * side, 1.02 * side},
            {"12K scanners at 12000 points/s", 12000, 12000, 0.98 * side, 1.02 * side},
            {"30K scanners at 15000 points/s", 30000, 15000, 0.9 * drawn, 1.1 * drawn},
            {"12K scanners at 24000 points/s", 12000, 24000, 0, 0.5 * side},
            {"30K scanners at 60000 points/s", 30000, 60000, 0, 0.5 * side},
        };
        IldaFigure figure = TuningFigure::Build();
        std::vector<FramePoint> points(TuningFigure::Points);
        int32_t last = -1;
        figure.writeNextFrame({255, 255, 255}, points.data(), last);
        for (const Case &c : cases) {
            INFO(c.name);
            const ScannerModel model(c.rating);
            std::vector<FramePoint> path;
            model.follow(points.data(), last + 1, c.rate, &path);
            constexpr size_t Sub = ScannerModel::SubSteps;
            const size_t secondTurn
                = size_t(4 * TuningFigure::SidePoints + TuningFigure::CirclePoints);
            const Radii r = radiiOf(path, secondTurn * Sub, path.size());
            CAPTURE(r.least);
            CAPTURE(r.most);
            CAPTURE(r.mean);
            CHECK(r.least >= c.least);
            CHECK(r.most <= c.most);
            // The path keeps the colour of the point held: the circle blue, the square green.
            CHECK(path[secondTurn * Sub].b == 0xFFFF);
            CHECK(path[0].g == 0xFFFF);
        }
    }

    TEST_CASE("a frame is followed where it repeats: the path's end leads into its start")
    {
        // Two points far apart, drawn slowly: the mirrors reach each before the next.
        FramePoint two[2] = {};
        two[0].x = 10000;
        two[1].x = 50000;
        two[0].y = two[1].y = 30000;
        const ScannerModel model(30000);
        std::vector<FramePoint> path;
        model.follow(two, 2, 100, &path);
        REQUIRE(path.size() == 2 * ScannerModel::SubSteps);
        CHECK(path[ScannerModel::SubSteps - 1].x == 10000);
        CHECK(path.back().x == 50000);
        CHECK(path[0].y == 30000);
        // Fast, it swings between them, never reaching either, as often one way as the other.
        model.follow(two, 2, 200000, &path);
        const auto [low, high] = std::minmax_element(
            path.begin(), path.end(),
            [](const FramePoint &a, const FramePoint &b) { return a.x < b.x; });
        CHECK(low->x > 10000);
        CHECK(high->x < 50000);
        CHECK(low->x + high->x == doctest::Approx(60000).epsilon(0.001));
    }
}
