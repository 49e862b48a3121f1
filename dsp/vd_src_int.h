// Integer-ratio sample-rate converter for a mono signal.
//
// ratio +N upsamples by N (N - 1 zeros after each input sample, scaled by N), ratio -N
// downsamples by N (keeps input samples 0, N, 2N, ... counted from the reset). Both directions
// run the same fourth-order Butterworth low-pass at the higher rate, bilinear, cutoff at the
// lower rate's Nyquist frequency (prewarped with vd_fast_tan(pi / 2N)):
// H(z) = b0 (1 + 4z^-1 + 6z^-2 + 4z^-3 + z^-4) / (1 - ma1 z^-1 - ma2 z^-2 - ma3 z^-3 - ma4 z^-4).
// Upsampling uses the transposed direct form, downsampling the direct form with the numerator
// evaluated only for kept samples. Input and output must not overlap. No allocation, no libm;
// no division or approximation while processing. engine/plugin_frame.h runs both converters of
// ratio 2 and -2 with the registers in vector lanes (plugin_frame_up, _down): a change to the
// process goes there too.
#pragma once

#include "dsp/vd_fast_math.h"

#include <cstddef>
#include <cstdint>

struct vd_src_int_coeffs
{
    int32_t ratio; // +N: upsample by N, -N: downsample by N; never 0
    float b0;      // numerator scale
    float ma1;     // feedback, one step back (negated a1)
    float ma2;     // feedback, two steps back
    float ma3;     // feedback, three steps back
    float ma4;     // feedback, four steps back
};

struct vd_src_int_state
{
    int32_t count; // downsampling: inputs still to pass before the next output
    float z1;      // filter registers
    float z2;
    float z3;
    float z4;
};

// Once. For N = 2 the stored values are fixed by the design; other N follow the same design,
// evaluated in double precision from the same prewarped tangent.
static inline void vd_src_int_init(vd_src_int_coeffs* c, int32_t ratio)
{
    c->ratio = ratio;
    const int32_t n = ratio < 0 ? -ratio : ratio;
    if (n == 2)
    {
        c->b0 = vd_float(0x3DC078D6u);
        c->ma1 = vd_float(0x36A4A7B5u);
        c->ma2 = vd_float(0xBEF8D8C4u);
        c->ma3 = vd_float(0x358A5722u);
        c->ma4 = vd_float(0xBC90B5C4u);
        return;
    }
    if (n == 1)
    {
        // At an unchanged rate the design's cutoff lands on the Nyquist frequency, where the
        // bilinear sections degenerate into poles on the unit circle. The binomial FIR keeps the
        // same numerator (fourfold zero at Nyquist, unity gain at 0 Hz) and is stable.
        c->b0 = 0.0625f;
        c->ma1 = 0.0f;
        c->ma2 = 0.0f;
        c->ma3 = 0.0f;
        c->ma4 = 0.0f;
        return;
    }
    // Two analogue sections s^2 + a s + 1 with a = 2 cos(pi/8) and 2 cos(3 pi/8), bilinear with
    // s = (1 - z^-1) / (K (1 + z^-1)), then multiplied out.
    const double k = static_cast<double>(vd_fast_tan(VD_PI / static_cast<float>(2 * n)));
    const double k2 = k * k;
    const double a[2] = {1.8477590650225735, 0.7653668647301796};
    double d0[2];
    double d1[2];
    double d2[2];
    for (int i = 0; i < 2; ++i)
    {
        d0[i] = 1.0 + a[i] * k + k2;
        d1[i] = 2.0 * k2 - 2.0;
        d2[i] = 1.0 - a[i] * k + k2;
    }
    const double norm = d0[0] * d0[1];
    const double den1 = (d0[0] * d1[1] + d1[0] * d0[1]) / norm;
    const double den2 = (d0[0] * d2[1] + d1[0] * d1[1] + d2[0] * d0[1]) / norm;
    const double den3 = (d1[0] * d2[1] + d2[0] * d1[1]) / norm;
    const double den4 = (d2[0] * d2[1]) / norm;
    c->b0 = static_cast<float>(k2 * k2 / norm);
    c->ma1 = static_cast<float>(-den1);
    c->ma2 = static_cast<float>(-den2);
    c->ma3 = static_cast<float>(-den3);
    c->ma4 = static_cast<float>(-den4);
}

// Registers (and, downsampling, the phase) for a signal that has stood at x0. State only.
static inline void vd_src_int_reset_state(const vd_src_int_coeffs* c, vd_src_int_state* s, float x0)
{
    if (c->ratio > 0)
    {
        s->z4 = (c->ma4 + c->b0) * x0;
        s->z3 = ((c->ma3 + 4.0f * c->b0) * x0) + s->z4;
        s->z2 = ((c->ma2 + 6.0f * c->b0) * x0) + s->z3;
        s->z1 = ((c->ma1 + 4.0f * c->b0) * x0) + s->z2;
        return;
    }
    s->count = 0;
    const float z = x0 / ((((1.0f - c->ma1) - c->ma2) - c->ma3) - c->ma4);
    s->z1 = z;
    s->z2 = z;
    s->z3 = z;
    s->z4 = z;
}

// Converts n input samples; returns the number of output samples written (N * n upsampling;
// downsampling, one for each input that finds count at 0).
static inline size_t vd_src_int_process(
    const vd_src_int_coeffs* c, vd_src_int_state* s, const float* in, float* out, size_t n)
{
    size_t written = 0;
    if (c->ratio > 0)
    {
        const float nf = static_cast<float>(c->ratio);
        for (size_t i = 0; i < n; ++i)
        {
            const float u = (in[i] * nf) * c->b0;
            float y = s->z1 + u;
            out[written++] = y;
            const float z1 = ((y * c->ma1) + (u * 4.0f)) + s->z2;
            const float z2 = ((u * 6.0f) + (y * c->ma2)) + s->z3;
            const float z3 = ((y * c->ma3) + (u * 4.0f)) + s->z4;
            const float z4 = (y * c->ma4) + u;
            s->z1 = z1;
            s->z2 = z2;
            s->z3 = z3;
            s->z4 = z4;
            for (int32_t k = 1; k < c->ratio; ++k)
            {
                y = s->z1;
                out[written++] = y;
                s->z1 = (y * c->ma1) + s->z2;
                s->z2 = (y * c->ma2) + s->z3;
                s->z3 = (y * c->ma3) + s->z4;
                s->z4 = y * c->ma4;
            }
        }
        return written;
    }
    for (size_t i = 0; i < n; ++i)
    {
        const float v =
            ((((s->z1 * c->ma1) + in[i]) + (s->z2 * c->ma2)) + (s->z3 * c->ma3)) + (s->z4 * c->ma4);
        if (s->count == 0)
        {
            out[written++] = ((((s->z1 + s->z3) * 4.0f) + (s->z4 + v)) + (s->z2 * 6.0f)) * c->b0;
            s->count = -c->ratio;
        }
        s->count -= 1;
        s->z4 = s->z3;
        s->z3 = s->z2;
        s->z2 = s->z1;
        s->z1 = v;
    }
    return written;
}
