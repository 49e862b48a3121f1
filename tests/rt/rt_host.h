// A minimal host for the real-time and soak tests: loads the built module (VD_MODULE_PATH) as a
// host does, creates its processor through the factory, and feeds it blocks and parameter
// changes from objects that never allocate, lock or call the system, so that whatever the
// tests count inside process is the module's own doing. Every call the module makes on the
// change objects reads the floating-point control register and counts the calls that found
// flush-to-zero or denormals-are-zero clear.
//
//     rtProcessor proc;            // created through the module's factory
//     proc.start(48000.0);         // initialize, setupProcessing, both buses, setActive
//     rtBlock block(4096);         // mono in and out, up to 4096 samples
//     rtChanges changes;           // up to kRtMaxQueues queues of kRtMaxPoints points
//     proc.process(block.prepare(n, &changes));
#pragma once

#include "binding/processor.h"
#include "binding/vst3.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RT_SANITIZED 1
#endif
#endif

inline constexpr Vst3_ParamID kRtIds[3] = {0x74888acau, 0x4c2d6af2u, 0x06dc463au};

// ---------------------------------------------------------------------------------------------
// The floating-point control register of the calling thread
// ---------------------------------------------------------------------------------------------

#if defined(__x86_64__)
inline constexpr uint64_t kRtFlushBits = (1u << 15) | (1u << 6); // MXCSR FTZ, DAZ
inline constexpr uint64_t kRtStatusBits = 0x3F;                  // sticky exception flags
inline constexpr uint64_t kRtRoundingShift = 13;                 // MXCSR RC
inline uint64_t rtFpRead()
{
    return _mm_getcsr();
}
inline void rtFpWrite(uint64_t v)
{
    _mm_setcsr(static_cast<unsigned>(v));
}
#elif defined(__aarch64__)
inline constexpr uint64_t kRtFlushBits = 1ull << 24; // FPCR FZ (inputs and results)
inline constexpr uint64_t kRtStatusBits = 0;         // the flags live in FPSR
inline constexpr uint64_t kRtRoundingShift = 22;     // FPCR RMode
inline uint64_t rtFpRead()
{
    uint64_t v;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(v) : : "memory");
    return v;
}
inline void rtFpWrite(uint64_t v)
{
    __asm__ __volatile__("msr fpcr, %0" : : "r"(v) : "memory");
}
#else
#error "the real-time tests know the floating-point control register of x86-64 and aarch64"
#endif

inline bool rtFlushModesSet()
{
    return (rtFpRead() & kRtFlushBits) == kRtFlushBits;
}

// ---------------------------------------------------------------------------------------------
// A time limit
// ---------------------------------------------------------------------------------------------

// Ends the test program when a scope takes longer than it may: a process call that waits for
// a lock would otherwise hang the suite instead of failing it.
class rtWatchdog
{
  public:
    explicit rtWatchdog(const char* what, std::chrono::seconds limit)
        : thread_(
              [this, what, limit]
              {
                  std::unique_lock<std::mutex> lock(mutex_);
                  if (!cv_.wait_for(lock, limit, [this] { return done_; }))
                  {
                      std::fprintf(stderr, "watchdog: %s did not finish\n", what);
                      std::_Exit(3);
                  }
              })
    {
    }
    ~rtWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }
    rtWatchdog(const rtWatchdog&) = delete;
    rtWatchdog& operator=(const rtWatchdog&) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// ---------------------------------------------------------------------------------------------
// The module and its processor
// ---------------------------------------------------------------------------------------------

// The built module, opened and entered once for the whole test program.
class rtModule
{
  public:
    static rtModule& get()
    {
        static rtModule module;
        return module;
    }

    Vst3_IPluginFactory* factory() const { return factory_; }

  private:
    rtModule()
    {
        handle_ = dlopen(VD_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr)
        {
            ADD_FAILURE() << "cannot load " << VD_MODULE_PATH << ": " << dlerror();
            return;
        }
        auto entry = reinterpret_cast<Vst3_ModuleEntryProc>(dlsym(handle_, "ModuleEntry"));
        auto get = reinterpret_cast<Vst3_GetPluginFactoryProc>(dlsym(handle_, "GetPluginFactory"));
        if (entry == nullptr || get == nullptr || !entry(handle_))
        {
            ADD_FAILURE() << "no entry or factory in " << VD_MODULE_PATH;
            return;
        }
        factory_ = get();
    }

    void* handle_ = nullptr;
    Vst3_IPluginFactory* factory_ = nullptr;
};

