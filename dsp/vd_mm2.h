// Multimode second-order filter and the peak (bell) filter built on it.
//
// vd_mm2: a vd_svf whose input and three outputs are mixed with four smoothed gains:
// y = ((g_x * x + g_lp * lp) + g_bp * bp) + g_hp * hp, every product computed even at gain 0.
//
// vd_peak: gains (1, 0, (G - 1) / q, 0), so that the response is G (linear peak gain) at the
// cutoff (Hz) and 1 far from it. The width is a Q, or a bandwidth in octaves (default mode),
// in which case q = sqrt(2^B * G) / (2^B - 1). A setting change reaches the filter at the next
// update_control (once per block) and then glides: Q with the filter's smoother, the band-pass
// gain with its gain stage (both 5 ms). No latency, no allocation, no libm. The peak's mix and
// glides also run in engine/plugin_frame.h, which reads these records' fields: a change to
// them goes there too.
#pragma once

#include "dsp/vd_fast_math.h"
#include "dsp/vd_saturator.h"
#include "dsp/vd_svf.h"

#include <cstdint>

inline constexpr uint32_t VD_PEAK_CHANGED_Q = 1u;
inline constexpr uint32_t VD_PEAK_CHANGED_GAIN = 2u;
inline constexpr uint32_t VD_PEAK_CHANGED_BANDWIDTH = 4u;
inline constexpr uint32_t VD_PEAK_CHANGED_ALL = 7u;

struct vd_mm2_coeffs
{
    vd_svf_coeffs svf;    // the filter
    vd_amp_coeffs amp_x;  // gain of the input
    vd_amp_coeffs amp_lp; // gain of the low-pass output
    vd_amp_coeffs amp_bp; // gain of the band-pass output
    vd_amp_coeffs amp_hp; // gain of the high-pass output
};

struct vd_mm2_state
{
    vd_svf_state svf;
};

struct vd_peak_coeffs
{
    vd_mm2_coeffs mm2;      // the filter and its mix
    float bandwidth_pow2;   // cached exp2(bandwidth), refreshed only when the bandwidth changes
    float Q;                // setting, used when use_bandwidth is off
    float peak_gain;        // setting, linear gain at the cutoff
    float bandwidth;        // setting, octaves, used when use_bandwidth is on
    uint8_t use_bandwidth;  // non-zero: the filter's Q follows from bandwidth and peak gain
    uint32_t param_changed; // VD_PEAK_CHANGED_* bits not yet turned into filter targets
};

struct vd_peak_state
{
    vd_mm2_state mm2;
};

// Once: gains (1, 0, 0, 0), a pass-through.
static inline void vd_mm2_init(vd_mm2_coeffs* c)
{
    vd_svf_init(&c->svf);
    vd_amp_init(&c->amp_x);
    vd_amp_init(&c->amp_lp);
    vd_amp_init(&c->amp_bp);
    vd_amp_init(&c->amp_hp);
    vd_amp_set_gain_lin(&c->amp_x, 1.0f);
    vd_amp_set_gain_lin(&c->amp_lp, 0.0f);
    vd_amp_set_gain_lin(&c->amp_bp, 0.0f);
    vd_amp_set_gain_lin(&c->amp_hp, 0.0f);
}

static inline void vd_mm2_set_sample_rate(vd_mm2_coeffs* c, float fs)
{
    vd_svf_set_sample_rate(&c->svf, fs);
    vd_amp_set_sample_rate(&c->amp_x, fs);
    vd_amp_set_sample_rate(&c->amp_lp, fs);
    vd_amp_set_sample_rate(&c->amp_bp, fs);
    vd_amp_set_sample_rate(&c->amp_hp, fs);
}

// At reset: filter and gains jump to their settings.
static inline void vd_mm2_reset_coeffs(vd_mm2_coeffs* c)
{
    vd_svf_reset_coeffs(&c->svf);
    vd_amp_reset_coeffs(&c->amp_x);
    vd_amp_reset_coeffs(&c->amp_lp);
    vd_amp_reset_coeffs(&c->amp_bp);
    vd_amp_reset_coeffs(&c->amp_hp);
}

