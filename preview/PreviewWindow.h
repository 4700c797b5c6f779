#pragma once

// preview: pelox-vorschau, what the simulated cards draw, read from their shared block.
//
// The preview's window: every open simulated card as a projector would show it, with the card's
// number, state, the process that holds it, points per frame, points per second, frames per
// second received and the time since its last new frame. It follows the cards by their own
// clock, 60 times a second while anything glows; while nothing does, it only looks for changes.

#include "BeamRenderer.h"
#include "SharedCards.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;

class PreviewWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget *parent = nullptr);

    // One round: read the cards, advance each beam to now. Public for the benchmark.
    void step();
    int visibleCards() const;
    // The grid that gives each of `cards` fields the most room in the window: columns, rows and
    // the field's side in pixels.
    struct Grid
    {
        int columns = 1, rows = 1, field = 16;
    };
    Grid gridFor(int cards) const;
    bool repaintPending() const { return needsRepaint; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct CardState
    {
        BeamRenderer renderer {FieldPixels};
        uint32_t serial = 0; // the frame the beam is on
        const FramePoint *points = nullptr;
        int count = 0, rate = 0;
        int64_t start = 0; // when the frame began, by the card's clock
        double drawnTo = 0; // points since the frame began, already lit
        int64_t framesAtSample = 0;
        int64_t sampleAt = 0;
        double framesPerSecond = 0;
    };
    static constexpr int FieldPixels = 384; // the most a field is rendered at; larger is scaled
    static constexpr int TopMargin = 36; // the check box above the fields

    void advanceCard(int n, int64_t now);
    QString describe(int n, int64_t now) const;
    QString texts(int64_t now) const;
    QString message() const;
    bool isShown(int n) const;
    void fitRenderers();

    SharedCards shared;
    std::vector<std::unique_ptr<CardState>> states;
    QCheckBox *showBlanked = nullptr;
    QTimer frameTimer;
    int64_t lastStep = 0;
    QString shownTexts; // the texts of the last repaint
    bool needsRepaint = true;
};