// A memory stream for the state save and load (never used on the audio thread).
struct rtStream
{
    Vst3_IBStream base; // must stay first
    std::vector<uint8_t> data;
    int64_t pos = 0;

    rtStream() : base{&vtblImpl} {}
    explicit rtStream(std::vector<uint8_t> bytes) : base{&vtblImpl}, data(std::move(bytes)) {}
    rtStream(const rtStream&) = delete;
    rtStream& operator=(const rtStream&) = delete;
    Vst3_IBStream* stream() { return &base; }

  private:
    static rtStream* self(Vst3_IBStream* s) { return reinterpret_cast<rtStream*>(s); }
    static Vst3_tresult VST3_API queryInterface(Vst3_IBStream*, const Vst3_TUID, void** obj)
    {
        *obj = nullptr;
        return Vst3_kNoInterface;
    }
    static Vst3_uint32 VST3_API addRef(Vst3_IBStream*) { return 1; }
    static Vst3_uint32 VST3_API release(Vst3_IBStream*) { return 1; }
    static Vst3_tresult VST3_API read(Vst3_IBStream* s, void* buffer, Vst3_int32 n, Vst3_int32* got)
    {
        rtStream* h = self(s);
        const int64_t left = static_cast<int64_t>(h->data.size()) - h->pos;
        const int64_t count = n < 0 ? 0 : (n < left ? n : (left > 0 ? left : 0));
        if (count > 0)
        {
            std::memcpy(buffer, h->data.data() + h->pos, static_cast<size_t>(count));
        }
        h->pos += count;
        if (got != nullptr)
        {
            *got = static_cast<Vst3_int32>(count);
        }
        return Vst3_kResultOk;
    }
    static Vst3_tresult VST3_API write(Vst3_IBStream* s,
                                       void* buffer,
                                       Vst3_int32 n,
                                       Vst3_int32* put)
    {
        rtStream* h = self(s);
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        h->data.insert(h->data.end(), bytes, bytes + (n > 0 ? n : 0));
        if (put != nullptr)
        {
            *put = n > 0 ? n : 0;
        }
        return Vst3_kResultOk;
    }
    static Vst3_tresult VST3_API seek(Vst3_IBStream* s,
                                      Vst3_int64 pos,
                                      Vst3_int32 mode,
                                      Vst3_int64* result)
    {
        rtStream* h = self(s);
        const int64_t origin = mode == Vst3_IBStream_kIBSeekEnd
                                   ? static_cast<int64_t>(h->data.size())
                               : mode == Vst3_IBStream_kIBSeekCur ? h->pos
                                                                  : 0;
        h->pos = origin + pos;
        if (result != nullptr)
        {
            *result = h->pos;
        }
        return Vst3_kResultOk;
    }
    static Vst3_tresult VST3_API tell(Vst3_IBStream* s, Vst3_int64* pos)
    {
        *pos = self(s)->pos;
        return Vst3_kResultOk;
    }
    static constexpr Vst3_IBStreamVtbl vtblImpl = {queryInterface, addRef, release, read,
                                                   write,          seek,   tell};
};

// An image of three plain values, in data order.
inline std::vector<uint8_t> rtImage(float drive, float tone, float volume)
{
    const float v[3] = {drive, tone, volume};
    std::vector<uint8_t> bytes(sizeof v);
    std::memcpy(bytes.data(), v, sizeof v);
    return bytes;
}

struct rtProcessor
{
    Vst3_IComponent* component = nullptr;
    Vst3_IAudioProcessor* audio = nullptr;

    rtProcessor()
    {
        static const Vst3_TUID kProcessorClass =
            VST3_UID(0x02AE63D7, 0x7B52150F, 0x11433F0E, 0x755F61B0);
        static const Vst3_TUID kComponent = VST3_IID_IComponent;
        static const Vst3_TUID kAudioProcessor = VST3_IID_IAudioProcessor;
        Vst3_IPluginFactory* f = rtModule::get().factory();
        void* obj = nullptr;
        if (f == nullptr ||
            f->vtbl->createInstance(f, kProcessorClass, kComponent, &obj) != Vst3_kResultOk)
        {
            ADD_FAILURE() << "the factory made no processor";
            return;
        }
        component = static_cast<Vst3_IComponent*>(obj);
        obj = nullptr;
        component->vtbl->queryInterface(component, kAudioProcessor, &obj);
        audio = static_cast<Vst3_IAudioProcessor*>(obj);
    }
    ~rtProcessor()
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
    rtProcessor(const rtProcessor&) = delete;
    rtProcessor& operator=(const rtProcessor&) = delete;

    bool valid() const { return component != nullptr && audio != nullptr; }

