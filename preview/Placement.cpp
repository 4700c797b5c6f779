#include "Placement.h"

#include <algorithm>

namespace {

constexpr int Gap = 8; // between the two frames

struct Side
{
    QRect room; // the free part of the screen on that side
    bool horizontal; // beside the program (right or left), not below or above it
    bool atEnd; // the program is past the room's right or lower end (left, above)
};

// The frame in room: at most wanted, next to the program, level with its top or left edge.
QRect fitInto(const Side &side, const QRect &program, const QSize &wanted)
{
    const int w = std::min(wanted.width(), side.room.width());
    const int h = std::min(wanted.height(), side.room.height());
    QRect frame(0, 0, w, h);
    if (side.horizontal) {
        const int y = std::clamp(program.top(), side.room.top(), side.room.bottom() + 1 - h);
        frame.moveTopLeft({side.atEnd ? side.room.right() + 1 - w : side.room.left(), y});
    } else {
        const int x = std::clamp(program.left(), side.room.left(), side.room.right() + 1 - w);
        frame.moveTopLeft({x, side.atEnd ? side.room.bottom() + 1 - h : side.room.top()});
    }
    return frame;
}

} // namespace

QRect PlaceBeside(const QRect &program, const QRect &screen, const QSize &wanted,
                  const QSize &least)
{
    const Side sides[] = {
        {QRect(QPoint(program.right() + 1 + Gap, screen.top()), screen.bottomRight()), true, false},
        {QRect(screen.topLeft(), QPoint(program.left() - 1 - Gap, screen.bottom())), true, true},
        {QRect(QPoint(screen.left(), program.bottom() + 1 + Gap), screen.bottomRight()), false,
         false},
        {QRect(screen.topLeft(), QPoint(screen.right(), program.top() - 1 - Gap)), false, true},
    };
    int best = -1;
    long bestArea = 0;
    for (int i = 0; i < 4; ++i) {
        const QRect &room = sides[i].room;
        if (room.width() <= 0 || room.height() <= 0)
            continue;
        if (room.width() >= least.width() && room.height() >= least.height())
            return fitInto(sides[i], program, wanted);
        const long area = long(std::min(room.width(), wanted.width()))
            * std::min(room.height(), wanted.height());
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    if (best >= 0)
        return fitInto(sides[best], program, wanted);
    // The program fills the screen: nothing can be beside it.
    return QRect(screen.topLeft(), wanted.boundedTo(screen.size()));
}
