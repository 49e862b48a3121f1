// The CLAP plug-in's share of the real-time tests: process calls in every situation the audio
// thread meets, with everything they touch made beforehand (buffers, event lists, the process
// record), so that whatever happens inside a call is the module's own doing.
//
//     clapWorkload work(48000.0);          // create, init, activate, start processing
//     work.runs(1000, [](auto call){ ... });   // each call wrapped by the caller's counters
//
// Lengths 0 to 4096; events at random frames (values and modulations, in range, out of range,
// NaN, unknown ids, out of order, past the block); in place, out of place and without buffers;
// now and then a state load from the main thread before the call (which the call takes), a
// flush or a reset instead of a block; the caller's floating-point mode (flush bits clear, an
// odd rounding mode) checked to come back.
#pragma once

#include "binding/clap/clap_host.h"
#include "rt_host.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// An event list in a fixed array: building one allocates nothing.
struct clapFixedEvents
{
    Clap_EventParamValue events[16];
    uint32_t count = 0;
    Clap_InputEvents list{this, size, get};

    void add(uint16_t type, uint32_t time, Clap_Id id, double value)
    {
        Clap_EventParamValue& e = events[count++];
        e = Clap_EventParamValue{};
        e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
        e.param_id = id;
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = value;
    }
    static uint32_t CLAP_ABI size(const Clap_InputEvents* l)
    {
        return static_cast<const clapFixedEvents*>(l->ctx)->count;
    }
    static const Clap_EventHeader* CLAP_ABI get(const Clap_InputEvents* l, uint32_t i)
    {
        const auto* self = static_cast<const clapFixedEvents*>(l->ctx);
        return i < self->count ? &self->events[i].header : nullptr;
    }
};

struct clapWorkload
{
    clapPlugin1 plugin;
    std::vector<float> in;
    std::vector<float> out;
    clapFixedEvents events;
    clapIStream loadStream{std::vector<uint8_t>(12)}; // reused: a load allocates nothing here
    rtRandom random{29};
    uint32_t calls = 0;
    uint32_t modeChanged = 0;      // calls after which the caller's FP mode was not its own
    uint32_t nonFiniteSamples = 0; // in the outputs of blocks with input and output

    explicit clapWorkload(double rate) : in(4096), out(4096)
    {
        for (float& x : in)
        {
            x = static_cast<float>(random.uniform(-1.0, 1.0));
        }
        EXPECT_TRUE(plugin.activate(rate));
    }

    double value()
    {
        switch (random.below(8))
        {
        case 0:
            return std::numeric_limits<double>::quiet_NaN();
        case 1:
            return std::numeric_limits<double>::infinity();
        case 2:
            return 150.0;
        case 3:
            return -20.0;
        default:
            return random.uniform(0.0, 100.0);
        }
    }

    void makeEvents(uint32_t n)
    {
        events.count = 0;
        const uint32_t k = random.below(9);
        const Clap_Id ids[4] = {PARAMETER_ID_DRIVE, PARAMETER_ID_TONE, PARAMETER_ID_VOLUME,
                                0xabcdef01u};
        uint32_t time = 0;
        for (uint32_t e = 0; e < k; ++e)
        {
            // Mostly in order and inside the block; sometimes back in time or past its end.
            const uint32_t r = random.below(8);
            time = r == 0 ? random.below(n + 1) : r == 1 ? n + 5 : time + random.below(n / 4 + 1);
            const uint16_t type =
                random.below(3) == 0 ? CLAP_EVENT_PARAM_MOD : CLAP_EVENT_PARAM_VALUE;
            events.add(type, time, ids[random.below(4)],
                       type == CLAP_EVENT_PARAM_MOD ? random.uniform(-60.0, 60.0) : value());
        }
    }

    // `n` calls; `wrap(call)` makes each one (the caller counts around it).
    template <typename Wrap> void runs(uint32_t n, Wrap wrap)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            const uint32_t kind = random.below(4);
            const uint32_t frames = kind == 0   ? random.below(2)
                                    : kind == 1 ? 4096
                                                : random.below(4097);
            makeEvents(frames);
            if (random.below(10) == 0)
            {
                const float v[3] = {static_cast<float>(random.uniform(0.0, 100.0)),
                                    static_cast<float>(random.uniform(0.0, 100.0)),
                                    static_cast<float>(random.uniform(-10.0, 110.0))};
                std::memcpy(loadStream.data.data(), v, sizeof v);
                loadStream.pos = 0;
                EXPECT_TRUE(plugin.state->load(plugin.p, &loadStream.stream));
            }
            const uint32_t layout = random.below(12);
            float* target = layout == 0 ? in.data() : out.data(); // in place: noise stays noise
            float* inChannels[1] = {in.data()};
            float* outChannels[1] = {target};
            Clap_AudioBuffer inBuffer{inChannels, nullptr, 1, 0, 0};
            Clap_AudioBuffer outBuffer{outChannels, nullptr, 1, 0, 0};
            clapOutEvents outEvents;
            const Clap_Process pr = clapProcessRecord(layout == 1 ? nullptr : &inBuffer,
                                                      layout == 2 ? nullptr : &outBuffer, frames,
                                                      &events.list, &outEvents.list);
            // The caller runs with the flush bits clear and rounding toward minus infinity.
            const uint64_t original = fpControlRead();
            const uint64_t caller =
                (original & ~(kFpFlushBits | (uint64_t{3} << kFpRoundingShift))) |
                (uint64_t{1} << kFpRoundingShift);
            const Clap_Plugin* p = plugin.p;
            fpControlWrite(caller);
            if (layout == 3)
            {
                clapOutEvents flushOut;
                wrap([&] { plugin.params->flush(p, &events.list, &flushOut.list); });
            }
            else if (layout == 4)
            {
                wrap([&] { p->reset(p); });
            }
            else
            {
                wrap([&] { p->process(p, &pr); });
            }
            const uint64_t after = fpControlRead();
            fpControlWrite(original);
            if ((after & ~kFpFlagBits) != (caller & ~kFpFlagBits))
            {
                ++modeChanged;
            }
            if (layout > 4)
            {
                for (uint32_t s = 0; s < frames; ++s)
                {
                    nonFiniteSamples += std::isfinite(out[s]) ? 0u : 1u;
                }
            }
            if (layout == 0)
            {
                for (uint32_t s = 0; s < frames; ++s)
                {
                    in[s] = static_cast<float>(random.uniform(-1.0, 1.0));
                }
            }
            ++calls;
        }
    }
};
