#include "PreviewWindow.h"

#include "MonotonicClock.h"
#include "PeloxSim.h"

#include <QCheckBox>
#include <QLocale>
#include <QPainter>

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
    });
    resize(2 * FieldPixels + 3 * Margin, FieldPixels + 120);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(24, 24, 24));
    dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
    setPalette(dark);
    setAutoFillBackground(true);

    frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer, &QTimer::timeout, this, &PreviewWindow::step);
    frameTimer.start(16); // about the display's 60 frames per second
}

void PreviewWindow::step()
{
    shared.refresh();
    const int64_t now = MonotonicNs();
    for (int n = 1; n <= PeloxShm::Cards; ++n)
        advanceCard(n, now);
    lastStep = now;
    update();
}

// The beam's place follows from the time the frame began and the rate, so the preview draws
// what the card drew since the last round, whatever the preview's own timing.
void PreviewWindow::advanceCard(int n, int64_t now)
{
    CardState &s = *states[size_t(n - 1)];
    const auto &card = shared.card(n);
    const double dt = lastStep ? double(now - lastStep) / 1e9 : 0.0;
    s.renderer.decay(dt);

    if (now - s.sampleAt >= 1000000000) {
        s.framesPerSecond = s.sampleAt
            ? double(card.view.framesAccepted - s.framesAtSample) / (double(now - s.sampleAt) / 1e9)
            : 0.0;
        s.framesAtSample = card.view.framesAccepted;
        s.sampleAt = now;
    }
    if (card.view.state != PELOX_SIM_DRAWING || !shared.writerAlive())
        return;
    const double reached = double(now - card.view.frameSince) / 1e9 * card.view.rate;
    if (card.view.frameSerial != s.serial) {
        s.serial = card.view.frameSerial;
        s.drawnTo = 0;
    }
    s.renderer.travel(card.points.data(), card.view.count, card.view.rate, s.drawnTo, reached);
    s.drawnTo = std::max(s.drawnTo, reached);
}

int PreviewWindow::visibleCards() const
{
    int n = 0;
    for (int i = 1; i <= PeloxShm::Cards; ++i)
        n += shared.card(i).view.state != PELOX_SIM_CLOSED;
    return n;
}

QString PreviewWindow::describe(int n, int64_t now) const
{
    const auto &card = shared.card(n);
    const CardState &s = *states[size_t(n - 1)];
    const QLocale locale;
    QString line1 = QStringLiteral("Karte %1: %2").arg(n).arg(stateText(card.view.state));
    if (card.view.state == PELOX_SIM_DRAWING && !showBlanked->isChecked()
        && BeamRenderer::allDark(card.points.data(), card.view.count)) {
        line1 += QStringLiteral(", alle Punkte dunkel");
    }
    const QString line2
        = QStringLiteral("%1 Punkte/Bild, %2 Punkte/s").arg(card.view.count).arg(card.view.rate);
    QString since = QStringLiteral("–");
    if (card.view.lastNewFrame >= 0)
        since = locale.toString(double(now - card.view.lastNewFrame) / 1e9, 'f', 1)
            + QStringLiteral(" s");
    const QString line3
        = QStringLiteral("%1 Bilder/s empfangen").arg(locale.toString(s.framesPerSecond, 'f', 1));
    const QString line4 = QStringLiteral("letztes neues Bild vor %1").arg(since);
    return line1 + '\n' + line2 + '\n' + line3 + '\n' + line4;
}

void PreviewWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int top = showBlanked->geometry().bottom() + Margin;
    if (!shared.available() || !shared.writerAlive()) {
        painter.drawText(rect().adjusted(Margin, top, -Margin, -Margin), Qt::AlignCenter,
                         shared.available() ? QStringLiteral(
                             "Das Programm mit den simulierten Karten läuft nicht.")
                                            : QStringLiteral("Warte auf die simulierten Karten …"));
        return;
    }
    const int shown = visibleCards();
    if (shown == 0) {
        painter.drawText(rect().adjusted(Margin, top, -Margin, -Margin), Qt::AlignCenter,
                         QStringLiteral("Keine Karte offen."));
        return;
    }
    const int columns = int(std::ceil(std::sqrt(double(shown))));
    const int rows = (shown + columns - 1) / columns;
    const int textHeight = TextLines * fontMetrics().lineSpacing() + 4;
    const int cellWidth = (width() - Margin) / columns - Margin;
    const int cellHeight = (height() - top) / rows - Margin;
    const int field = std::max(16, std::min(cellWidth, cellHeight - textHeight));
    const int64_t now = MonotonicNs();
    int index = 0;
    for (int n = 1; n <= PeloxShm::Cards; ++n) {
        if (shared.card(n).view.state == PELOX_SIM_CLOSED)
            continue;
        const int x = Margin + (index % columns) * (cellWidth + Margin);
        const int y = top + (index / columns) * (cellHeight + Margin);
        const QRect target(x, y, field, field);
        painter.drawImage(target, states[size_t(n - 1)]->renderer.image());
        painter.setPen(QColor(70, 70, 70));
        painter.drawRect(target.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(x, y + field + 2, cellWidth, textHeight), Qt::AlignLeft,
                         describe(n, now));
        ++index;
    }
}
