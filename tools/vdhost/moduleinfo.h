// tools/vdhost/moduleinfo.h: the moduleinfo.json of a loaded module, from its factory's answers.
//
// The file sits at Contents/Resources/moduleinfo.json of a bundle and repeats the factory data
// so that a host can list the classes without loading the binary. Keys and order: "Name" (the
// bundle's name), "Version" (the first class's), "Factory Info" (vendor, URL, e-mail, flags),
// "Classes" (for each: CID as 32 hex digits, category, name, vendor, version, SDK version, the
// '|' parts of the sub-categories, class flags, cardinality, snapshots) and "Compatibility".
// Class texts come from the richest record the factory offers (PClassInfoW first), as vdhost
// reads them; a class whose vendor is empty gets the factory's vendor, as hosts show it.
// Plain JSON, which is also JSON5.
#pragma once

#include "tools/vdhost/host.h"

#include <nlohmann/json.hpp>
#include <string>

namespace vdhost
{

// nlohmann's JSON (nlohmann-json3-dev), its objects keeping their keys in the order written.
using Json = nlohmann::ordered_json;

// `value` as the tools write JSON: two-space indents and a final newline. Bytes of a text that
// are not UTF-8 (a module's texts are not checked) become U+FFFD, so that the file stays JSON.
std::string jsonText(const Json& value);

std::string moduleInfoJson(const Module& module);

} // namespace vdhost
