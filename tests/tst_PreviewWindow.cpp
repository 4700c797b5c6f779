// The preview's window as a person sees it: every card's text whole with one to ten cards, at
// the window's default size and beside a centred program (also at QT_SCALE_FACTOR=1.5, see
// CMakeLists.txt), no two places on top of each other; where it stands beside the program's
// window; and the frames per second it reads.

#include "FrameRate.h"
#include "PeloxSim.h"
#include "Placement.h"
#include "PreviewWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLocale>
#include <QtTest>

#include <sys/mman.h>
#include <vector>

class tst_PreviewWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void textsWhole_data();
    void textsWhole();
    void messageWhole_data();
    void messageWhole();
    void placedBeside_data();
    void placedBeside();
    void framesPerSecond_data();
    void framesPerSecond();
    void viewChosenPerCard();
    void framesPerSecondOfOneKind();

private:
    std::string name;
};

void tst_PreviewWindow::initTestCase()
{
    name = "/pelox-test-preview-window-" + std::to_string(getpid());
    qputenv("PELOX_SIM_SHM", QByteArray::fromStdString(name));
    qputenv("PELOX_SIM_CARDS", "10");
    PeloxSim_Reset();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void tst_PreviewWindow::cleanupTestCase()
{
    shm_unlink(name.c_str());
}

void tst_PreviewWindow::textsWhole_data()
{
    QTest::addColumn<int>("cards");
    QTest::addColumn<QSize>("size");
    // Beside the program as a window manager centres it on a 1600 x 900 screen: narrower.
    const QSize beside = PlaceBeside(QRect(514, 308, 571, 284), QRect(0, 0, 1600, 900),
                                     PreviewWindow::DefaultSize, PreviewWindow::LeastSize)
                             .size();
    // At 150 % on a 1024 x 768 screen (683 x 512 of Qt's pixels), left of the centred program:
    // the side with the most room, enough for up to six cards' texts at the smallest font.
    const QSize besideAt150 = PlaceBeside(QRect(352, 206, 575, 288), QRect(0, 0, 683, 512),
                                          PreviewWindow::DefaultSize, PreviewWindow::LeastSize)
                                  .size();
    for (int n = 1; n <= 10; ++n) {
        QTest::addRow("%d cards, default size", n) << n << PreviewWindow::DefaultSize;
        QTest::addRow("%d cards, beside a centred program", n) << n << beside;
        if (n <= 6)
            QTest::addRow("%d cards, beside the program at 150 %% on 1024 x 768", n)
                << n << besideAt150;
    }
}

// Each line whole inside the card's text place, in the font the window draws it in: the longest
// line of each kind a card can show, and what the card shows now (dark frames, so that the
// longest state line is there).
void tst_PreviewWindow::textsWhole()
{
    QFETCH(int, cards);
    QFETCH(QSize, size);
    // Closed also when a check fails, so that the next row can open its cards.
    struct Handles : std::vector<int32_t>
    {
        ~Handles()
        {
            for (int32_t handle : *this)
                Pelox_CloseDevice(handle);
        }
    } handles;
    const std::vector<FramePoint> dark(20001, FramePoint {});
    for (int n = 1; n <= cards; ++n) {
        handles.push_back(Pelox_OpenDevice(n, 0));
        QVERIFY(handles.back() != 0);
        QCOMPARE(Pelox_SendFrame(handles.back(), dark.data(), 20001, 100000, 0, 0), 0);
    }
    PreviewWindow window;
    window.resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.step();
    const auto places = window.places();
    QCOMPARE(int(places.size()), cards);

    const QStringList longest = {
        QStringLiteral("Karte 10: offen, wartet"),
        QStringLiteral("Prozess 4194304, alle Punkte dunkel"),
        QStringLiteral("20001 Punkte/Bild, 100000 Punkte/s"),
        QStringLiteral("99999,9 Bilder/s empfangen"),
        QStringLiteral("letztes neues Bild vor 999999,9 s"),
        QStringLiteral("Farbe 0: Regler R, G oder B hochschieben"),
    };
    const QFontMetrics metrics(window.textFont());
    const QRect checkBox = window.findChild<QCheckBox *>()->geometry();
    const QRect viewChoice = window.findChild<QComboBox *>()->geometry();
    QVERIFY(!viewChoice.intersects(checkBox));
    QList<QRect> taken = {checkBox, viewChoice};
    for (const auto &place : places) {
        QString shows = window.cardText(place.card);
        QVERIFY2(shows.contains(QLatin1String("alle Punkte dunkel")), qPrintable(shows));
        // Colour 0 everywhere, as the program's first frames: what to do about it.
        QVERIFY2(shows.contains(QLatin1String("\nFarbe 0: Regler R, G oder B hochschieben")),
                 qPrintable(shows));
        for (const QString &text : longest + shows.split('\n')) {
            const QRect bounds = metrics.boundingRect(place.text, Qt::AlignLeft, text);
            QVERIFY2(place.text.contains(bounds),
                     qPrintable(QStringLiteral("card %1: \"%2\" needs %3x%4 px, has %5x%6 (%7 px)")
                                    .arg(place.card)
                                    .arg(text)
                                    .arg(bounds.width())
                                    .arg(bounds.height())
                                    .arg(place.text.width())
                                    .arg(place.text.height())
                                    .arg(window.textFont().pixelSize())));
        }
        const QRect whole = metrics.boundingRect(place.text, Qt::AlignLeft | Qt::AlignTop, shows);
        QVERIFY2(place.text.contains(whole), qPrintable(shows));
        QVERIFY(window.rect().contains(place.text));
        QVERIFY(window.rect().contains(place.field));
        for (const QRect &other : taken) {
            QVERIFY(!other.intersects(place.field));
            QVERIFY(!other.intersects(place.text));
        }
        taken << place.field << place.text;
    }
}

void tst_PreviewWindow::messageWhole_data()
{
    QTest::addColumn<bool>("block"); // a program has made the block
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("says");
    const QString waits
        = QStringLiteral("Warte auf ein Programm, das die simulierten Karten öffnet …");
    const QString noCard = QStringLiteral("Keine Karte offen.");
    // Left of the program at 150 % on a 1024 x 768 screen: the most room there is.
    const QSize besideAt150 = PlaceBeside(QRect(352, 206, 575, 288), QRect(0, 0, 683, 512),
                                          PreviewWindow::DefaultSize, PreviewWindow::LeastSize)
                                  .size();
    for (const QSize &size :
         {PreviewWindow::DefaultSize, besideAt150, PreviewWindow::SmallestSize}) {
        const QByteArray at
            = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
        QTest::newRow("before any program, " + at) << false << size << waits;
        QTest::newRow("no card open, " + at) << true << size << noCard;
    }
}

// Before a program has opened the simulated cards the window waits for one, and says so; what
// it says fits the window, down to its smallest size, broken into lines.
void tst_PreviewWindow::messageWhole()
{
    QFETCH(bool, block);
    QFETCH(QSize, size);
    QFETCH(QString, says);
    const QByteArray made = qgetenv("PELOX_SIM_SHM");
    const std::string none = name + "-none";
    if (!block)
        qputenv("PELOX_SIM_SHM", QByteArray::fromStdString(none));
    PreviewWindow window;
    qputenv("PELOX_SIM_SHM", made);
    if (block)
        Pelox_GetPhysicalDevices(); // the simulator makes its block at its first call
    window.resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.step();
    QCOMPARE(window.shownText(), says);
    const QRect room = window.messageRect();
    const QRect bounds
        = QFontMetrics(window.font())
              .boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, window.shownText());
    QVERIFY2(room.contains(bounds),
             qPrintable(QStringLiteral("\"%1\" needs %2x%3 px, has %4x%5")
                            .arg(says)
                            .arg(bounds.width())
                            .arg(bounds.height())
                            .arg(room.width())
                            .arg(room.height())));
}

