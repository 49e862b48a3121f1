// Parameter change intake and the hand-over between the audio thread and state save/load.
//
// The host's parameter-change queues arrive with each process call. processParams takes, per
// queue, the first point if it lies at offset 0 (the pass before the block) or the last point
// if it lies after offset 0 (the pass after it), maps it to a snapped and clamped plain value
// and hands a changed value to the engine. A second copy of the values, paramValuesShared,
// is exchanged with state save and load on other threads under the one-byte spin lock
// shareLock: the audio thread only tries it, once per pass, and never waits; a pass that
// misses it keeps the change in paramValues, and the next pass that gets it catches the shared
// copy and the engine up.
#pragma once

#include "binding/vst3/processor.h"

// The audio thread, twice per process call: before true ahead of the block, false after it.
// No allocation, no system call, no waiting.
void processParams(pluginInstance* p, const Vst3_ProcessData* data, bool before);

// One attempt at shareLock (sequentially consistent exchange with 1); true if it was free.
bool shareLockTry(pluginInstance* p);
// Spins for shareLock, yielding the processor between attempts. State save and load only.
void shareLockAcquire(pluginInstance* p);
// Frees shareLock (sequentially consistent exchange with 0).
void shareLockFree(pluginInstance* p);
// Sets or clears engineInSync; the caller holds shareLock (or no process call can run yet).
// The write is atomic because processParams reads the flag without the lock.
void engineInSyncStore(pluginInstance* p, uint8_t value);

// Brings paramValues, paramValuesShared and the engine's targets into agreement after a state
// save or load, or after passes that missed the lock; the caller holds shareLock. Every intake
// pass that gets the lock runs it first, and so does activation, before the engine's reset:
// a state loaded while inactive is then in force from the first sample.
void catchUpEngine(pluginInstance* p);
