// Host-side objects for the tests: what a VST 3 host hands to the module, built only on
// binding/vst3.h. Each object embeds its interface as the first member, so the interface
// pointer is the object's own address; every call the module makes is counted, and the
// faults a real host can show (short, failing or lying stream calls, a misreported length, null
// queues, failing points) can be switched on per object. The fuzz targets pick these faults from
// their input (tests/fuzz/fuzz_common.h).
//
//     hostStream s;                     // memory stream
//     s.data = {...};                   // contents; pos is the read/write position
//     s.readLimit = 4;                  // each read moves at most 4 bytes (a short read)
//     component->vtbl->setState(component, s.stream());
//
//     hostParamQueue q(PARAMETER_ID_DRIVE, {{0, 0.5}, {64, 0.7}});
//     hostParamChanges changes({&q});
//     data.inputParameterChanges = changes.changes();
//
// The objects are owned by the test (usually on its stack); addRef and release only count,
// nothing is freed through them.
#pragma once

#include "binding/vst3/vst3.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace hostDetail
{

inline bool sameId(const Vst3_TUID a, const Vst3_TUID b)
{
    return a != nullptr && std::memcmp(a, b, sizeof(Vst3_TUID)) == 0;
}

// The FUnknown part of an object that embeds `Interface` as its first member: queryInterface
// answers FUnknown and Self::kIid, each answer and addRef add a reference to Self::refs, release
// takes one away.
template <typename Self, typename Interface> struct countedUnknown
{
    static Self* self(Interface* p) { return reinterpret_cast<Self*>(p); }

    static Vst3_tresult VST3_API queryInterface(Interface* p, const Vst3_TUID iid, void** obj)
    {
        static const Vst3_TUID kUnknown = VST3_IID_FUnknown;
        if (sameId(iid, kUnknown) || sameId(iid, Self::kIid))
        {
            ++self(p)->refs;
            *obj = p;
            return Vst3_kResultOk;
        }
        *obj = nullptr;
        return Vst3_kNoInterface;
    }
    static Vst3_uint32 VST3_API addRef(Interface* p)
    {
        return static_cast<Vst3_uint32>(++self(p)->refs);
    }
    static Vst3_uint32 VST3_API release(Interface* p)
    {
        return static_cast<Vst3_uint32>(--self(p)->refs);
    }
};

} // namespace hostDetail

// ---------------------------------------------------------------------------------------------
// hostStream: an IBStream over a byte vector.
// ---------------------------------------------------------------------------------------------
struct hostStream
{
    Vst3_IBStream base; // must stay first
    std::vector<uint8_t> data;
    int64_t pos = 0;

    // Faults. A failing call answers kResultFalse and changes nothing.
    bool failSeek[3] = {false, false, false}; // by mode: kIBSeekSet, kIBSeekCur, kIBSeekEnd
    bool failTell = false;
    int32_t readLimit = -1;      // most bytes one read moves; -1: no limit
    int64_t writeCapacity = -1;  // most bytes the stream ever takes in total; -1: no limit
    bool omitReadCount = false;  // read leaves *numBytesRead as the caller set it
    bool omitWriteCount = false; // write leaves *numBytesWritten as the caller set it
    Vst3_tresult readResult = Vst3_kResultOk;  // what read answers when it moved bytes
    Vst3_tresult writeResult = Vst3_kResultOk; // what write answers when it moved bytes
    // A host that misreports its length: a seek from the end counts from data.size() + endDelta
    // (tell then answers that position); with seekBeforeStart, a seek below position 0 lands
    // there and answers kResultOk instead of kInvalidArgument (reads and writes there move
    // nothing).
    int64_t endDelta = 0;
    bool seekBeforeStart = false;
    // A read that lies: it reports one byte more than it moved and fills the rest of the
    // requested range with readFiller.
    bool overReportRead = false;
    uint8_t readFiller = 0;

    // Calls, in the order they came ('r' read, 'w' write, 's' seek, 't' tell), and details.
    std::vector<char> calls;
    std::vector<int32_t> readRequests;  // numBytes of each read
    std::vector<int32_t> writeRequests; // numBytes of each write
    std::vector<int32_t> seekModes;     // mode of each seek
    int64_t written = 0;                // bytes taken in by write, in total
    int32_t nullBuffers = 0;            // reads and writes of bytes without a buffer (none move)
    int32_t refs = 1;