void tst_PreviewWindow::placedBeside_data()
{
    QTest::addColumn<QRect>("program");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("expected"); // for 800 x 560 wanted, at least 360 x 240
    const QRect wide(0, 0, 1600, 900);
    // Centred by the window manager: right of it, level with its top, as large as wanted.
    QTest::newRow("centred on a wide screen")
        << QRect(514, 308, 571, 284) << wide << QRect(1093, 308, 507, 560);
    QTest::newRow("at the top left") << QRect(0, 0, 571, 284) << wide << QRect(579, 0, 800, 560);
    // No room right of it: left of it, ending next to it.
    QTest::newRow("at the right edge")
        << QRect(1029, 100, 571, 284) << wide << QRect(221, 100, 800, 560);
    // Low on the screen: the preview keeps on the screen, level with it as far as it can.
    QTest::newRow("low on the screen")
        << QRect(0, 700, 571, 200) << wide << QRect(579, 340, 800, 560);
    // Neither right nor left has room, below has: below, as far left as the screen lets it.
    QTest::newRow("centred on a narrow screen")
        << QRect(100, 0, 571, 284) << QRect(0, 0, 800, 900) << QRect(0, 292, 800, 560);
    // No side has room for the least size: the side with the most room, all of its height.
    QTest::newRow("centred on a small screen")
        << QRect(226, 242, 571, 284) << QRect(0, 0, 1024, 768) << QRect(224, 534, 800, 234);
    // A screen that does not start at 0: a second monitor, or a panel on the left.
    QTest::newRow("screen beside another")
        << QRect(1700, 50, 571, 284) << QRect(1600, 40, 1920, 1040) << QRect(2279, 50, 800, 560);
    // Nothing can be beside a window that fills the screen.
    QTest::newRow("program fills the screen")
        << QRect(0, 0, 1024, 768) << QRect(0, 0, 1024, 768) << QRect(0, 0, 800, 560);
}

