/*
 * Checks the one-pole low-pass and the high shelf built on it, from coefficient setup through
 * state reset to per-sample output. Each test builds its own coefficients and state, mostly
 * through the two make functions, so nothing carries over between tests. Values with a known
 * derivation are compared as bit patterns, while glide length and frequency response get
 * tolerances.
 */
#include "bits.h"
#include "dsp/vd_first_order.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace
{

constexpr float kFs = 96000.0f;

// The reset comes last, after cutoff and sample rate are set, so the filter starts on its target.
// Without it the tests would begin in the middle of a glide.
vd_lp1_coeffs make_lp1(float cutoff)
{
    vd_lp1_coeffs c;
    vd_lp1_init(&c);
    vd_lp1_set_cutoff(&c, cutoff);
    vd_lp1_set_sample_rate(&c, kFs);
    vd_lp1_reset_coeffs(&c);
    return c;
}

TEST(Lp1, ResetStateIsSteady)
{
    const vd_lp1_coeffs c = make_lp1(975.0f);
    for (float x0 : {0.0f, 0.5f, -3.0f})
    {
        vd_lp1_state s;
        EXPECT_BITS(vd_lp1_reset_state(&c, &s, x0), bits_of(x0));
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_BITS(vd_lp1_tick(&c, &s, x0), bits_of(x0));
        }
        // The pattern 0 means +0, so -0 would fail here, also for x0 = -3.
        EXPECT_BITS(s.v_z1, 0u);
        EXPECT_BITS(s.y_z1, bits_of(x0));
    }
}

TEST(Lp1, OnTargetUpdateTouchesNothing)
{
    vd_lp1_coeffs c = make_lp1(975.0f);
    const vd_lp1_coeffs before = c;
    vd_lp1_do_update_coeffs(&c, false);
    vd_lp1_update_audio(&c);
    // Comparing the whole struct catches a write to any field, not just to the coefficients.
    EXPECT_EQ(std::memcmp(&before, &c, sizeof c), 0);
}

TEST(Lp1, CoefficientsMatchTheClosedForm)
{
    const vd_lp1_coeffs c = make_lp1(975.0f);
    const float t = vd_fast_tan(975.0f * c.pi_over_fs);
    EXPECT_BITS(c.tan_prewarp, bits_of(t));
    // The order of operations matters because the results are compared bit for bit. With
    // pi_over_fs = pi / 96000, t is about 0.0319, q about 0.969, x_gain about 944.8 and z_gain
    // about 0.0309.
    const float q = vd_fast_recip(975.0f * t + 975.0f) * 975.0f;
    EXPECT_BITS(c.x_gain, bits_of(q * 975.0f));
    EXPECT_BITS(c.z_gain, bits_of(q * t));
    EXPECT_BITS(c.inv_cutoff, bits_of(vd_fast_recip(975.0f)));
}

TEST(Lp1, CutoffGlidesAndLandsExactly)
{
    vd_lp1_coeffs c = make_lp1(975.0f);
    vd_lp1_set_cutoff(&c, 4000.0f);
    float prev = c.cutoff_cur;
    int steps = 0;
    // The step limit ends the loop if the cutoff never lands exactly on 4000.
    while (c.cutoff_cur != 4000.0f && steps < 100000)
    {
        vd_lp1_update_audio(&c);
        ++steps;
        ASSERT_GT(c.cutoff_cur, prev);
        prev = c.cutoff_cur;
        if (c.cutoff_cur != 4000.0f)
        {
            // Not yet snapped: still more than 0.1 % away after this step.
            ASSERT_GT(std::fabs(c.cutoff_cur - 4000.0f), 3.99f);
        }
    }
    EXPECT_BITS(c.cutoff_cur, bits_of(4000.0f));
    EXPECT_BITS(c.prewarp_freq_cur, bits_of(4000.0f));
    // ln(3025 / 4) / (2 pi 31.83 / 96000), about 3200 steps of the 5 ms glide.
    EXPECT_NEAR(steps, 3184, 40);
}

// Unclamped, 0.4995 * pi = 1.5692 would give a larger tangent, and 0.6 * pi = 1.885 lies past pi /
// 2, where the tangent is negative. Both must give the tangent of 1.5676547 instead.
TEST(Lp1, PrewarpAngleIsClamped)
{
    vd_lp1_coeffs c = make_lp1(0.4995f * kFs);
    EXPECT_BITS(c.tan_prewarp, 0x439F2CA1u);
    c = make_lp1(0.6f * kFs);
    EXPECT_BITS(c.tan_prewarp, 0x439F2CA1u);
}

TEST(Lp1, FixedPrewarpKeepsTheTangent)
{
    vd_lp1_coeffs c;
    vd_lp1_init(&c);
    vd_lp1_set_prewarp_at_cutoff(&c, false);
    vd_lp1_set_prewarp_freq(&c, 1000.0f);
    vd_lp1_set_cutoff(&c, 500.0f);
    vd_lp1_set_sample_rate(&c, kFs);
    vd_lp1_reset_coeffs(&c);
    const float tan_before = c.tan_prewarp;
    vd_lp1_set_cutoff(&c, 2000.0f);
    for (int i = 0; i < 50; ++i)
    {
        vd_lp1_update_audio(&c);
    }
    // Shows that the cutoff did move, otherwise the unchanged tangent below would prove nothing.
    EXPECT_GT(c.cutoff_cur, 500.0f);
    EXPECT_BITS(c.tan_prewarp, bits_of(tan_before));
    EXPECT_BITS(c.prewarp_freq_cur, bits_of(1000.0f));
}

