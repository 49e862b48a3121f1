// vdlive's process callback (binding/jack/live_core.h) in the real-time tests: the periods the
// JACK server's process thread runs, with ports that are plain buffers, so that whatever
// happens inside a call is the callback's own doing.
//
//     liveWorkload work(48000.0);         // the engine at its defaults, set up at the rate
//     work.runs(1000, [](auto call){ ... });  // each period wrapped by the caller's counters
//
// Periods of 1 to 4096 frames; MIDI events of every kind in most of them (mapped and unmapped
// controllers, program changes in and out of range, short and long messages, events out of
// order and beyond the period, a learn armed now and then); values from the interface's ring,
// up to the ring's size, before about every third period; bypass switched (the crossfade);
// the caller's floating-point mode (flush bits clear, an odd rounding mode) checked to come
// back. Everything the periods touch is made beforehand.
#pragma once

#include "binding/jack/live_core.h"
#include "host/fp_control.h"
#include "rt_random.h"

#include <cmath>
#include <cstring>
#include <vector>

struct liveEvent
{
    uint32_t frame;
    uint8_t bytes[3];
    size_t size;
};

struct livePorts
{
    const float* in = nullptr;
    float* out = nullptr;
    liveEvent events[16] = {};
    uint32_t count = 0;
};

inline const float* livePortsInput(void* ctx, uint32_t)
{
    return static_cast<livePorts*>(ctx)->in;
}

inline float* livePortsOutput(void* ctx, uint32_t)
{
    return static_cast<livePorts*>(ctx)->out;
}

inline uint32_t livePortsCount(void* ctx)
{
    return static_cast<livePorts*>(ctx)->count;
}

inline bool
livePortsEvent(void* ctx, uint32_t i, uint32_t* frame, const uint8_t** bytes, size_t* size)
{
    livePorts* p = static_cast<livePorts*>(ctx);
    if (i >= p->count)
    {
        return false;
    }
    *frame = p->events[i].frame;
    *bytes = p->events[i].bytes;
    *size = p->events[i].size;
    return true;
}

inline constexpr liveIo kLivePortsIo = {livePortsInput, livePortsOutput, livePortsCount,
                                        livePortsEvent};

struct liveWorkload
{
    liveCore core; // zero-initialised with the workload, as vdlive's static one is
    livePorts ports;
    std::vector<float> in;
    std::vector<float> out;
    rtRandom random{27};
    uint32_t calls = 0;
    uint32_t modeChanged = 0;      // calls after which the caller's FP mode was not its own
    uint32_t nonFiniteSamples = 0; // in the outputs

    explicit liveWorkload(double rate) : core(), in(4096), out(4096)
    {
        const float defaults[PARAMETER_COUNT] = {0.0f, 50.0f, 100.0f};
        liveInit(&core, defaults);
        liveReconfigure(&core, rate);
        for (float& x : in)
        {
            x = static_cast<float>(random.uniform(-1.0, 1.0));
        }
        ports.in = in.data();
        ports.out = out.data();
    }

    void makeEvents(uint32_t n)
    {
        ports.count = random.below(17);
        for (uint32_t e = 0; e < ports.count; ++e)
        {
            liveEvent& ev = ports.events[e];
            // Mostly in order inside the period; now and then out of order or beyond it.
            ev.frame = random.below(8) == 0 ? random.below(2 * n + 1) : (n * e) / 16;
            const uint32_t kind = random.below(6);
            const uint8_t channel = static_cast<uint8_t>(random.below(16));
            if (kind < 3)
            {
                const uint8_t controllers[] = {1, 7, 74, 20, 0};
                ev.bytes[0] = static_cast<uint8_t>(0xB0u | channel);
                ev.bytes[1] = controllers[random.below(5)];
                ev.bytes[2] = static_cast<uint8_t>(random.below(128));
                ev.size = 3;
            }
            else if (kind == 3)
            {
                ev.bytes[0] = static_cast<uint8_t>(0xC0u | channel);
                ev.bytes[1] = static_cast<uint8_t>(random.below(8)); // 5 to 7 are no preset
                ev.size = 2;
            }
            else if (kind == 4)
            {
                ev.bytes[0] = 0x90u; // a note: no control
                ev.bytes[1] = 60;
                ev.bytes[2] = 100;
                ev.size = 3;
            }
            else
            {
                ev.bytes[0] = 0xB0u; // cut short
                ev.size = random.below(2);
            }
        }
    }

    // `count` periods; `wrap(call)` makes each one (the caller counts around it).
    template <typename Wrap> void runs(uint32_t count, Wrap wrap)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t n = 1 + random.below(4096);
            makeEvents(n);
            if (random.below(3) == 0)
            {
                for (uint32_t m = random.below(static_cast<uint32_t>(LIVE_RING) + 8); m > 0; --m)
                {
                    liveSend(&core, random.below(3),
                             static_cast<float>(random.uniform(0.0, 100.0)));
                }
            }
            if (random.below(5) == 0)
            {
                core.bypass.store(!core.bypass.load());
            }
            if (random.below(50) == 0)
            {
                core.learnParam.store(static_cast<int>(random.below(3)));
            }
            const uint64_t original = fpControlRead();
            const uint64_t caller =
                (original & ~(kFpFlushBits | (uint64_t{3} << kFpRoundingShift))) |
                (uint64_t{1} << kFpRoundingShift);
            fpControlWrite(caller);
            wrap([&] { liveCycle(&core, &kLivePortsIo, &ports, n); });
            const uint64_t after = fpControlRead();
            fpControlWrite(original);
            if ((after & ~kFpFlagBits) != (caller & ~kFpFlagBits))
            {
                ++modeChanged;
            }
            for (uint32_t s = 0; s < n; ++s)
            {
                nonFiniteSamples += std::isfinite(out[s]) ? 0u : 1u;
            }
            ++calls;
        }
    }
};
