// The engine alone: plugin_process on host blocks, with plugin_set_parameter before every block
// in the automated case, as the processor calls them.
//
// Names: engine/<rate>/<block>/<signal>/<steady|automated>, with the copy of the block frame that
// plugin_process picks on this processor; for each other copy this processor runs,
// engine-<copy>/48000/<16|256>/guitar/<mode> (engine-baseline, engine-avx2), for comparison;
// engine-baseline/48000/128/guitar/<mode> always (the WebAssembly module's peer); and
// engine-bad/48000/256/guitar/steady, the same signal with one NaN in every block, so that every
// block takes the cleaned path (an upstream plug-in that keeps sending NaN).
//
// engine-pieces/<copy>/48000/256/guitar/<mode>, for every copy this processor runs: host blocks
// of 256 as a binding with sample-accurate events hands them to the engine. whole: one call per
// block, no parameter change; same16: the block cut into 16 pieces of 16, each after
// plugin_set_parameter of all three parameters with the values they already have (the per-call
// cost alone); moving16: the same pieces, each after plugin_set_parameter of all three at the
// automation curves' values for its first sample; moving256: one call per block after one such
// change, for comparison. Counted by bench/count.py (cases engine-pieces/...), per host sample.
#include "bench/bench_common.h"
#include "engine/plugin.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

void bm_engine(benchmark::State& state, vd_bench_case c, plugin_isa isa, bool nan_every_block)
{
    std::vector<float> in = vd_bench_input(c.signal, c.rate);
    for (size_t i = 17; nan_every_block && i < in.size(); i += c.block)
    {
        in[i] = std::numeric_limits<float>::quiet_NaN();
    }
    std::vector<float> out(c.block);
    const vd_bench_automation_table automation(c);

    auto p = std::make_unique<plugin>();
    plugin_init(p.get());
    // What the processor does at initialize and setActive: defaults, then the rate and a reset.
    plugin_set_parameter(p.get(), 0, 0.0f);
    plugin_set_parameter(p.get(), 1, 50.0f);
    plugin_set_parameter(p.get(), 2, 100.0f);
    plugin_set_sample_rate(p.get(), static_cast<float>(c.rate));
    plugin_reset(p.get());
    for (size_t k = 0; k < 3; ++k)
    {
        plugin_set_parameter(p.get(), k, VD_BENCH_STEADY_VALUES[k]);
    }

    size_t pos = 0;
    size_t block_index = 0;
    float* out_ptr = out.data();
    auto run_block = [&]
    {
        if (c.automated)
        {
            const float* v = automation.values(block_index);
            plugin_set_parameter(p.get(), 0, v[0]);
            plugin_set_parameter(p.get(), 1, v[1]);
            plugin_set_parameter(p.get(), 2, v[2]);
        }
        const float* in_ptr = in.data() + pos;
        plugin_process_isa(p.get(), &in_ptr, &out_ptr, c.block, isa);
        benchmark::DoNotOptimize(out_ptr);
        benchmark::ClobberMemory();
        pos += c.block;
        if (pos == in.size())
        {
            pos = 0;
        }
        ++block_index;
    };
    for (size_t k = 0; k < vd_bench_warmup_blocks(c); ++k)
    {
        run_block();
    }
    vd_bench_timed_loop(state, static_cast<double>(c.block), c.rate, run_block);
}

// Which calls an engine-pieces host block makes.
enum class vd_bench_pieces
{
    whole,
    same16,
    moving16,
    moving256,
};