TEST(Lp1, AttenuatesAboveTheCutoff)
{
    const vd_lp1_coeffs c = make_lp1(1000.0f);
    vd_lp1_state s;
    vd_lp1_reset_state(&c, &s, 0.0f);
    // Steady-state amplitude at 1 kHz (cutoff: -3 dB) and at 10 kHz (about -20 dB).
    auto amplitude = [&](float hz)
    {
        // Clears what the previous frequency left in the filter.
        vd_lp1_reset_state(&c, &s, 0.0f);
        float peak = 0.0f;
        for (int i = 0; i < 96000; ++i)
        {
            const float x =
                static_cast<float>(std::sin(2.0 * M_PI * static_cast<double>(hz) * i / 96000.0));
            const float y = vd_lp1_tick(&c, &s, x);
            // Only the second half of the one-second run counts, when the start transient has died
            // away.
            if (i > 48000)
            {
                peak = std::fmax(peak, std::fabs(y));
            }
        }
        return peak;
    };
    EXPECT_NEAR(amplitude(1000.0f), 0.7071f, 0.01f);
    // One pole at ten times its cutoff gives 1 / sqrt(1 + 10^2) = 0.0995.
    EXPECT_NEAR(amplitude(10000.0f), 0.0995f, 0.01f);
}

vd_hishelf1_coeffs make_shelf(float cutoff, float db)
{
    vd_hishelf1_coeffs c;
    vd_hishelf1_init(&c);
    vd_hishelf1_set_cutoff(&c, cutoff);
    vd_hishelf1_set_high_gain_db(&c, db);
    vd_hishelf1_set_sample_rate(&c, kFs);
    vd_hishelf1_reset_coeffs(&c);
    return c;
}

TEST(HiShelf1, ResetDerivesTheLowPass)
{
    vd_hishelf1_coeffs c = make_shelf(200.0f, 20.0f);
    EXPECT_BITS(c.high_gain, 0x411FEB1Bu);
    EXPECT_EQ(c.changed, 0u);
    // The low-pass runs at the shelf cutoff times the root of the gain, here about 632 Hz, while
    // its prewarp frequency stays at 200 Hz.
    EXPECT_BITS(c.lp.cutoff, bits_of(200.0f * vd_fast_sqrt(float_of(0x411FEB1Bu))));
    EXPECT_BITS(c.lp.prewarp_freq, bits_of(200.0f));
    EXPECT_BITS(c.lp.prewarp_freq_cur, bits_of(200.0f));
    EXPECT_BITS(c.amp_high.gain_state, 0x411FEB1Bu);
    // The two gains add up to 1, in line with the unchanged DC level that BoostsHighsNotDc
    // expects.
    EXPECT_BITS(c.amp_low.gain_state, bits_of(1.0f - float_of(0x411FEB1Bu)));
    vd_hishelf1_set_cutoff(&c, 300.0f);
    EXPECT_EQ(c.changed, 1u);
}

// 0 dB converts to exactly 1, which leaves 1 - 1 = 0 for the low-pass gain, so the output can
// match the input bit for bit.
TEST(HiShelf1, UnityGainIsAPassThrough)
{
    const vd_hishelf1_coeffs c = make_shelf(200.0f, 0.0f);
    vd_hishelf1_state s;
    EXPECT_BITS(vd_hishelf1_reset_state(&c, &s, 0.0f), 0u);
    EXPECT_BITS(s.lp.y_z1, 0u);
    EXPECT_BITS(s.lp.v_z1, 0u);
    for (float x : {0.25f, -1.0f, 0.7f, 3.0f})
    {
        EXPECT_BITS(vd_hishelf1_tick(&c, &s, x), bits_of(x));
    }
}

TEST(HiShelf1, BoostsHighsNotDc)
{
    const vd_hishelf1_coeffs c = make_shelf(200.0f, 20.0f);
    vd_hishelf1_state s;
    vd_hishelf1_reset_state(&c, &s, 1.0f);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_NEAR(vd_hishelf1_tick(&c, &s, 1.0f), 1.0f, 1e-5f);
    }
    // Removes the DC level of 1 before the second measurement.
    vd_hishelf1_reset_state(&c, &s, 0.0f);
    float peak = 0.0f;
    for (int i = 0; i < 9600; ++i)
    {
        const float x = (i & 1) != 0 ? 1.0f : -1.0f; // Nyquist
        const float y = std::fabs(vd_hishelf1_tick(&c, &s, x));
        if (i > 4800) // past the start transient
        {
            peak = std::fmax(peak, y);
        }
    }
    EXPECT_NEAR(peak, 9.9949f, 0.01f);
}

} // namespace
