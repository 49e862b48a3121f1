// The real-time tests' random numbers: a small xorshift generator, the same sequence on every
// platform and compiler, that never allocates or calls the system.
#pragma once

#include <cstdint>

// Deterministic pseudo-random numbers (no allocation, no locks, same on every platform).
struct rtRandom
{
    uint64_t state;

    explicit rtRandom(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 16);
    }
    // 0 .. n - 1
    uint32_t below(uint32_t n) { return n == 0 ? 0 : next() % n; }
    // [lo, hi)
    double uniform(double lo, double hi)
    {
        return lo + (hi - lo) * (static_cast<double>(next()) / 4294967296.0);
    }
};
