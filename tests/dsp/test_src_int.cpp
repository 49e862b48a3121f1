/*
 * Checks the whole-number resampler, where a positive ratio N writes N outputs per input and a
 * negative one keeps one output in N. Both directions run a fourth-order recursive low-pass whose
 * registers live in the state, together with the phase counter used when downsampling. Because of
 * these, a stream can be cut into calls anywhere, provided one state follows it from reset_state
 * onward. The process call takes an input count and returns the number of outputs written.
 */
#include "bits.h"
#include "dsp/vd_src_int.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{

struct Pair
{
    vd_src_int_coeffs c;
    vd_src_int_state s;
};

// The filter starts as if the input had been x0 for a long time, so x0 = 0 means starting from
// silence. The coefficients must be initialised first because the state reset reads them.
Pair make(int32_t ratio, float x0)
{
    Pair p{};
    vd_src_int_init(&p.c, ratio);
    vd_src_int_reset_state(&p.c, &p.s, x0);
    return p;
}

TEST(SrcInt, CoefficientsForTwo)
{
    // Both directions have to filter at the same cutoff relative to the faster rate, so 2 and -2
    // share one set of coefficients.
    for (int32_t ratio : {2, -2})
    {
        SCOPED_TRACE(ratio);
        const Pair p = make(ratio, 0.0f);
        EXPECT_EQ(p.c.ratio, ratio);
        EXPECT_BITS(p.c.b0, 0x3DC078D6u);
        EXPECT_BITS(p.c.ma1, 0x36A4A7B5u);
        EXPECT_BITS(p.c.ma2, 0xBEF8D8C4u);
        EXPECT_BITS(p.c.ma3, 0x358A5722u);
        EXPECT_BITS(p.c.ma4, 0xBC90B5C4u);
        // At DC the numerator b0 * (1 + 1/z)^4 sums to 16 * b0, and the ma values are the negated
        // feedback terms: 1.50369 / (1 + 0.48603 + 0.01766) is about 1. Doubles keep the rounding
        // of this check out of the result.
        const double dc = static_cast<double>(p.c.b0) * 16.0 /
                          (1.0 - static_cast<double>(p.c.ma1) - static_cast<double>(p.c.ma2) -
                           static_cast<double>(p.c.ma3) - static_cast<double>(p.c.ma4));
        // 1 - 2.0014e-8 in double: the stored coefficients round just past 2e-8.
        EXPECT_NEAR(dc, 1.0, 2.1e-8);
    }
}

TEST(SrcInt, ImpulseResponses)
{
    Pair up = make(2, 0.0f);
    const float impulse[6] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float out[12];
    // The count is in input samples, so just the first two values of the impulse are read.
    EXPECT_EQ(vd_src_int_process(&up.c, &up.s, impulse, out, 2), 4u);
    // Upsampling scales the input by 2 to make up for the inserted zeros. The first output is 2 *
    // b0 = 0.18796, the second 4 * 0.18796 = 0.75184, and the third 6 * 0.18796 - 0.48603 *
    // 0.18796 = 1.0364.
    const uint32_t want_up[] = {
        bits_of_decimal(0.18796095252037048), bits_of_decimal(0.7518447041511536),
        bits_of_decimal(1.0364148616790771), bits_of_decimal(0.38643091917037964)};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_BITS(out[i], want_up[i]);
    }

    Pair down = make(-2, 0.0f);
    EXPECT_EQ(vd_src_int_process(&down.c, &down.s, impulse, out, 6), 3u);
    // The kept outputs belong to inputs 0, 2 and 4. The first is b0 and the second is (6 -
    // 0.48603) * b0 = 0.51821.
    const uint32_t want_down[] = {bits_of_decimal(0.09398047626018524),
                                  bits_of_decimal(0.5182074904441833),
                                  bits_of_decimal(-0.15954209864139557)};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_BITS(out[i], want_down[i]);
    }
}

TEST(SrcInt, SteadyStateAfterReset)
{
    std::vector<float> in(64, 0.5f);
    std::vector<float> out(128);

    // The recursive part's steady state, numerator evaluated in single precision: the DC gain
    // is 1 within 2e-8, and for 0.5 the rounding lands exactly on 0.5.
    Pair down = make(-2, 0.5f);
    EXPECT_EQ(vd_src_int_process(&down.c, &down.s, in.data(), out.data(), 64), 32u);
    for (size_t i = 0; i < 32; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_BITS(out[i], bits_of(0.5f));
    }

    // Upsampling starts at x0 (1 + b0) and rings down toward 0.5.
    Pair up = make(2, 0.5f);
    vd_src_int_process(&up.c, &up.s, in.data(), out.data(), 64);
    // The registers were settled for a constant 0.5, but the first stuffed sample is 2 * 0.5 = 1.
    // The extra 0.5 enters through b0: 0.5 + 0.5 * 0.09398 = 0.54699.
    EXPECT_BITS(out[0], bits_of_decimal(0.5469902157783508));
    // For ratio 2 the stuffed constant is 0.5 plus an alternating 0.5, and the numerator has its
    // zeros exactly at that alternating frequency, so the output settles to 0.5 itself.
    EXPECT_NEAR(out[127], 0.5f, 1e-5f);

    // From a zero reset, silence stays exactly silent.
    Pair quiet = make(2, 0.0f);
    std::vector<float> zeros(16, 0.0f);
    vd_src_int_process(&quiet.c, &quiet.s, zeros.data(), out.data(), 16);
    for (size_t i = 0; i < 32; ++i)
    {
        EXPECT_BITS(out[i], 0u);
    }
}

