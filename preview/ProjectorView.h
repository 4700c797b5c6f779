#pragma once

// What a card's field shows: the card's own points, as the card puts them out (the default), or
// what scanners of a given rating would draw of them (ScannerModel): the path their mirrors
// take, drawn by the same beam renderer at the same light per second. The path is worked out once
// per frame and kept while the card draws that frame.

#include "ScannerModel.h"
#include "pelox.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class ProjectorView
{
public:
    // Ratings are given in points per second; 0 is the card's own points.
    static constexpr int CardPoints = 0;
    // The ratings offered in the window; any other from LeastRating to MostRating is taken too.
    static constexpr int Offered[] = {12000, 20000, 30000, 40000};

    void setRating(int rating); // 0, or ScannerModel::LeastRating..MostRating
    int rating() const { return model ? model->rating() : CardPoints; }

    // "Scanner 30K" for a rating of 30000, "" for the card's own points.
    static QString Name(int rating);
    QString name() const { return Name(rating()); }

    // What the beam renderer is given for a frame of the card's: the frame itself, or the path
    // at `scale` positions per point, drawn at rate * scale.
    struct Drawn
    {
        const FramePoint *points = nullptr;
        int count = 0;
        int rate = 0;
        int scale = 1;
    };
    // serial tells frames apart: the path is worked out again only for another frame.
    Drawn drawn(const FramePoint *points, int count, int rate, uint32_t serial);

private:
    std::optional<ScannerModel> model;
    std::vector<FramePoint> path;
    // The frame the path is of.
    const FramePoint *pathPoints = nullptr;
    int pathCount = -1, pathRate = 0;
    uint32_t pathSerial = 0;
};
