#pragma once

// The window as the card commands see it: the status line, the warning box, the card option
// buttons, the four command buttons and the frame timer. Form1 implements it with its controls;
// the tests of the card commands implement it with plain variables. Texts are UTF-8.

#include <array>
#include <string>

class CardView
{
public:
    virtual ~CardView() = default;

    virtual std::string statusText() const = 0; // Label1
    virtual void setStatusText(const std::string &text) = 0;
    // The modal box with an OK button only and no title of the program's own; returns when the
    // user has closed it.
    virtual void showMessage(const std::string &text) = 0;

    // Option1: element 0 always exists; elements are added below the last one and removed from
    // the end.
    virtual void addCardOption(const std::string &caption) = 0;
    virtual void removeCardOptions() = 0; // all but element 0
    virtual void setFirstOptionEnabled(bool enabled) = 0;
    virtual void selectFirstOption() = 0;

    // Command1..Command4, in that order.
    virtual void setCommandsEnabled(const std::array<bool, 4> &enabled) = 0;
    // A command is running: the window shows that it is busy.
    virtual void setBusy(bool busy) = 0;

    // Timer1
    virtual void startTimer() = 0;
    virtual void stopTimer() = 0;
    virtual bool timerActive() const = 0;

    // Closes the window again after a close that had to wait for a running command.
    virtual void closeLater() = 0;
};
