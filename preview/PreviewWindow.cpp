#include "PreviewWindow.h"

#include "CardClock.h"
#include "HighDpi.h"
#include "PeloxSim.h"
#include "Placement.h"
#include "ViewChoice.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

QString stateText(int32_t state)
{
    switch (state) {
    case PELOX_SIM_IDLE:
        return QStringLiteral("offen, wartet");
    case PELOX_SIM_DRAWING:
        return QStringLiteral("zeichnet");
    case PELOX_SIM_STOPPED:
        return QStringLiteral("gestoppt");
    default:
        return QStringLiteral("geschlossen");
    }
}

constexpr int Margin = CardGrid::Margin;
// A frame whose every point has colour 0, as the program's first one: what the user can do.
const QString ColourZeroHint = QStringLiteral("Farbe 0: Regler R, G oder B hochschieben");
// 30 rounds a second while anything glows: a repaint costs the toolkit and the window system
// more than all the drawing does, so 60 would about double the preview's share of a core.
constexpr int ActiveMs = 33;
constexpr int IdleMs = 160; // while nothing glows: only looking for changes
constexpr int LargestTextPixels = 13; // as the program's window
constexpr int SmallestTextPixels = 8; // still read; a smaller font helps nobody
constexpr int GoodField = 48; // a smaller font is worth it to keep fields this large
// The frame is checked this often until it stood where it belongs three times in a row, once
// shown, or for at most 3 s: long enough for a window system that frames and places the window
// by its own rule first, short enough not to undo a move by the user.
constexpr int PlacingMs = 100;
constexpr int PlacingRounds = 30;
constexpr int PlacedRounds = 3;

// Measured as the painter lays the lines out: their heights add up unrounded, so five times the
// rounded line spacing can be a few pixels short.
QSize textRoom(const QFont &font)
{
    const QFontMetrics metrics(font);
    const QRect block
        = metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop,
                               PreviewWindow::longestLines().join('\n'));
    // A pixel to spare, for rounding at scale factors other than 1.
    return block.size() + QSize(1, 1);
}

} // namespace

PreviewWindow::PreviewWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Pelox Vorschau"));
    for (int i = 0; i < PeloxShm::Cards; ++i)
        states.push_back(std::make_unique<CardState>());
    showBlanked = new QCheckBox(QStringLiteral("Dunkle Wege zeigen"), this);
    showBlanked->move(Margin, Margin);
    showBlanked->adjustSize();
    connect(showBlanked, &QCheckBox::toggled, this, [this](bool on) {
        for (auto &s : states)
            s->renderer.setShowBlanked(on);
        needsRepaint = true;
    });
    viewChoice = new ViewChoice(this);
    viewChoice->move(showBlanked->geometry().right() + 3 * Margin,
                     std::max(0, (TopMargin - viewChoice->sizeHint().height()) / 2));
    connect(viewChoice, &ViewChoice::chosen, this, [this](int rating) { setRating(0, rating); });
    setMinimumSize(SmallestSize);
    resize(DefaultSize.boundedTo(QGuiApplication::primaryScreen()->availableGeometry().size()));
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(24, 24, 24));
    dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
    setPalette(dark);
    setAutoFillBackground(true);

    frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer, &QTimer::timeout, this, &PreviewWindow::step);
    frameTimer.start(ActiveMs);
    connect(&placing, &QTimer::timeout, this, &PreviewWindow::keepPlaced);
}

QStringList PreviewWindow::longestLines()
{
    const QLocale locale;
    return {QStringLiteral("Karte 10: %1").arg(stateText(PELOX_SIM_IDLE)),
            QStringLiteral("Prozess 4194304, alle Punkte dunkel"),
            QStringLiteral("20001 Punkte/Bild, 100000 Punkte/s"),
            locale.toString(99999.9, 'f', 1) + QStringLiteral(" Bilder/s empfangen"),
            QStringLiteral("letztes neues Bild vor ") + locale.toString(999999.9, 'f', 1)
                + QStringLiteral(" s"),
            ColourZeroHint};
}

