#pragma once

// The program and its preview scale with the screen alike, and hand frames to each other in the
// screen's own pixels (device pixels): Qt's pixels are each process's own, scaled by the factor
// of the screen a window is on, so a frame in them means another place to another process, or
// to another screen. Qt keeps each screen's top-left corner where the screen's device pixels
// have it and scales from there.

#include <QRect>

class QScreen;

namespace HighDpi {

// Before QApplication: on Windows, Qt 5 draws in device pixels unless asked, and a window on a
// screen at 150 % would be two thirds of its size. Scaled by the screen's factor as it is
// (150 % as 1.5, not rounded to 2), as Qt 6 always does.
void ScaleWithTheScreen();

// A frame in Qt's pixels on screen, in device pixels.
QRect ToDevicePixels(const QRect &frame, const QScreen *screen);
// A frame in device pixels, in Qt's pixels of the screen that holds its centre (the primary
// screen when none does); *screen is that screen when asked for.
QRect FromDevicePixels(const QRect &frame, QScreen **screen = nullptr);

} // namespace HighDpi
