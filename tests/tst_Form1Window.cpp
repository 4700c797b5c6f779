// The window at start, the settings handlers, the colour sliders' direction and the option group.

#include "ColourScrollBar.h"
#include "Form1.h"
#include "FrameTimer.h"
#include "Global.h"
#include "OptionGroup.h"
#include "ResultText.h"
#include "StatusLabel.h"
#include "pelox.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QtTest>

// Checks Form1 and its controls from outside, without searching for a card. init() puts a fresh,
// visible window in form before each test function and each data row, so a test may move sliders
// or change the default locale without affecting the next. Controls are found by object name,
// which makes those names part of what the tests fix. The functions ending in _data supply the
// rows that the function of the same name fetches, and optionGroupGrowsAndShrinks() builds its
// group on a parent widget of its own.
class tst_Form1Window : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void windowAtStart();
    void controlsAtStart_data();
    void controlsAtStart();
    void scrollBarsAtStart_data();
    void scrollBarsAtStart();
    void sliderLabels_data();
    void sliderLabels();
    void timerSliderStartsTimer();
    void angleStepLocale_data();
    void angleStepLocale();
    void colourSliderUpRaises_data();
    void colourSliderUpRaises();
    void optionGroupGrowsAndShrinks();
    void textsFit_data();
    void textsFit();
    void statusLineKeepsTheEnd_data();
    void statusLineKeepsTheEnd();
    void tabReachesEverySlider();
    void keysMoveSliders_data();
    void keysMoveSliders();
    void accessibleNamesAndColours();

private:
    // Finds a control of the window by object name and type. A missing control ends the whole test
    // program through qFatal, so callers use the result without a null check; a control of another
    // type counts as missing too.
    template<typename T> T *child(const char *name)
    {
        T *w = form->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    std::unique_ptr<Form1> form;
};

void tst_Form1Window::init()
{
    // Set before the window is built and again for each row, because angleStepLocale() changes the
    // default locale for the whole process. The expected texts with a decimal comma depend on it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    form = std::make_unique<Form1>();
    form->show();
    // Visibility, focus and mouse checks need a window that is really on screen, so each test
    // starts only after it has been exposed.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void tst_Form1Window::windowAtStart()
{
    QCOMPARE(form->windowTitle(), QStringLiteral("Beispiel Programm Pelox Ausgabe"));
    QCOMPARE(form->size(), QSize(569, 263));
    // A fixed size: minimise and close, no maximise.
    QCOMPARE(form->minimumSize(), form->maximumSize());
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QCOMPARE(int(Global::SelectedCard), 0);
    QCOMPARE(int(Global::CardCount), 0);
    QVERIFY(!child<FrameTimer>("Timer1")->isActive());
    QCOMPARE(child<FrameTimer>("Timer1")->interval(), 500);
    QCOMPARE(form->Winkel, 0.0);
}

void tst_Form1Window::controlsAtStart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry"); // pixels: twips / 15
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("Label1") << "Label1"
                            << "QLabel" << QRect(24, 8, 513, 17) << "" << true;
    QTest::newRow("Command1") << "Command1"
                              << "QPushButton" << QRect(24, 32, 97, 41) << "Suche alle Pelox Karten"
                              << true;
    QTest::newRow("Command3") << "Command3"
                              << "QPushButton" << QRect(24, 88, 97, 25) << "Starte Ausgabe"
                              << false;
    QTest::newRow("Command4") << "Command4"
                              << "QPushButton" << QRect(24, 112, 97, 25) << "Beende Ausgabe"
                              << false;
    QTest::newRow("Command2") << "Command2"
                              << "QPushButton" << QRect(24, 152, 97, 41)
                              << "Schließe alle Pelox Karten" << false;
    // The card option exists before any search, checked but disabled. It is element 0 of the
    // group, which is never removed.
    QTest::newRow("Option1(0)") << "Option1(0)"
                                << "QRadioButton" << QRect(168, 32, 169, 17) << "Karte 1" << false;
    QTest::newRow("Label2") << "Label2"
                            << "QLabel" << QRect(464, 80, 17, 17) << "R" << true;
    QTest::newRow("Label3") << "Label3"
                            << "QLabel" << QRect(496, 80, 17, 17) << "G" << true;
    QTest::newRow("Label4") << "Label4"
                            << "QLabel" << QRect(528, 80, 17, 17) << "B" << true;
    QTest::newRow("Label5") << "Label5"
                            << "QLabel" << QRect(408, 216, 161, 17) << "PPS Rate (0 bis 32767)"
                            << true;
    // The caption at start differs from the text after a move: "LinienLänge" here, "Linienlänge =
    // 150" once HScroll3 has been set to 150.
    QTest::newRow("Label7") << "Label7"
                            << "QLabel" << QRect(24, 224, 97, 17) << "LinienLänge" << true;
    QTest::newRow("Label6") << "Label6"
                            << "QLabel" << QRect(136, 224, 89, 17) << "Timer Intervall" << true;
    QTest::newRow("Label8") << "Label8"
                            << "QLabel" << QRect(256, 224, 105, 17) << "Winkelschritt" << true;
}

