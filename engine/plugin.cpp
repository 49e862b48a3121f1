#include "engine/plugin.h"

#include "engine/plugin_frame.h"
#include "engine/plugin_frame_direct.h"

#if defined(VD_FRAME_AVX2)
#include "engine/plugin_frame_avx2.h"

#include <cpuid.h>
#endif

namespace
{

#if defined(VD_FRAME_AVX2)
// AVX2 instructions, and an operating system that saves the YMM registers on a context switch
// (XCR0 bits 1 and 2, readable once OSXSAVE is set).
bool plugin_cpu_runs_avx2()
{
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0)
    {
        return false;
    }
    const unsigned osxsave = 1u << 27;
    const unsigned avx = 1u << 28;
    if ((c & osxsave) == 0 || (c & avx) == 0)
    {
        return false;
    }
    unsigned xcr0_low = 0;
    unsigned xcr0_high = 0;
    __asm__ volatile("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0u));
    if ((xcr0_low & 6u) != 6u)
    {
        return false;
    }
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0)
    {
        return false;
    }
    const unsigned avx2 = 1u << 5;
    return (b & avx2) != 0;
}
#endif

plugin_isa plugin_isa_detect()
{
#if defined(VD_FRAME_AVX2)
    if (plugin_cpu_runs_avx2())
    {
        return PLUGIN_ISA_AVX2;
    }
#endif
    return PLUGIN_ISA_BASELINE;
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
    switch (isa)
    {
    case PLUGIN_ISA_BASELINE:
        return true;
    case PLUGIN_ISA_AVX2:
        return plugin_isa_here == PLUGIN_ISA_AVX2;
    }
    return false;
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
    vd_overdrive_reset_state(&p->overdrive_coeffs, &p->overdrive_state, 0.0f);
    vd_src_int_reset_state(&p->src_up_coeffs, &p->src_up_state, 0.0f);
    vd_src_int_reset_state(&p->src_down_coeffs, &p->src_down_state, 0.0f);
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

void plugin_process_isa(
    plugin* p, const float* const* inputs, float* const* outputs, size_t n, plugin_isa isa)
{
    if (n == 0)
    {
        return;
    }
#if defined(VD_FRAME_AVX2)
    const plugin_isa copy =
        isa == PLUGIN_ISA_AVX2 && plugin_isa_here == PLUGIN_ISA_AVX2 ? isa : PLUGIN_ISA_BASELINE;
#else
    (void)isa;
    const plugin_isa copy = PLUGIN_ISA_BASELINE;
#endif
    if (n >= plugin_frame_direct_min(copy) && n < static_cast<size_t>(PLUGIN_FRAME_DELAY) &&
        plugin_frame_direct_applies(p))
    {
        const float* x = inputs[0];
        float* y = outputs[0];
#if defined(VD_FRAME_AVX2)
        if (copy == PLUGIN_ISA_AVX2)
        {
            plugin_frame_direct_avx2(p, x, y, n);
            return;
        }
#endif
        plugin_frame_direct(p, x, y, n);
        return;
    }
    if (n >= static_cast<size_t>(PLUGIN_FRAME_DELAY) && plugin_frame_usable(p))
    {
        const float* x = inputs[0];
        float* y = outputs[0];
        const bool steady = plugin_frame_is_steady(p);
#if defined(VD_FRAME_AVX2)
        if (copy == PLUGIN_ISA_AVX2)
        {
            if (steady)
            {
                plugin_frame_steady_avx2(p, x, y, n);
            }
            else
            {
                plugin_frame_moving_avx2(p, x, y, n);
            }
            return;
        }
#endif
        if (steady)
        {
            plugin_frame_steady(p, x, y, n);
        }
        else
        {
            plugin_frame_moving(p, x, y, n);
        }
        return;
    }
    plugin_process_reference(p, inputs, outputs, n);
}

void plugin_process(plugin* p, const float* const* inputs, float* const* outputs, size_t n)
{
    plugin_process_isa(p, inputs, outputs, n, plugin_isa_here);
}
