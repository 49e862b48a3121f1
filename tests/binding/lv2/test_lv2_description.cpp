// The bundle's description as lilv reads it (lv2info) and as written (sordi), against the
// tables it is generated from and the project version: the ports, their symbols, names, ranges
// and defaults, the class, the version, what the vocabularies give hosts to show (licence,
// maintainer, comments, port groups, project) and the factory presets.
#include "binding/lv2/lv2_description.h"
#include "params/factory_presets.h"
#include "params/parameters.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// Runs the command through the shell and returns its standard output. A non-zero exit is recorded
// as a failure, but the text still comes back so that the caller's checks can go on; error output
// is not captured.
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
    // For a line holding just a carriage return, a is 0 and b is npos, so the length b - a + 1
    // wraps to 0 and the result is empty, as it should be.
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Narrows unit by unit up to the terminating zero, so it suits titles and units written in ASCII.
std::string ascii(const char16_t* s)
{
    std::string out;
    for (; *s != 0; ++s)
    {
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
    // Until the first port heading the port is -1, and fields go to *top: name, class, author and
    // the like.
    int port = -1;
    while (std::getline(lines, line))
    {
        const std::string t = trim(line);
        // Must come before the field test, as a heading also holds a colon. For "Port 2:" stoi
        // reads the 2 and stops at the colon.
        if (t.rfind("Port ", 0) == 0 && t.back() == ':')
        {
            port = std::stoi(t.substr(5));
            // Creates the entry even if no field follows, so that the number of ports found is
            // right.
            result[port];
            continue;
        }
        // A further line of a list (the port's types): URIs only.
        if (port >= 0 && t.rfind("http://", 0) == 0)
        {
            // Appended with a space, which types() splits on. Without this branch the second type
            // of a port would be lost: the colon of a URI is followed by a slash, so the field
            // test below skips it.
            result[port]["Type"] += " " + t;
            continue;
        }
        const size_t colon = t.find(':');
        // A field needs a colon followed by a space. Section headings that end in a colon are
        // passed over.
        if (colon == std::string::npos || colon + 1 >= t.size() || t[colon + 1] != ' ')
        {
            continue;
        }
        const std::string key = t.substr(0, colon);
        const std::string value = trim(t.substr(colon + 1));
        auto& fields = port < 0 ? *top : result[port];
        // emplace keeps the first value when a key turns up twice in the same block.
        fields.emplace(key, value);
    }
    return result;
}

// The port's types as names in the core vocabulary.
std::set<std::string> types(const std::map<std::string, std::string>& port)
{
    std::set<std::string> names;
    // A port without types gives an empty set, which fails the comparison in the test; at() alone
    // would throw.
    std::istringstream list(port.count("Type") != 0 ? port.at("Type") : "");
    const std::string core = "http://lv2plug.in/ns/lv2core#";
    for (std::string uri; list >> uri;)
    {
        // A type outside the core vocabulary keeps its full URI, so an unexpected one can be read
        // in the failure message.
        names.insert(uri.rfind(core, 0) == 0 ? uri.substr(core.size()) : uri);
    }
    return names;
}

const std::string kUri = "https://quintare.example/plugins/vardane-overdrive";
const std::string kBundle = VD_LV2_PATH "/vd_overdrive_demo.lv2/";

// sordi's N-Triples: subject, predicate, object per line.
using triple = std::tuple<std::string, std::string, std::string>;

// Splits at the first two spaces, since in N-Triples neither subject nor predicate can hold one;
// spaces inside a literal stay in the object. Terms keep their brackets or quotes, so searches
// must use the same form.
std::vector<triple> parseTriples(const std::string& text)
{
    std::vector<triple> result;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t a = line.find(' ');
        const size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
        // Lines that are not a triple closed by " ." are skipped. The size test also keeps the
        // length below from wrapping: for <s> <p> "a b" . the line has 15 characters and b is 7,
        // so the object is 15 - 7 - 3 = 5 long, quotes included.
        if (b == std::string::npos || line.size() < b + 3 ||
            line.compare(line.size() - 2, 2, " .") != 0)
        {
            continue;
        }
        result.emplace_back(line.substr(0, a), line.substr(a + 1, b - a - 1),
                            line.substr(b + 1, line.size() - b - 3));
    }
    return result;
}

