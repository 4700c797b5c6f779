#include "Form1.h"

#include "ColourScrollBar.h"
#include "FrameTimer.h"
#include "Global.h"
#include "OptionGroup.h"
#include "OutputTick.h"
#include "Pelox_dll.h"
#include "WrapButton.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <array>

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

// Every control's place, in the order of the window from top to bottom.
constexpr Placement Layout[] = {
    {"Label1", 360, 120, 7695, 255},     {"Command1", 360, 480, 1455, 615},
    {"Command3", 360, 1320, 1455, 375},  {"Command4", 360, 1680, 1455, 375},
    {"Command2", 360, 2280, 1455, 615},  {"Option1(0)", 2520, 480, 2535, 255},
    {"Label2", 6960, 1200, 255, 255},    {"Label3", 7440, 1200, 255, 255},
    {"Label4", 7920, 1200, 255, 255},    {"VScroll1", 6960, 1560, 255, 1215},
    {"VScroll2", 7440, 1560, 255, 1215}, {"VScroll3", 7920, 1560, 255, 1215},
    {"Label5", 6120, 3240, 2415, 255},   {"Label7", 360, 3360, 1455, 255},
    {"Label6", 2040, 3360, 1335, 255},   {"Label8", 3840, 3360, 1575, 255},
    {"HScroll3", 360, 3600, 1575, 255},  {"HScroll2", 2040, 3600, 1575, 255},
    {"HScroll4", 3840, 3600, 1575, 255}, {"HScroll1", 6120, 3600, 2295, 255},
};
constexpr int ClientWidth = 8535;
constexpr int ClientHeight = 3945;

template<typename Control> Control *place(Control *control, const char *name)
{
    control->setObjectName(QString::fromLatin1(name));
    for (const Placement &p : Layout) {
        if (qstrcmp(p.name, name) == 0)
            control->setGeometry(Twips(p.left), Twips(p.top), Twips(p.width), Twips(p.height));
    }
    return control;
}

QScrollBar *horizontalBar(QWidget *parent, int minimum, int maximum, int largeChange, int value)
{
    auto *bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setRange(minimum, maximum);
    bar->setSingleStep(1);
    bar->setPageStep(largeChange);
    bar->setValue(value);
    return bar;
}

void showMessageBox(QWidget *parent, const QString &text)
{
    // No title of the program's own: the window system shows what it shows for an untitled box.
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
    box.exec();
}

QString failureText(const Pelox_dll::BindingFailure &failure)
{
    if (failure.kind == Pelox_dll::BindingFailure::LibraryMissing)
        return QStringLiteral("Pelox-Bibliothek nicht gefunden");
    return QStringLiteral("Pelox-Bibliothek unvollständig: %1 fehlt")
        .arg(QString::fromStdString(failure.entryPoint));
}

} // namespace

Form1::Form1(QWidget *parent)
    : QWidget(parent)
    , showMessage(showMessageBox)
{
    setWindowTitle(QStringLiteral("Beispiel Programm Pelox Ausgabe"));
    setFixedSize(Twips(ClientWidth), Twips(ClientHeight));
    createControls();
    connectHandlers();
    updateButtons();
}

void Form1::setMessageFunction(MessageFunction function)
{
    showMessage = std::move(function);
}

void Form1::createControls()
{
    Label1 = place(new QLabel(this), "Label1");
    Command1 = place(new WrapButton(QStringLiteral("Suche alle Pelox Karten"), this), "Command1");
    Command3 = place(new WrapButton(QStringLiteral("Starte Ausgabe"), this), "Command3");
    Command4 = place(new WrapButton(QStringLiteral("Beende Ausgabe"), this), "Command4");
    Command2
        = place(new WrapButton(QStringLiteral("Schließe alle Pelox Karten"), this), "Command2");

    auto *option0 = place(new QRadioButton(QStringLiteral("Karte 1"), this), "Option1(0)");
    option0->setEnabled(false);
    Option1 = new OptionGroup(option0, this);
    option0->setChecked(true);

    Label2 = place(new QLabel(QStringLiteral("R"), this), "Label2");
    Label3 = place(new QLabel(QStringLiteral("G"), this), "Label3");
    Label4 = place(new QLabel(QStringLiteral("B"), this), "Label4");
    VScroll1 = place(new ColourScrollBar(this), "VScroll1");
    VScroll2 = place(new ColourScrollBar(this), "VScroll2");
    VScroll3 = place(new ColourScrollBar(this), "VScroll3");

    Label5 = place(new QLabel(QStringLiteral("PPS Rate (0 bis 32767)"), this), "Label5");
    Label7 = place(new QLabel(QStringLiteral("LinienLänge"), this), "Label7");
    Label6 = place(new QLabel(QStringLiteral("Timer Intervall"), this), "Label6");
    Label8 = place(new QLabel(QStringLiteral("Winkelschritt"), this), "Label8");
    HScroll3 = place(horizontalBar(this, 0, 10000, 100, 10000), "HScroll3");
    HScroll2 = place(horizontalBar(this, 1, 1000, 100, 500), "HScroll2");
    HScroll4 = place(horizontalBar(this, 10, 1000, 100, 100), "HScroll4");
    HScroll1 = place(horizontalBar(this, 0, 32000, 1000, 5000), "HScroll1");

    Timer1 = new FrameTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
}

