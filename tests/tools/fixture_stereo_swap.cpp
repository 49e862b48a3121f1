// A VST 3 module that is not ours, for the host tests: one class, "Stereo swap", with one stereo
// input and one stereo output bus, that writes its left input to the right output and its
// right input to the left. It has no edit controller and no state, and its factory offers only
// IPluginFactory (no class info beyond PClassInfo). vdhost must run it as one instance fed
// with what its buses ask for.

#include "binding/vst3/vst3.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace
{

// Builds a COM-style object by hand: Swap holds two vtable pointers and one reference count, so
// the component pointer and the processor pointer a host sees are the addresses of two fields in
// the same block. A host takes the static factory from GetPluginFactory, and fCreate allocates a
// Swap and hands out the requested interface through query, which takes the first reference. Calls
// that need the object turn their interface pointer back into the Swap first. Audio passes through
// pProcess, which keeps nothing between calls, and the block is freed when a release through
// either interface brings the count to zero.
const Vst3_TUID kFUnknownIid = VST3_IID_FUnknown;
const Vst3_TUID kIPluginBaseIid = VST3_IID_IPluginBase;
const Vst3_TUID kIPluginFactoryIid = VST3_IID_IPluginFactory;
const Vst3_TUID kIComponentIid = VST3_IID_IComponent;
const Vst3_TUID kIAudioProcessorIid = VST3_IID_IAudioProcessor;
const Vst3_TUID kSwapCid = VST3_UID(0x5D0A3C11, 0x7E2B4F60, 0x9A1D33C4, 0x0B5E7F21);

// Ids are 16 raw bytes that may contain zeros, hence memcmp and not a string compare; both
// arguments must have 16 readable bytes.
bool same(const char* a, const char* b)
{
    return std::memcmp(a, b, 16) == 0;
}

// Allocated with malloc and released with free, so it must stay a plain type that needs no
// constructor or destructor.
struct Swap
{
    // Must stay the first field: fromComponent casts the interface pointer straight to Swap
    // without an offset.
    const Vst3_IComponentVtbl* component;
    const Vst3_IAudioProcessorVtbl* processor;
    // Shared by both interfaces, so a reference taken through one may be given back through the
    // other.
    Vst3_uint32 refs;
};

Swap* fromComponent(void* p)
{
    return static_cast<Swap*>(p);
}
Swap* fromProcessor(void* p)
{
    // The processor interface points at the second field, so the field's offset is taken off to
    // reach the start of the block. With 8-byte pointers that is 8 bytes.
    return reinterpret_cast<Swap*>(static_cast<char*>(p) - offsetof(Swap, processor));
}

Vst3_tresult query(Swap* s, const Vst3_TUID iid, void** obj)
{
    // FUnknown gives the component address whichever interface was asked, so a host can compare
    // those pointers to tell whether two interfaces belong to one object. IPluginBase shares it
    // because the component's table starts with the base functions.
    if (same(iid, kFUnknownIid) || same(iid, kIPluginBaseIid) || same(iid, kIComponentIid))
    {
        *obj = &s->component;
    }
    else if (same(iid, kIAudioProcessorIid))
    {
        *obj = &s->processor;
    }
    else
    {
        *obj = nullptr;
        return Vst3_kNoInterface;
    }
    // Reached only when an interface was handed out; a refused id leaves the count as it was,
    // which fCreate relies on.
    ++s->refs;
    return Vst3_kResultOk;
}

Vst3_uint32 drop(Swap* s)
{
    // The new count is kept in a local because s may be freed before the return.
    const Vst3_uint32 left = --s->refs;
    if (left == 0)
    {
        std::free(s);
    }
    return left;
}

Vst3_tresult VST3_API cQuery(Vst3_IComponent* self, const Vst3_TUID iid, void** obj)
{
    return query(fromComponent(self), iid, obj);
}
Vst3_uint32 VST3_API cAddRef(Vst3_IComponent* self)
{
    return ++fromComponent(self)->refs;
}
Vst3_uint32 VST3_API cRelease(Vst3_IComponent* self)
{
    return drop(fromComponent(self));
}
Vst3_tresult VST3_API cInitialize(Vst3_IComponent*, Vst3_FUnknown*)
{
    return Vst3_kResultOk;
}
Vst3_tresult VST3_API cTerminate(Vst3_IComponent*)
{
    return Vst3_kResultOk;
}
Vst3_tresult VST3_API cControllerId(Vst3_IComponent*, Vst3_TUID)
{
    // Says that there is no separate controller class; the id buffer is left unwritten.
    return Vst3_kResultFalse;
}
Vst3_tresult VST3_API cIoMode(Vst3_IComponent*, Vst3_IoMode)
{
    return Vst3_kNotImplemented;
}
Vst3_int32 VST3_API cBusCount(Vst3_IComponent*, Vst3_MediaType type, Vst3_BusDirection)
{
    return type == Vst3_kAudio ? 1 : 0;
}
Vst3_tresult VST3_API cBusInfo(Vst3_IComponent*,
                               Vst3_MediaType type,
                               Vst3_BusDirection dir,
                               Vst3_int32 index,
                               Vst3_BusInfo* bus)
{
    if (type != Vst3_kAudio || index != 0 || bus == nullptr)
    {
        return Vst3_kInvalidArgument;
    }
    // Zeroing first also supplies the end of the name, since the loop below stops before copying
    // the terminator.
    std::memset(bus, 0, sizeof *bus);
    bus->mediaType = type;
    bus->direction = dir;
    bus->channelCount = 2;
    const char16_t* name = dir == Vst3_kInput ? u"Stereo In" : u"Stereo Out";
    for (int i = 0; name[i] != 0; ++i)
    {
        bus->name[i] = name[i];
    }
    bus->busType = Vst3_kMain;
    bus->flags = Vst3_BusInfo_kDefaultActive;
    return Vst3_kResultOk;
}
Vst3_tresult VST3_API cRouting(Vst3_IComponent*, Vst3_RoutingInfo*, Vst3_RoutingInfo*)
{
    return Vst3_kNotImplemented;
}
Vst3_tresult VST3_API
cActivateBus(Vst3_IComponent*, Vst3_MediaType, Vst3_BusDirection, Vst3_int32 index, Vst3_TBool)
{
    // Only the index is checked, so an event bus with index 0 is accepted too, although cBusCount
    // reports none.
    return index == 0 ? Vst3_kResultOk : Vst3_kInvalidArgument;
}
Vst3_tresult VST3_API cSetActive(Vst3_IComponent*, Vst3_TBool)
{
    return Vst3_kResultOk;
}
Vst3_tresult VST3_API cSetState(Vst3_IComponent*, Vst3_IBStream*)
{
    return Vst3_kResultOk;
}
Vst3_tresult VST3_API cGetState(Vst3_IComponent*, Vst3_IBStream*)
{
    return Vst3_kResultOk;
}

// The initialisers are positional and must follow the order of the interface's functions.
// cSetState and cGetState have the same signature, so swapping them would still compile.
const Vst3_IComponentVtbl componentVtbl = {
    cQuery,    cAddRef,  cRelease, cInitialize,  cTerminate, cControllerId, cIoMode,
    cBusCount, cBusInfo, cRouting, cActivateBus, cSetActive, cSetState,     cGetState,
};

Vst3_tresult VST3_API pQuery(Vst3_IAudioProcessor* self, const Vst3_TUID iid, void** obj)
{
    return query(fromProcessor(self), iid, obj);
}
Vst3_uint32 VST3_API pAddRef(Vst3_IAudioProcessor* self)
{
    return ++fromProcessor(self)->refs;
}
Vst3_uint32 VST3_API pRelease(Vst3_IAudioProcessor* self)
{
    return drop(fromProcessor(self));
}
Vst3_tresult VST3_API pSetArrangements(Vst3_IAudioProcessor*,
                                       Vst3_SpeakerArrangement* in,
                                       Vst3_int32 nIn,
                                       Vst3_SpeakerArrangement* out,
                                       Vst3_int32 nOut)
{
    // The counts are tested first, so the arrays are not read when a host passes no buses.
    const bool stereo = nIn == 1 && nOut == 1 && in[0] == Vst3_SpeakerArr_kStereo &&
                        out[0] == Vst3_SpeakerArr_kStereo;
    return stereo ? Vst3_kResultOk : Vst3_kResultFalse;
}
Vst3_tresult VST3_API pGetArrangement(Vst3_IAudioProcessor*,
                                      Vst3_BusDirection,
                                      Vst3_int32 index,
                                      Vst3_SpeakerArrangement* arr)
{
    if (index != 0 || arr == nullptr)
    {
        return Vst3_kInvalidArgument;
    }
    *arr = Vst3_SpeakerArr_kStereo;
    return Vst3_kResultOk;
}
Vst3_tresult VST3_API pCanSize(Vst3_IAudioProcessor*, Vst3_int32 size)
{
    return size == Vst3_kSample32 ? Vst3_kResultOk : Vst3_kResultFalse;
}
Vst3_uint32 VST3_API pLatency(Vst3_IAudioProcessor*)
{
    return 0;
}
Vst3_tresult VST3_API pSetup(Vst3_IAudioProcessor*, Vst3_ProcessSetup* setup)
{
    // Nothing from the setup is stored, because pProcess takes its block length from each call and
    // allocates nothing.
    return setup != nullptr && setup->symbolicSampleSize == Vst3_kSample32 ? Vst3_kResultOk
                                                                           : Vst3_kInvalidArgument;
}
Vst3_tresult VST3_API pSetProcessing(Vst3_IAudioProcessor*, Vst3_TBool)
{
    return Vst3_kResultOk;
}
Vst3_tresult VST3_API pProcess(Vst3_IAudioProcessor*, Vst3_ProcessData* data)
{
    // A host may call with no samples just to pass parameter changes, possibly without buses, so
    // this return comes before the bus checks.
    if (data->numSamples == 0)
    {
        return Vst3_kResultOk;
    }
    if (data->numInputs != 1 || data->numOutputs != 1 || data->inputs[0].numChannels != 2 ||
        data->outputs[0].numChannels != 2)
    {
        return Vst3_kInvalidArgument;
    }
    const float* left = data->inputs[0].channelBuffers32[0];
    const float* right = data->inputs[0].channelBuffers32[1];
    float* outLeft = data->outputs[0].channelBuffers32[0];
    float* outRight = data->outputs[0].channelBuffers32[1];
    for (Vst3_int32 i = 0; i < data->numSamples; ++i)
    {
        // The left sample is saved first because a host may use the same buffers for input and
        // output. In place, with left 1 and right 2, outLeft becomes 2 and outRight still gets 1;
        // without the copy both would be 2.
        const float l = left[i];
        outLeft[i] = right[i];
        outRight[i] = l;
    }
    return Vst3_kResultOk;
}
Vst3_uint32 VST3_API pTail(Vst3_IAudioProcessor*)
{
    return 0;
}

const Vst3_IAudioProcessorVtbl processorVtbl = {
    pQuery,   pAddRef, pRelease,       pSetArrangements, pGetArrangement, pCanSize,
    pLatency, pSetup,  pSetProcessing, pProcess,         pTail,
};

Vst3_tresult VST3_API fQuery(Vst3_IPluginFactory* self, const Vst3_TUID iid, void** obj)
{
    if (same(iid, kFUnknownIid) || same(iid, kIPluginFactoryIid))
    {
        *obj = self;
        return Vst3_kResultOk;
    }
    *obj = nullptr;
    return Vst3_kNoInterface;
}
// The factory is a static object, so references are not counted: both calls return a constant 1
// and release frees nothing.
Vst3_uint32 VST3_API fAddRef(Vst3_IPluginFactory*)
{
    return 1;
}
Vst3_uint32 VST3_API fRelease(Vst3_IPluginFactory*)
{
    return 1;
}
Vst3_tresult VST3_API fInfo(Vst3_IPluginFactory*, Vst3_PFactoryInfo* info)
{
    std::memset(info, 0, sizeof *info);
    std::strcpy(info->vendor, "vdhost tests");
    return Vst3_kResultOk;
}
Vst3_int32 VST3_API fCount(Vst3_IPluginFactory*)
{
    return 1;
}
Vst3_tresult VST3_API fClassInfo(Vst3_IPluginFactory*, Vst3_int32 index, Vst3_PClassInfo* info)
{
    if (index != 0)
    {
        return Vst3_kInvalidArgument;
    }
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->cid, kSwapCid, 16);
    info->cardinality = Vst3_PClassInfo_kManyInstances;
    std::strcpy(info->category, "Audio Module Class");
    std::strcpy(info->name, "Stereo swap");
    return Vst3_kResultOk;
}
Vst3_tresult VST3_API fCreate(Vst3_IPluginFactory*,
                              Vst3_FIDString cid,
                              Vst3_FIDString iid,
                              void** obj)
{
    // Both ids are declared as strings but hold 16 raw bytes, so they must not be printed or
    // measured as text.
    if (!same(cid, kSwapCid))
    {
        *obj = nullptr;
        return Vst3_kNoInterface;
    }
    auto* s = static_cast<Swap*>(std::malloc(sizeof(Swap)));
    if (s == nullptr)
    {
        return Vst3_kOutOfMemory;
    }
    s->component = &componentVtbl;
    s->processor = &processorVtbl;
    // Starts at 0 because query adds the caller's reference, which makes it 1 on success.
    s->refs = 0;
    const Vst3_tresult r = query(s, iid, obj);
    if (r != Vst3_kResultOk)
    {
        // A failed query leaves the count at 0, so the block is freed directly. Calling drop here
        // would wrap the unsigned count to 4294967295 and free nothing.
        std::free(s);
    }
    return r;
}

const Vst3_IPluginFactoryVtbl factoryVtbl = {fQuery, fAddRef,    fRelease, fInfo,
                                             fCount, fClassInfo, fCreate};
Vst3_IPluginFactory factory = {&factoryVtbl};

} // namespace

extern "C"
{
    // Default visibility keeps these three exported when the build hides symbols, and C linkage
    // keeps the plain names by which a host looks them up.
    __attribute__((visibility("default"))) Vst3_IPluginFactory* GetPluginFactory(void);
    __attribute__((visibility("default"))) bool ModuleEntry(void*);
    __attribute__((visibility("default"))) bool ModuleExit(void);
}

Vst3_IPluginFactory* GetPluginFactory(void)
{
    return &factory;
}
bool ModuleEntry(void*)
{
    return true;
}
bool ModuleExit(void)
{
    return true;
}
