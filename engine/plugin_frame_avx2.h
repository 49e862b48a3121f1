// The fast block frame compiled for x86-64 processors with AVX2 (plugin_frame_avx2.cpp).
// Only plugin.cpp calls these, and only after it has found that the processor and its
// operating system run AVX2 code.
#pragma once

#include "engine/plugin.h"

#include <cstddef>

// plugin_frame_steady and plugin_frame_moving of plugin_frame.h, with the same preconditions (and
// for the second the same answer: whether every signal register is finite after the block).
void plugin_frame_steady_avx2(plugin* p, const float* x, float* y, size_t n);
bool plugin_frame_moving_avx2(plugin* p, const float* x, float* y, size_t n);
// plugin_frame_direct of plugin_frame_direct.h.
void plugin_frame_direct_avx2(plugin* p, const float* x, float* y, size_t n);
