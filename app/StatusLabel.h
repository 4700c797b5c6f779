#pragma once

// The window's status line: one line of fixed width. A text wider than the line is shown
// shortened in the middle, so that its start and its end, where the cause stands, stay in view;
// the whole text is the label's text (and so what assistive technology reads) and its tooltip.

#include <QLabel>

class StatusLabel : public QLabel
{
    Q_OBJECT
public:
    explicit StatusLabel(QWidget *parent);

    void setStatus(const QString &text);
    // What the line shows of its text, in its font and width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
