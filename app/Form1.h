#pragma once

// The program's only window: the card commands, the settings sliders, the card option buttons
// and the frame timer whose every tick sends one frame of the test figure to the selected card.
//
// Every handler runs on the UI thread, and the pauses of the card commands and the output tick's
// buffer wait process pending UI events, so handlers run nested inside one another. While a card
// command runs, all four command buttons are disabled and no tick starts; afterwards the buttons
// take the states the commands gave them.

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

class ColourScrollBar;
class FrameTimer;
class OptionGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;

class Form1 : public QWidget
{
    Q_OBJECT
public:
    explicit Form1(QWidget *parent = nullptr);

    // Shows the old-version warning; tests put their own answer in place of the modal box.
    using MessageFunction = std::function<void(QWidget *parent, const QString &text)>;
    void setMessageFunction(MessageFunction function);

    double Winkel = 0.0; // accumulated angle of the figure, in degrees; never wrapped
    int16_t Buffer = 0; // written by the library: 1 when the card can take a frame
    int32_t Buffer2 = 0; // written by the library, never read

    static constexpr int MinApiVersion = 207;
    static constexpr int NoRoomWarningMs = 2000; // a tick waiting this long says so

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void connectHandlers();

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

    void searchCards();
    void closeCards();
    void stopOutput();
    void openCard(int n);
    void addCardOptions();
    void showNoCardFound();
    bool reportBindingFailure();
    void shutDown();

    void runCommand(void (Form1::*command)());
    std::array<QPushButton *, 4> commandButtons() const; // Command1..4
    void setWanted(QPushButton *button, bool enabled);
    void updateButtons();

    QLabel *Label1 = nullptr;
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

    MessageFunction showMessage;

    bool commandRunning = false; // a card command is between its first and last step
    bool tickRunning = false; // a tick is in its buffer wait
    bool closeRequested = false; // the window was closed while a command ran
    bool shuttingDown = false; // the window is stopping and closing the cards before it goes
    uint32_t cardsFed = 0; // bit n: card n received a frame since output was last stopped
    bool wantedEnabled[4] = {true, false, false, false}; // Command1..4 outside a command
};
