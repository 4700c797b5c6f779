#include "WrapButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

WrapButton::WrapButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{ }

// The button's font, made smaller only when the wrapped caption would not fit otherwise.
QFont WrapButton::fittingFont(const QRect &area, int flags) const
{
    QFont f = font();
    while (f.pointSizeF() > 6
           && QFontMetrics(f).boundingRect(area, flags, text()).height() > area.height()) {
        f.setPointSizeF(f.pointSizeF() - 0.5);
    }
    return f;
}

void WrapButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    // A narrow margin, so that a caption wraps only when it truly does not fit.
    const QRect textArea = rect().adjusted(2, 0, -2, 0);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    painter.setFont(fittingFont(textArea, flags));
    style()->drawItemText(&painter, textArea, flags, palette(), isEnabled(), text(),
                          QPalette::ButtonText);
}