void tst_PreviewWindow::placedBeside()
{
    QFETCH(QRect, program);
    QFETCH(QRect, screen);
    QFETCH(QRect, expected);
    const QRect placed = PlaceBeside(program, screen, QSize(800, 560), QSize(360, 240));
    QCOMPARE(placed, expected);
    QVERIFY(screen.contains(placed));
    if (program != screen)
        QVERIFY(!placed.intersects(program));
}

void tst_PreviewWindow::framesPerSecond_data()
{
    QTest::addColumn<double>("rate"); // frames per second sent
    QTest::addColumn<QString>("reads"); // what the window shows, once a second has passed
    QTest::newRow("2.53: the timer at 395 ms") << 2.53 << "2,5";
    QTest::newRow("2: the program's default") << 2.0 << "2,0";
    QTest::newRow("74.63: 402 points at 30000 pps") << 74.63 << "74,6";
    QTest::newRow("1000: 8 points, many per look") << 1000.0 << "1.000,0";
    QTest::newRow("0.5: slower than the window") << 0.5 << "0,5";
}

// Frames at a steady rate, looked at 30 times a second: from the second second on the reading
// is that rate to one decimal, every time; after the frames stop it falls, and reads 0 once the
// next frame is more than a second late.
void tst_PreviewWindow::framesPerSecond()
{
    QFETCH(double, rate);
    QFETCH(QString, reads);
    FrameRate frames;
    const QLocale german(QLocale::German, QLocale::Germany);
    const int64_t period = int64_t(1e9 / rate);
    const int64_t lookEvery = 33333333;
    const int64_t sendsFor = int64_t(std::max(4.0, 3.0 / rate) * 1e9);
    int64_t sent = 0, lastSent = -1;
    for (int64_t now = 0; now < sendsFor; now += lookEvery) {
        while ((sent + 1) * period <= now)
            lastSent = ++sent * period;
        if (lastSent >= 0)
            frames.add(lastSent, sent);
        if (now >= 2 * std::max(FrameRate::WindowNs, period))
            QCOMPARE(german.toString(frames.perSecond(now), 'f', 1), reads);
    }
    const double steady = frames.perSecond(lastSent + period / 2);
    const double late = frames.perSecond(lastSent + period + FrameRate::WindowNs / 2);
    QVERIFY2(late < steady && late > 0, qPrintable(QString::number(late)));
    QCOMPARE(frames.perSecond(lastSent + period + FrameRate::WindowNs + 1), 0.0);
}

