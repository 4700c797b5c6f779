#pragma once

// app: the window (Qt Widgets) and main; the rules it runs live in the card core.
//
// The program's only window: the card commands, the settings sliders, the card option buttons
// and the frame timer whose every tick sends one frame of the test figure to the selected card.
// Every handler runs on the UI thread; the card commands (CardCommands) process pending UI
// events in their pauses, so handlers run nested inside one another, but never inside a card
// library call: each input goes through CardCommands::Input.

#include "CardCommands.h"
#include "CardView.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>

class ColourScrollBar;
class FrameTimer;
class OptionGroup;
class QLabel;
class StatusLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;

// The window holds the controls and wires them to the card commands, which hold the rules.
class Form1 : public QWidget, private CardView
{
    Q_OBJECT
public:
    // How the program waits for a card's room and in the commands' pauses: polling without a
    // pause (the default), or sleeping on the event loop until shortly before (--sparsam).
    enum class Waiting { Spin, Sleep };

    explicit Form1(Waiting waiting = Waiting::Spin, QWidget *parent = nullptr);
    // Tests hand in an event pump and a counter that advance a clock of their own.
    explicit Form1(CardPlatform platform, QWidget *parent = nullptr);

    // Shows the old-version warning; tests put their own answer in place of the modal box.
    using MessageFunction = std::function<void(QWidget *parent, const QString &text)>;
    void setMessageFunction(MessageFunction function);
    // The recording whose early end the status line says, when the program records.
    void setRecorder(const CallRecorder *recorder);
    // Each tick sends the next frame of this file instead of the test figure (--figur).
    void UseFigure(IldaFigure figure);
    // The desktop session ends and the process with it: every card is stopped and closed now,
    // also in the middle of a command, whose pauses the session's end arrives in.
    void SessionEnding();

    double Winkel = 0.0; // accumulated angle of the figure, in degrees; never wrapped
    int16_t Buffer = 0; // written by the library: 1 when the card can take a frame
    int32_t Buffer2 = 0; // written by the library, never read

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void setKeyboardAndNames();
    void connectHandlers();
    template<typename... Args> auto queued(void (Form1::*handler)(Args...));

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void HScroll1_Change(int value);
    void HScroll2_Change(int value);
    void HScroll3_Change(int value);
    void HScroll4_Change(int value);
    void Option1_Click(int index);
    void Timer1_Timer();
    void focusFirstEnabled(std::initializer_list<QWidget *> candidates);

    // CardView
    std::string statusText() const override;
    void setStatusText(const std::string &text) override;
    void showMessage(const std::string &text) override;
    void addCardOption(const std::string &caption) override;
    void removeCardOptions() override;
    void setFirstOptionEnabled(bool enabled) override;
    void selectFirstOption() override;
    void setCommandsEnabled(const std::array<bool, 4> &enabled) override;
    void setBusy(bool busy) override;
    void startTimer() override;
    void stopTimer() override;
    bool timerActive() const override;
    void closeLater() override;

    StatusLabel *Label1 = nullptr; // the status line
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label8 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command4 = nullptr;
    QScrollBar *HScroll1 = nullptr;
    QScrollBar *HScroll2 = nullptr;
    QScrollBar *HScroll3 = nullptr;
    QScrollBar *HScroll4 = nullptr;
    ColourScrollBar *VScroll1 = nullptr;
    ColourScrollBar *VScroll2 = nullptr;
    ColourScrollBar *VScroll3 = nullptr;
    OptionGroup *Option1 = nullptr;
    FrameTimer *Timer1 = nullptr;

    MessageFunction messageFunction;
    CardCommands commands;
};
