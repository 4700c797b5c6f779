/*
 * Keeps a list of buttons in step with a QButtonGroup whose ids are the list positions, so a
 * clicked id goes out as the index. Elements come and go only at the list's end, which leaves the
 * ids without gaps.
 */
#include "OptionGroup.h"

#include <QRadioButton>
#include <QWidget>

OptionGroup::OptionGroup(QRadioButton *element0, QObject *parent)
    : QObject(parent)
{
    elements.append(element0);
    group.addButton(element0, 0);
    connect(&group, &QButtonGroup::idClicked, this, &OptionGroup::clicked);
}

QRadioButton *OptionGroup::addElement(const QString &caption)
{
    QRadioButton *first = elements.first();
    QRadioButton *above = elements.last();
    auto *element = new QRadioButton(caption, first->parentWidget());
    const int index = count();
    element->setObjectName(QStringLiteral("Option1(%1)").arg(index));
    // With element 0 at y 100 and 20 high, elements 1 and 2 land at 120 and 140.
    element->setGeometry(above->x(), above->y() + first->height(), first->width(), first->height());
    element->setEnabled(first->isEnabled());
    element->setChecked(false);
    group.addButton(element, index);
    QWidget::setTabOrder(above, element); // Tab goes down the list, then on to the sliders
    elements.append(element);
    element->show();
    return element;
}

QRadioButton *OptionGroup::selectedElement() const
{
    auto *selected = qobject_cast<QRadioButton *>(group.checkedButton());
    return selected ? selected : elements.first();
}

void OptionGroup::removeLastElement()
{
    if (count() <= 1)
        return;
    QRadioButton *element = elements.takeLast();
    group.removeButton(element);
    // If this one was selected, nothing is now, and selectedElement() falls back to element 0.
    delete element;
}