void tst_Form1Window::controlsAtStart()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    auto *w = child<QWidget>(qPrintable(name));
    // inherits() accepts subclasses, so Label1 passes as a QLabel although it is a StatusLabel. On
    // failure the message names the class that was found.
    QVERIFY2(w->inherits(qPrintable(kind)), w->metaObject()->className());
    QCOMPARE(w->geometry(), geometry);
    QCOMPARE(w->isEnabled(), enabled);
    QVERIFY(w->isVisible());
    if (auto *label = qobject_cast<QLabel *>(w))
        QCOMPARE(label->text(), text);
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        QCOMPARE(button->text(), text);
    // The one radio button among the rows is checked at start even though it cannot be clicked
    // yet.
    if (auto *option = qobject_cast<QRadioButton *>(w))
        QVERIFY(option->isChecked());
}

void tst_Form1Window::scrollBarsAtStart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    // The step for Page Up, Page Down and a click in the trough, which Qt calls pageStep.
    QTest::addColumn<int>("largeChange");
    QTest::addColumn<int>("value");

    QTest::newRow("HScroll3") << "HScroll3" << QRect(24, 240, 105, 17) << 0 << 10000 << 100
                              << 10000;
    // The minimum is 1, so the slider cannot ask for an interval of 0 ms, which a QTimer would run
    // as fast as events allow.
    QTest::newRow("HScroll2") << "HScroll2" << QRect(136, 240, 105, 17) << 1 << 1000 << 100 << 500;
    // The value is in hundredths of the displayed angle step: 10 to 1000 stands for 0.1 to 10, and
    // the start value 100 for 1.
    QTest::newRow("HScroll4") << "HScroll4" << QRect(256, 240, 105, 17) << 10 << 1000 << 100 << 100;
    QTest::newRow("HScroll1") << "HScroll1" << QRect(408, 240, 153, 17) << 0 << 32000 << 1000
                              << 5000;
    // Colour bars: 255 at the top, 0 at the bottom, held internally as -255..0.
    QTest::newRow("VScroll1") << "VScroll1" << QRect(464, 104, 17, 81) << -255 << 0 << 1 << 0;
    QTest::newRow("VScroll2") << "VScroll2" << QRect(496, 104, 17, 81) << -255 << 0 << 1 << 0;
    QTest::newRow("VScroll3") << "VScroll3" << QRect(528, 104, 17, 81) << -255 << 0 << 1 << 0;
}

void tst_Form1Window::scrollBarsAtStart()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, largeChange);
    QFETCH(int, value);
    auto *bar = child<QScrollBar>(qPrintable(name));
    QCOMPARE(bar->geometry(), geometry);
    QCOMPARE(bar->orientation(), name.startsWith('H') ? Qt::Horizontal : Qt::Vertical);
    QCOMPARE(bar->minimum(), minimum);
    QCOMPARE(bar->maximum(), maximum);
    QCOMPARE(bar->singleStep(), 1);
    QCOMPARE(bar->pageStep(), largeChange);
    QCOMPARE(bar->value(), value);
    // The colour bars get their direction from the negative range alone. A vertical scroll bar has
    // its minimum at the top, so -255 there means colour 255; inverting the appearance as well
    // would turn the bar upside down.
    QVERIFY(!bar->invertedAppearance());
}

