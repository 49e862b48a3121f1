// The fast block frame compiled for x86-64 processors with AVX-512 F and VL
// (plugin_frame_avx512.cpp). Only plugin.cpp calls these, and only after it has found that the
// processor runs those instructions and the operating system saves the whole vector state.
#pragma once

#include "engine/plugin.h"

#include <cstddef>

// plugin_frame_steady and plugin_frame_moving of plugin_frame.h, with the same preconditions (and
// for the second the same answer: whether every signal register is finite after the block).
void plugin_frame_steady_avx512(plugin* p, const float* x, float* y, size_t n);
bool plugin_frame_moving_avx512(plugin* p, const float* x, float* y, size_t n);
// plugin_frame_direct of plugin_frame_direct.h.
void plugin_frame_direct_avx512(plugin* p, const float* x, float* y, size_t n);
