/*
 * Turns the factory data already read into a Module into the text of its moduleinfo.json.
 * moduleInfoJson builds one ordered JSON tree from module.info and module.classes, with splitBars
 * and field preparing the texts that need work, and hands the tree to jsonText for printing. It
 * reads only what the Module has stored and creates no plug-in instance.
 */
#include "tools/vdhost/moduleinfo.h"

#include <cstring>
#include <vector>

namespace vdhost
{

namespace
{

// An empty text gives no parts, so the JSON shows an empty array and not one empty string.
// Otherwise there is one part more than there are bars: "Fx|Distortion" gives "Fx" and
// "Distortion", and "Fx|" gives "Fx" and an empty part.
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

// The factory's texts are fixed-size char arrays; strnlen keeps the read inside the array when a
// module fills it without a final 0.
std::string field(const char* text, size_t size)
{
    return std::string(text, strnlen(text, size));
}

} // namespace

std::string jsonText(const Json& value)
{
    return value.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string moduleInfoJson(const Module& module)
{
    const Vst3_PFactoryInfo& f = module.info;
    const std::string factoryVendor = field(f.vendor, sizeof f.vendor);
    Json classes = Json::array();
    for (const ClassEntry& c : module.classes)
    {
        classes.push_back({
            {"CID", cidText(c.cid)},
            {"Category", c.category},
            {"Name", c.name},
            // A host takes the factory's vendor for a class that names none, and the tools that
            // check a description against the module do the same: write what the host will show.
            {"Vendor", c.vendor.empty() ? factoryVendor : c.vendor},
            {"Version", c.version},
            {"SDKVersion", c.sdkVersion},
            {"Sub Categories", splitBars(c.subCategories)},
            {"Class Flags", c.classFlags},
            {"Cardinality", c.cardinality},
            {"Snapshots", Json::array()},
        });
    }
    // front() needs a class, so a module without classes gets an empty version.
    const Json info = {
        {"Name", module.name},
        {"Version", module.classes.empty() ? std::string() : module.classes.front().version},
        {"Factory Info",
         {
             {"Vendor", factoryVendor},
             {"URL", field(f.url, sizeof f.url)},
             {"E-Mail", field(f.email, sizeof f.email)},
             {"Flags",
              {
                  {"Unicode", (f.flags & Vst3_PFactoryInfo_kUnicode) != 0},
                  {"Classes Discardable", (f.flags & Vst3_PFactoryInfo_kClassesDiscardable) != 0},
                  {"Component Non Discardable",
                   (f.flags & Vst3_PFactoryInfo_kComponentNonDiscardable) != 0},
              }},
         }},
        {"Classes", classes},
        {"Compatibility", Json::array()},
    };
    return jsonText(info);
}

} // namespace vdhost