// The window's frame beside the program's. Before the window system has framed the window its
// decorations are not known; each check after that puts the frame where it belongs, also when
// the window system placed the window by its own rule first.
void PreviewWindow::placeBeside(const QRect &programFrame)
{
    QScreen *screen = nullptr;
    besideOf = HighDpi::FromDevicePixels(programFrame, &screen);
    besideScreen = screen;
    placingRounds = placedRounds = 0;
    keepPlaced();
    placing.start(PlacingMs);
}

void PreviewWindow::keepPlaced()
{
    const QMargins decorations(geometry().left() - frameGeometry().left(),
                               geometry().top() - frameGeometry().top(),
                               frameGeometry().right() - geometry().right(),
                               frameGeometry().bottom() - geometry().bottom());
    const QSize extra(decorations.left() + decorations.right(),
                      decorations.top() + decorations.bottom());
    const QScreen *screen = besideScreen ? besideScreen.data() : QGuiApplication::primaryScreen();
    // At a factor such as 1.5 Qt rounds the screen's size up (1024 device pixels to 683, which
    // are 1024.5), and each of the window's parts on its own: its last pixel is left free.
    QRect room = screen->availableGeometry();
    if (screen->devicePixelRatio() != std::floor(screen->devicePixelRatio()))
        room.adjust(0, 0, -1, -1);
    const QRect frame = PlaceBeside(besideOf, room, DefaultSize + extra, LeastSize + extra);
    const bool shown = windowHandle() && windowHandle()->isExposed();
    if (frameGeometry() != frame) {
        move(frame.topLeft());
        resize(frame.size() - extra);
        placedRounds = 0;
    } else if (shown) {
        ++placedRounds;
    }
    if (++placingRounds >= PlacingRounds || placedRounds >= PlacedRounds)
        placing.stop();
}

// One round: read, advance every beam to now, and repaint what changed: a text, or the part of a
// field whose light changed. With nothing drawing or glowing the rounds come ten times slower.
void PreviewWindow::step()
{
    shared.refresh();
    layOut();
    const int64_t now = CardClockNs();
    bool glowing = false;
    for (int n = 1; n <= PeloxShm::Cards; ++n) {
        advanceCard(n, now);
        glowing = glowing || !states[size_t(n - 1)]->renderer.dark() || shared.card(n).drawing();
    }
    lastStep = now;
    const QString nowMessage = message();
    uint32_t nowShown = 0, textChanged = 0;
    for (int n = 1; n <= PeloxShm::Cards; ++n) {
        const QString text = isShown(n) ? describe(n, now) : QString();
        nowShown |= isShown(n) ? 1u << n : 0u;
        textChanged |= text != texts[size_t(n - 1)] ? 1u << n : 0u;
        texts[size_t(n - 1)] = text;
    }
    needsRepaint = needsRepaint || nowMessage != shownMessage || nowShown != shownCards;
    shownMessage = nowMessage;
    shownCards = nowShown;
    if (needsRepaint) {
        update();
    } else {
        for (const Place &place : places()) {
            if (textChanged & (1u << place.card))
                update(place.text);
        }
        if (glowing)
            updateChangedFields();
    }
    const int wanted = glowing ? ActiveMs : IdleMs;
    if (frameTimer.interval() != wanted)
        frameTimer.start(wanted);
}

// The beam's place follows from the time the frame began and the rate, by the card's clock, so
// the preview draws what the card drew since the last round, whatever the preview's own timing:
// a waiting frame takes over when its start comes, also when the program makes no call then.
void PreviewWindow::advanceCard(int n, int64_t now)
{
    CardState &s = *states[size_t(n - 1)];
    const auto &card = shared.card(n);
    if (card.opened) { // a card opened again starts afresh: no glow, no rate of before
        const int rating = s.view.rating();
        s = CardState {BeamRenderer(s.renderer.pixels())};
        s.renderer.setShowBlanked(showBlanked->isChecked());
        s.view.setRating(rating);
    }
    const double dt = lastStep ? double(now - lastStep) / 1e9 : 0.0;
    s.renderer.decay(dt);
    if (card.view.lastNewFrame >= 0) {
        const PeloxShm::FrameView &newest
            = card.view.waitingFull ? card.view.waiting : card.view.drawing;
        s.framesPerSecond.add(card.view.lastNewFrame, card.view.framesAccepted,
                              FrameRate::Kind(newest.count, newest.rate));
    }

    const SharedCards::Frame &frame = card.frameAt(now);
    if (!card.drawing() || !frame.readable) {
        s.serial = 0;
        return;
    }
    if (frame.view.serial != s.serial) {
        // The frame before ends where this one began: its last stretch is still drawn.
        if (s.points && s.serial != 0 && s.rate > 0) {
            const double end = double(frame.view.start - s.start) / 1e9 * s.rate;
            travel(s, s.drawnTo, end);
        }
        s.serial = frame.view.serial;
        s.start = frame.view.start;
        s.drawnTo = 0;
    }
    s.points = frame.points.data();
    s.count = frame.view.count;
    s.rate = frame.view.rate;
    const double reached = std::max(0.0, double(now - frame.view.start) / 1e9 * frame.view.rate);
    travel(s, s.drawnTo, reached);
    s.drawnTo = std::max(s.drawnTo, reached);
}

