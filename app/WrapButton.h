#pragma once

// A push button whose caption wraps onto further lines when it does not fit on one, as the two
// tall card-command buttons need. text() stays the caption as given.

#include <QPushButton>

class WrapButton : public QPushButton
{
    Q_OBJECT
public:
    WrapButton(const QString &text, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont fittingFont(const QRect &area, int flags) const;
};