// Matches whole terms exactly and returns the objects in file order, with repeats kept, so that
// object() can notice a property stated twice.
std::vector<std::string> objects(const std::vector<triple>& triples,
                                 const std::string& subject,
                                 const std::string& predicate)
{
    std::vector<std::string> found;
    for (const auto& [s, p, o] : triples)
    {
        if (s == subject && p == predicate)
        {
            found.push_back(o);
        }
    }
    return found;
}

// The one object, or "" (with a failure) when there is none or more than one.
std::string
object(const std::vector<triple>& triples, const std::string& subject, const std::string& predicate)
{
    const std::vector<std::string> found = objects(triples, subject, predicate);
    EXPECT_EQ(found.size(), 1u) << subject << " " << predicate;
    // The empty result lets the test go on: used as a subject it finds nothing, and literal()
    // turns it into an empty text.
    return found.size() == 1 ? found[0] : std::string();
}

// A plain literal's text ("..." without a datatype) or the lexical form of a typed one.
std::string literal(const std::string& o)
{
    // A URI or a blank node is no literal and gives an empty text.
    if (o.size() < 2 || o[0] != '"')
    {
        return {};
    }
    // Reads from the opening quote to the next one, dropping a datatype or language mark behind
    // it. It expects texts without escaped quotes.
    return o.substr(1, o.find('"', 1) - 1);
}

// For comparisons where neither order nor repeats count, as with the types of a node.
std::set<std::string> set(const std::vector<std::string>& v)
{
    return {v.begin(), v.end()};
}

// These three are complete terms with their brackets, ready to compare with a parsed triple.
const std::string kRdfType = "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>";
const std::string kRdfsComment = "<http://www.w3.org/2000/01/rdf-schema#comment>";
const std::string kRdfsLabel = "<http://www.w3.org/2000/01/rdf-schema#label>";
// From here on bare namespaces, which must go through iri() with a local name to become a term.
const std::string kDoap = "http://usefulinc.com/ns/doap#";
const std::string kLv2 = "http://lv2plug.in/ns/lv2core#";
const std::string kPg = "http://lv2plug.in/ns/ext/port-groups#";
const std::string kPset = "http://lv2plug.in/ns/ext/presets#";

std::string angled(const std::string& uri)
{
    std::string s = "<";
    s += uri;
    s += '>';
    return s;
}

// The brackets go around namespace and name together: iri(kPset, "Preset") is the term for the
// preset class. A bare joined string would match no parsed triple.
std::string iri(const std::string& ns, const char* name)
{
    return angled(ns + name);
}