void bm_engine_pieces(benchmark::State& state, plugin_isa isa, vd_bench_pieces mode)
{
    constexpr double rate = 48000.0;
    constexpr size_t block = 256;
    const size_t piece =
        mode == vd_bench_pieces::same16 || mode == vd_bench_pieces::moving16 ? 16 : block;
    const bool moving = mode == vd_bench_pieces::moving16 || mode == vd_bench_pieces::moving256;
    const std::vector<float>& in = vd_bench_input(vd_bench_signal::guitar, rate);
    std::vector<float> out(block);
    // The value of every piece of one pass through the signal, computed before timing starts.
    const size_t pieces = VD_BENCH_SIGNAL_LEN / piece;
    std::vector<float> values(pieces * 3);
    for (size_t i = 0; i < pieces; ++i)
    {
        if (moving)
        {
            vd_bench_automation(static_cast<double>(i * piece) / rate, &values[i * 3]);
        }
        else
        {
            std::copy(VD_BENCH_STEADY_VALUES, VD_BENCH_STEADY_VALUES + 3, &values[i * 3]);
        }
    }

    auto p = std::make_unique<plugin>();
    plugin_init(p.get());
    for (size_t k = 0; k < 3; ++k)
    {
        plugin_set_parameter(p.get(), k, values[k]);
    }
    plugin_set_sample_rate(p.get(), static_cast<float>(rate));
    plugin_reset(p.get());

    size_t pos = 0;
    auto run_block = [&]
    {
        for (size_t i = 0; i < block; i += piece)
        {
            const size_t at = pos + i;
            if (mode != vd_bench_pieces::whole)
            {
                const float* v = &values[(at / piece) * 3];
                plugin_set_parameter(p.get(), 0, v[0]);
                plugin_set_parameter(p.get(), 1, v[1]);
                plugin_set_parameter(p.get(), 2, v[2]);
            }
            const float* in_ptr = in.data() + at;
            float* out_ptr = out.data() + i;
            plugin_process_isa(p.get(), &in_ptr, &out_ptr, piece, isa);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        pos += block;
        if (pos == in.size())
        {
            pos = 0;
        }
    };
    const size_t warmup = static_cast<size_t>(VD_BENCH_WARMUP_SECONDS * rate) / block + 1;
    for (size_t k = 0; k < warmup; ++k)
    {
        run_block();
    }
    vd_bench_timed_loop(state, static_cast<double>(block), rate, run_block);
}

} // namespace

void vd_bench_register_engine()
{
    for (const vd_bench_case& c : vd_bench_all_cases())
    {
        benchmark::RegisterBenchmark(("engine/" + vd_bench_case_name(c)).c_str(), bm_engine, c,
                                     plugin_isa_best(), false);
        if (c.rate == 48000.0 && c.block == 256 && c.signal == vd_bench_signal::guitar &&
            !c.automated)
        {
            benchmark::RegisterBenchmark(("engine-bad/" + vd_bench_case_name(c)).c_str(), bm_engine,
                                         c, plugin_isa_best(), true);
        }
    }
    // The baseline copy in the WebAssembly module's worklet blocks (128), whatever copy this
    // processor runs: what bench/wasm/bench.sh sets the module's figures beside.
    for (bool automated : {false, true})
    {
        const vd_bench_case c{48000.0, 128, vd_bench_signal::guitar, automated};
        benchmark::RegisterBenchmark(("engine-baseline/" + vd_bench_case_name(c)).c_str(),
                                     bm_engine, c, PLUGIN_ISA_BASELINE, false);
    }
    for (int i = 0; i < PLUGIN_ISA_COUNT; ++i)
    {
        const plugin_isa isa = static_cast<plugin_isa>(i);
        if (isa == plugin_isa_best() || !plugin_isa_available(isa))
        {
            continue;
        }
        for (const vd_bench_case& c : vd_bench_all_cases())
        {
            if (c.rate == 48000.0 && (c.block == 16 || c.block == 256) &&
                c.signal == vd_bench_signal::guitar)
            {
                const std::string name =
                    std::string("engine-") + plugin_isa_name(isa) + "/" + vd_bench_case_name(c);
                benchmark::RegisterBenchmark(name.c_str(), bm_engine, c, isa, false);
            }
        }
    }
    const std::pair<const char*, vd_bench_pieces> modes[] = {
        {"whole", vd_bench_pieces::whole},
        {"same16", vd_bench_pieces::same16},
        {"moving16", vd_bench_pieces::moving16},
        {"moving256", vd_bench_pieces::moving256},
    };
    for (int i = 0; i < PLUGIN_ISA_COUNT; ++i)
    {
        const plugin_isa isa = static_cast<plugin_isa>(i);
        if (!plugin_isa_available(isa))
        {
            continue;
        }
        for (const auto& [mode_name, mode] : modes)
        {
            const std::string name = std::string("engine-pieces/") + plugin_isa_name(isa) +
                                     "/48000/256/guitar/" + mode_name;
            vd_bench_iterations(
                benchmark::RegisterBenchmark(name.c_str(), bm_engine_pieces, isa, mode));
        }
    }
}