// The beam over points (from, to] of the card's frame, as the card's view draws it.
void PreviewWindow::travel(CardState &s, double from, double to)
{
    const ProjectorView::Drawn d = s.view.drawn(s.points, s.count, s.rate, s.serial);
    s.renderer.travel(d.points, d.count, d.rate, from * d.scale, to * d.scale);
}

void PreviewWindow::setRating(int card, int rating)
{
    for (int n = 1; n <= PeloxShm::Cards; ++n) {
        if (card == 0 || card == n)
            states[size_t(n - 1)]->view.setRating(rating);
    }
    if (card == 0)
        viewChoice->showRating(rating);
    needsRepaint = true;
}

int PreviewWindow::rating(int card) const
{
    return states[size_t(card - 1)]->view.rating();
}

// A field's context menu: what that card alone shows.
void PreviewWindow::contextMenuEvent(QContextMenuEvent *event)
{
    for (const Place &place : places()) {
        if (!place.field.contains(event->pos()))
            continue;
        QMenu menu(this);
        const int card = place.card;
        ViewChoice::FillMenu(&menu, card, rating(card),
                             [this, card](int chosen) { setRating(card, chosen); });
        menu.exec(event->globalPos());
        return;
    }
}

// The rating of the scanners whose path the field shows, in its upper left corner.
void PreviewWindow::paintViewName(QPainter &painter, const QRect &field, int card) const
{
    const QString name = states[size_t(card - 1)]->view.name();
    if (name.isEmpty())
        return;
    painter.setPen(QColor(170, 170, 170));
    painter.drawText(field.adjusted(Margin / 2, Margin / 4, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                     name);
}

int PreviewWindow::visibleCards() const
{
    int n = 0;
    for (int i = 1; i <= PeloxShm::Cards; ++i)
        n += isShown(i);
    return n;
}

// The grid for the cards shown, in the largest font at which every text keeps its room and the
// fields are still fields; where no font leaves them that much, the largest at which the texts
// fit at all.
void PreviewWindow::layOut()
{
    const int cards = std::max(1, visibleCards());
    if (cards == gridCards)
        return;
    gridCards = cards;
    const QRect area = rect().adjusted(Margin, TopMargin, -Margin, -Margin);
    const int largest = std::min(LargestTextPixels, QFontInfo(this->font()).pixelSize());
    QFont font = this->font();
    bool found = false;
    for (const int leastField : {GoodField, CardGrid::LeastField}) {
        for (int pixels = largest; !found && pixels >= SmallestTextPixels; --pixels) {
            font.setPixelSize(pixels);
            grid = CardGrid::For(cards, area, textRoom(font));
            found = grid.textsFit && grid.field >= leastField;
        }
    }
    // Shown as rendered, never scaled: scaling the image costs more than rendering it.
    grid.field = std::min(grid.field, FieldPixels);
    cardFont = font;
    fitRenderers();
    needsRepaint = true;
}

// Each field is rendered at the size it is shown, so that ten small fields cost what their
// pixels cost, not ten large ones.
void PreviewWindow::fitRenderers()
{
    const int pixels = grid.field;
    for (auto &s : states) {
        if (s->renderer.pixels() != pixels) {
            s->renderer = BeamRenderer(pixels);
            s->renderer.setShowBlanked(showBlanked->isChecked());
        }
    }
}

QList<PreviewWindow::Place> PreviewWindow::places() const
{
    QList<Place> result;
    if (!shownMessage.isEmpty())
        return result;
    for (int n = 1; n <= PeloxShm::Cards; ++n) {
        if (isShown(n)) {
            const int index = int(result.size());
            result.append({n, grid.fieldRect(index), grid.textRect(index)});
        }
    }
    return result;
}

// Only the part of each field whose pixels changed.
void PreviewWindow::updateChangedFields()
{
    for (const Place &place : places()) {
        const QRect changed = states[size_t(place.card - 1)]->renderer.changedArea();
        if (!changed.isEmpty())
            update(changed.translated(place.field.topLeft()));
    }
}

QString PreviewWindow::cardText(int n) const
{
    return texts[size_t(n - 1)];
}

QString PreviewWindow::describe(int n, int64_t now) const
{
    const auto &card = shared.card(n);
    const CardState &s = *states[size_t(n - 1)];
    const QLocale locale;
    const SharedCards::Frame &frame = card.frameAt(now);
    const QString line1 = QStringLiteral("Karte %1: %2").arg(n).arg(stateText(card.view.state));
    QString line2 = QStringLiteral("Prozess %1").arg(card.holder);
    const bool allDark = card.drawing() && frame.readable
        && BeamRenderer::allDark(frame.points.data(), frame.view.count);
    if (allDark && !showBlanked->isChecked())
        line2 += QStringLiteral(", alle Punkte dunkel");
    const QString line3 = frame.readable
        ? QStringLiteral("%1 Punkte/Bild, %2 Punkte/s").arg(frame.view.count).arg(frame.view.rate)
        : QStringLiteral("Bild unlesbar");
    // Unknown while the frames change their kind: a mean over several kinds would be untrue.
    const QString line4
        = (s.framesPerSecond.known() ? locale.toString(s.framesPerSecond.perSecond(now), 'f', 1)
                                     : QStringLiteral("–"))
        + QStringLiteral(" Bilder/s empfangen");
    QString since = QStringLiteral("–");
    if (card.view.lastNewFrame >= 0)
        since = locale.toString(double(now - card.view.lastNewFrame) / 1e9, 'f', 1)
            + QStringLiteral(" s");
    const QString line5 = QStringLiteral("letztes neues Bild vor %1").arg(since);
    QStringList lines {line1, line2, line3, line4, line5};
    if (allDark)
        lines << ColourZeroHint;
    return lines.join('\n');
}

// What the window says instead of showing cards; empty while it shows them.
QString PreviewWindow::message() const
{
    // The block is made at a program's first search; one left by a program that ended is stale.
    if (!shared.available() || !shared.programRunning())
        return QStringLiteral("Warte auf ein Programm, das die simulierten Karten öffnet …");
    if (visibleCards() == 0)
        return QStringLiteral("Keine Karte offen.");
    return QString();
}

QRect PreviewWindow::messageRect() const
{
    return rect().adjusted(Margin, TopMargin, -Margin, -Margin);
}

bool PreviewWindow::isShown(int n) const
{
    return shared.card(n).holder != 0 && shared.card(n).view.state != PELOX_SIM_CLOSED;
}

void PreviewWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    gridCards = -1; // a new grid on the next round
    layOut();
}

// Paints what the last round measured: its texts, and each field's light as of now.
void PreviewWindow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    needsRepaint = false;
    if (!shownMessage.isEmpty()) {
        painter.drawText(messageRect(), Qt::AlignCenter | Qt::TextWordWrap, shownMessage);
        return;
    }
    painter.setFont(cardFont);
    for (const Place &place : places()) {
        if (event->region().intersects(place.field)) {
            painter.drawImage(place.field, states[size_t(place.card - 1)]->renderer.image());
            painter.setPen(QColor(70, 70, 70));
            painter.drawRect(place.field.adjusted(0, 0, -1, -1));
            paintViewName(painter, place.field, place.card);
        }
        if (event->region().intersects(place.text)) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(place.text, Qt::AlignLeft | Qt::AlignTop,
                             texts[size_t(place.card - 1)]);
        }
    }
}