    hostStream() : base{&vtblImpl} {}
    explicit hostStream(std::vector<uint8_t> bytes) : base{&vtblImpl}, data(std::move(bytes)) {}
    hostStream(const hostStream&) = delete;
    hostStream& operator=(const hostStream&) = delete;

    Vst3_IBStream* stream() { return &base; }

    // Room for the records of n calls, so that the calls themselves allocate nothing (for a test
    // that counts the module's allocations).
    void reserveCalls(size_t n)
    {
        calls.reserve(n);
        readRequests.reserve(n);
        writeRequests.reserve(n);
        seekModes.reserve(n);
    }

    static constexpr Vst3_TUID kIid = VST3_IID_IBStream;

  private:
    using unknown = hostDetail::countedUnknown<hostStream, Vst3_IBStream>;
    static hostStream* self(Vst3_IBStream* s) { return unknown::self(s); }

    static Vst3_tresult VST3_API read(Vst3_IBStream* s, void* buffer, Vst3_int32 n, Vst3_int32* got)
    {
        hostStream* h = self(s);
        h->calls.push_back('r');
        h->readRequests.push_back(n);
        int64_t count = n < 0 ? 0 : n;
        const int64_t size = static_cast<int64_t>(h->data.size());
        const int64_t left = h->pos >= 0 && h->pos < size ? size - h->pos : 0;
        if (count > left)
        {
            count = left;
        }
        if (h->readLimit >= 0 && count > h->readLimit)
        {
            count = h->readLimit;
        }
        auto* out = static_cast<uint8_t*>(buffer);
        if (out == nullptr && n > 0)
        {
            ++h->nullBuffers;
            count = 0;
        }
        if (count > 0)
        {
            std::memcpy(out, h->data.data() + h->pos, static_cast<size_t>(count));
            h->pos += count;
        }
        if (h->overReportRead && out != nullptr && count < n)
        {
            std::memset(out + count, h->readFiller, static_cast<size_t>(n - count));
        }
        if (got != nullptr && !h->omitReadCount)
        {
            *got = static_cast<Vst3_int32>(h->overReportRead ? count + 1 : count);
        }
        return count > 0 ? h->readResult : Vst3_kResultFalse;
    }
    static Vst3_tresult VST3_API write(Vst3_IBStream* s,
                                       void* buffer,
                                       Vst3_int32 n,
                                       Vst3_int32* put)
    {
        hostStream* h = self(s);
        h->calls.push_back('w');
        h->writeRequests.push_back(n);
        int64_t count = n < 0 || h->pos < 0 ? 0 : n;
        if (h->writeCapacity >= 0 && h->written + count > h->writeCapacity)
        {
            count = h->writeCapacity - h->written;
        }
        if (buffer == nullptr && n > 0)
        {
            ++h->nullBuffers;
            count = 0;
        }
        if (count > 0)
        {
            const size_t end = static_cast<size_t>(h->pos + count);
            if (h->data.size() < end)
            {
                h->data.resize(end);
            }
            std::memcpy(h->data.data() + h->pos, buffer, static_cast<size_t>(count));
            h->pos += count;
            h->written += count;
        }
        if (put != nullptr && !h->omitWriteCount)
        {
            *put = static_cast<Vst3_int32>(count);
        }
        return count > 0 ? h->writeResult : Vst3_kResultFalse;
    }
    static Vst3_tresult VST3_API seek(Vst3_IBStream* s,
                                      Vst3_int64 offset,
                                      Vst3_int32 mode,
                                      Vst3_int64* result)
    {
        hostStream* h = self(s);
        h->calls.push_back('s');
        h->seekModes.push_back(mode);
        if (mode < 0 || mode > 2)
        {
            return Vst3_kInvalidArgument;
        }
        if (h->failSeek[mode])
        {
            return Vst3_kResultFalse;
        }
        const int64_t end = static_cast<int64_t>(h->data.size()) + h->endDelta;
        const int64_t origin = mode == Vst3_IBStream_kIBSeekSet   ? 0
                               : mode == Vst3_IBStream_kIBSeekCur ? h->pos
                                                                  : end;
        const int64_t target = origin + offset;
        if (target < 0 && !h->seekBeforeStart)
        {
            return Vst3_kInvalidArgument;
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
        hostStream* h = self(s);
        h->calls.push_back('t');
        if (h->failTell)
        {
            return Vst3_kResultFalse;
        }
        if (where == nullptr)
        {
            return Vst3_kInvalidArgument;
        }
        *where = h->pos;
        return Vst3_kResultOk;
    }

    static constexpr Vst3_IBStreamVtbl vtblImpl = {
        unknown::queryInterface, unknown::addRef, unknown::release, read, write, seek, tell};
};

// ---------------------------------------------------------------------------------------------
// hostParamQueue: the points of one parameter in one block.
// ---------------------------------------------------------------------------------------------
struct hostParamPoint
{
    int32_t offset;
    double value;
};

struct hostParamQueue
{
    Vst3_IParamValueQueue base; // must stay first
    Vst3_ParamID id = 0;
    std::vector<hostParamPoint> points;

