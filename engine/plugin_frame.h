// The fast block frame of plugin_process.
//
// It performs the operations of the reference frame in plugin.cpp (upsample, per-chunk control
// update, per-sample update and tick, downsample) on the same values, each rounded on its own
// with the same operands in the same order, and leaves the record exactly as the reference
// does, work buffer included. What changes is when independent operations run, and which
// operations run that could not change anything:
//
// - Steady blocks. While every smoothed value sits on its target (or on a fixed point of its
//   one-pole step) and no setting has changed, the per-chunk control update and the per-sample
//   updates write nothing, or write back the value they read. plugin_frame_is_steady() checks
//   this once per block by evaluating each of those tests once; their inputs cannot change
//   inside a block, so every later evaluation would give the same answer. The chunks then
//   differ in nothing, and the whole block runs as one loop.
// - Gliding blocks. The updates never read the signal, so each chunk's updates run before the
//   chunk's ticks, and what the ticks read is recorded per sample in a small ring. The smoothed
//   values step one by one as the reference steps them; the coefficients that follow from them
//   (reciprocals, the tone filter's tangent) are pure functions of those values and are
//   computed afterwards, eight samples at a time.
// - Local copies. The loop works on copies of the coefficient and state records whose
//   addresses never escape, so the compiler keeps them in registers, and stores to the output
//   cannot alias them.
// - Software pipeline. From a sample in to its result the chain is about 130 cycles of
//   dependent operations, while each stage only waits for its own previous sample. The loop
//   therefore runs the stages on different samples at once: in the pass for host sample k the
//   upsampler makes internal samples 2k and 2k + 1, the input high-pass works on 2k - 1 and 2k,
//   the shelf on 2k - 2 and 2k - 1, the peak on 2k - 3 and 2k - 2, the clipper on 2k - 6 and
//   2k - 5 (in two halves, one pass apart), the tone filter and the downsampler on 2k - 10 and
//   2k - 9 (host sample k - 5). Each stage still sees its samples in order, with its own state.
// - Lanes. The two state-variable filters (input high-pass and peak) do the same operations on
//   different samples, and so do the two one-pole low-passes (tone, and the shelf's): each pair
//   runs in the two low lanes of one 4-float vector, one operation for both. The clipper, whose
//   state does not depend on its output, runs two internal samples in two lanes. A vector
//   operation rounds every lane exactly as the scalar operation would. The filters' unused
//   lanes hold zeros; the clipper's compute on neighbouring samples: no lane turns denormal
//   unless the signal itself does.
//
// No allocation (the ring lives on the stack, under 2 KiB), no libm, no locks.
#pragma once

#include "engine/plugin.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

// Marks the steady loop for llvm-mca (scripts/bench.sh compiles this file with the flag and
// analyses the loop that contains the mark); empty in every normal build.
#if defined(VD_MCA_MARKERS)
#define VD_MCA_BEGIN() __asm__ volatile("# LLVM-MCA-BEGIN steady_host_sample")
#define VD_MCA_END() __asm__ volatile("# LLVM-MCA-END")
#else
#define VD_MCA_BEGIN()
#define VD_MCA_END()
#endif

// Inlines every call inside the function, however deep: the frame's records stay in registers
// only if nothing of the chain is left out of line.
#if defined(__GNUC__) || defined(__clang__)
#define VD_FLATTEN __attribute__((flatten))
#else
#define VD_FLATTEN
#endif

// Four floats, and four 32-bit patterns, in one register (GCC and Clang vector extensions; the
// operators work lane by lane with IEEE-754 single-precision rounding).
typedef float plugin_frame_v4 __attribute__((vector_size(16)));
typedef uint32_t plugin_frame_u4 __attribute__((vector_size(16)));
typedef int32_t plugin_frame_i4 __attribute__((vector_size(16)));
// Eight, for the coefficients of gliding settings, which are computed for many samples at once
// (two registers of four where the instruction set has no wider ones).
typedef float plugin_frame_v8 __attribute__((vector_size(32)));
typedef uint32_t plugin_frame_u8 __attribute__((vector_size(32)));
typedef int32_t plugin_frame_i8 __attribute__((vector_size(32)));

// The 32-bit integer vectors of the same length as a float vector.
template <class V> struct plugin_frame_ints;
template <> struct plugin_frame_ints<plugin_frame_v4>
{
    typedef plugin_frame_u4 u;
    typedef plugin_frame_i4 i;
};
template <> struct plugin_frame_ints<plugin_frame_v8>
{
    typedef plugin_frame_u8 u;
    typedef plugin_frame_i8 i;
};

// Host samples between a sample entering the frame and its result leaving it.
inline constexpr int PLUGIN_FRAME_DELAY = 5;

// Coefficients, copied and arranged in lanes once per call.
struct plugin_frame_consts
{
    // State-variable filters: lane 0 input high-pass, lane 1 peak.
    plugin_frame_v4 svf_gz; // the previous sample's integrator gain, cutoff_z1 * warp_scale
    plugin_frame_v4 svf_bp_fb;
    plugin_frame_v4 svf_hp_scale;
    plugin_frame_v4 svf_int_gain;
    // The input high-pass's alone (lane 1 zero), and the shelf's alone (in lane 0), for blocks
    // whose other lanes come from the ring.
    plugin_frame_v4 svf_bp_fb_hp;
    plugin_frame_v4 svf_hp_scale_hp;
    plugin_frame_v4 lp_x_gain_shelf;
    plugin_frame_v4 lp_z_gain_shelf;
    plugin_frame_v4 lp_inv_cutoff_shelf;
    // The peak's mix, lane 1 only.
    plugin_frame_v4 mix_x;
    plugin_frame_v4 mix_lp;
    plugin_frame_v4 mix_bp;
    plugin_frame_v4 mix_hp;
    // One-pole low-passes: lane 0 tone, lane 1 the shelf's.
    plugin_frame_v4 lp_x_gain;
    plugin_frame_v4 lp_z_gain;
    plugin_frame_v4 lp_inv_cutoff;
    // The shelf's mix, lane 1 only.
    plugin_frame_v4 shelf_high;
    plugin_frame_v4 shelf_low;
    // Soft clipper, the same in every lane.
    plugin_frame_v4 clip_gain;
    plugin_frame_v4 clip_bias;
    plugin_frame_v4 clip_bias_shaped;
    plugin_frame_v4 clip_inv_gain;
    // Upsampler (ratio 2), per lane the factors of each register's update (plugin_frame_up).
    plugin_frame_v4 up_first_y; // ma1, 6, ma3, ma4
    plugin_frame_v4 up_first_u; // 4, ma2, 4, 1
    plugin_frame_v4 up_ma;      // ma1 .. ma4
    // Downsampler (ratio -2).
    plugin_frame_v4 down_ma; // ma1 .. ma4
    float up_b0;
    float down_b0;
    float volume;
    float pad;
};

// The clipper's values between its two halves.
struct plugin_frame_clip_mid
{
    plugin_frame_v4 d;  // u - previous u
    plugin_frame_v4 df; // F(u) - F(previous u)
    plugin_frame_v4 m;  // midpoint of u and previous u
    plugin_frame_v4 h;  // the clean signal the clipped boost is added to
};

// While settings glide, the coefficients that move, per internal sample: the peak's filter
// terms and band-pass gain, the tone filter's coefficients and the volume. A half pass reads the
// peak's for its sample t - 3 and the tone filter's for t - 10 and puts them into their lanes
// beside the fixed coefficients of the input high-pass and the shelf. (The peak's other three
// mix gains never leave their values; plugin_frame_usable checks it.) The ring holds the current
// chunk's entries from PLUGIN_FRAME_LEAD on and, before them, the last entries of the chunk
// before (or, in the first chunk, the values that stood before the block), which the passes
// of the chunk's first samples read: entry PLUGIN_FRAME_LEAD + t - j for internal sample t of
// the chunk that starts at j. Passes index it with no mask.
inline constexpr size_t PLUGIN_FRAME_LEAD = 16;
inline constexpr size_t PLUGIN_FRAME_RING = PLUGIN_FRAME_LEAD + PLUGIN_OVERSAMPLING * PLUGIN_CHUNK;
static_assert(PLUGIN_FRAME_LEAD >= 10 && PLUGIN_FRAME_LEAD % 8 == 0,
              "the lead holds the ten entries the tone filter reads back, in groups of eight");

