// The engine: the overdrive chain at twice the host rate inside a 2x oversampling frame.
//
// Plain data held by value in the processor: no pointer, no heap, nothing to release, no
// lock, no system call. Blocks of any length are cut into chunks of at most 16 host samples,
// upsampled into the 32-sample work buffer, run through the chain in place (one control update
// per chunk; one audio update and one tick per internal sample) and downsampled back.
// Mono: only the first channel pointer of each array is used.
#pragma once

#include "dsp/vd_src_int.h"
#include "engine/vd_overdrive.h"

#include <cfloat>
#include <cstddef>
#include <type_traits>

inline constexpr size_t PLUGIN_OVERSAMPLING = 2;
inline constexpr size_t PLUGIN_CHUNK = 16;
inline constexpr size_t PLUGIN_PARAMETER_COUNT = 3;

struct plugin
{
    vd_overdrive_coeffs overdrive_coeffs;
    vd_overdrive_state overdrive_state;
    vd_src_int_coeffs src_up_coeffs; // ratio +2
    vd_src_int_state src_up_state;
    vd_src_int_coeffs src_down_coeffs; // ratio -2
    vd_src_int_state src_down_state;
    float buf[PLUGIN_OVERSAMPLING * PLUGIN_CHUNK]; // one upsampled chunk; scratch
};

static_assert(std::is_trivially_copyable_v<plugin> && std::is_standard_layout_v<plugin>,
              "the engine record is plain data, copied and compared as bytes");

// Once: every fixed setting of the chain. Touches neither state nor buf.
void plugin_init(plugin* p);
// sample_rate is the host rate in Hz; the chain runs at twice it.
void plugin_set_sample_rate(plugin* p, float sample_rate);
// Whether the chain is defined at this host rate (vd_overdrive_sample_rate_supported at twice
// it): from 160 Hz up to 1e8 Hz. The caller refuses any other rate.
static inline bool plugin_sample_rate_supported(float sample_rate)
{
    return vd_overdrive_sample_rate_supported(sample_rate + sample_rate);
}
// The same for a rate as the plug-in formats hand it over, in double precision. NaN and values
// beyond float's range fail the first test, which keeps the conversion to float defined.
static inline bool plugin_host_rate_supported(double host_rate)
{
    return host_rate > 0.0 && host_rate <= static_cast<double>(FLT_MAX) &&
           plugin_sample_rate_supported(static_cast<float>(host_rate));
}
// Every coefficient, smoothed value and signal register for a silent input, and an empty work
// buffer.
void plugin_reset(plugin* p);
// index 0 Drive, 1 Tone, 2 Volume; value is the plain value (0 to 100, not clamped here).
// Any other index changes nothing.
void plugin_set_parameter(plugin* p, size_t index, float value);
// n samples from inputs[0] into outputs[0]; the two may be the same buffer. n = 0 does nothing.
// Runs the fastest copy of the block frame that this processor can run (plugin_isa_best).
// Bad input never poisons the chain (engine/plugin_input.h): a sample that is not finite enters
// it as 0, one beyond +-1e8 as +-1e8; should a signal register still end a block not finite,
// that block's output is silence and the signal registers start again as at activation.
void plugin_process(plugin* p, const float* const* inputs, float* const* outputs, size_t n);

// The copies of the fast block frame: the same source compiled for the baseline instruction set
// of the target, and, on x86-64, once more for processors with AVX2 (three-operand VEX forms,
// fewer register copies) and once more for processors with AVX-512 F and VL (32 vector
// registers instead of 16). All give the same bits; only their speed differs. Each copy that a
// processor runs, it also runs every copy before it.
enum plugin_isa : int
{
    PLUGIN_ISA_BASELINE = 0,
    PLUGIN_ISA_AVX2 = 1,
    PLUGIN_ISA_AVX512 = 2,
};
inline constexpr int PLUGIN_ISA_COUNT = 3;
// The fastest copy this processor and its operating system can run; decided once, when the
// module is loaded.
plugin_isa plugin_isa_best();
// Whether this build has the copy and this processor can run it.
bool plugin_isa_available(plugin_isa isa);
// "baseline", "avx2" or "avx512" ("unknown" for any other value), for tests and benchmarks.
const char* plugin_isa_name(plugin_isa isa);
// plugin_process with the given copy of the frame; one that is not available runs the baseline.
// The bad-input rule applies to every copy.
void plugin_process_isa(
    plugin* p, const float* const* inputs, float* const* outputs, size_t n, plugin_isa isa);
// The same through the reference frame alone (what the fast frame must match, bit for bit),
// without the bad-input rule.
void plugin_process_reference(plugin* p,
                              const float* const* inputs,
                              float* const* outputs,
                              size_t n);
