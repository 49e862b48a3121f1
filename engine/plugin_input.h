// What the engine does with input that no signal should contain, whatever copy of the block
// frame runs and whichever plug-in format calls plugin_process.
//
// - A sample that is not finite (NaN, +-inf) enters the chain as 0; a finite sample beyond
//   +-PLUGIN_INPUT_LIMIT enters it as +-PLUGIN_INPUT_LIMIT. Every other sample, subnormals and
//   -0 included, enters as it is, so a block without such a sample gives the same bits as
//   without this rule. One pass of vector compares over the block finds out which case it is.
// - After the block, one test over the signal registers: should any of them hold a value that
//   is not finite, the block's output becomes silence and the signal registers are reset as at
//   activation (the settings, their targets and smoothed values, stay as they are).
//
// PLUGIN_INPUT_LIMIT is, rounded down to a round number, the largest level at which no
// operation of the chain overflows, at any setting and any rate from 0.16 to 768 kHz. The first to
// go is the clipper's antiderivative: it evaluates its inner polynomial, about 0.003 u^4, for
// every input u (and selects the other piece beyond the knee), which is finite up to
// |u| = 1.828e10. u = 1.5 (p - h), where the boost p - h is a linear function of the input whose
// gain on any signal (the sum of the magnitudes of its impulse response) is at most 101.2
// (Drive 100, 11.025 kHz; 95 at 48 kHz), so |u| stays below 1.5 * 101.2 * 1e8 = 1.52e10. Every
// other value stays far smaller: the linear stages' gains are at most about 100, the tone
// filter works in Hz units (times 5000 at most), and the only higher powers of the signal are
// the clipper's (the curve's cube is finite up to 3.0e13, the squares up to 1.8e19). The one
// value that is not finite at any level, the difference quotient of two equal clipper inputs,
// is never selected. tests/engine/test_bad_input.cpp measures these gains and runs the chain
// at the limit.
//
// No allocation, no libm.
#pragma once

#include "engine/plugin.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr float PLUGIN_INPUT_LIMIT = 1e8f; // exactly 100000000, +160 dBFS
inline constexpr uint32_t PLUGIN_INPUT_LIMIT_BITS = std::bit_cast<uint32_t>(PLUGIN_INPUT_LIMIT);
static_assert(PLUGIN_INPUT_LIMIT_BITS == 0x4CBEBC20u, "1e8 is a float");

// Host samples that a bad block is copied in, cleaned, at a time: a multiple of the chunk
// length, so that the frame cuts the copies into the same chunks as the whole block.
inline constexpr size_t PLUGIN_INPUT_SPAN = 256;
static_assert(PLUGIN_INPUT_SPAN % PLUGIN_CHUNK == 0, "spans start on chunk boundaries");

// True when every sample of x[0 .. n-1] enters the chain as it is. On the bit patterns: with
// the sign cleared, a pattern above the limit's is a larger finite value, an infinity or a NaN,
// and the patterns compare as non-negative 32-bit integers. Branch-free over the block.
static inline bool plugin_input_clean(const float* x, size_t n)
{
    typedef int32_t i4 __attribute__((vector_size(16)));
    const i4 magnitude = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
    const int32_t limit_bits = static_cast<int32_t>(PLUGIN_INPUT_LIMIT_BITS);
    const i4 limit = {limit_bits, limit_bits, limit_bits, limit_bits};
    i4 bad0 = {};
    i4 bad1 = {};
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        i4 a;
        i4 b;
        std::memcpy(&a, x + i, sizeof a);
        std::memcpy(&b, x + i + 4, sizeof b);
        bad0 |= (a & magnitude) > limit;
        bad1 |= (b & magnitude) > limit;
    }
    const i4 bad = bad0 | bad1;
    int32_t any = bad[0] | bad[1] | bad[2] | bad[3];
    for (; i < n; ++i)
    {
        const int32_t v = static_cast<int32_t>(std::bit_cast<uint32_t>(x[i]) & 0x7FFFFFFFu);
        any |= v > limit_bits ? 1 : 0;
    }
    return any == 0;
}

// The value that the chain takes for the input sample x.
static inline float plugin_input_clean_sample(float x)
{
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude <= PLUGIN_INPUT_LIMIT_BITS)
    {
        return x;
    }
    if (magnitude >= 0x7F800000u)
    {
        return 0.0f;
    }
    return std::bit_cast<float>((bits & 0x80000000u) | PLUGIN_INPUT_LIMIT_BITS);
}

// The registers that carry the signal from one block to the next: every value in the chain's
// state record, and the two converters' filter registers. An output sample that was not finite
// leaves a register that is not finite: every one of them is fed back into itself through a
// non-zero coefficient (the downsampler's, which the output passes through last, included).
// One test for the block: a magnitude pattern at or above the infinities' sets the top bit of
// its sum with 0x00800000.
//
// The frame has just stored these registers one by one; loads of the same width take each
// value from its store at once, while a wide load spanning several stores would wait for
// them all to reach the cache (tens of cycles, a few per cent of a short block). Volatile
// keeps the compiler from merging the loads.
static inline bool plugin_signal_finite(const plugin* p)
{
    const vd_overdrive_state& s = p->overdrive_state;
    const volatile float* const registers[] = {
        &s.hp_state.hp_z1,           &s.hp_state.lp_z1,
        &s.hp_state.bp_z1,           &s.hp_state.cutoff_z1,
        &s.shelf_state.lp.y_z1,      &s.shelf_state.lp.v_z1,
        &s.peak_state.mm2.svf.hp_z1, &s.peak_state.mm2.svf.lp_z1,
        &s.peak_state.mm2.svf.bp_z1, &s.peak_state.mm2.svf.cutoff_z1,
        &s.clip_state.x_z1,          &s.clip_state.F_z1,
        &s.tone_state.y_z1,          &s.tone_state.v_z1,
        &p->src_up_state.z1,         &p->src_up_state.z2,
        &p->src_up_state.z3,         &p->src_up_state.z4,
        &p->src_down_state.z1,       &p->src_down_state.z2,
        &p->src_down_state.z3,       &p->src_down_state.z4};
    static_assert(sizeof(vd_overdrive_state) == 14 * sizeof(float),
                  "every value of the chain's state record is in the list");
    uint32_t any = 0;
    for (const volatile float* r : registers)
    {
        const float v = *r;
        any |= (std::bit_cast<uint32_t>(v) & 0x7FFFFFFFu) + 0x00800000u;
    }
    return (any & 0x80000000u) == 0;
}

// The signal registers as activation leaves them (silent input, downsampler phase 0, an empty
// work buffer); the coefficients record, settings and smoothed values, is not touched.
// plugin_reset runs it after settling the coefficients.
static inline void plugin_reset_signal(plugin* p)
{
    vd_overdrive_reset_state(&p->overdrive_coeffs, &p->overdrive_state, 0.0f);
    vd_src_int_reset_state(&p->src_up_coeffs, &p->src_up_state, 0.0f);
    vd_src_int_reset_state(&p->src_down_coeffs, &p->src_down_state, 0.0f);
    std::memset(p->buf, 0, sizeof p->buf);
}
