// Compile test: binding/vst3.h alone, as C11, with the project's warnings as errors.
//
// CMake builds it once with the target's result codes and id byte order and once with
// VST3_COM_COMPATIBLE forced to the other platform's set; the clang cross checks build it for
// Windows, macOS and 32-bit targets too, where the header's layout asserts differ. Every record
// and table gets an object, so a declaration that only compiles while unused fails here.
#include "binding/vst3/vst3.h"

Vst3_PFactoryInfo vd_abi_c_factory_info;
Vst3_PClassInfo vd_abi_c_class_info;
Vst3_PClassInfo2 vd_abi_c_class_info2;
Vst3_PClassInfoW vd_abi_c_class_info_w;
Vst3_ParameterInfo vd_abi_c_parameter_info;
Vst3_BusInfo vd_abi_c_bus_info;
Vst3_RoutingInfo vd_abi_c_routing_info;
Vst3_ProcessSetup vd_abi_c_process_setup;
Vst3_AudioBusBuffers vd_abi_c_audio_bus_buffers;
Vst3_ProcessData vd_abi_c_process_data;

Vst3_IPluginBaseVtbl vd_abi_c_plugin_base;
Vst3_IPluginFactoryVtbl vd_abi_c_plugin_factory;
Vst3_IPluginFactory2Vtbl vd_abi_c_plugin_factory2;
Vst3_IPluginFactory3Vtbl vd_abi_c_plugin_factory3;
Vst3_IComponentVtbl vd_abi_c_component;
Vst3_IAudioProcessorVtbl vd_abi_c_audio_processor;
Vst3_IProcessContextRequirementsVtbl vd_abi_c_process_context_requirements;
Vst3_IEditControllerVtbl vd_abi_c_edit_controller;
Vst3_IMidiMappingVtbl vd_abi_c_midi_mapping;
Vst3_IComponentHandlerVtbl vd_abi_c_component_handler;
Vst3_IBStreamVtbl vd_abi_c_bstream;
Vst3_IParameterChangesVtbl vd_abi_c_parameter_changes;
Vst3_IParamValueQueueVtbl vd_abi_c_param_value_queue;
Vst3_IConnectionPointVtbl vd_abi_c_connection_point;

Vst3_GetPluginFactoryProc vd_abi_c_get_plugin_factory;
Vst3_ModuleEntryProc vd_abi_c_module_entry;
Vst3_ModuleExitProc vd_abi_c_module_exit;

// Every identifier, so each expands to a valid initializer in this mode.
const Vst3_TUID vd_abi_c_iids[] = {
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

// A table filled with functions defined here: the slot declarators and VST3_API must accept
// ordinary definitions (on 32-bit Windows a convention mismatch is an error).
static Vst3_tresult VST3_API vd_abi_c_query(Vst3_FUnknown* self, const Vst3_TUID iid, void** obj)
{
    (void)self;
    (void)iid;
    *obj = 0;
    return Vst3_kNoInterface;
}

static Vst3_uint32 VST3_API vd_abi_c_count(Vst3_FUnknown* self)
{
    (void)self;
    return 1;
}

const Vst3_FUnknownVtbl vd_abi_c_funknown_vtbl = {vd_abi_c_query, vd_abi_c_count, vd_abi_c_count};
Vst3_FUnknown vd_abi_c_funknown = {&vd_abi_c_funknown_vtbl};

// Calls through an interface pointer, with the argument kinds the tables use: an id, a record
// pointer, a UTF-16 out buffer and a double result.
Vst3_tresult vd_abi_c_calls(Vst3_IComponent* component,
                            Vst3_IAudioProcessor* processor,
                            Vst3_IEditController* controller);

Vst3_tresult vd_abi_c_calls(Vst3_IComponent* component,
                            Vst3_IAudioProcessor* processor,
                            Vst3_IEditController* controller)
{
    static const Vst3_TUID iid = VST3_IID_IAudioProcessor;
    void* obj = 0;
    Vst3_String128 text;
    Vst3_tresult r = component->vtbl->queryInterface(component, iid, &obj);
    if (r == Vst3_kResultOk)
        r = processor->vtbl->process(processor, &vd_abi_c_process_data);
    if (r == Vst3_kResultOk)
        r = controller->vtbl->getParamStringByValue(controller, 0, 0.5, text);
    if (controller->vtbl->getParamNormalized(controller, Vst3_kNoParamId) > 1.0)
        r = Vst3_kInternalError;
    return r;
}
