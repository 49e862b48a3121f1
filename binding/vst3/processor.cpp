#include "binding/vst3/processor.h"

#include "binding/vst3/factory.h"
#include "binding/vst3/intake.h"
#include "binding/vst3/refcount.h"
#include "binding/vst3/state_stream.h"
#include "engine/fpmode.h"
#include "params/parameters.h"

#include <cstdlib>
#include <cstring>

namespace
{

constexpr Vst3_TUID kIidFUnknown = VST3_IID_FUnknown;
constexpr Vst3_TUID kIidIPluginBase = VST3_IID_IPluginBase;
constexpr Vst3_TUID kIidIComponent = VST3_IID_IComponent;
constexpr Vst3_TUID kIidIAudioProcessor = VST3_IID_IAudioProcessor;
constexpr Vst3_TUID kIidIProcessContextRequirements = VST3_IID_IProcessContextRequirements;

bool sameId(const Vst3_TUID a, const Vst3_TUID b)
{
    return a != nullptr && std::memcmp(a, b, sizeof(Vst3_TUID)) == 0;
}

const Vst3_BusInfo busInfoAudioInput = {Vst3_kAudio, Vst3_kInput, 1,
                                        u"Input",    Vst3_kMain,  Vst3_BusInfo_kDefaultActive};
const Vst3_BusInfo busInfoAudioOutput = {Vst3_kAudio, Vst3_kOutput, 1,
                                         u"Output",   Vst3_kMain,   Vst3_BusInfo_kDefaultActive};

// The record behind an interface pointer: the pointer is the address of one of its table
// fields. Integer arithmetic, because the field lies `offset` bytes into the record.
pluginInstance* recordAt(const void* iface, size_t offset)
{
    return reinterpret_cast<pluginInstance*>(reinterpret_cast<uintptr_t>(iface) - offset);
}

pluginInstance* fromComponent(Vst3_IComponent* self)
{
    return recordAt(self, offsetof(pluginInstance, vtblIComponent));
}

pluginInstance* fromAudioProcessor(Vst3_IAudioProcessor* self)
{
    return recordAt(self, offsetof(pluginInstance, vtblIAudioProcessor));
}

pluginInstance* fromContextRequirements(Vst3_IProcessContextRequirements* self)
{
    return recordAt(self, offsetof(pluginInstance, vtblIProcessContextRequirements));
}

// ---- reference counting, shared by the three interfaces

Vst3_tresult pluginQueryInterface(pluginInstance* p, const Vst3_TUID iid, void** obj)
{
    if (obj == nullptr)
    {
        return Vst3_kInvalidArgument;
    }
    if (sameId(iid, kIidFUnknown) || sameId(iid, kIidIPluginBase) || sameId(iid, kIidIComponent))
    {
        *obj = &p->vtblIComponent;
    }
    else if (sameId(iid, kIidIAudioProcessor))
    {
        *obj = &p->vtblIAudioProcessor;
    }
    else if (sameId(iid, kIidIProcessContextRequirements))
    {
        *obj = &p->vtblIProcessContextRequirements;
    }
    else
    {
        *obj = nullptr;
        return Vst3_kNoInterface;
    }
    refCountAdd(&p->refCount);
    return Vst3_kResultOk;
}

Vst3_uint32 pluginAddRef(pluginInstance* p)
{
    return refCountAdd(&p->refCount);
}

// The release that reaches zero frees the record and calls nothing else.
Vst3_uint32 pluginRelease(pluginInstance* p)
{
    const uint32_t count = refCountRelease(&p->refCount);
    if (count == 0)
    {
        std::free(p);
    }
    return count;
}

Vst3_tresult VST3_API pluginIComponentQueryInterface(Vst3_IComponent* self,
                                                     const Vst3_TUID iid,
                                                     void** obj)
{
    return pluginQueryInterface(fromComponent(self), iid, obj);
}

Vst3_uint32 VST3_API pluginIComponentAddRef(Vst3_IComponent* self)
{
    return pluginAddRef(fromComponent(self));
}

Vst3_uint32 VST3_API pluginIComponentRelease(Vst3_IComponent* self)
{
    return pluginRelease(fromComponent(self));
}

Vst3_tresult VST3_API pluginIAudioProcessorQueryInterface(Vst3_IAudioProcessor* self,
                                                          const Vst3_TUID iid,
                                                          void** obj)
{
    return pluginQueryInterface(fromAudioProcessor(self), iid, obj);
}

Vst3_uint32 VST3_API pluginIAudioProcessorAddRef(Vst3_IAudioProcessor* self)
{
    return pluginAddRef(fromAudioProcessor(self));
}

Vst3_uint32 VST3_API pluginIAudioProcessorRelease(Vst3_IAudioProcessor* self)
{
    return pluginRelease(fromAudioProcessor(self));
}

Vst3_tresult VST3_API pluginIProcessContextRequirementsQueryInterface(
    Vst3_IProcessContextRequirements* self, const Vst3_TUID iid, void** obj)
{
    return pluginQueryInterface(fromContextRequirements(self), iid, obj);
}

Vst3_uint32 VST3_API pluginIProcessContextRequirementsAddRef(Vst3_IProcessContextRequirements* self)
{
    return pluginAddRef(fromContextRequirements(self));
}

Vst3_uint32 VST3_API
pluginIProcessContextRequirementsRelease(Vst3_IProcessContextRequirements* self)
{
    return pluginRelease(fromContextRequirements(self));
}

// ---- IPluginBase, IComponent

Vst3_tresult VST3_API pluginInitialize(Vst3_IComponent* self, Vst3_FUnknown* context)
{
    pluginInstance* p = fromComponent(self);
    if (p->initialized != 0)
    {
        return Vst3_kResultFalse;
    }
    p->context = context;
    p->initialized = 1;
    plugin_init(&p->plugin);
    for (size_t i = 0; i < PARAMETER_COUNT; ++i)
    {
        p->paramValues[i] = static_cast<float>(parameterInData[i].def);
        plugin_set_parameter(&p->plugin, parameterInData[i].index, p->paramValues[i]);
    }
    std::memcpy(p->paramValuesShared, p->paramValues, sizeof p->paramValuesShared);
    shareLockFree(p);
    engineInSyncStore(p, 1);
    p->stateLoaded = 0;
    p->processingEnabled = 0;
    p->inputBusActive = 0;
    p->outputBusActive = 0;
    // Defined values for the fields that later calls set: an activation without a preceding
    // setupProcessing then runs at a plausible rate instead of an indeterminate one.
    p->sampleRate = PLUGIN_DEFAULT_SAMPLE_RATE;
    p->inputs[0] = nullptr;
    p->outputs[0] = nullptr;
    return Vst3_kResultOk;
}

// The values and the engine stay as they are until the next initialize; until then every call
// that needs them is refused.
Vst3_tresult VST3_API pluginTerminate(Vst3_IComponent* self)
{
    pluginInstance* p = fromComponent(self);
    if (p->initialized == 0)
    {
        return Vst3_kResultFalse;
    }
    p->initialized = 0;
    p->context = nullptr;
    return Vst3_kResultOk;
}

Vst3_tresult VST3_API pluginGetControllerClassId(Vst3_IComponent* self, Vst3_TUID classId)
{
    (void)self;
    if (classId == nullptr)
    {
        return Vst3_kResultFalse;
    }
    std::memcpy(classId, dataControllerCID, sizeof(Vst3_TUID));
    return Vst3_kResultOk;
}

Vst3_tresult VST3_API pluginSetIoMode(Vst3_IComponent* self, Vst3_IoMode mode)
{
    (void)self;
    (void)mode;
    return Vst3_kNotImplemented;
}

Vst3_int32 VST3_API pluginGetBusCount(Vst3_IComponent* self,
                                      Vst3_MediaType type,
                                      Vst3_BusDirection dir)
{
    (void)self;
    return type == Vst3_kAudio && (dir == Vst3_kInput || dir == Vst3_kOutput) ? 1 : 0;
}

Vst3_tresult VST3_API pluginGetBusInfo(Vst3_IComponent* self,
                                       Vst3_MediaType type,
                                       Vst3_BusDirection dir,
                                       Vst3_int32 index,
                                       Vst3_BusInfo* bus)
{
    (void)self;
    if (type != Vst3_kAudio || index != 0 || bus == nullptr)
    {
        return Vst3_kInvalidArgument;
    }
    if (dir == Vst3_kInput)
    {
        *bus = busInfoAudioInput;
        return Vst3_kResultOk;
    }
    if (dir == Vst3_kOutput)
    {
        *bus = busInfoAudioOutput;
        return Vst3_kResultOk;
    }
    return Vst3_kInvalidArgument;
}

Vst3_tresult VST3_API pluginGetRoutingInfo(Vst3_IComponent* self,
                                           Vst3_RoutingInfo* inInfo,
                                           Vst3_RoutingInfo* outInfo)
{
    (void)self;
    (void)inInfo;
    (void)outInfo;
    return Vst3_kNotImplemented;
}

// Takes effect at the next setActive(true), which fixes processingEnabled.
Vst3_tresult VST3_API pluginActivateBus(Vst3_IComponent* self,
                                        Vst3_MediaType type,
                                        Vst3_BusDirection dir,
                                        Vst3_int32 index,
                                        Vst3_TBool state)
{
    pluginInstance* p = fromComponent(self);
    if (type != Vst3_kAudio || index != 0 || (dir != Vst3_kInput && dir != Vst3_kOutput))
    {
        return Vst3_kInvalidArgument;
    }
    // initialize clears both flags: an activation before it would be lost without a word.
    if (p->initialized == 0)
    {
        return Vst3_kResultFalse;
    }
    const uint8_t active = state != 0 ? 1 : 0;
    if (dir == Vst3_kInput)
    {
        p->inputBusActive = active;
        return Vst3_kResultOk;
    }
    if (dir == Vst3_kOutput)
    {
        p->outputBusActive = active;
        return Vst3_kResultOk;
    }
    return Vst3_kInvalidArgument;
}

// Deactivation keeps every setting; every activation resets all signal history. Before the
// reset the engine takes what a state load (or a block that missed the lock) left in the shared
// copy, so that the reset settles every glide on those values: a project or preset loaded while
// inactive sounds as saved from the first sample. No process call runs meanwhile; a save or
// load on another thread may, hence the lock.
Vst3_tresult VST3_API pluginSetActive(Vst3_IComponent* self, Vst3_TBool state)
{
    pluginInstance* p = fromComponent(self);
    if (p->initialized == 0)
    {
        return Vst3_kResultFalse;
    }
    if (state == 0)
    {
        return Vst3_kResultOk;
    }
    p->processingEnabled = p->inputBusActive != 0 && p->outputBusActive != 0 ? 1 : 0;
    shareLockAcquire(p);
    catchUpEngine(p);
    shareLockFree(p);
    plugin_set_sample_rate(&p->plugin, p->sampleRate);
    plugin_reset(&p->plugin);
    return Vst3_kResultOk;
}

// Load: the whole stream is read and checked before the lock is taken, so a refused image
// changes nothing. The values reach paramValues and the engine at the next intake pass that
// gets the lock.
Vst3_tresult VST3_API pluginSetState(Vst3_IComponent* self, Vst3_IBStream* stream)
{
    pluginInstance* p = fromComponent(self);
    if (stream == nullptr || p->initialized == 0)
    {
        return Vst3_kResultFalse;
    }
    stateBuffer buffer;
    if (!stateRead(stream, STATE_IMAGE_SIZE, &buffer))
    {
        return Vst3_kResultFalse;
    }
    float image[PARAMETER_COUNT];
    const bool decoded = stateImageDecode(&buffer, image);
    stateBufferRelease(&buffer);
    if (!decoded)
    {
        return Vst3_kResultFalse;
    }
    float values[PARAMETER_COUNT];
    for (size_t i = 0; i < PARAMETER_COUNT; ++i)
    {
        const size_t d = parameterInfoToDataIndex[parameterInData[i].index];
        values[d] = static_cast<float>(
            parameterSnapAndClamp(&parameterInData[d], static_cast<double>(image[i])));
    }
    shareLockAcquire(p);
    engineInSyncStore(p, 0);
    std::memcpy(p->paramValuesShared, values, sizeof values);
    p->stateLoaded = 1;
    shareLockFree(p);
    return Vst3_kResultOk;
}

// Save: one write of the 12-byte image of the shared copy, which may lag behind the audio
// thread's copy by the changes of blocks that missed the lock. Saves may overlap (a host's
// autosave thread and a user's save): each writes only through the stream it was given and
// its own image on the stack, and they meet only under the lock.
Vst3_tresult VST3_API pluginGetState(Vst3_IComponent* self, Vst3_IBStream* stream)
{
    pluginInstance* p = fromComponent(self);
    if (stream == nullptr || p->initialized == 0)
    {
        return Vst3_kResultFalse;
    }
    uint8_t image[STATE_IMAGE_SIZE];
    float values[PARAMETER_COUNT];
    shareLockAcquire(p);
    std::memcpy(values, p->paramValuesShared, sizeof values);
    engineInSyncStore(p, 0);
    shareLockFree(p);
    stateImageEncode(values, image);
    // Pre-set to a count that cannot match, so that a stream that reports nothing fails.
    Vst3_int32 written = -1;
    stream->vtbl->write(stream, image, static_cast<Vst3_int32>(STATE_IMAGE_SIZE), &written);
    return written == STATE_IMAGE_SIZE ? Vst3_kResultOk : Vst3_kResultFalse;
}

// ---- IAudioProcessor

// The arrangement is fixed at one mono input and one mono output; nothing is stored.
Vst3_tresult VST3_API pluginSetBusArrangements(Vst3_IAudioProcessor* self,
                                               Vst3_SpeakerArrangement* inputs,
                                               Vst3_int32 numIns,
                                               Vst3_SpeakerArrangement* outputs,
                                               Vst3_int32 numOuts)
{
    (void)self;
    if (numIns < 0 || numOuts < 0)
    {
        return Vst3_kInvalidArgument;
    }
    if (numIns != 1 || numOuts != 1)
    {
        return Vst3_kResultFalse;
    }
    if (inputs == nullptr || outputs == nullptr)
    {
        return Vst3_kInvalidArgument;
    }
    if (inputs[0] != Vst3_kSpeakerM)
    {
        return Vst3_kResultFalse;
    }
    return outputs[0] == Vst3_kSpeakerM ? Vst3_kResultTrue : Vst3_kResultFalse;
}

Vst3_tresult VST3_API pluginGetBusArrangement(Vst3_IAudioProcessor* self,
                                              Vst3_BusDirection dir,
                                              Vst3_int32 index,
                                              Vst3_SpeakerArrangement* arr)
{
    (void)self;
    if ((dir != Vst3_kInput && dir != Vst3_kOutput) || index != 0 || arr == nullptr)
    {
        return Vst3_kInvalidArgument;
    }
    *arr = Vst3_kSpeakerM;
    return Vst3_kResultOk;
}

Vst3_tresult VST3_API pluginCanProcessSampleSize(Vst3_IAudioProcessor* self,
                                                 Vst3_int32 symbolicSampleSize)
{
    (void)self;
    return symbolicSampleSize == Vst3_kSample32 ? Vst3_kResultTrue : Vst3_kNotImplemented;
}

Vst3_uint32 VST3_API pluginGetLatencySamples(Vst3_IAudioProcessor* self)
{
    (void)self;
    return 0;
}

// Only the rate is kept; it reaches the engine at the next setActive(true). A rate the engine's
// filters are not defined for (plugin_host_rate_supported) is refused.
Vst3_tresult VST3_API pluginSetupProcessing(Vst3_IAudioProcessor* self, Vst3_ProcessSetup* setup)
{
    if (setup == nullptr)
    {
        return Vst3_kInvalidArgument;
    }
    pluginInstance* p = fromAudioProcessor(self);
    // Checked before anything is stored.
    if (!plugin_host_rate_supported(setup->sampleRate))
    {
        return Vst3_kInvalidArgument;
    }
    // initialize sets the default rate: a rate given before it would be lost without a word.
    if (p->initialized == 0)
    {
        return Vst3_kResultFalse;
    }
    p->sampleRate = static_cast<float>(setup->sampleRate);
    return Vst3_kResultOk;
}

Vst3_tresult VST3_API pluginSetProcessing(Vst3_IAudioProcessor* self, Vst3_TBool state)
{
    (void)self;
    (void)state;
    return Vst3_kNotImplemented;
}

// The first 32-bit channel of the buses, walking buses and their channels in order; null
// when the host gives none (no bus array, no bus, no channel array, or a null channel).
float* firstChannel(const Vst3_AudioBusBuffers* buses, Vst3_int32 count)
{
    if (buses == nullptr)
    {
        return nullptr;
    }
    for (Vst3_int32 b = 0; b < count; ++b)
    {
        if (buses[b].numChannels > 0 && buses[b].channelBuffers32 != nullptr)
        {
            return buses[b].channelBuffers32[0];
        }
    }
    return nullptr;
}

// Zeros the first numSamples samples of every output channel the host gave, and nothing else:
// samples of the size the data says (32 or 64 bits); for any other size nothing is written.
void silenceOutputs(const Vst3_ProcessData* data)
{
    if (data->numSamples <= 0 || data->outputs == nullptr)
    {
        return;
    }
    size_t sampleBytes = 0;
    if (data->symbolicSampleSize == Vst3_kSample32)
    {
        sampleBytes = sizeof(Vst3_Sample32);
    }
    else if (data->symbolicSampleSize == Vst3_kSample64)
    {
        sampleBytes = sizeof(Vst3_Sample64);
    }
    else
    {
        return;
    }
    const size_t bytes = static_cast<size_t>(data->numSamples) * sampleBytes;
    for (Vst3_int32 b = 0; b < data->numOutputs; ++b)
    {
        // Both members of the union are arrays of channel pointers; only the size of the
        // samples they point at differs.
        const Vst3_AudioBusBuffers* bus = &data->outputs[b];
        void* const* channels = sampleBytes == sizeof(Vst3_Sample32)
                                    ? reinterpret_cast<void* const*>(bus->channelBuffers32)
                                    : reinterpret_cast<void* const*>(bus->channelBuffers64);
        if (channels == nullptr)
        {
            continue;
        }
        for (Vst3_int32 c = 0; c < bus->numChannels; ++c)
        {
            if (channels[c] != nullptr)
            {
                std::memset(channels[c], 0, bytes);
            }
        }
    }
}

// Both parameter passes run in every call; between them the engine runs over the whole block
// if processing is enabled and the host gave an input and an output channel, else the outputs
// are silenced. The whole call, passes included, runs with denormals flushed.
Vst3_tresult VST3_API pluginProcess(Vst3_IAudioProcessor* self, Vst3_ProcessData* data)
{
    if (data == nullptr)
    {
        return Vst3_kInvalidArgument;
    }
    pluginInstance* p = fromAudioProcessor(self);
    // Before initialize (or after terminate) there are no settings to take and no engine to run.
    if (p->initialized == 0)
    {
        silenceOutputs(data);
        return Vst3_kResultOk;
    }
    const auto savedMode = fpModeEnter();
    processParams(p, data, true);
    // The engine takes 32-bit samples only (canProcessSampleSize refuses the others); a block
    // of another size is silenced through the pointers of its own size and never read.
    const bool runs = p->processingEnabled != 0 && data->symbolicSampleSize == Vst3_kSample32;
    float* in = runs ? firstChannel(data->inputs, data->numInputs) : nullptr;
    float* out = runs ? firstChannel(data->outputs, data->numOutputs) : nullptr;
    if (in == nullptr || out == nullptr)
    {
        silenceOutputs(data);
    }
    else
    {
        p->inputs[0] = in;
        p->outputs[0] = out;
        if (data->numSamples > 0)
        {
            plugin_process(&p->plugin, p->inputs, p->outputs,
                           static_cast<size_t>(data->numSamples));
        }
    }
    processParams(p, data, false);
    fpModeRestore(savedMode);
    return Vst3_kResultOk;
}

Vst3_uint32 VST3_API pluginGetTailSamples(Vst3_IAudioProcessor* self)
{
    (void)self;
    return Vst3_kNoTail;
}

// ---- IProcessContextRequirements

Vst3_uint32 VST3_API pluginGetProcessContextRequirements(Vst3_IProcessContextRequirements* self)
{
    (void)self;
    return 0;
}

} // namespace

