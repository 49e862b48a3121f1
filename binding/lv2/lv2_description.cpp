/*
 * Turns a parameter table and a list of factory presets into Turtle text for an LV2 bundle:
 * control ports, full presets, and short preset entries that point to another file. The table
 * keeps its descriptions in info order and its values in data order; ports and preset values are
 * written in data order, with describedAt finding the matching description. Both preset writers
 * take their URIs from presetUris, so an entry and its full preset have the same subject. The
 * writers clear out first and return false with a reason in error when an input breaks a rule.
 * After a failure out may hold part of the text, so use it only on true.
 */
#include "binding/lv2/lv2_description.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

namespace
{

// Always returns false, so a check can set the message and leave in one statement. error must not
// be null.
bool fail(std::string* error, const std::string& why)
{
    *error = why;
    return false;
}

bool printableAscii(const char* s)
{
    for (; *s != 0; ++s)
    {
        // Bytes above 0x7e fail whether char is signed or not: as negative values they are below
        // 0x20, as positive ones above 0x7e.
        if (*s < 0x20 || *s > 0x7e)
        {
            return false;
        }
    }
    return true;
}

// A text of the table in ASCII, or false when it is missing or holds anything else.
bool narrow(const char16_t* s, std::string* out)
{
    out->clear();
    if (s == nullptr)
    {
        return false;
    }
    for (; *s != 0; ++s)
    {
        if (*s < 0x20 || *s > 0x7e)
        {
            // The characters before the bad one stay in out, and writePort shows them in its
            // message about units.
            return false;
        }
        *out += static_cast<char>(*s);
    }
    return true;
}

// A Turtle string literal of printable ASCII.
std::string quoted(const std::string& s)
{
    std::string out = "\"";
    for (const char c : s)
    {
        // Only the quote and the backslash need escaping, because callers pass text already
        // checked to hold no control characters or line breaks.
        if (c == '"' || c == '\\')
        {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// The shortest decimal with a point that reads back as v ("100.0", "0.25"), so that Turtle
// reads an xsd:decimal, never an integer; a magnitude that needs more than 40 places after the
// point is written as a double ("1e-50").
std::string number(double v)
{
    // Room for the longest %.40f result: a sign, 309 digits, the point, 40 places and the
    // terminator make 352 bytes.
    char buf[400];
    // Starting at one place guarantees the point. For 0.25, one place does not read back as the
    // same value, two places give "0.25" and the loop ends there.
    for (int places = 1; places <= 40; ++places)
    {
        std::snprintf(buf, sizeof buf, "%.*f", places, v);
        if (std::strtod(buf, nullptr) == v)
        {
            return buf;
        }
    }
    // NaN also ends here, since it never equals what was read back. That happens only for the
    // message about a preset value out of range.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// LV2 port symbols of the table's own kind: a letter, then lower-case letters, digits, '_'.
bool isSymbol(const char* s)
{
    // An empty string fails here too, as its first character is the terminator.
    if (s == nullptr || !(*s >= 'a' && *s <= 'z'))
    {
        return false;
    }
    for (; *s != 0; ++s)
    {
        if (!((*s >= 'a' && *s <= 'z') || (*s >= '0' && *s <= '9') || *s == '_'))
        {
            return false;
        }
    }
    return true;
}

// The LV2 unit for the table's unit text; false for one LV2 has no unit for.
bool unitOf(const std::string& units, std::string* out)
{
    // The match is exact and case-sensitive. Empty text is a valid entry that yields an empty
    // unit, which tells writePort to leave out the units:unit line.
    static const struct
    {
        const char* text;
        const char* unit;
    } known[] = {
        {"", ""},           {"%", "units:pc"},  {"dB", "units:db"},
        {"Hz", "units:hz"}, {"ms", "units:ms"}, {"s", "units:s"},
    };
    for (const auto& k : known)
    {
        if (units == k.text)
        {
            *out = k.unit;
            return true;
        }
    }
    return false;
}

// The description of the parameter with data index d, or null when the table's info order
// does not hold d exactly once.
const parameterDescription* describedAt(const lv2ParameterTable& table, size_t d)
{
    // The scan goes on after a match in order to catch a second one. With infoToData {1, 0}, d = 0
    // is found at i = 1, so descriptions[1] belongs to data[0].
    const parameterDescription* found = nullptr;
    for (size_t i = 0; i < table.count; ++i)
    {
        if (table.infoToData[i] == d)
        {
            if (found != nullptr)
            {
                return nullptr;
            }
            found = &table.descriptions[i];
        }
    }
    return found;
}

// Appends one port as a blank node. All checks come before the first append, so a rejected port
// adds nothing to out. The text uses the prefixes lv2, rdfs and units, which the surrounding
// Turtle must declare.
bool writePort(const parameterDescription& desc,
               const parameterData& data,
               uint32_t index,
               std::string* out,
               std::string* error)
{
    std::string name;
    std::string units;
    std::string unit;
    if (!isSymbol(desc.key))
    {
        return fail(error, std::string("parameter key \"") + (desc.key ? desc.key : "") +
                               "\" is not a port symbol (a letter, then a-z, 0-9, _)");
    }
    const std::string key = desc.key;
    if (!narrow(desc.title, &name) || name.empty())
    {
        return fail(error, key + ": the title is empty or not printable ASCII");
    }
    if (desc.description == nullptr || !printableAscii(desc.description))
    {
        return fail(error, key + ": the description is missing or not printable ASCII");
    }
    if (!narrow(desc.units, &units) || !unitOf(units, &unit))
    {
        return fail(error, key + ": no LV2 unit for the units \"" + units + "\"");
    }
    // min and max must differ, but the default may equal either of them.
    if (!std::isfinite(data.min) || !std::isfinite(data.max) || !std::isfinite(data.def) ||
        !(data.min < data.max) || !(data.min <= data.def && data.def <= data.max))
    {
        return fail(error, key + ": the range is not finite and ordered as min < max with the "
                                 "default between them");
    }
    const bool log = (data.flags & PARAMETER_FLAG_LOG) != 0u;
    // The logarithm has no value at 0 or below, so a range such as 0 to 100 is refused when the
    // log flag is set.
    if (log && !(data.min > 0.0))
    {
        return fail(error, key + ": a logarithmic range must start above 0");
    }

    *out += "[\n";
    *out += "\t\ta lv2:ControlPort ,\n\t\t\tlv2:InputPort ;\n";
    *out += "\t\tlv2:index " + std::to_string(index) + " ;\n";
    *out += "\t\tlv2:symbol " + quoted(key) + " ;\n";
    *out += "\t\tlv2:name " + quoted(name) + " ;\n";
    *out += "\t\trdfs:comment " + quoted(desc.description) + " ;\n";
    *out += "\t\tlv2:default " + number(data.def) + " ;\n";
    *out += "\t\tlv2:minimum " + number(data.min) + " ;\n";
    *out += "\t\tlv2:maximum " + number(data.max);
    // Two-state wins over integer: a parameter with both flags is written as toggled only.
    if ((data.flags & (PARAMETER_FLAG_TWO_STATE | PARAMETER_FLAG_TWO_STATE_ALT)) != 0u)
    {
        *out += " ;\n\t\tlv2:portProperty lv2:toggled";
    }
    else if ((data.flags & PARAMETER_FLAG_INTEGER) != 0u)
    {
        *out += " ;\n\t\tlv2:portProperty lv2:integer";
    }
    // Independent of the choice above, so a port can carry two portProperty statements. The full
    // URI spares the surrounding text another prefix.
    if (log)
    {
        *out += " ;\n\t\tlv2:portProperty <http://lv2plug.in/ns/ext/port-props#logarithmic>";
    }
    if (!unit.empty())
    {
        *out += " ;\n\t\tunits:unit " + unit;
    }
    *out += "\n\t]";
    return true;
}

// Every preset's URI, or false when a name is not printable ASCII, gives no URI or the URI of
// another preset.
bool presetUris(const factoryPreset* presets,
                size_t count,
                const std::string& pluginUri,
                std::vector<std::string>* uris,
                std::string* error)
{
    // Uniqueness is checked on the URI, not on the name: "Lead 1" and "lead-1" both end in lead-1,
    // so the second one is refused.
    std::set<std::string> seen;
    uris->assign(count, std::string());
    for (size_t p = 0; p < count; ++p)
    {
        const char* name = presets[p].name;
        if (name == nullptr || !printableAscii(name))
        {
            return fail(error, "a preset name is missing or not printable ASCII");
        }
        std::string& uri = (*uris)[p];
        uri = lv2PresetUri(pluginUri, name);
        if (uri.empty())
        {
            return fail(error, std::string("the preset name \"") + name +
                                   "\" holds no letter or digit to make its URI of");
        }
        if (!seen.insert(uri).second)
        {
            return fail(error, std::string("the preset \"") + name + "\" has the URI " + uri +
                                   " of another preset");
        }
    }
    return true;
}

} // namespace

lv2ParameterTable lv2BuiltParameterTable()
{
    // Third comes the map from info index to data index, which ties the descriptions to the data.
    return {parameterDescriptions, parameterInData, parameterInfoToDataIndex, PARAMETER_COUNT};
}

// Writes the ports as a comma-separated list of objects, to be placed after an lv2:port predicate.
// Data index d becomes port firstIndex + d, so with firstIndex 4 the third parameter is port 6. An
// empty table gives empty text and true.
bool lv2WriteControlPorts(const lv2ParameterTable& table,
                          uint32_t firstIndex,
                          std::string* out,
                          std::string* error)
{
    out->clear();
    std::set<std::string> symbols;
    for (size_t d = 0; d < table.count; ++d)
    {
        const parameterDescription* desc = describedAt(table, d);
        if (desc == nullptr)
        {
            return fail(error, "the info order does not hold data index " + std::to_string(d) +
                                   " exactly once");
        }
        // A null key passes this test so that writePort can report it.
        if (desc->key != nullptr && !symbols.insert(desc->key).second)
        {
            return fail(error, std::string("the key \"") + desc->key + "\" is taken twice");
        }
        if (d > 0)
        {
            *out += " , ";
        }
        if (!writePort(*desc, table.data[d], firstIndex + static_cast<uint32_t>(d), out, error))
        {
            return false;
        }
    }
    return true;
}

// Lower-cases letters, keeps digits and turns each run of other characters into one dash: "Hot &
// Loud 2!" becomes hot-loud-2. name must not be null; presetUris checks that first.
std::string lv2PresetUri(const std::string& pluginUri, const char* name)
{
    std::string slug;
    bool gap = false;
    for (const char* c = name; *c != 0; ++c)
    {
        const bool lower = *c >= 'a' && *c <= 'z';
        const bool upper = *c >= 'A' && *c <= 'Z';
        const bool digit = *c >= '0' && *c <= '9';
        if (!lower && !upper && !digit)
        {
            gap = true;
            continue;
        }
        // The dash is written only when a further letter or digit arrives, so the slug never
        // starts or ends with one.
        if (gap && !slug.empty())
        {
            slug += '-';
        }
        gap = false;
        slug += upper ? static_cast<char>(*c - 'A' + 'a') : *c;
    }
    // An empty result means that the name held nothing usable, which presetUris reports as an
    // error.
    return slug.empty() ? std::string() : pluginUri + "/presets/" + slug;
}

bool lv2WritePresets(const lv2ParameterTable& table,
                     const factoryPreset* presets,
                     size_t count,
                     const std::string& pluginUri,
                     std::string* out,
                     std::string* error)
{
    out->clear();
    // The loop below reads values[d] for every d in the table, so the two counts must agree to
    // stay inside the preset's values.
    if (table.count != PARAMETER_COUNT)
    {
        return fail(error, "a preset holds " + std::to_string(PARAMETER_COUNT) +
                               " values, the table has " + std::to_string(table.count));
    }
    std::vector<std::string> uri;
    if (!presetUris(presets, count, pluginUri, &uri, error))
    {
        return false;
    }
    *out += "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
            "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
            "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    for (size_t p = 0; p < count; ++p)
    {
        *out += "\n<" + uri[p] + ">\n\ta pset:Preset ;\n";
        *out += "\tlv2:appliesTo <" + pluginUri + "> ;\n";
        *out += "\trdfs:label " + quoted(presets[p].name) + " ;\n";
        *out += "\tlv2:port ";
        for (size_t d = 0; d < table.count; ++d)
        {
            const parameterDescription* desc = describedAt(table, d);
            const parameterData& data = table.data[d];
            const double v = static_cast<double>(presets[p].values[d]);
            // Checked before the range test, because that test's message prints the key.
            if (desc == nullptr || !isSymbol(desc->key))
            {
                return fail(error,
                            "the table has no port symbol for data index " + std::to_string(d));
            }
            // Both ends of the range are allowed. NaN needs the isfinite test, as it would pass
            // both comparisons.
            if (!std::isfinite(v) || v < data.min || v > data.max)
            {
                return fail(error, std::string("the preset \"") + presets[p].name + "\" sets " +
                                       desc->key + " to " + number(v) + ", outside its range");
            }
            *out += d > 0 ? " , [\n" : "[\n";
            *out += "\t\tlv2:symbol " + quoted(desc->key) + " ;\n";
            *out += "\t\tpset:value " + number(v) + "\n\t]";
        }
        *out += " .\n";
    }
    return true;
}

// Writes no @prefix lines, unlike lv2WritePresets, so the text must go into a document that
// declares lv2, pset and rdfs. presetsFile is put between the angle brackets unchanged and has to
// be a valid URI reference. With no presets the result is empty text and true.
bool lv2WritePresetEntries(const factoryPreset* presets,
                           size_t count,
                           const std::string& pluginUri,
                           const std::string& presetsFile,
                           std::string* out,
                           std::string* error)
{
    out->clear();
    std::vector<std::string> uri;
    if (!presetUris(presets, count, pluginUri, &uri, error))
    {
        return false;
    }
    for (size_t p = 0; p < count; ++p)
    {
        *out += "\n<" + uri[p] + ">\n\ta pset:Preset ;\n";
        *out += "\tlv2:appliesTo <" + pluginUri + "> ;\n";
        *out += "\trdfs:seeAlso <" + presetsFile + "> .\n";
    }
    return true;
}
