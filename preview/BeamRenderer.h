#pragma once

// Draws a card's beam as it would look on a wall: the path from point to point in the points'
// colour, with an afterglow that decays exponentially. Light is beam time: each move gets the
// time the card spends on it (1 / rate), spread over its length, so a long fast move is dimmer
// than a short one and a point the beam rests on glows as a dot. Moves with all colours 0 are
// blanked: hidden, or shown dim when asked for.
//
// X runs to the right and Y up, 0..65535 on both axes, on a square field of size x size pixels.
//
// Only the pixels that hold light are faded and converted, and only the part of the field whose
// pixels changed is handed out for repainting: a line lights a few hundred of the field's pixels,
// and fading and converting all of them on every round cost most of a preview's time.

#include "pelox.h"

#include <QImage>
#include <QRect>

#include <vector>

class BeamRenderer
{
public:
    static constexpr double AfterglowSeconds = 0.05;

    explicit BeamRenderer(int size);

    void setShowBlanked(bool show) { showBlanked = show; }

    // Lets the glow fade for dt seconds.
    void decay(double dtSeconds);
    // Adds the light of the beam passing points (from, to] of the frame, counted from the start
    // of the frame's first pass (so to - from may span several passes).
    void travel(const FramePoint *points, int count, int rate, double from, double to);

    // The field as it glows now; brought up to date where light was added or faded.
    const QImage &image() const;
    // The pixels whose colour changed since the last image(), as a rectangle; empty when none.
    QRect changedArea() const { return changed; }
    // True when nothing glows enough to be seen: fading it and drawing it changes nothing.
    bool dark() const { return peak * Gain * ToneSteps < 1; }
    int pixels() const { return size; }
    static bool allDark(const FramePoint *points, int count);

    // Brightness for accumulated beam time: a pixel lit for a fiftieth of the afterglow is near
    // full.
    static constexpr float Gain = 16000.0f;
    static constexpr int ToneSteps = 128; // tone table entries per unit of energy * Gain

private:
    void addMove(const FramePoint &a, const FramePoint &b, double seconds);
    void addLight(int x, int y, float r, float g, float b);
    void markChanged(int pixel);
    void clear();

    int size;
    bool showBlanked = false;
    std::vector<float> energy; // beam seconds per pixel, red, green, blue
    std::vector<int32_t> lit; // the pixels that hold light, in no order
    std::vector<uint8_t> listed; // per pixel: 1 while it is in lit
    float peak = 0; // at least the brightest channel of any pixel
    mutable std::vector<int32_t> faded; // pixels that lost their light since the last image()
    mutable QImage cached;
    mutable QRect changed; // in pixels of the field
    mutable bool whole = true; // the image must be made anew, every pixel
};