const Vst3_IComponentVtbl pluginVtblIComponent = {
    pluginIComponentQueryInterface,
    pluginIComponentAddRef,
    pluginIComponentRelease,
    pluginInitialize,
    pluginTerminate,
    pluginGetControllerClassId,
    pluginSetIoMode,
    pluginGetBusCount,
    pluginGetBusInfo,
    pluginGetRoutingInfo,
    pluginActivateBus,
    pluginSetActive,
    pluginSetState,
    pluginGetState,
};

const Vst3_IAudioProcessorVtbl pluginVtblIAudioProcessor = {
    pluginIAudioProcessorQueryInterface,
    pluginIAudioProcessorAddRef,
    pluginIAudioProcessorRelease,
    pluginSetBusArrangements,
    pluginGetBusArrangement,
    pluginCanProcessSampleSize,
    pluginGetLatencySamples,
    pluginSetupProcessing,
    pluginSetProcessing,
    pluginProcess,
    pluginGetTailSamples,
};

const Vst3_IProcessContextRequirementsVtbl pluginVtblIProcessContextRequirements = {
    pluginIProcessContextRequirementsQueryInterface,
    pluginIProcessContextRequirementsAddRef,
    pluginIProcessContextRequirementsRelease,
    pluginGetProcessContextRequirements,
};
