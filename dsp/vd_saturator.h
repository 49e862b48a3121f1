// Soft saturator with first-order antiderivative antialiasing, and a smoothed gain stage.
//
// vd_softclip: u = x * gain + bias; the output is the mean of the clipping curve between the
// previous and the current u (difference quotient of the curve's antiderivative, or the curve
// at the midpoint when the two are closer than 1e-3), minus the curve's value at the bias so
// that silence stays silence, optionally divided by the gain. The curve is odd, slope 1 at 0,
// and reaches +-1 with zero slope at +-2.1152873. Gain is linear (> 0), bias in curve units.
// One sample of memory, no latency.
//
// vd_amp: y = x * gain_state, where gain_state glides toward the linear gain setting through a
// one-pole smoother (no sticky snap). No state of its own.
//
// No allocation, no libm. engine/plugin_frame.h runs the compensated soft clipper, its curve
// and the curve's integral lane by lane (plugin_frame_clip1, _clip2, _curve, _curve_integral)
// and steps the gain stages itself: a change here goes there too.
#pragma once

#include "dsp/vd_fast_math.h"
#include "dsp/vd_smoother.h"

#include <cstdint>

inline constexpr float VD_SOFTCLIP_KNEE = std::bit_cast<float>(0x400760DEu);     // 2.1152873
inline constexpr float VD_SOFTCLIP_MIN_GAP2 = std::bit_cast<float>(0x358637BDu); // 1e-6

struct vd_softclip_coeffs
{
    vd_smoother_coeffs smoother; // for bias and gain, should an owner ever glide them
    float bias_state;            // smoothed bias, curve units
    float gain_state;            // smoothed gain, linear
    float bias_shaped;           // curve(bias_state), subtracted from every output
    float inv_gain;              // recip(gain_state), the compensation factor
    float bias;                  // setting, added after the gain
    float gain;                  // setting, linear
    uint8_t gain_compensation;   // non-zero: reset_state divides by the gain like tick_comp
};

struct vd_softclip_state
{
    float x_z1; // previous curve input (after gain and bias)
    float F_z1; // antiderivative at x_z1
};

struct vd_amp_coeffs
{
    vd_smoother_coeffs smoother; // glides gain_state toward gain
    float gain_state;            // linear gain actually applied
    float gain;                  // linear gain setting
};

// The clipping curve: x - 0.27502313 x|x| + 0.012180733 x^3 inside the knee, +-1 outside.
// Both pieces are computed and one is selected: audio crosses the knee at random, and a
// mispredicted branch costs more than the few operations of the piece not taken.
static inline float vd_softclip_curve(float x)
{
    const float a = vd_fast_abs(x);
    const float inner = ((0.012180733f * a) - 0.27502313f) * (a * x) + x;
    const float upper = x >= VD_SOFTCLIP_KNEE ? 1.0f : inner;
    return x <= -VD_SOFTCLIP_KNEE ? -1.0f : upper;
}

// Even antiderivative of the curve; both pieces meet at the knee. Branch-free like the curve.
static inline float vd_softclip_curve_integral(float x)
{
    const float a = vd_fast_abs(x);
    const float inner = (((0.0030451831f * a) - 0.09167438f) * a + 0.5f) * (a * a);
    const float outer = a - 0.6847736f;
    return a >= VD_SOFTCLIP_KNEE ? outer : inner;
}

// Once. The owner sets bias, gain and compensation before the first reset.
static inline void vd_softclip_init(vd_softclip_coeffs* c)
{
    vd_smoother_init(&c->smoother);
    vd_smoother_set_sticky_thresh(&c->smoother, VD_STICKY_THRESH);
    c->bias_state = 0.0f;
    c->gain_state = 1.0f;
    c->bias_shaped = 0.0f;
    c->inv_gain = 1.0f;
    c->bias = 0.0f;
    c->gain = 1.0f;
    c->gain_compensation = 0u;
}