    // Faults and overrides.
    bool overrideCount = false; // getPointCount answers `count` instead of points.size()
    int32_t count = 0;
    int32_t failPoint = -1; // getPoint of this index answers kResultFalse (and fills nothing)

    // Called at the start of every getPoint, e.g. to look at the FP mode the module runs in.
    void (*onGetPoint)(void* user, int32_t index) = nullptr;
    void* onGetPointUser = nullptr;

    // What the module asked for.
    std::vector<int32_t> pointsRead; // index of each getPoint call
    int32_t idCalls = 0;
    int32_t countCalls = 0;
    int32_t addPointCalls = 0;
    int32_t refs = 1;

    hostParamQueue() : base{&vtblImpl} {}
    hostParamQueue(Vst3_ParamID parameter, std::initializer_list<hostParamPoint> list)
        : base{&vtblImpl}, id(parameter), points(list)
    {
    }
    hostParamQueue(const hostParamQueue& other)
        : base{&vtblImpl}, id(other.id), points(other.points), overrideCount(other.overrideCount),
          count(other.count), failPoint(other.failPoint), onGetPoint(other.onGetPoint),
          onGetPointUser(other.onGetPointUser)
    {
    }
    hostParamQueue& operator=(const hostParamQueue&) = delete;

    Vst3_IParamValueQueue* queue() { return &base; }

    static constexpr Vst3_TUID kIid = VST3_IID_IParamValueQueue;

  private:
    using unknown = hostDetail::countedUnknown<hostParamQueue, Vst3_IParamValueQueue>;
    static hostParamQueue* self(Vst3_IParamValueQueue* q) { return unknown::self(q); }

    static Vst3_ParamID VST3_API getParameterId(Vst3_IParamValueQueue* q)
    {
        ++self(q)->idCalls;
        return self(q)->id;
    }
    static Vst3_int32 VST3_API getPointCount(Vst3_IParamValueQueue* q)
    {
        hostParamQueue* h = self(q);
        ++h->countCalls;
        return h->overrideCount ? h->count : static_cast<Vst3_int32>(h->points.size());
    }
    static Vst3_tresult VST3_API getPoint(Vst3_IParamValueQueue* q,
                                          Vst3_int32 index,
                                          Vst3_int32* offset,
                                          Vst3_ParamValue* value)
    {
        hostParamQueue* h = self(q);
        if (h->onGetPoint != nullptr)
        {
            h->onGetPoint(h->onGetPointUser, index);
        }
        h->pointsRead.push_back(index);
        if (index == h->failPoint || index < 0 || static_cast<size_t>(index) >= h->points.size())
        {
            return Vst3_kResultFalse;
        }
        *offset = h->points[static_cast<size_t>(index)].offset;
        *value = h->points[static_cast<size_t>(index)].value;
        return Vst3_kResultOk;
    }
    static Vst3_tresult VST3_API addPoint(Vst3_IParamValueQueue* q,
                                          Vst3_int32 offset,
                                          Vst3_ParamValue value,
                                          Vst3_int32* index)
    {
        (void)offset;
        (void)value;
        (void)index;
        ++self(q)->addPointCalls;
        return Vst3_kResultFalse;
    }

