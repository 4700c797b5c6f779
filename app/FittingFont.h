#pragma once

// The window's font: the desktop's face, at the largest pixel size (at most 13) at which every
// text a control can show fits inside the control. Pixel sizes keep that true at every scale
// factor, since the window's geometry scales with them.

#include <QFont>
#include <QList>
#include <QSize>
#include <QString>

struct TextRoom
{
    QString text;
    QSize room; // the control's inner size, in logical pixels
    bool wraps = false; // a caption that may break at spaces (the tall buttons)
};

// True when text fits its room in the font.
bool TextFits(const QFont &font, const TextRoom &text);

QFont FittingFont(QFont base, const QList<TextRoom> &texts);
