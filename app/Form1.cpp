#include "Form1.h"

#include "ColourScrollBar.h"
#include "EventLoopSleep.h"
#include "FittingFont.h"
#include "FrameTimer.h"
#include "Global.h"
#include "OptionGroup.h"
#include "ResultText.h"
#include "SliderBar.h"
#include "StatusLabel.h"
#include "WrapButton.h"
#include "pelox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

// Window geometry is laid out in twips; at Qt's logical 96 DPI one pixel is 15 twips.
constexpr int Twips(int twips)
{
    return twips / 15;
}

struct Placement
{
    const char *name;
    int left, top, width, height; // twips, relative to the client area
};

// Every control's place, in the order of the window from top to bottom. Each control is placed
// by its constant here, so a misspelt name does not compile.
namespace Layout {
constexpr Placement Label1 {"Label1", 360, 120, 7695, 255};
constexpr Placement Command1 {"Command1", 360, 480, 1455, 615};
constexpr Placement Command3 {"Command3", 360, 1320, 1455, 375};
constexpr Placement Command4 {"Command4", 360, 1680, 1455, 375};
constexpr Placement Command2 {"Command2", 360, 2280, 1455, 615};
constexpr Placement Option1_0 {"Option1(0)", 2520, 480, 2535, 255};
constexpr Placement Label2 {"Label2", 6960, 1200, 255, 255};
constexpr Placement Label3 {"Label3", 7440, 1200, 255, 255};
constexpr Placement Label4 {"Label4", 7920, 1200, 255, 255};
constexpr Placement VScroll1 {"VScroll1", 6960, 1560, 255, 1215};
constexpr Placement VScroll2 {"VScroll2", 7440, 1560, 255, 1215};
constexpr Placement VScroll3 {"VScroll3", 7920, 1560, 255, 1215};
constexpr Placement Label5 {"Label5", 6120, 3240, 2415, 255};
constexpr Placement Label7 {"Label7", 360, 3360, 1455, 255};
constexpr Placement Label6 {"Label6", 2040, 3360, 1335, 255};
constexpr Placement Label8 {"Label8", 3840, 3360, 1575, 255};
constexpr Placement HScroll3 {"HScroll3", 360, 3600, 1575, 255};
constexpr Placement HScroll2 {"HScroll2", 2040, 3600, 1575, 255};
constexpr Placement HScroll4 {"HScroll4", 3840, 3600, 1575, 255};
constexpr Placement HScroll1 {"HScroll1", 6120, 3600, 2295, 255};
} // namespace Layout
constexpr int ClientWidth = 8535;
constexpr int ClientHeight = 3945;

template<typename Control> Control *place(Control *control, const Placement &p)
{
    control->setObjectName(QString::fromLatin1(p.name));
    control->setGeometry(Twips(p.left), Twips(p.top), Twips(p.width), Twips(p.height));
    return control;
}

QScrollBar *horizontalBar(QWidget *parent, int minimum, int maximum, int largeChange, int value)
{
    auto *bar = new SliderBar(Qt::Horizontal, parent);
    bar->setRange(minimum, maximum);
    bar->setSingleStep(1);
    bar->setPageStep(largeChange);
    bar->setValue(value);
    return bar;
}

QSize roomOf(const Placement &p, int marginX, int marginY)
{
    return {Twips(p.width) - marginX, Twips(p.height) - marginY};
}

// The status line's longest texts: a frame refused by card 10, with each error the library names.
QStringList refusalTexts()
{
    QStringList texts;
    for (int32_t result = PELOX_ERR_RESERVED; result <= PELOX_ERR_HANDLE; ++result)
        texts << QStringLiteral("Karte 10 nimmt kein Bild an (%1)")
                     .arg(QString::fromStdString(ErrorText(result)));
    return texts;
}

