// The header as the other platform sees it: VST3_COM_COMPATIBLE is forced to the value the
// target would not pick, before the include.
#if defined(_WIN32)
#define VST3_COM_COMPATIBLE 0
#else
#define VST3_COM_COMPATIBLE 1
#endif

#include "tests/binding/vst3/abi_other_platform.h"

#include "binding/vst3/vst3.h"

namespace vd_test
{

AbiView other_platform_view()
{
    static constexpr Vst3_TUID kFUnknown = VST3_IID_FUnknown;
    static constexpr Vst3_TUID kComponent = VST3_IID_IComponent;
    static constexpr Vst3_TUID kAudioProcessor = VST3_IID_IAudioProcessor;
    return AbiView{
        .com_compatible = VST3_COM_COMPATIBLE,
        .results = {.no_interface = Vst3_kNoInterface,
                    .result_ok = Vst3_kResultOk,
                    .result_true = Vst3_kResultTrue,
                    .result_false = Vst3_kResultFalse,
                    .invalid_argument = Vst3_kInvalidArgument,
                    .not_implemented = Vst3_kNotImplemented,
                    .internal_error = Vst3_kInternalError,
                    .not_initialized = Vst3_kNotInitialized,
                    .out_of_memory = Vst3_kOutOfMemory},
        .funknown = id_bytes(kFUnknown),
        .component = id_bytes(kComponent),
        .audio_processor = id_bytes(kAudioProcessor),
    };
}

} // namespace vd_test
