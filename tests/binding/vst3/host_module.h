// The test host: loads a built module as a VST 3 host does (dlopen, ModuleEntry, factory) and
// drives its processor through the binary interface only. Also a reference engine (the engine
// library linked into the test) that the processor's output is compared with to the bit; the
// floating-point control register comes from host/fp_control.h.
//
//     hostModule& m = sharedModule();           // VD_MODULE_PATH, entered once
//     hostProcessor proc;                        // created through m's factory
//     proc.initialize(); proc.setup(48000.0); proc.activate();
//     hostBlock block(64);                       // noise in, marker-filled out
//     proc.process(block.data);
#pragma once

#include "binding/vst3/vst3.h"
#include "engine/plugin.h"
#include "host/fp_control.h" // fpControlRead, fpControlWrite, fpFlushScope
#include "host_objects.h"
#include "module_loader.h" // dlopen, or LoadLibraryW on Windows

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The class identifiers the module must keep: hosts store them in their projects.
#define TEST_PLUGIN_CID VST3_UID(0x02AE63D7, 0x7B52150F, 0x11433F0E, 0x755F61B0)
#define TEST_CONTROLLER_CID VST3_UID(0xA86C0600, 0xBA5E4095, 0x8235C257, 0x8C4C8F34)

namespace hostIds
{
inline constexpr Vst3_TUID processorClass = TEST_PLUGIN_CID;
inline constexpr Vst3_TUID controllerClass = TEST_CONTROLLER_CID;
inline constexpr Vst3_TUID unknown = VST3_IID_FUnknown;
inline constexpr Vst3_TUID pluginBase = VST3_IID_IPluginBase;
inline constexpr Vst3_TUID factory = VST3_IID_IPluginFactory;
inline constexpr Vst3_TUID factory2 = VST3_IID_IPluginFactory2;
inline constexpr Vst3_TUID factory3 = VST3_IID_IPluginFactory3;
inline constexpr Vst3_TUID component = VST3_IID_IComponent;
inline constexpr Vst3_TUID audioProcessor = VST3_IID_IAudioProcessor;
inline constexpr Vst3_TUID contextRequirements = VST3_IID_IProcessContextRequirements;
inline constexpr Vst3_TUID editController = VST3_IID_IEditController;
inline constexpr Vst3_TUID midiMapping = VST3_IID_IMidiMapping;
inline constexpr Vst3_TUID connectionPoint = VST3_IID_IConnectionPoint;
inline constexpr Vst3_TUID bstream = VST3_IID_IBStream;
} // namespace hostIds

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------

class hostModule
{
  public:
    explicit hostModule(const std::string& path)
    {
        handle_ = moduleLoader::open(path, &error_);
        if (handle_ == nullptr)
        {
            return;
        }
        moduleEntry = symbol<Vst3_ModuleEntryProc>("ModuleEntry");
        moduleExit = symbol<Vst3_ModuleExitProc>("ModuleExit");
        getPluginFactory = symbol<Vst3_GetPluginFactoryProc>("GetPluginFactory");
    }
    ~hostModule()
    {
        if (handle_ != nullptr)
        {
            moduleLoader::close(handle_);
        }
    }
    hostModule(const hostModule&) = delete;
    hostModule& operator=(const hostModule&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }

    // A function the module exports, or null.
    template <typename F> F symbol(const char* name) const
    {
        void* address = handle_ != nullptr ? moduleLoader::symbol(handle_, name) : nullptr;
        F f = nullptr;
        static_assert(sizeof f == sizeof address);
        std::memcpy(&f, &address, sizeof f);
        return f;
    }

    // The factory as IPluginFactory3 (the module's factory object answers all three).
    Vst3_IPluginFactory3* factory3() const
    {
        Vst3_IPluginFactory* f = getPluginFactory != nullptr ? getPluginFactory() : nullptr;
        void* obj = nullptr;
        if (f == nullptr || f->vtbl->queryInterface(f, hostIds::factory3, &obj) != Vst3_kResultOk)
        {
            return nullptr;
        }
        return static_cast<Vst3_IPluginFactory3*>(obj);
    }

