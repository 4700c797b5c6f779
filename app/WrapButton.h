#pragma once

// A push button whose caption wraps onto further lines when it does not fit on one, as the two
// tall card-command buttons need, in the window's one font.

#include <QPushButton>

class WrapButton : public QPushButton
{
    Q_OBJECT
public:
    WrapButton(const QString &text, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};
