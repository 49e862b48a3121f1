// The real-time and soak tests' additions to the test host (binding/vst3/host_module.h, which loads
// the built module, VD_MODULE_PATH, as a host does and creates its processor through the
// factory): parameter changes from objects that never allocate, lock or call the system, so
// that whatever the tests count inside process is the module's own doing, a time limit, and
// random numbers. Every call the module makes on the change objects reads the floating-point
// control register and counts the calls that found flush-to-zero or denormals-are-zero clear.
//
//     rtProcessor proc;            // hostProcessor, with what these tests need
//     proc.start(48000.0);         // initialize, setupProcessing, both buses, setActive
//     rtBlock block(4096);         // mono in and out, up to 4096 samples
//     rtChanges changes;           // up to kRtMaxQueues queues of kRtMaxPoints points
//     proc.process(block.prepare(n, &changes));
//
// Of the shared host, the module, the processor, the memory stream and the block are used as
// they are: inside process only the block's plain buffers are touched, and the stream, which
// records its calls in growing vectors, serves state saves and loads off the audio thread. Its
// parameter-change objects are not used: they record every call the module makes on them in
// growing vectors (they would allocate inside process), and they watch getPoint only, where
// these tests watch every call.
#pragma once

#include "binding/vst3/host_module.h"
#include "binding/vst3/processor.h"
#include "binding/vst3/vst3.h"
#include "params/parameters.h"
#include "rt_random.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RT_SANITIZED 1
#endif
#endif

static_assert(kFpControlKnown,
              "the real-time tests know the floating-point control register of x86-64 and aarch64");

// The parameters in data order.
inline constexpr Vst3_ParamID kRtIds[3] = {PARAMETER_ID_DRIVE, PARAMETER_ID_TONE,
                                           PARAMETER_ID_VOLUME};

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
// The processor
// ---------------------------------------------------------------------------------------------

// The shared host's processor (of the module it loads and enters once for the whole program),
// started without a host context, with asserted setup and activation, and the record behind it.
struct rtProcessor : hostProcessor
{
    bool valid() const { return component != nullptr && audio != nullptr; }

    // The processor record behind the interface: what the tests read (parameter values) and
    // where a test plays a state operation that holds the share lock.
    pluginInstance* record() const { return reinterpret_cast<pluginInstance*>(component); }

    void activate(double rate, bool inputBus = true, bool outputBus = true)
    {
        ASSERT_EQ(setup(rate), Vst3_kResultOk);
        ASSERT_EQ(hostProcessor::activate(inputBus, outputBus), Vst3_kResultOk);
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
    Vst3_tresult process(Vst3_ProcessData* data) { return hostProcessor::process(*data); }
    // A load of an image (stateImage) through the shared host's memory stream.
    Vst3_tresult load(const std::vector<uint8_t>& image)
    {
        hostStream s(image);
        return hostProcessor::load(s);
    }
    // A save: true with the three values, or false.
    bool save(float values[3])
    {
        hostStream s;
        if (hostProcessor::save(s) != Vst3_kResultOk || s.data.size() != 3 * sizeof(float))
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

    // One call, seen by `watch` if there is one.
    static void look(rtWatch* watch)
    {
        if (watch != nullptr)
        {
            ++watch->calls;
            if (!fpFlushModesSet())
            {
                ++watch->callsWithoutFlushModes;
            }
        }
    }
};

// The FUnknown part of the change objects, which the test owns outright: no interface to hand
// out, references not counted.
template <typename Interface> struct rtUnknown
{
    static Vst3_tresult VST3_API queryInterface(Interface*, const Vst3_TUID, void** obj)
    {
        *obj = nullptr;
        return Vst3_kNoInterface;
    }
    static Vst3_uint32 VST3_API addRef(Interface*) { return 1; }
    static Vst3_uint32 VST3_API release(Interface*) { return 1; }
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
    using unknown = rtUnknown<Vst3_IParamValueQueue>;
    void look() { rtWatch::look(watch); }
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
        unknown::queryInterface, unknown::addRef, unknown::release, getParameterId,
        getPointCount,           getPoint,        addPoint};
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
    using unknown = rtUnknown<Vst3_IParameterChanges>;
    void look() { rtWatch::look(watch); }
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
        unknown::queryInterface, unknown::addRef,  unknown::release,
        getParameterCount,       getParameterData, addParameterData};
};

// ---------------------------------------------------------------------------------------------
// A mono block whose buffers are allocated once
// ---------------------------------------------------------------------------------------------

// The shared host's block at its largest, reused for every call with another length.
struct rtBlock : hostBlock
{
    explicit rtBlock(int32_t capacity) : hostBlock(capacity) {}

    Vst3_ProcessData* prepare(int32_t n, rtChanges* changes)
    {
        return hostBlock::prepare(n, changes != nullptr ? changes->changes() : nullptr);
    }
};

static_assert(offsetof(rtQueue, base) == 0 && offsetof(rtChanges, base) == 0);
