#include "SliderBar.h"

#include <QPainter>

SliderBar::SliderBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // A scroll bar's keys run towards its start (Up, Page Up: the top). A horizontal bar here is
    // a value slider: Right and Page Up raise it, Left and Page Down lower it.
    if (orientation == Qt::Horizontal)
        setInvertedControls(false);
}

// Most styles draw no focus on a scroll bar; this one frames itself while it has the focus.
void SliderBar::paintEvent(QPaintEvent *event)
{
    QScrollBar::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}
