#pragma once

// The seeded mutations of the fuzz runs: the same seed gives the same inputs, so that a fault a
// run finds is found again by running it with that seed.

#include <cstdint>
#include <limits>
#include <random>

class Mutator
{
public:
    explicit Mutator(uint64_t seed)
        : random(seed)
    { }

    // 0 .. n - 1, n > 0.
    uint64_t below(uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(random); }
    bool oneIn(uint64_t n) { return below(n) == 0; }

    // A value at an edge a reader must hold, or any.
    int32_t int32()
    {
        constexpr int32_t edges[] = {0,
                                     1,
                                     -1,
                                     20000,
                                     20001,
                                     20002,
                                     100000,
                                     100001,
                                     std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()};
        if (oneIn(4))
            return int32_t(uint32_t(random()));
        return edges[below(sizeof edges / sizeof edges[0])];
    }
    // A time near `now` (ns), at an edge of what a card writes, or any.
    int64_t time(int64_t now)
    {
        constexpr int64_t day = int64_t(24) * 3600 * 1000000000;
        switch (below(6)) {
        case 0:
            return std::numeric_limits<int64_t>::min();
        case 1:
            return std::numeric_limits<int64_t>::max();
        case 2:
            return now - int64_t(below(uint64_t(400) * day));
        case 3:
            return now + int64_t(below(uint64_t(3) * day));
        case 4:
            return -1;
        default:
            return int64_t(random());
        }
    }
    uint16_t uint16()
    {
        constexpr uint16_t edges[] = {0, 1, 2, 255, 256, 20001, 20002, 0x7FFF, 0x8000, 0xFFFF};
        if (oneIn(4))
            return uint16_t(random());
        return edges[below(sizeof edges / sizeof edges[0])];
    }
    uint8_t byte() { return uint8_t(random()); }

private:
    std::mt19937_64 random;
};