    Vst3_ModuleEntryProc moduleEntry = nullptr;
    Vst3_ModuleExitProc moduleExit = nullptr;
    Vst3_GetPluginFactoryProc getPluginFactory = nullptr;

  private:
    void* handle_ = nullptr;
    std::string error_;
};

// The built module, loaded and entered once for the whole test program.
inline hostModule& sharedModule()
{
    static hostModule* module = []
    {
        auto* m = new hostModule(VD_MODULE_PATH);
        if (m->loaded() && m->moduleEntry != nullptr)
        {
            m->moduleEntry(nullptr);
        }
        return m;
    }();
    return *module;
}

// A fresh directory under the system's temporary folder, removed with everything in it.
struct tempDir
{
    std::filesystem::path path;

    tempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vd_test_XXXXXX").string();
        if (moduleLoader::makeTempDir(pattern))
        {
            path = pattern;
        }
    }
    ~tempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    tempDir(const tempDir&) = delete;
    tempDir& operator=(const tempDir&) = delete;
};

// Copies a module file to `to` (making its folders): a copy loads as a module of its own, with
// its own entry count and paths.
inline std::filesystem::path copyModule(const std::filesystem::path& from,
                                        const std::filesystem::path& to)
{
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    return to;
}

// ---------------------------------------------------------------------------------------------
// Signals and blocks
// ---------------------------------------------------------------------------------------------

// Marker that output buffers are filled with before a call: a write shows up as a change.
inline constexpr float kUnwritten = -1234.5f;

// Deterministic noise in [-0.9, 0.9), loud enough that the clipper works.
inline std::vector<float> noise(size_t n, uint32_t seed)
{
    std::vector<float> v(n);
    uint32_t s = seed * 2654435761u + 1u;
    for (float& x : v)
    {
        s = s * 1664525u + 1013904223u;
        x = (static_cast<float>(s >> 8) * (1.0f / 16777216.0f) - 0.5f) * 1.8f;
    }
    return v;
}

// One mono input bus and one mono output bus, as the negotiated configuration has them.
struct hostBlock
{
    std::vector<float> in;
    std::vector<float> out;
    float* inChannels[1];
    float* outChannels[1];
    Vst3_AudioBusBuffers inBus{};
    Vst3_AudioBusBuffers outBus{};
    Vst3_ProcessData data{};

    explicit hostBlock(int32_t n, uint32_t seed = 1, Vst3_IParameterChanges* changes = nullptr)
        : in(noise(static_cast<size_t>(n > 0 ? n : 0), seed)),
          out(static_cast<size_t>(n > 0 ? n : 0), kUnwritten)
    {
        inChannels[0] = in.data();
        outChannels[0] = out.data();
        inBus.numChannels = 1;
        inBus.channelBuffers32 = inChannels;
        outBus.numChannels = 1;
        outBus.channelBuffers32 = outChannels;
        data.processMode = Vst3_kRealtime;
        data.symbolicSampleSize = Vst3_kSample32;
        data.numSamples = n;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = changes;
    }
    hostBlock(const hostBlock&) = delete;
    hostBlock& operator=(const hostBlock&) = delete;

    // The same buffers for another call: the first n samples, with these changes.
    Vst3_ProcessData* prepare(int32_t n, Vst3_IParameterChanges* changes)
    {
        data.numSamples = n;
        data.inputParameterChanges = changes;
        return &data;
    }
};

// Index of the first sample whose bits differ, or -1.
inline long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
    {
        return 0;
    }
    for (size_t i = 0; i < a.size(); ++i)
    {
        uint32_t x;
        uint32_t y;
        std::memcpy(&x, &a[i], sizeof x);
        std::memcpy(&y, &b[i], sizeof y);
        if (x != y)
        {
            return static_cast<long>(i);
        }
    }
    return -1;
}

#define EXPECT_SAME_SAMPLES(actual, expected)                                                      \
    EXPECT_EQ(firstDifference(actual, expected), -1) << "first differing sample"

// ---------------------------------------------------------------------------------------------
// The processor, through the module's factory
// ---------------------------------------------------------------------------------------------

struct hostProcessor
{
    Vst3_IComponent* component = nullptr;
    Vst3_IAudioProcessor* audio = nullptr;
    hostContext context;

