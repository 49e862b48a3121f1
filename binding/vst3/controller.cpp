// The edit controller: describes Drive, Tone and Volume to the host, keeps its own double copy
// of their plain values for the host's generic editor and automation, converts between
// normalized, plain and text values, and takes in the processor's state image when the host
// hands it over. It has no editor view, maps no MIDI controllers, keeps no state of its own
// and never calls the host back: the component handler is held with a reference, not used.
//
// Everything runs on the host's UI thread, one call at a time, and nothing here is locked; only
// the reference count, which hosts also move from other threads, is atomic.
#include "binding/vst3/controller.h"

#include "binding/vst3/parameter_info.h"
#include "binding/vst3/refcount.h"
#include "binding/vst3/state_stream.h"
#include "params/parameters.h"
#include "params/value_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

const Vst3_TUID kIidFUnknown = VST3_IID_FUnknown;
const Vst3_TUID kIidIPluginBase = VST3_IID_IPluginBase;
const Vst3_TUID kIidIEditController = VST3_IID_IEditController;
const Vst3_TUID kIidIMidiMapping = VST3_IID_IMidiMapping;

bool sameId(const Vst3_TUID a, const Vst3_TUID b)
{
    return a != nullptr && std::memcmp(a, b, sizeof(Vst3_TUID)) == 0;
}

bool isEditControllerId(const Vst3_TUID iid)
{
    return sameId(iid, kIidFUnknown) || sameId(iid, kIidIPluginBase) ||
           sameId(iid, kIidIEditController);
}

} // namespace

// The record behind both interfaces. Its own address is the IEditController pointer (and the
// answer for FUnknown and IPluginBase); the address of vtblIMidiMapping is the IMidiMapping
// pointer.
struct controller
{
    const Vst3_IEditControllerVtbl* vtblIEditController;
    const Vst3_IMidiMappingVtbl* vtblIMidiMapping;
    uint32_t refCount;                        // shared by both interfaces; atomic
    Vst3_FUnknown* context;                   // null while not initialized; never called
    uint8_t initialized;                      // between initialize and terminate
    double paramValues[PARAMETER_COUNT];      // plain values by data index, set by initialize
    Vst3_IComponentHandler* componentHandler; // one reference held while not null
};

static controller* controllerFromEditController(Vst3_IEditController* self)
{
    return reinterpret_cast<controller*>(self);
}

static controller* controllerFromMidiMapping(Vst3_IMidiMapping* self)
{
    return reinterpret_cast<controller*>(reinterpret_cast<uintptr_t>(self) -
                                         offsetof(controller, vtblIMidiMapping));
}

static void controllerDropComponentHandler(controller* c)
{
    Vst3_IComponentHandler* handler = c->componentHandler;
    c->componentHandler = nullptr;
    if (handler != nullptr)
    {
        handler->vtbl->release(handler);
    }
}

// ---------------------------------------------------------------------------------------------
// Reference counting, shared by both interfaces
// ---------------------------------------------------------------------------------------------

// As the processor's: no out-pointer is kInvalidArgument, a null id is an interface the record
// does not offer.
static Vst3_tresult controllerQueryInterface(controller* c, const Vst3_TUID iid, void** obj)
{
    if (obj == nullptr)
    {
        return Vst3_kInvalidArgument;
    }
    if (isEditControllerId(iid))
    {
        *obj = c;
    }
    else if (sameId(iid, kIidIMidiMapping))
    {
        *obj = &c->vtblIMidiMapping;
    }
    else
    {
        *obj = nullptr;
        return Vst3_kNoInterface;
    }
    refCountAdd(&c->refCount);
    return Vst3_kResultOk;
}

static Vst3_uint32 controllerAddRef(controller* c)
{
    return refCountAdd(&c->refCount);
}

// The release that reaches zero frees the record. A handler still held (the host released the
// controller without terminate) gives back its reference once the record is gone.
static Vst3_uint32 controllerRelease(controller* c)
{
    const uint32_t count = refCountRelease(&c->refCount);
    if (count == 0)
    {
        Vst3_IComponentHandler* handler = c->componentHandler;
        std::free(c);
        if (handler != nullptr)
        {
            handler->vtbl->release(handler);
        }
    }
    return count;
}

