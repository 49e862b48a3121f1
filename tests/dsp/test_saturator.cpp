/*
 * Checks the soft clipper and the smoothed gain stage. The clipper outputs the mean of its curve
 * between successive driven inputs, as a difference quotient of the curve's integral, or the curve
 * at their midpoint when the input hardly moves; the state therefore carries the previous input
 * and its integral from tick to tick. The gain stage multiplies by a value that jumps at
 * reset_coeffs and otherwise glides with update_audio. Both need init, setters, sample rate and a
 * coefficient reset before use.
 */
#include "bits.h"
#include "dsp/vd_saturator.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{

// The reset makes the gain and bias apply in full from the first tick, so the tests can tick
// without running the smoothers.
vd_softclip_coeffs make_clip(float gain, float bias, bool comp)
{
    vd_softclip_coeffs c;
    vd_softclip_init(&c);
    vd_softclip_set_bias(&c, bias);
    vd_softclip_set_gain(&c, gain);
    vd_softclip_set_gain_compensation(&c, comp);
    vd_softclip_set_sample_rate(&c, 96000.0f);
    vd_softclip_reset_coeffs(&c);
    return c;
}

TEST(Softclip, CurveAndIntegral)
{
    // The knee is about 2.1153. Beyond it the curve is 1, so its integral grows in a straight
    // line: F(3) = 1.4305 + (3 - 2.1153) = 2.3152.
    const float knee = float_of(0x400760DEu);
    struct Case
    {
        float (*fn)(float);
        float x;
        uint32_t expected_bits;
        const char* what;
    };
    const Case cases[] = {
        {vd_softclip_curve, 0.0f, 0x00000000u, "curve(0)"},
        {vd_softclip_curve, 1.0f, bits_of_decimal(0.7371575832366943), "curve(1)"},
        {vd_softclip_curve, -1.0f, bits_of_decimal(-0.7371575832366943), "curve(-1), odd"},
        {vd_softclip_curve, knee, 0x3F800000u, "curve at the knee is 1"},
        {vd_softclip_curve, -knee, 0xBF800000u, "curve at -knee is -1"},
        {vd_softclip_curve, 1e30f, 0x3F800000u, "far above"},
        {vd_softclip_curve_integral, 1.0f, bits_of_decimal(0.41137081384658813), "F(1)"},
        {vd_softclip_curve_integral, -1.0f, bits_of_decimal(0.41137081384658813), "F(-1), even"},
        {vd_softclip_curve_integral, knee, bits_of_decimal(1.430513620376587), "F at the knee"},
        {vd_softclip_curve_integral, 3.0f, bits_of_decimal(2.3152263164520264),
         "F(3), linear part"},
        {vd_softclip_curve_integral, 0.0f, 0x00000000u, "F(0)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Comparing bits also tells +0 from -0, so the zero rows demand a positive zero.
        EXPECT_BITS(c.fn(c.x), c.expected_bits);
    }
    // Just inside the knee the polynomial is already within rounding of 1.
    EXPECT_NEAR(vd_softclip_curve(float_of(0x400760DDu)), 1.0f, 1e-6f);
}

TEST(Softclip, BothBranchesOfTheStep)
{
    vd_softclip_coeffs c = make_clip(1.5f, 0.0f, true);
    // This is the fast reciprocal of 1.5, slightly below 2/3; an exactly rounded division would
    // not match.
    EXPECT_BITS(c.inv_gain, bits_of_decimal(0.6666654944419861));
    vd_softclip_state s;
    // From a reset at 0 the first tick gives F(0.75) / 0.75 * inv_gain = 0.24354 / 0.75 * 0.666665
    // = 0.21648. On the second tick that quotient would be 0 / 0, which is why the midpoint branch
    // exists.
    EXPECT_BITS(vd_softclip_reset_state(&c, &s, 0.0f), 0u);
    EXPECT_BITS(s.x_z1, 0u);
    EXPECT_BITS(s.F_z1, 0u);
    // First 0.5: u moves from 0 to 0.75, the antiderivative quotient.
    EXPECT_BITS(vd_softclip_tick_comp(&c, &s, 0.5f), bits_of_decimal(0.21647781133651733));
    // Second 0.5: u stands still, the midpoint branch gives curve(0.75) / 1.5.
    EXPECT_BITS(vd_softclip_tick_comp(&c, &s, 0.5f), bits_of_decimal(0.40029144287109375));
    // The midpoint branch must leave the pair consistent as well, because the next quotient
    // subtracts this stored integral.
    EXPECT_BITS(s.x_z1, bits_of(0.75f));
    EXPECT_BITS(s.F_z1, bits_of(vd_softclip_curve_integral(0.75f)));
}

TEST(Softclip, UncompensatedTickAndReset)
{
    vd_softclip_coeffs c = make_clip(1.5f, 0.0f, false);
    vd_softclip_state s;
    vd_softclip_reset_state(&c, &s, 0.0f);
    // Each tick advances its state, so the second variant needs its own copy taken before the
    // first one runs.
    vd_softclip_state s2 = s;
    const float plain = vd_softclip_tick(&c, &s, 0.5f);
    const float comp = vd_softclip_tick_comp(&c, &s2, 0.5f);
    EXPECT_BITS(comp, bits_of(plain * c.inv_gain));
    // reset_state consults the flag, tick_comp does not.
    vd_softclip_state r;
    EXPECT_BITS(vd_softclip_reset_state(&c, &r, 0.5f), bits_of(vd_softclip_curve(0.75f)));
}

TEST(Softclip, BiasIsRemovedFromTheOutput)
{
    vd_softclip_coeffs c = make_clip(1.0f, 0.3f, false);
    EXPECT_BITS(c.bias_shaped, bits_of(vd_softclip_curve(0.3f)));
    vd_softclip_state s;
    EXPECT_BITS(vd_softclip_reset_state(&c, &s, 0.0f), 0u);
    for (int i = 0; i < 4; ++i)
    {
        // With input 0 the curve sees just the bias, and the midpoint of 0.3 and 0.3 is 0.3
        // exactly. The shaped value then equals bias_shaped bit for bit and the difference is a
        // true zero.
        EXPECT_BITS(vd_softclip_tick(&c, &s, 0.0f), 0u);
    }
}

TEST(Softclip, OutputStaysBounded)
{
    vd_softclip_coeffs c = make_clip(1.5f, 0.0f, true);
    vd_softclip_state s;
    vd_softclip_reset_state(&c, &s, 0.0f);
    // A fixed seed makes a failure repeatable.
    uint32_t rng = 12345u;
    for (int i = 0; i < 20000; ++i)
    {
        rng = rng * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, so x covers -20 up to just below 20. Times the gain
        // 1.5 that reaches about 30, far past the knee on both sides.
        const float x = (static_cast<float>(rng >> 8) * (1.0f / 16777216.0f) - 0.5f) * 40.0f;
        const float y = vd_softclip_tick_comp(&c, &s, x);
        // The mean of a curve bounded by 1, divided by the gain 1.5; the difference quotient
        // may overshoot 1 by the rounding of two antiderivative values over a small step.
        ASSERT_LE(std::fabs(y), 0.6670f) << x;
    }
}

TEST(Amp, GainAppliesAtResetAndGlidesAfter)
{
    vd_amp_coeffs a;
    vd_amp_init(&a);
    EXPECT_BITS(a.gain, bits_of(1.0f));
    vd_amp_set_gain_lin(&a, 0.37f);
    vd_amp_set_sample_rate(&a, 96000.0f);
    vd_amp_reset_coeffs(&a);
    EXPECT_BITS(vd_amp_tick(&a, 2.0f), bits_of(2.0f * 0.37f));

    vd_amp_set_gain_lin(&a, 0.0f);
    EXPECT_BITS(a.gain_state, bits_of(0.37f)); // only the target moved
    float prev = a.gain_state;
    for (int i = 0; i < 1000; ++i)
    {
        // Toward a target of 0 each step multiplies the state by a pole between 0 and 1, so it
        // keeps falling without reaching 0.
        vd_amp_update_audio(&a);
        ASSERT_LT(a.gain_state, prev);
        ASSERT_GT(a.gain_state, 0.0f); // no sticky snap onto 0
        prev = a.gain_state;
    }
    // The copy is taken in mid-glide, so the exact zero below can come only from the reset jumping
    // onto the target.
    vd_amp_coeffs z = a;
    vd_amp_set_gain_lin(&z, 0.0f);
    vd_amp_reset_coeffs(&z);
    EXPECT_BITS(vd_amp_tick(&z, 123.0f), 0u);
}

TEST(Amp, TimeConstantNeedsControlUpdate)
{
    vd_amp_coeffs a;
    vd_amp_init(&a);
    vd_amp_set_sample_rate(&a, 96000.0f);
    vd_amp_reset_coeffs(&a);
    const float fast = a.smoother.a1_up;
    vd_amp_set_smooth_tau(&a, 0.05f);
    EXPECT_BITS(a.smoother.a1_up, bits_of(fast));
    // The setter just records the new time. The control update derives the pole, which lies closer
    // to 1 for a slower glide.
    vd_amp_update_control(&a);
    EXPECT_GT(a.smoother.a1_up, fast);
}

} // namespace