    static constexpr Vst3_IParamValueQueueVtbl vtblImpl = {
        unknown::queryInterface, unknown::addRef, unknown::release, getParameterId,
        getPointCount,           getPoint,        addPoint};
};

// ---------------------------------------------------------------------------------------------
// hostParamChanges: the queues of one block. Entries may be null (a host's empty slot).
// ---------------------------------------------------------------------------------------------
struct hostParamChanges
{
    Vst3_IParameterChanges base; // must stay first
    std::vector<Vst3_IParamValueQueue*> queues;

    bool overrideCount = false; // getParameterCount answers `count` instead of queues.size()
    int32_t count = 0;

    std::vector<int32_t> queuesRead; // index of each getParameterData call
    int32_t countCalls = 0;
    int32_t addCalls = 0;
    int32_t refs = 1;

    hostParamChanges() : base{&vtblImpl} {}
    explicit hostParamChanges(std::initializer_list<hostParamQueue*> list) : base{&vtblImpl}
    {
        for (hostParamQueue* q : list)
        {
            queues.push_back(q != nullptr ? q->queue() : nullptr);
        }
    }
    hostParamChanges(const hostParamChanges&) = delete;
    hostParamChanges& operator=(const hostParamChanges&) = delete;

    Vst3_IParameterChanges* changes() { return &base; }

    static constexpr Vst3_TUID kIid = VST3_IID_IParameterChanges;

  private:
    using unknown = hostDetail::countedUnknown<hostParamChanges, Vst3_IParameterChanges>;
    static hostParamChanges* self(Vst3_IParameterChanges* c) { return unknown::self(c); }

    static Vst3_int32 VST3_API getParameterCount(Vst3_IParameterChanges* c)
    {
        hostParamChanges* h = self(c);
        ++h->countCalls;
        return h->overrideCount ? h->count : static_cast<Vst3_int32>(h->queues.size());
    }
    static Vst3_IParamValueQueue* VST3_API getParameterData(Vst3_IParameterChanges* c,
                                                            Vst3_int32 index)
    {
        hostParamChanges* h = self(c);
        h->queuesRead.push_back(index);
        if (index < 0 || static_cast<size_t>(index) >= h->queues.size())
        {
            return nullptr;
        }
        return h->queues[static_cast<size_t>(index)];
    }
    static Vst3_IParamValueQueue* VST3_API addParameterData(Vst3_IParameterChanges* c,
                                                            const Vst3_ParamID* id,
                                                            Vst3_int32* index)
    {
        (void)id;
        (void)index;
        ++self(c)->addCalls;
        return nullptr;
    }

    static constexpr Vst3_IParameterChangesVtbl vtblImpl = {
        unknown::queryInterface, unknown::addRef,  unknown::release,
        getParameterCount,       getParameterData, addParameterData};
};

// ---------------------------------------------------------------------------------------------
// hostComponentHandler: counts references and every edit call.
// ---------------------------------------------------------------------------------------------
struct hostComponentHandler
{
    Vst3_IComponentHandler base; // must stay first
    int32_t refs = 1;            // the test's own reference
    int32_t addRefCalls = 0;
    int32_t releaseCalls = 0;
    int32_t queryCalls = 0;
    int32_t beginEditCalls = 0;
    int32_t performEditCalls = 0;
    int32_t endEditCalls = 0;
    int32_t restartCalls = 0;

    hostComponentHandler() : base{&vtblImpl} {}
    hostComponentHandler(const hostComponentHandler&) = delete;
    hostComponentHandler& operator=(const hostComponentHandler&) = delete;

    Vst3_IComponentHandler* handler() { return &base; }
    // Calls beyond reference counting.
    int32_t editCalls() const
    {
        return beginEditCalls + performEditCalls + endEditCalls + restartCalls;
    }

  private:
    static hostComponentHandler* self(Vst3_IComponentHandler* h)
    {
        return reinterpret_cast<hostComponentHandler*>(h);
    }