// The longest text each control can show, with the room it has: what the window's font must fit.
QList<TextRoom> longestTexts()
{
    using namespace Layout;
    const int label = 1; // a pixel to spare, for rounding at scale factors other than 1
    const int button = 6; // the button's frame and the caption's margin
    QList<TextRoom> texts = {
        {QStringLiteral("Linienlänge = 10000"), roomOf(Label7, label, 0)},
        {QStringLiteral("LinienLänge"), roomOf(Label7, label, 0)},
        {QStringLiteral("Timer = 1000"), roomOf(Label6, label, 0)},
        {QStringLiteral("Timer Intervall"), roomOf(Label6, label, 0)},
        {QStringLiteral("Winkelschritt = 10"), roomOf(Label8, label, 0)},
        {QStringLiteral("PPS Rate = 32000"), roomOf(Label5, label, 0)},
        {QStringLiteral("PPS Rate (0 bis 32767)"), roomOf(Label5, label, 0)},
        {QStringLiteral("Karte 10 hat seit 2 s keinen Platz für ein neues Bild"),
         roomOf(Label1, label, 0)},
        {QStringLiteral("Pelox-Bibliothek nicht gefunden: libpelox.so (LD_LIBRARY_PATH, Laufpfad, "
                        "Systemordner, --bibliothek)"),
         roomOf(Label1, label, 0)},
        {QStringLiteral("Pelox-Bibliothek nicht gefunden: Pelox.dll (Programmordner, Systemordner, "
                        "--bibliothek; Windows-Fehler 126)"),
         roomOf(Label1, label, 0)},
        {QStringLiteral("Starte Ausgabe"), roomOf(Command3, button, 4)},
        {QStringLiteral("Beende Ausgabe"), roomOf(Command4, button, 4)},
        {QStringLiteral("Suche alle Pelox Karten"), roomOf(Command1, button, 4), true},
        {QStringLiteral("Schließe alle Pelox Karten"), roomOf(Command2, button, 4), true},
        {QStringLiteral("Karte 10"), roomOf(Option1_0, 24, 0)}, // less the round indicator
    };
    // The angle step with either decimal separator: 0.15 is as long as any value it shows.
    for (const QString &step : {QStringLiteral("0,15"), QStringLiteral("0.15")})
        texts.append({QStringLiteral("Winkelschritt = ") + step, roomOf(Label8, label, 0)});
    for (const QString &refusal : refusalTexts())
        texts.append({refusal, roomOf(Label1, label, 0)});
    return texts;
}

// The sleep belongs to the wait that uses it, and so lives as long as the card commands.
CardPlatform cardPlatform(Form1::Waiting waiting)
{
    CardPlatform platform {[] { QCoreApplication::processEvents(); }};
    if (waiting == Form1::Waiting::Sleep) {
        auto sleep = std::make_shared<EventLoopSleep>(nullptr);
        platform.processEvents = [] { EventLoopSleep::processWaiting(); };
        platform.waitForEvents = [sleep](double ms) { sleep->sleep(ms); };
        platform.doze = [sleep](double ms) { sleep->doze(ms); };
        if (sleep->napsPrecisely())
            platform.nap = [sleep](double ms) { sleep->nap(ms); };
    }
    return platform;
}