void tst_Form1Window::sliderLabels_data()
{
    QTest::addColumn<QString>("slider");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::newRow("scan rate") << "HScroll1" << 12345 << "Label5"
                               << "PPS Rate = 12345";
    QTest::newRow("scan rate 0") << "HScroll1" << 0 << "Label5"
                                 << "PPS Rate = 0";
    QTest::newRow("timer") << "HScroll2" << 1 << "Label6"
                           << "Timer = 1";
    QTest::newRow("line length") << "HScroll3" << 150 << "Label7"
                                 << "Linienlänge = 150";
    QTest::newRow("angle step") << "HScroll4" << 250 << "Label8"
                                << "Winkelschritt = 2,5";
}

void tst_Form1Window::sliderLabels()
{
    QFETCH(QString, slider);
    QFETCH(int, value);
    QFETCH(QString, label);
    QFETCH(QString, text);
    auto *bar = child<QScrollBar>(qPrintable(slider));
    bar->setFocus();
    // Move it by the keyboard first, as a user would, then to the value of the row.
    QTest::keyClick(bar, Qt::Key_Right);
    // Only checked for not being empty: HScroll3 starts at its maximum of 10000, where Right
    // changes nothing and the caption from the start stays.
    QCOMPARE(child<QLabel>(qPrintable(label))->text().isEmpty(), false);
    // No row's value equals the one the slider has after the key press, so each row causes a real
    // change. QScrollBar sends valueChanged only for a change, and without it the label would keep
    // its old text.
    bar->setValue(value);
    QCOMPARE(child<QLabel>(qPrintable(label))->text(), text);
}

void tst_Form1Window::timerSliderStartsTimer()
{
    auto *timer = child<FrameTimer>("Timer1");
    QVERIFY(!timer->isActive());
    // Moving the slider alone starts the timer, with no click on the start button and no card
    // open.
    child<QScrollBar>("HScroll2")->setValue(250);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 250);
    // A move while the timer runs must change the interval and leave it running.
    child<QScrollBar>("HScroll2")->setValue(40);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 40);
    // With no card open the ticks call nothing and the window keeps answering.
    QTest::qWait(120);
    // At 40 ms the wait above leaves time for about three ticks, and none of them may select a
    // card.
    QCOMPARE(int(Global::SelectedCard), 0);
}

void tst_Form1Window::angleStepLocale_data()
{
    QTest::addColumn<QLocale::Language>("language");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    // Zeros at the end are dropped: 100 gives "1" and not "1,00", while 333 keeps both decimals as
    // "3.33".
    QTest::newRow("de 100") << QLocale::German << 100 << "Winkelschritt = 1";
    QTest::newRow("de 150") << QLocale::German << 150 << "Winkelschritt = 1,5";
    QTest::newRow("de 10") << QLocale::German << 10 << "Winkelschritt = 0,1";
    QTest::newRow("de 1000") << QLocale::German << 1000 << "Winkelschritt = 10";
    QTest::newRow("en 150") << QLocale::English << 150 << "Winkelschritt = 1.5";
    QTest::newRow("en 10") << QLocale::English << 10 << "Winkelschritt = 0.1";
    QTest::newRow("en 333") << QLocale::English << 333 << "Winkelschritt = 3.33";
}

void tst_Form1Window::angleStepLocale()
{
    QFETCH(QLocale::Language, language);
    QFETCH(int, value);
    QFETCH(QString, text);
    // The window was built under the German default, so the English rows pass only if the text is
    // formatted with the default locale in force when the slider moves.
    QLocale::setDefault(QLocale(language));
    auto *bar = child<QScrollBar>("HScroll4");
    // Makes sure that the label is written at least once. The slider starts at 100, so the row
    // with 100 goes to 101 and back; for 150 this call already makes the change and the next one
    // does nothing.
    bar->setValue(value == bar->value() ? value + 1 : value);
    bar->setValue(value);
    QCOMPARE(child<QLabel>("Label8")->text(), text);
}