static inline float vd_mm2_mix(const vd_mm2_coeffs* c, float x, vd_svf_out o)
{
    return ((vd_amp_tick(&c->amp_x, x) + vd_amp_tick(&c->amp_lp, o.lp)) +
            vd_amp_tick(&c->amp_bp, o.bp)) +
           vd_amp_tick(&c->amp_hp, o.hp);
}

// Steady state for a constant input x0; returns the initial output. State only.
static inline float vd_mm2_reset_state(const vd_mm2_coeffs* c, vd_mm2_state* s, float x0)
{
    return vd_mm2_mix(c, x0, vd_svf_reset_state(&c->svf, &s->svf, x0));
}

// Once per block.
static inline void vd_mm2_update_control(vd_mm2_coeffs* c)
{
    vd_amp_update_control(&c->amp_x);
    vd_amp_update_control(&c->amp_lp);
    vd_amp_update_control(&c->amp_bp);
    vd_amp_update_control(&c->amp_hp);
}

// Once per sample, before the tick.
static inline void vd_mm2_update_audio(vd_mm2_coeffs* c)
{
    vd_svf_update_audio(&c->svf);
    vd_amp_update_audio(&c->amp_x);
    vd_amp_update_audio(&c->amp_lp);
    vd_amp_update_audio(&c->amp_bp);
    vd_amp_update_audio(&c->amp_hp);
}

static inline float vd_mm2_tick(const vd_mm2_coeffs* c, vd_mm2_state* s, float x)
{
    return vd_mm2_mix(c, x, vd_svf_tick(&c->svf, &s->svf, x));
}

static inline void vd_mm2_set_cutoff(vd_mm2_coeffs* c, float hz)
{
    vd_svf_set_cutoff(&c->svf, hz);
}
static inline void vd_mm2_set_Q(vd_mm2_coeffs* c, float q)
{
    vd_svf_set_Q(&c->svf, q);
}
static inline void vd_mm2_set_prewarp_at_cutoff(vd_mm2_coeffs* c, bool on)
{
    vd_svf_set_prewarp_at_cutoff(&c->svf, on);
}
static inline void vd_mm2_set_prewarp_freq(vd_mm2_coeffs* c, float hz)
{
    vd_svf_set_prewarp_freq(&c->svf, hz);
}
static inline void vd_mm2_set_coeff_x(vd_mm2_coeffs* c, float g)
{
    vd_amp_set_gain_lin(&c->amp_x, g);
}
static inline void vd_mm2_set_coeff_lp(vd_mm2_coeffs* c, float g)
{
    vd_amp_set_gain_lin(&c->amp_lp, g);
}
static inline void vd_mm2_set_coeff_bp(vd_mm2_coeffs* c, float g)
{
    vd_amp_set_gain_lin(&c->amp_bp, g);
}
static inline void vd_mm2_set_coeff_hp(vd_mm2_coeffs* c, float g)
{
    vd_amp_set_gain_lin(&c->amp_hp, g);
}

static inline void vd_peak_update_mm2_params(vd_peak_coeffs* c);

// Once: Q 0.5, gain 1, bandwidth mode. The owner sets cutoff and bandwidth before the reset.
static inline void vd_peak_init(vd_peak_coeffs* c)
{
    vd_mm2_init(&c->mm2);
    c->bandwidth_pow2 = 2.0f;
    c->Q = 0.5f;
    c->peak_gain = 1.0f;
    c->bandwidth = 1.0f;
    c->use_bandwidth = 1u;
    c->param_changed = VD_PEAK_CHANGED_ALL;
}

static inline void vd_peak_set_sample_rate(vd_peak_coeffs* c, float fs)
{
    vd_mm2_set_sample_rate(&c->mm2, fs);
}

// At reset: Q and band-pass gain are recomputed from scratch before the jump to the targets.
static inline void vd_peak_reset_coeffs(vd_peak_coeffs* c)
{
    c->param_changed = VD_PEAK_CHANGED_ALL;
    vd_peak_update_mm2_params(c);
    vd_mm2_reset_coeffs(&c->mm2);
}

static inline float vd_peak_reset_state(const vd_peak_coeffs* c, vd_peak_state* s, float x0)
{
    return vd_mm2_reset_state(&c->mm2, &s->mm2, x0);
}