struct plugin_frame_ring
{
    alignas(16) float bp_fb[PLUGIN_FRAME_RING];
    alignas(16) float hp_scale[PLUGIN_FRAME_RING];
    alignas(16) float bp_gain[PLUGIN_FRAME_RING];
    alignas(16) float x_gain[PLUGIN_FRAME_RING];
    alignas(16) float z_gain[PLUGIN_FRAME_RING];
    alignas(16) float inv_cutoff[PLUGIN_FRAME_RING];
    alignas(16) float volume[PLUGIN_FRAME_RING];
};

// Lane 1 from the peak (or lane 0 from the tone filter) beside the fixed lane of `fixed`, whose
// other lanes are zero.
// With SSE4.1 (the AVX2 and AVX-512 copies) the value goes straight from the ring into its lane
// (one insert with a memory operand); lanes 2 and 3 of `fixed` are zero either way.
static inline plugin_frame_v4 plugin_frame_lane1(plugin_frame_v4 fixed, float v)
{
#if defined(__SSE4_1__)
    fixed[1] = v;
    return fixed;
#else
    return __builtin_shufflevector(fixed, plugin_frame_v4{v, 0.0f, 0.0f, 0.0f}, 0, 4, 1, 5);
#endif
}
static inline plugin_frame_v4 plugin_frame_lane0(plugin_frame_v4 fixed, float v)
{
    return __builtin_shufflevector(plugin_frame_v4{v, 0.0f, 0.0f, 0.0f}, fixed, 0, 4, 1, 5);
}

// Where a half pass takes its coefficients: the fixed ones of a steady block, or the ring.
template <bool Moving> struct plugin_frame_src
{
    const plugin_frame_consts& c;
    const plugin_frame_ring* g;
    size_t tp; // the peak's entry
    size_t tt; // the tone filter's entry

    plugin_frame_v4 svf_bp_fb() const
    {
        if constexpr (Moving)
        {
            return plugin_frame_lane1(c.svf_bp_fb_hp, g->bp_fb[tp]);
        }
        return c.svf_bp_fb;
    }
    plugin_frame_v4 svf_hp_scale() const
    {
        if constexpr (Moving)
        {
            return plugin_frame_lane1(c.svf_hp_scale_hp, g->hp_scale[tp]);
        }
        return c.svf_hp_scale;
    }
    plugin_frame_v4 mix_x() const { return c.mix_x; }
    plugin_frame_v4 mix_lp() const { return c.mix_lp; }
    plugin_frame_v4 mix_bp() const
    {
        if constexpr (Moving)
        {
            return plugin_frame_lane1(plugin_frame_v4{}, g->bp_gain[tp]);
        }
        return c.mix_bp;
    }
    plugin_frame_v4 mix_hp() const { return c.mix_hp; }
    plugin_frame_v4 lp_x_gain() const
    {
        if constexpr (Moving)
        {
            return plugin_frame_lane0(c.lp_x_gain_shelf, g->x_gain[tt]);
        }
        return c.lp_x_gain;
    }
    plugin_frame_v4 lp_z_gain() const
    {
        if constexpr (Moving)
        {
            return plugin_frame_lane0(c.lp_z_gain_shelf, g->z_gain[tt]);
        }
        return c.lp_z_gain;
    }
    plugin_frame_v4 lp_inv_cutoff() const
    {
        if constexpr (Moving)
        {
            return plugin_frame_lane0(c.lp_inv_cutoff_shelf, g->inv_cutoff[tt]);
        }
        return c.lp_inv_cutoff;
    }
    float volume() const
    {
        if constexpr (Moving)
        {
            return g->volume[tt];
        }
        return c.volume;
    }
};

// Everything the ticks change, and the latches between the stages, held locally for one call.
struct plugin_frame_regs
{
    plugin_frame_v4 svf_hp; // state-variable filter outputs of the previous sample, per lane
    plugin_frame_v4 svf_lp;
    plugin_frame_v4 svf_bp;
    plugin_frame_v4 lp_y; // one-pole outputs of the previous sample, per lane
    plugin_frame_v4 lp_v; // one-pole integrator inputs of the previous sample, per lane
    plugin_frame_v4 up;   // upsampler registers z1 .. z4
    plugin_frame_v4 down; // downsampler registers z1 .. z4
    float clip_x;         // clipper: previous curve input and its antiderivative
    float clip_f;
    // Latches, named after the internal samples they hold at the start of the pass for host
    // sample k.
    plugin_frame_v4 svf_in;     // lane 0: padded upsampled 2k - 1; lane 1: shelf output of 2k - 3
    float hp_h;                 // h (high-passed) of 2k - 2
    plugin_frame_v4 peak;       // peak outputs of 2k - 6, 2k - 5, 2k - 4
    plugin_frame_v4 h;          // h of 2k - 6, 2k - 5, 2k - 4, 2k - 3
    plugin_frame_v4 tone;       // lanes 0, 1: tone input h + c of 2k - 10, 2k - 9
    plugin_frame_clip_mid clip; // clipper halfway, on 2k - 8, 2k - 7
};

static inline plugin_frame_v4 plugin_frame_lanes(float a, float b)
{
    return plugin_frame_v4{a, b, 0.0f, 0.0f};
}

// a in every lane. The same as plugin_frame_fill<plugin_frame_v4> below, written out: g++
// compiles the steady loop about a sixth slower with the generic form.
static inline plugin_frame_v4 plugin_frame_splat(float a)
{
    return plugin_frame_v4{a, a, a, a};
}

#if defined(__wasm__)
// c in every lane of a vector of type V, one initializer per lane.
template <class V, size_t... Lane>
static inline V plugin_frame_fill_lanes(float c, std::index_sequence<Lane...>)
{
    return V{((void)Lane, c)...};
}
#endif

// c in every lane of a vector of type V. For WebAssembly, clang leaves the loop below rolled
// where the gliding frame computes its coefficients: each constant of the tangent and the
// reciprocals became eight stores of one float and a reload of the vector, at every use, and a
// gliding tone took five times as long. The lanes written out become one splat.
template <class V> static inline V plugin_frame_fill(float c)
{
#if defined(__wasm__)
    return plugin_frame_fill_lanes<V>(c, std::make_index_sequence<sizeof(V) / sizeof(float)>{});
#else
    V v = {}; // every lane is written below; cleared first so no compiler sees a lane unset
    for (size_t i = 0; i < sizeof(V) / sizeof(float); ++i)
    {
        v[i] = c;
    }
    return v;
#endif
}

template <class V> static inline typename plugin_frame_ints<V>::u plugin_frame_bits(V v)
{
    return (typename plugin_frame_ints<V>::u)v; // a vector cast keeps the bits
}

static inline plugin_frame_v4 plugin_frame_float(plugin_frame_u4 u)
{
    return (plugin_frame_v4)u; // a vector cast keeps the bits
}

static inline plugin_frame_v8 plugin_frame_float(plugin_frame_u8 u)
{
    return (plugin_frame_v8)u;
}

// Lanes of a where the mask is set, of b elsewhere, on the bit patterns.
template <class V>
static inline V plugin_frame_select(typename plugin_frame_ints<V>::u mask, V a, V b)
{
    return plugin_frame_float((plugin_frame_bits(a) & mask) | (plugin_frame_bits(b) & ~mask));
}

// The same for a mask whose lanes are all ones or all zeros, where the compiler cannot see it
// (a mask carried from step to step): with SSE4.1 one blend, which reads the sign bits only.
static inline plugin_frame_v4
plugin_frame_select_sign(plugin_frame_u4 mask, plugin_frame_v4 a, plugin_frame_v4 b)
{
#if defined(__SSE4_1__)
    return __builtin_ia32_blendvps(b, a, plugin_frame_float(mask));
#else
    return plugin_frame_select(mask, a, b);
#endif
}

// Keeps lane 0 (Lane0 false) or lane 1 (Lane1 false) of the old vector: the lane's stage has no
// sample in this pass (pipeline fill and drain only).
template <bool Lane0, bool Lane1>
static inline plugin_frame_v4 plugin_frame_keep(plugin_frame_v4 updated, plugin_frame_v4 old)
{
    if constexpr (Lane0 && Lane1)
    {
        return updated;
    }
    else if constexpr (Lane0)
    {
        return __builtin_shufflevector(updated, old, 0, 5, 2, 3);
    }
    else if constexpr (Lane1)
    {
        return __builtin_shufflevector(updated, old, 4, 1, 2, 3);
    }
    else
    {
        return old;
    }
}

