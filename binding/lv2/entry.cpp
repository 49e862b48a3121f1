// The one symbol the LV2 module exports.
#include "binding/lv2/lv2_plugin.h"

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &lv2OverdriveDescriptor : nullptr;
}
