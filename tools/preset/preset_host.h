// tools/preset/preset_host.h: preset files between the tools and a loaded plug-in (with
// tools/vdhost/host.h): reading one for a class, with every fault reported through die() as
// "PATH: FAULT: DETAIL" and the fault's exit code, and writing one of a plug-in's state.
#pragma once

#include "tools/preset/preset.h"
#include "tools/vdhost/host.h"

#include <string>
#include <vector>

namespace vdpreset
{

// A preset file in memory and what parse() found in it.
struct LoadedPreset
{
    std::vector<uint8_t> bytes;
    Preset preset;
};

// The file's bytes; dies with missingFile when there is none and failure when unreadable.
std::vector<uint8_t> readFile(const std::string& path);

// Reads and checks `path`; with `classId` (32 characters) it must be that class's preset, and
// for our class its "Comp" chunk must have our state's length. Dies on every fault.
void loadPreset(const std::string& path, const char* classId, LoadedPreset* out);

// "PATH: FAULT: DETAIL", exit code of the fault.
[[noreturn]] void dieOf(const std::string& path, Fault fault, const char* detail);

// Prints the one-line warning for a second "Comp" chunk, when there is one; true if so.
bool warnIfTwoComps(const std::string& path, const LoadedPreset& loaded);

// The "Comp" chunk's bytes.
std::vector<uint8_t> componentState(const LoadedPreset& loaded);

// Writes `state` of the plug-in class `cls` as a preset named `name` to `path` (atomically).
void writePreset(const std::string& path,
                 const vdhost::ClassEntry& cls,
                 const std::vector<uint8_t>& state,
                 const std::string& name);

// The file name without folder and extension: the default name of a preset.
std::string stemOf(const std::string& path);

} // namespace vdpreset