TEST(Lv2Description, Lv2infoListsThePortsAsTheParameterTableHasThem)
{
    // LV2_PATH replaces lilv's own search path, so the system folder has to be named too: the LV2
    // specifications live there, and with them the readable name of the class checked below.
    const std::string info =
        output("LV2_PATH='" VD_LV2_PATH ":/usr/lib/lv2' '" VD_LV2INFO "' " + kUri);
    std::map<std::string, std::string> top;
    const auto found = ports(info, &top);
    EXPECT_EQ(top["Name"], "Vardane overdrive example");
    EXPECT_EQ(top["Class"], "Distortion Plugin");
    EXPECT_EQ(top["Author"], "Quintare");
    EXPECT_EQ(top["Has latency"], "no");
    // Fatal, because the at() calls below throw for a port that is not there.
    ASSERT_EQ(found.size(), 2 + PARAMETER_COUNT) << info;

    const auto& in = found.at(0);
    const auto& out = found.at(1);
    EXPECT_EQ(in.at("Symbol"), "in");
    EXPECT_EQ(out.at("Symbol"), "out");
    EXPECT_EQ(types(in), (std::set<std::string>{"AudioPort", "InputPort"}));
    EXPECT_EQ(types(out), (std::set<std::string>{"AudioPort", "OutputPort"}));

    // Two orders meet here. Titles, keys and units go by info_pos; ranges and port numbers go by
    // the data index d, after the two audio ports. If position 0 mapped to data index 2, its title
    // would be expected on port 4.
    for (size_t info_pos = 0; info_pos < PARAMETER_COUNT; ++info_pos)
    {
        const size_t d = parameterInfoToDataIndex[info_pos];
        const parameterData& data = parameterInData[d];
        const auto& port = found.at(static_cast<int>(2 + d));
        const std::string title = ascii(parameterDescriptions[info_pos].title);
        SCOPED_TRACE(title);
        EXPECT_EQ(types(port), (std::set<std::string>{"ControlPort", "InputPort"}));
        EXPECT_EQ(port.at("Name"), title);
        EXPECT_EQ(port.at("Symbol"), parameterDescriptions[info_pos].key);
        EXPECT_EQ(std::stod(port.at("Minimum")), data.min);
        EXPECT_EQ(std::stod(port.at("Maximum")), data.max);
        EXPECT_EQ(std::stod(port.at("Default")), data.def);
        // This looks at the table, not at lv2info's output; the unit as written in the bundle is
        // counted in the next test.
        EXPECT_EQ(ascii(parameterDescriptions[info_pos].units), "%");
    }
    // Symbols are how hosts store values: one port each.
    std::set<std::string> symbols;
    for (const auto& [index, port] : found)
    {
        symbols.insert(port.at("Symbol"));
    }
    // A set drops repeats, so a symbol used twice would make it smaller than the list of ports.
    EXPECT_EQ(symbols.size(), found.size());
}