static Vst3_tresult VST3_API controllerIEditControllerQueryInterface(Vst3_IEditController* self,
                                                                     const Vst3_TUID iid,
                                                                     void** obj)
{
    return controllerQueryInterface(controllerFromEditController(self), iid, obj);
}

static Vst3_uint32 VST3_API controllerIEditControllerAddRef(Vst3_IEditController* self)
{
    return controllerAddRef(controllerFromEditController(self));
}

static Vst3_uint32 VST3_API controllerIEditControllerRelease(Vst3_IEditController* self)
{
    return controllerRelease(controllerFromEditController(self));
}

static Vst3_tresult VST3_API controllerIMidiMappingQueryInterface(Vst3_IMidiMapping* self,
                                                                  const Vst3_TUID iid,
                                                                  void** obj)
{
    return controllerQueryInterface(controllerFromMidiMapping(self), iid, obj);
}

static Vst3_uint32 VST3_API controllerIMidiMappingAddRef(Vst3_IMidiMapping* self)
{
    return controllerAddRef(controllerFromMidiMapping(self));
}

static Vst3_uint32 VST3_API controllerIMidiMappingRelease(Vst3_IMidiMapping* self)
{
    return controllerRelease(controllerFromMidiMapping(self));
}

// ---------------------------------------------------------------------------------------------
// IPluginBase
// ---------------------------------------------------------------------------------------------

static Vst3_tresult VST3_API controllerInitialize(Vst3_IEditController* self,
                                                  Vst3_FUnknown* context)
{
    controller* c = controllerFromEditController(self);
    if (c->initialized != 0)
    {
        return Vst3_kResultFalse;
    }
    c->initialized = 1;
    c->context = context;
    for (size_t i = 0; i < PARAMETER_COUNT; ++i)
    {
        c->paramValues[i] = parameterInData[i].def;
    }
    return Vst3_kResultOk;
}

// The values stay until the next initialize. The handler goes with the host context: the host
// sets it again after a new initialize.
static Vst3_tresult VST3_API controllerTerminate(Vst3_IEditController* self)
{
    controller* c = controllerFromEditController(self);
    if (c->initialized == 0)
    {
        return Vst3_kResultFalse;
    }
    c->initialized = 0;
    c->context = nullptr;
    controllerDropComponentHandler(c);
    return Vst3_kResultOk;
}

// ---------------------------------------------------------------------------------------------
// State: the processor's image in, nothing of the controller's own
// ---------------------------------------------------------------------------------------------

// Every refusal comes before a value is stored, so a refused image leaves all three as they
// were. Before initialize the image is refused: initialize would overwrite it.
static Vst3_tresult VST3_API controllerSetComponentState(Vst3_IEditController* self,
                                                         Vst3_IBStream* state)
{
    controller* c = controllerFromEditController(self);
    if (state == nullptr || c->initialized == 0)
    {
        return Vst3_kResultFalse;
    }
    stateBuffer buffer;
    if (!stateRead(state, STATE_IMAGE_SIZE, &buffer))
    {
        return Vst3_kResultFalse;
    }
    float values[PARAMETER_COUNT];
    const bool decoded = stateImageDecode(&buffer, values);
    stateBufferRelease(&buffer);
    if (!decoded)
    {
        return Vst3_kResultFalse;
    }
    for (size_t i = 0; i < PARAMETER_COUNT; ++i)
    {
        const size_t dataIndex = parameterInfoToDataIndex[parameterInData[i].index];
        c->paramValues[dataIndex] =
            parameterSnapAndClamp(&parameterInData[dataIndex], static_cast<double>(values[i]));
    }
    return Vst3_kResultOk;
}

static Vst3_tresult VST3_API controllerSetState(Vst3_IEditController* self, Vst3_IBStream* state)
{
    (void)self;
    (void)state;
    return Vst3_kNotImplemented;
}

static Vst3_tresult VST3_API controllerGetState(Vst3_IEditController* self, Vst3_IBStream* state)
{
    (void)self;
    (void)state;
    return Vst3_kNotImplemented;
}

// ---------------------------------------------------------------------------------------------
// Parameters
// ---------------------------------------------------------------------------------------------

static Vst3_int32 VST3_API controllerGetParameterCount(Vst3_IEditController* self)
{
    (void)self;
    return static_cast<Vst3_int32>(PARAMETER_COUNT);
}

