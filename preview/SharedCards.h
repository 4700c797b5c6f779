#pragma once

// The preview's read-only view of the block the simulated cards publish. It maps the block when
// it appears (the preview may start before the program) and copies each card's slot without ever
// blocking the card: a slot caught mid-update is read again on the next round.

#include "PeloxShm.h"

#include <string>
#include <vector>

class SharedCards
{
public:
    struct Card
    {
        PeloxShm::CardView view;
        std::vector<FramePoint> points; // the frame being drawn, view.count of them
        bool newFrame = false; // points changed in the last refresh
    };

    explicit SharedCards(std::string name = PeloxShm::DefaultName());
    ~SharedCards();
    SharedCards(const SharedCards &) = delete;
    SharedCards &operator=(const SharedCards &) = delete;

    // Maps the block if needed and copies every slot that can be read whole now.
    void refresh();

    bool available() const { return block != nullptr; }
    bool writerAlive() const;
    const Card &card(int n) const { return cards[size_t(n - 1)]; } // n = 1..10

private:
    void tryMap();

    std::string name;
    const PeloxShm::Block *block = nullptr;
    std::vector<Card> cards;
};