TEST(Lv2Description, VersionUnitsAndFeaturesAsWritten)
{
    // Searched as plain text here, not parsed: each pattern is the start of an N-Triples line.
    const std::string triples =
        output("'" VD_SORDI "' '" VD_LV2_PATH "/vd_overdrive_demo.lv2/vd_overdrive_demo.ttl'");
    // Ends in a space because the predicate follows directly. The core prefix below is left open,
    // so each search adds a local name and the closing bracket.
    const std::string plugin = "<" + kUri + "> ";
    const std::string core = "<http://lv2plug.in/ns/lv2core#";
    // The version by the rule of cmake/lv2_version.cmake, which tests/binding/lv2 checks as a
    // table; an odd minor version would mark a development build.
    EXPECT_NE(triples.find(plugin + core + "minorVersion> \"" VD_LV2_MINOR_VERSION "\"^^"),
              std::string::npos)
        << triples;
    EXPECT_NE(triples.find(plugin + core + "microVersion> \"" VD_LV2_MICRO_VERSION "\"^^"),
              std::string::npos);
    const size_t minorAt = triples.find(plugin + core + "minorVersion> \"");
    // Fatal, because substr would throw if the position were npos.
    ASSERT_NE(minorAt, std::string::npos);
    // minorAt is the start of the line, and subject and predicate contain no quote, so the first
    // quote found opens the number. stol stops at the closing one.
    const long minor = std::stol(triples.substr(triples.find('"', minorAt) + 1));
    EXPECT_EQ(minor % 2, 0) << "minor version " << minor;
    EXPECT_NE(triples.find(plugin + core + "optionalFeature> " + core + "hardRTCapable>"),
              std::string::npos);
    EXPECT_NE(triples.find(plugin + "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type> " + core +
                           "DistortionPlugin>"),
              std::string::npos);
    // Every control port in percent; no latency port.
    size_t units = 0;
    // Stepping one character past the start of a match lets the next search find the following
    // one; without it the loop would find the same match for ever.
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

TEST(Lv2Description, WhatTheVocabulariesGiveHostsToShowAndCheck)
{
    const auto triples =
        parseTriples(output("'" VD_SORDI "' '" + kBundle + "vd_overdrive_demo.ttl'"));
    // No space behind the bracket here, unlike in the test above: parsed terms are compared whole.
    const std::string plugin = "<" + kUri + ">";

    // Licence, texts, maintainer with an address, project.
    EXPECT_EQ(object(triples, plugin, iri(kDoap, "license")), "<" VD_LV2_LICENSE ">");
    EXPECT_FALSE(literal(object(triples, plugin, iri(kDoap, "shortdesc"))).empty());
    EXPECT_GT(literal(object(triples, plugin, kRdfsComment)).size(), 40u);
    // The maintainer is a node of its own, perhaps a blank one, and its term serves as the subject
    // of the next lookup. Blank labels hold just within one run of sordi, so both lookups must use
    // the same triples.
    const std::string maintainer = object(triples, plugin, iri(kDoap, "maintainer"));
    const std::string mbox = object(triples, maintainer, "<http://xmlns.com/foaf/0.1/mbox>");
    EXPECT_EQ(mbox.rfind("<mailto:", 0), 0u) << mbox;
    EXPECT_NE(mbox.find('@'), std::string::npos) << mbox;
    const std::string project = object(triples, plugin, iri(kLv2, "project"));
    // The project has to be a separate resource, not the plug-in pointing at itself.
    EXPECT_NE(project, plugin);
    EXPECT_EQ(objects(triples, project, kRdfType), std::vector<std::string>{iri(kDoap, "Project")});
    EXPECT_EQ(object(triples, project, iri(kDoap, "license")), "<" VD_LV2_LICENSE ">");
    EXPECT_FALSE(literal(object(triples, project, iri(kDoap, "name"))).empty());

    // A comment on every port; the audio ports as the centre of a mono input and a mono output
    // group, the plug-in's main ones.
    const std::string in = object(triples, plugin, iri(kPg, "mainInput"));
    // The groups are reached through the plug-in's main input and output, so the names of the
    // group nodes themselves are free.
    const std::string out = object(triples, plugin, iri(kPg, "mainOutput"));
    // Sets, as the order of types carries no meaning; a missing type fails as well as an extra
    // one.
    EXPECT_EQ(set(objects(triples, in, kRdfType)),
              (std::set<std::string>{iri(kPg, "InputGroup"), iri(kPg, "MonoGroup")}));
    EXPECT_EQ(set(objects(triples, out, kRdfType)),
              (std::set<std::string>{iri(kPg, "OutputGroup"), iri(kPg, "MonoGroup")}));
    EXPECT_FALSE(literal(object(triples, in, iri(kLv2, "symbol"))).empty());
    EXPECT_NE(object(triples, in, iri(kLv2, "symbol")), object(triples, out, iri(kLv2, "symbol")));
    // Tells hosts that the output group is derived from the input group.
    EXPECT_EQ(object(triples, out, iri(kPg, "source")), in);

    const std::vector<std::string> ports = objects(triples, plugin, iri(kLv2, "port"));
    ASSERT_EQ(ports.size(), 2 + PARAMETER_COUNT);
    std::set<std::string> comments;
    for (const std::string& port : ports)
    {
        const std::string symbol = literal(object(triples, port, iri(kLv2, "symbol")));
        SCOPED_TRACE(symbol);
        comments.insert(literal(object(triples, port, kRdfsComment)));
        // Full terms in brackets, not the short names that types() makes from lv2info's text.
        const std::set<std::string> types = set(objects(triples, port, kRdfType));
        if (types.count(iri(kLv2, "AudioPort")) != 0)
        {
            const bool input = types.count(iri(kLv2, "InputPort")) != 0;
            // Ties each audio port to the group of its own direction, so swapped groups fail here.
            EXPECT_EQ(object(triples, port, iri(kPg, "group")), input ? in : out);
            EXPECT_EQ(object(triples, port, iri(kLv2, "designation")), iri(kPg, "center"));
        }
        else
        {
            // A control port in an audio group would give hosts a channel that carries no audio.
            EXPECT_TRUE(objects(triples, port, iri(kPg, "group")).empty());
        }
    }
    // A missing comment arrives as an empty text and is taken out; two ports with the same comment
    // fall together in the set. Either way the count is too small: five ports with one text shared
    // leave four.
    comments.erase("");
    EXPECT_EQ(comments.size(), ports.size()) << "a port without a comment of its own";
}

TEST(Lv2Description, TheFactoryPresetsAsTheTableHasThem)
{
    // lilv lists them by label.
    const std::string info =
        output("LV2_PATH='" VD_LV2_PATH ":/usr/lib/lv2' '" VD_LV2INFO "' " + kUri);
    std::set<std::string> listed;
    std::istringstream lines(info);
    // True while reading the list of labels, which has no marks of its own and is bounded by the
    // lines around it.
    bool inPresets = false;
    for (std::string line; std::getline(lines, line);)
    {
        std::string t = trim(line);
        if (t.rfind("Presets:", 0) == 0)
        {
            inPresets = true;
            // Drops the 8 characters of the heading. A label on the same line is kept; if nothing
            // follows, t is empty and the list starts on the next line.
            t = trim(t.substr(8));
        }
        else if (inPresets && (t.empty() || t.find(':') != std::string::npos))
        {
            // A blank line or the next field ends the list. Preset names must therefore contain no
            // colon.
            inPresets = false;
        }
        if (inPresets && !t.empty())
        {
            listed.insert(t);
        }
    }
    std::set<std::string> names;
    for (const factoryPreset& p : factoryPresets)
    {
        names.insert(p.name);
    }
    // Equality of sets catches a preset that is missing as well as one that is not in the table.
    EXPECT_EQ(listed, names) << info;

    // Each with its label, its plug-in and every control port's value, as in the table; each
    // named in the manifest.
    const auto presets = parseTriples(output("'" VD_SORDI "' '" + kBundle + "presets.ttl'"));
    const auto manifest = parseTriples(output("'" VD_SORDI "' '" + kBundle + "manifest.ttl'"));
    const std::string plugin = "<" + kUri + ">";
    // Counts the presets in the file itself, because the loop below looks up the table's names and
    // would not notice an extra one.
    size_t subjects = 0;
    for (const auto& [s, p, o] : presets)
    {
        if (p == kRdfType && o == iri(kPset, "Preset"))
        {
            ++subjects;
        }
    }
    EXPECT_EQ(subjects, FACTORY_PRESET_COUNT);
    for (const factoryPreset& preset : factoryPresets)
    {
        SCOPED_TRACE(preset.name);
        // The URI follows from the preset's name and is the subject in both files, so a mismatch
        // between presets and manifest shows as a missing object.
        const std::string uri = angled(lv2PresetUri(kUri, preset.name));
        EXPECT_EQ(objects(presets, uri, kRdfType), std::vector<std::string>{iri(kPset, "Preset")});
        EXPECT_EQ(object(presets, uri, iri(kLv2, "appliesTo")), plugin);
        EXPECT_EQ(literal(object(presets, uri, kRdfsLabel)), preset.name);
        std::map<std::string, float> values;
        // Each port of a preset is a node with a symbol and a value. Keying by symbol makes the
        // order in the file irrelevant. A missing value leaves stof an empty text, and its
        // exception fails the test.
        for (const std::string& port : objects(presets, uri, iri(kLv2, "port")))
        {
            values[literal(object(presets, port, iri(kLv2, "symbol")))] =
                std::stof(literal(object(presets, port, iri(kPset, "value"))));
        }
        std::map<std::string, float> want;
        for (size_t i = 0; i < PARAMETER_COUNT; ++i)
        {
            // Preset values are stored by data index and keys by info position, so the index has
            // to be converted; otherwise a value would be expected under another parameter's
            // symbol.
            want[parameterDescriptions[i].key] = preset.values[parameterInfoToDataIndex[i]];
        }
        // Exact on purpose: the written digits must read back as the same float. A port left out
        // or added also makes the maps differ.
        EXPECT_EQ(values, want);

        // Hosts read the manifest first, so type and plug-in must be repeated there for a preset
        // to be found without opening presets.ttl.
        EXPECT_EQ(objects(manifest, uri, kRdfType), std::vector<std::string>{iri(kPset, "Preset")});
        EXPECT_EQ(object(manifest, uri, iri(kLv2, "appliesTo")), plugin);
        const std::string seeAlso =
            object(manifest, uri, "<http://www.w3.org/2000/01/rdf-schema#seeAlso>");
        // The reference leads from the manifest to the file with the values. sordi prints it
        // resolved to a full file URI, hence the absolute bundle path.
        EXPECT_EQ(seeAlso, "<file://" + kBundle + "presets.ttl>");
    }
}

} // namespace