// vd_fast_recip in every lane.
template <class V> static inline V plugin_frame_recip(V x)
{
    V r = plugin_frame_float(0x7EF0E840u - plugin_frame_bits(x));
    r = (r + r) - (x * r) * r;
    r = (r + r) - (x * r) * r;
    return r;
}

template <class V> static inline V plugin_frame_abs(V x)
{
    return plugin_frame_float(plugin_frame_bits(x) & 0x7FFFFFFFu);
}

// vd_softclip_curve in every lane.
static inline plugin_frame_v4 plugin_frame_curve(plugin_frame_v4 x)
{
    const plugin_frame_v4 knee = plugin_frame_splat(VD_SOFTCLIP_KNEE);
    const plugin_frame_v4 a = plugin_frame_abs(x);
    const plugin_frame_v4 inner =
        ((plugin_frame_splat(0.012180733f) * a) - plugin_frame_splat(0.27502313f)) * (a * x) + x;
    const plugin_frame_v4 upper = plugin_frame_select(static_cast<plugin_frame_u4>(x >= knee),
                                                      plugin_frame_splat(1.0f), inner);
    return plugin_frame_select(static_cast<plugin_frame_u4>(x <= -knee), plugin_frame_splat(-1.0f),
                               upper);
}

// vd_softclip_curve_integral in every lane.
static inline plugin_frame_v4 plugin_frame_curve_integral(plugin_frame_v4 x)
{
    const plugin_frame_v4 a = plugin_frame_abs(x);
    const plugin_frame_v4 inner =
        (((plugin_frame_splat(0.0030451831f) * a) - plugin_frame_splat(0.09167438f)) * a +
         plugin_frame_splat(0.5f)) *
        (a * a);
    const plugin_frame_v4 outer = a - plugin_frame_splat(0.6847736f);
    return plugin_frame_select(
        static_cast<plugin_frame_u4>(a >= plugin_frame_splat(VD_SOFTCLIP_KNEE)), outer, inner);
}

// vd_fast_trunc in every lane. Below 2^23 in magnitude, the conversion to an integer and back
// gives the integer part (its sign for a zero part comes from x); from 2^23 on, and for
// infinities and NaN, x itself, as the masking does. With SSE4.1 (and AVX for eight lanes) one
// rounding toward zero gives the same bits for every x but a signaling NaN, which it quiets:
// the frame truncates only results of arithmetic, which are never signaling.
template <class V> static inline V plugin_frame_trunc(V x)
{
#if defined(__AVX__)
    if constexpr (sizeof(V) == 32)
    {
        return __builtin_ia32_roundps256(x, 0x0B); // toward zero, no inexact exception
    }
#endif
#if defined(__SSE4_1__)
    if constexpr (sizeof(V) == 16)
    {
        return __builtin_ia32_roundps(x, 0x0B);
    }
#endif
    typedef typename plugin_frame_ints<V>::u U;
    typedef typename plugin_frame_ints<V>::i I;
    const U small = (U)(plugin_frame_abs(x) < plugin_frame_fill<V>(8388608.0f));
    const V in_range = plugin_frame_select(small, x, V{});
    const V t = __builtin_convertvector(__builtin_convertvector(in_range, I), V);
    const V signed_t =
        plugin_frame_float(plugin_frame_bits(t) | (plugin_frame_bits(x) & 0x80000000u));
    return plugin_frame_select(small, signed_t, x);
}

// vd_fast_floor in every lane.
template <class V> static inline V plugin_frame_floor(V x)
{
    typedef typename plugin_frame_ints<V>::u U;
    const V t = plugin_frame_trunc(x);
    const U both = plugin_frame_bits(x - t) & plugin_frame_bits(x) & 0x80000000u;
    return plugin_frame_select((U)(both != 0u), t - plugin_frame_fill<V>(1.0f), t);
}

// vd_fast_sin_turns in every lane.
template <class V> static inline V plugin_frame_sin_turns(V x)
{
    typedef typename plugin_frame_ints<V>::u U;
    const V minus1 = plugin_frame_fill<V>(-1.0f);
    const V f = x - plugin_frame_floor(x);
    const V u = (f + f) + minus1;
    const V s = plugin_frame_select((U)((plugin_frame_bits(u) & 0x80000000u) != 0u),
                                    plugin_frame_fill<V>(1.0f), minus1);
    V v = plugin_frame_abs(u);
    v = (v + v) + minus1;
    v = plugin_frame_abs(v);
    const V y = v * plugin_frame_fill<V>(-VD_HALF_PI) + plugin_frame_fill<V>(VD_HALF_PI);
    const V p =
        (y * plugin_frame_fill<V>(VD_SIN_C3) + plugin_frame_fill<V>(VD_SIN_C2)) * (y * y) + y;
    return p * s;
}

// vd_fast_tan in every lane.
template <class V> static inline V plugin_frame_tan(V a)
{
    const V x = a * plugin_frame_fill<V>(VD_INV_TWO_PI);
    return plugin_frame_recip(plugin_frame_sin_turns(x + plugin_frame_fill<V>(0.25f))) *
           plugin_frame_sin_turns(x);
}

// Upsampling by 2 (vd_src_int_process, ratio 2) of one host sample, the four registers in the
// lanes of z. Lane i of each vector operation is the update of register i as the converter
// writes it, with the same operands in the same order; the last register, which has no
// successor, adds -0, which leaves every value as it is. Gives the two internal samples.
static inline void
plugin_frame_up(const plugin_frame_consts& c, plugin_frame_v4& z, float x, float& y0, float& y1)
{
    const plugin_frame_v4 neg0 = plugin_frame_splat(-0.0f);
    // First of the pair: u = (x * 2) * b0, y = z1 + u, then
    // z1 = ((y * ma1) + (u * 4)) + z2, z2 = ((u * 6) + (y * ma2)) + z3,
    // z3 = ((y * ma3) + (u * 4)) + z4, z4 = (y * ma4) + u.
    const float u = (x * 2.0f) * c.up_b0;
    const float y = z[0] + u;
    const plugin_frame_v4 a = plugin_frame_v4{y, u, y, y} * c.up_first_y;
    const plugin_frame_v4 b = plugin_frame_v4{u, y, u, u} * c.up_first_u;
    z = (a + b) + __builtin_shufflevector(z, neg0, 1, 2, 3, 4);
    y0 = y;
    // Second, on a zero filter input: y = z1, then zi = (y * mai) + z(i + 1).
    const float y2 = z[0];
    z = plugin_frame_splat(y2) * c.up_ma + __builtin_shufflevector(z, neg0, 1, 2, 3, 4);
    y1 = y2;
}

// Downsampling by 2 (vd_src_int_process, ratio -2, phase 0 at the start of each pair) of one
// pair of internal samples, the four registers in the lanes of z; the first sample of the pair
// gives the output.
static inline float
plugin_frame_down(const plugin_frame_consts& c, plugin_frame_v4& z, float x0, float x1)
{
    // v = ((((z1 * ma1) + x) + (z2 * ma2)) + (z3 * ma3)) + (z4 * ma4), then the shift.
    const plugin_frame_v4 m0 = z * c.down_ma;
    const float v0 = (((m0[0] + x0) + m0[1]) + m0[2]) + m0[3];
    const float y = ((((z[0] + z[2]) * 4.0f) + (z[3] + v0)) + (z[1] * 6.0f)) * c.down_b0;
    z = __builtin_shufflevector(plugin_frame_splat(v0), z, 0, 4, 5, 6);
    const plugin_frame_v4 m1 = z * c.down_ma;
    const float v1 = (((m1[0] + x1) + m1[1]) + m1[2]) + m1[3];
    z = __builtin_shufflevector(plugin_frame_splat(v1), z, 0, 4, 5, 6);
    return y;
}

// Which stages have a sample in a pass. With D the delay: Kind 0 to D - 1 are the passes for
// host samples 0 to D - 1 (filling the pipeline); D, any pass for D <= k < n; D + 1 to 2D, the
// passes for n to n + D - 1 (draining it). A stage is busy from the first pass in which its
// sample index is 0 or more to the last in which it is below 2n; both are given as the host
// sample k of those passes, the last one relative to n.
template <int Kind> static constexpr bool plugin_frame_busy(int first, int last_after_n)
{
    constexpr int d = PLUGIN_FRAME_DELAY;
    return Kind < d ? Kind >= first : (Kind == d ? true : Kind - d - 1 <= last_after_n);
}

