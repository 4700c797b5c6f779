#pragma once

// preview: pelox-vorschau, what the simulated cards draw, read from their shared block.
//
// The preview's window: every open simulated card as a projector would show it, with the card's
// number, state, the process that holds it, points per frame, points per second, frames per
// second received and the time since its last new frame. It follows the cards by their own
// clock, 30 times a second while anything glows, and repaints only the part of a field whose
// light changed; while nothing glows, it only looks for changes.

#include "BeamRenderer.h"
#include "CardGrid.h"
#include "FrameRate.h"
#include "ProjectorView.h"
#include "SharedCards.h"

#include <QFont>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QPainter;
class ViewChoice;

class PreviewWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget *parent = nullptr);

    static constexpr QSize DefaultSize {792, 540};
    // Beside the program it takes a side with room for this much, where there is one; else the
    // side with the most room, down to the smallest size the window can be made.
    static constexpr QSize LeastSize {360, 240};
    static constexpr QSize SmallestSize {200, 150};

    // Puts the window beside the program's frame (in the screen's own pixels, see HighDpi) on
    // the same screen (see PlaceBeside), and keeps it there until the window system has framed
    // and placed it.
    void placeBeside(const QRect &programFrame);

    // One round: read the cards, advance each beam to now. Public for the benchmark.
    void step();
    int visibleCards() const;

    // Where each shown card's field and text stand, and in which font: for the tests that
    // measure the texts.
    struct Place
    {
        int card;
        QRect field;
        QRect text;
    };
    QList<Place> places() const;
    const QFont &textFont() const { return cardFont; }
    QString cardText(int n) const; // as the last round measured it
    // The longest text of each line a card can show: the room every cell must give.
    static QStringList longestLines();
    // What the window says instead of showing cards, as the last round found it (empty while
    // it shows them), and where it says it, broken into lines that fit.
    const QString &shownText() const { return shownMessage; }
    QRect messageRect() const;

    // What card n's field shows (ProjectorView): 0 the card's points, else the rating of the
    // scanners whose path it draws. card 0 sets every card's.
    void setRating(int card, int rating);
    int rating(int card) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct CardState
    {
        BeamRenderer renderer {FieldPixels};
        uint32_t serial = 0; // the frame the beam is on
        const FramePoint *points = nullptr;
        int count = 0, rate = 0;
        int64_t start = 0; // when the frame began, by the card's clock
        double drawnTo = 0; // points since the frame began, already lit
        FrameRate framesPerSecond {};
        ProjectorView view {};
    };
    static constexpr int FieldPixels = 384; // the largest field
    static constexpr int TopMargin = 36; // the check box above the fields

    void advanceCard(int n, int64_t now);
    void travel(CardState &s, double from, double to);
    void paintViewName(QPainter &painter, const QRect &field, int card) const;
    QString describe(int n, int64_t now) const;
    QString message() const;
    bool isShown(int n) const;
    void layOut();
    void fitRenderers();
    void updateChangedFields();
    void keepPlaced();

    SharedCards shared;
    std::vector<std::unique_ptr<CardState>> states;
    QCheckBox *showBlanked = nullptr;
    ViewChoice *viewChoice = nullptr;
    QTimer frameTimer;
    int64_t lastStep = 0;
    // Per card (index n - 1), as measured in the last round.
    std::vector<QString> texts = std::vector<QString>(PeloxShm::Cards);
    QString shownMessage;
    uint32_t shownCards = 0; // bit n: card n is shown
    bool needsRepaint = true;
    CardGrid grid;
    int gridCards = -1; // the number of cards the grid was made for
    QFont cardFont;
    QRect besideOf; // the program's frame to stand beside, in Qt's pixels of its screen
    QPointer<QScreen> besideScreen; // the screen the program's frame is on
    QTimer placing; // checks the frame until the window system has placed it
    int placingRounds = 0;
    int placedRounds = 0; // checks in a row that found the frame where it belongs
};
