#include "PreviewWindow.h"

#include "MonotonicClock.h"
#include "PeloxSim.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QScreen>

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

constexpr int Margin = 8;
constexpr int TextLines = 4;
constexpr int ActiveMs = 16; // about the display's 60 frames per second
constexpr int IdleMs = 160; // while nothing glows: only looking for changes
constexpr int ProgramWindowWidth = 600; // the program's window and its frame, left of the preview

} // namespace

PreviewWindow::PreviewWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Pelox Vorschau"));
    for (int i = 0; i < PeloxShm::Cards; ++i)
        states.push_back(std::make_unique<CardState>());
    showBlanked = new QCheckBox(QStringLiteral("Dunkle Wege zeigen"), this);
    showBlanked->move(Margin, Margin);
    connect(showBlanked, &QCheckBox::toggled, this, [this](bool on) {
        for (auto &s : states)
            s->renderer.setShowBlanked(on);
        needsRepaint = true;
    });
    // Beside the program's window, which the window system usually places at the top left.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int left = screen.left() + ProgramWindowWidth;
    resize(std::max(420, std::min(2 * FieldPixels + 3 * Margin, screen.right() - left)),
           std::min(FieldPixels + 120, screen.height()));
    move(left, screen.top());
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(24, 24, 24));
    dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
    setPalette(dark);
    setAutoFillBackground(true);

    frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer, &QTimer::timeout, this, &PreviewWindow::step);
    frameTimer.start(ActiveMs);
}

// One round: read, advance every beam to now, and repaint only when something glows or a text
// changed. With nothing drawing or glowing the rounds come ten times slower.
void PreviewWindow::step()
{
    shared.refresh();
    fitRenderers();
    const int64_t now = MonotonicNs();
    bool glowing = false;
    for (int n = 1; n <= PeloxShm::Cards; ++n) {
        advanceCard(n, now);
        glowing = glowing || !states[size_t(n - 1)]->renderer.dark() || shared.card(n).drawing();
    }
    lastStep = now;
    const QString now_texts = texts(now);
    if (glowing || now_texts != shownTexts || needsRepaint) {
        needsRepaint = true;
        update();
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
        s = CardState {BeamRenderer(s.renderer.pixels())};
        s.renderer.setShowBlanked(showBlanked->isChecked());
    }
    const double dt = lastStep ? double(now - lastStep) / 1e9 : 0.0;
    s.renderer.decay(dt);

    if (now - s.sampleAt >= 1000000000) {
        s.framesPerSecond = s.sampleAt
            ? double(card.view.framesAccepted - s.framesAtSample) / (double(now - s.sampleAt) / 1e9)
            : 0.0;
        s.framesAtSample = card.view.framesAccepted;
        s.sampleAt = now;
    }
    if (!card.drawing()) {
        s.serial = 0;
        return;
    }
    const SharedCards::Frame &frame = card.frameAt(now);
    if (frame.view.serial != s.serial) {
        // The frame before ends where this one began: its last stretch is still drawn.
        if (s.points && s.serial != 0 && s.rate > 0) {
            const double end = double(frame.view.start - s.start) / 1e9 * s.rate;
            s.renderer.travel(s.points, s.count, s.rate, s.drawnTo, end);
        }
        s.serial = frame.view.serial;
        s.start = frame.view.start;
        s.drawnTo = 0;
    }
    s.points = frame.points.data();
    s.count = frame.view.count;
    s.rate = frame.view.rate;
    const double reached = std::max(0.0, double(now - frame.view.start) / 1e9 * frame.view.rate);
    s.renderer.travel(s.points, s.count, s.rate, s.drawnTo, reached);
    s.drawnTo = std::max(s.drawnTo, reached);
}

int PreviewWindow::visibleCards() const
{
    int n = 0;
    for (int i = 1; i <= PeloxShm::Cards; ++i)
        n += isShown(i);
    return n;
}

PreviewWindow::Grid PreviewWindow::gridFor(int cards) const
{
    Grid best;
    const int textHeight = TextLines * fontMetrics().lineSpacing() + 4;
    for (int columns = 1; columns <= std::max(1, cards); ++columns) {
        const int rows = (cards + columns - 1) / columns;
        const int cellWidth = (width() - Margin) / columns - Margin;
        const int cellHeight = (height() - TopMargin) / rows - Margin - textHeight;
        const int field = std::max(16, std::min(cellWidth, cellHeight));
        if (field > best.field)
            best = {columns, rows, field};
    }
    return best;
}

