// The parts of the LV2 bundle's description that come from the parameter and preset tables,
// as Turtle text: the control ports of the plug-in description, the presets file and the
// presets' entries in the manifest. vdlv2ttl (the build step) puts them into the description
// templates; the tests feed the same functions tables of their own.
//
// Each function returns false, with the reason in *error, when the table holds what LV2
// cannot say or what would make two ports or two presets alike: a key that is not a port
// symbol or is taken twice, a text that is not printable ASCII, a unit without an LV2 unit, a
// range that is not finite or not ordered, two preset names that give one URI.
#pragma once

#include "params/factory_presets.h"
#include "params/parameters.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A view of a parameter table: the descriptions by info position, the records by data index.
struct lv2ParameterTable
{
    const parameterDescription* descriptions;
    const parameterData* data;
    const size_t* infoToData;
    size_t count;
};

// The table the plug-in is built with.
lv2ParameterTable lv2BuiltParameterTable();

// The control ports, one per parameter in data order from port index firstIndex, as the
// objects of an lv2:port list: "[ ... ] , [ ... ]" (tab-indented one level below the plug-in).
bool lv2WriteControlPorts(const lv2ParameterTable& table,
                          uint32_t firstIndex,
                          std::string* out,
                          std::string* error);

// The preset's URI below the plug-in's: URI/presets/ and the name in lower case, each run of
// other characters than letters and digits one '-' ("Edge of breakup" -> .../edge-of-breakup).
// Empty for a name without a letter or digit.
std::string lv2PresetUri(const std::string& pluginUri, const char* name);

// The presets file: one pset:Preset per preset, its label and the value of every control port
// by symbol.
bool lv2WritePresets(const lv2ParameterTable& table,
                     const factoryPreset* presets,
                     size_t count,
                     const std::string& pluginUri,
                     std::string* out,
                     std::string* error);

// The manifest's entries for the same presets: each one's type, plug-in and the file that
// describes it (presetsFile, relative to the bundle).
bool lv2WritePresetEntries(const factoryPreset* presets,
                           size_t count,
                           const std::string& pluginUri,
                           const std::string& presetsFile,
                           std::string* out,
                           std::string* error);
