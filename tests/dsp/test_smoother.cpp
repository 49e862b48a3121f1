/*
 * Checks the one-pole smoother that moves a caller-owned float toward a target. The plain tick
 * takes just the filter step, while the sticky ticks also land on the target once the gap is
 * within an absolute or a relative threshold. Setters record values and mark change bits; the
 * poles and the squared threshold follow at reset_coeffs or update_control, so one of these must
 * run before a changed setting shows in a tick.
 */
#include "bits.h"
#include "dsp/vd_smoother.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace
{

// The time constant stays at its init value. A threshold of 0 is passed by the tests that use the
// plain tick or just reset a state.
vd_smoother_coeffs make_smoother(float fs, float sticky)
{
    vd_smoother_coeffs c;
    vd_smoother_init(&c);
    vd_smoother_set_sticky_thresh(&c, sticky);
    vd_smoother_set_sample_rate(&c, fs);
    vd_smoother_reset_coeffs(&c);
    return c;
}

TEST(Smoother, TimeConstantToCutoff)
{
    vd_smoother_coeffs c;
    vd_smoother_init(&c);
    EXPECT_BITS(c.cutoff_up, 0x41FEA5D6u);
    EXPECT_BITS(c.cutoff_down, 0x41FEA5D6u);
    EXPECT_EQ(c.sticky_mode, 0);
    // A fresh record already has changes pending, so its first coefficient calculation has work to
    // do.
    EXPECT_NE(c.param_changed, 0u);

    // The cutoff is 1 / (2 pi tau): 0.005 s gives 31.83 Hz, the same bits as the default, and 0.05
    // s gives 3.183 Hz.
    vd_smoother_set_tau(&c, 0.005f);
    EXPECT_BITS(c.cutoff_up, 0x41FEA5D6u);
    vd_smoother_set_tau(&c, 0.05f);
    EXPECT_BITS(c.cutoff_up, 0x404BB7DDu);
    EXPECT_BITS(c.cutoff_down, 0x404BB7DDu);
}

TEST(Smoother, InfiniteCutoffJumps)
{
    vd_smoother_coeffs c;
    vd_smoother_init(&c);
    vd_smoother_set_sample_rate(&c, 96000.0f);

    c.cutoff_up = float_of(0x4D17C830u); // the limit still counts as finite
    vd_smoother_reset_coeffs(&c);
    // A cutoff of about 1.59e8 Hz at 96 kHz gives a pole near 1e-4: tiny, but still a real filter
    // step.
    EXPECT_GT(c.a1_up, 0.0f);
    EXPECT_LT(c.a1_up, 1e-3f);

    // The next float up counts as infinite. The pole becomes exactly 0, so (3 - 7.25) * 0 + 7.25
    // lands on the target in one tick.
    c.cutoff_up = float_of(0x4D17C831u);
    vd_smoother_reset_coeffs(&c);
    EXPECT_BITS(c.a1_up, 0u);
    float state = 3.0f;
    EXPECT_BITS(vd_smoother_tick(&c, &state, 7.25f), bits_of(7.25f));
    EXPECT_BITS(state, bits_of(7.25f));
}

TEST(Smoother, StateOnTargetStaysExactly)
{
    const vd_smoother_coeffs c = make_smoother(96000.0f, 0.001f);
    // The gap is exactly 0 in each case, so the step returns the target itself. The targets 0 and
    // 1e-20 cover a relative limit that is zero or vanishingly small once squared.
    for (float target : {0.0f, 1.0f, -3.5f, 975.0f, 1e-20f})
    {
        float a = target;
        float b = target;
        float r = target;
        vd_smoother_tick(&c, &a, target);
        vd_smoother_tick_sticky_abs(&c, &b, target);
        vd_smoother_tick_sticky_rel(&c, &r, target);
        EXPECT_BITS(a, bits_of(target));
        EXPECT_BITS(b, bits_of(target));
        EXPECT_BITS(r, bits_of(target));
    }
}

TEST(Smoother, StickySnaps)
{
    // A pole of 0 isolates the snap test: the step then lands on the target, so start with a
    // record whose step leaves the gap almost unchanged instead (a1 close to 1).
    vd_smoother_coeffs c = make_smoother(96000.0f, 0.001f);
    c.a1_up = 1.0f; // y = state: the snap test alone decides
    struct Case
    {
        bool relative;
        float target;
        float start;
        bool snaps;
        const char* what;
    };
    // With a threshold of 0.001 the absolute limit is 0.001 at any level, while the relative limit
    // at 1000 is 1. A gap of 0.9 therefore snaps in the relative test alone.
    const Case cases[] = {
        {false, 1.0f, 1.0009f, true, "absolute gap 0.0009 snaps"},
        {false, 1.0f, 1.0011f, false, "absolute gap 0.0011 stays"},
        {false, 1000.0f, 1000.9f, false, "absolute test ignores the target's size"},
        {true, 1000.0f, 1000.9f, true, "relative gap 0.9 of 1000 snaps"},
        {true, 1000.0f, 1001.1f, false, "relative gap 1.1 of 1000 stays"},
        {true, 1000.0f, 998.99f, false, "relative, from below"},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        float s = k.start;
        const float y = k.relative ? vd_smoother_tick_sticky_rel(&c, &s, k.target)
                                   : vd_smoother_tick_sticky_abs(&c, &s, k.target);
        EXPECT_BITS(y, bits_of(k.snaps ? k.target : k.start));
        // The state has to snap together with the output, or the next tick would set out again
        // from the old value.
        EXPECT_BITS(s, bits_of(y));
    }
}

TEST(Smoother, NanIsKeptBySnapTests)
{
    vd_smoother_coeffs c = make_smoother(96000.0f, 0.001f);
    float s = float_of(0x7FC00000u);
    // Comparisons with NaN are false, so the snap cannot replace a NaN state with the target and
    // hide it.
    EXPECT_TRUE(std::isnan(vd_smoother_tick_sticky_abs(&c, &s, 1.0f)));
}

TEST(Smoother, PlainStepIsTheOnePoleFormula)
{
    const vd_smoother_coeffs c = make_smoother(96000.0f, 0.0f);
    float s = 0.0f;
    const float y = vd_smoother_tick(&c, &s, 1.0f);
    // Written in the same order of operations so that the bits match. The pole is 1 / (1 + 200 /
    // 96000) = 0.99792, so the first step covers about 0.2 % of the gap.
    EXPECT_BITS(y, bits_of((0.0f - 1.0f) * c.a1_up + 1.0f));
    // About 1 / (1 + 2 pi 31.83 / 96000).
    EXPECT_NEAR(static_cast<double>(c.a1_up), 1.0 / (1.0 + 2.0 * 3.14159265 * 31.830989 / 96000.0),
                1e-5);
}

TEST(Smoother, ChangeBitsAndControlUpdate)
{
    vd_smoother_coeffs c = make_smoother(96000.0f, 0.001f);
    EXPECT_EQ(c.param_changed, 0u);
    const vd_smoother_coeffs before = c;
    vd_smoother_update_control(&c);
    EXPECT_EQ(std::memcmp(&before, &c, sizeof c), 0);

    vd_smoother_set_tau(&c, 0.05f);
    EXPECT_EQ(c.param_changed, VD_SMOOTHER_CHANGED_UP | VD_SMOOTHER_CHANGED_DOWN);
    EXPECT_BITS(c.a1_up, bits_of(before.a1_up)); // not before the update
    vd_smoother_update_control(&c);
    EXPECT_EQ(c.param_changed, 0u);
    // Ten times the time constant moves the pole from about 0.9979 to 0.9998.
    EXPECT_GT(c.a1_up, before.a1_up);
    EXPECT_BITS(c.a1_down, bits_of(c.a1_up));

    vd_smoother_set_sticky_thresh(&c, 0.5f);
    EXPECT_EQ(c.param_changed, VD_SMOOTHER_CHANGED_STICKY);
    vd_smoother_update_control(&c);
    // The threshold is stored squared, 0.5 * 0.5, so it can be compared with a squared gap.
    EXPECT_BITS(c.st2, bits_of(0.25f));
}

TEST(Smoother, ResetState)
{
    const vd_smoother_coeffs c = make_smoother(48000.0f, 0.0f);
    float s = 0.0f;
    EXPECT_BITS(vd_smoother_reset_state(&c, &s, 2.5f), bits_of(2.5f));
    EXPECT_BITS(s, bits_of(2.5f));
}

} // namespace
