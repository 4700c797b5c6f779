#pragma once

// A scroll bar that the keyboard reaches: Tab stops on it, the arrow keys move it by its small
// change and Page Up / Page Down by its large change, and a focus frame shows where the keys go.

#include <QScrollBar>

class SliderBar : public QScrollBar
{
    Q_OBJECT
public:
    SliderBar(Qt::Orientation orientation, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};