static Vst3_tresult VST3_API controllerGetParameterInfo(Vst3_IEditController* self,
                                                        Vst3_int32 paramIndex,
                                                        Vst3_ParameterInfo* info)
{
    (void)self;
    if (info == nullptr)
    {
        return Vst3_kInvalidArgument;
    }
    if (paramIndex < 0 || static_cast<size_t>(paramIndex) >= PARAMETER_COUNT)
    {
        return Vst3_kResultFalse;
    }
    std::memcpy(info, &parameterInfo[paramIndex], sizeof(Vst3_ParameterInfo));
    return Vst3_kResultOk;
}

// The plain value as two truncated decimals, without snapping or clamping: the text shows
// exactly the mapped value, out of range or not.
static Vst3_tresult VST3_API controllerGetParamStringByValue(Vst3_IEditController* self,
                                                             Vst3_ParamID id,
                                                             Vst3_ParamValue valueNormalized,
                                                             Vst3_String128 string)
{
    (void)self;
    if (string == nullptr)
    {
        return Vst3_kInvalidArgument;
    }
    const size_t position = parameterFind(id);
    if (position == PARAMETER_NOT_FOUND)
    {
        return Vst3_kResultFalse;
    }
    valueTextFromPlain(parameterPlainFromNormalized(parameterRecordAt(position), valueNormalized),
                       string);
    return Vst3_kResultOk;
}

// Text that holds no number is not a refusal: it reads as plain 0. The result is not clamped;
// setParamNormalized clamps when the host stores it.
static Vst3_tresult VST3_API controllerGetParamValueByString(Vst3_IEditController* self,
                                                             Vst3_ParamID id,
                                                             Vst3_TChar* string,
                                                             Vst3_ParamValue* valueNormalized)
{
    (void)self;
    if (string == nullptr || valueNormalized == nullptr)
    {
        return Vst3_kInvalidArgument;
    }
    const size_t position = parameterFind(id);
    if (position == PARAMETER_NOT_FOUND)
    {
        return Vst3_kResultFalse;
    }
    double plain = 0.0;
    TCharToD(string, &plain);
    *valueNormalized = parameterNormalizedFromPlain(parameterRecordAt(position), plain);
    return Vst3_kResultOk;
}

// These three have no result code. An unknown id gets 0 from getParamNormalized and its
// argument back from the two bare mappings, without touching the tables.
static Vst3_ParamValue VST3_API controllerNormalizedParamToPlain(Vst3_IEditController* self,
                                                                 Vst3_ParamID id,
                                                                 Vst3_ParamValue valueNormalized)
{
    (void)self;
    const size_t position = parameterFind(id);
    if (position == PARAMETER_NOT_FOUND)
    {
        return valueNormalized;
    }
    return parameterPlainFromNormalized(parameterRecordAt(position), valueNormalized);
}

static Vst3_ParamValue VST3_API controllerPlainParamToNormalized(Vst3_IEditController* self,
                                                                 Vst3_ParamID id,
                                                                 Vst3_ParamValue plainValue)
{
    (void)self;
    const size_t position = parameterFind(id);
    if (position == PARAMETER_NOT_FOUND)
    {
        return plainValue;
    }
    return parameterNormalizedFromPlain(parameterRecordAt(position), plainValue);
}

static Vst3_ParamValue VST3_API controllerGetParamNormalized(Vst3_IEditController* self,
                                                             Vst3_ParamID id)
{
    const controller* c = controllerFromEditController(self);
    const size_t position = parameterFind(id);
    if (position == PARAMETER_NOT_FOUND)
    {
        return 0.0;
    }
    const size_t dataIndex = parameterInfoToDataIndex[position];
    return parameterNormalizedFromPlain(&parameterInData[dataIndex], c->paramValues[dataIndex]);
}

// Stores the snapped and clamped plain value, so reading it back can differ from what was set
// (Volume at 1.25 reads back as 1.0). Nobody is told: the host made the call and passes the
// change to the processor itself.
static Vst3_tresult VST3_API controllerSetParamNormalized(Vst3_IEditController* self,
                                                          Vst3_ParamID id,
                                                          Vst3_ParamValue value)
{
    controller* c = controllerFromEditController(self);
    const size_t position = parameterFind(id);
    // Before initialize (or after terminate) the value would not last: initialize sets the
    // defaults.
    if (position == PARAMETER_NOT_FOUND || c->initialized == 0)
    {
        return Vst3_kResultFalse;
    }
    // A value that is not a number has no place in the range: refused before anything is
    // stored, as the processor's change intake skips such a point.
    if (value != value)
    {
        return Vst3_kResultFalse;
    }
    const size_t dataIndex = parameterInfoToDataIndex[position];
    const parameterData* record = &parameterInData[dataIndex];
    c->paramValues[dataIndex] =
        parameterSnapAndClamp(record, parameterPlainFromNormalized(record, value));
    return Vst3_kResultOk;
}

