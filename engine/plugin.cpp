#include "engine/plugin.h"

#include "engine/plugin_frame.h"
#include "engine/plugin_frame_direct.h"
#include "engine/plugin_input.h"

#if defined(VD_FRAME_AVX2)
#include "engine/plugin_frame_avx2.h"
#endif
#if defined(VD_FRAME_AVX512)
#include "engine/plugin_frame_avx512.h"
#endif
#if defined(VD_FRAME_AVX2) || defined(VD_FRAME_AVX512)
#include <cpuid.h>
#endif

namespace
{

#if defined(VD_FRAME_AVX2) || defined(VD_FRAME_AVX512)
// CPUID leaf 1, ECX: the operating system has enabled XGETBV; AVX.
constexpr unsigned cpuid1_osxsave = 1u << 27;
constexpr unsigned cpuid1_avx = 1u << 28;
// CPUID leaf 7 subleaf 0, EBX: AVX2, AVX-512 Foundation, AVX-512 Vector Length (the EVEX forms
// of 128- and 256-bit operations, and with them registers 16 to 31 at those widths).
constexpr unsigned cpuid7_avx2 = 1u << 5;
constexpr unsigned cpuid7_avx512f = 1u << 16;
constexpr unsigned cpuid7_avx512vl = 1u << 31;
// XCR0: the register state the operating system saves on a context switch. Bits 1 and 2: XMM
// and the upper halves of YMM; bits 5, 6 and 7: the opmask registers, the upper halves of
// ZMM0 to ZMM15, and ZMM16 to ZMM31.
constexpr unsigned xcr0_avx = (1u << 1) | (1u << 2);
constexpr unsigned xcr0_avx512 = xcr0_avx | (1u << 5) | (1u << 6) | (1u << 7);

// The most capable copy that this processor runs and whose registers the operating system
// saves. Each level requires the one before it.
plugin_isa plugin_cpu_isa()
{
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0)
    {
        return PLUGIN_ISA_BASELINE;
    }
    if ((c & cpuid1_osxsave) == 0 || (c & cpuid1_avx) == 0)
    {
        return PLUGIN_ISA_BASELINE;
    }
    unsigned xcr0_low = 0;
    unsigned xcr0_high = 0;
    __asm__ volatile("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0u));
    if ((xcr0_low & xcr0_avx) != xcr0_avx)
    {
        return PLUGIN_ISA_BASELINE;
    }
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0 || (b & cpuid7_avx2) == 0)
    {
        return PLUGIN_ISA_BASELINE;
    }
    const unsigned avx512 = cpuid7_avx512f | cpuid7_avx512vl;
    if ((b & avx512) == avx512 && (xcr0_low & xcr0_avx512) == xcr0_avx512)
    {
        return PLUGIN_ISA_AVX512;
    }
    return PLUGIN_ISA_AVX2;
}
#endif

// The entry points of one copy of the frame.
// moving answers whether every signal register is finite after the block (plugin_signal_finite).
struct plugin_frame_copy
{
    void (*steady)(plugin* p, const float* x, float* y, size_t n);
    bool (*moving)(plugin* p, const float* x, float* y, size_t n);
    void (*direct)(plugin* p, const float* x, float* y, size_t n);
};

void plugin_frame_steady_baseline(plugin* p, const float* x, float* y, size_t n)
{
    plugin_frame_steady(p, x, y, n);
}

bool plugin_frame_moving_baseline(plugin* p, const float* x, float* y, size_t n)
{
    return plugin_frame_moving(p, x, y, n);
}

void plugin_frame_direct_baseline(plugin* p, const float* x, float* y, size_t n)
{
    plugin_frame_direct(p, x, y, n);
}

// Indexed by plugin_isa; a copy that this build lacks has no entry points.
constexpr plugin_frame_copy plugin_frame_copies[PLUGIN_ISA_COUNT] = {
    {plugin_frame_steady_baseline, plugin_frame_moving_baseline, plugin_frame_direct_baseline},
#if defined(VD_FRAME_AVX2)
    {plugin_frame_steady_avx2, plugin_frame_moving_avx2, plugin_frame_direct_avx2},
#else
    {nullptr, nullptr, nullptr},
#endif
#if defined(VD_FRAME_AVX512)
    {plugin_frame_steady_avx512, plugin_frame_moving_avx512, plugin_frame_direct_avx512},
#else
    {nullptr, nullptr, nullptr},
#endif
};

// The most capable copy that this build has and this processor runs.
plugin_isa plugin_isa_detect()
{
#if defined(VD_FRAME_AVX2) || defined(VD_FRAME_AVX512)
    int isa = plugin_cpu_isa();
#else
    int isa = PLUGIN_ISA_BASELINE;
#endif
    while (isa > PLUGIN_ISA_BASELINE && plugin_frame_copies[isa].steady == nullptr)
    {
        --isa;
    }
    return static_cast<plugin_isa>(isa);
}

// Decided while the module loads, before any call can reach plugin_process: the audio thread
// only reads it.
const plugin_isa plugin_isa_here = plugin_isa_detect();

} // namespace

plugin_isa plugin_isa_best()
{
    return plugin_isa_here;
}

bool plugin_isa_available(plugin_isa isa)
{
    return isa >= PLUGIN_ISA_BASELINE && isa <= plugin_isa_here &&
           plugin_frame_copies[isa].steady != nullptr;
}

