// The whole process call through the module's binary interface, as a host makes it: the built
// bundle's shared object loaded with dlopen, ModuleEntry, GetPluginFactory, the processor class
// created and set up (initialize, setupProcessing, activateBus for both buses, setActive), then
// process with ProcessData, AudioBusBuffers and, in the automated case, a parameter-change list
// that carries one point at offset 0 for each of the three parameters in every block.
//
// Many instances: VD_BENCH_INSTANCES processors, each with its own input and output buffers,
// processed one after another for one block each, as a host's graph runs one track after the
// other; the figure is per host sample of one instance, to set beside a single instance at the
// same block length. Between two blocks of one instance the others pass through the caches.
//
// The module comes from VD_BENCH_MODULE (environment) or the path the build compiled in.
// Names: module/<rate>/<block>/<signal>/<steady|automated>, and
// module-x64/48000/64/guitar/<steady|automated> for 64 instances.
#include "bench/bench_common.h"
#include "binding/vst3/vst3.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace
{

// Parameter ids of Drive, Tone and Volume, as the host learns them from the controller.
constexpr Vst3_ParamID PARAM_IDS[3] = {0x74888acau, 0x4c2d6af2u, 0x06dc463au};

// ---- Host objects: the parameter-change list and its queues, and a host context.

struct host_queue
{
    Vst3_IParamValueQueue iface;
    Vst3_ParamID id;
    Vst3_ParamValue value; // normalized, at sample offset 0
};

struct host_changes
{
    Vst3_IParameterChanges iface;
    host_queue queues[3];
    Vst3_int32 count;
};

Vst3_tresult VST3_API queue_query(Vst3_IParamValueQueue*, const Vst3_TUID, void** obj)
{
    *obj = nullptr;
    return Vst3_kNoInterface;
}
Vst3_uint32 VST3_API queue_ref(Vst3_IParamValueQueue*)
{
    return 1;
}
Vst3_ParamID VST3_API queue_id(Vst3_IParamValueQueue* self)
{
    return reinterpret_cast<host_queue*>(self)->id;
}
Vst3_int32 VST3_API queue_count(Vst3_IParamValueQueue*)
{
    return 1;
}
Vst3_tresult VST3_API queue_point(Vst3_IParamValueQueue* self,
                                  Vst3_int32 index,
                                  Vst3_int32* offset,
                                  Vst3_ParamValue* value)
{
    if (index != 0)
    {
        return Vst3_kResultFalse;
    }
    *offset = 0;
    *value = reinterpret_cast<host_queue*>(self)->value;
    return Vst3_kResultOk;
}
Vst3_tresult VST3_API queue_add(Vst3_IParamValueQueue*, Vst3_int32, Vst3_ParamValue, Vst3_int32*)
{
    return Vst3_kResultFalse;
}

const Vst3_IParamValueQueueVtbl queue_vtbl = {queue_query, queue_ref,   queue_ref, queue_id,
                                              queue_count, queue_point, queue_add};

Vst3_tresult VST3_API changes_query(Vst3_IParameterChanges*, const Vst3_TUID, void** obj)
{
    *obj = nullptr;
    return Vst3_kNoInterface;
}
Vst3_uint32 VST3_API changes_ref(Vst3_IParameterChanges*)
{
    return 1;
}
Vst3_int32 VST3_API changes_count(Vst3_IParameterChanges* self)
{
    return reinterpret_cast<host_changes*>(self)->count;
}
Vst3_IParamValueQueue* VST3_API changes_data(Vst3_IParameterChanges* self, Vst3_int32 index)
{
    host_changes* c = reinterpret_cast<host_changes*>(self);
    if (index < 0 || index >= c->count)
    {
        return nullptr;
    }
    return &c->queues[index].iface;
}
Vst3_IParamValueQueue* VST3_API changes_add(Vst3_IParameterChanges*,
                                            const Vst3_ParamID*,
                                            Vst3_int32*)
{
    return nullptr;
}

const Vst3_IParameterChangesVtbl changes_vtbl = {changes_query, changes_ref,  changes_ref,
                                                 changes_count, changes_data, changes_add};

Vst3_tresult VST3_API context_query(Vst3_FUnknown*, const Vst3_TUID, void** obj)
{
    *obj = nullptr;
    return Vst3_kNoInterface;
}
Vst3_uint32 VST3_API context_ref(Vst3_FUnknown*)
{
    return 1;
}
const Vst3_FUnknownVtbl context_vtbl = {context_query, context_ref, context_ref};
Vst3_FUnknown host_context = {&context_vtbl};

// ---- The module, loaded once per process and kept.

struct module
{
    Vst3_IPluginFactory* factory = nullptr;
    char processor_cid[16] = {};
    std::string error;
};

const char* module_path()
{
    const char* env = std::getenv("VD_BENCH_MODULE");
    if (env != nullptr && env[0] != '\0')
    {
        return env;
    }
#ifdef VD_BENCH_MODULE_PATH
    return VD_BENCH_MODULE_PATH;
#else
    return "";
#endif
}

const module& the_module()
{
    static const module m = []
    {
        module r;
        void* so = dlopen(module_path(), RTLD_NOW | RTLD_LOCAL);
        if (so == nullptr)
        {
            r.error = std::string("dlopen: ") + dlerror();
            return r;
        }
        using entry_fn = Vst3_EntryBool (*)(void*);
        using factory_fn = Vst3_IPluginFactory* (*)();
        auto entry = reinterpret_cast<entry_fn>(dlsym(so, "ModuleEntry"));
        auto get_factory = reinterpret_cast<factory_fn>(dlsym(so, "GetPluginFactory"));
        if (entry == nullptr || get_factory == nullptr || !entry(so))
        {
            r.error = "ModuleEntry or GetPluginFactory missing or refused";
            return r;
        }
        r.factory = get_factory();
        const Vst3_int32 n = r.factory->vtbl->countClasses(r.factory);
        for (Vst3_int32 i = 0; i < n; ++i)
        {
            Vst3_PClassInfo info{};
            if (r.factory->vtbl->getClassInfo(r.factory, i, &info) == Vst3_kResultOk &&
                std::strcmp(info.category, "Audio Module Class") == 0)
            {
                std::memcpy(r.processor_cid, info.cid, sizeof r.processor_cid);
                return r;
            }
        }
        r.error = "no Audio Module Class in the factory";
        r.factory = nullptr;
        return r;
    }();
    return m;
}

// One processor, set up and active for a rate and a block length.
struct instance
{
    Vst3_IComponent* component = nullptr;
    Vst3_IAudioProcessor* processor = nullptr;

    bool open(const module& m, double rate, size_t block)
    {
        static const Vst3_TUID component_iid = VST3_IID_IComponent;
        static const Vst3_TUID processor_iid = VST3_IID_IAudioProcessor;
        void* obj = nullptr;
        if (m.factory->vtbl->createInstance(m.factory, m.processor_cid, component_iid, &obj) !=
            Vst3_kResultOk)
        {
            return false;
        }
        component = static_cast<Vst3_IComponent*>(obj);
        if (component->vtbl->initialize(component, &host_context) != Vst3_kResultOk ||
            component->vtbl->queryInterface(component, processor_iid, &obj) != Vst3_kResultOk)
        {
            return false;
        }
        processor = static_cast<Vst3_IAudioProcessor*>(obj);
        Vst3_ProcessSetup setup{};
        setup.processMode = Vst3_kRealtime;
        setup.symbolicSampleSize = Vst3_kSample32;
        setup.maxSamplesPerBlock = static_cast<Vst3_int32>(block);
        setup.sampleRate = rate;
        if (processor->vtbl->setupProcessing(processor, &setup) != Vst3_kResultOk ||
            component->vtbl->activateBus(component, Vst3_kAudio, Vst3_kInput, 0, 1) !=
                Vst3_kResultOk ||
            component->vtbl->activateBus(component, Vst3_kAudio, Vst3_kOutput, 0, 1) !=
                Vst3_kResultOk ||
            component->vtbl->setActive(component, 1) != Vst3_kResultOk)
        {
            return false;
        }
        // Hosts call it; this module answers that it does not implement it.
        processor->vtbl->setProcessing(processor, 1);
        return true;
    }

    ~instance()
    {
        if (component != nullptr)
        {
            if (processor != nullptr)
            {
                processor->vtbl->setProcessing(processor, 0);
                component->vtbl->setActive(component, 0);
                processor->vtbl->release(processor);
            }
            component->vtbl->terminate(component);
            component->vtbl->release(component);
        }
    }
};

// Instances of the many-instance case.
constexpr size_t VD_BENCH_INSTANCES = 64;

void bm_module(benchmark::State& state, vd_bench_case c)
{
    const module& m = the_module();
    if (m.factory == nullptr)
    {
        state.SkipWithError(m.error.c_str());
        return;
    }
    instance inst;
    if (!inst.open(m, c.rate, c.block))
    {
        state.SkipWithError("the processor refused to be set up");
        return;
    }
    const std::vector<float>& in = vd_bench_input(c.signal, c.rate);
    std::vector<float> out(c.block);
    const vd_bench_automation_table automation(c);

    host_changes changes{};
    changes.iface.vtbl = &changes_vtbl;
    for (size_t k = 0; k < 3; ++k)
    {
        changes.queues[k].iface.vtbl = &queue_vtbl;
        changes.queues[k].id = PARAM_IDS[k];
        changes.queues[k].value = static_cast<double>(VD_BENCH_STEADY_VALUES[k]) / 100.0;
    }
    float* in_ptr = nullptr;
    float* out_ptr = out.data();
    Vst3_AudioBusBuffers in_bus{};
    in_bus.numChannels = 1;
    in_bus.channelBuffers32 = &in_ptr;
    Vst3_AudioBusBuffers out_bus{};
    out_bus.numChannels = 1;
    out_bus.channelBuffers32 = &out_ptr;
    Vst3_ProcessData data{};
    data.processMode = Vst3_kRealtime;
    data.symbolicSampleSize = Vst3_kSample32;
    data.numSamples = static_cast<Vst3_int32>(c.block);
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in_bus;
    data.outputs = &out_bus;
    data.inputParameterChanges = &changes.iface;

    size_t pos = 0;
    size_t block_index = 0;
    bool ok = true;
    // The first block carries the steady values; after it, the steady case sends none.
    changes.count = 3;
    auto run_block = [&]
    {
        if (c.automated)
        {
            const float* v = automation.values(block_index);
            for (size_t k = 0; k < 3; ++k)
            {
                changes.queues[k].value = static_cast<double>(v[k]) / 100.0;
            }
        }
        in_ptr = const_cast<float*>(in.data() + pos);
        ok = inst.processor->vtbl->process(inst.processor, &data) == Vst3_kResultOk && ok;
        benchmark::DoNotOptimize(out_ptr);
        benchmark::ClobberMemory();
        if (!c.automated)
        {
            changes.count = 0;
        }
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
    if (!ok)
    {
        state.SkipWithError("process refused a block");
    }
}

// VD_BENCH_INSTANCES processors in turn, one block each per iteration; each reads its own
// stretch of the signal (a different place in it) and writes its own output buffer.
void bm_module_many(benchmark::State& state, vd_bench_case c)
{
    const module& m = the_module();
    if (m.factory == nullptr)
    {
        state.SkipWithError(m.error.c_str());
        return;
    }
    const size_t count = VD_BENCH_INSTANCES;
    std::vector<instance> insts(count);
    for (instance& inst : insts)
    {
        if (!inst.open(m, c.rate, c.block))
        {
            state.SkipWithError("the processor refused to be set up");
            return;
        }
    }
    const std::vector<float>& in = vd_bench_input(c.signal, c.rate);
    const vd_bench_automation_table automation(c);

    struct track
    {
        host_changes changes;
        std::vector<float> out;
        float* in_ptr = nullptr;
        float* out_ptr = nullptr;
        Vst3_AudioBusBuffers in_bus;
        Vst3_AudioBusBuffers out_bus;
        Vst3_ProcessData data;
        size_t pos = 0;
    };
    std::vector<track> tracks(count);
    for (size_t t = 0; t < count; ++t)
    {
        track& tr = tracks[t];
        tr.changes = host_changes{};
        tr.changes.iface.vtbl = &changes_vtbl;
        for (size_t k = 0; k < 3; ++k)
        {
            tr.changes.queues[k].iface.vtbl = &queue_vtbl;
            tr.changes.queues[k].id = PARAM_IDS[k];
            tr.changes.queues[k].value = static_cast<double>(VD_BENCH_STEADY_VALUES[k]) / 100.0;
        }
        tr.changes.count = 3;
        tr.out.assign(c.block, 0.0f);
        tr.out_ptr = tr.out.data();
        tr.in_bus = Vst3_AudioBusBuffers{};
        tr.in_bus.numChannels = 1;
        tr.in_bus.channelBuffers32 = &tr.in_ptr;
        tr.out_bus = Vst3_AudioBusBuffers{};
        tr.out_bus.numChannels = 1;
        tr.out_bus.channelBuffers32 = &tr.out_ptr;
        tr.data = Vst3_ProcessData{};
        tr.data.processMode = Vst3_kRealtime;
        tr.data.symbolicSampleSize = Vst3_kSample32;
        tr.data.numSamples = static_cast<Vst3_int32>(c.block);
        tr.data.numInputs = 1;
        tr.data.numOutputs = 1;
        tr.data.inputs = &tr.in_bus;
        tr.data.outputs = &tr.out_bus;
        tr.data.inputParameterChanges = &tr.changes.iface;
        // Spread over the signal, each on a multiple of the block length.
        tr.pos = (t * (in.size() / count)) / c.block * c.block;
    }

    size_t block_index = 0;
    bool ok = true;
    auto run_round = [&]
    {
        for (size_t t = 0; t < count; ++t)
        {
            track& tr = tracks[t];
            if (c.automated)
            {
                const float* v = automation.values(block_index + t);
                for (size_t k = 0; k < 3; ++k)
                {
                    tr.changes.queues[k].value = static_cast<double>(v[k]) / 100.0;
                }
            }
            tr.in_ptr = const_cast<float*>(in.data() + tr.pos);
            Vst3_IAudioProcessor* proc = insts[t].processor;
            ok = proc->vtbl->process(proc, &tr.data) == Vst3_kResultOk && ok;
            benchmark::DoNotOptimize(tr.out_ptr);
            benchmark::ClobberMemory();
            if (!c.automated)
            {
                tr.changes.count = 0;
            }
            tr.pos += c.block;
            if (tr.pos == in.size())
            {
                tr.pos = 0;
            }
        }
        ++block_index;
    };
    for (size_t k = 0; k < vd_bench_warmup_blocks(c); ++k)
    {
        run_round();
    }
    vd_bench_timed_loop(state, static_cast<double>(c.block * count), c.rate, run_round);
    if (!ok)
    {
        state.SkipWithError("process refused a block");
    }
}

} // namespace

void vd_bench_register_module()
{
    for (const vd_bench_case& c : vd_bench_all_cases())
    {
        vd_bench_iterations(benchmark::RegisterBenchmark(
            ("module/" + vd_bench_case_name(c)).c_str(), bm_module, c));
    }
    for (bool automated : {false, true})
    {
        const vd_bench_case c{48000.0, 64, vd_bench_signal::guitar, automated};
        vd_bench_iterations(benchmark::RegisterBenchmark(
            ("module-x64/" + vd_bench_case_name(c)).c_str(), bm_module_many, c));
    }
}