// Once per block: turns setting changes into new filter targets.
static inline void vd_peak_update_control(vd_peak_coeffs* c)
{
    vd_peak_update_mm2_params(c);
    vd_mm2_update_control(&c->mm2);
}

// Once per sample, before the tick.
static inline void vd_peak_update_audio(vd_peak_coeffs* c)
{
    vd_mm2_update_audio(&c->mm2);
}

static inline float vd_peak_tick(const vd_peak_coeffs* c, vd_peak_state* s, float x)
{
    return vd_mm2_tick(&c->mm2, &s->mm2, x);
}

static inline void vd_peak_set_cutoff(vd_peak_coeffs* c, float hz)
{
    vd_mm2_set_cutoff(&c->mm2, hz);
}
static inline void vd_peak_set_prewarp_at_cutoff(vd_peak_coeffs* c, bool on)
{
    vd_mm2_set_prewarp_at_cutoff(&c->mm2, on);
}
static inline void vd_peak_set_prewarp_freq(vd_peak_coeffs* c, float hz)
{
    vd_mm2_set_prewarp_freq(&c->mm2, hz);
}

// Setters below mark a change only when the value differs (a NaN always differs).
static inline void vd_peak_set_peak_gain_lin(vd_peak_coeffs* c, float value)
{
    if (value != c->peak_gain)
    {
        c->peak_gain = value;
        c->param_changed |= VD_PEAK_CHANGED_GAIN;
    }
}

static inline void vd_peak_set_peak_gain_db(vd_peak_coeffs* c, float db)
{
    vd_peak_set_peak_gain_lin(c, vd_fast_db_gain(db));
}

static inline void vd_peak_set_Q(vd_peak_coeffs* c, float value)
{
    if (value != c->Q)
    {
        c->Q = value;
        c->param_changed |= VD_PEAK_CHANGED_Q;
    }
}

static inline void vd_peak_set_bandwidth(vd_peak_coeffs* c, float octaves)
{
    if (octaves != c->bandwidth)
    {
        c->bandwidth = octaves;
        c->param_changed |= VD_PEAK_CHANGED_BANDWIDTH;
    }
}

// A mode switch marks the setting the new mode reads, so the next update recomputes the
// filter's Q and band-pass gain in that mode.
static inline void vd_peak_set_use_bandwidth(vd_peak_coeffs* c, bool on)
{
    const uint8_t flag = on ? 1u : 0u;
    if (flag != c->use_bandwidth)
    {
        c->use_bandwidth = flag;
        c->param_changed |= on ? VD_PEAK_CHANGED_BANDWIDTH : VD_PEAK_CHANGED_Q;
    }
}

// Turns the pending setting changes into the filter's Q and band-pass gain targets.
static inline void vd_peak_update_mm2_params(vd_peak_coeffs* c)
{
    if (c->param_changed == 0u)
    {
        return;
    }
    if (c->use_bandwidth != 0u)
    {
        if ((c->param_changed & (VD_PEAK_CHANGED_GAIN | VD_PEAK_CHANGED_BANDWIDTH)) != 0u)
        {
            if ((c->param_changed & VD_PEAK_CHANGED_BANDWIDTH) != 0u)
            {
                c->bandwidth_pow2 = vd_fast_exp2(c->bandwidth);
            }
            const float s = vd_fast_sqrt(c->bandwidth_pow2 * c->peak_gain);
            const float q = vd_fast_recip(c->bandwidth_pow2 - 1.0f) * s;
            vd_mm2_set_Q(&c->mm2, q);
            vd_mm2_set_coeff_bp(&c->mm2, vd_fast_recip(q) * (c->peak_gain - 1.0f));
        }
    }
    else if ((c->param_changed & (VD_PEAK_CHANGED_Q | VD_PEAK_CHANGED_GAIN)) != 0u)
    {
        if ((c->param_changed & VD_PEAK_CHANGED_Q) != 0u)
        {
            vd_mm2_set_Q(&c->mm2, c->Q);
        }
        vd_mm2_set_coeff_bp(&c->mm2, vd_fast_recip(c->Q) * (c->peak_gain - 1.0f));
    }
    c->param_changed = 0u;
}