void tst_Form1Window::colourSliderUpRaises_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("Up key") << "key";
    QTest::newRow("wheel up") << "wheel";
    QTest::newRow("top arrow") << "arrow";
    QTest::newRow("trough above the thumb") << "trough";
}

void tst_Form1Window::colourSliderUpRaises()
{
    QFETCH(QString, input);
    auto *bar = child<ColourScrollBar>("VScroll2");
    // A middle value leaves space on both sides: the bar can move either way, and there is trough
    // above the thumb to click on.
    bar->setColourValue(100);
    // Filled by hand because QScrollBar::initStyleOption is protected. The style works out the
    // places of arrow and thumb from these fields, so they must match the bar's present state or
    // the clicks below would miss.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    const auto rectOf = [&](QStyle::SubControl control) {
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, control, bar);
    };

    if (input == "key") {
        bar->setFocus();
        QTest::keyClick(bar, Qt::Key_Up);
    } else if (input == "wheel") {
        const QPoint at = bar->rect().center();
        // An angle delta of 120 is one notch of a usual wheel, and a positive sign means away from
        // the user, that is up.
        QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &wheel);
    } else if (input == "arrow") {
        // SubLine is the arrow that lowers the held value, the top one on a vertical bar. Held
        // -100 becomes -101, which is colour 101.
        QTest::mouseClick(bar, Qt::LeftButton, {}, rectOf(QStyle::SC_ScrollBarSubLine).center());
    } else {
        const QRect slider = rectOf(QStyle::SC_ScrollBarSlider);
        // Three pixels above the thumb lies in the trough, where a click moves the bar by one page
        // step.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(slider.center().x(), slider.top() - 3));
    }
    // Only the direction is checked, since the distance for one wheel notch depends on the scroll
    // settings of the system.
    QVERIFY2(bar->colourValue() > 100, qPrintable(QString::number(bar->colourValue())));
}

void tst_Form1Window::optionGroupGrowsAndShrinks()
{
    QWidget parent;
    auto *first = new QRadioButton(QStringLiteral("Karte 1"), &parent);
    first->setGeometry(168, 32, 169, 17);
    // Element 0 starts checked, so the loop below also proves that added elements do not take the
    // selection over.
    first->setChecked(true);
    OptionGroup group(first, nullptr);
    QSignalSpy clicks(&group, &OptionGroup::clicked);
    // Nine additions to the given button make ten elements. The caption is one higher than the
    // index: element 9 is "Karte 10".
    for (int k = 1; k < 10; ++k)
        group.addElement(QStringLiteral("Karte %1").arg(k + 1));
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    QCOMPARE(group.count(), 10);
    for (int k = 1; k < 10; ++k) {
        QRadioButton *element = group.element(k);
        // Each element sits one button height below the one before: element 1 at y = 49, element 9
        // at 32 + 17 * 9 = 185.
        QCOMPARE(element->geometry(), QRect(168, 32 + 17 * k, 169, 17));
        QCOMPARE(element->text(), QStringLiteral("Karte %1").arg(k + 1));
        QVERIFY(!element->isChecked());
        QVERIFY(element->isVisible());
    }
    // On the indicator: a radio button takes clicks on its indicator and caption only.
    const QPoint indicator(6, 8);
    QTest::mouseClick(group.element(2), Qt::LeftButton, {}, indicator);
    QTest::mouseClick(group.element(9), Qt::LeftButton, {}, indicator);
    QTest::mouseClick(group.element(0), Qt::LeftButton, {}, indicator);
    QCOMPARE(clicks.size(), 3);
    // The signal carries the index of the element, not the number of the card, and element 0
    // reports its clicks like the added ones.
    QCOMPARE(clicks.at(0).at(0).toInt(), 2);
    QCOMPARE(clicks.at(1).at(0).toInt(), 9);
    QCOMPARE(clicks.at(2).at(0).toInt(), 0);

    while (group.count() > 1)
        group.removeLastElement();
    group.removeLastElement(); // element 0 always stays
    QCOMPARE(group.count(), 1);
    // Removed buttons must be gone from the parent at once. One that was only hidden, or left for
    // deleteLater(), would still be found here.
    QCOMPARE(parent.findChildren<QRadioButton *>().size(), 1);
    group.addElement(QStringLiteral("Karte 2"));
    // After shrinking, the next element takes index 1 and its place again, directly below element
    // 0.
    QCOMPARE(group.element(1)->geometry(), QRect(168, 49, 169, 17));
}

