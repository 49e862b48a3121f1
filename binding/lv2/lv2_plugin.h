// The LV2 binding: one plug-in, the engine behind a descriptor of plain function pointers.
//
// Ports, by index: 0 audio in, 1 audio out, 2 Drive, 3 Tone, 4 Volume (plain values 0 to 100,
// in the parameter table's data order). Every control value goes through parameterSnapAndClamp
// before it reaches the engine; a NaN or infinite value is not taken and the last good value
// stays. The first run after instantiate or activate applies the control values and then resets
// the engine, so that they are in force from the first output sample; later runs hand changed
// values to the engine as new targets, which it glides to.
//
// run never allocates, locks or calls the system; it runs with denormals flushed
// (engine/fpmode.h) and puts the caller's mode back on return. A missing audio port: with no
// input, the output (if any) gets zeros; with no output, nothing is read or written. Either way
// the engine does not advance. A missing control port leaves its value as it was.
#pragma once

#include "engine/plugin.h"
#include "params/parameters.h"

#include <cstdint>
#include <lv2/core/lv2.h>

#define LV2_OVERDRIVE_URI "https://quintare.example/plugins/vardane-overdrive"

inline constexpr uint32_t LV2_PORT_AUDIO_IN = 0;
inline constexpr uint32_t LV2_PORT_AUDIO_OUT = 1;
inline constexpr uint32_t LV2_PORT_FIRST_CONTROL = 2;
inline constexpr uint32_t LV2_PORT_COUNT = LV2_PORT_FIRST_CONTROL + PARAMETER_COUNT;

struct lv2Instance
{
    plugin engine;
    const float* audioIn;
    float* audioOut;
    const float* controls[PARAMETER_COUNT]; // by data index
    float values[PARAMETER_COUNT];          // the values the engine has, by data index
    float sampleRate;
    uint8_t fresh; // the next run applies the controls and resets the engine
    const float* inputs[1];
    float* outputs[1];
};

// The descriptor lv2_descriptor hands out for index 0.
extern const LV2_Descriptor lv2OverdriveDescriptor;
