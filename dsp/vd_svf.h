// Second-order state-variable filter, trapezoidal (topology-preserving) form.
//
// Settings: cutoff in Hz (> 0), Q (> 0, default 0.5), prewarping at the cutoff (default) or at
// a fixed prewarp frequency in Hz, clamped to 0.499 times the sample rate. All three glide per
// sample through one smoother (5 ms; relative sticky 0.1 % for cutoff and prewarp, absolute
// 0.001 for Q). One tick gives low-pass, band-pass and high-pass of the same integrators; no
// latency. Per sample: update_audio (only while a smoothed value moves), then tick:
// hp = (x - bp_fb * bp_acc - lp_acc) * hp_scale, bp = g * hp + bp_acc, lp = g * bp + lp_acc.
// No allocation, no libm. The chain's two filters (input high-pass, peak) also run in the
// lanes of engine/plugin_frame.h (plugin_frame_half, and the coefficient update in
// plugin_frame_update_audio_fast), which reads these records' fields: a change goes there too.
#pragma once

#include "dsp/vd_fast_math.h"
#include "dsp/vd_smoother.h"

inline constexpr float VD_SVF_PREWARP_MAX_RATIO = 0.499f;

struct vd_svf_coeffs
{
    vd_smoother_coeffs smoother; // shared by the three smoothed values
    float cutoff_cur;            // smoothed cutoff, Hz
    float Q_cur;                 // smoothed Q
    float prewarp_freq_cur;      // smoothed prewarp frequency, Hz
    float pi_over_fs;            // rad per Hz
    float prewarp_freq_max;      // 0.499 * fs, Hz
    float tan_prewarp;           // tan of the prewarp angle
    float warp_scale;            // tan_prewarp / clamped prewarp frequency
    float int_gain;              // warp_scale * cutoff_cur
    float damping;               // 1 / Q_cur
    float bp_fb;                 // damping + int_gain
    float hp_scale;              // 1 / (bp_fb * int_gain + 1)
    float cutoff;                // setting, Hz
    float Q;                     // setting
    float prewarp_at_cutoff;     // 1: prewarp at the cutoff, 0: at prewarp_freq (a blend)
    float prewarp_freq;          // setting, Hz
};

struct vd_svf_state
{
    float hp_z1;     // previous high-pass output
    float lp_z1;     // previous low-pass output
    float bp_z1;     // previous band-pass output
    float cutoff_z1; // previous smoothed cutoff: rebuilds the previous integrator gain
};

struct vd_svf_out
{
    float lp;
    float bp;
    float hp;
};

static inline void vd_svf_do_update_coeffs(vd_svf_coeffs* c, bool force);

// Once: Q 0.5, prewarp at the cutoff. The owner sets the cutoff before the first reset.
static inline void vd_svf_init(vd_svf_coeffs* c)
{
    vd_smoother_init(&c->smoother);
    vd_smoother_set_sticky_thresh(&c->smoother, VD_STICKY_THRESH);
    c->cutoff_cur = 0.0f;
    c->Q_cur = 0.0f;
    c->prewarp_freq_cur = 0.0f;
    c->pi_over_fs = 0.0f;
    c->prewarp_freq_max = 0.0f;
    c->tan_prewarp = 0.0f;
    c->warp_scale = 0.0f;
    c->int_gain = 0.0f;
    c->damping = 0.0f;
    c->bp_fb = 0.0f;
    c->hp_scale = 0.0f;
    c->cutoff = 1000.0f;
    c->Q = 0.5f;
    c->prewarp_at_cutoff = 1.0f;
    c->prewarp_freq = 1000.0f;
}

// Whenever the rate changes; a true division, once per change.
static inline void vd_svf_set_sample_rate(vd_svf_coeffs* c, float fs)
{
    vd_smoother_set_sample_rate(&c->smoother, fs);
    c->pi_over_fs = VD_PI / fs;
    c->prewarp_freq_max = fs * VD_SVF_PREWARP_MAX_RATIO;
}

static inline float vd_svf_prewarp_target(const vd_svf_coeffs* c)
{
    return (c->cutoff - c->prewarp_freq) * c->prewarp_at_cutoff + c->prewarp_freq;
}