// One half pass: both state-variable filters and both low-passes. For host sample k, half 0
// works on (hp 2k - 1, peak 2k - 3, shelf 2k - 2, tone 2k - 10) and half 1 on the samples one
// later. in holds the filters' inputs (lane 0: padded upsampled sample; lane 1: shelf output);
// returns the peak's output (lane 1) and sets h, the next shelf output (in `in`, lane 1) and
// the tone stage's output.
template <bool HpOn, bool PeakOn, bool ShelfOn, bool ToneOn, bool Moving>
static inline plugin_frame_v4 plugin_frame_half(const plugin_frame_consts& c,
                                                const plugin_frame_src<Moving>& k,
                                                plugin_frame_regs& r,
                                                plugin_frame_v4& in,
                                                float shelf_h,
                                                float tone_in,
                                                float& h,
                                                float& tone_out)
{
    plugin_frame_v4 p = plugin_frame_v4{};
    if constexpr (HpOn || PeakOn)
    {
        // vd_svf_tick of the input high-pass (lane 0) and of the peak's filter (lane 1).
        const plugin_frame_v4 lp_acc = c.svf_gz * r.svf_bp + r.svf_lp;
        const plugin_frame_v4 bp_acc = c.svf_gz * r.svf_hp + r.svf_bp;
        const plugin_frame_v4 hp = ((in - k.svf_bp_fb() * bp_acc) - lp_acc) * k.svf_hp_scale();
        const plugin_frame_v4 bp = c.svf_int_gain * hp + bp_acc;
        const plugin_frame_v4 lp = c.svf_int_gain * bp + lp_acc;
        r.svf_hp = plugin_frame_keep<HpOn, PeakOn>(hp, r.svf_hp);
        r.svf_bp = plugin_frame_keep<HpOn, PeakOn>(bp, r.svf_bp);
        r.svf_lp = plugin_frame_keep<HpOn, PeakOn>(lp, r.svf_lp);
        // vd_mm2_mix of the peak, lane 1.
        p = ((in * k.mix_x() + lp * k.mix_lp()) + bp * k.mix_bp()) + hp * k.mix_hp();
        h = hp[0];
    }
    if constexpr (ShelfOn || ToneOn)
    {
        // vd_lp1_tick of the tone filter (lane 0) and of the shelf's low-pass (lane 1, on h).
        const plugin_frame_v4 x = plugin_frame_lanes(tone_in, shelf_h);
        const plugin_frame_v4 v = (x - r.lp_y) * k.lp_x_gain() - r.lp_v * k.lp_z_gain();
        const plugin_frame_v4 y = x - v * k.lp_inv_cutoff();
        r.lp_y = plugin_frame_keep<ToneOn, ShelfOn>(y, r.lp_y);
        r.lp_v = plugin_frame_keep<ToneOn, ShelfOn>(v, r.lp_v);
        // vd_hishelf1_tick's mix (lane 1) and the output volume of the tone stage (lane 0).
        if constexpr (ShelfOn)
        {
            in = x * c.shelf_high + y * c.shelf_low;
        }
        tone_out = y[0] * k.volume();
    }
    return p;
}

// The clipper on two internal samples (lanes 0 and 1): vd_softclip_tick_comp on p - h, then
// the tone stage's input h + c, in two halves one pass apart. Lanes 2 and 3 compute values
// that nobody reads.
static inline plugin_frame_clip_mid plugin_frame_clip1(const plugin_frame_consts& c,
                                                       plugin_frame_regs& r,
                                                       plugin_frame_v4 p,
                                                       plugin_frame_v4 h)
{
    const plugin_frame_v4 u = ((p - h) * c.clip_gain) + c.clip_bias;
    const plugin_frame_v4 f = plugin_frame_curve_integral(u);
    // The previous input of each lane: the state for lane 0, lane 0 for lane 1.
    const plugin_frame_v4 u_prev = plugin_frame_v4{r.clip_x, u[0], u[1], u[2]};
    const plugin_frame_v4 f_prev = plugin_frame_v4{r.clip_f, f[0], f[1], f[2]};
    r.clip_x = u[1];
    r.clip_f = f[1];
    return plugin_frame_clip_mid{u - u_prev, f - f_prev, (u_prev + u) * plugin_frame_splat(0.5f),
                                 h};
}

static inline plugin_frame_v4 plugin_frame_clip2(const plugin_frame_consts& c,
                                                 const plugin_frame_clip_mid& q)
{
    const plugin_frame_v4 quotient = plugin_frame_recip(q.d) * q.df;
    const plugin_frame_v4 midpoint = plugin_frame_curve(q.m);
    const plugin_frame_v4 y = plugin_frame_select(
        (plugin_frame_u4)(q.d * q.d >= plugin_frame_splat(VD_SOFTCLIP_MIN_GAP2)), quotient,
        midpoint);
    return q.h + (y - c.clip_bias_shaped) * c.clip_inv_gain;
}

// One pass of the pipeline, for host sample k (see plugin_frame_busy for Kind); base is the
// internal sample of the block at the ring's entry 0 (modulo 2^64; gliding blocks only).
template <int Kind, bool Moving>
static inline void plugin_frame_pass(const plugin_frame_consts& c,
                                     const plugin_frame_ring* g,
                                     plugin_frame_regs& r,
                                     const float* x,
                                     float* y,
                                     float* buf,
                                     size_t k,
                                     size_t base)
{
    static_assert(PLUGIN_FRAME_DELAY == 5, "the stage offsets below are those of this delay");
    const plugin_frame_src<Moving> src0{c, g, 2 * k - 3 - base, 2 * k - 10 - base};
    const plugin_frame_src<Moving> src1{c, g, 2 * k - 2 - base, 2 * k - 9 - base};
    constexpr bool up_on = plugin_frame_busy<Kind>(0, -1);
    constexpr bool clip_on = plugin_frame_busy<Kind>(3, 2);
    constexpr bool clip2_on = plugin_frame_busy<Kind>(4, 3);
    constexpr bool tone_on = plugin_frame_busy<Kind>(5, 4);
    float up0 = 0.0f;
    float up1 = 0.0f;
    if constexpr (up_on)
    {
        plugin_frame_up(c, r.up, x[k], up0, up1);
    }
    float h0 = 0.0f;
    float h1 = 0.0f;
    float out0 = 0.0f;
    float out1 = 0.0f;
    plugin_frame_v4 in = r.svf_in;
    // Half 0: hp 2k - 1, peak 2k - 3, shelf 2k - 2, tone 2k - 10.
    const plugin_frame_v4 p0 =
        plugin_frame_half<plugin_frame_busy<Kind>(1, 0), plugin_frame_busy<Kind>(2, 1),
                          plugin_frame_busy<Kind>(1, 0), tone_on>(c, src0, r, in, r.hp_h, r.tone[0],
                                                                  h0, out0);
    // Half 1: hp 2k, peak 2k - 2, shelf 2k - 1, tone 2k - 9.
    in[0] = c.pad * up0;
    const plugin_frame_v4 p1 =
        plugin_frame_half<plugin_frame_busy<Kind>(0, -1), plugin_frame_busy<Kind>(1, 0),
                          plugin_frame_busy<Kind>(1, 0), tone_on>(c, src1, r, in, h0, r.tone[1], h1,
                                                                  out1);
    in[0] = c.pad * up1;
    r.svf_in = in;
    // Clipper on 2k - 6, 2k - 5; its results wait one more pass, so that the tone filter,
    // which shares its vector operations with the shelf, never waits for the clipper.
    if constexpr (clip2_on)
    {
        r.tone = plugin_frame_clip2(c, r.clip);
    }
    if constexpr (clip_on)
    {
        r.clip = plugin_frame_clip1(c, r, r.peak, r.h);
    }
    // Downsampler on 2k - 10, 2k - 9: host sample k - 5. The chain's outputs also go where the
    // reference frame leaves them: the work buffer ends up holding the last chunk's outputs
    // (and, past its end, those of the chunk before), as if each chunk had been run in place.
    if constexpr (tone_on)
    {
        buf[(2 * k - 10) & (PLUGIN_OVERSAMPLING * PLUGIN_CHUNK - 1)] = out0;
        buf[(2 * k - 9) & (PLUGIN_OVERSAMPLING * PLUGIN_CHUNK - 1)] = out1;
        y[k - static_cast<size_t>(PLUGIN_FRAME_DELAY)] = plugin_frame_down(c, r.down, out0, out1);
    }
    r.peak = plugin_frame_v4{r.peak[2], p0[1], p1[1], 0.0f};
    r.h = __builtin_shufflevector(r.h, plugin_frame_lanes(r.hp_h, h0), 2, 3, 4, 5);
    r.hp_h = h1;
}

