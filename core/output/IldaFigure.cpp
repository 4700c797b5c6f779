/*
 * Stores all frames' points in one flat array, with frameStarts marking where each begins, so
 * addFrame must precede its points; writeNextFrame then loops through the frames.
 */
#include "IldaFigure.h"

namespace {

// value * maximum / 255 to the nearest integer; never a tie, since 255 is odd.
uint8_t scaled(uint8_t value, uint8_t maximum)
{
    // Adding 127 rounds to nearest: 3 at maximum 128 gives 511 / 255 = 2, not 1.
    return static_cast<uint8_t>((unsigned(value) * maximum + 127) / 255);
}

} // namespace

void IldaFigure::addFrame()
{
    frameStarts.push_back(points.size());
}

void IldaFigure::addPoint(Point point)
{
    points.push_back(point);
}

size_t IldaFigure::pointCount(size_t frame) const
{
    // The last frame has no successor, so it ends with the array: starts {0, 3} and 5 points give
    // 3 and 2.
    const size_t end = frame + 1 < frameStarts.size() ? frameStarts[frame + 1] : points.size();
    return end - frameStarts[frame];
}

const IldaFigure::Point &IldaFigure::point(size_t frame, size_t index) const
{
    return points[frameStarts[frame] + index];
}

void IldaFigure::writeNextFrame(FrameBuilder::Colour maxima, FramePoint *Points,
                                int32_t &PointIndex)
{
    // The pre-increment below makes 0 the first index; without frames, PointIndex + 1 stays a
    // count of 0.
    PointIndex = -1;
    if (frameCount() == 0)
        return;
    const size_t frame = next;
    // The return above keeps this modulo from dividing by zero.
    next = (next + 1) % frameCount();
    const Point *first = &points[frameStarts[frame]];
    const size_t count = pointCount(frame);
    for (size_t i = 0; i < count; ++i) {
        const Point &p = first[i];
        const FrameBuilder::Colour colour {scaled(p.colour.r, maxima.r),
                                           scaled(p.colour.g, maxima.g),
                                           scaled(p.colour.b, maxima.b)};
        FrameBuilder::WritePoint(Points[++PointIndex], p.x, p.y, colour);
    }
}
