// The tuning figure, point for point as the card gets it, compared with values worked out from
// its definition (square of half side 15000 around 32768, each corner held for six points, the
// sides in steps of 1000; circle of radius 15000 * sqrt(2) in steps of 12 degrees from 45, twice
// round), and its colours scaled by the sliders as a file's are.

#include "RecordBytes.h"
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
    {47768, 47768}, {44322, 50559}, {40370, 52572}, {36086, 53720}, {31658, 53952}, {27278, 53258},
    {23137, 51669}, {19418, 49254}, {16282, 46118}, {13867, 42399}, {12278, 38258}, {11584, 33878},
    {11816, 29450}, {12964, 25166}, {14977, 21214}, {17768, 17768}, {21214, 14977}, {25166, 12964},
    {29450, 11816}, {33878, 11584}, {38258, 12278}, {42399, 13867}, {46118, 16282}, {49254, 19418},
    {51669, 23137}, {53258, 27278}, {53952, 31658}, {53720, 36086}, {52572, 40370}, {50559, 44322},
}};

// The square's points: each corner six times, then along its side in steps of 1000.
std::vector<Expected> square()
{
    const Expected corners[5]
        = {{47768, 47768}, {17768, 47768}, {17768, 17768}, {47768, 17768}, {47768, 47768}};
    std::vector<Expected> points;
    for (int side = 0; side < 4; ++side) {
        const int dx = (corners[side + 1].x - corners[side].x) / 30;
        const int dy = (corners[side + 1].y - corners[side].y) / 30;
        points.insert(points.end(), 6, corners[side]);
        for (int i = 1; i < 30; ++i)
            points.push_back({corners[side].x + i * dx, corners[side].y + i * dy});
    }
    return points;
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
                const bool onSquare = i < 140;
                CHECK(bytesOf(points[size_t(i)])
                      == expectedBytes(expected[size_t(i)].x, expected[size_t(i)].y, 0,
                                       onSquare ? c.green : 0, onSquare ? 0 : c.blue));
            }
            CHECK(bytesOf(points[TuningFigure::Points]) == std::vector<uint8_t>(18, 0xAA));
            // The one frame again on the next tick.
            figure.writeNextFrame(c.sliders, points.data(), last);
            CHECK(last == TuningFigure::Points - 1);
            CHECK(bytesOf(points[0]) == expectedBytes(47768, 47768, 0, c.green, 0));
        }
    }
}
