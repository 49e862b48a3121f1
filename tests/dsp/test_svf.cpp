/*
 * Checks the state-variable filter that yields low-pass, band-pass and high-pass outputs from one
 * tick. Its coefficients follow smoothed copies of the cutoff and Q: reset_coeffs jumps these onto
 * their targets, and update_audio moves them one sample at a time. The tick reads the coefficients
 * and changes just the state, so steady settings can run without updates. Most checks compare
 * exact bits or whole records; the last one measures a sine.
 */
#include "bits.h"
#include "dsp/vd_svf.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace
{

constexpr float kFs = 96000.0f;

vd_svf_coeffs make_svf(float cutoff, float q)
{
    vd_svf_coeffs c;
    vd_svf_init(&c);
    vd_svf_set_cutoff(&c, cutoff);
    vd_svf_set_Q(&c, q);
    vd_svf_set_sample_rate(&c, kFs);
    vd_svf_reset_coeffs(&c);
    return c;
}

TEST(Svf, ResetStateIsSteady)
{
    const vd_svf_coeffs c = make_svf(16.0f, 0.5f);
    for (float x0 : {0.0f, 0.75f, -2.0f})
    {
        SCOPED_TRACE(x0);
        vd_svf_state s;
        const vd_svf_out o0 = vd_svf_reset_state(&c, &s, x0);
        EXPECT_BITS(o0.lp, bits_of(x0));
        EXPECT_BITS(o0.bp, 0u);
        EXPECT_BITS(o0.hp, 0u);
        EXPECT_BITS(s.cutoff_z1, bits_of(16.0f));
        // A settled filter fed its own level must not drift by even one bit, which the byte
        // comparison after three ticks shows.
        const vd_svf_state before = s;
        for (int i = 0; i < 3; ++i)
        {
            const vd_svf_out o = vd_svf_tick(&c, &s, x0);
            EXPECT_BITS(o.lp, bits_of(x0));
            EXPECT_BITS(o.bp, 0u);
            EXPECT_BITS(o.hp, 0u);
        }
        EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0);
    }
}

TEST(Svf, OnTargetUpdateTouchesNothing)
{
    vd_svf_coeffs c = make_svf(500.0f, 0.7f);
    const vd_svf_coeffs before = c;
    // The smoothed values already sit on their targets, so neither call may rewrite a coefficient
    // with different bits.
    vd_svf_do_update_coeffs(&c, false);
    vd_svf_update_audio(&c);
    EXPECT_EQ(std::memcmp(&before, &c, sizeof c), 0);
}

TEST(Svf, CoefficientsFromTheirDefinitions)
{
    const vd_svf_coeffs c = make_svf(500.0f, 0.7f);
    // Traced for 500 Hz and Q 0.7: the tangent is about 0.01636, damping 1.4286, bp_fb 1.4449, and
    // hp_scale 1 / (1.4449 * 0.01636 + 1) = 0.9769.
    const float tan_p = vd_fast_tan(c.pi_over_fs * 500.0f);
    EXPECT_BITS(c.tan_prewarp, bits_of(tan_p));
    EXPECT_BITS(c.warp_scale, bits_of(vd_fast_recip(500.0f) * tan_p));
    // The gain is the warp factor times the cutoff rather than the tangent itself, which lets the
    // two frequencies differ, as they do when the prewarp is clamped.
    EXPECT_BITS(c.int_gain, bits_of(c.warp_scale * 500.0f));
    EXPECT_BITS(c.damping, bits_of(vd_fast_recip(0.7f)));
    EXPECT_BITS(c.bp_fb, bits_of(c.damping + c.int_gain));
    EXPECT_BITS(c.hp_scale, bits_of(vd_fast_recip(c.bp_fb * c.int_gain + 1.0f)));
    EXPECT_BITS(c.prewarp_freq_max, bits_of(kFs * 0.499f));
}

