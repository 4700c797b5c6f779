#pragma once

// A frame whose every point carries its tag, with a count that follows from the tag: a reader
// that holds a mix of two frames sees it at once.

#include "pelox.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<FramePoint> TaggedFrame(uint16_t tag)
{
    std::vector<FramePoint> points(std::size_t(100 + tag % 300), FramePoint {});
    for (auto &p : points) {
        p.x = tag;
        p.y = uint16_t(points.size());
    }
    return points;
}
