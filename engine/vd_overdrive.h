// The overdrive chain, run at twice the host rate.
//
// x -> pad 0.316 -> 16 Hz state-variable high-pass (h) -> +20 dB first-order high shelf at
// 200 Hz -> 500 Hz peak, 9.5 octaves wide, 0 to +20 dB from Drive (p) -> soft clipper on the
// boost p - h (gain 1.5, compensated, so the clipped part c stays within about +-2/3) ->
// first-order tone low-pass on h + c, 400 to 5000 Hz from Tone -> volume, Volume^3, gliding
// with 0.05 s. Controls are fractions 0 to 1. Per chunk: update_control; per internal sample:
// update_audio, then tick. Only the peak, the tone low-pass and the volume move after reset.
// No latency, no allocation, no libm.
#pragma once

#include "dsp/vd_first_order.h"
#include "dsp/vd_mm2.h"
#include "dsp/vd_saturator.h"
#include "dsp/vd_svf.h"

inline constexpr float VD_OVERDRIVE_PAD = std::bit_cast<float>(0x3EA1CAC1u); // 0.316, -10 dB

struct vd_overdrive_coeffs
{
    vd_svf_coeffs hp_coeffs;         // input high-pass, 16 Hz
    vd_hishelf1_coeffs shelf_coeffs; // fixed treble boost
    vd_peak_coeffs peak_coeffs;      // drive boost
    vd_softclip_coeffs clip_coeffs;  // saturates the boost only
    vd_lp1_coeffs tone_coeffs;       // tone low-pass
    vd_amp_coeffs volume_coeffs;     // output volume
};

struct vd_overdrive_state
{
    vd_svf_state hp_state;
    vd_hishelf1_state shelf_state;
    vd_peak_state peak_state;
    vd_softclip_state clip_state;
    vd_lp1_state tone_state;
};

// Once: module defaults, then the fixed settings of every stage.
static inline void vd_overdrive_init(vd_overdrive_coeffs* c)
{
    vd_svf_init(&c->hp_coeffs);
    vd_hishelf1_init(&c->shelf_coeffs);
    vd_peak_init(&c->peak_coeffs);
    vd_softclip_init(&c->clip_coeffs);
    vd_lp1_init(&c->tone_coeffs);
    vd_amp_init(&c->volume_coeffs);

    vd_svf_set_cutoff(&c->hp_coeffs, 16.0f);
    vd_hishelf1_set_cutoff(&c->shelf_coeffs, 200.0f);
    vd_hishelf1_set_high_gain_db(&c->shelf_coeffs, 20.0f);
    vd_peak_set_cutoff(&c->peak_coeffs, 500.0f);
    vd_peak_set_bandwidth(&c->peak_coeffs, 9.5f);
    vd_softclip_set_bias(&c->clip_coeffs, 0.0f);
    vd_softclip_set_gain(&c->clip_coeffs, 1.5f);
    vd_softclip_set_gain_compensation(&c->clip_coeffs, true);
    vd_amp_set_smooth_tau(&c->volume_coeffs, 0.05f);
}

// Whether every coefficient, smoothed value and signal register of the chain stays finite, and
// every filter stable, at every setting, at the internal rate fs (Hz): from VD_OVERDRIVE_MIN_RATE
// to VD_OVERDRIVE_MAX_RATE. Anything not finite and positive fails.
// - from below: the smoothers' poles stay in [0, 1) at any rate (they jump at low rates), the
//   clipper, the gains and the converters use no rate, and the first-order low-passes (tone,
//   shelf) clamp their prewarping angle, which fixes their whole response: below the clamp their
//   poles stay where it puts them, 0.0063 and 0.002 inside the unit circle. The state-variable
//   filters clamp only the prewarp frequency (to 0.499 fs), so below fs = cutoff / 0.499 their
//   integrator gain g grows as 1 / fs. Their pole nearest z = -1 then lies 1 - g S F inside the
//   unit circle (S = hp_scale, F = bp_fb = g + 1/Q), exactly 1 / (g F + 1) were S exact, and the
//   rounding of S and of each tick moves it by a few units of 2^-24: below about 2 units a pole
//   lands outside (host 17.8 Hz, 1.6 Hz) or the tick's rounding holds a limit cycle (50 Hz).
//   The bound keeps 1 / (g F) of the 500 Hz peak at its largest damping (Drive 0) at 2^-20 or
//   more, which leaves over 13 units after the worst rounding (vd_fast_recip overshoots by at
//   most 1.4): a host rate of 157.83 Hz, rounded up to 160 Hz. The 16 Hz high-pass gets there
//   only below 5 Hz. tests/engine checks the margin at every damping, and the chain's output.
// - from above: from about fs = 3.6e8 Hz on, the pole of the slowest glide (the volume's) rounds
//   to 1 at some rates (it flickers between 1 and 1 - 2^-24 there), and a setting then never
//   leaves the value the reset gave it. VD_OVERDRIVE_MAX_RATE keeps clear of that band.
inline constexpr float VD_OVERDRIVE_MIN_RATE = 320.0f; // Hz, internal: a host rate of 160 Hz
inline constexpr float VD_OVERDRIVE_MAX_RATE = 2e8f;   // Hz, internal

