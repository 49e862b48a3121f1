/*
 * Pins the fast math approximations at chosen points bit for bit, errors included, so a changed
 * rounding there fails even when the result is still close. Two sweeps then hold the square root
 * and the sine to the double-precision library functions within a tolerance. The tests share no
 * state, so their order does not matter.
 */
#include "bits.h"
#include "dsp/vd_fast_math.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{

struct Case
{
    float (*fn)(float);
    float input;
    // A pattern also tells the zeros apart: half a turn must give 0x80000000, which a float
    // comparison would accept as +0.
    uint32_t expected_bits;
    const char* what;
};

TEST(FastMath, ReferenceValues)
{
    // The approximation error is part of the expected value: 0x3F7FFF35 lies 203 steps of 2^-24
    // below 1, about 0.999988. recip(2) has the same mantissa with the exponent one lower.
    const Case cases[] = {
        {vd_fast_recip, 1.0f, 0x3F7FFF35u, "recip(1) is slightly below 1"},
        {vd_fast_recip, 2.0f, 0x3EFFFF35u, "recip(2)"},
        {vd_fast_tan, 1.5676547f, 0x439F2CA1u, "tan at the low-pass clamp, 318.34866"},
        {vd_fast_tan, 0.0f, 0x00000000u, "tan(0) is exactly 0"},
        {vd_fast_tan, VD_PI / 4.0f, 0x3F7FFFDFu, "tan(pi/4), the converter's prewarp"},
        {vd_fast_db_gain, 20.0f, 0x411FEB1Bu, "+20 dB is 9.9948988, not 10"},
        {vd_fast_db_gain, 10.0f, 0x404A4BAEu, "+10 dB, the Drive midpoint"},
        {vd_fast_db_gain, 0.0f, 0x3F800000u, "0 dB is exactly 1"},
        {vd_fast_exp2, 0.0f, 0x3F800000u, "2^0 exactly"},
        {vd_fast_exp2, 1.0f, 0x40000000u, "2^1 exactly"},
        {vd_fast_exp2, -1.0f, 0x3F000000u, "negative integer through d = 1"},
        {vd_fast_exp2, -126.0f, 0x00000000u, "-126 itself gives c = -127, e = 0"},
        {vd_fast_exp2, -126.5f, 0x00000000u, "below -126"},
        {vd_fast_exp2, -1000.0f, 0x00000000u, "far below -126"},
        {vd_fast_exp2, 9.5f, 0x4434E8DEu, "the peak filter's 9.5 octaves"},
        {vd_fast_sin_turns, 0.0f, 0x00000000u, "sin at 0 turns"},
        {vd_fast_sin_turns, 0.25f, 0x3F800000u, "sin at a quarter turn"},
        {vd_fast_sin_turns, 0.5f, 0x80000000u, "sin at half a turn is -0"},
        {vd_fast_sin_turns, 0.75f, 0xBF800000u, "sin at three quarters"},
        {vd_fast_sin_turns, 1.25f, 0x3F800000u, "whole turns fold away"},
        {vd_fast_cos_turns, 0.0f, 0x3F800000u, "cos at 0 turns"},
        {vd_fast_trunc, -0.7f, 0x80000000u, "trunc keeps the sign of a small negative"},
        {vd_fast_trunc, 2.75f, 0x40000000u, "trunc(2.75)"},
        {vd_fast_trunc, 8388609.0f, 0x4B000001u, "2^23 and above unchanged"},
        {vd_fast_floor, -0.7f, 0xBF800000u, "floor(-0.7)"},
        {vd_fast_floor, -2.0f, 0xC0000000u, "floor of a negative integer"},
        {vd_fast_floor, -0.0f, 0x80000000u, "floor(-0) stays -0"},
        {vd_fast_floor, 1.5f, 0x3F800000u, "floor(1.5)"},
        {vd_fast_sqrt, 1.0f, 0x3F800031u, "sqrt(1) slightly above 1"},
        {vd_fast_sqrt, 4.0f, 0x40000031u, "sqrt(4) slightly above 2"},
        {vd_fast_sqrt, 0.0f, 0x00000000u, "sqrt(0)"},
        {vd_fast_sqrt, -4.0f, 0x00000000u, "negative gives 0"},
        {vd_fast_sqrt, float_of(0x007FFFFFu), 0x00000000u, "largest denormal gives 0"},
    };
    for (const Case& c : cases)
    {
        // Names the failing row, since every row fails at the same source line.
        SCOPED_TRACE(c.what);
        EXPECT_BITS(c.fn(c.input), c.expected_bits);
    }
}

TEST(FastMath, TruncPassesInfinityAndNanThrough)
{
    // Both infinities and a NaN with a payload bit. They are compared as integers because a NaN
    // never equals itself as a float.
    for (uint32_t b : {0x7F800000u, 0xFF800000u, 0x7FC00001u})
    {
        EXPECT_EQ(bits_of(vd_fast_trunc(float_of(b))), b);
    }
}

// The scaling of the argument by 2^64 (small) or 2^-64 (large) must keep the result close to
// the true root across the whole normal range, including the switch points of that scaling.
TEST(FastMath, SqrtAcrossTheRange)
{
    for (int e = -126; e <= 127; e += 3)
    {
        const float x = std::ldexp(1.5f, e);
        if (!(x < 3.0e38f))
        {
            continue;
        }
        const double want = std::sqrt(static_cast<double>(x));
        const double got = static_cast<double>(vd_fast_sqrt(x));
        SCOPED_TRACE(e);
        // The ratio makes the tolerance relative, as the roots run from about 1e-19 to 1e19.
        EXPECT_NEAR(got / want, 1.0, 1e-4);
    }
}

TEST(FastMath, SinTurnsStaysNearTheSine)
{
    // Covers -4 to 4 turns, so negative arguments and whole turns are folded too. The tolerance is
    // absolute because the sine passes through zero.
    for (int i = -400; i <= 400; ++i)
    {
        const float x = static_cast<float>(i) * 0.01f;
        const double want = std::sin(2.0 * 3.141592653589793 * static_cast<double>(x));
        EXPECT_NEAR(static_cast<double>(vd_fast_sin_turns(x)), want, 0.012) << x;
    }
}

} // namespace