    explicit hostProcessor(const hostModule& module = sharedModule())
    {
        Vst3_IPluginFactory3* f = module.factory3();
        if (f == nullptr)
        {
            ADD_FAILURE() << "no factory" << (module.loaded() ? "" : ": ") << module.error();
            return;
        }
        void* obj = nullptr;
        if (f->vtbl->createInstance(f, hostIds::processorClass, hostIds::component, &obj) !=
            Vst3_kResultOk)
        {
            ADD_FAILURE() << "createInstance failed";
            return;
        }
        component = static_cast<Vst3_IComponent*>(obj);
        obj = nullptr;
        component->vtbl->queryInterface(component, hostIds::audioProcessor, &obj);
        audio = static_cast<Vst3_IAudioProcessor*>(obj);
    }
    ~hostProcessor()
    {
        if (audio != nullptr)
        {
            audio->vtbl->release(audio);
        }
        if (component != nullptr)
        {
            component->vtbl->release(component);
        }
    }
    hostProcessor(const hostProcessor&) = delete;
    hostProcessor& operator=(const hostProcessor&) = delete;

    Vst3_tresult initialize() { return component->vtbl->initialize(component, context.unknown()); }
    Vst3_tresult setup(double rate)
    {
        Vst3_ProcessSetup s{Vst3_kRealtime, Vst3_kSample32, 4096, rate};
        return audio->vtbl->setupProcessing(audio, &s);
    }
    // Activates the buses as given, then the component; answers setActive's result.
    Vst3_tresult activate(bool input = true, bool output = true)
    {
        component->vtbl->activateBus(component, Vst3_kAudio, Vst3_kInput, 0, input ? 1 : 0);
        component->vtbl->activateBus(component, Vst3_kAudio, Vst3_kOutput, 0, output ? 1 : 0);
        return component->vtbl->setActive(component, 1);
    }
    // initialize, setupProcessing(rate), both buses and the component active.
    void start(double rate = 48000.0)
    {
        ASSERT_EQ(initialize(), Vst3_kResultOk);
        ASSERT_EQ(setup(rate), Vst3_kResultOk);
        activate();
    }
    Vst3_tresult process(Vst3_ProcessData& data) { return audio->vtbl->process(audio, &data); }
    Vst3_tresult save(hostStream& s) { return component->vtbl->getState(component, s.stream()); }
    Vst3_tresult load(hostStream& s) { return component->vtbl->setState(component, s.stream()); }

    // The three plain values of a fresh save (data order: Drive, Tone, Volume).
    std::array<float, 3> saved()
    {
        hostStream s;
        std::array<float, 3> v{};
        EXPECT_EQ(save(s), Vst3_kResultOk);
        EXPECT_EQ(s.data.size(), sizeof v);
        if (s.data.size() == sizeof v)
        {
            std::memcpy(v.data(), s.data.data(), sizeof v);
        }
        return v;
    }
};

// A 12-byte state image of three plain values.
inline std::vector<uint8_t> stateImage(float drive, float tone, float volume)
{
    const float v[3] = {drive, tone, volume};
    std::vector<uint8_t> bytes(sizeof v);
    std::memcpy(bytes.data(), v, sizeof v);
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// The reference: the engine library driven the way the processor must drive it
// ---------------------------------------------------------------------------------------------

struct referenceEngine
{
    plugin p;

    referenceEngine()
    {
        std::memset(&p, 0, sizeof p);
        plugin_init(&p);
        set(0, 0.0f);
        set(1, 50.0f);
        set(2, 100.0f);
    }
    void set(size_t index, float value) { plugin_set_parameter(&p, index, value); }
    void activate(float rate)
    {
        plugin_set_sample_rate(&p, rate);
        plugin_reset(&p);
    }
    std::vector<float> process(const std::vector<float>& in)
    {
        std::vector<float> out(in.size());
        if (!in.empty())
        {
            fpFlushScope flush;
            const float* ins[1] = {in.data()};
            float* outs[1] = {out.data()};
            plugin_process(&p, ins, outs, in.size());
        }
        return out;
    }
};
