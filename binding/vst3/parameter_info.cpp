#include "binding/vst3/parameter_info.h"

#include <cstddef>

namespace
{

// A 0-terminated text into a String128, zero-filled behind it.
constexpr void copyText(const char16_t* text, Vst3_String128 out)
{
    size_t i = 0;
    for (; text[i] != 0 && i + 1 < 128; ++i)
    {
        out[i] = text[i];
    }
    for (; i < 128; ++i)
    {
        out[i] = 0;
    }
}

constexpr Vst3_ParameterInfo infoOf(const parameterDescription& d)
{
    Vst3_ParameterInfo info{};
    info.id = d.id;
    copyText(d.title, info.title);
    copyText(d.shortTitle, info.shortTitle);
    copyText(d.units, info.units);
    info.stepCount = 0; // continuous
    info.defaultNormalizedValue = d.defaultNormalized;
    info.unitId = Vst3_kRootUnitId;
    info.flags = d.automatable ? Vst3_ParameterInfo_kCanAutomate : 0;
    return info;
}

} // namespace

// Constant-initialised: no code runs at load to fill it.
constinit const Vst3_ParameterInfo parameterInfo[PARAMETER_COUNT] = {
    infoOf(parameterDescriptions[0]),
    infoOf(parameterDescriptions[1]),
    infoOf(parameterDescriptions[2]),
};
