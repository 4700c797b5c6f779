#pragma once

// Where the preview's window goes beside the program's, so that it never covers it: right of it
// on the screen's free area, else left of it, else below, else above; at the size wanted, or as
// much of it as the room there gives, but at least the least size. Where no side has that much
// room, the side with the most room takes what it has. All rectangles are frames (window and
// decorations), in the window system's logical pixels.

#include <QRect>
#include <QSize>

QRect PlaceBeside(const QRect &program, const QRect &screen, const QSize &wanted,
                  const QSize &least);
