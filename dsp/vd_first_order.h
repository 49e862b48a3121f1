// First-order filters: a one-pole low-pass and a high shelf built on it.
//
// vd_lp1: trapezoidal (topology-preserving) one-pole low-pass. Cutoff in Hz (> 0) glides
// toward its setting per sample (5 ms, relative sticky threshold 0.1 %); the integrator is
// prewarped at the cutoff (default) or at a fixed prewarp frequency in Hz, the angle clamped
// to 1.5676547 rad (0.499 pi). No latency. Per sample: update_audio (recomputes coefficients
// only while a smoothed value moves), then tick: v = (x - y1) * x_gain - v1 * z_gain,
// y = x - v / cutoff.
//
// vd_hishelf1: y = g_h * x + (1 - g_h) * lp(x), with the low-pass at cutoff * sqrt(g_h)
// prewarped at the shelf cutoff, so the mid-gain point sits at the cutoff. DC gain 1, high gain
// g_h (linear). Its settings apply at reset only.
//
// No allocation, no libm. The chain's two low-passes (tone, and the shelf's) also run in the
// lanes of engine/plugin_frame.h (plugin_frame_half), which reads these records' fields: a
// change to the tick, the coefficients or the fields goes there too.
#pragma once

#include "dsp/vd_fast_math.h"
#include "dsp/vd_saturator.h"
#include "dsp/vd_smoother.h"

#include <cstdint>

inline constexpr float VD_LP1_MAX_ANGLE = 1.5676547f; // 0.499 pi

struct vd_lp1_coeffs
{
    vd_smoother_coeffs smoother; // shared by both smoothed values
    float cutoff_cur;            // smoothed cutoff, Hz
    float prewarp_freq_cur;      // smoothed prewarp frequency, Hz
    float pi_over_fs;            // rad per Hz
    float tan_prewarp;           // tan of the prewarp angle
    float x_gain;                // coefficient of (x - previous output)
    float z_gain;                // coefficient of the previous integrator input
    float inv_cutoff;            // 1 / cutoff_cur
    float cutoff;                // setting, Hz
    float prewarp_at_cutoff;     // 1: prewarp at the cutoff, 0: at prewarp_freq (a blend)
    float prewarp_freq;          // setting, Hz
};

struct vd_lp1_state
{
    float y_z1; // previous output
    float v_z1; // previous integrator input, cutoff * (x - y), Hz units
};

struct vd_hishelf1_coeffs
{
    vd_lp1_coeffs lp;        // prewarp fixed; the shelf writes its cutoff and prewarp_freq
    vd_amp_coeffs amp_high;  // gain high_gain
    vd_amp_coeffs amp_low;   // gain 1 - high_gain
    float cutoff;            // mid-gain frequency, Hz
    float prewarp_at_cutoff; // 1 or 0, as for vd_lp1
    float prewarp_freq;      // Hz
    float high_gain;         // linear gain far above the cutoff
    uint8_t changed;         // a setter ran since the last reset
};

struct vd_hishelf1_state
{
    vd_lp1_state lp;
};

static inline void vd_lp1_do_update_coeffs(vd_lp1_coeffs* c, bool force);

// Once: 1 kHz, prewarped at the cutoff.
static inline void vd_lp1_init(vd_lp1_coeffs* c)
{
    vd_smoother_init(&c->smoother);
    vd_smoother_set_sticky_thresh(&c->smoother, VD_STICKY_THRESH);
    c->cutoff_cur = 0.0f;
    c->prewarp_freq_cur = 0.0f;
    c->pi_over_fs = 0.0f;
    c->tan_prewarp = 0.0f;
    c->x_gain = 0.0f;
    c->z_gain = 0.0f;
    c->inv_cutoff = 0.0f;
    c->cutoff = 1000.0f;
    c->prewarp_at_cutoff = 1.0f;
    c->prewarp_freq = 1000.0f;
}

// Whenever the rate changes; a true division, once per change.
static inline void vd_lp1_set_sample_rate(vd_lp1_coeffs* c, float fs)
{
    vd_smoother_set_sample_rate(&c->smoother, fs);
    c->pi_over_fs = VD_PI / fs;
}

static inline float vd_lp1_prewarp_target(const vd_lp1_coeffs* c)
{
    return (c->cutoff - c->prewarp_freq) * c->prewarp_at_cutoff + c->prewarp_freq;
}

// At reset: smoothed values jump to their targets, every coefficient is computed.
static inline void vd_lp1_reset_coeffs(vd_lp1_coeffs* c)
{
    vd_smoother_reset_coeffs(&c->smoother);
    c->cutoff_cur = c->cutoff;
    c->prewarp_freq_cur = vd_lp1_prewarp_target(c);
    vd_lp1_do_update_coeffs(c, true);
}

// Steady state for a constant input x0; returns it. State only.
static inline float vd_lp1_reset_state(const vd_lp1_coeffs* c, vd_lp1_state* s, float x0)
{
    (void)c;
    s->y_z1 = x0;
    s->v_z1 = 0.0f;
    return x0;
}

static inline void vd_lp1_set_cutoff(vd_lp1_coeffs* c, float hz)
{
    c->cutoff = hz;
}
static inline void vd_lp1_set_prewarp_freq(vd_lp1_coeffs* c, float hz)
{
    c->prewarp_freq = hz;
}
static inline void vd_lp1_set_prewarp_at_cutoff(vd_lp1_coeffs* c, bool on)
{
    c->prewarp_at_cutoff = on ? 1.0f : 0.0f;
}

