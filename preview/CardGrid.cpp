/*
 * Tries each column count up to the number of cards, with the text below and beside, and keeps the
 * grid with the largest field among those whose texts fit, or among all when none fits. The
 * rectangles follow from that grid by index, row by row. They read field on each call, so
 * shrinking it after For can move the rows closer together.
 */
#include "CardGrid.h"

#include <algorithm>

namespace {

// The grid with the columns and text side given; field 0 when the fields find no room.
CardGrid tryGrid(int cards, int columns, bool beside, const QRect &area, const QSize &text)
{
    CardGrid g;
    g.columns = columns;
    // Rounds up for a partly filled last row: 5 cards in 2 columns give (5 + 1) / 2 = 3.
    g.rows = (cards + columns - 1) / columns;
    g.textBeside = beside;
    g.area = area;
    g.text = text;
    g.cell = QSize((area.width() - (g.columns - 1) * CardGrid::Margin) / g.columns,
                   (area.height() - (g.rows - 1) * CardGrid::Margin) / g.rows);
    if (beside) {
        g.field = std::min(g.cell.height(), g.cell.width() - CardGrid::Gap - text.width());
        g.textsFit = g.cell.height() >= text.height();
    } else {
        g.field = std::min(g.cell.width(), g.cell.height() - CardGrid::Gap - text.height());
        g.textsFit = g.cell.width() >= text.width();
    }
    g.textsFit = g.textsFit && g.field >= CardGrid::LeastField;
    return g;
}

} // namespace

CardGrid CardGrid::For(int cards, const QRect &area, const QSize &text)
{
    cards = std::max(1, cards);
    CardGrid best;
    best.area = area;
    best.text = text;
    best.field = 0;
    for (int columns = 1; columns <= cards; ++columns) {
        for (const bool beside : {false, true}) {
            const CardGrid g = tryGrid(cards, columns, beside, area, text);
            // Fitting texts beat a larger field; on a tie the grid tried first stays, with fewer
            // columns or the text below.
            const bool better = g.textsFit != best.textsFit ? g.textsFit : g.field > best.field;
            if (better)
                best = g;
        }
    }
    best.field = std::max(best.field, LeastField);
    return best;
}

QRect CardGrid::fieldRect(int index) const
{
    // Rows are spaced by the height used, not the cell's, so spare height gathers below the last
    // row.
    const int used = textBeside ? std::max(field, text.height()) : field + Gap + text.height();
    const int x = area.left() + (index % columns) * (cell.width() + Margin);
    const int y = area.top() + (index / columns) * (used + Margin);
    return QRect(x, y, field, field);
}

QRect CardGrid::textRect(int index) const
{
    const QRect f = fieldRect(index);
    if (textBeside)
        return QRect(f.right() + 1 + Gap, f.top(), cell.width() - field - Gap,
                     std::max(field, text.height()));
    return QRect(f.left(), f.bottom() + 1 + Gap, cell.width(), text.height());
}