void tst_Form1Window::textsFit_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    const char *rows[][2] = {
        {"Label7", "Linienlänge = 10000"},
        {"Label6", "Timer = 1000"},
        {"Label8", "Winkelschritt = 10"},
        {"Label8", "Winkelschritt = 0,15"},
        {"Label8", "Winkelschritt = 0.15"},
        {"Label5", "PPS Rate = 32000"},
        {"Label5", "PPS Rate (0 bis 32767)"},
        {"Label7", "LinienLänge"},
        {"Label6", "Timer Intervall"},
        {"Command3", "Starte Ausgabe"},
        {"Command4", "Beende Ausgabe"},
        {"Command1", "Suche alle Pelox Karten"},
        {"Command2", "Schließe alle Pelox Karten"},
        {"Option1(0)", "Karte 10"},
        {"Label1", "Karte 10 hat seit 2 s keinen Platz für ein neues Bild"},
        {"Label1", "Aufnahme beendet: Datenträger voll (aufnahme.ild)"},
        {"Label1", "Aufnahme beendet: Speicherkontingent erschöpft (aufnahme.ild)"},
        {"Label1", "Aufnahme beendet: Datenträger schreibgeschützt (aufnahme.ild)"},
        {"Label1",
         "Pelox-Bibliothek nicht gefunden: libpelox.so (LD_LIBRARY_PATH, Laufpfad, Systemordner, "
         "--bibliothek)"},
        {"Label1",
         "Pelox-Bibliothek nicht gefunden: Pelox.dll (Programmordner, Systemordner, --bibliothek; "
         "Windows-Fehler 126)"},
        // A DLL of the other bitness: the cause stays in view, never shortened.
        {"Label1",
         "Pelox.dll ist eine 64-Bit-DLL, dieses Programm 32 Bit: das 64-Bit-Paket nehmen (Setup "
         "oder Zip)"},
        {"Label1",
         "Pelox.dll ist eine 32-Bit-DLL, dieses Programm 64 Bit: das 32-Bit-Paket nehmen (Setup "
         "oder Zip)"},
    };
    for (const auto &row : rows)
        QTest::addRow("%s: %s", row[0], row[1]) << row[0] << QString::fromUtf8(row[1]);
    for (int32_t result = PELOX_ERR_RESERVED; result <= PELOX_ERR_HANDLE; ++result) {
        const QString refusal = QStringLiteral("Karte 10 nimmt kein Bild an (%1)")
                                    .arg(QString::fromStdString(ErrorText(result)));
        QTest::addRow("Label1: %s", qPrintable(refusal)) << "Label1" << refusal;
    }
}

// Each text whole inside its control, in the font the control uses; the tall buttons may wrap
// at spaces. The test runs once at scale 1 and once at QT_SCALE_FACTOR=1.5 (see CMakeLists.txt).
void tst_Form1Window::textsFit()
{
    QFETCH(QString, control);
    QFETCH(QString, text);
    auto *widget = form->findChild<QWidget *>(control);
    QVERIFY(widget);
    const QFontMetrics metrics(widget->font());
    const bool button = control.startsWith(QLatin1String("Command"));
    const bool option = control.startsWith(QLatin1String("Option"));
    QRect room = widget->rect();
    if (button)
        room.adjust(3, 2, -3, -2); // the button's frame
    if (option)
        room.setLeft(20); // the round indicator and its gap
    // Of the controls in the rows only Command1 and Command2, 41 pixels high, may wrap. The others
    // are at most 25 high and have to hold their text on one line.
    const int flags = Qt::AlignCenter | (widget->height() > 30 ? Qt::TextWordWrap : 0);
    // The rectangle returned is not cut to the room: a text that is too long comes back wider, or
    // after wrapping higher, so both sizes are compared.
    const QRect bounds = metrics.boundingRect(room, flags, text);
    QVERIFY2(bounds.width() <= room.width() && bounds.height() <= room.height(),
             qPrintable(QStringLiteral("%1 px needed, %2 px there (font %3, %4 px)")
                            .arg(bounds.width())
                            .arg(room.width())
                            .arg(widget->font().family())
                            .arg(widget->font().pixelSize())));
    // These buttons must share one font, so a text cannot be made to fit by giving a single button
    // a smaller one.
    QCOMPARE(child<QPushButton>("Command4")->font(), child<QPushButton>("Command3")->font());
    QCOMPARE(child<QPushButton>("Command1")->font(), child<QPushButton>("Command3")->font());
}

