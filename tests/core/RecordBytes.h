#pragma once

// A point record's 18 bytes as the card reads them, for the tests that check a figure byte for
// byte: X, Y little-endian, each colour in both bytes of its word, eight zero bytes.

#include "pelox.h"

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> expectedBytes(int x, int y, int r, int g, int b)
{
    return {uint8_t(x % 256),
            uint8_t(x / 256),
            uint8_t(y % 256),
            uint8_t(y / 256),
            uint8_t(r),
            uint8_t(r),
            uint8_t(g),
            uint8_t(g),
            uint8_t(b),
            uint8_t(b),
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0};
}

inline std::vector<uint8_t> bytesOf(const FramePoint &p)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(&p);
    return {bytes, bytes + sizeof p};
}
