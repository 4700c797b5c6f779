#pragma once

// A vertical scroll bar for one colour channel: 255 at the top, 0 at the bottom. The bar runs
// internally from -255 (top) to 0 (bottom), so that everything that moves the thumb up (dragging,
// the top arrow, the trough above the thumb, the wheel, the Up key) raises the colour value by
// Qt's own rules, with no input inverted by hand. To assistive technology it reports and takes
// the colour, 0 to 255, not the internal value.

#include "SliderBar.h"

class ColourScrollBar : public SliderBar
{
    Q_OBJECT
public:
    explicit ColourScrollBar(QWidget *parent);
    int colourValue() const { return -value(); }
    void setColourValue(int colour) { setValue(-colour); }
};
