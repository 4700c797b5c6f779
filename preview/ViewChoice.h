#pragma once

// The choice of what the fields show, in the preview's window: the card's own points, or what
// scanners of a rating would draw (ProjectorView). A box above the fields sets it for every
// card; a field's context menu for its card alone.

#include <QComboBox>

#include <functional>

class QMenu;

class ViewChoice : public QComboBox
{
    Q_OBJECT
public:
    explicit ViewChoice(QWidget *parent = nullptr);

    // Shows this rating as chosen, adding it to the list where it is not offered.
    void showRating(int rating);
    int rating() const { return currentData().toInt(); }

    // A card's context menu: the same choice, `current` checked; `chosen` gets the rating picked.
    static void FillMenu(QMenu *menu, int card, int current,
                         const std::function<void(int)> &chosen);

signals:
    void chosen(int rating); // by the user, for every card
};