// A smoother step that gives back the value it starts from changes nothing, now or later.
static inline bool plugin_frame_amp_fixed(const vd_amp_coeffs& a)
{
    const float y = (a.gain_state - a.gain) * a.smoother.a1_up + a.gain;
    return vd_bits(y) == vd_bits(a.gain_state);
}

// A gain stage that no update can move for the whole block: on a fixed point of its step, with
// no change pending for its control update. Its gain is set only by its owner's setters, which
// the peak never calls for these three.
static inline bool plugin_frame_amp_still(const vd_amp_coeffs& a)
{
    return plugin_frame_amp_fixed(a) && a.smoother.param_changed == 0u;
}

// What the frame assumes, whatever the settings do: converter ratios 2 and -2, downsampler
// phase 0, each filter's previous cutoff equal to its current one (so the previous integrator
// gain is the current one), and a peak filter whose cutoff and prewarp frequency sit on their
// targets (only its Q can move, so its integrator gain stays as it is for the whole block), and
// the peak's mix gains of the input, low-pass and high-pass outputs standing still.
static inline bool plugin_frame_usable(const plugin* p)
{
    const vd_mm2_coeffs& mm = p->overdrive_coeffs.peak_coeffs.mm2;
    const vd_svf_coeffs& pf = mm.svf;
    return p->src_up_coeffs.ratio == 2 && p->src_down_coeffs.ratio == -2 &&
           p->src_down_state.count == 0 &&
           vd_bits(p->overdrive_state.hp_state.cutoff_z1) ==
               vd_bits(p->overdrive_coeffs.hp_coeffs.cutoff_cur) &&
           vd_bits(p->overdrive_state.peak_state.mm2.svf.cutoff_z1) == vd_bits(pf.cutoff_cur) &&
           pf.cutoff == pf.cutoff_cur && vd_svf_prewarp_target(&pf) == pf.prewarp_freq_cur &&
           plugin_frame_amp_still(mm.amp_x) && plugin_frame_amp_still(mm.amp_lp) &&
           plugin_frame_amp_still(mm.amp_hp);
}

// True when, for the whole block, the control update and every per-sample update of the chain
// would leave the records as they are.
static inline bool plugin_frame_is_steady(const plugin* p)
{
    const vd_overdrive_coeffs& c = p->overdrive_coeffs;
    const vd_peak_coeffs& pk = c.peak_coeffs;
    const vd_svf_coeffs& pf = pk.mm2.svf;
    const vd_lp1_coeffs& tn = c.tone_coeffs;
    // vd_overdrive_update_control: nothing pending in the peak or in any gain stage it updates.
    const bool control_idle =
        pk.param_changed == 0u && pk.mm2.amp_x.smoother.param_changed == 0u &&
        pk.mm2.amp_lp.smoother.param_changed == 0u && pk.mm2.amp_bp.smoother.param_changed == 0u &&
        pk.mm2.amp_hp.smoother.param_changed == 0u && c.volume_coeffs.smoother.param_changed == 0u;
    // vd_overdrive_update_audio: the same tests that make the updates return at once.
    const bool svf_idle = pf.cutoff == pf.cutoff_cur &&
                          vd_svf_prewarp_target(&pf) == pf.prewarp_freq_cur && pf.Q == pf.Q_cur;
    const bool tone_idle =
        tn.cutoff == tn.cutoff_cur && vd_lp1_prewarp_target(&tn) == tn.prewarp_freq_cur;
    const bool amps_fixed =
        plugin_frame_amp_fixed(pk.mm2.amp_x) && plugin_frame_amp_fixed(pk.mm2.amp_lp) &&
        plugin_frame_amp_fixed(pk.mm2.amp_bp) && plugin_frame_amp_fixed(pk.mm2.amp_hp) &&
        plugin_frame_amp_fixed(c.volume_coeffs);
    return control_idle && svf_idle && tone_idle && amps_fixed;
}

// The chain's coefficients in lanes, as they stand.
static inline plugin_frame_consts plugin_frame_load_consts(const plugin* p)
{
    const vd_overdrive_coeffs& oc = p->overdrive_coeffs;
    const vd_overdrive_state& os = p->overdrive_state;
    const vd_svf_coeffs& hc = oc.hp_coeffs;
    const vd_svf_coeffs& pc = oc.peak_coeffs.mm2.svf;
    const vd_mm2_coeffs& mm = oc.peak_coeffs.mm2;
    const vd_lp1_coeffs& tc = oc.tone_coeffs;
    const vd_lp1_coeffs& sc = oc.shelf_coeffs.lp;
    const vd_softclip_coeffs& cc = oc.clip_coeffs;
    const vd_src_int_coeffs& uc = p->src_up_coeffs;
    const vd_src_int_coeffs& dc = p->src_down_coeffs;
    plugin_frame_consts c{};
    c.svf_gz = plugin_frame_lanes(os.hp_state.cutoff_z1 * hc.warp_scale,
                                  os.peak_state.mm2.svf.cutoff_z1 * pc.warp_scale);
    c.svf_bp_fb = plugin_frame_lanes(hc.bp_fb, pc.bp_fb);
    c.svf_hp_scale = plugin_frame_lanes(hc.hp_scale, pc.hp_scale);
    c.svf_int_gain = plugin_frame_lanes(hc.int_gain, pc.int_gain);
    c.svf_bp_fb_hp = plugin_frame_lanes(hc.bp_fb, 0.0f);
    c.svf_hp_scale_hp = plugin_frame_lanes(hc.hp_scale, 0.0f);
    c.lp_x_gain_shelf = plugin_frame_lanes(sc.x_gain, 0.0f);
    c.lp_z_gain_shelf = plugin_frame_lanes(sc.z_gain, 0.0f);
    c.lp_inv_cutoff_shelf = plugin_frame_lanes(sc.inv_cutoff, 0.0f);
    c.mix_x = plugin_frame_lanes(0.0f, mm.amp_x.gain_state);
    c.mix_lp = plugin_frame_lanes(0.0f, mm.amp_lp.gain_state);
    c.mix_bp = plugin_frame_lanes(0.0f, mm.amp_bp.gain_state);
    c.mix_hp = plugin_frame_lanes(0.0f, mm.amp_hp.gain_state);
    c.lp_x_gain = plugin_frame_lanes(tc.x_gain, sc.x_gain);
    c.lp_z_gain = plugin_frame_lanes(tc.z_gain, sc.z_gain);
    c.lp_inv_cutoff = plugin_frame_lanes(tc.inv_cutoff, sc.inv_cutoff);
    c.shelf_high = plugin_frame_lanes(0.0f, oc.shelf_coeffs.amp_high.gain_state);
    c.shelf_low = plugin_frame_lanes(0.0f, oc.shelf_coeffs.amp_low.gain_state);
    c.clip_gain = plugin_frame_splat(cc.gain_state);
    c.clip_bias = plugin_frame_splat(cc.bias_state);
    c.clip_bias_shaped = plugin_frame_splat(cc.bias_shaped);
    c.clip_inv_gain = plugin_frame_splat(cc.inv_gain);
    c.up_first_y = plugin_frame_v4{uc.ma1, 6.0f, uc.ma3, uc.ma4};
    c.up_first_u = plugin_frame_v4{4.0f, uc.ma2, 4.0f, 1.0f};
    c.up_ma = plugin_frame_v4{uc.ma1, uc.ma2, uc.ma3, uc.ma4};
    c.down_ma = plugin_frame_v4{dc.ma1, dc.ma2, dc.ma3, dc.ma4};
    c.up_b0 = uc.b0;
    c.down_b0 = dc.b0;
    c.volume = oc.volume_coeffs.gain_state;
    c.pad = VD_OVERDRIVE_PAD;
    return c;
}

