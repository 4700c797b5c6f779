#pragma once

// The frames of an ILDA file (IldaReader), sent in turn in place of the test figure: each tick
// writes the next frame into the point table, from the first again after the last. The points
// are held decoded, as the card takes them, so that a tick only scales the colours: each channel
// of the file's colour is scaled by the colour slider, 255 sending it as it is and 0 turning the
// channel off.

#include "FrameBuilder.h"
#include "pelox.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class IldaFigure
{
public:
    struct Point
    {
        uint16_t x = 0, y = 0; // device coordinates
        FrameBuilder::Colour colour; // 0 for a blanked point
    };

    // Building, by the reader: a new frame, then its points.
    void addFrame();
    void addPoint(Point point);

    size_t frameCount() const { return frameStarts.size(); }
    size_t pointCount(size_t frame) const;
    const Point &point(size_t frame, size_t index) const;

    // Writes the next frame from index 0 on, each channel at most `maxima` (of 255), and leaves
    // PointIndex at its last point. No allocation.
    void writeNextFrame(FrameBuilder::Colour maxima, FramePoint *Points, int32_t &PointIndex);

    // The frame the next writeNextFrame writes.
    size_t nextFrame() const { return next; }

private:
    std::vector<Point> points;
    std::vector<size_t> frameStarts; // the index in points of each frame's first point
    size_t next = 0;
};
