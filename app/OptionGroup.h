#pragma once

// An indexed group of option buttons that gains and loses elements at run time. Element 0 exists
// from the start; each added element sits directly under the one before it. A click on an element
// reports its index.

#include <QButtonGroup>
#include <QList>
#include <QObject>

class QRadioButton;

class OptionGroup : public QObject
{
    Q_OBJECT
public:
    OptionGroup(QRadioButton *element0, QObject *parent);

    int count() const { return int(elements.size()); }
    QRadioButton *element(int index) const { return elements.at(index); }
    // The selected element, or element 0 when none is.
    QRadioButton *selectedElement() const;

    // Adds the next element: the size and enabled state of element 0, not selected, visible.
    QRadioButton *addElement(const QString &caption);
    // Removes the last element; element 0 always stays.
    void removeLastElement();

signals:
    void clicked(int index);

private:
    QButtonGroup group;
    QList<QRadioButton *> elements;
};