// ---------------------------------------------------------------------------------------------
// Host handler and view
// ---------------------------------------------------------------------------------------------

// Holds one reference on the handler while it is set; the only calls made on it are that
// addRef and the release when it is replaced, cleared, or dropped by terminate.
static Vst3_tresult VST3_API controllerSetComponentHandler(Vst3_IEditController* self,
                                                           Vst3_IComponentHandler* handler)
{
    controller* c = controllerFromEditController(self);
    if (handler == c->componentHandler)
    {
        return Vst3_kResultOk;
    }
    if (c->componentHandler != nullptr)
    {
        c->componentHandler->vtbl->release(c->componentHandler);
    }
    c->componentHandler = handler;
    if (handler != nullptr)
    {
        handler->vtbl->addRef(handler);
    }
    return Vst3_kResultOk;
}

static Vst3_IPlugView* VST3_API controllerCreateView(Vst3_IEditController* self,
                                                     Vst3_FIDString name)
{
    (void)self;
    (void)name;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// IMidiMapping
// ---------------------------------------------------------------------------------------------

static Vst3_tresult VST3_API
controllerGetMidiControllerAssignment(Vst3_IMidiMapping* self,
                                      Vst3_int32 busIndex,
                                      Vst3_int16 channel,
                                      Vst3_CtrlNumber midiControllerNumber,
                                      Vst3_ParamID* id)
{
    (void)self;
    (void)busIndex;
    (void)channel;
    (void)midiControllerNumber;
    (void)id;
    return Vst3_kInvalidArgument;
}

// ---------------------------------------------------------------------------------------------
// Tables and creation
// ---------------------------------------------------------------------------------------------

static const Vst3_IEditControllerVtbl controllerVtblIEditController = {
    .queryInterface = controllerIEditControllerQueryInterface,
    .addRef = controllerIEditControllerAddRef,
    .release = controllerIEditControllerRelease,
    .initialize = controllerInitialize,
    .terminate = controllerTerminate,
    .setComponentState = controllerSetComponentState,
    .setState = controllerSetState,
    .getState = controllerGetState,
    .getParameterCount = controllerGetParameterCount,
    .getParameterInfo = controllerGetParameterInfo,
    .getParamStringByValue = controllerGetParamStringByValue,
    .getParamValueByString = controllerGetParamValueByString,
    .normalizedParamToPlain = controllerNormalizedParamToPlain,
    .plainParamToNormalized = controllerPlainParamToNormalized,
    .getParamNormalized = controllerGetParamNormalized,
    .setParamNormalized = controllerSetParamNormalized,
    .setComponentHandler = controllerSetComponentHandler,
    .createView = controllerCreateView,
};

static const Vst3_IMidiMappingVtbl controllerVtblIMidiMapping = {
    .queryInterface = controllerIMidiMappingQueryInterface,
    .addRef = controllerIMidiMappingAddRef,
    .release = controllerIMidiMappingRelease,
    .getMidiControllerAssignment = controllerGetMidiControllerAssignment,
};

// The record is cleared whole (values 0, not initialized) before the factory's fields are set:
// initialize sets the parameter values.
Vst3_tresult controllerCreateInstance(const Vst3_TUID iid, void** obj)
{
    if (!isEditControllerId(iid))
    {
        return Vst3_kNoInterface;
    }
    auto* c = static_cast<controller*>(std::calloc(1, sizeof(controller)));
    if (c == nullptr)
    {
        return Vst3_kOutOfMemory;
    }
    c->vtblIEditController = &controllerVtblIEditController;
    c->vtblIMidiMapping = &controllerVtblIMidiMapping;
    c->refCount = 1;
    c->context = nullptr;
    c->componentHandler = nullptr;
    *obj = c;
    return Vst3_kResultOk;
}
