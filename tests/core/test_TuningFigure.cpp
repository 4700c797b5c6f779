// The tuning figure, point for point as the card gets it, compared with values worked out from
// its definition (square of half side 16000 around 32768 in steps of 3200, circle of radius
// 16000 * sqrt(2) in steps of 12 degrees from 45, twice round), and its colours scaled by the
// sliders as a file's are.

#include "TuningFigure.h"

#include <doctest/doctest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

struct Expected
{
    int x, y;
};

// The circle's first turn, worked out with exact arithmetic and rounded to the nearest.
constexpr std::array<Expected, 30> Circle = {{
    {48768, 48768}, {45092, 51745}, {40877, 53893}, {36308, 55117}, {31584, 55364}, {26912, 54624},
    {22495, 52929}, {18528, 50353}, {15183, 47008}, {12607, 43041}, {10912, 38624}, {10172, 33952},
    {10419, 29228}, {11643, 24659}, {13791, 20444}, {16768, 16768}, {20444, 13791}, {24659, 11643},
    {29228, 10419}, {33952, 10172}, {38624, 10912}, {43041, 12607}, {47008, 15183}, {50353, 18528},
    {52929, 22495}, {54624, 26912}, {55364, 31584}, {55117, 36308}, {53893, 40877}, {51745, 45092},
}};

// The square's points: from each corner along its side in steps of 3200.
std::vector<Expected> square()
{
    const Expected corners[5]
        = {{48768, 48768}, {16768, 48768}, {16768, 16768}, {48768, 16768}, {48768, 48768}};
    std::vector<Expected> points;
    for (int side = 0; side < 4; ++side) {
        const int dx = (corners[side + 1].x - corners[side].x) / 10;
        const int dy = (corners[side + 1].y - corners[side].y) / 10;
        for (int i = 0; i < 10; ++i)
            points.push_back({corners[side].x + i * dx, corners[side].y + i * dy});
    }
    return points;
}

std::vector<uint8_t> record(int x, int y, int r, int g, int b)
{
    return {uint8_t(x % 256),
            uint8_t(x / 256),
            uint8_t(y % 256),
            uint8_t(y / 256),
            uint8_t(r),
            uint8_t(r),
            uint8_t(g),
            uint8_t(g),
            uint8_t(b),
            uint8_t(b),
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0};
}

std::vector<uint8_t> bytesOf(const FramePoint &p)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(&p);
    return {bytes, bytes + sizeof p};
}

} // namespace

TEST_SUITE("figure")
{
    TEST_CASE("the tuning figure's every record, byte for byte, at each slider setting")
    {
        struct Case
        {
            const char *name;
            FrameBuilder::Colour sliders;
            int green, blue; // what the square and the circle get
        };
        const Case cases[] = {
            {"green and blue at 255", {255, 255, 255}, 255, 255},
            {"green at 128, blue at 255, red at 0", {0, 128, 255}, 128, 255},
            {"green off, blue at 1", {200, 0, 1}, 0, 1},
        };
        std::vector<Expected> expected = square();
        for (int turn = 0; turn < 2; ++turn)
            expected.insert(expected.end(), Circle.begin(), Circle.end());
        REQUIRE(expected.size() == size_t(TuningFigure::Points));
        for (const Case &c : cases) {
            INFO(c.name);
            IldaFigure figure = TuningFigure::Build();
            REQUIRE(figure.frameCount() == 1);
            std::vector<FramePoint> points(TuningFigure::Points + 1);
            std::memset(points.data(), 0xAA, points.size() * sizeof(FramePoint));
            int32_t last = -1;
            figure.writeNextFrame(c.sliders, points.data(), last);
            REQUIRE(last == TuningFigure::Points - 1);
            for (int i = 0; i < TuningFigure::Points; ++i) {
                CAPTURE(i);
                const bool onSquare = i < 40;
                CHECK(bytesOf(points[size_t(i)])
                      == record(expected[size_t(i)].x, expected[size_t(i)].y, 0,
                                onSquare ? c.green : 0, onSquare ? 0 : c.blue));
            }
            CHECK(bytesOf(points[TuningFigure::Points]) == std::vector<uint8_t>(18, 0xAA));
            // The one frame again on the next tick.
            figure.writeNextFrame(c.sliders, points.data(), last);
            CHECK(last == TuningFigure::Points - 1);
            CHECK(bytesOf(points[0]) == record(48768, 48768, 0, c.green, 0));
        }
    }
}
