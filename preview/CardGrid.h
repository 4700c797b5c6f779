#pragma once

// How the preview lays out the cards it shows: a grid of cells, each a square field with the
// card's text below it or beside it, whichever gives the fields the most room while every text
// keeps the room it needs.

#include <QRect>
#include <QSize>

struct CardGrid
{
    static constexpr int Margin = 8; // between cells
    static constexpr int Gap = 4; // between a field and its text
    static constexpr int LeastField = 16;

    int columns = 1;
    int rows = 1;
    int field = LeastField; // a field's side in pixels
    bool textBeside = false; // the text right of its field, not below it
    bool textsFit = false; // every cell gives its text the room asked for
    QRect area; // where the cells are
    QSize cell; // one cell: a field and its text
    QSize text; // the room one card's text needs

    // The best grid for cards in area, with text room for each.
    static CardGrid For(int cards, const QRect &area, const QSize &text);

    QRect fieldRect(int index) const;
    QRect textRect(int index) const;
};
