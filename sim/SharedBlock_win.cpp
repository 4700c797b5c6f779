#include "SharedBlock.h"

#include <utility>

// Windows: no shared block yet, the simulated cards draw unseen.

SharedBlock::SharedBlock(std::string blockName)
    : name(std::move(blockName))
{ }

SharedBlock::~SharedBlock() = default;

PeloxShm::CardSlot *SharedBlock::slot(int32_t) const
{
    return nullptr;
}

bool SharedBlock::claim(int32_t)
{
    return true;
}

void SharedBlock::release(int32_t) { }