TEST(SrcInt, PhaseCounter)
{
    struct Case
    {
        size_t n;
        size_t written;
        int32_t count_after;
    };
    // A count of 0 means that the next input yields an output. Nine inputs write at 0, 2, 4, 6 and
    // 8 and end on count 1, so a following call would skip its first input. An empty call writes
    // nothing and leaves the counter at 0.
    const Case cases[] = {{10, 5, 0}, {9, 5, 1}, {1, 1, 1}, {0, 0, 0}};
    std::vector<float> in(16, 0.25f);
    float out[16];
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.n);
        Pair down = make(-2, 0.0f);
        EXPECT_EQ(vd_src_int_process(&down.c, &down.s, in.data(), out, k.n), k.written);
        EXPECT_EQ(down.s.count, k.count_after);
    }
}

// Splitting a signal into calls of any lengths gives the one-call output, in both directions.
TEST(SrcInt, AnySplitMatchesOneCall)
{
    std::vector<float> signal(257);
    uint32_t rng = 99u;
    for (float& x : signal)
    {
        rng = rng * 1664525u + 1013904223u;
        x = static_cast<float>(rng >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }
    // Each row adds up to 257, which neither 2 nor 3 divides, so calls also end in the middle of a
    // group. The last row adds empty calls before and after the signal.
    const size_t splits[][4] = {{1, 1, 1, 254}, {16, 16, 200, 25}, {3, 5, 7, 242}, {0, 257, 0, 0}};
    for (int32_t ratio : {2, -2, 3, -3})
    {
        SCOPED_TRACE(ratio);
        Pair whole = make(ratio, 0.0f);
        // Three times the input length holds the output of the largest ratio used here.
        std::vector<float> want(signal.size() * 3);
        const size_t nw =
            vd_src_int_process(&whole.c, &whole.s, signal.data(), want.data(), signal.size());
        for (const auto& split : splits)
        {
            Pair part = make(ratio, 0.0f);
            std::vector<float> got(signal.size() * 3);
            size_t pos = 0;
            size_t ng = 0;
            for (size_t len : split)
            {
                // The offset into got is taken before ng grows, so each piece is written right
                // behind the previous one.
                ng +=
                    vd_src_int_process(&part.c, &part.s, signal.data() + pos, got.data() + ng, len);
                pos += len;
            }
            // Stops here if the counts differ, since the loop below would otherwise compare
            // samples that one side did not write.
            ASSERT_EQ(ng, nw);
            for (size_t i = 0; i < nw; ++i)
            {
                ASSERT_EQ(bits_of(got[i]), bits_of(want[i])) << i;
            }
        }
    }
}

TEST(SrcInt, OtherRatiosAreStableLowPasses)
{
    // Ratios 1 and -1 do not change the rate, yet the samples still pass through the filter.
    for (int32_t ratio : {1, -1, 3, -4})
    {
        SCOPED_TRACE(ratio);
        Pair p = make(ratio, 0.0f);
        const double dc = static_cast<double>(p.c.b0) * 16.0 /
                          (1.0 - static_cast<double>(p.c.ma1) - static_cast<double>(p.c.ma2) -
                           static_cast<double>(p.c.ma3) - static_cast<double>(p.c.ma4));
        // The tolerance is wider than for ratio 2: a lower cutoff makes b0 and the denominator
        // smaller, so coefficient rounding weighs more in their quotient.
        EXPECT_NEAR(dc, 1.0, 1e-5);
        // A long step from silence gives the transient time to fade before the last group is
        // averaged.
        std::vector<float> in(4000, 1.0f);
        std::vector<float> out(16000);
        const size_t n = vd_src_int_process(&p.c, &p.s, in.data(), out.data(), in.size());
        // Upsampled, the level settles to 1 on average over each group of N outputs (the
        // images of the zero-stuffing are attenuated, not removed).
        const size_t group = static_cast<size_t>(ratio > 0 ? ratio : 1);
        double mean = 0.0;
        for (size_t i = n - group; i < n; ++i)
        {
            mean += static_cast<double>(out[i]);
        }
        EXPECT_NEAR(mean / static_cast<double>(group), 1.0, 1e-4);
    }
}

} // namespace
