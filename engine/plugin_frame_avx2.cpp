// The fast block frame once more, for processors with AVX2. This file alone is compiled with
// -mavx2, and it defines nothing else that a linker could share with the rest of the engine:
// every function of the frame is static and flattened into the three below, so no copy of an
// inline function of the chain compiled for AVX2 can stand in for the baseline one elsewhere
// (tests/engine checks the object's symbols). The operations are the same IEEE-754
// single-precision operations in the same order (contraction into fused multiply-adds stays
// off), so the results are the baseline copy's bit for bit.
#include "engine/plugin_frame_avx2.h"

#include "engine/plugin_frame.h"
#include "engine/plugin_frame_direct.h"

#if !defined(__AVX2__)
#error "this file is meant to be compiled with -mavx2"
#endif

VD_FLATTEN void plugin_frame_steady_avx2(plugin* p, const float* x, float* y, size_t n)
{
    plugin_frame_steady(p, x, y, n);
}

VD_FLATTEN bool plugin_frame_moving_avx2(plugin* p, const float* x, float* y, size_t n)
{
    return plugin_frame_moving(p, x, y, n);
}

VD_FLATTEN void plugin_frame_direct_avx2(plugin* p, const float* x, float* y, size_t n)
{
    plugin_frame_direct(p, x, y, n);
}
