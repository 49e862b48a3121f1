// Fast single-precision math shared by every DSP module.
//
// Reciprocal, tangent, power of two, decibel gain and square root, each a fixed sequence of
// 32-bit float and integer operations on the IEEE-754 bit pattern: a bit-level first guess,
// then a fixed number of Newton steps or a short polynomial. No tables, no loops, no state,
// no allocation and no libm. Every float operation is rounded on its own in the order written
// (build with -ffp-contract=off), so results are defined to the last bit on every compiler and
// CPU. Integer steps wrap modulo 2^32 (unsigned arithmetic only).
//
// Domains the callers respect: recip takes finite normal non-zero values; tan takes
// 0 <= a < pi/2 (callers clamp to 1.5676547); exp2 takes x < 128. Outside them the results are
// meaningless but never trap.
//
// engine/plugin_frame.h runs recip, abs, trunc, floor, sin_turns and tan lane by lane
// (plugin_frame_recip and so on), with the same operations in the same order: a change here goes
// there too, and tests/engine/test_frame_equivalence.cpp fails on any difference of a bit.
#pragma once

#include <bit>
#include <cstdint>

static inline uint32_t vd_bits(float x)
{
    return std::bit_cast<uint32_t>(x);
}
static inline float vd_float(uint32_t b)
{
    return std::bit_cast<float>(b);
}

// Named by bit pattern so that no decimal literal can round to a neighbour.
inline constexpr float VD_PI = std::bit_cast<float>(0x40490FDBu);              // 3.1415927
inline constexpr float VD_HALF_PI = std::bit_cast<float>(0x3FC90FDBu);         // 1.5707964
inline constexpr float VD_INV_TWO_PI = std::bit_cast<float>(0x3E22F983u);      // 0.15915494
inline constexpr float VD_SIN_C3 = std::bit_cast<float>(0xBDE2CB8Fu);          // -0.11073982
inline constexpr float VD_SIN_C2 = std::bit_cast<float>(0xBD6B0CE4u);          // -0.05738534
inline constexpr float VD_EXP2_C3 = std::bit_cast<float>(0x3DA2B23Fu);         // 0.07944154
inline constexpr float VD_EXP2_C2 = std::bit_cast<float>(0x3E68DE81u);         // 0.22741129
inline constexpr float VD_EXP2_C1 = std::bit_cast<float>(0x3F317218u);         // 0.6931472
inline constexpr float VD_LOG2_10_OVER_20 = std::bit_cast<float>(0x3E2A152Du); // 0.1660964
inline constexpr float VD_MIN_NORMAL = std::bit_cast<float>(0x00800000u);      // 2^-126

static inline float vd_fast_abs(float x)
{
    return vd_float(vd_bits(x) & 0x7FFFFFFFu);
}
static inline bool vd_sign_bit(float x)
{
    return (vd_bits(x) & 0x80000000u) != 0u;
}

// 1/x: magic first guess, then exactly two Newton steps.
static inline float vd_fast_recip(float x)
{
    float r = vd_float(0x7EF0E840u - vd_bits(x));
    r = (r + r) - (x * r) * r;
    r = (r + r) - (x * r) * r;
    return r;
}

// x rounded toward zero by masking the fraction bits below the binary point. |x| < 1 gives a
// zero with the sign of x; |x| >= 2^23, infinities and NaN come back unchanged.
static inline float vd_fast_trunc(float x)
{
    const uint32_t u = vd_bits(x);
    const int32_t e = static_cast<int32_t>((u >> 23) & 0xFFu);
    int32_t n = 150 - e;
    n = n < 0 ? 0 : (n > 23 ? 23 : n);
    uint32_t mask = e < 127 ? 0x80000000u : 0xFFFFFFFFu;
    mask = (mask >> n) << n;
    return vd_float(u & mask);
}

// Largest integer not above x; keeps -0 as -0.
static inline float vd_fast_floor(float x)
{
    const float t = vd_fast_trunc(x);
    if (vd_sign_bit(x - t) && vd_sign_bit(x))
    {
        return t - 1.0f;
    }
    return t;
}

// sin(2*pi*x), x in turns: fold to a quarter wave, then a cubic exact at 0 and pi/2.
static inline float vd_fast_sin_turns(float x)
{
    const float f = x - vd_fast_floor(x);
    const float u = (f + f) + -1.0f;
    const float s = vd_sign_bit(u) ? 1.0f : -1.0f;
    float v = vd_fast_abs(u);
    v = (v + v) + -1.0f;
    v = vd_fast_abs(v);
    const float y = v * -VD_HALF_PI + VD_HALF_PI;
    const float p = (y * VD_SIN_C3 + VD_SIN_C2) * (y * y) + y;
    return p * s;
}

static inline float vd_fast_cos_turns(float x)
{
    return vd_fast_sin_turns(x + 0.25f);
}

// tan(a), a in radians, 0 <= a < pi/2. No clamp here: callers keep a below pi/2.
static inline float vd_fast_tan(float a)
{
    const float x = a * VD_INV_TWO_PI;
    return vd_fast_recip(vd_fast_cos_turns(x)) * vd_fast_sin_turns(x);
}

// 2^x for x < 128: exponent from the integer part, cubic for the fraction.
static inline float vd_fast_exp2(float x)
{
    // The first test also sends NaN to 0; the second keeps the float-to-int conversion below
    // defined for inputs outside the domain (they have no meaningful result anyway).
    if (!(x >= -126.0f))
    {
        return 0.0f;
    }
    if (!(x < 128.0f))
    {
        return vd_float(0x7F800000u);
    }
    int32_t c = static_cast<int32_t>(x);
    if (vd_sign_bit(x))
    {
        c -= 1;
    }
    const float e = vd_float(static_cast<uint32_t>(c + 127) << 23);
    const float d = x - static_cast<float>(c);
    return ((VD_EXP2_C3 * d + VD_EXP2_C2) * d + VD_EXP2_C1) * (d * e) + e;
}

// 10^(dB/20).
static inline float vd_fast_db_gain(float db)
{
    return vd_fast_exp2(db * VD_LOG2_10_OVER_20);
}

// Square root; 0 for zero, negatives and denormals. The argument is scaled by 2^64 or 2^-64
// at the ends of the range so that the reciprocal stays in its domain, and half of that
// scaling is undone at the end.
static inline float vd_fast_sqrt(float x)
{
    if (x < VD_MIN_NORMAL)
    {
        return 0.0f;
    }
    const uint32_t u = vd_bits(x);
    const uint32_t s = (u >> 26) & 0x38u;
    const uint32_t a = (0x200000E0u << s) & 0xE0000000u;
    const uint32_t e = u + a;
    float f = vd_float((((e - 0x3F82A127u) >> 1) + 0x3F7D8FC7u) & 0x7FFFFFFFu);
    const float g = vd_fast_recip(vd_float(e)) * -0.5f;
    f = ((g * f) * f + 0.5f) * f + f;
    f = ((g * f) * f + 0.5f) * f + f;
    const uint32_t b = (0x100000F0u << s) & 0xF0000000u;
    return vd_float(vd_bits(f) - b);
}