static inline plugin_frame_regs plugin_frame_load_regs(const plugin* p)
{
    const vd_overdrive_state& s = p->overdrive_state;
    const vd_src_int_state& us = p->src_up_state;
    const vd_src_int_state& ds = p->src_down_state;
    plugin_frame_regs r{};
    r.svf_hp = plugin_frame_lanes(s.hp_state.hp_z1, s.peak_state.mm2.svf.hp_z1);
    r.svf_lp = plugin_frame_lanes(s.hp_state.lp_z1, s.peak_state.mm2.svf.lp_z1);
    r.svf_bp = plugin_frame_lanes(s.hp_state.bp_z1, s.peak_state.mm2.svf.bp_z1);
    r.lp_y = plugin_frame_lanes(s.tone_state.y_z1, s.shelf_state.lp.y_z1);
    r.lp_v = plugin_frame_lanes(s.tone_state.v_z1, s.shelf_state.lp.v_z1);
    r.up = plugin_frame_v4{us.z1, us.z2, us.z3, us.z4};
    r.down = plugin_frame_v4{ds.z1, ds.z2, ds.z3, ds.z4};
    r.clip_x = s.clip_state.x_z1;
    r.clip_f = s.clip_state.F_z1;
    return r;
}

static inline void plugin_frame_store_regs(plugin* p, const plugin_frame_regs& r)
{
    vd_overdrive_state& s = p->overdrive_state;
    vd_src_int_state& us = p->src_up_state;
    vd_src_int_state& ds = p->src_down_state;
    s.hp_state.hp_z1 = r.svf_hp[0];
    s.hp_state.lp_z1 = r.svf_lp[0];
    s.hp_state.bp_z1 = r.svf_bp[0];
    s.peak_state.mm2.svf.hp_z1 = r.svf_hp[1];
    s.peak_state.mm2.svf.lp_z1 = r.svf_lp[1];
    s.peak_state.mm2.svf.bp_z1 = r.svf_bp[1];
    s.tone_state.y_z1 = r.lp_y[0];
    s.tone_state.v_z1 = r.lp_v[0];
    s.shelf_state.lp.y_z1 = r.lp_y[1];
    s.shelf_state.lp.v_z1 = r.lp_v[1];
    s.clip_state.x_z1 = r.clip_x;
    s.clip_state.F_z1 = r.clip_f;
    us.z1 = r.up[0];
    us.z2 = r.up[1];
    us.z3 = r.up[2];
    us.z4 = r.up[3];
    ds.z1 = r.down[0];
    ds.z2 = r.down[1];
    ds.z3 = r.down[2];
    ds.z4 = r.down[3];
}

// Whether every lane of every vector is finite: below the exponent of all ones, the magnitude
// plus one unit of the exponent stays below the sign bit.
template <size_t N> static inline bool plugin_frame_all_finite(const plugin_frame_v4 (&values)[N])
{
    plugin_frame_u4 any = {};
    for (const plugin_frame_v4& v : values)
    {
        any |= (plugin_frame_bits(v) & 0x7FFFFFFFu) + 0x00800000u;
    }
    return ((any[0] | any[1] | any[2] | any[3]) & 0x80000000u) == 0u;
}

// plugin_signal_finite (engine/plugin_input.h) of the record that plugin_frame_store_regs(p, r)
// leaves, taken from the registers the frame holds rather than loaded back from the record:
// the same 22 values (the two previous cutoffs, which the frame does not change, from the
// record), each with the same test, combined with the same OR. The gliding frame answers with
// it; the steady one does not, as clang then gives its loop more instructions per host sample
// (one to four, by copy).
static inline bool plugin_frame_regs_finite(const plugin* p, const plugin_frame_regs& r)
{
    const vd_overdrive_state& s = p->overdrive_state;
    const plugin_frame_v4 values[] = {
        __builtin_shufflevector(r.svf_hp, r.svf_lp, 0, 1, 4, 5),
        __builtin_shufflevector(r.svf_bp, r.lp_y, 0, 1, 4, 5),
        plugin_frame_v4{r.lp_v[0], r.lp_v[1], r.clip_x, r.clip_f},
        plugin_frame_v4{s.hp_state.cutoff_z1, s.peak_state.mm2.svf.cutoff_z1, 0.0f, 0.0f},
        r.up,
        r.down,
    };
    return plugin_frame_all_finite(values);
}

// After each pass that fills or drains the pipeline. These ten passes are straight-line code,
// and clang schedules them as one piece, in which the filters' registers get spilled in the
// middle of their chains; blocks of 16 then cost about a tenth more. An empty asm statement
// that takes and gives back the registers that carry from pass to pass keeps each pass's
// operations together; it changes no value. GCC keeps the passes apart by itself (with the
// statement its code gets slower), so it is left out there.
static inline void plugin_frame_pass_end(plugin_frame_regs& r)
{
#if defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
    __asm__ volatile(""
                     : "+x"(r.svf_hp), "+x"(r.svf_lp), "+x"(r.svf_bp), "+x"(r.lp_y), "+x"(r.lp_v),
                       "+x"(r.up), "+x"(r.down), "+x"(r.svf_in), "+x"(r.peak), "+x"(r.h),
                       "+x"(r.tone));
#else
    (void)r;
#endif
}

// The passes that fill the pipeline (host samples 0 to D - 1, Kind 0 to D - 1) or drain it
// (host samples n to n + D - 1, Kind D + 1 to 2D), D being PLUGIN_FRAME_DELAY, one after the
// other, each closed by plugin_frame_pass_end. Each Kind is its own instance of the pass, in
// which the stages without a sample fall away at compile time; the fold expands to the same
// straight-line code as the passes written out one by one.
template <int FirstKind, bool Moving, int... Step>
static inline void plugin_frame_edge(const plugin_frame_consts& c,
                                     const plugin_frame_ring* g,
                                     plugin_frame_regs& r,
                                     const float* x,
                                     float* y,
                                     float* buf,
                                     size_t k0,
                                     size_t base,
                                     std::integer_sequence<int, Step...>)
{
    ((plugin_frame_pass<FirstKind + Step, Moving>(c, g, r, x, y, buf,
                                                  k0 + static_cast<size_t>(Step), base),
      plugin_frame_pass_end(r)),
     ...);
}

template <bool Moving>
static inline void plugin_frame_fill_pipeline(const plugin_frame_consts& c,
                                              const plugin_frame_ring* g,
                                              plugin_frame_regs& r,
                                              const float* x,
                                              float* y,
                                              float* buf)
{
    plugin_frame_edge<0, Moving>(c, g, r, x, y, buf, 0, size_t{0} - PLUGIN_FRAME_LEAD,
                                 std::make_integer_sequence<int, PLUGIN_FRAME_DELAY>{});
}

template <bool Moving>
static inline void plugin_frame_drain_pipeline(const plugin_frame_consts& c,
                                               const plugin_frame_ring* g,
                                               plugin_frame_regs& r,
                                               const float* x,
                                               float* y,
                                               float* buf,
                                               size_t n,
                                               size_t base)
{
    plugin_frame_edge<PLUGIN_FRAME_DELAY + 1, Moving>(
        c, g, r, x, y, buf, n, base, std::make_integer_sequence<int, PLUGIN_FRAME_DELAY>{});
}

// A steady block of n >= PLUGIN_FRAME_DELAY host samples in one loop.
VD_FLATTEN static inline void plugin_frame_steady(plugin* p, const float* x, float* y, size_t n)
{
    const plugin_frame_consts c = plugin_frame_load_consts(p);
    plugin_frame_regs r = plugin_frame_load_regs(p);
    plugin_frame_fill_pipeline<false>(c, nullptr, r, x, y, p->buf);
    for (size_t k = static_cast<size_t>(PLUGIN_FRAME_DELAY); k < n; ++k)
    {
        VD_MCA_BEGIN();
        plugin_frame_pass<5, false>(c, nullptr, r, x, y, p->buf, k, 0);
        VD_MCA_END();
    }
    plugin_frame_drain_pipeline<false>(c, nullptr, r, x, y, p->buf, n, 0);
    plugin_frame_store_regs(p, r);
}

