// Compile test: binding/vst3.h alone, as C++20, with the project's warnings as errors.
//
// Built in the same modes as abi_compile.c. C++ adds two things to check: the ids are constant
// expressions (the module keeps them constexpr), and the table slots take static member
// functions of a C++ class without casts.
#include "binding/vst3/vst3.h"

namespace vd_abi_cpp
{

// These objects have external linkage, so the compiler can't warn that they are unused, which
// would fail a build that treats warnings as errors.
Vst3_PFactoryInfo factory_info;
Vst3_PClassInfo class_info;
Vst3_PClassInfo2 class_info2;
Vst3_PClassInfoW class_info_w;
Vst3_ParameterInfo parameter_info;
Vst3_BusInfo bus_info;
Vst3_RoutingInfo routing_info;
Vst3_ProcessSetup process_setup;
Vst3_AudioBusBuffers audio_bus_buffers;
Vst3_ProcessData process_data;

// The tables stay non-const because C++ rejects a const object of a plain struct without an
// initializer. Static storage leaves every slot null, so nothing may be called through them.
Vst3_IPluginBaseVtbl plugin_base;
Vst3_IPluginFactoryVtbl plugin_factory;
Vst3_IPluginFactory2Vtbl plugin_factory2;
Vst3_IPluginFactory3Vtbl plugin_factory3;
Vst3_IComponentVtbl component;
Vst3_IAudioProcessorVtbl audio_processor;
Vst3_IProcessContextRequirementsVtbl process_context_requirements;
Vst3_IEditControllerVtbl edit_controller;
Vst3_IMidiMappingVtbl midi_mapping;
Vst3_IComponentHandlerVtbl component_handler;
Vst3_IBStreamVtbl bstream;
Vst3_IParameterChangesVtbl parameter_changes;
Vst3_IParamValueQueueVtbl param_value_queue;
Vst3_IConnectionPointVtbl connection_point;

Vst3_GetPluginFactoryProc get_plugin_factory;
Vst3_ModuleEntryProc module_entry;
Vst3_ModuleExitProc module_exit;

// Being constexpr makes the compiler evaluate each macro here. Elements are plain char: where char
// is signed, byte 0xC0 reads back as -64, so comparing it with the int 0xC0 (192) needs the cast
// used in the assert below.
constexpr Vst3_TUID kIids[] = {
    VST3_IID_FUnknown,
    VST3_IID_IPluginBase,
    VST3_IID_IPluginFactory,
    VST3_IID_IPluginFactory2,
    VST3_IID_IPluginFactory3,
    VST3_IID_IComponent,
    VST3_IID_IAudioProcessor,
    VST3_IID_IProcessContextRequirements,
    VST3_IID_IEditController,
    VST3_IID_IMidiMapping,
    VST3_IID_IComponentHandler,
    VST3_IID_IBStream,
    VST3_IID_IParameterChanges,
    VST3_IID_IParamValueQueue,
    VST3_IID_IConnectionPoint,
    VST3_IID_IEditController2,
    VST3_IID_IUnitInfo,
    VST3_IID_IAudioPresentationLatency,
    VST3_IID_IProgramListData,
    VST3_IID_IUnitData,
    VST3_IID_IKeyswitchController,
    VST3_IID_INoteExpressionController,
    VST3_IID_IEditControllerHostEditing,
    VST3_IID_IInfoListener,
    VST3_IID_IXmlRepresentationController,
    VST3_IID_IParameterFunctionName,
    VST3_IID_IMidiLearn,
    VST3_IID_IHostApplication,
    VST3_IID_IPlugView,
    VST3_IID_IComponentHandler2,
    VST3_IID_IMessage,
    VST3_IID_IAttributeList,
    VST3_IID_IPlugInterfaceSupport,
};
// Bytes 8..15 are stored big-endian in both modes, so this holds whatever the COM switch says.
static_assert(kIids[0][8] == static_cast<char>(0xC0) && kIids[0][15] == 0x46);

constexpr Vst3_tresult kRefused = Vst3_kNoInterface;

// The functions are static and take the interface pointer as an explicit first parameter, since a
// table slot has no hidden this.
struct Stream
{
    Vst3_IBStream base;

    // Refuses every id, even the stream's own, and clears the result so no stale pointer survives.
    // obj must not be null.
    static Vst3_tresult VST3_API query(Vst3_IBStream*, const Vst3_TUID, void** obj)
    {
        *obj = nullptr;
        return kRefused;
    }
    // Fills both counting slots; a constant is enough because the only instance is a static object
    // that is never freed.
    static Vst3_uint32 VST3_API count(Vst3_IBStream*) { return 1; }
    static Vst3_tresult VST3_API read(Vst3_IBStream*, void*, Vst3_int32, Vst3_int32* got)
    {
        // The count pointer may be null; otherwise it reports zero bytes, and the buffer stays
        // untouched.
        if (got != nullptr)
            *got = 0;
        return Vst3_kResultFalse;
    }
    static Vst3_tresult VST3_API write(Vst3_IBStream*, void*, Vst3_int32, Vst3_int32*)
    {
        return Vst3_kResultFalse;
    }
    static Vst3_tresult VST3_API seek(Vst3_IBStream*, Vst3_int64, Vst3_int32, Vst3_int64*)
    {
        return Vst3_kNotImplemented;
    }
    static Vst3_tresult VST3_API tell(Vst3_IBStream*, Vst3_int64* pos)
    {
        *pos = 0;
        return Vst3_kResultOk;
    }
};

// Initializers are positional and must follow the slot order. read and write have the same
// signature, so swapping them would still compile.
constexpr Vst3_IBStreamVtbl kStreamVtbl = {Stream::query, Stream::count, Stream::count,
                                           Stream::read,  Stream::write, Stream::seek,
                                           Stream::tell};
// The outer braces initialize Stream, the inner ones its base, whose table pointer must accept a
// const table.
Stream stream = {{&kStreamVtbl}};

} // namespace vd_abi_cpp