const char* plugin_isa_name(plugin_isa isa)
{
    switch (isa)
    {
    case PLUGIN_ISA_BASELINE:
        return "baseline";
    case PLUGIN_ISA_AVX2:
        return "avx2";
    case PLUGIN_ISA_AVX512:
        return "avx512";
    }
    return "unknown";
}

void plugin_init(plugin* p)
{
    vd_overdrive_init(&p->overdrive_coeffs);
    vd_src_int_init(&p->src_up_coeffs, 2);
    vd_src_int_init(&p->src_down_coeffs, -2);
}

void plugin_set_sample_rate(plugin* p, float sample_rate)
{
    vd_overdrive_set_sample_rate(&p->overdrive_coeffs, sample_rate + sample_rate);
}

void plugin_reset(plugin* p)
{
    vd_overdrive_reset_coeffs(&p->overdrive_coeffs);
    plugin_reset_signal(p);
}

void plugin_set_parameter(plugin* p, size_t index, float value)
{
    const float fraction = value * 0.01f;
    switch (index)
    {
    case 0:
        vd_overdrive_set_drive(&p->overdrive_coeffs, fraction);
        break;
    case 1:
        vd_overdrive_set_tone(&p->overdrive_coeffs, fraction);
        break;
    case 2:
        vd_overdrive_set_volume(&p->overdrive_coeffs, fraction);
        break;
    default:
        break;
    }
}

VD_FLATTEN void
plugin_process_reference(plugin* p, const float* const* inputs, float* const* outputs, size_t n)
{
    const float* x = inputs[0];
    float* y = outputs[0];
    // The reference frame: chunk by chunk, with every update.
    for (size_t i = 0; i < n; i += PLUGIN_CHUNK)
    {
        const size_t m = n - i < PLUGIN_CHUNK ? n - i : PLUGIN_CHUNK;
        // Reads x[i .. i+m-1] before y[i .. i+m-1] is written, so x and y may alias.
        vd_src_int_process(&p->src_up_coeffs, &p->src_up_state, x + i, p->buf, m);
        vd_overdrive_update_control(&p->overdrive_coeffs);
        for (size_t j = 0; j < PLUGIN_OVERSAMPLING * m; ++j)
        {
            vd_overdrive_update_audio(&p->overdrive_coeffs);
            p->buf[j] = vd_overdrive_tick(&p->overdrive_coeffs, &p->overdrive_state, p->buf[j]);
        }
        vd_src_int_process(&p->src_down_coeffs, &p->src_down_state, p->buf, y + i, 2 * m);
    }
}

namespace
{

// One block through the copy of the block frame that isa names, where the processor runs it,
// else the baseline copy; blocks the fast frame does not take go through the reference frame.
// Answers plugin_signal_finite(p) after the block: the gliding frame tests the registers it still
// holds, which spares loading back the values it has just stored.
bool plugin_process_frame(plugin* p, const float* x, float* y, size_t n, plugin_isa isa)
{
    const plugin_isa which = plugin_isa_available(isa) ? isa : PLUGIN_ISA_BASELINE;
    const plugin_frame_copy& copy = plugin_frame_copies[which];
    if (n < static_cast<size_t>(PLUGIN_FRAME_DELAY))
    {
        if (n >= plugin_frame_direct_min(which) && plugin_frame_direct_applies(p))
        {
            copy.direct(p, x, y, n);
            return plugin_signal_finite(p);
        }
    }
    else if (plugin_frame_usable(p))
    {
        if (plugin_frame_is_steady(p))
        {
            copy.steady(p, x, y, n);
            return plugin_signal_finite(p);
        }
        return copy.moving(p, x, y, n);
    }
    plugin_process_reference(p, &x, &y, n);
    return plugin_signal_finite(p);
}

// A block with a sample that does not enter the chain as it is: cleaned span by span into a
// copy on the stack, each span read whole before the output of the same samples is written
// (x and y may be the same buffer). The spans start on chunk boundaries, so the result is that
// of the whole cleaned block in one call.
void plugin_process_cleaned(plugin* p, const float* x, float* y, size_t n, plugin_isa isa)
{
    float cleaned[PLUGIN_INPUT_SPAN];
    for (size_t i = 0; i < n; i += PLUGIN_INPUT_SPAN)
    {
        const size_t m = n - i < PLUGIN_INPUT_SPAN ? n - i : PLUGIN_INPUT_SPAN;
        for (size_t k = 0; k < m; ++k)
        {
            cleaned[k] = plugin_input_clean_sample(x[i + k]);
        }
        plugin_process_frame(p, cleaned, y + i, m, isa);
    }
}

} // namespace

void plugin_process_isa(
    plugin* p, const float* const* inputs, float* const* outputs, size_t n, plugin_isa isa)
{
    if (n == 0)
    {
        return;
    }
    const float* x = inputs[0];
    float* y = outputs[0];
    bool finite = false;
    if (plugin_input_clean(x, n))
    {
        finite = plugin_process_frame(p, x, y, n, isa);
    }
    else
    {
        // Rare: the test after the last span, on the record.
        plugin_process_cleaned(p, x, y, n, isa);
        finite = plugin_signal_finite(p);
    }
    if (!finite)
    {
        plugin_reset_signal(p);
        for (size_t i = 0; i < n; ++i)
        {
            y[i] = 0.0f;
        }
    }
}

void plugin_process(plugin* p, const float* const* inputs, float* const* outputs, size_t n)
{
    plugin_process_isa(p, inputs, outputs, n, plugin_isa_here);
}
