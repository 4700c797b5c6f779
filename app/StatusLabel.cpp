/*
 * Paints the label's text itself instead of leaving it to QLabel, shortened anew at each paint, so
 * a changed width or font needs no stored short form.
 */
#include "StatusLabel.h"

#include <QPainter>
#include <QStyle>

StatusLabel::StatusLabel(QWidget *parent)
    : QLabel(parent)
{ }

void StatusLabel::setStatus(const QString &text)
{
    setText(text);
    setToolTip(text);
}

QString StatusLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void StatusLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // visualAlignment() swaps left and right in a right-to-left layout.
    style()->drawItemText(&painter, contentsRect(),
                          int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), shownText(), foregroundRole());
}
