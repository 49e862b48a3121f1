// The parameter table as VST 3 records: what getParameterInfo copies out, built at compile time
// from the format-neutral descriptions of the parameter layer.
#pragma once

#include "binding/vst3/vst3.h"
#include "params/parameters.h"

// By info position.
extern const Vst3_ParameterInfo parameterInfo[PARAMETER_COUNT];
