/*
 * Finds the largest font size, from 13 pixels down, at which the given texts fit their rooms.
 */
#include "FittingFont.h"

#include <QFontMetrics>

bool TextFits(const QFont &font, const TextRoom &t)
{
    const QFontMetrics metrics(font);
    if (!t.wraps)
        return metrics.horizontalAdvance(t.text) <= t.room.width()
            && metrics.height() <= t.room.height();
    // Lines break only between words, so one word wider than the room fails the width test.
    const QRect bounds
        = metrics.boundingRect(QRect(QPoint(), t.room), Qt::AlignCenter | Qt::TextWordWrap, t.text);
    return bounds.width() <= t.room.width() && bounds.height() <= t.room.height();
}

QFont FittingFont(QFont base, const QList<TextRoom> &texts)
{
    // Tests 13 down to 9; an empty list returns 13.
    for (int pixels = 13; pixels > 8; --pixels) {
        base.setPixelSize(pixels);
        bool all = true;
        for (const TextRoom &t : texts)
            all = all && TextFits(base, t);
        if (all)
            return base;
    }
    base.setPixelSize(8); // the smallest size that is still read; nothing smaller helps
    return base;
}