void tst_Form1Window::statusLineKeepsTheEnd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("end"); // the cause, which must stay in view
    const char *rows[][3] = {
        {"library path",
         "Pelox-Bibliothek nicht gefunden: C:\\Users\\Jürgen\\Documents\\Pelox Ausgabe Ü\\"
         "Hersteller Ä ö ß λ\\Treiber\\Pelox.dll (Windows-Fehler 126)",
         "(Windows-Fehler 126)"},
        {"wrong bitness",
         "Pelox-Bibliothek passt nicht zu diesem Programm (Windows-Fehler 193): "
         "..\\pelox-ausgabe-1.0-win64\\simulator\\Pelox.dll ist eine 64-Bit-DLL: das Paket "
         "pelox-ausgabe-1.0-win64.zip nehmen",
         "win64.zip nehmen"},
        {"recording path",
         "Aufnahme beendet: Datenträger voll (C:\\Users\\Jürgen\\Documents\\Aufnahmen der "
         "Vorführung am Samstagabend im Gemeindesaal\\Aufnahme Ü λ.ild)",
         "Aufnahme Ü λ.ild)"},
    };
    for (const auto &row : rows)
        QTest::newRow(row[0]) << QString::fromUtf8(row[1]) << QString::fromUtf8(row[2]);
}

// A text wider than the line is shortened in the middle: its start and its cause stay in view,
// and the whole text is the tooltip and what assistive technology reads.
void tst_Form1Window::statusLineKeepsTheEnd()
{
    QFETCH(QString, text);
    QFETCH(QString, end);
    auto *label = child<StatusLabel>("Label1");
    label->setStatus(text);
    // What the label paints, as opposed to text(), which has to keep the whole message.
    const QString shown = label->shownText();
    const QFontMetrics metrics(label->font());
    // Guards the test itself: a text that fits is shown whole, and the checks on its start and end
    // would then pass without any shortening.
    QVERIFY2(metrics.horizontalAdvance(text) > label->contentsRect().width(),
             "the text fits: it tests nothing");
    QVERIFY(metrics.horizontalAdvance(shown) <= label->contentsRect().width());
    QVERIFY2(shown.endsWith(end), qPrintable(shown));
    // Twelve characters are enough to recognise the message, for example "Aufnahme bee" from the
    // recording row.
    QVERIFY2(shown.startsWith(text.left(12)), qPrintable(shown));
    // The character 2026 is the ellipsis that marks the cut.
    QVERIFY(shown.contains(QChar(0x2026)));
    QCOMPARE(label->text(), text);
    QCOMPARE(label->toolTip(), text);
    QAccessibleInterface *status = QAccessible::queryAccessibleInterface(label);
    QVERIFY(status);
    // A screen reader gets the name, so the name must be the full text and not the shortened one.
    QCOMPARE(status->text(QAccessible::Name), text);
}

void tst_Form1Window::tabReachesEverySlider()
{
    child<QPushButton>("Command1")->setFocus();
    QStringList reached;
    // Nine steps for eight stops: seven sliders, then Command1 again, then VScroll1 a second time,
    // which shows that the order closes into a ring.
    for (int i = 0; i < 9; ++i) {
        // The key goes to whichever control has the focus now, so each press continues from where
        // the last one led.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
    }
    // Only Command1 is enabled at start, and the card option is not.
    QCOMPARE(reached,
             (QStringList {"VScroll1", "VScroll2", "VScroll3", "HScroll3", "HScroll2", "HScroll4",
                           "HScroll1", "Command1", "VScroll1"}));
}

