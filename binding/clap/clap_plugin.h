// The CLAP binding: one plug-in, the engine behind the interface's plain tables.
//
// The instance record holds the engine by value; the host sees its first field, a Clap_Plugin
// whose plugin_data points back at the record. create_plugin sets everything the engine needs
// (plugin_init, the defaults), so that a host that never calls init, or ignores its answer
// (some scanners do), still gets a working instance; init only caches the host's extensions.
//
// Values. Every value from outside (an event, a state, a preset) is snapped and clamped by the
// parameter table before it is kept; a NaN or infinite one is not taken and the last good value
// stays. The engine gets the effective value: the kept value plus the modulation the host
// sends (param_mod), snapped and clamped again; a modulation never changes the kept value, and
// it ends at reset, at activation and when the host sends 0.
//
// Events apply at their sample time: process cuts the block at each event that changes what
// the engine has, and hands the engine the pieces, so that a value drawn at frame 100 glides
// from frame 100. With every event at frame 0 the engine gets the calls the VST 3 module makes
// for the same values as points at offset 0: the same bits.
//
// Threads. The audio thread owns `values`, `mods` and `applied`. The main thread (state save
// and load, preset load, get_value, flush while inactive) meets it only in `shared`, guarded by
// the one-byte spin lock `shareLock`: the main thread spins for it (yielding), the audio thread
// only tries it, at most twice per process call and only when something is due, and never
// waits. A load (or an inactive flush) sets `loadPending`; the audio thread takes it at its next
// successful try and hands all three values to the engine, which glides to them. The audio
// thread's own changes reach `shared` at its next successful try (`publishPending`). process
// never allocates, locks or calls the system; it runs with denormals flushed (engine/fpmode.h).
#pragma once

#include "binding/clap/clap.h"
#include "engine/plugin.h"
#include "params/parameters.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

inline constexpr const char* CLAP_OVERDRIVE_ID = "example.quintare.vardane-overdrive";

struct clapInstance
{
    Clap_Plugin plugin;    // what the host sees; first, so that its address is the record's
    const Clap_Host* host; // valid until destroy returns; may be null (never called then)
    // Host extensions, cached by init; null when the host does not offer them.
    const Clap_HostLog* hostLog;
    const Clap_HostThreadCheck* hostThreadCheck;
    const Clap_HostParams* hostParams;
    const Clap_HostPresetLoad* hostPresetLoad;
    struct plugin engine;
    float sampleRate;       // Hz, from the last accepted activate
    uint8_t active;         // between a successful activate and deactivate; main thread writes
    uint8_t processing;     // between start_processing and stop_processing
    uint8_t renderMode;     // CLAP_RENDER_*: accepted, and changes nothing in the output
    uint8_t publishPending; // audio thread: `values` changed since `shared` last took them
    uint8_t shareLock;      // 0 free, 1 taken; only touched by atomic exchanges
    uint8_t loadPending;    // `shared` holds values the audio thread has not taken yet
    float values[PARAMETER_COUNT];  // kept plain values (audio thread), data order
    double mods[PARAMETER_COUNT];   // modulation amounts (audio thread), data order
    float applied[PARAMETER_COUNT]; // effective values the engine has, data order
    float shared[PARAMETER_COUNT];  // guarded by shareLock: what save, get_value see
    const float* inputs[1];         // the current piece's input channel
    float* outputs[1];              // the current piece's output channel
};

static_assert(std::is_standard_layout_v<clapInstance> && std::is_trivially_copyable_v<clapInstance>,
              "the record is plain data, allocated by malloc");
static_assert(offsetof(clapInstance, plugin) == 0, "the plug-in table pointer is the record's");

// The descriptor the factory lists (index 0).
extern const Clap_PluginDescriptor clapOverdriveDescriptor;

// A new instance for this host, or null when memory runs out. Calls nothing of the host.
const Clap_Plugin* clapCreatePlugin(const Clap_Host* host);

// The preset-discovery factory (binding/clap/presets.cpp).
extern const Clap_PresetDiscoveryFactory clapPresetDiscoveryFactory;
// The preset-load extension's table.
extern const Clap_PluginPresetLoad clapPresetLoad;

// Plain values (data order; snapped and clamped here) into the main thread's copy, for the
// audio thread to take as a whole: a state load, a preset. False, changing nothing, if one is
// NaN. The main thread, in any state.
bool clapLoadValues(clapInstance* p, const float values[PARAMETER_COUNT]);
