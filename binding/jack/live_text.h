// The texts that vdlive shows and reads: parameter names, the value text that hosts show for
// the plug-in, and the values typed on the command line or at the keyboard.
#pragma once

#include "params/parameters.h"

#include <string>

// Data index of a parameter by name (Drive, Tone, Volume; any case), or PARAMETER_COUNT.
size_t liveParameterByName(const std::string& name);

// "Drive", "Tone", "Volume".
const char* liveParameterName(size_t dataIndex);

// The value text a host shows, with its unit: "50.00 %".
std::string liveValueText(float plain);

// A typed plain value ("42", "42.5", "42 %"): the number as the plug-ins read typed text,
// snapped and clamped into the parameter's range; false when the text holds no number.
bool liveParseValue(size_t dataIndex, const std::string& text, float* value);
