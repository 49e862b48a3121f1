// The edit controller as the factory sees it.
#pragma once

#include "binding/vst3/vst3.h"

// Creates one controller record for the interface iid (FUnknown, IPluginBase or
// IEditController) and stores its IEditController pointer in *obj, with a count of 1 that the
// caller owns. Any other iid: kNoInterface, *obj untouched. kOutOfMemory when the record
// cannot be allocated, *obj untouched.
Vst3_tresult controllerCreateInstance(const Vst3_TUID iid, void** obj);