TEST(Svf, PrewarpIsClampedBelowNyquist)
{
    // The limit is 47904 Hz. The second cutoff, 57600 Hz, lies above Nyquist, where the angle
    // passes 90 degrees and the tangent would turn negative.
    for (float cutoff : {0.499f * kFs, 0.6f * kFs})
    {
        const vd_svf_coeffs c = make_svf(cutoff, 0.5f);
        const float fmax = kFs * 0.499f;
        EXPECT_BITS(c.tan_prewarp, bits_of(vd_fast_tan(c.pi_over_fs * fmax)));
        EXPECT_BITS(c.warp_scale, bits_of(vd_fast_recip(fmax) * c.tan_prewarp));
        EXPECT_BITS(c.cutoff_cur, bits_of(cutoff)); // the cutoff itself is not clamped
    }
}

TEST(Svf, QChangeAloneKeepsTheWarp)
{
    vd_svf_coeffs c = make_svf(500.0f, 0.5f);
    const vd_svf_coeffs before = c;
    vd_svf_set_Q(&c, 2.0f);
    vd_svf_update_audio(&c);
    // Q enters through the damping, not through the tangent, so the three warp values keep their
    // bits while the damping and the two values built on it change.
    EXPECT_BITS(c.tan_prewarp, bits_of(before.tan_prewarp));
    EXPECT_BITS(c.warp_scale, bits_of(before.warp_scale));
    EXPECT_BITS(c.int_gain, bits_of(before.int_gain));
    EXPECT_GT(c.Q_cur, 0.5f);
    EXPECT_NE(bits_of(c.damping), bits_of(before.damping));
    EXPECT_NE(bits_of(c.bp_fb), bits_of(before.bp_fb));
    EXPECT_NE(bits_of(c.hp_scale), bits_of(before.hp_scale));
}

TEST(Svf, GlidesSnapOntoTargets)
{
    vd_svf_coeffs c = make_svf(500.0f, 0.5f);
    vd_svf_set_Q(&c, 2.0f);
    vd_svf_set_cutoff(&c, 4000.0f);
    bool q_landed = false;
    bool f_landed = false;
    // The cap of 100000 samples, a little over a second, ends the loop if a glide fails to land;
    // the flags then report it.
    for (int i = 0; i < 100000 && !(q_landed && f_landed); ++i)
    {
        const float q_prev = c.Q_cur;
        const float f_prev = c.cutoff_cur;
        vd_svf_update_audio(&c);
        // Comparing floats for equality is sound here because the snap stores the target itself.
        if (!q_landed && c.Q_cur == 2.0f)
        {
            q_landed = true;
            // The step before the snap was still more than 0.001 away (absolute).
            EXPECT_GT(2.0f - q_prev, 0.001f);
        }
        if (!f_landed && c.cutoff_cur == 4000.0f)
        {
            f_landed = true;
            EXPECT_GT(4000.0f - f_prev, 4.0f); // relative 0.1 %
        }
    }
    EXPECT_TRUE(q_landed);
    EXPECT_TRUE(f_landed);
    EXPECT_BITS(c.prewarp_freq_cur, bits_of(4000.0f));
    const vd_svf_coeffs landed = c;
    vd_svf_update_audio(&c);
    // Once landed, a further update must leave the record as it is; without the snap the values
    // would go on creeping and the coefficients with them.
    EXPECT_EQ(std::memcmp(&landed, &c, sizeof c), 0);
}

TEST(Svf, BandPassPeaksAtQTimesTheInput)
{
    const vd_svf_coeffs c = make_svf(1000.0f, 4.0f);
    vd_svf_state s;
    vd_svf_reset_state(&c, &s, 0.0f);
    float peak = 0.0f;
    for (int i = 0; i < 96000; ++i)
    {
        const float x = static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * i / 96000.0));
        const vd_svf_out o = vd_svf_tick(&c, &s, x);
        // The filter rings with a time constant of 2Q / (2 pi 1000), about 1.3 ms, so after half a
        // second just the steady sine is left to measure.
        if (i > 48000)
        {
            peak = std::fmax(peak, std::fabs(o.bp));
        }
    }
    // The band-pass is not normalised: at the cutoff it is Q times the input. The peak filter
    // counts on this when it divides its band-pass gain by Q.
    EXPECT_NEAR(peak, 4.0f, 0.05f);
}

} // namespace
