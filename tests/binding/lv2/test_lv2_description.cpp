// The bundle's description as lilv reads it (lv2info) and as written (sordi), against the
// parameter table and the project version: the ports, their names, ranges and defaults, the
// class, the version.
#include "params/parameters.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace
{

// Runs a shell command and returns its standard output. A pipe that cannot be opened or an exit
// status other than 0 fails the test, yet the text read so far is still returned, so callers go on
// and compare it.
std::string output(const std::string& command)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        ADD_FAILURE() << "cannot run " << command;
        return text;
    }
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
    {
        text.append(buf, n);
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return text;
}

std::string trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    const size_t b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::string ascii(const char16_t* s)
{
    std::string out;
    for (; *s != 0; ++s)
    {
        // The cast keeps the low byte, which is the whole character for the table's ASCII texts.
        out += static_cast<char>(*s);
    }
    return out;
}

// lv2info's "Port N:" blocks: field name -> value; the types, in the order lv2info gives them,
// joined by spaces.
std::map<int, std::map<std::string, std::string>> ports(const std::string& info,
                                                        std::map<std::string, std::string>* top)
{
    std::map<int, std::map<std::string, std::string>> result;
    std::istringstream lines(info);
    std::string line;
    // Stays -1 until the first port heading; fields read before it go to *top, later ones to the
    // port last named.
    int port = -1;
    while (std::getline(lines, line))
    {
        const std::string t = trim(line);
        if (t.rfind("Port ", 0) == 0 && t.back() == ':')
        {
            port = std::stoi(t.substr(5));
            // Makes the entry even if no field follows, so the size of the result counts the ports
            // that have a heading.
            result[port];
            continue;
        }
        // A further line of a list (the port's types): URIs only.
        if (port >= 0 && t.rfind("http://", 0) == 0)
        {
            result[port]["Type"] += " " + t;
            continue;
        }
        const size_t colon = t.find(':');
        // A field needs a blank behind its first colon: "Name: in" is one, while a URI (colon,
        // then slash) and a heading that ends in its colon are passed over.
        if (colon == std::string::npos || colon + 1 >= t.size() || t[colon + 1] != ' ')
        {
            continue;
        }
        const std::string key = t.substr(0, colon);
        const std::string value = trim(t.substr(colon + 1));
        auto& fields = port < 0 ? *top : result[port];
        // emplace keeps the first value when a key comes again.
        fields.emplace(key, value);
    }
    return result;
}

// The port's types as names in the core vocabulary.
std::set<std::string> types(const std::map<std::string, std::string>& port)
{
    std::set<std::string> names;
    std::istringstream list(port.count("Type") != 0 ? port.at("Type") : "");
    const std::string core = "http://lv2plug.in/ns/lv2core#";
    for (std::string uri; list >> uri;)
    {
        // A core type is cut to its bare name, such as "AudioPort"; a type from another vocabulary
        // stays whole and so cannot pass for a core one.
        names.insert(uri.rfind(core, 0) == 0 ? uri.substr(core.size()) : uri);
    }
    return names;
}

const std::string kUri = "https://quintare.example/plugins/vardane-overdrive";

TEST(Lv2Description, Lv2infoListsThePortsAsTheParameterTableHasThem)
{
    // LV2_PATH is set for this one command, so lilv looks only in the test's bundle directory and
    // the system one.
    const std::string info =
        output("LV2_PATH='" VD_LV2_PATH ":/usr/lib/lv2' '" VD_LV2INFO "' " + kUri);
    std::map<std::string, std::string> top;
    const auto found = ports(info, &top);
    EXPECT_EQ(top["Name"], "Vardane overdrive example");
    EXPECT_EQ(top["Class"], "Distortion Plugin");
    EXPECT_EQ(top["Author"], "Quintare");
    EXPECT_EQ(top["Has latency"], "no");
    // Two audio ports and one port per parameter, 5 in all. A wrong count ends the test here,
    // before at() below can throw on a port that is not there.
    ASSERT_EQ(found.size(), 2 + PARAMETER_COUNT) << info;

    const auto& in = found.at(0);
    const auto& out = found.at(1);
    EXPECT_EQ(in.at("Symbol"), "in");
    EXPECT_EQ(out.at("Symbol"), "out");
    EXPECT_EQ(types(in), (std::set<std::string>{"AudioPort", "InputPort"}));
    EXPECT_EQ(types(out), (std::set<std::string>{"AudioPort", "OutputPort"}));

    for (size_t info_pos = 0; info_pos < PARAMETER_COUNT; ++info_pos)
    {
        const size_t d = parameterInfoToDataIndex[info_pos];
        const parameterData& data = parameterInData[d];
        // Ports 0 and 1 are the audio pair, so data index 1 is port 3. The descriptions go by info
        // position, hence the lookup above.
        const auto& port = found.at(static_cast<int>(2 + d));
        const std::string title = ascii(parameterDescriptions[info_pos].title);
        SCOPED_TRACE(title);
        std::string symbol = title;
        for (char& c : symbol)
        {
            // 'D' is 68, and 68 - 65 + 97 = 100 is 'd', so "Drive" must have the symbol "drive".
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        EXPECT_EQ(types(port), (std::set<std::string>{"ControlPort", "InputPort"}));
        EXPECT_EQ(port.at("Name"), title);
        EXPECT_EQ(port.at("Symbol"), symbol);
        EXPECT_EQ(std::stod(port.at("Minimum")), data.min);
        EXPECT_EQ(std::stod(port.at("Maximum")), data.max);
        EXPECT_EQ(std::stod(port.at("Default")), data.def);
        EXPECT_EQ(ascii(parameterDescriptions[info_pos].units), "%");
    }
}

TEST(Lv2Description, VersionUnitsAndFeaturesAsWritten)
{
    // sordi writes each statement with full URIs, so a fixed text of subject, predicate and object
    // can be searched for, whatever prefixes the Turtle source uses.
    const std::string triples =
        output("'" VD_SORDI "' '" VD_LV2_PATH "/vd_overdrive_demo.lv2/vd_overdrive_demo.ttl'");
    const std::string plugin = "<" + kUri + "> ";
    const std::string core = "<http://lv2plug.in/ns/lv2core#";
    // The closing quote ends the number, so a minor version 1 does not match "12"; the datatype
    // behind ^^ is left open.
    EXPECT_NE(triples.find(plugin + core + "minorVersion> \"" VD_VERSION_MINOR "\"^^"),
              std::string::npos)
        << triples;
    EXPECT_NE(triples.find(plugin + core + "microVersion> \"" VD_VERSION_PATCH "\"^^"),
              std::string::npos);
    EXPECT_NE(triples.find(plugin + core + "optionalFeature> " + core + "hardRTCapable>"),
              std::string::npos);
    EXPECT_NE(triples.find(plugin + "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type> " + core +
                           "DistortionPlugin>"),
              std::string::npos);
    // Every control port in percent; no latency port.
    size_t units = 0;
    // Stepping one character past the start of a match makes the next find go on to the following
    // one instead of returning the same one again.
    for (size_t at = 0; (at = triples.find("<http://lv2plug.in/ns/extensions/units#unit> "
                                           "<http://lv2plug.in/ns/extensions/units#pc>",
                                           at)) != std::string::npos;
         ++at)
    {
        ++units;
    }
    EXPECT_EQ(units, PARAMETER_COUNT);
    EXPECT_EQ(triples.find("reportsLatency"), std::string::npos);
}

} // namespace
