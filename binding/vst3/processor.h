// The processor component: the record that the factory creates for the processor class and
// the three interface tables it offers (IComponent with IPluginBase, IAudioProcessor,
// IProcessContextRequirements). One mono audio input, one mono audio output, 32-bit samples;
// the engine is held inline.
#pragma once

#include "binding/vst3/vst3.h"
#include "engine/plugin.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Fields in this order; the host sees only the three table pointers, whose addresses are the
// interface pointers. The factory clears the whole record and sets the table pointers and
// refCount; initialize sets the rest. Every operation that depends on initialize's work checks
// `initialized` and refuses (or, for process, gives silence) without it.
struct pluginInstance
{
    const Vst3_IComponentVtbl* vtblIComponent; // the record's address: IComponent, FUnknown
    const Vst3_IAudioProcessorVtbl* vtblIAudioProcessor;
    const Vst3_IProcessContextRequirementsVtbl* vtblIProcessContextRequirements;
    uint32_t refCount;      // shared by all three interfaces; atomic (refcount.h)
    Vst3_FUnknown* context; // host context from initialize, never called or counted; null
                            // while not initialized
    uint8_t initialized;    // between initialize and terminate (a host may pass a null context)
    struct plugin plugin;   // the engine
    float sampleRate;       // Hz, the host's rate from setupProcessing, rounded to float
    float paramValues[PLUGIN_PARAMETER_COUNT];       // plain values as the audio thread knows
                                                     // them, data order
    float paramValuesShared[PLUGIN_PARAMETER_COUNT]; // what state save and load exchange;
                                                     // guarded by shareLock
    uint8_t shareLock;         // 0 free, 1 taken; only touched by atomic exchanges
    uint8_t engineInSync;      // shared copy, audio copy and engine agree
    uint8_t stateLoaded;       // shared copy holds a loaded state not yet taken by the engine
    float* inputs[1];          // the block's input channel, copied from the host's buffers
    float* outputs[1];         // the block's output channel
    uint8_t processingEnabled; // fixed at activation: both buses were active
    uint8_t inputBusActive;    // as last given to activateBus
    uint8_t outputBusActive;
};

static_assert(std::is_standard_layout_v<pluginInstance> &&
                  std::is_trivially_copyable_v<pluginInstance>,
              "the record is plain data, allocated by malloc and reached through field offsets");
static_assert(alignof(pluginInstance) <= alignof(std::max_align_t), "malloc alignment");

extern const Vst3_IComponentVtbl pluginVtblIComponent;
extern const Vst3_IAudioProcessorVtbl pluginVtblIAudioProcessor;
extern const Vst3_IProcessContextRequirementsVtbl pluginVtblIProcessContextRequirements;

// Default host rate until setupProcessing gives one (hosts always send it before activation).
inline constexpr float PLUGIN_DEFAULT_SAMPLE_RATE = 44100.0f;