// One smoothed value gliding over a chunk; the target cannot change within a chunk.
// - Sticky steps (vd_smoother_tick_sticky_rel or _abs, limit being the right-hand side of the
//   snap test, never negative): the reference steps only while the value differs from its
//   target, and once it snaps (or lands) on it, it stays there. The step follows the unsnapped
//   value, whose chain of dependent operations is one subtraction, one product and one sum per
//   step, and gives the target from the first sample whose snap test passes on. A value that
//   starts on its target does not move; it takes itself as its target, and gives itself back.
// - Plain steps (vd_smoother_tick, the gain stages): the reference steps at every sample; a
//   stage on a fixed point of its step gives its value back at every step.
struct plugin_frame_glide
{
    float y;      // the unsnapped state
    float x;      // the target
    float a1;     // pole
    float limit;  // snap threshold, sticky steps only
    bool moves;   // the reference changes the value in this chunk
    bool snapped; // sticky: on the target from here on

    static plugin_frame_glide sticky(float s, float x, float a1, float limit)
    {
        const bool moves = s != x;
        return plugin_frame_glide{s, moves ? x : s, a1, limit, moves, !moves};
    }
    static plugin_frame_glide plain(const vd_amp_coeffs& a)
    {
        return plugin_frame_glide{
            a.gain_state, a.gain, a.smoother.a1_up, 0.0f, !plugin_frame_amp_fixed(a), false};
    }
};

static inline plugin_frame_v8 plugin_frame_load8(const float* p)
{
    plugin_frame_v8 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

static inline void plugin_frame_store8(float* p, plugin_frame_v8 v)
{
    __builtin_memcpy(p, &v, sizeof v);
}

// One smoothing step in every lane (plugin_frame_update_audio_fast): the unsnapped values y
// step toward their targets x, a lane is on its target from the first step whose snap test
// passes on, and the lanes give their targets from there, else y.
static inline plugin_frame_v4 plugin_frame_glide_step(plugin_frame_v4& y,
                                                      plugin_frame_u4& snapped,
                                                      plugin_frame_v4 x,
                                                      plugin_frame_v4 a1,
                                                      plugin_frame_v4 limit)
{
    y = (y - x) * a1 + x;
    const plugin_frame_v4 d = y - x;
    snapped = snapped | static_cast<plugin_frame_u4>(d * d <= limit);
    return plugin_frame_select_sign(snapped, x, y);
}

// vd_overdrive_update_audio for count internal samples (a whole chunk, after its control
// update), with the same results, recording what the ticks read. The smoothed values step one
// after another as the reference steps them; the coefficients that follow from them
// (reciprocals, the tone filter's tangent) are pure functions of the smoothed values, so they
// are computed afterwards, eight samples at a time. Within a chunk every glide is a prefix of
// samples that step, then none: a coefficient that the reference recomputes at one sample and
// keeps afterwards is the same function of the same, unchanged, smoothed value at every later
// sample. Returns false, having changed nothing, where it does not apply (a setting or state
// that is not finite, or a peak filter whose cutoff moves); the caller then runs the updates.
static inline bool plugin_frame_update_audio_fast(plugin* p, plugin_frame_ring& g, size_t count)
{
    constexpr size_t cap = PLUGIN_OVERSAMPLING * PLUGIN_CHUNK;
    vd_overdrive_coeffs& oc = p->overdrive_coeffs;
    vd_mm2_coeffs& mm = oc.peak_coeffs.mm2;
    vd_svf_coeffs& pf = mm.svf;
    vd_lp1_coeffs& tc = oc.tone_coeffs;
    const float tone_p = vd_lp1_prewarp_target(&tc);
    const float rel_cut = (tc.smoother.st2 * tc.cutoff) * tc.cutoff;
    const float rel_p = (tc.smoother.st2 * tone_p) * tone_p;
    bool ok = pf.cutoff == pf.cutoff_cur && vd_svf_prewarp_target(&pf) == pf.prewarp_freq_cur;
    const vd_amp_coeffs& bp = mm.amp_bp;
    const vd_amp_coeffs& vol = oc.volume_coeffs;
    const plugin_frame_v4 finite[] = {
        {pf.Q, pf.Q_cur, pf.smoother.a1_up, pf.smoother.st2},
        {pf.int_gain, tc.cutoff, tone_p, tc.cutoff_cur},
        {tc.prewarp_freq_cur, tc.smoother.a1_up, rel_cut, rel_p},
        {tc.pi_over_fs, bp.gain, bp.gain_state, bp.smoother.a1_up},
        {vol.gain, vol.gain_state, vol.smoother.a1_up, 0.0f},
    };
    if (count == 0 || count > cap || !ok || !plugin_frame_all_finite(finite))
    {
        return false;
    }

    // The smoothed values, sample by sample (the arrays are read only where the value moves);
    // the band-pass gain and the volume go straight into the ring, which the ticks read as they
    // are.
    alignas(16) float q[cap];
    alignas(16) float cut[cap];
    alignas(16) float pw[cap];
    float* const ring_bp_gain = g.bp_gain + PLUGIN_FRAME_LEAD;
    float* const ring_volume = g.volume + PLUGIN_FRAME_LEAD;
    plugin_frame_glide gq =
        plugin_frame_glide::sticky(pf.Q_cur, pf.Q, pf.smoother.a1_up, pf.smoother.st2);
    plugin_frame_glide gc =
        plugin_frame_glide::sticky(tc.cutoff_cur, tc.cutoff, tc.smoother.a1_up, rel_cut);
    plugin_frame_glide gp =
        plugin_frame_glide::sticky(tc.prewarp_freq_cur, tone_p, tc.smoother.a1_up, rel_p);
    plugin_frame_glide gb = plugin_frame_glide::plain(mm.amp_bp);
    plugin_frame_glide gv = plugin_frame_glide::plain(oc.volume_coeffs);
    // Prewarped at the cutoff, both tone values make the same glide with the same numbers.
    const bool same_glide = vd_bits(tc.prewarp_freq_cur) == vd_bits(tc.cutoff_cur) &&
                            vd_bits(tone_p) == vd_bits(tc.cutoff) &&
                            vd_bits(rel_p) == vd_bits(rel_cut);
    const float* pw_values = same_glide ? cut : pw;
    // Each step: y = (y - x) * a1 + x; a sticky glide is on its target from the first step with
    // (y - x) * (y - x) <= limit on, and gives x from there; a plain one gives y. Q, the two tone
    // values and the band-pass gain step in the lanes of one vector (the plain band-pass gain
    // with a limit below every square), the volume beside them: no branch, and few enough
    // registers that the states stay in them. Where the prewarp frequency makes the cutoff's
    // glide, the volume takes its lane (a plain step, like the band-pass gain's).
    const float never = -std::numeric_limits<float>::infinity();
    const plugin_frame_glide& g2 = same_glide ? gv : gp;
    const plugin_frame_v4 gx = {gq.x, gc.x, g2.x, gb.x};
    const plugin_frame_v4 ga = {gq.a1, gc.a1, g2.a1, gb.a1};
    const plugin_frame_v4 glimit = {gq.limit, gc.limit, same_glide ? never : gp.limit, never};
    plugin_frame_v4 gy = {gq.y, gc.y, g2.y, gb.y};
    plugin_frame_u4 gsnapped = {gq.snapped ? ~0u : 0u, gc.snapped ? ~0u : 0u,
                                !same_glide && gp.snapped ? ~0u : 0u, 0u};
    float vy = gv.y;
    if (same_glide)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const plugin_frame_v4 out = plugin_frame_glide_step(gy, gsnapped, gx, ga, glimit);
            q[i] = out[0];
            cut[i] = out[1];
            ring_volume[i] = out[2];
            ring_bp_gain[i] = out[3];
        }
        vy = ring_volume[count - 1];
    }
    else
    {
        for (size_t i = 0; i < count; ++i)
        {
            vy = (vy - gv.x) * gv.a1 + gv.x;
            ring_volume[i] = vy;
            const plugin_frame_v4 out = plugin_frame_glide_step(gy, gsnapped, gx, ga, glimit);
            q[i] = out[0];
            cut[i] = out[1];
            pw[i] = out[2];
            ring_bp_gain[i] = out[3];
        }
    }
    const float bp_last = ring_bp_gain[count - 1];
    // Past count the values repeat the last one, to fill the last group of eight.
    for (size_t i = count; i < cap; ++i)
    {
        q[i] = q[i - 1];
        cut[i] = cut[i - 1];
        pw[i] = pw[i - 1];
    }
    const bool q_moves = gq.moves;
    const bool cut_moves = gc.moves;
    const bool pw_moves = same_glide ? gc.moves : gp.moves;
    mm.amp_bp.gain_state = bp_last;
    oc.volume_coeffs.gain_state = vy;

    // What follows from them, eight samples at a time, into the ring (whole groups of eight:
    // only a block's last chunk can be shorter, and no pass reads past the block). Eight lanes
    // give the long chains of the tangent and the reciprocals enough independent work to fill
    // the processor while they wait.
    typedef plugin_frame_v8 V;
    const V one = plugin_frame_fill<V>(1.0f);
    const V int_gain = plugin_frame_fill<V>(pf.int_gain);
    const V pi_over_fs = plugin_frame_fill<V>(tc.pi_over_fs);
    const V max_angle = plugin_frame_fill<V>(VD_LP1_MAX_ANGLE);
    V damping = plugin_frame_fill<V>(pf.damping);
    V bp_fb = plugin_frame_fill<V>(pf.bp_fb);
    V hp_scale = plugin_frame_fill<V>(pf.hp_scale);
    V cur = plugin_frame_fill<V>(tc.cutoff_cur);
    V pwc = plugin_frame_fill<V>(tc.prewarp_freq_cur);
    V tan_pw = plugin_frame_fill<V>(tc.tan_prewarp);
    V inv_cut = plugin_frame_fill<V>(tc.inv_cutoff);
    V x_gain = plugin_frame_fill<V>(tc.x_gain);
    V z_gain = plugin_frame_fill<V>(tc.z_gain);
    for (size_t i = 0; i < count; i += 8)
    {
        if (q_moves)
        {
            damping = plugin_frame_recip(plugin_frame_load8(q + i));
            bp_fb = damping + int_gain;
            hp_scale = plugin_frame_recip((bp_fb * int_gain) + one);
        }
        if (cut_moves)
        {
            cur = plugin_frame_load8(cut + i);
            inv_cut = plugin_frame_recip(cur);
        }
        if (pw_moves)
        {
            pwc = plugin_frame_load8(pw_values + i);
            const V angle = pwc * pi_over_fs;
            tan_pw = plugin_frame_tan(
                plugin_frame_select((plugin_frame_u8)(angle < max_angle), angle, max_angle));
        }
        if (pw_moves || cut_moves)
        {
            const V qv = plugin_frame_recip(cur * tan_pw + pwc) * cur;
            x_gain = qv * pwc;
            z_gain = qv * tan_pw;
        }
        const size_t t = PLUGIN_FRAME_LEAD + i;
        plugin_frame_store8(g.bp_fb + t, bp_fb);
        plugin_frame_store8(g.hp_scale + t, hp_scale);
        plugin_frame_store8(g.x_gain + t, x_gain);
        plugin_frame_store8(g.z_gain + t, z_gain);
        plugin_frame_store8(g.inv_cutoff + t, inv_cut);
    }

    // The records as the reference leaves them after the chunk's last sample.
    const size_t last = (count - 1) % 8;
    pf.Q_cur = q_moves ? q[count - 1] : pf.Q_cur;
    if (q_moves)
    {
        pf.damping = damping[last];
        pf.bp_fb = bp_fb[last];
        pf.hp_scale = hp_scale[last];
    }
    if (cut_moves)
    {
        tc.cutoff_cur = cut[count - 1];
        tc.inv_cutoff = inv_cut[last];
    }
    if (pw_moves)
    {
        tc.prewarp_freq_cur = pw_values[count - 1];
        tc.tan_prewarp = tan_pw[last];
    }
    if (pw_moves || cut_moves)
    {
        tc.x_gain = x_gain[last];
        tc.z_gain = z_gain[last];
    }
    return true;
}