// Once per sample, before the tick, where the cutoff may move.
static inline void vd_lp1_update_audio(vd_lp1_coeffs* c)
{
    vd_lp1_do_update_coeffs(c, false);
}

static inline float vd_lp1_tick(const vd_lp1_coeffs* c, vd_lp1_state* s, float x)
{
    const float v = (x - s->y_z1) * c->x_gain - s->v_z1 * c->z_gain;
    const float y = x - v * c->inv_cutoff;
    s->y_z1 = y;
    s->v_z1 = v;
    return y;
}

// Smooths whichever value is off its target and recomputes what depends on it. While both
// sit on their targets this costs two comparisons and writes nothing.
static inline void vd_lp1_do_update_coeffs(vd_lp1_coeffs* c, bool force)
{
    const float p = vd_lp1_prewarp_target(c);
    if (!force && c->cutoff == c->cutoff_cur && p == c->prewarp_freq_cur)
    {
        return;
    }
    if (force || p != c->prewarp_freq_cur)
    {
        vd_smoother_tick_sticky_rel(&c->smoother, &c->prewarp_freq_cur, p);
        const float a = c->prewarp_freq_cur * c->pi_over_fs;
        c->tan_prewarp = vd_fast_tan(a < VD_LP1_MAX_ANGLE ? a : VD_LP1_MAX_ANGLE);
    }
    if (force || c->cutoff != c->cutoff_cur)
    {
        vd_smoother_tick_sticky_rel(&c->smoother, &c->cutoff_cur, c->cutoff);
        c->inv_cutoff = vd_fast_recip(c->cutoff_cur);
    }
    const float q =
        vd_fast_recip(c->cutoff_cur * c->tan_prewarp + c->prewarp_freq_cur) * c->cutoff_cur;
    c->x_gain = q * c->prewarp_freq_cur;
    c->z_gain = q * c->tan_prewarp;
}

// Once. The owner sets cutoff and high gain before the first reset.
static inline void vd_hishelf1_init(vd_hishelf1_coeffs* c)
{
    vd_lp1_init(&c->lp);
    vd_lp1_set_prewarp_at_cutoff(&c->lp, false);
    vd_amp_init(&c->amp_high);
    vd_amp_init(&c->amp_low);
    vd_amp_set_gain_lin(&c->amp_low, 0.0f);
    c->cutoff = 1000.0f;
    c->prewarp_at_cutoff = 1.0f;
    c->prewarp_freq = 1000.0f;
    c->high_gain = 1.0f;
    c->changed = 1u;
}

static inline void vd_hishelf1_set_sample_rate(vd_hishelf1_coeffs* c, float fs)
{
    vd_lp1_set_sample_rate(&c->lp, fs);
    vd_amp_set_sample_rate(&c->amp_high, fs);
    vd_amp_set_sample_rate(&c->amp_low, fs);
}

static inline void vd_hishelf1_set_cutoff(vd_hishelf1_coeffs* c, float hz)
{
    c->cutoff = hz;
    c->changed = 1u;
}

static inline void vd_hishelf1_set_prewarp_at_cutoff(vd_hishelf1_coeffs* c, bool on)
{
    c->prewarp_at_cutoff = on ? 1.0f : 0.0f;
    c->changed = 1u;
}

static inline void vd_hishelf1_set_prewarp_freq(vd_hishelf1_coeffs* c, float hz)
{
    c->prewarp_freq = hz;
    c->changed = 1u;
}

static inline void vd_hishelf1_set_high_gain(vd_hishelf1_coeffs* c, float gain)
{
    c->high_gain = gain;
    c->changed = 1u;
}

static inline void vd_hishelf1_set_high_gain_db(vd_hishelf1_coeffs* c, float db)
{
    vd_hishelf1_set_high_gain(c, vd_fast_db_gain(db));
}

// At reset: derives the low-pass and the two gains from the shelf settings.
static inline void vd_hishelf1_reset_coeffs(vd_hishelf1_coeffs* c)
{
    c->lp.prewarp_freq = (c->cutoff - c->prewarp_freq) * c->prewarp_at_cutoff + c->prewarp_freq;
    c->lp.cutoff = c->cutoff * vd_fast_sqrt(c->high_gain);
    vd_amp_set_gain_lin(&c->amp_high, c->high_gain);
    vd_amp_set_gain_lin(&c->amp_low, 1.0f - c->high_gain);
    c->changed = 0u;
    vd_lp1_reset_coeffs(&c->lp);
    vd_amp_reset_coeffs(&c->amp_high);
    vd_amp_reset_coeffs(&c->amp_low);
}

// Steady state for a constant input x0; returns the initial output. State only.
static inline float
vd_hishelf1_reset_state(const vd_hishelf1_coeffs* c, vd_hishelf1_state* s, float x0)
{
    const float lp0 = vd_lp1_reset_state(&c->lp, &s->lp, x0);
    return vd_amp_tick(&c->amp_high, x0) + vd_amp_tick(&c->amp_low, lp0);
}

static inline float vd_hishelf1_tick(const vd_hishelf1_coeffs* c, vd_hishelf1_state* s, float x)
{
    const float l = vd_lp1_tick(&c->lp, &s->lp, x);
    return vd_amp_tick(&c->amp_high, x) + vd_amp_tick(&c->amp_low, l);
}
