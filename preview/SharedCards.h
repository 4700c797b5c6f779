#pragma once

// The preview's read-only view of the block the simulated cards publish. It maps the block when
// it appears (the preview may start before the program), copies each card's slot without ever
// blocking the card (a slot caught mid-update is read again on the next round), and tells which
// process holds each card. A slot whose card no process holds is shown closed, whatever it says:
// its program has ended. A block that is not this user's own, or of another layout, is not
// shown; why is said once on standard error.

#include "PeloxShm.h"

#include <string>
#include <vector>

class SharedCards
{
public:
    // A frame with its points, as copied. One whose count, rate or start no card writes (a
    // corrupt block, a faulty writer) is kept as no frame, with readable false.
    struct Frame
    {
        PeloxShm::FrameView view;
        std::vector<FramePoint> points;
        bool readable = true;
    };

    struct Card
    {
        PeloxShm::CardView view;
        Frame frames[2]; // drawing, waiting
        int holder = 0; // the process that has the card open; 0: none
        bool opened = false; // opened again, or by another process, in the last refresh
        // A slot that kept changing while it was read is read again after this many refreshes,
        // twice as many after each time in a row (at most MaxRest): the card keeps its last
        // good frame meanwhile, and a slot that never holds still costs next to nothing.
        int rest = 0;
        int restAfterFailure = 0;

        // The frame the card draws at the clock reading now (ns): the waiting one once its
        // start has come, else the drawing one.
        const Frame &frameAt(int64_t now) const
        {
            return view.waitingFull && now >= view.waiting.start ? frames[1] : frames[0];
        }
        bool drawing() const { return holder != 0 && view.state == 2 /* PELOX_SIM_DRAWING */; }
    };

    explicit SharedCards(std::string name = PeloxShm::DefaultName());
    ~SharedCards();
    SharedCards(const SharedCards &) = delete;
    SharedCards &operator=(const SharedCards &) = delete;

    // Maps the block if needed and copies every slot that can be read whole now. A symbolic
    // link, FIFO or device under the name is refused at once, never opened to wait on.
    void refresh();

    bool available() const { return block != nullptr; }
    // True while any program uses the block; a block left by ended programs is stale.
    bool programRunning() const;
    const Card &card(int n) const { return cards[size_t(n - 1)]; } // n = 1..10

private:
    void tryMap();
    void unmap();
    void refuse(const std::string &why);
    void refreshCard(int n, int64_t now);
    bool readCard(int n, const uint32_t known[2], PeloxShm::CardView &view, bool copied[2]);

    std::string name;
    const PeloxShm::Block *block = nullptr;
#if defined(_WIN32)
    HANDLE fd = INVALID_HANDLE_VALUE; // the block's file, kept: the card locks are read through it
#else
    int fd = -1;
#endif
    std::vector<Card> cards;
    std::vector<FramePoint> scratch[2]; // a copy is kept only when it read whole
    int64_t lastMapTry = 0;
    std::string refusal; // said once, until the block under the name changes
};