static inline bool vd_overdrive_sample_rate_supported(float fs)
{
    return fs >= VD_OVERDRIVE_MIN_RATE && fs <= VD_OVERDRIVE_MAX_RATE;
}

// Whenever the rate changes (fs is the internal rate); reset_coeffs must follow.
static inline void vd_overdrive_set_sample_rate(vd_overdrive_coeffs* c, float fs)
{
    vd_svf_set_sample_rate(&c->hp_coeffs, fs);
    vd_hishelf1_set_sample_rate(&c->shelf_coeffs, fs);
    vd_peak_set_sample_rate(&c->peak_coeffs, fs);
    vd_softclip_set_sample_rate(&c->clip_coeffs, fs);
    vd_lp1_set_sample_rate(&c->tone_coeffs, fs);
    vd_amp_set_sample_rate(&c->volume_coeffs, fs);
}

// At reset: every smoothed value jumps to its target, every coefficient is computed.
static inline void vd_overdrive_reset_coeffs(vd_overdrive_coeffs* c)
{
    vd_svf_reset_coeffs(&c->hp_coeffs);
    vd_hishelf1_reset_coeffs(&c->shelf_coeffs);
    vd_peak_reset_coeffs(&c->peak_coeffs);
    vd_softclip_reset_coeffs(&c->clip_coeffs);
    vd_lp1_reset_coeffs(&c->tone_coeffs);
    vd_amp_reset_coeffs(&c->volume_coeffs);
}

// Steady state of every stage for a constant input x0; returns the initial output.
static inline float
vd_overdrive_reset_state(const vd_overdrive_coeffs* c, vd_overdrive_state* s, float x0)
{
    const float h0 = vd_svf_reset_state(&c->hp_coeffs, &s->hp_state, VD_OVERDRIVE_PAD * x0).hp;
    const float s0 = vd_hishelf1_reset_state(&c->shelf_coeffs, &s->shelf_state, h0);
    const float p0 = vd_peak_reset_state(&c->peak_coeffs, &s->peak_state, s0);
    const float c0 = vd_softclip_reset_state(&c->clip_coeffs, &s->clip_state, p0 - h0);
    const float t0 = vd_lp1_reset_state(&c->tone_coeffs, &s->tone_state, h0 + c0);
    return vd_amp_tick(&c->volume_coeffs, t0);
}

// Once per chunk: turns a changed Drive into new peak targets, refreshes smoothing constants.
static inline void vd_overdrive_update_control(vd_overdrive_coeffs* c)
{
    vd_peak_update_control(&c->peak_coeffs);
    vd_amp_update_control(&c->volume_coeffs);
}

// Once per internal sample, before the tick.
static inline void vd_overdrive_update_audio(vd_overdrive_coeffs* c)
{
    vd_peak_update_audio(&c->peak_coeffs);
    vd_lp1_update_audio(&c->tone_coeffs);
    vd_amp_update_audio(&c->volume_coeffs);
}

static inline float vd_overdrive_tick(const vd_overdrive_coeffs* c, vd_overdrive_state* s, float x)
{
    const float a = VD_OVERDRIVE_PAD * x;
    const float h = vd_svf_tick(&c->hp_coeffs, &s->hp_state, a).hp;
    const float sh = vd_hishelf1_tick(&c->shelf_coeffs, &s->shelf_state, h);
    const float p = vd_peak_tick(&c->peak_coeffs, &s->peak_state, sh);
    const float cl = vd_softclip_tick_comp(&c->clip_coeffs, &s->clip_state, p - h);
    const float t = vd_lp1_tick(&c->tone_coeffs, &s->tone_state, h + cl);
    return vd_amp_tick(&c->volume_coeffs, t);
}

// Drive 0..1 -> peak gain 0..20 dB; marks a change only if the linear gain differs.
static inline void vd_overdrive_set_drive(vd_overdrive_coeffs* c, float drive)
{
    vd_peak_set_peak_gain_db(&c->peak_coeffs, 20.0f * drive);
}

// Tone 0..1 -> cutoff 4600 t^3 + 400 Hz.
static inline void vd_overdrive_set_tone(vd_overdrive_coeffs* c, float tone)
{
    vd_lp1_set_cutoff(&c->tone_coeffs, ((4600.0f * tone) * tone) * tone + 400.0f);
}

// Volume 0..1 -> gain v^3.
static inline void vd_overdrive_set_volume(vd_overdrive_coeffs* c, float volume)
{
    vd_amp_set_gain_lin(&c->volume_coeffs, (volume * volume) * volume);
}
