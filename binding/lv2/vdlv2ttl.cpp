// vdlv2ttl: the build step that writes the LV2 bundle's description from the tables the
// plug-in is built with.
//
//   vdlv2ttl URI PLUGIN_TEMPLATE PLUGIN_TTL MANIFEST_TEMPLATE MANIFEST_TTL PRESETS_TTL
//
// PLUGIN_TTL is PLUGIN_TEMPLATE with its line's @VD_LV2_CONTROL_PORTS@ replaced by the control
// ports (the parameter table); MANIFEST_TTL is MANIFEST_TEMPLATE with @VD_LV2_PRESET_ENTRIES@
// replaced by the presets' entries; PRESETS_TTL holds the factory presets (the preset table,
// generated from the list the .vstpreset files are written from). The templates are the
// sources' *.ttl.in as CMake configured them (URI, version, file names). Each file is written
// beside its name and renamed into place, so that an interrupted build leaves none half
// written. Exit 0 on success, 1 with one line on stderr otherwise.
#include "binding/lv2/lv2_description.h"
#include "binding/lv2/lv2_plugin.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

int die(const std::string& why)
{
    std::fprintf(stderr, "vdlv2ttl: %s\n", why.c_str());
    return 1;
}

bool readFile(const std::string& path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        return false;
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    *text = buf.str();
    return !in.bad();
}

bool writeFile(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !(out << text) || !out.flush())
        {
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// The template with its one marker replaced, or false when it holds the marker not once.
bool fill(std::string* text, const std::string& marker, const std::string& with)
{
    const size_t at = text->find(marker);
    if (at == std::string::npos || text->find(marker, at + 1) != std::string::npos)
    {
        return false;
    }
    text->replace(at, marker.size(), with);
    return true;
}

std::string fileName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7)
    {
        return die("usage: vdlv2ttl URI PLUGIN_TEMPLATE PLUGIN_TTL MANIFEST_TEMPLATE "
                   "MANIFEST_TTL PRESETS_TTL");
    }
    const std::string uri = argv[1];
    const lv2ParameterTable table = lv2BuiltParameterTable();
    std::string error;

    std::string plugin;
    std::string ports;
    if (!readFile(argv[2], &plugin))
    {
        return die(std::string("cannot read ") + argv[2]);
    }
    if (!lv2WriteControlPorts(table, LV2_PORT_FIRST_CONTROL, &ports, &error))
    {
        return die("the parameter table: " + error);
    }
    if (!fill(&plugin, "@VD_LV2_CONTROL_PORTS@", ports))
    {
        return die(std::string(argv[2]) + " does not hold @VD_LV2_CONTROL_PORTS@ once");
    }

    std::string manifest;
    std::string entries;
    if (!readFile(argv[4], &manifest))
    {
        return die(std::string("cannot read ") + argv[4]);
    }
    if (!lv2WritePresetEntries(factoryPresets, FACTORY_PRESET_COUNT, uri, fileName(argv[6]),
                               &entries, &error))
    {
        return die("the factory presets: " + error);
    }
    if (!fill(&manifest, "@VD_LV2_PRESET_ENTRIES@", entries))
    {
        return die(std::string(argv[4]) + " does not hold @VD_LV2_PRESET_ENTRIES@ once");
    }

    std::string presets;
    if (!lv2WritePresets(table, factoryPresets, FACTORY_PRESET_COUNT, uri, &presets, &error))
    {
        return die("the factory presets: " + error);
    }

    for (const auto& [path, text] : {std::pair<const char*, const std::string&>{argv[3], plugin},
                                     {argv[5], manifest},
                                     {argv[6], presets}})
    {
        if (!writeFile(path, text))
        {
            return die(std::string("cannot write ") + path);
        }
    }
    return 0;
}
