// The parameter table: what the host is told about Drive, Tone and Volume, how each value is
// bounded and stored, and the mappings between the host's normalized values (0 to 1) and the
// plain values (0 to 100) the plug-in keeps. Every path that stores a value from outside (the
// controller's setParamNormalized, the processor's change intake, both state loads) goes
// through parameterSnapAndClamp. Read-only tables; no locking needed from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t PARAMETER_COUNT = 3;
inline constexpr size_t PARAMETER_NOT_FOUND = SIZE_MAX;

// Bits of parameterData::flags.
inline constexpr uint32_t PARAMETER_FLAG_TWO_STATE = 1u;
inline constexpr uint32_t PARAMETER_FLAG_TWO_STATE_ALT = 2u; // same effect as bit 1
inline constexpr uint32_t PARAMETER_FLAG_INTEGER = 4u;       // ignored with a two-state bit
inline constexpr uint32_t PARAMETER_FLAG_LOG = 8u;

// Stable across versions: hosts store automation and saved settings by these ids.
inline constexpr uint32_t PARAMETER_ID_DRIVE = 0x74888acau;
inline constexpr uint32_t PARAMETER_ID_TONE = 0x4c2d6af2u;
inline constexpr uint32_t PARAMETER_ID_VOLUME = 0x06dc463au;

struct parameterData
{
    size_t index;    // info position, and the parameter number the engine takes
    double min;      // lowest plain value
    double max;      // highest plain value
    double def;      // plain default
    uint32_t flags;  // PARAMETER_FLAG_* bits
    double logRange; // ln(max / min) for a logarithmic parameter, else 0
};

// What a host is told of one parameter, whatever the plug-in format. Every text is ASCII.
struct parameterDescription
{
    uint32_t id;
    const char16_t* title;      // the name hosts show
    const char16_t* shortTitle; // for narrow displays
    const char16_t* units;      // shown behind the value text
    double defaultNormalized;   // the plain default mapped to 0..1
    bool automatable;
    const char* key;         // stable across versions, for hosts that store values by name:
                             // a letter, then lower-case letters, digits and '_'
    const char* description; // one sentence on what it does, for hosts that show one
};

// By info position: the order in which hosts list the parameters.
inline constexpr parameterDescription parameterDescriptions[PARAMETER_COUNT] = {
    {PARAMETER_ID_DRIVE, u"Drive", u"Drive", u"%", 0.0, true, "drive",
     "How hard the boost drives the soft clipper: more drive, more odd harmonics."},
    {PARAMETER_ID_TONE, u"Tone", u"Tone", u"%", 0.5, true, "tone",
     "The corner of the tone low-pass: 400 Hz at 0, 975 Hz at 50, 5 kHz at 100."},
    {PARAMETER_ID_VOLUME, u"Volume", u"Volume", u"%", 1.0, true, "volume",
     "The output level, on a cubic taper: silence at 0, unity gain at 100."},
};
// By data index: the order of every value array and of the state image.
extern const parameterData parameterInData[PARAMETER_COUNT];
// Info position -> data index.
extern const size_t parameterInfoToDataIndex[PARAMETER_COUNT];

// Info position of the parameter with this id, or PARAMETER_NOT_FOUND.
size_t parameterFind(uint32_t id);

// The record of a found parameter (info position from parameterFind).
const parameterData* parameterRecordAt(size_t infoPosition);

// Bare mappings: no clamping, no rounding (normalized 1.25 gives plain 125).
double parameterPlainFromNormalized(const parameterData* record, double normalized);
double parameterNormalizedFromPlain(const parameterData* record, double plain);

// The value that is stored: two-state snap or integer rounding by the flags, then the clamp to
// min..max. A NaN passes the clamp unchanged (callers that must not store one check first).
double parameterSnapAndClamp(const parameterData* record, double value);
