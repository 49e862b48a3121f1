// The steady block frame without the pipeline, for short blocks.
//
// The pipelined frame (plugin_frame.h) pays for filling and draining its pipeline at every
// call: ten passes that run at the latency of the chain. In a short block that cost is spread
// over few samples, and below some length a frame that runs each internal sample through the
// whole chain before the next one is the cheaper. This is that frame: the reference frame of
// plugin.cpp without its updates, which in a steady block (plugin_frame_is_steady) write
// nothing, or write back the value they read. The ticks and the converters are the chain's
// own functions, on local copies of the records whose addresses never escape, so the compiler
// keeps the signal registers in its own registers and no store to the output can alias them.
// The work buffer ends as the reference leaves it: each chunk's chain outputs in its first 2m
// samples.
//
// Which blocks take it, measured for each copy of the frame (engine alone, 48 kHz, steady,
// AMD Zen 5): instructions per call (callgrind) and ns per host sample (pinned, best of 200
// runs), the reference frame against this one:
//   n                    1         2           3           4
//   instructions         736       1336        1936        2536       reference, every copy
//   baseline             728       1153        1578        2001
//   AVX2                 651       965         1278        1593
//   AVX-512              760       1176        1596        2016
//   ns, baseline         62/67     65/57                   66/53
//   ns, AVX2             63/59     65/50                   66/47
//   ns, AVX-512          63/55     66/47                   66/44
// From PLUGIN_FRAME_DELAY on the pipelined frame is the faster from its first length. A block
// of one sample stays on the reference in the baseline copy, where the steady test
// (plugin_frame_direct_applies, about 90 instructions) costs about what the updates save.
#pragma once

#include "engine/plugin.h"
#include "engine/plugin_frame.h"

#include <cstddef>
#include <cstring>

// Shortest block for the direct frame in each copy; the longest is PLUGIN_FRAME_DELAY - 1.
static inline size_t plugin_frame_direct_min(plugin_isa copy)
{
    return copy == PLUGIN_ISA_BASELINE ? 2 : 1;
}

#if defined(__GNUC__) || defined(__clang__)
#define VD_DIRECT_FLATTEN __attribute__((flatten))
#else
#define VD_DIRECT_FLATTEN
#endif

// plugin_frame_usable(p) && plugin_frame_is_steady(p), with each test made once (the two share
// several) and without branches between them: for a block of a few samples the test is a good
// part of the call.
static inline bool plugin_frame_direct_applies(const plugin* p)
{
    const vd_overdrive_coeffs& c = p->overdrive_coeffs;
    const vd_peak_coeffs& pk = c.peak_coeffs;
    const vd_mm2_coeffs& mm = pk.mm2;
    const vd_svf_coeffs& pf = mm.svf;
    const vd_lp1_coeffs& tn = c.tone_coeffs;
    // Each test as 0 or 1, combined with & rather than &&: no branch between them.
    const auto t = [](bool b) { return static_cast<unsigned>(b); };
    const unsigned converters = t(p->src_up_coeffs.ratio == 2) & t(p->src_down_coeffs.ratio == -2) &
                                t(p->src_down_state.count == 0);
    const unsigned previous_cutoffs =
        t(vd_bits(p->overdrive_state.hp_state.cutoff_z1) == vd_bits(c.hp_coeffs.cutoff_cur)) &
        t(vd_bits(p->overdrive_state.peak_state.mm2.svf.cutoff_z1) == vd_bits(pf.cutoff_cur));
    const unsigned nothing_pending =
        t((pk.param_changed | mm.amp_x.smoother.param_changed | mm.amp_lp.smoother.param_changed |
           mm.amp_bp.smoother.param_changed | mm.amp_hp.smoother.param_changed |
           c.volume_coeffs.smoother.param_changed) == 0u);
    const unsigned svf_idle = t(pf.cutoff == pf.cutoff_cur) &
                              t(vd_svf_prewarp_target(&pf) == pf.prewarp_freq_cur) &
                              t(pf.Q == pf.Q_cur);
    const unsigned tone_idle =
        t(tn.cutoff == tn.cutoff_cur) & t(vd_lp1_prewarp_target(&tn) == tn.prewarp_freq_cur);
    const unsigned amps_fixed =
        t(plugin_frame_amp_fixed(mm.amp_x)) & t(plugin_frame_amp_fixed(mm.amp_lp)) &
        t(plugin_frame_amp_fixed(mm.amp_bp)) & t(plugin_frame_amp_fixed(mm.amp_hp)) &
        t(plugin_frame_amp_fixed(c.volume_coeffs));
    return (converters & previous_cutoffs & nothing_pending & svf_idle & tone_idle & amps_fixed) !=
           0u;
}

// A steady block (plugin_frame_is_steady) of 0 < n <= PLUGIN_CHUNK host samples, on a record
// that plugin_frame_usable accepts (converter ratios 2 and -2, downsampler phase 0).
VD_DIRECT_FLATTEN static inline void
plugin_frame_direct(plugin* p, const float* x, float* y, size_t n)
{
    const vd_overdrive_coeffs& c = p->overdrive_coeffs;
    // The ratios written into the local copies are the ones the record holds: the compiler
    // then knows them, and drops the converters' loops over the ratio.
    vd_src_int_coeffs up = p->src_up_coeffs;
    up.ratio = 2;
    vd_src_int_coeffs down = p->src_down_coeffs;
    down.ratio = -2;
    vd_overdrive_state s = p->overdrive_state;
    vd_src_int_state us = p->src_up_state;
    vd_src_int_state ds = p->src_down_state;
    // The whole work buffer goes in and out (fixed sizes copy without a call); past 2n it
    // keeps what it held.
    float buf[PLUGIN_OVERSAMPLING * PLUGIN_CHUNK];
    std::memcpy(buf, p->buf, sizeof buf);
    // Reads x[0 .. n-1] before y is written, so x and y may alias.
    vd_src_int_process(&up, &us, x, buf, n);
    for (size_t j = 0; j < PLUGIN_OVERSAMPLING * n; ++j)
    {
        buf[j] = vd_overdrive_tick(&c, &s, buf[j]);
    }
    vd_src_int_process(&down, &ds, buf, y, PLUGIN_OVERSAMPLING * n);
    std::memcpy(p->buf, buf, sizeof buf);
    p->overdrive_state = s;
    p->src_up_state = us;
    p->src_down_state = ds;
}
