/*
 * Checks the multimode mixer and the peak filter built on it, mostly by comparing exact float bits
 * with values recomputed through the same fast-math helpers. A record goes through init, setters,
 * sample rate and reset_coeffs, and its state through reset_state, before the first tick. After
 * that a setter marks a change, update_control turns it into new targets, and update_audio moves
 * the smoothed values toward them. The last test measures the gain at the cutoff with a sine
 * instead of bits.
 */
#include "bits.h"
#include "dsp/vd_mm2.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace
{

constexpr float kFs = 96000.0f;

// Q is left at its init value here; QMode relies on that being 0.5. The reset comes last so that
// the settings and the rate take effect without a glide and no change bits are pending on return.
vd_peak_coeffs make_peak(float gain_db, bool bandwidth_mode)
{
    vd_peak_coeffs c;
    vd_peak_init(&c);
    vd_peak_set_cutoff(&c, 500.0f);
    vd_peak_set_bandwidth(&c, 9.5f);
    vd_peak_set_use_bandwidth(&c, bandwidth_mode);
    vd_peak_set_peak_gain_db(&c, gain_db);
    vd_peak_set_sample_rate(&c, kFs);
    vd_peak_reset_coeffs(&c);
    return c;
}

TEST(Mm2, PassThroughGains)
{
    // No mix gain is set, so this pins the init defaults: the direct path at exactly 1 and the
    // filter outputs contributing nothing.
    vd_mm2_coeffs c;
    vd_mm2_init(&c);
    vd_mm2_set_cutoff(&c, 700.0f);
    vd_mm2_set_sample_rate(&c, kFs);
    vd_mm2_reset_coeffs(&c);
    vd_mm2_state s;
    EXPECT_BITS(vd_mm2_reset_state(&c, &s, 0.375f), bits_of(0.375f));
    for (float x : {0.1f, -0.9f, 2.5f, 0.0f})
    {
        vd_mm2_update_audio(&c);
        EXPECT_BITS(vd_mm2_tick(&c, &s, x), bits_of(x));
    }
}

TEST(Mm2, MixOrder)
{
    vd_mm2_coeffs c;
    vd_mm2_init(&c);
    vd_mm2_set_cutoff(&c, 700.0f);
    vd_mm2_set_coeff_x(&c, 0.5f);
    vd_mm2_set_coeff_lp(&c, 0.25f);
    vd_mm2_set_coeff_bp(&c, -1.5f);
    vd_mm2_set_coeff_hp(&c, 3.0f);
    vd_mm2_set_sample_rate(&c, kFs);
    vd_mm2_reset_coeffs(&c);
    vd_mm2_state s;
    vd_mm2_reset_state(&c, &s, 0.0f);
    // Copied after the reset and before the first tick, so the bare filter and the mixer start
    // from the same registers and stay in step.
    vd_svf_state ref = s.svf;
    for (float x : {1.0f, -0.3f, 0.8f})
    {
        const vd_svf_out o = vd_svf_tick(&c.svf, &ref, x);
        // The grouping matters: float addition is not associative, so another order of the four
        // terms could differ in the last bit and fail the comparison.
        const float want = ((0.5f * x + 0.25f * o.lp) + -1.5f * o.bp) + 3.0f * o.hp;
        EXPECT_BITS(vd_mm2_tick(&c, &s, x), bits_of(want));
    }
}

TEST(Peak, BandwidthModeTargets)
{
    struct Case
    {
        float db;
        double q;
        double bp_gain;
        const char* what;
    };
    // With P = 723.64 and linear gain G, Q = sqrt(P * G) / (P - 1) and the band-pass gain is (G -
    // 1) / Q. At 10 dB, G is about 3.162, so Q = 47.84 / 722.64 = 0.0662 and the gain is 2.162 /
    // 0.0662 = 32.65.
    const Case cases[] = {
        {0.0f, 0.0372, 0.0, "0 dB"},
        {10.0f, 0.0662, 32.65, "10 dB"},
        {20.0f, 0.1177, 76.43, "20 dB"},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        const vd_peak_coeffs c = make_peak(k.db, true);
        // The exact 2^9.5 is about 724.08. The expected bits belong to the fast approximation, so
        // a more accurate exponential would fail here.
        EXPECT_BITS(c.bandwidth_pow2, bits_of_decimal(723.63855));
        EXPECT_NEAR(static_cast<double>(c.mm2.svf.Q), k.q, 1e-4);
        EXPECT_NEAR(static_cast<double>(c.mm2.amp_bp.gain), k.bp_gain, 0.01);
        EXPECT_EQ(c.param_changed, 0u);
        // Reset jumps every smoothed value onto these targets.
        EXPECT_BITS(c.mm2.svf.Q_cur, bits_of(c.mm2.svf.Q));
        EXPECT_BITS(c.mm2.amp_bp.gain_state, bits_of(c.mm2.amp_bp.gain));
    }
    const vd_peak_coeffs c = make_peak(20.0f, true);
    // The hex constant is the linear gain for 20 dB, about 9.9949 rather than 10 because the
    // conversion is approximate.
    const float s = vd_fast_sqrt(c.bandwidth_pow2 * float_of(0x411FEB1Bu));
    const float q = vd_fast_recip(c.bandwidth_pow2 - 1.0f) * s;
    EXPECT_BITS(c.mm2.svf.Q, bits_of(q));
    EXPECT_BITS(c.mm2.amp_bp.gain, bits_of(vd_fast_recip(q) * (float_of(0x411FEB1Bu) - 1.0f)));
}

TEST(Peak, UnityGainPassesExactly)
{
    for (bool bw : {true, false})
    {
        SCOPED_TRACE(bw);
        vd_peak_coeffs c = make_peak(0.0f, bw);
        // At 0 dB the linear gain must come out as exactly 1, so that G - 1 is +0 and the
        // band-pass adds nothing, whatever Q is.
        EXPECT_BITS(c.mm2.amp_bp.gain, 0u);
        vd_peak_state s;
        EXPECT_BITS(vd_peak_reset_state(&c, &s, 0.0f), 0u);
        for (float x : {0.5f, -0.25f, 1.0f, 0.125f})
        {
            vd_peak_update_audio(&c);
            EXPECT_BITS(vd_peak_tick(&c, &s, x), bits_of(x));
        }
    }
}

TEST(Peak, ChangeBits)
{
    vd_peak_coeffs c = make_peak(10.0f, true);
    const vd_peak_coeffs steady = c;

    vd_peak_set_peak_gain_db(&c, 10.0f); // same value: nothing marked
    EXPECT_EQ(c.param_changed, 0u);
    vd_peak_update_control(&c);
    EXPECT_EQ(std::memcmp(&steady, &c, sizeof c), 0);

    vd_peak_set_Q(&c, 3.0f); // ignored in bandwidth mode, bits still cleared
    EXPECT_EQ(c.param_changed, VD_PEAK_CHANGED_Q);
    vd_peak_update_control(&c);
    EXPECT_EQ(c.param_changed, 0u);
    EXPECT_BITS(c.mm2.svf.Q, bits_of(steady.mm2.svf.Q));

    // A gain change reuses the cached 2^bandwidth.
    c.bandwidth_pow2 = 100.0f;
    // 100 is planted in the cache to show where Q comes from: sqrt(100 * 9.9949) / 99 is about
    // 0.319, whereas the true 2^9.5 would give 0.1177.
    vd_peak_set_peak_gain_db(&c, 20.0f);
    EXPECT_EQ(c.param_changed, VD_PEAK_CHANGED_GAIN);
    vd_peak_update_control(&c);
    EXPECT_BITS(c.bandwidth_pow2, bits_of(100.0f));
    const float s = vd_fast_sqrt(100.0f * c.peak_gain);
    EXPECT_BITS(c.mm2.svf.Q, bits_of(vd_fast_recip(99.0f) * s));
    // Only the targets moved: the glide comes from the per-sample updates.
    EXPECT_BITS(c.mm2.svf.Q_cur, bits_of(steady.mm2.svf.Q_cur));
    EXPECT_BITS(c.mm2.amp_bp.gain_state, bits_of(steady.mm2.amp_bp.gain_state));

    // A bandwidth change refreshes the cache.
    vd_peak_set_bandwidth(&c, 9.0f);
    vd_peak_update_control(&c);
    EXPECT_BITS(c.bandwidth_pow2, bits_of(vd_fast_exp2(9.0f)));

    // Every reset recomputes from scratch.
    c.bandwidth_pow2 = 100.0f;
    vd_peak_reset_coeffs(&c);
    EXPECT_BITS(c.bandwidth_pow2, bits_of(vd_fast_exp2(9.0f)));
}

TEST(Peak, QMode)
{
    vd_peak_coeffs c = make_peak(0.0f, false);
    EXPECT_BITS(c.mm2.svf.Q, bits_of(0.5f));
    vd_peak_set_peak_gain_lin(&c, 2.0f);
    vd_peak_update_control(&c);
    EXPECT_BITS(c.mm2.svf.Q, bits_of(0.5f));
    // The factor 1.0 is the linear gain 2 minus 1, so the band-pass gain is about 1 / 0.5 = 2 here
    // and about 0.25 once Q is 4.
    EXPECT_BITS(c.mm2.amp_bp.gain, bits_of(vd_fast_recip(0.5f) * 1.0f));
    vd_peak_set_Q(&c, 4.0f);
    vd_peak_update_control(&c);
    EXPECT_BITS(c.mm2.svf.Q, bits_of(4.0f));
    EXPECT_BITS(c.mm2.amp_bp.gain, bits_of(vd_fast_recip(4.0f) * 1.0f));
    // Switching back to bandwidth mode recomputes Q from the bandwidth.
    vd_peak_set_use_bandwidth(&c, true);
    vd_peak_update_control(&c);
    // The linear gain 2 is still in force and the Q of 4 no longer counts: sqrt(723.64 * 2) /
    // 722.64 is about 0.053.
    EXPECT_BITS(c.mm2.svf.Q, bits_of(vd_fast_recip(c.bandwidth_pow2 - 1.0f) *
                                     vd_fast_sqrt(c.bandwidth_pow2 * 2.0f)));
}

TEST(Peak, GainAtTheCutoff)
{
    const vd_peak_coeffs c = make_peak(20.0f, true);
    vd_peak_state s;
    vd_peak_reset_state(&c, &s, 0.0f);
    float peak = 0.0f;
    for (int i = 0; i < 2 * 96000; ++i)
    {
        const float x = static_cast<float>(std::sin(2.0 * M_PI * 500.0 * i / 96000.0));
        const float y = vd_peak_tick(&c, &s, x);
        // The first second is left for the start-up transient to die away. At the cutoff the
        // band-pass is Q times the input, so the output is 1 + (G - 1) / Q * Q = G.
        if (i > 96000)
        {
            peak = std::fmax(peak, std::fabs(y));
        }
    }
    EXPECT_NEAR(peak, 9.9949f, 0.05f);
}

} // namespace
