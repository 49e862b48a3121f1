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
// Which blocks take it, measured for each copy of the frame (engine alone, 48 kHz, steady):
// instructions per call (callgrind), reference frame against this one, and ns per host sample
// (best of ten runs, pinned, on a quiet machine):
//   n                    1         2           3           4           5 (pipelined: 36)
//   baseline, instr.     760/-     1373/1237   1986/1665   2599/2085
//   baseline, ns         68/77     72/64       72/61       72/59       58 (32)
//   AVX2, instr.         760/-     1373/1056   1986/1370   2599/1684
//   AVX2, ns             69/71     73/58       73/55       72/53       51 (36)
// From PLUGIN_FRAME_DELAY on the pipelined frame wins from its first length. A block of one
// sample runs the reference on both copies: the direct frame saves the updates but pays for
// the steady test (plugin_frame_usable and plugin_frame_is_steady, about 200 instructions) and
// comes out even or behind.
#pragma once

#include "engine/plugin.h"

#include <cstddef>
#include <cstring>

// Shortest block for the direct frame; the longest is PLUGIN_FRAME_DELAY - 1.
inline constexpr size_t PLUGIN_FRAME_DIRECT_MIN = 2;

#if defined(__GNUC__) || defined(__clang__)
#define VD_DIRECT_FLATTEN __attribute__((flatten))
#else
#define VD_DIRECT_FLATTEN
#endif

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