    // The processor record behind the interface: what the tests read (parameter values) and
    // where a test plays a state operation that holds the share lock.
    pluginInstance* record() const { return reinterpret_cast<pluginInstance*>(component); }

    void activate(double rate, bool inputBus = true, bool outputBus = true)
    {
        Vst3_ProcessSetup setup{Vst3_kRealtime, Vst3_kSample32, 4096, rate};
        ASSERT_EQ(audio->vtbl->setupProcessing(audio, &setup), Vst3_kResultOk);
        component->vtbl->activateBus(component, Vst3_kAudio, Vst3_kInput, 0, inputBus ? 1 : 0);
        component->vtbl->activateBus(component, Vst3_kAudio, Vst3_kOutput, 0, outputBus ? 1 : 0);
        ASSERT_EQ(component->vtbl->setActive(component, 1), Vst3_kResultOk);
    }
    void start(double rate)
    {
        ASSERT_TRUE(valid());
        ASSERT_EQ(component->vtbl->initialize(component, nullptr), Vst3_kResultOk);
        activate(rate);
    }
    void stop()
    {
        component->vtbl->setActive(component, 0);
        component->vtbl->terminate(component);
    }
    Vst3_tresult process(Vst3_ProcessData* data) { return audio->vtbl->process(audio, data); }
    Vst3_tresult load(const std::vector<uint8_t>& image)
    {
        rtStream s(image);
        return component->vtbl->setState(component, s.stream());
    }
    // A save: true with the three values, or false.
    bool save(float values[3])
    {
        rtStream s;
        if (component->vtbl->getState(component, s.stream()) != Vst3_kResultOk ||
            s.data.size() != 3 * sizeof(float))
        {
            return false;
        }
        std::memcpy(values, s.data.data(), 3 * sizeof(float));
        return true;
    }
};

// ---------------------------------------------------------------------------------------------
// Parameter changes that never allocate
// ---------------------------------------------------------------------------------------------

inline constexpr int kRtMaxQueues = 8;
inline constexpr int kRtMaxPoints = 8;

// What the module's calls on the change objects found. Written on the audio thread only.
struct rtWatch
{
    int64_t calls = 0;
    int64_t callsWithoutFlushModes = 0;

    void look()
    {
        ++calls;
        if (!rtFlushModesSet())
        {
            ++callsWithoutFlushModes;
        }
    }
};

struct rtQueue
{
    Vst3_IParamValueQueue base; // must stay first
    Vst3_ParamID id = 0;
    int32_t count = 0;
    int32_t offsets[kRtMaxPoints] = {};
    double values[kRtMaxPoints] = {};
    rtWatch* watch = nullptr;
    // Called from getPointCount: a queue placed last sees the state its pass leaves behind.
    void (*onPointCount)(void* user) = nullptr;
    void* user = nullptr;

    rtQueue() : base{&vtblImpl} {}
    rtQueue(const rtQueue&) = delete;
    rtQueue& operator=(const rtQueue&) = delete;

    void clear() { count = 0; }
    void add(int32_t offset, double value)
    {
        if (count < kRtMaxPoints)
        {
            offsets[count] = offset;
            values[count] = value;
            ++count;
        }
    }
    Vst3_IParamValueQueue* queue() { return &base; }

  private:
    static rtQueue* self(Vst3_IParamValueQueue* q) { return reinterpret_cast<rtQueue*>(q); }
    void look()
    {
        if (watch != nullptr)
        {
            watch->look();
        }
    }
    static Vst3_tresult VST3_API queryInterface(Vst3_IParamValueQueue*, const Vst3_TUID, void** obj)
    {
        *obj = nullptr;
        return Vst3_kNoInterface;
    }
    static Vst3_uint32 VST3_API addRef(Vst3_IParamValueQueue*) { return 1; }
    static Vst3_uint32 VST3_API release(Vst3_IParamValueQueue*) { return 1; }
    static Vst3_ParamID VST3_API getParameterId(Vst3_IParamValueQueue* q)
    {
        self(q)->look();
        return self(q)->id;
    }
    static Vst3_int32 VST3_API getPointCount(Vst3_IParamValueQueue* q)
    {
        rtQueue* h = self(q);
        h->look();
        if (h->onPointCount != nullptr)
        {
            h->onPointCount(h->user);
        }
        return h->count;
    }
    static Vst3_tresult VST3_API getPoint(Vst3_IParamValueQueue* q,
                                          Vst3_int32 index,
                                          Vst3_int32* offset,
                                          Vst3_ParamValue* value)
    {
        rtQueue* h = self(q);
        h->look();
        if (index < 0 || index >= h->count)
        {
            return Vst3_kResultFalse;
        }
        *offset = h->offsets[index];
        *value = h->values[index];
        return Vst3_kResultOk;
    }
    static Vst3_tresult VST3_API addPoint(Vst3_IParamValueQueue*,
                                          Vst3_int32,
                                          Vst3_ParamValue,
                                          Vst3_int32*)
    {
        return Vst3_kResultFalse;
    }
    static constexpr Vst3_IParamValueQueueVtbl vtblImpl = {
        queryInterface, addRef, release, getParameterId, getPointCount, getPoint, addPoint};
};

