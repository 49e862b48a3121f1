// The audio side of vdlive: the engine, the controls' hand-over and the MIDI controls, behind a
// small table of port accessors so that the process callback is the same code under a JACK
// server and under the tests, which drive it with plain buffers.
//
// One period is one block. Before the block, the changes that the other threads put in the
// control ring apply at frame 0. A MIDI control change or program change that moves a value
// applies at its own frame: the block is cut there, the part before it is processed with the
// old values, plugin_set_parameter passes the new ones, and processing goes on. Parts are
// further cut every LIVE_PIECE frames counted from their start, a multiple of the engine's
// chunk, which leaves the engine's chunks, and so its bits, as they are.
//
// Threads: liveCycle runs on the server's process thread only. Other threads talk to it
// through the control ring (one writer, the interface's thread), the atomics below, and
// engineLock, which only liveReconfigure (a rate change, on the server's notification thread)
// waits for; the process thread only tries it, once per period, and outputs silence when it
// misses it. Inside liveCycle: no allocation, no system call, no waiting.
#pragma once

#include "engine/plugin.h"
#include "params/parameters.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr size_t LIVE_RING = 256;  // control messages in flight at most
inline constexpr size_t LIVE_PIECE = 256; // frames per engine call; a multiple of PLUGIN_CHUNK
inline constexpr int LIVE_CC_NONE = -1;
inline constexpr int LIVE_ANY_CHANNEL = -1;
inline constexpr double LIVE_FADE_SECONDS = 0.01; // the bypass crossfade
static_assert(LIVE_PIECE % PLUGIN_CHUNK == 0, "pieces start on chunk boundaries");

// The ports of one period, as the server hands them over. ctx is the caller's.
struct liveIo
{
    const float* (*input)(void* ctx, uint32_t frames);
    float* (*output)(void* ctx, uint32_t frames);
    uint32_t (*midiCount)(void* ctx);
    // Event i of the period: its frame and raw bytes. False if there is no such event.
    bool (*midiEvent)(void* ctx, uint32_t i, uint32_t* frame, const uint8_t** bytes, size_t* size);
};

// What the interface's thread asks of the process thread.
struct liveMessage
{
    uint32_t index; // parameter data index
    float value;    // plain value, already snapped and clamped
};

struct liveCore
{
    plugin engine;
    float paramValues[PARAMETER_COUNT]; // process thread: the values the engine has
    bool rateOk;                        // under engineLock: the engine is set up
    double rate;                        // under engineLock: the rate it runs at
    float fade;                         // process thread: 1 effect, 0 bypassed
    float fadeStep;                     // under engineLock: per frame, from the rate

    // The control ring: written by one thread (liveSend), read by the process thread.
    liveMessage ring[LIVE_RING];
    std::atomic<uint32_t> ringHead; // messages written
    std::atomic<uint32_t> ringTail; // messages applied

    std::atomic<uint8_t> engineLock;

    // Settings the process thread reads every period.
    std::atomic<bool> bypass;
    std::atomic<int> channel;           // 0 to 15, or LIVE_ANY_CHANNEL
    std::atomic<int> ccParam[128];      // controller number -> data index or LIVE_CC_NONE
    std::atomic<int> learnParam;        // data index armed for learning, or -1
    std::atomic<int> learnedController; // the controller the last learn took, or -1

    // What the process thread publishes, for the interface and the state file.
    std::atomic<float> shownValues[PARAMETER_COUNT];
    std::atomic<uint32_t> appliedMessages; // ringTail as of the published values
    std::atomic<uint32_t> midiChanges;     // MIDI events that moved a value
    std::atomic<int> lastProgram;          // the last program change taken, or -1
    std::atomic<uint32_t> programChanges;  // program changes taken
    std::atomic<float> peakIn;             // highest magnitude since the reader took it
    std::atomic<float> peakOut;
    std::atomic<uint32_t> periods; // periods processed
};

// Before the server starts calling: the engine at its defaults, the default controllers
// (CC 1 Drive, CC 74 Tone, CC 7 Volume), any channel, the values given (data order).
void liveInit(liveCore* c, const float values[PARAMETER_COUNT]);

// Sets the engine up at this rate and resets its signal; false, with the engine left silent,
// for a rate the engine is not defined at. Before the first period, or from any thread but the
// process thread (it waits for engineLock).
bool liveReconfigure(liveCore* c, double rate);

// Hands a value to the process thread; false when the ring is full (the value is dropped).
// One thread only.
bool liveSend(liveCore* c, uint32_t index, float value);

// One period of `frames` frames. The process thread only.
void liveCycle(liveCore* c, const liveIo* io, void* ctx, uint32_t frames);

// The plain value that MIDI controller value v (0 to 127) gives: 100 v / 127 in double,
// rounded once to float, so that 0 and 127 reach both ends exactly.
float liveControllerValue(uint32_t v);
