/*
 * Turns the factory data held in a loaded Module into one JSON document and returns it as text.
 * The calls run in output order because the writer only appends, so moving a line moves its key in
 * the result. The module is only read.
 */
#include "tools/vdhost/moduleinfo.h"

#include "tools/vdhost/json.h"

#include <cstring>
#include <vector>

namespace vdhost
{

namespace
{

// "Fx|Distortion" has its bar at 2, so the parts are "Fx" and, from 3 on, "Distortion". Empty
// input gives no parts, while "Fx|" gives "Fx" and an empty one.
std::vector<std::string> splitBars(const std::string& s)
{
    std::vector<std::string> parts;
    if (s.empty())
    {
        return parts;
    }
    size_t start = 0;
    for (;;)
    {
        const size_t bar = s.find('|', start);
        parts.push_back(
            s.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
        {
            return parts;
        }
        start = bar + 1;
    }
}

// The size bound matters when text fills its array and leaves no terminator.
std::string field(const char* text, size_t size)
{
    return std::string(text, strnlen(text, size));
}

} // namespace

std::string moduleInfoJson(const Module& module)
{
    const Vst3_PFactoryInfo& f = module.info;
    JsonWriter j;
    j.beginObject();
    j.field("Name", module.name);
    // front() needs at least one class, so a module without classes gets an empty version.
    j.field("Version", module.classes.empty() ? std::string() : module.classes.front().version);
    j.key("Factory Info");
    j.beginObject();
    j.field("Vendor", field(f.vendor, sizeof f.vendor));
    j.field("URL", field(f.url, sizeof f.url));
    j.field("E-Mail", field(f.email, sizeof f.email));
    j.key("Flags");
    j.beginObject();
    // The comparison yields a bool, which selects the overload that prints true or false.
    j.field("Unicode", (f.flags & Vst3_PFactoryInfo_kUnicode) != 0);
    j.field("Classes Discardable", (f.flags & Vst3_PFactoryInfo_kClassesDiscardable) != 0);
    j.field("Component Non Discardable",
            (f.flags & Vst3_PFactoryInfo_kComponentNonDiscardable) != 0);
    j.endObject();
    j.endObject();
    j.key("Classes");
    j.beginArray();
    for (const ClassEntry& c : module.classes)
    {
        j.beginObject();
        j.field("CID", cidText(c.cid));
        j.field("Category", c.category);
        j.field("Name", c.name);
        // A host takes the factory's vendor for a class that names none, and the tools that
        // check a description against the module do the same: write what the host will show.
        j.field("Vendor", c.vendor.empty() ? field(f.vendor, sizeof f.vendor) : c.vendor);
        j.field("Version", c.version);
        j.field("SDKVersion", c.sdkVersion);
        j.key("Sub Categories");
        j.beginArray();
        for (const std::string& part : splitBars(c.subCategories))
        {
            j.value(part);
        }
        j.endArray();
        // The cast picks the int64_t overload; a plain uint32_t converts equally well to bool,
        // int64_t or double, so the call would be ambiguous.
        j.field("Class Flags", static_cast<int64_t>(c.classFlags));
        j.field("Cardinality", static_cast<int64_t>(c.cardinality));
        // ClassEntry carries no snapshot data, so this array is always empty.
        j.key("Snapshots");
        j.beginArray();
        j.endArray();
        j.endObject();
    }
    j.endArray();
    j.key("Compatibility");
    j.beginArray();
    j.endArray();
    // Closing the outermost object also appends the final line break, so the text is complete only
    // after this call.
    j.endObject();
    return j.text();
}

} // namespace vdhost
