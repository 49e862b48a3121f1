// vdlive's process callback (binding/jack/live_core.h): one JACK period per iteration, the
// ports plain buffers, beside the engine alone on blocks of the same length (engine/...).
//
// Names: live/48000/<period>/guitar/<steady|midi>: steady, no MIDI and nothing from the
// interface; midi, four control changes in every period, each moving a value, so that the
// period is cut four times (what a player's expression pedal sends at most, and more).
// The counters are per host sample as elsewhere; the time per iteration is the cost per period.
#include "bench/bench_common.h"
#include "binding/jack/live_core.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

struct benchPorts
{
    const float* in;
    float* out;
    uint8_t events[4][3];
    uint32_t frames[4];
    uint32_t count;
};

const float* portsIn(void* ctx, uint32_t)
{
    return static_cast<benchPorts*>(ctx)->in;
}

float* portsOut(void* ctx, uint32_t)
{
    return static_cast<benchPorts*>(ctx)->out;
}

uint32_t portsCount(void* ctx)
{
    return static_cast<benchPorts*>(ctx)->count;
}

bool portsEvent(void* ctx, uint32_t i, uint32_t* frame, const uint8_t** bytes, size_t* size)
{
    benchPorts* p = static_cast<benchPorts*>(ctx);
    *frame = p->frames[i];
    *bytes = p->events[i];
    *size = 3;
    return i < p->count;
}

constexpr liveIo kBenchIo = {portsIn, portsOut, portsCount, portsEvent};

void bm_live(benchmark::State& state, size_t period, bool midi)
{
    const double rate = 48000.0;
    const std::vector<float>& in = vd_bench_input(vd_bench_signal::guitar, rate);
    std::vector<float> out(period);
    auto core = std::make_unique<liveCore>();
    liveInit(core.get(), VD_BENCH_STEADY_VALUES);
    liveReconfigure(core.get(), rate);
    benchPorts ports = {};
    ports.out = out.data();
    size_t pos = 0;
    uint32_t sweep = 0;
    auto run_period = [&]
    {
        ports.in = in.data() + pos;
        if (midi)
        {
            // Drive, Tone, Volume and Drive again, spread over the period, each a new value.
            const uint8_t controllers[4] = {1, 74, 7, 1};
            for (uint32_t e = 0; e < 4; ++e)
            {
                ports.frames[e] = static_cast<uint32_t>(period * (2 * e + 1) / 8);
                ports.events[e][0] = 0xB0;
                ports.events[e][1] = controllers[e];
                ports.events[e][2] = static_cast<uint8_t>(32 + (sweep++ % 64));
            }
            ports.count = 4;
        }
        liveCycle(core.get(), &kBenchIo, &ports, static_cast<uint32_t>(period));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        pos += period;
        if (pos == in.size())
        {
            pos = 0;
        }
    };
    const size_t warmup = static_cast<size_t>(VD_BENCH_WARMUP_SECONDS * rate) / period + 1;
    for (size_t k = 0; k < warmup; ++k)
    {
        run_period();
    }
    vd_bench_timed_loop(state, static_cast<double>(period), rate, run_period);
}

} // namespace

void vd_bench_register_live()
{
    for (size_t period : {size_t{64}, size_t{128}, size_t{256}, size_t{1024}})
    {
        for (bool midi : {false, true})
        {
            const std::string name =
                "live/48000/" + std::to_string(period) + "/guitar/" + (midi ? "midi" : "steady");
            vd_bench_iterations(benchmark::RegisterBenchmark(name.c_str(), bm_live, period, midi));
        }
    }
}