void Form1::connectHandlers()
{
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Form1::Command4_Click);
    // valueChanged reports every change of the value, whatever input made it.
    connect(HScroll1, &QScrollBar::valueChanged, this, &Form1::HScroll1_Change);
    connect(HScroll2, &QScrollBar::valueChanged, this, &Form1::HScroll2_Change);
    connect(HScroll3, &QScrollBar::valueChanged, this, &Form1::HScroll3_Change);
    connect(HScroll4, &QScrollBar::valueChanged, this, &Form1::HScroll4_Change);
    connect(Option1, &OptionGroup::clicked, this, &Form1::Option1_Click);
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
    Global::SelectedCard = static_cast<uint8_t>(index + 1);
}

// --- Card commands -------------------------------------------------------------------------

void Form1::Command1_Click()
{
    runCommand(&Form1::searchCards);
}

void Form1::Command2_Click()
{
    runCommand(&Form1::closeCards);
}

void Form1::Command3_Click()
{
    setWanted(Command2, false);
    setWanted(Command3, false);
    Timer1->start();
}

void Form1::Command4_Click()
{
    runCommand(&Form1::stopOutput);
}

// A command's pauses process events, so the buttons are held disabled until it ends. A window
// close that arrived meanwhile is carried out once the command is done.
void Form1::runCommand(void (Form1::*command)())
{
    if (commandRunning)
        return;
    commandRunning = true;
    updateButtons();
    (this->*command)();
    commandRunning = false;
    updateButtons();
    if (closeRequested)
        QTimer::singleShot(0, this, &QWidget::close);
}

std::array<QPushButton *, 4> Form1::commandButtons() const
{
    return {Command1, Command2, Command3, Command4};
}

void Form1::setWanted(QPushButton *button, bool enabled)
{
    const auto buttons = commandButtons();
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i] == button)
            wantedEnabled[i] = enabled;
    }
    updateButtons();
}

void Form1::updateButtons()
{
    const auto buttons = commandButtons();
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setEnabled(wantedEnabled[i] && !commandRunning && !shuttingDown);
}

// Shows a missing library or entry point in the status line; true when there was one.
bool Form1::reportBindingFailure()
{
    const auto failure = Pelox_dll::TakeFailure();
    if (failure.kind == Pelox_dll::BindingFailure::None)
        return false;
    Label1->setText(failureText(failure));
    return true;
}

void Form1::searchCards()
{
    Pelox_dll::ApiVersion = Pelox_dll::Pelox_GetApiVersion();
    if (reportBindingFailure())
        return showNoCardFound();
    Global::Wait(100);
    if (Pelox_dll::ApiVersion < MinApiVersion) {
        showMessage(this,
                    QStringLiteral("Sie verwenden eine alte Pelox.dll Datei. Version = ")
                        + QString::number(Pelox_dll::ApiVersion));
    }

    const int32_t devices = Pelox_dll::Pelox_GetPhysicalDevices();
    if (reportBindingFailure())
        return showNoCardFound();
    Global::Wait(100);
    // A negative count is the library's error: no card. More than ten are cut to ten.
    Global::CardCount = static_cast<uint8_t>(std::clamp<int32_t>(devices, 0, Global::MaxCards));

    for (int i = 1; i <= Global::CardCount && !closeRequested; ++i) {
        openCard(i);
        if (reportBindingFailure())
            return showNoCardFound();
        Global::Wait(100);
    }

    if (Global::CardCount == 0) {
        Label1->setText(QStringLiteral("Keine Karte gefunden"));
        return showNoCardFound();
    }
    QString status = QString::number(Global::CardCount) + QStringLiteral(" Karten gefunden");
    QStringList unopened;
    for (int i = 1; i <= Global::CardCount; ++i) {
        if (!Global::CardOpen[i])
            unopened << QString::number(i);
    }
    if (!unopened.isEmpty())
        status += QStringLiteral(", nicht geöffnet: Karte ") + unopened.join(QStringLiteral(", "));
    Label1->setText(status);
    Option1->element(0)->setEnabled(true);
    setWanted(Command1, false);
    setWanted(Command2, true);
    setWanted(Command3, true);
    setWanted(Command4, true);
    addCardOptions();
    Option1->element(0)->setChecked(true);
    Global::SelectedCard = 1;
}