static inline void vd_softclip_set_bias(vd_softclip_coeffs* c, float value)
{
    c->bias = value;
}
static inline void vd_softclip_set_gain(vd_softclip_coeffs* c, float value)
{
    c->gain = value;
}
static inline void vd_softclip_set_gain_compensation(vd_softclip_coeffs* c, bool on)
{
    c->gain_compensation = on ? 1u : 0u;
}

// Whenever the rate changes. Coefficients only.
static inline void vd_softclip_set_sample_rate(vd_softclip_coeffs* c, float fs)
{
    vd_smoother_set_sample_rate(&c->smoother, fs);
    vd_smoother_reset_coeffs(&c->smoother);
}

// At reset: bias and gain jump to their settings.
static inline void vd_softclip_reset_coeffs(vd_softclip_coeffs* c)
{
    c->bias_state = c->bias;
    c->gain_state = c->gain;
    c->bias_shaped = vd_softclip_curve(c->bias_state);
    c->inv_gain = vd_fast_recip(c->gain_state);
}

// Steady state for a constant input x0; returns the initial output. State only.
static inline float
vd_softclip_reset_state(const vd_softclip_coeffs* c, vd_softclip_state* s, float x0)
{
    const float u = (x0 * c->gain_state) + c->bias_state;
    s->x_z1 = u;
    s->F_z1 = vd_softclip_curve_integral(u);
    float y = vd_softclip_curve(u) - c->bias_shaped;
    if (c->gain_compensation != 0u)
    {
        y = y * c->inv_gain;
    }
    return y;
}

// One sample without the gain compensation.
static inline float vd_softclip_tick(const vd_softclip_coeffs* c, vd_softclip_state* s, float x)
{
    const float u = (x * c->gain_state) + c->bias_state;
    const float big_f = vd_softclip_curve_integral(u);
    const float d = u - s->x_z1;
    // Both results are computed and one is selected, without a branch (see the curve). When
    // the two inputs are too close for the quotient to be accurate, the curve at the midpoint.
    const float quotient = vd_fast_recip(d) * (big_f - s->F_z1);
    const float midpoint = vd_softclip_curve((s->x_z1 + u) * 0.5f);
    const float y = d * d >= VD_SOFTCLIP_MIN_GAP2 ? quotient : midpoint;
    s->x_z1 = u;
    s->F_z1 = big_f;
    return y - c->bias_shaped;
}

// One sample, divided by the gain whatever the flag says.
static inline float
vd_softclip_tick_comp(const vd_softclip_coeffs* c, vd_softclip_state* s, float x)
{
    return vd_softclip_tick(c, s, x) * c->inv_gain;
}

// Once: time constant 0.005 s, no sticky snap, gain 1.
static inline void vd_amp_init(vd_amp_coeffs* c)
{
    vd_smoother_init(&c->smoother);
    c->gain_state = 1.0f;
    c->gain = 1.0f;
}

// Setter: moves only the target.
static inline void vd_amp_set_gain_lin(vd_amp_coeffs* c, float gain)
{
    c->gain = gain;
}

// Setter: takes effect at the next update_control or reset_coeffs.
static inline void vd_amp_set_smooth_tau(vd_amp_coeffs* c, float seconds)
{
    vd_smoother_set_tau(&c->smoother, seconds);
}

static inline void vd_amp_set_sample_rate(vd_amp_coeffs* c, float fs)
{
    vd_smoother_set_sample_rate(&c->smoother, fs);
}

// At reset: the gain applies at once.
static inline void vd_amp_reset_coeffs(vd_amp_coeffs* c)
{
    vd_smoother_reset_coeffs(&c->smoother);
    c->gain_state = c->gain;
}

// Once per block: refreshes the smoothing coefficient after a time-constant change.
static inline void vd_amp_update_control(vd_amp_coeffs* c)
{
    vd_smoother_update_control(&c->smoother);
}

// Once per sample, before the tick: one smoothing step, never snapping.
static inline void vd_amp_update_audio(vd_amp_coeffs* c)
{
    vd_smoother_tick(&c->smoother, &c->gain_state, c->gain);
}

static inline float vd_amp_tick(const vd_amp_coeffs* c, float x)
{
    return x * c->gain_state;
}