void tst_Form1Window::keysMoveSliders_data()
{
    QTest::addColumn<QString>("slider");
    QTest::addColumn<int>("key");
    // The change of the value the user sees. For a colour bar that is the colour, so Up counts as
    // +1 although the held value falls from -100 to -101.
    QTest::addColumn<int>("change");
    QTest::newRow("HScroll3 Left") << "HScroll3" << int(Qt::Key_Left) << -1;
    QTest::newRow("HScroll3 Page Down") << "HScroll3" << int(Qt::Key_PageDown) << -100;
    QTest::newRow("HScroll2 Right") << "HScroll2" << int(Qt::Key_Right) << 1;
    QTest::newRow("HScroll2 Page Up") << "HScroll2" << int(Qt::Key_PageUp) << 100;
    QTest::newRow("HScroll4 Left") << "HScroll4" << int(Qt::Key_Left) << -1;
    QTest::newRow("HScroll1 Page Up") << "HScroll1" << int(Qt::Key_PageUp) << 1000;
    QTest::newRow("VScroll1 Up raises") << "VScroll1" << int(Qt::Key_Up) << 1;
    // A colour bar's page step is 1, so Page Up moves it no further than Up does.
    QTest::newRow("VScroll2 Page Up raises") << "VScroll2" << int(Qt::Key_PageUp) << 1;
    QTest::newRow("VScroll3 Down lowers") << "VScroll3" << int(Qt::Key_Down) << -1;
}

void tst_Form1Window::keysMoveSliders()
{
    QFETCH(QString, slider);
    QFETCH(int, key);
    QFETCH(int, change);
    auto *bar = form->findChild<QScrollBar *>(slider);
    auto *colour = qobject_cast<ColourScrollBar *>(bar);
    if (colour)
        colour->setColourValue(100);
    else
        bar->setValue((bar->minimum() + bar->maximum()) / 2);
    const int before = colour ? colour->colourValue() : bar->value();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rect().center()); // as a user clicks it
    QVERIFY(bar->hasFocus());
    // Read again after the click, because the click may itself have moved the bar. Only the effect
    // of the key is compared.
    const int afterClick = colour ? colour->colourValue() : bar->value();
    QTest::keyClick(bar, Qt::Key(key));
    const int after = colour ? colour->colourValue() : bar->value();
    QCOMPARE(after - afterClick, change);
    Q_UNUSED(before);
}

void tst_Form1Window::accessibleNamesAndColours()
{
    // Sliders have no caption of their own, so these names are what assistive technology announces
    // for them. Command1 is named by its own text.
    const char *names[][2]
        = {{"HScroll3", "Linienlänge"},   {"HScroll2", "Timer Intervall"},
           {"HScroll4", "Winkelschritt"}, {"HScroll1", "PPS Rate"},
           {"VScroll1", "Rot"},           {"VScroll2", "Grün"},
           {"VScroll3", "Blau"},          {"Command1", "Suche alle Pelox Karten"}};
    for (const auto &[control, name] : names) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(
            form->findChild<QWidget *>(QString::fromLatin1(control)));
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), QString::fromUtf8(name));
    }
    auto *red = child<ColourScrollBar>("VScroll1");
    red->setColourValue(128);
    // Assistive technology must be given the colour from 0 to 255, not the held range from -255 to
    // 0.
    QAccessibleValueInterface *value = QAccessible::queryAccessibleInterface(red)->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->currentValue().toInt(), 128);
    QCOMPARE(value->minimumValue().toInt(), 0);
    QCOMPARE(value->maximumValue().toInt(), 255);
    // Setting works through the same conversion: 255 written here has to arrive as colour 255, at
    // the top of the bar.
    value->setCurrentValue(255);
    QCOMPARE(red->colourValue(), 255);
    // The value is also offered as text, which likewise must be the colour and not the held -255.
    QCOMPARE(QAccessible::queryAccessibleInterface(red)->text(QAccessible::Value),
             QStringLiteral("255"));
}

// Creates the QApplication that widgets need before any test runs, then calls the test slots in
// the order of their declaration.
QTEST_MAIN(tst_Form1Window)
#include "tst_Form1Window.moc"
