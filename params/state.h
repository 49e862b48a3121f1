// The persistent state: a 12-byte image of the three plain values (little-endian 32-bit
// floats in data order, no header), and the reader that takes a whole host stream into memory.
#pragma once

#include "binding/vst3.h"

#include <cstdint>

inline constexpr int64_t STATE_IMAGE_SIZE = 12;

// A stream's whole contents. data is null when length is 0 or less; otherwise the caller owns
// it and releases it with stateBufferRelease.
struct stateBuffer
{
    uint8_t* data;
    int64_t length;
};

// Reads the stream from its first byte, whatever its current position: seek to the end, tell,
// seek to the start, then reads of at most 2^31 - 1 bytes until the length is in. Each read
// must report exactly the count it was asked for. A positive length other than expectedLength
// fails before anything is allocated or read, so that a stream reporting gigabytes costs
// nothing; a length of 0 or less succeeds with no buffer. On failure nothing is left allocated.
bool stateRead(Vst3_IBStream* stream, int64_t expectedLength, stateBuffer* out);

void stateBufferRelease(stateBuffer* buffer);

// The three values of an image of exactly STATE_IMAGE_SIZE bytes, or false for any other
// length or when a value is not a number (infinities are accepted).
bool stateImageDecode(const stateBuffer* buffer, float values[3]);

void stateImageEncode(const float values[3], uint8_t image[STATE_IMAGE_SIZE]);
