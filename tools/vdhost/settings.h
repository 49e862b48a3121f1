// tools/vdhost/settings.h: parameter values as the tools take them on the command line
// (--set NAME=VALUE, automation files), turned into normalized values through the plug-in's
// own controller. Every refusal ends the program through die() with its exit code.
#pragma once

#include "tools/vdhost/host.h"

#include <string>

namespace vdhost
{

struct Setting
{
    Vst3_ParamID id;
    double normalized;
};

// `s` without leading and trailing blanks.
std::string trim(const std::string& s);

// NAME and VALUE apart, as an automation file gives them; `where` prefixes messages. NAME is
// the parameter's title, short title or id; VALUE is in its own units (60, 60%), normalized
// with a trailing n (0.6n), or a text the plug-in shows for a value.
Setting resolveSetting(const Plugin& plugin,
                       const std::string& name,
                       const std::string& valueText,
                       const std::string& where);

// "NAME=VALUE", as --set gives it.
Setting resolveSet(const Plugin& plugin, const std::string& arg);

} // namespace vdhost
