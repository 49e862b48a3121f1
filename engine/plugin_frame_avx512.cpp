// The fast block frame once more, for processors with AVX-512 F and VL. This file alone is
// compiled with -mavx2 -mavx512f -mavx512vl and vectors of at most 128 bits by preference: the
// frame's four-float vectors stay XMM-sized, but with EVEX encodings the compiler has 32 of
// them instead of 16, enough for the values the pipeline carries from one host sample to the
// next beside its temporaries, so the steady loop keeps them all in registers. As for the AVX2
// copy, every function of the frame is static and flattened into the three entry points below,
// which are the only symbols the object defines (tests/engine checks it), and the operations
// are the same single-precision operations in the same order with contraction off: the results
// are the baseline copy's bit for bit.
#include "engine/plugin_frame_avx512.h"

#include "engine/plugin_frame.h"
#include "engine/plugin_frame_direct.h"

#if !defined(__AVX2__) || !defined(__AVX512F__) || !defined(__AVX512VL__)
#error "this file is meant to be compiled with -mavx2 -mavx512f -mavx512vl"
#endif

VD_FLATTEN void plugin_frame_steady_avx512(plugin* p, const float* x, float* y, size_t n)
{
    plugin_frame_steady(p, x, y, n);
}

VD_FLATTEN bool plugin_frame_moving_avx512(plugin* p, const float* x, float* y, size_t n)
{
    return plugin_frame_moving(p, x, y, n);
}

VD_FLATTEN void plugin_frame_direct_avx512(plugin* p, const float* x, float* y, size_t n)
{
    plugin_frame_direct(p, x, y, n);
}
