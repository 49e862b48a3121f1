// Bit-pattern helpers shared by the tests: results are compared as patterns, never with a
// tolerance, so that a single changed rounding shows up.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

inline uint32_t bits_of(float x)
{
    return std::bit_cast<uint32_t>(x);
}
inline float float_of(uint32_t b)
{
    return std::bit_cast<float>(b);
}

inline std::string describe(float x)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g (0x%08X)", static_cast<double>(x), bits_of(x));
    return buf;
}

// Nearest float to a decimal that the tables print with 17 significant digits.
inline uint32_t bits_of_decimal(double d)
{
    return bits_of(static_cast<float>(d));
}

#define EXPECT_BITS(actual, expected_bits)                                                         \
    EXPECT_EQ(bits_of(actual), static_cast<uint32_t>(expected_bits))                               \
        << "got " << describe(actual) << ", want " << describe(float_of(expected_bits))