struct rtChanges
{
    Vst3_IParameterChanges base; // must stay first
    int32_t count = 0;
    rtQueue* queues[kRtMaxQueues] = {};
    rtWatch* watch = nullptr;

    rtChanges() : base{&vtblImpl} {}
    rtChanges(const rtChanges&) = delete;
    rtChanges& operator=(const rtChanges&) = delete;

    void clear() { count = 0; }
    void add(rtQueue* q)
    {
        if (count < kRtMaxQueues)
        {
            queues[count++] = q;
        }
    }
    Vst3_IParameterChanges* changes() { return &base; }

  private:
    static rtChanges* self(Vst3_IParameterChanges* c) { return reinterpret_cast<rtChanges*>(c); }
    void look()
    {
        if (watch != nullptr)
        {
            watch->look();
        }
    }
    static Vst3_tresult VST3_API queryInterface(Vst3_IParameterChanges*,
                                                const Vst3_TUID,
                                                void** obj)
    {
        *obj = nullptr;
        return Vst3_kNoInterface;
    }
    static Vst3_uint32 VST3_API addRef(Vst3_IParameterChanges*) { return 1; }
    static Vst3_uint32 VST3_API release(Vst3_IParameterChanges*) { return 1; }
    static Vst3_int32 VST3_API getParameterCount(Vst3_IParameterChanges* c)
    {
        self(c)->look();
        return self(c)->count;
    }
    static Vst3_IParamValueQueue* VST3_API getParameterData(Vst3_IParameterChanges* c,
                                                            Vst3_int32 index)
    {
        rtChanges* h = self(c);
        h->look();
        return index >= 0 && index < h->count ? h->queues[index]->queue() : nullptr;
    }
    static Vst3_IParamValueQueue* VST3_API addParameterData(Vst3_IParameterChanges*,
                                                            const Vst3_ParamID*,
                                                            Vst3_int32*)
    {
        return nullptr;
    }
    static constexpr Vst3_IParameterChangesVtbl vtblImpl = {
        queryInterface, addRef, release, getParameterCount, getParameterData, addParameterData};
};

// ---------------------------------------------------------------------------------------------
// A mono block whose buffers are allocated once
// ---------------------------------------------------------------------------------------------

struct rtBlock
{
    std::vector<float> in;
    std::vector<float> out;
    float* inChannels[1];
    float* outChannels[1];
    Vst3_AudioBusBuffers inBus{};
    Vst3_AudioBusBuffers outBus{};
    Vst3_ProcessData data{};

    explicit rtBlock(size_t capacity) : in(capacity, 0.0f), out(capacity, 0.0f)
    {
        inChannels[0] = in.data();
        outChannels[0] = out.data();
        inBus.numChannels = 1;
        inBus.channelBuffers32 = inChannels;
        outBus.numChannels = 1;
        outBus.channelBuffers32 = outChannels;
        data.processMode = Vst3_kRealtime;
        data.symbolicSampleSize = Vst3_kSample32;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
    }
    rtBlock(const rtBlock&) = delete;
    rtBlock& operator=(const rtBlock&) = delete;

    Vst3_ProcessData* prepare(int32_t n, rtChanges* changes)
    {
        data.numSamples = n;
        data.inputParameterChanges = changes != nullptr ? changes->changes() : nullptr;
        return &data;
    }
};

// Deterministic pseudo-random numbers (no allocation, no locks, same on every platform).
struct rtRandom
{
    uint64_t state;

    explicit rtRandom(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 16);
    }
    // 0 .. n - 1
    uint32_t below(uint32_t n) { return n == 0 ? 0 : next() % n; }
    // [lo, hi)
    double uniform(double lo, double hi)
    {
        return lo + (hi - lo) * (static_cast<double>(next()) / 4294967296.0);
    }
};

static_assert(offsetof(rtQueue, base) == 0 && offsetof(rtChanges, base) == 0 &&
              offsetof(rtStream, base) == 0);