// Each field is rendered at the size it is shown (up to FieldPixels), so that ten small fields
// cost what their pixels cost, not ten large ones.
void PreviewWindow::fitRenderers()
{
    const int pixels = std::min(FieldPixels, gridFor(std::max(1, visibleCards())).field);
    for (auto &s : states) {
        if (s->renderer.pixels() != pixels) {
            s->renderer = BeamRenderer(pixels);
            s->renderer.setShowBlanked(showBlanked->isChecked());
        }
    }
}

QString PreviewWindow::describe(int n, int64_t now) const
{
    const auto &card = shared.card(n);
    const CardState &s = *states[size_t(n - 1)];
    const QLocale locale;
    const SharedCards::Frame &frame = card.frameAt(now);
    QString line1 = QStringLiteral("Karte %1: %2, Prozess %3")
                        .arg(n)
                        .arg(stateText(card.view.state))
                        .arg(card.holder);
    if (card.drawing() && !showBlanked->isChecked()
        && BeamRenderer::allDark(frame.points.data(), frame.view.count)) {
        line1 += QStringLiteral(", alle Punkte dunkel");
    }
    const QString line2
        = QStringLiteral("%1 Punkte/Bild, %2 Punkte/s").arg(frame.view.count).arg(frame.view.rate);
    QString since = QStringLiteral("–");
    if (card.view.lastNewFrame >= 0)
        since = locale.toString(double(now - card.view.lastNewFrame) / 1e9, 'f', 1)
            + QStringLiteral(" s");
    const QString line3
        = QStringLiteral("%1 Bilder/s empfangen").arg(locale.toString(s.framesPerSecond, 'f', 1));
    const QString line4 = QStringLiteral("letztes neues Bild vor %1").arg(since);
    return line1 + '\n' + line2 + '\n' + line3 + '\n' + line4;
}

// What the window says instead of showing cards; empty while it shows them.
QString PreviewWindow::message() const
{
    if (!shared.available())
        return QStringLiteral("Warte auf die simulierten Karten …");
    if (!shared.programRunning())
        return QStringLiteral("Das Programm mit den simulierten Karten läuft nicht.");
    if (visibleCards() == 0)
        return QStringLiteral("Keine Karte offen.");
    return QString();
}

bool PreviewWindow::isShown(int n) const
{
    return shared.card(n).holder != 0 && shared.card(n).view.state != PELOX_SIM_CLOSED;
}

// Every text the window shows now, to tell whether a repaint would change any.
QString PreviewWindow::texts(int64_t now) const
{
    QString all = message();
    for (int n = 1; all.isEmpty() && n <= PeloxShm::Cards; ++n) {
        if (isShown(n))
            all += describe(n, now) + '\n';
    }
    return all;
}

void PreviewWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int64_t now = MonotonicNs();
    needsRepaint = false;
    const int top = TopMargin;
    shownTexts = message();
    if (!shownTexts.isEmpty()) {
        painter.drawText(rect().adjusted(Margin, top, -Margin, -Margin), Qt::AlignCenter,
                         shownTexts);
        return;
    }
    const Grid grid = gridFor(visibleCards());
    const int textHeight = TextLines * fontMetrics().lineSpacing() + 4;
    const int cellWidth = (width() - Margin) / grid.columns - Margin;
    int index = 0;
    for (int n = 1; n <= PeloxShm::Cards; ++n) {
        if (!isShown(n))
            continue;
        const int x = Margin + (index % grid.columns) * (cellWidth + Margin);
        const int y = top + (index / grid.columns) * (grid.field + textHeight + Margin);
        const QRect target(x, y, grid.field, grid.field);
        painter.drawImage(target, states[size_t(n - 1)]->renderer.image());
        painter.setPen(QColor(70, 70, 70));
        painter.drawRect(target.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::WindowText));
        const QString text = describe(n, now);
        painter.drawText(QRect(x, y + grid.field + 2, cellWidth, textHeight), Qt::AlignLeft, text);
        shownTexts += text + '\n';
        ++index;
    }
}
