#pragma once

// The preview's window: every open simulated card as a projector would show it, with the card's
// number, state, points per frame, points per second, frames per second received and the time
// since its last new frame. It follows cards as they open and close, 60 times a second.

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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct CardState
    {
        BeamRenderer renderer {FieldPixels};
        uint32_t serial = 0;
        double drawnTo = 0; // points since the frame began, already lit
        int64_t framesAtSample = 0;
        int64_t sampleAt = 0;
        double framesPerSecond = 0;
    };
    static constexpr int FieldPixels = 384;

    void advanceCard(int n, int64_t now);
    QString describe(int n, int64_t now) const;

    SharedCards shared;
    std::vector<std::unique_ptr<CardState>> states;
    QCheckBox *showBlanked = nullptr;
    QTimer frameTimer;
    int64_t lastStep = 0;
};