// A handle of 0, or one the library already gave to another open card, is a failed open.
void Form1::openCard(int n)
{
    const int32_t handle = Pelox_dll::Pelox_OpenDevice(n, 0);
    Global::CardHandles[n] = handle;
    bool repeated = false;
    for (int i = 1; i <= Global::MaxCards; ++i)
        repeated = repeated || (i != n && Global::CardOpen[i] && Global::CardHandles[i] == handle);
    Global::CardOpen[n] = handle != 0 && !repeated;
}

void Form1::addCardOptions()
{
    for (int i = 1; i < Global::CardCount; ++i)
        Option1->addElement(QStringLiteral("Karte ") + QString::number(i + 1));
}

// The state after a search without a usable card; the status line already says why.
void Form1::showNoCardFound()
{
    Global::CardCount = 0;
    Option1->element(0)->setEnabled(false);
    setWanted(Command1, true);
    setWanted(Command2, false);
    setWanted(Command3, false);
    setWanted(Command4, false);
    Global::SelectedCard = 0;
}

void Form1::closeCards()
{
    for (int i = 1; i <= Global::MaxCards; ++i) {
        if (!Global::CardOpen[i])
            continue;
        Pelox_dll::Pelox_StopFrame(Global::CardHandles[i]);
        Global::Wait(100);
        Pelox_dll::Pelox_CloseDevice(Global::CardHandles[i]);
        Global::CardOpen[i] = false;
        Global::Wait(100);
    }
    reportBindingFailure();
    cardsFed = 0;
    while (Option1->count() > 1)
        Option1->removeLastElement();
    setWanted(Command4, false);
    setWanted(Command3, false);
    setWanted(Command1, true);
    setWanted(Command2, false);
}

// Stops the selected card and every other card that was fed since the last stop, so that no
// card goes on drawing after output was stopped.
void Form1::stopOutput()
{
    Timer1->stop();
    Global::Wait(1000);
    const uint32_t toStop = cardsFed | (1u << Global::SelectedCard);
    cardsFed = 0;
    const int selected = Global::SelectedCard;
    auto stopCard = [](int n) {
        if (!Global::IsCardOpen(n))
            return;
        Pelox_dll::Pelox_StopFrame(Global::CardHandles[n]);
        Global::Wait(100);
    };
    stopCard(selected);
    for (int i = 1; i <= Global::MaxCards; ++i) {
        if (i != selected && (toStop & (1u << i)))
            stopCard(i);
    }
    reportBindingFailure();
    setWanted(Command2, true);
    setWanted(Command3, true);
}

// --- Output tick ---------------------------------------------------------------------------

void Form1::Timer1_Timer()
{
    if (tickRunning || commandRunning || shuttingDown)
        return;
    tickRunning = true;
    TickSettings settings;
    settings.halfLength = HScroll3->value();
    settings.angleStep = HScroll4->value();
    settings.colour = {static_cast<uint8_t>(VScroll1->colourValue()),
                       static_cast<uint8_t>(VScroll2->colourValue()),
                       static_cast<uint8_t>(VScroll3->colourValue())};
    settings.scanRate = HScroll1->value();

    // A card that has no room for long is said in the status line until the frame goes out.
    QElapsedTimer waited;
    waited.start();
    QString warning, statusBefore;
    const auto outputWanted = [&] {
        if (warning.isEmpty() && waited.elapsed() >= NoRoomWarningMs) {
            statusBefore = Label1->text();
            warning = QStringLiteral("Karte %1 hat seit %2 s keinen Platz für ein neues Bild")
                          .arg(Global::SelectedCard)
                          .arg(NoRoomWarningMs / 1000);
            Label1->setText(warning);
        }
        return Timer1->isActive() && !shuttingDown;
    };
    const TickOutcome outcome = RunOutputTick(settings, {Winkel, Buffer, Buffer2}, outputWanted);
    if (outcome.kind == TickOutcome::Sent)
        cardsFed |= 1u << outcome.card;
    if (!warning.isEmpty() && Label1->text() == warning)
        Label1->setText(statusBefore);
    reportBindingFailure();
    tickRunning = false;
}

// --- Closing the window --------------------------------------------------------------------

// Cards must not go on drawing after the program has gone: every open card is stopped and closed
// first. A command still running finishes (a search stops opening cards) and closes the window.
void Form1::closeEvent(QCloseEvent *event)
{
    if (commandRunning || shuttingDown) {
        closeRequested = true;
        event->ignore();
        return;
    }
    shutDown();
    event->accept();
}

void Form1::shutDown()
{
    Timer1->stop();
    shuttingDown = true;
    updateButtons();
    closeCards();
    shuttingDown = false;
}
