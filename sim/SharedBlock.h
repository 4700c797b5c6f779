#pragma once

// The shared block of this process's simulated cards (PeloxShm.h): made, or opened when it is
// this user's own and of this layout, once per process, and read-locked for as long as the
// process lives; card n's lock on it keeps the card for this process, and the last process to
// end removes it (on Windows the block's file stays for the next run). Without a block
// (PELOX_SIM_SHM=off, or one that is not ours, said once on standard error) the cards work the
// same, unseen, and a card is not kept from other processes.

#include "PeloxShm.h"

#include <cstdint>
#include <string>

class SharedBlock
{
public:
    // The block of this name; "off": none.
    explicit SharedBlock(std::string name);
    // Removes the block when no other process uses it; the library keeps its block until the
    // process ends.
    ~SharedBlock();
    SharedBlock(const SharedBlock &) = delete;
    SharedBlock &operator=(const SharedBlock &) = delete;

    // Where card n is published: cards 1..PeloxShm::Cards, while there is a block.
    PeloxShm::CardSlot *slot(int32_t n) const;
    // Card n for this process alone; false when another process has it open.
    bool claim(int32_t n);
    void release(int32_t n);

private:
    std::string name;
    PeloxShm::Block *block = nullptr;
#if defined(_WIN32)
    void *file = nullptr; // the block's file (a HANDLE), kept open: the card locks live on it
#else
    int fd = -1; // kept open: the card locks live on it
#endif
};