    static Vst3_tresult VST3_API queryInterface(Vst3_IComponentHandler* h,
                                                const Vst3_TUID iid,
                                                void** obj)
    {
        static const Vst3_TUID kUnknown = VST3_IID_FUnknown;
        static const Vst3_TUID kHandler = VST3_IID_IComponentHandler;
        hostComponentHandler* s = self(h);
        ++s->queryCalls;
        if (hostDetail::sameId(iid, kUnknown) || hostDetail::sameId(iid, kHandler))
        {
            ++s->refs;
            *obj = h;
            return Vst3_kResultOk;
        }
        *obj = nullptr;
        return Vst3_kNoInterface;
    }
    static Vst3_uint32 VST3_API addRef(Vst3_IComponentHandler* h)
    {
        ++self(h)->addRefCalls;
        return static_cast<Vst3_uint32>(++self(h)->refs);
    }
    static Vst3_uint32 VST3_API release(Vst3_IComponentHandler* h)
    {
        ++self(h)->releaseCalls;
        return static_cast<Vst3_uint32>(--self(h)->refs);
    }
    static Vst3_tresult VST3_API beginEdit(Vst3_IComponentHandler* h, Vst3_ParamID id)
    {
        (void)id;
        ++self(h)->beginEditCalls;
        return Vst3_kResultOk;
    }
    static Vst3_tresult VST3_API performEdit(Vst3_IComponentHandler* h,
                                             Vst3_ParamID id,
                                             Vst3_ParamValue value)
    {
        (void)id;
        (void)value;
        ++self(h)->performEditCalls;
        return Vst3_kResultOk;
    }
    static Vst3_tresult VST3_API endEdit(Vst3_IComponentHandler* h, Vst3_ParamID id)
    {
        (void)id;
        ++self(h)->endEditCalls;
        return Vst3_kResultOk;
    }
    static Vst3_tresult VST3_API restartComponent(Vst3_IComponentHandler* h, Vst3_int32 flags)
    {
        (void)flags;
        ++self(h)->restartCalls;
        return Vst3_kResultOk;
    }

    static constexpr Vst3_IComponentHandlerVtbl vtblImpl = {
        queryInterface, addRef, release, beginEdit, performEdit, endEdit, restartComponent};
};

// ---------------------------------------------------------------------------------------------
// hostContext: the FUnknown a host passes to initialize. Counts every call, so a test can show
// that the module keeps it without calling or counting it.
// ---------------------------------------------------------------------------------------------
struct hostContext
{
    Vst3_FUnknown base; // must stay first
    int32_t calls = 0;  // queryInterface, addRef and release together

    hostContext() : base{&vtblImpl} {}
    hostContext(const hostContext&) = delete;
    hostContext& operator=(const hostContext&) = delete;

    Vst3_FUnknown* unknown() { return &base; }

  private:
    static hostContext* self(Vst3_FUnknown* u) { return reinterpret_cast<hostContext*>(u); }

    static Vst3_tresult VST3_API queryInterface(Vst3_FUnknown* u, const Vst3_TUID iid, void** obj)
    {
        (void)iid;
        ++self(u)->calls;
        *obj = nullptr;
        return Vst3_kNoInterface;
    }
    static Vst3_uint32 VST3_API addRef(Vst3_FUnknown* u)
    {
        ++self(u)->calls;
        return 1;
    }
    static Vst3_uint32 VST3_API release(Vst3_FUnknown* u)
    {
        ++self(u)->calls;
        return 1;
    }

    static constexpr Vst3_FUnknownVtbl vtblImpl = {queryInterface, addRef, release};
};

static_assert(std::is_standard_layout_v<hostStream> && offsetof(hostStream, base) == 0);
static_assert(std::is_standard_layout_v<hostParamQueue> && offsetof(hostParamQueue, base) == 0);
static_assert(std::is_standard_layout_v<hostParamChanges> && offsetof(hostParamChanges, base) == 0);
static_assert(std::is_standard_layout_v<hostComponentHandler> &&
              offsetof(hostComponentHandler, base) == 0);
static_assert(std::is_standard_layout_v<hostContext> && offsetof(hostContext, base) == 0);