// At reset: smoothed values jump to their targets, every coefficient is computed.
static inline void vd_svf_reset_coeffs(vd_svf_coeffs* c)
{
    vd_smoother_reset_coeffs(&c->smoother);
    c->cutoff_cur = c->cutoff;
    c->Q_cur = c->Q;
    c->prewarp_freq_cur = vd_svf_prewarp_target(c);
    vd_svf_do_update_coeffs(c, true);
}

// Steady state for a constant input x0: lp = x0, bp = hp = 0. State only.
static inline vd_svf_out vd_svf_reset_state(const vd_svf_coeffs* c, vd_svf_state* s, float x0)
{
    s->hp_z1 = 0.0f;
    s->lp_z1 = x0;
    s->bp_z1 = 0.0f;
    s->cutoff_z1 = c->cutoff;
    return vd_svf_out{x0, 0.0f, 0.0f};
}

static inline void vd_svf_set_cutoff(vd_svf_coeffs* c, float hz)
{
    c->cutoff = hz;
}
static inline void vd_svf_set_Q(vd_svf_coeffs* c, float q)
{
    c->Q = q;
}
static inline void vd_svf_set_prewarp_freq(vd_svf_coeffs* c, float hz)
{
    c->prewarp_freq = hz;
}
static inline void vd_svf_set_prewarp_at_cutoff(vd_svf_coeffs* c, bool on)
{
    c->prewarp_at_cutoff = on ? 1.0f : 0.0f;
}

// Once per sample, before the tick, for a filter whose settings may move.
static inline void vd_svf_update_audio(vd_svf_coeffs* c)
{
    vd_svf_do_update_coeffs(c, false);
}

static inline vd_svf_out vd_svf_tick(const vd_svf_coeffs* c, vd_svf_state* s, float x)
{
    const float gz = s->cutoff_z1 * c->warp_scale;
    const float lp_acc = gz * s->bp_z1 + s->lp_z1;
    const float bp_acc = gz * s->hp_z1 + s->bp_z1;
    const float hp = ((x - c->bp_fb * bp_acc) - lp_acc) * c->hp_scale;
    const float bp = c->int_gain * hp + bp_acc;
    const float lp = c->int_gain * bp + lp_acc;
    s->hp_z1 = hp;
    s->lp_z1 = lp;
    s->bp_z1 = bp;
    s->cutoff_z1 = c->cutoff_cur;
    return vd_svf_out{lp, bp, hp};
}

// Smooths whichever value is off its target and recomputes what depends on it. While all
// three sit on their targets this costs three comparisons and writes nothing.
static inline void vd_svf_do_update_coeffs(vd_svf_coeffs* c, bool force)
{
    const float p = vd_svf_prewarp_target(c);
    if (!force && c->cutoff == c->cutoff_cur && p == c->prewarp_freq_cur && c->Q == c->Q_cur)
    {
        return;
    }
    bool gain_moved = false;
    if (force || c->cutoff != c->cutoff_cur)
    {
        vd_smoother_tick_sticky_rel(&c->smoother, &c->cutoff_cur, c->cutoff);
        gain_moved = true;
    }
    if (force || p != c->prewarp_freq_cur)
    {
        vd_smoother_tick_sticky_rel(&c->smoother, &c->prewarp_freq_cur, p);
        const float f =
            c->prewarp_freq_cur < c->prewarp_freq_max ? c->prewarp_freq_cur : c->prewarp_freq_max;
        c->tan_prewarp = vd_fast_tan(c->pi_over_fs * f);
        c->warp_scale = vd_fast_recip(f) * c->tan_prewarp;
        gain_moved = true;
    }
    if (gain_moved)
    {
        c->int_gain = c->warp_scale * c->cutoff_cur;
    }
    if (force || c->Q != c->Q_cur)
    {
        vd_smoother_tick_sticky_abs(&c->smoother, &c->Q_cur, c->Q);
        c->damping = vd_fast_recip(c->Q_cur);
    }
    c->bp_fb = c->damping + c->int_gain;
    c->hp_scale = vd_fast_recip((c->bp_fb * c->int_gain) + 1.0f);
}
