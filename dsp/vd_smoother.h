// One-pole smoother that glides a setting toward its target, one step per sample.
//
// Settings: time constant in seconds (default 0.005 s, that is cutoffs of 31.830975 Hz), an
// optional sticky threshold (absolute units, or relative to the target, by the step used) that
// snaps the value onto its target once it is close enough, and the sample rate in Hz (here the
// engine's internal rate). No latency. The smoothed value lives in the owner's record; this
// record holds only the coefficients. Per step: y = (state - target) * a1 + target, then the
// optional squared-distance snap. No allocation, no libm. engine/plugin_frame.h makes the same
// steps for the chain's gliding settings (plugin_frame_update_audio_fast): a change to a step
// goes there too.
#pragma once

#include "dsp/vd_fast_math.h"

#include <cstdint>

inline constexpr float VD_SMOOTHER_DEFAULT_CUTOFF = std::bit_cast<float>(0x41FEA5D6u); // 0.005 s
inline constexpr float VD_SMOOTHER_INFINITE_CUTOFF =
    std::bit_cast<float>(0x4D17C830u); // 1/(2pi 1ns)

// Sticky threshold of every filter and of the soft clipper.
inline constexpr float VD_STICKY_THRESH = 0.001f;

inline constexpr uint32_t VD_SMOOTHER_CHANGED_UP = 1u;
inline constexpr uint32_t VD_SMOOTHER_CHANGED_DOWN = 2u;
inline constexpr uint32_t VD_SMOOTHER_CHANGED_STICKY = 4u;

struct vd_smoother_coeffs
{
    float fs_2pi;           // sample rate / (2 pi), Hz
    float a1_up;            // pole of cutoff_up; the only one any step reads
    float a1_down;          // pole of cutoff_down; kept current for a future asymmetric step
    float st2;              // sticky_thresh squared
    float cutoff_up;        // Hz
    float cutoff_down;      // Hz
    float sticky_thresh;    // absolute or relative, by the step used
    int32_t sticky_mode;    // reserved: each caller picks its step
    uint32_t param_changed; // VD_SMOOTHER_CHANGED_* bits not yet applied
};

// Pole of a cutoff: 0 (jump) above about 159 MHz, else about 1 / (1 + 2 pi c / fs).
static inline float vd_smoother_pole(const vd_smoother_coeffs* c, float cutoff)
{
    if (cutoff > VD_SMOOTHER_INFINITE_CUTOFF)
    {
        return 0.0f;
    }
    return c->fs_2pi * vd_fast_recip(c->fs_2pi + cutoff);
}

// Once, before anything else. Coefficients only.
static inline void vd_smoother_init(vd_smoother_coeffs* c)
{
    c->fs_2pi = 0.0f;
    c->a1_up = 0.0f;
    c->a1_down = 0.0f;
    c->st2 = 0.0f;
    c->cutoff_up = VD_SMOOTHER_DEFAULT_CUTOFF;
    c->cutoff_down = VD_SMOOTHER_DEFAULT_CUTOFF;
    c->sticky_thresh = 0.0f;
    c->sticky_mode = 0;
    c->param_changed = 0xFFFFFFFFu;
}

// Whenever the rate changes; reset_coeffs must follow before the next step.
static inline void vd_smoother_set_sample_rate(vd_smoother_coeffs* c, float fs)
{
    c->fs_2pi = VD_INV_TWO_PI * fs;
}

// Setter: takes effect at the next update_control or reset_coeffs.
static inline void vd_smoother_set_tau(vd_smoother_coeffs* c, float tau)
{
    const float cutoff = VD_INV_TWO_PI * vd_fast_recip(tau);
    c->cutoff_up = cutoff;
    c->cutoff_down = cutoff;
    c->param_changed |= VD_SMOOTHER_CHANGED_UP | VD_SMOOTHER_CHANGED_DOWN;
}

// Setter: takes effect at the next update_control or reset_coeffs.
static inline void vd_smoother_set_sticky_thresh(vd_smoother_coeffs* c, float value)
{
    c->sticky_thresh = value;
    c->param_changed |= VD_SMOOTHER_CHANGED_STICKY;
}

// At reset: computes every coefficient.
static inline void vd_smoother_reset_coeffs(vd_smoother_coeffs* c)
{
    c->a1_up = vd_smoother_pole(c, c->cutoff_up);
    c->a1_down = vd_smoother_pole(c, c->cutoff_down);
    c->st2 = c->sticky_thresh * c->sticky_thresh;
    c->param_changed = 0u;
}

// Once per block: recomputes only what the change bits name.
static inline void vd_smoother_update_control(vd_smoother_coeffs* c)
{
    if (c->param_changed == 0u)
    {
        return;
    }
    if ((c->param_changed & VD_SMOOTHER_CHANGED_UP) != 0u)
    {
        c->a1_up = vd_smoother_pole(c, c->cutoff_up);
    }
    if ((c->param_changed & VD_SMOOTHER_CHANGED_DOWN) != 0u)
    {
        c->a1_down = vd_smoother_pole(c, c->cutoff_down);
    }
    if ((c->param_changed & VD_SMOOTHER_CHANGED_STICKY) != 0u)
    {
        c->st2 = c->sticky_thresh * c->sticky_thresh;
    }
    c->param_changed = 0u;
}

static inline float vd_smoother_reset_state(const vd_smoother_coeffs* c, float* state, float x0)
{
    (void)c;
    *state = x0;
    return x0;
}

// Per sample: plain step toward target x.
static inline float vd_smoother_tick(const vd_smoother_coeffs* c, float* state, float x)
{
    const float y = (*state - x) * c->a1_up + x;
    *state = y;
    return y;
}

// Per sample: step, then snap when |y - x| <= threshold. A NaN fails the test and is kept.
static inline float vd_smoother_tick_sticky_abs(const vd_smoother_coeffs* c, float* state, float x)
{
    float y = (*state - x) * c->a1_up + x;
    if ((y - x) * (y - x) <= c->st2)
    {
        y = x;
    }
    *state = y;
    return y;
}

// Per sample: step, then snap when |y - x| <= threshold * |x|.
static inline float vd_smoother_tick_sticky_rel(const vd_smoother_coeffs* c, float* state, float x)
{
    float y = (*state - x) * c->a1_up + x;
    if ((y - x) * (y - x) <= (c->st2 * x) * x)
    {
        y = x;
    }
    *state = y;
    return y;
}
