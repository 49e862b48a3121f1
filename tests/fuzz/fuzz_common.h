// Shared pieces of the fuzz targets: a reader that turns the fuzz input into values (zeros once
// it runs dry, so every input is valid), the check that ends the run on a broken property, the
// creation of the two components through the module's own factory, and a host stream whose
// faults the input chooses.
//
// Every target is linked against the module's static libraries (binding core, parameters,
// engine), so that it runs the module's real code with the coverage instrumentation of the
// fuzz build. A target is a libFuzzer entry point; the replay driver (replay_main.cpp) runs the
// same entry over the seed corpus where libFuzzer is not available.
#pragma once

#include "binding/factory.h"
#include "binding/vst3.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    double f64Bits() { return bitsToDouble(u64()); }
    float f32Bits() { return bitsToFloat(u32()); }
    // The rest of the input.
    std::vector<uint8_t> rest()
    {
        std::vector<uint8_t> out(p_, p_ + n_);
        p_ += n_;
        n_ = 0;
        return out;
    }

    static double bitsToDouble(uint64_t bits)
    {
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    static float bitsToFloat(uint32_t bits)
    {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

  private:
    const uint8_t* p_;
    size_t n_;
};

inline uint64_t doubleBits(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

inline uint32_t floatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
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

// ---- a host stream with chosen faults

// Reading: `data` is what the stream holds. A seek to the end lands at data.size() + endDelta
// (a host that misreports its length: tell then answers that position). A read moves at most
// readLimit bytes (negative: no limit) and reports the count moved, or nothing, or one more than
// it moved; a lying read fills the rest of the requested range with `filler`, so the module's
// buffer holds known bytes either way. Writing: bytes are appended to `data` up to
// writeCapacity in total (negative: no limit).
struct fuzzStream
{
    enum class countReport : uint8_t
    {
        exact, // the count moved
        none,  // *numBytesRead left as the caller set it
        extra, // one more than moved
    };

    Vst3_IBStream base; // must stay first
    std::vector<uint8_t> data;
    int64_t pos = 0;
    int64_t endDelta = 0;
    bool failSeekSet = false;
    bool failSeekEnd = false;
    bool failTell = false;
    int32_t readLimit = -1;
    countReport readReport = countReport::exact;
    uint8_t filler = 0;
    Vst3_tresult readResult = Vst3_kResultOk;
    int64_t writeCapacity = -1;
    int32_t refs = 1;
    int32_t reads = 0;
    int32_t writes = 0;

    fuzzStream() : base{&vtblImpl} {}
    fuzzStream(const fuzzStream&) = delete;
    fuzzStream& operator=(const fuzzStream&) = delete;

    Vst3_IBStream* stream() { return &base; }

  private:
    static fuzzStream* self(Vst3_IBStream* s) { return reinterpret_cast<fuzzStream*>(s); }

    static Vst3_tresult VST3_API queryInterface(Vst3_IBStream* s, const Vst3_TUID iid, void** obj)
    {
        (void)s;
        (void)iid;
        *obj = nullptr;
        return Vst3_kNoInterface;
    }
    static Vst3_uint32 VST3_API addRef(Vst3_IBStream* s)
    {
        return static_cast<Vst3_uint32>(++self(s)->refs);
    }
    static Vst3_uint32 VST3_API release(Vst3_IBStream* s)
    {
        return static_cast<Vst3_uint32>(--self(s)->refs);
    }
    static Vst3_tresult VST3_API read(Vst3_IBStream* s, void* buffer, Vst3_int32 n, Vst3_int32* got)
    {
        fuzzStream* h = self(s);
        ++h->reads;
        FUZZ_CHECK(n >= 0);
        FUZZ_CHECK(n == 0 || buffer != nullptr);
        const int64_t size = static_cast<int64_t>(h->data.size());
        int64_t count = h->pos >= 0 && h->pos < size ? size - h->pos : 0;
        if (count > n)
        {
            count = n;
        }
        if (h->readLimit >= 0 && count > h->readLimit)
        {
            count = h->readLimit;
        }
        auto* out = static_cast<uint8_t*>(buffer);
        if (count > 0)
        {
            std::memcpy(out, h->data.data() + h->pos, static_cast<size_t>(count));
            h->pos += count;
        }
        if (h->readReport == countReport::extra && count < n)
        {
            std::memset(out + count, h->filler, static_cast<size_t>(n - count));
        }
        if (got != nullptr)
        {
            if (h->readReport == countReport::exact)
            {
                *got = static_cast<Vst3_int32>(count);
            }
            else if (h->readReport == countReport::extra)
            {
                *got = static_cast<Vst3_int32>(count + 1);
            }
        }
        return count > 0 ? h->readResult : Vst3_kResultFalse;
    }
    static Vst3_tresult VST3_API write(Vst3_IBStream* s,
                                       void* buffer,
                                       Vst3_int32 n,
                                       Vst3_int32* put)
    {
        fuzzStream* h = self(s);
        ++h->writes;
        FUZZ_CHECK(n >= 0);
        int64_t count = n;
        const int64_t have = static_cast<int64_t>(h->data.size());
        if (h->writeCapacity >= 0 && have + count > h->writeCapacity)
        {
            count = h->writeCapacity > have ? h->writeCapacity - have : 0;
        }
        const auto* in = static_cast<const uint8_t*>(buffer);
        h->data.insert(h->data.end(), in, in + count);
        if (put != nullptr)
        {
            *put = static_cast<Vst3_int32>(count);
        }
        return count > 0 ? Vst3_kResultOk : Vst3_kResultFalse;
    }
    static Vst3_tresult VST3_API seek(Vst3_IBStream* s,
                                      Vst3_int64 offset,
                                      Vst3_int32 mode,
                                      Vst3_int64* result)
    {
        fuzzStream* h = self(s);
        int64_t target = 0;
        if (mode == Vst3_IBStream_kIBSeekSet && !h->failSeekSet)
        {
            target = offset;
        }
        else if (mode == Vst3_IBStream_kIBSeekEnd && !h->failSeekEnd)
        {
            target = static_cast<int64_t>(h->data.size()) + h->endDelta + offset;
        }
        else if (mode == Vst3_IBStream_kIBSeekCur)
        {
            target = h->pos + offset;
        }
        else
        {
            return Vst3_kResultFalse;
        }
        h->pos = target;
        if (result != nullptr)
        {
            *result = target;
        }
        return Vst3_kResultOk;
    }
    static Vst3_tresult VST3_API tell(Vst3_IBStream* s, Vst3_int64* where)
    {
        fuzzStream* h = self(s);
        if (h->failTell || where == nullptr)
        {
            return Vst3_kResultFalse;
        }
        *where = h->pos;
        return Vst3_kResultOk;
    }

    static constexpr Vst3_IBStreamVtbl vtblImpl = {queryInterface, addRef, release, read,
                                                   write,          seek,   tell};
};