// Before a chunk after the first: the last entries of the chunk before go where the passes of
// the new chunk's first samples read them, ahead of the new entries (ten for the tone filter
// and the volume, three for the peak; moved in groups of eight).
static inline void plugin_frame_ring_advance(plugin_frame_ring& g)
{
    constexpr size_t end = PLUGIN_FRAME_RING;
    constexpr size_t lead = PLUGIN_FRAME_LEAD;
    float* const peak[] = {g.bp_fb, g.hp_scale, g.bp_gain};
    float* const tone[] = {g.x_gain, g.z_gain, g.inv_cutoff, g.volume};
    for (float* a : peak)
    {
        plugin_frame_store8(a + lead - 8, plugin_frame_load8(a + end - 8));
    }
    for (float* a : tone)
    {
        for (size_t t = 0; t < lead; t += 8)
        {
            plugin_frame_store8(a + t, plugin_frame_load8(a + end - lead + t));
        }
    }
}

// The chunk's control update, then for each of its count internal samples the per-sample
// update, recording what the ticks of that sample read.
static inline void plugin_frame_produce(plugin* p, plugin_frame_ring& g, size_t count)
{
    vd_overdrive_coeffs& oc = p->overdrive_coeffs;
    const vd_mm2_coeffs& mm = oc.peak_coeffs.mm2;
    const vd_lp1_coeffs& tc = oc.tone_coeffs;
    vd_overdrive_update_control(&oc);
    if (plugin_frame_update_audio_fast(p, g, count))
    {
        return;
    }
    for (size_t t = PLUGIN_FRAME_LEAD; t < PLUGIN_FRAME_LEAD + count; ++t)
    {
        vd_overdrive_update_audio(&oc);
        g.bp_fb[t] = mm.svf.bp_fb;
        g.hp_scale[t] = mm.svf.hp_scale;
        g.bp_gain[t] = mm.amp_bp.gain_state;
        g.x_gain[t] = tc.x_gain;
        g.z_gain[t] = tc.z_gain;
        g.inv_cutoff[t] = tc.inv_cutoff;
        g.volume[t] = oc.volume_coeffs.gain_state;
    }
}

// A block of n >= PLUGIN_FRAME_DELAY host samples whose settings may glide. The updates run
// chunk by chunk as in the reference frame, each chunk's just before the passes that read them;
// the pipeline runs through the whole block. Gives plugin_signal_finite(p) after the block.
VD_FLATTEN static inline bool plugin_frame_moving(plugin* p, const float* x, float* y, size_t n)
{
    const plugin_frame_consts c = plugin_frame_load_consts(p);
    plugin_frame_ring g;
    // Half passes before the first sample reaches the peak or the tone filter read the ring at
    // the eight samples before the block, for lanes whose results they keep from nobody: the
    // values that stand now, so that nothing read is undefined. No half pass reads the ring past
    // the block's last internal sample (2n - 1), so nothing is written there.
    const vd_overdrive_coeffs& oc = p->overdrive_coeffs;
    for (size_t t = PLUGIN_FRAME_LEAD - 8; t < PLUGIN_FRAME_LEAD; ++t)
    {
        g.bp_fb[t] = oc.peak_coeffs.mm2.svf.bp_fb;
        g.hp_scale[t] = oc.peak_coeffs.mm2.svf.hp_scale;
        g.bp_gain[t] = oc.peak_coeffs.mm2.amp_bp.gain_state;
        g.x_gain[t] = oc.tone_coeffs.x_gain;
        g.z_gain[t] = oc.tone_coeffs.z_gain;
        g.inv_cutoff[t] = oc.tone_coeffs.inv_cutoff;
        g.volume[t] = oc.volume_coeffs.gain_state;
    }
    plugin_frame_regs r = plugin_frame_load_regs(p);
    const size_t first = n < PLUGIN_CHUNK ? n : PLUGIN_CHUNK;
    plugin_frame_produce(p, g, PLUGIN_OVERSAMPLING * first);
    plugin_frame_fill_pipeline<true>(c, &g, r, x, y, p->buf);
    size_t k = static_cast<size_t>(PLUGIN_FRAME_DELAY);
    size_t base = size_t{0} - PLUGIN_FRAME_LEAD;
    for (size_t i = 0; i < n; i += PLUGIN_CHUNK)
    {
        const size_t m = n - i < PLUGIN_CHUNK ? n - i : PLUGIN_CHUNK;
        if (i > 0)
        {
            plugin_frame_ring_advance(g);
            plugin_frame_produce(p, g, PLUGIN_OVERSAMPLING * m);
            base = PLUGIN_OVERSAMPLING * i - PLUGIN_FRAME_LEAD;
        }
        for (; k < i + m; ++k)
        {
            plugin_frame_pass<5, true>(c, &g, r, x, y, p->buf, k, base);
        }
    }
    plugin_frame_drain_pipeline<true>(c, &g, r, x, y, p->buf, n, base);
    plugin_frame_store_regs(p, r);
    return plugin_frame_regs_finite(p, r);
}
