// Shared pieces of the fuzz targets: a reader that turns the fuzz input into values (zeros once
// it runs dry, so every input is valid), the check that ends the run on a broken property, the
// creation of the two components through the module's own factory, and the test host's stream
// with the faults the input chooses.
//
// Every target is linked against the module's static libraries (binding core, parameters,
// engine), so that it runs the module's real code with the coverage instrumentation of the
// fuzz build. A target is a libFuzzer entry point; the replay driver (replay_main.cpp) runs the
// same entry over the seed corpus where libFuzzer is not available.
#pragma once

#include "binding/vst3/factory.h"
#include "binding/vst3/host_objects.h"
#include "binding/vst3/vst3.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// A broken property: say which and where, then abort, which libFuzzer reports as a crash (and
// saves the input as an artifact) and which fails the replay test.
#define FUZZ_CHECK(cond)                                                                           \
    do                                                                                             \
    {                                                                                              \
        if (!(cond))                                                                               \
        {                                                                                          \
            std::fprintf(stderr, "fuzz property broken: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// The input as a source of values, little-endian; reads past the end give zeros.
class fuzzInput
{
  public:
    fuzzInput(const uint8_t* data, size_t size) : p_(data), n_(size) {}

    size_t remaining() const { return n_; }
    bool empty() const { return n_ == 0; }

    uint8_t u8()
    {
        if (n_ == 0)
        {
            return 0;
        }
        --n_;
        return *p_++;
    }
    uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
    uint32_t u32()
    {
        const uint32_t lo = u16();
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }
    uint64_t u64()
    {
        const uint64_t lo = u32();
        return lo | (static_cast<uint64_t>(u32()) << 32);
    }
    double f64Bits() { return std::bit_cast<double>(u64()); }
    float f32Bits() { return std::bit_cast<float>(u32()); }
    // The rest of the input.
    std::vector<uint8_t> rest()
    {
        std::vector<uint8_t> out(p_, p_ + n_);
        p_ += n_;
        n_ = 0;
        return out;
    }

  private:
    const uint8_t* p_;
    size_t n_;
};

// A parameter value of every kind, as a host might send it, by a kind u8 (low 2 bits): 0..100
// from the next u8 / the next 4 (float) or 8 (double) bytes as they are / -1000 or 1000 by the
// next u8 / NaN, +infinity or -infinity by the next u8.
template <typename T> T fuzzValueOfEveryKind(fuzzInput& in)
{
    switch (in.u8() & 3)
    {
    case 0:
        return static_cast<T>(in.u8() % 101);
    case 1:
        if constexpr (sizeof(T) == sizeof(float))
        {
            return in.f32Bits();
        }
        else
        {
            return in.f64Bits();
        }
    case 2:
        return (in.u8() & 1) != 0 ? T(1000) : T(-1000);
    default:
    {
        const uint8_t k = in.u8() % 3;
        return k == 0   ? std::numeric_limits<T>::quiet_NaN()
               : k == 1 ? std::numeric_limits<T>::infinity()
                        : -std::numeric_limits<T>::infinity();
    }
    }
}

// ---- the two components, created through the factory as a host would

inline Vst3_IComponent* fuzzCreateProcessor()
{
    static const Vst3_TUID kIid = VST3_IID_IComponent;
    void* obj = nullptr;
    FUZZ_CHECK(factory.vtbl->createInstance(&factory, dataPluginCID, kIid, &obj) == Vst3_kResultOk);
    FUZZ_CHECK(obj != nullptr);
    return static_cast<Vst3_IComponent*>(obj);
}

inline Vst3_IAudioProcessor* fuzzAudioProcessor(Vst3_IComponent* component)
{
    static const Vst3_TUID kIid = VST3_IID_IAudioProcessor;
    void* obj = nullptr;
    FUZZ_CHECK(component->vtbl->queryInterface(component, kIid, &obj) == Vst3_kResultOk);
    FUZZ_CHECK(obj != nullptr);
    return static_cast<Vst3_IAudioProcessor*>(obj);
}

inline Vst3_IEditController* fuzzCreateController()
{
    static const Vst3_TUID kIid = VST3_IID_IEditController;
    void* obj = nullptr;
    FUZZ_CHECK(factory.vtbl->createInstance(&factory, dataControllerCID, kIid, &obj) ==
               Vst3_kResultOk);
    FUZZ_CHECK(obj != nullptr);
    return static_cast<Vst3_IEditController*>(obj);
}

// ---- the host stream

// The test host's memory stream (binding/vst3/host_objects.h), whose fault knobs the targets set
// from their input, with two things of the fuzz's own: its seeks may land before the start (a
// misreported length, endDelta, can put the end there, and the module then finds a negative
// length), and when it goes it checks the rules every call the module made on it must keep: no
// negative byte count, and a buffer whenever bytes are asked for.
struct fuzzStream : hostStream
{
    fuzzStream() { seekBeforeStart = true; }
    ~fuzzStream()
    {
        for (const int32_t n : readRequests)
        {
            FUZZ_CHECK(n >= 0);
        }
        for (const int32_t n : writeRequests)
        {
            FUZZ_CHECK(n >= 0);
        }
        FUZZ_CHECK(nullBuffers == 0);
    }
};
