// The test figure's frames, compared byte for byte with values worked out by hand from the
// figure's definition (centre on a circle of 20000 around 32767, sweep step 100).

#include "FrameBuilder.h"
#include "RecordBytes.h"

#include <doctest/doctest.h>

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

using namespace FrameBuilder;

TEST_SUITE("figure")
{
    TEST_CASE("one record is 18 bytes in the card's order")
    {
        static_assert(sizeof(FramePoint) == 18);
        static_assert(offsetof(FramePoint, x) == 0 && offsetof(FramePoint, y) == 2);
        static_assert(offsetof(FramePoint, r) == 4 && offsetof(FramePoint, g) == 6);
        static_assert(offsetof(FramePoint, b) == 8 && offsetof(FramePoint, reserved) == 10);
        FramePoint p;
        // Filled with 0xAA first, so that a byte WritePoint leaves untouched, reserved ones
        // included, shows as a difference.
        std::memset(&p, 0xAA, sizeof p);
        WritePoint(p, 0x1234, 0xABCD, {255, 1, 0});
        CHECK(bytesOf(p) == expectedBytes(0x1234, 0xABCD, 255, 1, 0));
        // The 8-bit colour stands in both bytes of its word, which is a multiplication by 257: 255
        // gives 65535 and 1 gives 257.
        CHECK(p.r == 0xFFFF);
        CHECK(p.g == 0x0101);
    }

    TEST_CASE("frames at known angles")
    {
        struct Case
        {
            const char *name;
            int L, s, red;
            double winkelBefore;
            int count, y;
            std::vector<std::pair<int, int>> points; // index, X
        };
        // The angle moves by s / 100 degrees before the frame is drawn, so the first case is drawn
        // at 1 degree. X runs from 32767 + 349.05 - 10000 = 23116 in 200 steps of 100 up to 43116,
        // then back: 201 points each way, 402 in all, with the turning point sent twice. With L =
        // 0 the two ends coincide at the centre.
        const Case cases[] = {
            // 1 degree: S = 349.05, C = 19996.95.
            {"L=10000 s=100 from 0",
             10000,
             100,
             255,
             0.0,
             402,
             52764,
             {{0, 23116}, {100, 33116}, {200, 43116}, {201, 43116}, {401, 23116}}},
            // 360.05 degrees: S = 17.45, C = 19999.99; the last step falls short of the end.
            {"L=150 s=10 past 360",
             150,
             10,
             1,
             359.95,
             8,
             52767,
             {{0, 32634}, {1, 32734}, {2, 32834}, {3, 32934}, {4, 32934}, {7, 32634}}},
            // 90 degrees: the centre at the right, S = 20000, C = 0.
            {"L=0 at 90 degrees", 0, 1000, 7, 80.0, 2, 32767, {{0, 52767}, {1, 52767}}},
        };
        for (const Case &c : cases) {
            CAPTURE(c.name);
            std::vector<FramePoint> points(PELOX_MAX_POINTS);
            double winkel = c.winkelBefore;
            // A start value that no case ends with, so the check below fails if BuildFrame does
            // not set the index of the last point.
            int32_t pointIndex = 12345;
            BuildFrame(c.L, c.s, {uint8_t(c.red), 0, 0}, winkel, points.data(), pointIndex);
            CHECK(winkel == c.winkelBefore + c.s / 100.0);
            CHECK(pointIndex == c.count - 1);
            for (const auto &[index, x] : c.points)
                CHECK(bytesOf(points[size_t(index)]) == expectedBytes(x, c.y, c.red, 0, 0));
            // The sweep is horizontal: Y is the same at every point, also at those not listed in
            // the case.
            for (int i = 0; i < c.count; ++i)
                CHECK(points[size_t(i)].y == c.y);
        }
    }

    TEST_CASE("rounding goes half to even")
    {
        // Ties go to the even neighbour, so 1.5 and 2.5 both give 2. 2.5001 is no tie and goes up.
        const std::pair<double, int> cases[]
            = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {2.5001, 3}, {-1.5, -2}};
        for (const auto &[value, rounded] : cases) {
            CAPTURE(value);
            CHECK(RoundHalfEven(value) == rounded);
        }
    }

    TEST_CASE("the angle accumulates, never wrapped")
    {
        // Each step adds 10 degrees, which a double holds exactly, so 400 steps must give 4000
        // without any tolerance. A wrapped angle would end at 40.
        double winkel = 0;
        for (int i = 0; i < 400; ++i)
            AdvanceAngle(winkel, 1000);
        CHECK(winkel == 4000.0);
    }
}