// What the fields show: the box sets every card's view, a card's own choice overrides it, a
// rating not offered joins the list in its place, and a card opened again keeps its view.
void tst_PreviewWindow::viewChosenPerCard()
{
    PreviewWindow window;
    auto *box = window.findChild<QComboBox *>();
    QCOMPARE(box->currentText(), QStringLiteral("Punkte der Karte"));
    for (int n = 1; n <= PeloxShm::Cards; ++n)
        QCOMPARE(window.rating(n), 0);
    window.setRating(0, 30000);
    window.setRating(2, 0);
    QCOMPARE(window.rating(1), 30000);
    QCOMPARE(window.rating(2), 0);
    QCOMPARE(window.rating(10), 30000);
    QCOMPARE(box->currentText(), QStringLiteral("Scanner 30K"));
    window.setRating(0, 25000);
    QCOMPARE(box->currentText(), QStringLiteral("Scanner 25K"));
    QCOMPARE(box->itemText(box->currentIndex() - 1), QStringLiteral("Scanner 20K"));
    QCOMPARE(box->itemText(box->currentIndex() + 1), QStringLiteral("Scanner 30K"));
    QCOMPARE(window.rating(2), 25000);

    const std::vector<FramePoint> dark(8, FramePoint {});
    for (int round = 0; round < 2; ++round) { // opened, then opened again
        const int32_t handle = Pelox_OpenDevice(1, 0);
        QVERIFY(handle != 0);
        QCOMPARE(Pelox_SendFrame(handle, dark.data(), 8, 1000, 0, 0), 0);
        window.step();
        QCOMPARE(window.rating(1), 25000);
        Pelox_CloseDevice(handle);
        window.step();
    }
}

// The check's frame sizes one after the other, looked at 30 times a second: 8 points at 1000 per
// second (125 frames a second), then 20001 at 100000 (5 a second). From the first large frame on
// the reading is unknown until a second one came, and then 5,0, never a mean of both kinds.
void tst_PreviewWindow::framesPerSecondOfOneKind()
{
    FrameRate frames;
    const QLocale german(QLocale::German, QLocale::Germany);
    const int64_t smallPeriod = 8000000, largePeriod = 200000000, switchAt = 2000000000;
    const int64_t lookEvery = 33333333;
    int64_t sent = 0, lastSent = -1, next = smallPeriod;
    bool knownAgain = false;
    for (int64_t now = 0; now < switchAt + 3 * largePeriod + lookEvery; now += lookEvery) {
        while (next <= now) {
            lastSent = next;
            ++sent;
            next += next < switchAt ? smallPeriod : largePeriod;
        }
        const bool large = lastSent >= switchAt;
        frames.add(lastSent, sent,
                   large ? FrameRate::Kind(20001, 100000) : FrameRate::Kind(8, 1000));
        if (now >= FrameRate::WindowNs && !large)
            QCOMPARE(german.toString(frames.perSecond(now), 'f', 1), QStringLiteral("125,0"));
        if (large && frames.known()) {
            knownAgain = true;
            QCOMPARE(german.toString(frames.perSecond(now), 'f', 1), QStringLiteral("5,0"));
        }
        if (large && lastSent < switchAt + largePeriod)
            QVERIFY2(!frames.known(), qPrintable(QString::number(now)));
    }
    QVERIFY(knownAgain);
}

QTEST_MAIN(tst_PreviewWindow)
#include "tst_PreviewWindow.moc"
