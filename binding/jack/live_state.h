// vdlive's settings file: the 12-byte state image of the plug-ins (params/state.h), kept in
// $XDG_STATE_HOME/vd-overdrive/live.state ($HOME/.local/state/... when XDG_STATE_HOME is unset
// or not an absolute path). Written through a temporary file in the same folder, flushed to
// the disk, then renamed over the old one, so that a crash or a power cut at any moment leaves
// the old file or the new one, never a mix. Never called from the process thread.
#pragma once

#include "params/parameters.h"

#include <string>

// The file's path from the environment; empty when neither variable gives a folder.
std::string liveStatePath();

enum class liveStateRead
{
    loaded, // values hold the file's values
    absent, // no file: values untouched
    bad,    // not a state image, or unreadable: values untouched, the file renamed aside
};

// Reads the file. For a bad file *message is the one line to print (what was wrong, and where
// the file went).
liveStateRead
liveStateLoad(const std::string& path, float values[PARAMETER_COUNT], std::string* message);

// Writes the values; false with *message on failure (the old file, if any, stays as it was).
// Makes the folder when it is missing.
bool liveStateSave(const std::string& path,
                   const float values[PARAMETER_COUNT],
                   std::string* message);
