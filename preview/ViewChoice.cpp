#include "ViewChoice.h"

#include "ProjectorView.h"

#include <QMenu>

#include <algorithm>
#include <vector>

namespace {

QString choiceText(int rating)
{
    return rating == ProjectorView::CardPoints ? QStringLiteral("Punkte der Karte")
                                               : ProjectorView::Name(rating);
}

} // namespace

ViewChoice::ViewChoice(QWidget *parent)
    : QComboBox(parent)
{
    addItem(choiceText(ProjectorView::CardPoints), ProjectorView::CardPoints);
    for (const int rating : ProjectorView::Offered)
        addItem(choiceText(rating), rating);
    setToolTip(QStringLiteral("Was alle Felder zeigen: die Punkte der Karte, oder was Scanner "
                              "dieser Nenngeschwindigkeit (tausend Punkte/s bei 8°) zeichnen "
                              "würden. Für eine Karte allein: Rechtsklick auf ihr Feld."));
    connect(this, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { emit chosen(itemData(index).toInt()); });
}

void ViewChoice::showRating(int rating)
{
    int index = findData(rating);
    if (index < 0) {
        int before = 1;
        while (before < count() && itemData(before).toInt() < rating)
            ++before;
        insertItem(before, choiceText(rating), rating);
        index = before;
    }
    setCurrentIndex(index);
}

void ViewChoice::FillMenu(QMenu *menu, int card, int current,
                          const std::function<void(int)> &chosen)
{
    menu->addSection(QStringLiteral("Karte %1 zeigt").arg(card));
    std::vector<int> ratings = {ProjectorView::CardPoints};
    ratings.insert(ratings.end(), std::begin(ProjectorView::Offered),
                   std::end(ProjectorView::Offered));
    if (std::find(ratings.begin(), ratings.end(), current) == ratings.end())
        ratings.insert(std::upper_bound(ratings.begin() + 1, ratings.end(), current), current);
    for (const int rating : ratings) {
        QAction *action = menu->addAction(choiceText(rating));
        action->setCheckable(true);
        action->setChecked(rating == current);
        QObject::connect(action, &QAction::triggered, menu, [chosen, rating] { chosen(rating); });
    }
}