void showMessageBox(QWidget *parent, const QString &text)
{
    // No title of the program's own: the window system shows what it shows for an untitled box.
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

Form1::Form1(Waiting waiting, QWidget *parent)
    : Form1(cardPlatform(waiting), parent)
{ }

Form1::Form1(CardPlatform platform, QWidget *parent)
    : QWidget(parent)
    , messageFunction(showMessageBox)
    , commands(*this, std::move(platform))
{
    setWindowTitle(QStringLiteral("Beispiel Programm Pelox Ausgabe"));
    setFixedSize(Twips(ClientWidth), Twips(ClientHeight));
    // The size is fixed: no maximise button, which would grow the frame around the same content.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(FittingFont(font(), longestTexts()));
    createControls();
    setKeyboardAndNames();
    connectHandlers();
}

void Form1::setMessageFunction(MessageFunction function)
{
    messageFunction = std::move(function);
}

void Form1::setRecorder(const CallRecorder *recorder)
{
    commands.setRecorder(recorder);
}

void Form1::UseFigure(IldaFigure figure)
{
    commands.UseFigure(std::move(figure));
}

void Form1::createControls()
{
    Label1 = place(new StatusLabel(this), Layout::Label1);
    Command1
        = place(new WrapButton(QStringLiteral("Suche alle Pelox Karten"), this), Layout::Command1);
    Command3 = place(new WrapButton(QStringLiteral("Starte Ausgabe"), this), Layout::Command3);
    Command4 = place(new WrapButton(QStringLiteral("Beende Ausgabe"), this), Layout::Command4);
    Command2 = place(new WrapButton(QStringLiteral("Schließe alle Pelox Karten"), this),
                     Layout::Command2);

    // Design-time states; from here on the card commands set them.
    Command2->setEnabled(false);
    Command3->setEnabled(false);
    Command4->setEnabled(false);

    auto *option0 = place(new QRadioButton(QStringLiteral("Karte 1"), this), Layout::Option1_0);
    option0->setEnabled(false);
    Option1 = new OptionGroup(option0, this);
    option0->setChecked(true);

    Label2 = place(new QLabel(QStringLiteral("R"), this), Layout::Label2);
    Label3 = place(new QLabel(QStringLiteral("G"), this), Layout::Label3);
    Label4 = place(new QLabel(QStringLiteral("B"), this), Layout::Label4);
    VScroll1 = place(new ColourScrollBar(this), Layout::VScroll1);
    VScroll2 = place(new ColourScrollBar(this), Layout::VScroll2);
    VScroll3 = place(new ColourScrollBar(this), Layout::VScroll3);

    Label5 = place(new QLabel(QStringLiteral("PPS Rate (0 bis 32767)"), this), Layout::Label5);
    Label7 = place(new QLabel(QStringLiteral("LinienLänge"), this), Layout::Label7);
    Label6 = place(new QLabel(QStringLiteral("Timer Intervall"), this), Layout::Label6);
    Label8 = place(new QLabel(QStringLiteral("Winkelschritt"), this), Layout::Label8);
    HScroll3 = place(horizontalBar(this, 0, 10000, 100, 10000), Layout::HScroll3);
    HScroll2 = place(horizontalBar(this, 1, 1000, 100, 500), Layout::HScroll2);
    HScroll4 = place(horizontalBar(this, 10, 1000, 100, 100), Layout::HScroll4);
    HScroll1 = place(horizontalBar(this, 0, 32000, 1000, 5000), Layout::HScroll1);

    Timer1 = new FrameTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
}

// Tab goes through the window from top to bottom, as the controls stand in the table; every
// control has a name for assistive technology, the sliders after their labels.
void Form1::setKeyboardAndNames()
{
    const QList<QWidget *> order = {Command1, Command3, Command4, Command2, Option1->element(0),
                                    VScroll1, VScroll2, VScroll3, HScroll3, HScroll2,
                                    HScroll4, HScroll1};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    const std::pair<QWidget *, const char *> names[]
        = {{HScroll3, "Linienlänge"},   {HScroll2, "Timer Intervall"},
           {HScroll4, "Winkelschritt"}, {HScroll1, "PPS Rate"},
           {VScroll1, "Rot"},           {VScroll2, "Grün"},
           {VScroll3, "Blau"}};
    for (const auto &[widget, name] : names)
        widget->setAccessibleName(QString::fromUtf8(name));
    // The status line has no name of its own: a label's name is then its text, and Qt announces
    // each new text as a change of the name, so a screen reader hears what the line says.
    Label1->setAccessibleDescription(QStringLiteral("Status"));
    for (QPushButton *button : {Command1, Command2, Command3, Command4})
        button->setAccessibleName(button->text());
}

// Every input goes through the card commands' queue: one that comes inside a card library call
// (a library that runs the window's messages) waits there until the call has returned.
template<typename... Args> auto Form1::queued(void (Form1::*handler)(Args...))
{
    return [this, handler](Args... args) {
        commands.Input([this, handler, args...] { (this->*handler)(args...); });
    };
}

void Form1::connectHandlers()
{
    connect(Command1, &QPushButton::clicked, this, queued(&Form1::Command1_Click));
    connect(Command2, &QPushButton::clicked, this, queued(&Form1::Command2_Click));
    connect(Command3, &QPushButton::clicked, this, queued(&Form1::Command3_Click));
    connect(Command4, &QPushButton::clicked, this, queued(&Form1::Command4_Click));
    // valueChanged reports every change of the value, whatever input made it.
    connect(HScroll1, &QScrollBar::valueChanged, this, queued(&Form1::HScroll1_Change));
    connect(HScroll2, &QScrollBar::valueChanged, this, queued(&Form1::HScroll2_Change));
    connect(HScroll3, &QScrollBar::valueChanged, this, queued(&Form1::HScroll3_Change));
    connect(HScroll4, &QScrollBar::valueChanged, this, queued(&Form1::HScroll4_Change));
    connect(Option1, &OptionGroup::clicked, this, queued(&Form1::Option1_Click));
    // The frame timer holds its ticks itself while a call is under way (KernelTimer::holdWhile).
    connect(Timer1, &FrameTimer::timeout, this, &Form1::Timer1_Timer);
}

// --- Settings controls ---------------------------------------------------------------------

void Form1::HScroll1_Change(int value)
{
    Label5->setText(QStringLiteral("PPS Rate = ") + QString::number(value));
}

void Form1::HScroll2_Change(int value)
{
    Timer1->stop();
    Label6->setText(QStringLiteral("Timer = ") + QString::number(value));
    Timer1->setInterval(value);
    Timer1->start();
}

void Form1::HScroll3_Change(int value)
{
    Label7->setText(QStringLiteral("Linienlänge = ") + QString::number(value));
}

void Form1::HScroll4_Change(int value)
{
    const QString step = QLocale().toString(value / 100.0, 'g', QLocale::FloatingPointShortest);
    Label8->setText(QStringLiteral("Winkelschritt = ") + step);
}

void Form1::Option1_Click(int index)
{
    commands.SelectCard(index + 1);
}

// --- Card commands ---------------------------------------------------------------------------

// After each command the keyboard focus goes to what is most likely done next, and never to a
// slider, where the next arrow key would change what the card draws.

void Form1::Command1_Click()
{
    commands.Search();
    focusFirstEnabled({Command3, Option1->selectedElement(), Command1});
}

void Form1::Command2_Click()
{
    commands.Close();
    focusFirstEnabled({Command1});
}

// A start refused for a card that is not open leaves "Starte Ausgabe" enabled and puts the focus
// on the cards, to choose another.
void Form1::Command3_Click()
{
    commands.Start();
    const bool started = !Command3->isEnabled();
    focusFirstEnabled({started ? static_cast<QWidget *>(Command4) : Option1->selectedElement()});
}

// Stopped, the next step is usually another start, with other settings; closing stays a Tab away.
void Form1::Command4_Click()
{
    commands.Stop();
    focusFirstEnabled({Command3, Command2});
}

void Form1::focusFirstEnabled(std::initializer_list<QWidget *> candidates)
{
    for (QWidget *widget : candidates) {
        if (widget && widget->isEnabled() && widget->isVisible()) {
            widget->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// --- Output tick ---------------------------------------------------------------------------

void Form1::Timer1_Timer()
{
    TickSettings settings;
    settings.halfLength = HScroll3->value();
    settings.angleStep = HScroll4->value();
    settings.colour = {static_cast<uint8_t>(VScroll1->colourValue()),
                       static_cast<uint8_t>(VScroll2->colourValue()),
                       static_cast<uint8_t>(VScroll3->colourValue())};
    settings.scanRate = HScroll1->value();
    commands.Tick(settings, {Winkel, Buffer, Buffer2});
}

// --- Closing the window --------------------------------------------------------------------

void Form1::closeEvent(QCloseEvent *event)
{
    if (commands.WindowClosing())
        event->accept();
    else
        event->ignore();
}

void Form1::SessionEnding()
{
    commands.SessionEnding();
}

// --- What the card commands show -----------------------------------------------------------

std::string Form1::statusText() const
{
    return Label1->text().toStdString();
}

void Form1::setStatusText(const std::string &text)
{
    Label1->setStatus(QString::fromStdString(text));
}

void Form1::showMessage(const std::string &text)
{
    messageFunction(this, QString::fromStdString(text));
}

void Form1::addCardOption(const std::string &caption)
{
    Option1->addElement(QString::fromStdString(caption));
}

void Form1::removeCardOptions()
{
    while (Option1->count() > 1)
        Option1->removeLastElement();
}

void Form1::setFirstOptionEnabled(bool enabled)
{
    Option1->element(0)->setEnabled(enabled);
}

void Form1::selectFirstOption()
{
    Option1->element(0)->setChecked(true);
}

// A button disabled while it has the focus lets it go to nothing: Qt would hand it on along the
// tab chain, past the disabled buttons and the card list, to the red slider.
void Form1::setCommandsEnabled(const std::array<bool, 4> &enabled)
{
    const std::array<QPushButton *, 4> buttons = {Command1, Command2, Command3, Command4};
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (!enabled[i] && buttons[i]->hasFocus())
            buttons[i]->clearFocus();
        buttons[i]->setEnabled(enabled[i]);
    }
}

void Form1::setBusy(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void Form1::startTimer()
{
    Timer1->start();
}

void Form1::stopTimer()
{
    Timer1->stop();
}

bool Form1::timerActive() const
{
    return Timer1->isActive();
}

void Form1::closeLater()
{
    QTimer::singleShot(0, this, &QWidget::close);
}
