// The LV2 instance's share of the real-time tests: run calls in every situation the audio
// thread meets, with everything they touch made beforehand, so that whatever happens inside a
// call is the module's own doing.
//
//     lv2Workload work(48000.0);          // instantiate, connect, activate
//     work.runs(1000, [](){ ... });       // each call wrapped by the caller's counters
//
// Lengths 0 to 4096, control values in range, out of range, NaN and infinite, changed before
// about every third call, ports disconnected now and then, in place and out of place, and the
// caller's floating-point mode (flush bits clear, an odd rounding mode) checked to come back.
#pragma once

#include "binding/lv2/lv2_host.h"
#include "rt_host.h"

#include <cmath>
#include <limits>
#include <vector>

struct lv2Workload
{
    lv2Instance1 plugin;
    std::vector<float> in;
    std::vector<float> out;
    rtRandom random{17};
    uint32_t calls = 0;
    uint32_t modeChanged = 0;      // calls after which the caller's FP mode was not its own
    uint32_t nonFiniteSamples = 0; // in the outputs of calls with input and output

    explicit lv2Workload(double rate) : plugin(rate), in(4096), out(4096)
    {
        for (float& x : in)
        {
            x = static_cast<float>(random.uniform(-1.0, 1.0));
        }
        if (plugin.h != nullptr)
        {
            plugin.connectControls();
            plugin.activate();
        }
    }

    float controlValue()
    {
        switch (random.below(8))
        {
        case 0:
            return std::numeric_limits<float>::quiet_NaN();
        case 1:
            return std::numeric_limits<float>::infinity();
        case 2:
            return 150.0f;
        case 3:
            return -20.0f;
        default:
            return static_cast<float>(random.uniform(0.0, 100.0));
        }
    }

    // `count` run calls; `wrap(call)` makes each one (the caller counts around it).
    template <typename Wrap> void runs(uint32_t count, Wrap wrap)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t kind = random.below(4);
            const uint32_t n = kind == 0 ? random.below(2) : kind == 1 ? 4096 : random.below(4097);
            if (random.below(3) == 0)
            {
                plugin.set(controlValue(), controlValue(), controlValue());
            }
            const uint32_t layout = random.below(10);
            float* target = layout == 0 ? in.data() : out.data(); // in place: noise stays noise
            plugin.connectAudio(layout == 1 ? nullptr : in.data(), layout == 2 ? nullptr : target);
            // The caller runs with the flush bits clear and rounding toward minus infinity.
            const uint64_t original = fpControlRead();
            const uint64_t caller =
                (original & ~(kFpFlushBits | (uint64_t{3} << kFpRoundingShift))) |
                (uint64_t{1} << kFpRoundingShift);
            fpControlWrite(caller);
            wrap([&] { plugin.run(n); });
            const uint64_t after = fpControlRead();
            fpControlWrite(original);
            if ((after & ~kFpFlagBits) != (caller & ~kFpFlagBits))
            {
                ++modeChanged;
            }
            if (layout > 2)
            {
                for (uint32_t s = 0; s < n; ++s)
                {
                    nonFiniteSamples += std::isfinite(out[s]) ? 0u : 1u;
                }
            }
            if (layout == 0)
            {
                // Keep the in-place buffer a fresh signal for the next calls.
                for (uint32_t s = 0; s < n; ++s)
                {
                    in[s] = static_cast<float>(random.uniform(-1.0, 1.0));
                }
            }
            ++calls;
        }
    }
};
