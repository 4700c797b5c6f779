#include "ColourScrollBar.h"

ColourScrollBar::ColourScrollBar(QWidget *parent)
    : QScrollBar(Qt::Vertical, parent)
{
    setRange(-255, 0);
    setSingleStep(1);
    setPageStep(1);
    setValue(0);
}
