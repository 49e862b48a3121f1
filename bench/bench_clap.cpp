// The CLAP module's process call, as a host makes it: the built vd_overdrive_demo.clap loaded
// with dlopen, clap_entry's init, the plug-in factory, create_plugin, init, activate and
// start_processing, then process with one mono input and output and an input event list.
//
// clap/<rate>/<block>/<signal>/<steady|automated>: the cases of module/ (the VST 3 module), the
// values as three events at frame 0 of every block (automated) or of the first block only.
// clap-events16/48000/256/guitar/<steady|automated>: blocks of 256 frames with three events
// every 16 frames, carrying the values the automation curve has there (automated, so that
// process cuts the block into 16 pieces) or the steady values again (nothing to cut).
#include "bench/bench_common.h"
#include "binding/clap/clap.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace
{

constexpr Clap_Id PARAM_IDS[3] = {0x74888acau, 0x4c2d6af2u, 0x06dc463au};

const char* clap_path()
{
    const char* env = std::getenv("VD_BENCH_CLAP_MODULE");
    return env != nullptr && env[0] != '\0' ? env : VD_BENCH_CLAP_MODULE_PATH;
}

const Clap_PluginFactory* the_factory()
{
    static const Clap_PluginFactory* f = []() -> const Clap_PluginFactory*
    {
        void* so = dlopen(clap_path(), RTLD_NOW | RTLD_LOCAL);
        if (so == nullptr)
        {
            return nullptr;
        }
        const auto* entry = static_cast<const Clap_PluginEntry*>(dlsym(so, "clap_entry"));
        if (entry == nullptr || !entry->init(clap_path()))
        {
            return nullptr;
        }
        return static_cast<const Clap_PluginFactory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    }();
    return f;
}

const void* CLAP_ABI no_extension(const Clap_Host*, const char*)
{
    return nullptr;
}
void CLAP_ABI no_request(const Clap_Host*) {}
const Clap_Host bench_host = {{1, 2, 10}, nullptr,      "vd bench", "",         "",
                              "1",        no_extension, no_request, no_request, no_request};

// The event list: a fixed array of parameter value events, `count` of them in use.
struct event_list
{
    Clap_EventParamValue events[3 * 16];
    uint32_t count = 0;
    Clap_InputEvents list{this, size, get};

    static uint32_t CLAP_ABI size(const Clap_InputEvents* l)
    {
        return static_cast<const event_list*>(l->ctx)->count;
    }
    static const Clap_EventHeader* CLAP_ABI get(const Clap_InputEvents* l, uint32_t i)
    {
        return &static_cast<const event_list*>(l->ctx)->events[i].header;
    }
    void add(uint32_t time, size_t k, float value)
    {
        Clap_EventParamValue& e = events[count++];
        e = Clap_EventParamValue{};
        e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = PARAM_IDS[k];
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = static_cast<double>(value);
    }
};

bool CLAP_ABI no_push(const Clap_OutputEvents*, const Clap_EventHeader*)
{
    return false;
}

// every: frames between events inside a block (0: events at frame 0 only).
void bm_clap(benchmark::State& state, vd_bench_case c, size_t every)
{
    const Clap_PluginFactory* f = the_factory();
    const Clap_Plugin* p =
        f != nullptr ? f->create_plugin(f, &bench_host, "example.quintare.vardane-overdrive")
                     : nullptr;
    if (p == nullptr || !p->init(p) || !p->activate(p, c.rate, 1, static_cast<uint32_t>(c.block)) ||
        !p->start_processing(p))
    {
        state.SkipWithError("the CLAP module could not be loaded or set up");
        if (p != nullptr)
        {
            p->destroy(p);
        }
        return;
    }
    const std::vector<float>& in = vd_bench_input(c.signal, c.rate);
    std::vector<float> out(c.block);
    const size_t pieces = every == 0 ? 1 : c.block / every;
    vd_bench_case curve = c;
    curve.block = c.block / pieces;
    const vd_bench_automation_table automation(curve);

    float* in_ptr = nullptr;
    float* out_ptr = out.data();
    Clap_AudioBuffer in_buffer{&in_ptr, nullptr, 1, 0, 0};
    Clap_AudioBuffer out_buffer{&out_ptr, nullptr, 1, 0, 0};
    event_list events;
    const Clap_OutputEvents out_events{nullptr, no_push};
    Clap_Process pr{};
    pr.steady_time = 0;
    pr.frames_count = static_cast<uint32_t>(c.block);
    pr.audio_inputs = &in_buffer;
    pr.audio_outputs = &out_buffer;
    pr.audio_inputs_count = 1;
    pr.audio_outputs_count = 1;
    pr.in_events = &events.list;
    pr.out_events = &out_events;

    size_t pos = 0;
    size_t block_index = 0;
    bool ok = true;
    auto run_block = [&]
    {
        events.count = 0;
        if (c.automated || block_index == 0 || every != 0)
        {
            for (size_t piece = 0; piece < pieces; ++piece)
            {
                const float* v = c.automated ? automation.values(block_index * pieces + piece)
                                             : VD_BENCH_STEADY_VALUES;
                for (size_t k = 0; k < 3; ++k)
                {
                    events.add(static_cast<uint32_t>(piece * curve.block), k, v[k]);
                }
            }
        }
        in_ptr = const_cast<float*>(in.data() + pos);
        ok = p->process(p, &pr) == CLAP_PROCESS_CONTINUE && ok;
        benchmark::DoNotOptimize(out_ptr);
        benchmark::ClobberMemory();
        pos += c.block;
        if (pos == in.size())
        {
            pos = 0;
        }
        pr.steady_time += static_cast<int64_t>(c.block);
        ++block_index;
    };
    for (size_t k = 0; k < vd_bench_warmup_blocks(c); ++k)
    {
        run_block();
    }
    vd_bench_timed_loop(state, static_cast<double>(c.block), c.rate, run_block);
    if (!ok)
    {
        state.SkipWithError("process refused a block");
    }
    p->stop_processing(p);
    p->deactivate(p);
    p->destroy(p);
}

} // namespace

void vd_bench_register_clap()
{
    for (const vd_bench_case& c : vd_bench_all_cases())
    {
        vd_bench_iterations(benchmark::RegisterBenchmark(("clap/" + vd_bench_case_name(c)).c_str(),
                                                         bm_clap, c, size_t{0}));
    }
    for (bool automated : {false, true})
    {
        const vd_bench_case c{48000.0, 256, vd_bench_signal::guitar, automated};
        vd_bench_iterations(benchmark::RegisterBenchmark(
            ("clap-events16/" + vd_bench_case_name(c)).c_str(), bm_clap, c, size_t{16}));
    }
}
