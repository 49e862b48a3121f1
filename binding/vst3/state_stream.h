// Reading a whole host stream into memory, for the state loads of the processor and the
// controller; the image itself is the parameter layer's (params/state.h).
#pragma once

#include "binding/vst3/vst3.h"
#include "params/state.h"

#include <cstdint>

// Reads the stream from its first byte, whatever its current position: seek to the end, tell,
// seek to the start, then reads of at most 2^31 - 1 bytes until the length is in. Each read
// must report exactly the count it was asked for. A positive length other than expectedLength
// fails before anything is allocated or read, so that a stream reporting gigabytes costs
// nothing; a length of 0 or less succeeds with no buffer. On failure nothing is left allocated.
bool stateRead(Vst3_IBStream* stream, int64_t expectedLength, stateBuffer* out);

void stateBufferRelease(stateBuffer* buffer);
