// The writer of the LV2 description's generated parts, fed tables of its own: what each kind of
// parameter becomes in its port block, what the writer refuses to write (and why), the
// presets' URIs and the presets file. That the bundle's files, made from the built tables, read
// as they should is tests/binding/lv2/test_lv2_description.cpp's part (through lilv).
#include "binding/lv2/lv2_description.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace
{

// Hands small made-up tables to the functions that write LV2 Turtle text, then looks for expected
// fragments in the output, or for the reason in the error when a write must be refused. Parameters
// go through a fixture that turns single records into the pointer table the writer takes; most
// tests loop over rows of cases, traced by a short text. Preset tests use the built table where
// values are written, since these are matched to its symbols by position. Fragments are compared
// literally, so tabs, line breaks and number formats are part of the check.
const std::string kUri = "https://example.invalid/plug";

// Fills both title fields with the same text and gives every description the same leading 1, so
// two of them differ just in title, units and key. Null is passed on as it is, which the refusal
// cases rely on.
parameterDescription describe(const char16_t* title, const char16_t* units, const char* key)
{
    return {1u, title, title, units, 0.0, true, key, "What it does."};
}

// A table of the records and descriptions given, in data order = info order.
struct fixture
{
    std::vector<parameterDescription> descriptions;
    std::vector<parameterData> data;
    std::vector<size_t> infoToData;

    void add(const parameterDescription& d, const parameterData& r)
    {
        // The size before the push is the index the new record will have, so the first add stores
        // 0 and the second 1. A test that wants another order overwrites infoToData afterwards.
        infoToData.push_back(descriptions.size());
        descriptions.push_back(d);
        data.push_back(r);
    }
    // The table points into the three vectors and owns nothing: it holds while the fixture lives
    // and until the next add, which may move their storage.
    lv2ParameterTable table() const
    {
        return {descriptions.data(), data.data(), infoToData.data(), descriptions.size()};
    }
};

struct portCase
{
    parameterDescription description;
    parameterData data;
    std::vector<std::string> has;    // in the port block
    std::vector<std::string> hasNot; // nowhere in it
    const char* what;
};

TEST(Lv2Ttl, EachKindOfParameterBecomesItsPort)
{
    // The numbers in a data record are info index, minimum, maximum, default, flags and the
    // logarithm of the range: for Freq, 6.9078 is ln(20000 / 20). The banned "e-" and "e+" keep
    // exponents out, and 0.1, which has no exact binary form, must still read 0.1. Bypass carries
    // both flags and may come out as toggled alone.
    const portCase cases[] = {
        {describe(u"Drive", u"%", "drive"),
         {0, 0.0, 100.0, 25.0, 0u, 0.0},
         {"lv2:index 7 ;", "lv2:symbol \"drive\" ;", "lv2:name \"Drive\" ;",
          "rdfs:comment \"What it does.\" ;", "lv2:default 25.0 ;", "lv2:minimum 0.0 ;",
          "lv2:maximum 100.0", "units:unit units:pc", "a lv2:ControlPort ,\n\t\t\tlv2:InputPort"},
         {"portProperty"},
         "plain percent"},
        {describe(u"Steps", u"", "steps"),
         {0, -3.0, 3.0, 0.0, PARAMETER_FLAG_INTEGER, 0.0},
         {"lv2:portProperty lv2:integer", "lv2:minimum -3.0 ;", "lv2:maximum 3.0"},
         {"units:unit", "toggled"},
         "integer, no unit"},
        {describe(u"Bypass", u"", "bypass"),
         {0, 0.0, 1.0, 1.0, PARAMETER_FLAG_TWO_STATE_ALT | PARAMETER_FLAG_INTEGER, 0.0},
         {"lv2:portProperty lv2:toggled", "lv2:default 1.0 ;"},
         {"lv2:integer"},
         "two-state wins over integer"},
        {describe(u"Freq", u"Hz", "freq_2"),
         {0, 20.0, 20000.0, 1000.0, PARAMETER_FLAG_LOG, 6.907755278982137},
         {"<http://lv2plug.in/ns/ext/port-props#logarithmic>", "units:unit units:hz",
          "lv2:minimum 20.0 ;", "lv2:maximum 20000.0"},
         {},
         "logarithmic, in Hz"},
        {describe(u"Gain", u"dB", "gain"),
         {0, -0.125, 0.1, 0.05, 0u, 0.0},
         {"units:unit units:db", "lv2:default 0.05 ;", "lv2:minimum -0.125 ;", "lv2:maximum 0.1"},
         {"e-", "e+"},
         "fractions as the shortest decimals"},
        {{1u, u"Say \"hi\"", u"Say", u"s", 0.0, true, "say", "A \\ and a \"."},
         {0, 0.0, 1.0, 0.0, 0u, 0.0},
         {"lv2:name \"Say \\\"hi\\\"\" ;", "rdfs:comment \"A \\\\ and a \\\".\" ;",
          "units:unit units:s"},
         {},
         "quotes and backslashes escaped"},
    };
    for (const portCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        fixture f;
        f.add(c.description, c.data);
        std::string out;
        std::string error;
        // A first index of 7 shows that numbering starts at the argument and not at a fixed place.
        ASSERT_TRUE(lv2WriteControlPorts(f.table(), 7, &out, &error)) << error;
        // The text is the bare list of blocks, from the first bracket to the last; whatever
        // introduces and ends it in Turtle is the caller's to add.
        EXPECT_EQ(out.front(), '[');
        EXPECT_EQ(out.back(), ']');
        for (const std::string& s : c.has)
        {
            // Each fragment is looked for by itself, so the order of the statements within a block
            // is left open.
            EXPECT_NE(out.find(s), std::string::npos) << s << " not in\n" << out;
        }
        for (const std::string& s : c.hasNot)
        {
            EXPECT_EQ(out.find(s), std::string::npos) << s << " in\n" << out;
        }
    }
}

TEST(Lv2Ttl, PortsFollowDataOrderWithConsecutiveIndices)
{
    // Info order B, A: data index 0 is A, the port of index 2.
    const parameterDescription descriptions[] = {describe(u"B", u"%", "b"),
                                                 describe(u"A", u"%", "a")};
    // The first field of a record is its info index, the reverse of infoToData: data 0 belongs to
    // info 1 (A) and data 1 to info 0 (B). The two must agree.
    const parameterData data[] = {{1, 0.0, 1.0, 0.0, 0u, 0.0}, {0, 0.0, 1.0, 0.0, 0u, 0.0}};
    const size_t infoToData[] = {1, 0};
    std::string out;
    std::string error;
    ASSERT_TRUE(lv2WriteControlPorts({descriptions, data, infoToData, 2}, 2, &out, &error))
        << error;
    const size_t a = out.find("lv2:symbol \"a\"");
    const size_t b = out.find("lv2:symbol \"b\"");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    EXPECT_LT(a, b);
    // Together these pin the sequence index 2, symbol a, index 3, symbol b. Writing in info order
    // would put b first and give it index 2.
    EXPECT_LT(out.find("lv2:index 2 ;"), a);
    EXPECT_LT(out.find("lv2:index 3 ;"), b);
    EXPECT_GT(out.find("lv2:index 3 ;"), a);
    // Blocks are joined by a comma, which in Turtle makes them several objects of one predicate.
    EXPECT_NE(out.find("] , ["), std::string::npos);
}

struct refusedCase
{
    parameterDescription description;
    parameterData data;
    const char* why; // in the error
};

TEST(Lv2Ttl, RefusesWhatLv2CannotSay)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Valid in itself, so a row that uses it can be refused for its description alone.
    const parameterData plain = {0, 0.0, 100.0, 50.0, 0u, 0.0};
    // "Drive" fails for its capital although LV2 symbols may have one: the writer is stricter. A
    // null unit is refused, while the empty string is accepted above as "no unit". The range rows
    // are a default of 150 over a maximum of 100, swapped ends, an empty range, a NaN default and
    // an infinite maximum. A logarithmic range cannot start at 0, which has no logarithm.
    const refusedCase cases[] = {
        {describe(u"Drive", u"%", "Drive"), plain, "not a port symbol"},
        {describe(u"Drive", u"%", "2drive"), plain, "not a port symbol"},
        {describe(u"Drive", u"%", "dri-ve"), plain, "not a port symbol"},
        {describe(u"Drive", u"%", ""), plain, "not a port symbol"},
        {describe(u"Drive", u"%", nullptr), plain, "not a port symbol"},
        {describe(u"Dr\u00efve", u"%", "drive"), plain, "title"},
        {describe(u"", u"%", "drive"), plain, "title"},
        {describe(nullptr, u"%", "drive"), plain, "title"},
        {describe(u"Drive", nullptr, "drive"), plain, "no LV2 unit"},
        {{1u, u"Drive", u"Drive", u"%", 0.0, true, "drive", "tab\there"}, plain, "description"},
        {{1u, u"Drive", u"Drive", u"%", 0.0, true, "drive", nullptr}, plain, "description"},
        {describe(u"Drive", u"furlong", "drive"), plain, "no LV2 unit"},
        {describe(u"Drive", u"%", "drive"), {0, 0.0, 100.0, 150.0, 0u, 0.0}, "range"},
        {describe(u"Drive", u"%", "drive"), {0, 100.0, 0.0, 50.0, 0u, 0.0}, "range"},
        {describe(u"Drive", u"%", "drive"), {0, 1.0, 1.0, 1.0, 0u, 0.0}, "range"},
        {describe(u"Drive", u"%", "drive"), {0, 0.0, 100.0, nan, 0u, 0.0}, "range"},
        {describe(u"Drive", u"%", "drive"), {0, 0.0, inf, 50.0, 0u, 0.0}, "range"},
        {describe(u"Drive", u"%", "drive"),
         {0, 0.0, 100.0, 50.0, PARAMETER_FLAG_LOG, 0.0},
         "logarithmic"},
    };
    for (const refusedCase& c : cases)
    {
        SCOPED_TRACE(c.why);
        fixture f;
        f.add(c.description, c.data);
        std::string out;
        std::string error;
        EXPECT_FALSE(lv2WriteControlPorts(f.table(), 2, &out, &error)) << out;
        // Checking the reason as well as the refusal makes sure that a row fails for its own fault
        // and not for another one in the same record.
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

TEST(Lv2Ttl, RefusesAKeyTakenTwiceAndAnInfoOrderThatIsNoPermutation)
{
    fixture twice;
    // The titles and info indices differ and the key alone repeats; hosts find a port by its
    // symbol, so it must be unique within the plug-in.
    twice.add(describe(u"Drive", u"%", "drive"), {0, 0.0, 1.0, 0.0, 0u, 0.0});
    twice.add(describe(u"Drive 2", u"%", "drive"), {1, 0.0, 1.0, 0.0, 0u, 0.0});
    std::string out;
    std::string error;
    EXPECT_FALSE(lv2WriteControlPorts(twice.table(), 2, &out, &error));
    EXPECT_NE(error.find("taken twice"), std::string::npos) << error;

    fixture order;
    order.add(describe(u"A", u"%", "a"), {0, 0.0, 1.0, 0.0, 0u, 0.0});
    order.add(describe(u"B", u"%", "b"), {1, 0.0, 1.0, 0.0, 0u, 0.0});
    // Both info entries now lead to data 0, and data 1 is reached by none. Indexing alone would
    // not notice, as both values are within bounds.
    order.infoToData = {0, 0};
    EXPECT_FALSE(lv2WriteControlPorts(order.table(), 2, &out, &error));
    EXPECT_NE(error.find("exactly once"), std::string::npos) << error;
}

TEST(Lv2Ttl, PresetUrisFromTheirNames)
{
    const struct
    {
        const char* name;
        const char* slug; // empty: no URI
    } cases[] = {
        {"Clean", "clean"},
        {"Edge of breakup", "edge-of-breakup"},
        {"Full drive", "full-drive"},
        {"  Full   drive!! ", "full-drive"},
        {"Lead 2", "lead-2"},
        {"A/B_c", "a-b-c"},
        {"***", ""},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A name without a letter or digit has to give an empty string, not a URI that ends after
        // "/presets/".
        const std::string want = *c.slug == 0 ? "" : kUri + "/presets/" + c.slug;
        EXPECT_EQ(lv2PresetUri(kUri, c.name), want);
    }
}

TEST(Lv2Ttl, PresetsHoldTheirLabelAndEveryValueBySymbol)
{
    const lv2ParameterTable table = lv2BuiltParameterTable();
    // The values stand in the order drive, tone, volume. The quotes in the first name test both
    // treatments: dropped in the URI, escaped in the label.
    const factoryPreset presets[] = {{"Quiet \"one\"", {12.5f, 0.0f, 100.0f}},
                                     {"Loud", {100.0f, 50.0f, 3.0f}}};
    std::string out;
    std::string error;
    ASSERT_TRUE(lv2WritePresets(table, presets, 2, kUri, &out, &error)) << error;
    const size_t quiet = out.find("<" + kUri + "/presets/quiet-one>\n\ta pset:Preset ;");
    const size_t loud = out.find("<" + kUri + "/presets/loud>\n\ta pset:Preset ;");
    ASSERT_NE(quiet, std::string::npos) << out;
    ASSERT_NE(loud, std::string::npos) << out;
    // Cut at the start of the second preset, so that a value found here cannot come from the wrong
    // one. This needs the presets written in the order given.
    const std::string first = out.substr(quiet, loud - quiet);
    const std::string second = out.substr(loud);
    for (const std::string& s :
         {"lv2:appliesTo <" + kUri + "> ;", std::string("rdfs:label \"Quiet \\\"one\\\"\" ;"),
          std::string("lv2:symbol \"drive\" ;\n\t\tpset:value 12.5\n"),
          std::string("lv2:symbol \"tone\" ;\n\t\tpset:value 0.0\n"),
          std::string("lv2:symbol \"volume\" ;\n\t\tpset:value 100.0\n")})
    {
        EXPECT_NE(first.find(s), std::string::npos) << s << " not in\n" << first;
    }
    // Volume is 100 in the first preset and 3 in this one, so the writer must take the values from
    // the preset at hand.
    EXPECT_NE(second.find("lv2:symbol \"volume\" ;\n\t\tpset:value 3.0\n"), std::string::npos);

    std::string entries;
    // The entries carry no values, so no table is passed; each one names its preset and points to
    // the file that holds the rest.
    ASSERT_TRUE(lv2WritePresetEntries(presets, 2, kUri, "p.ttl", &entries, &error)) << error;
    EXPECT_NE(entries.find("<" + kUri + "/presets/loud>\n\ta pset:Preset ;\n\tlv2:appliesTo <" +
                           kUri + "> ;\n\trdfs:seeAlso <p.ttl> ."),
              std::string::npos)
        << entries;
}

TEST(Lv2Ttl, RefusesPresetsThatMeetOrLeaveTheRange)
{
    const lv2ParameterTable table = lv2BuiltParameterTable();
    // "Full drive" and "full-drive" both lead to /presets/full-drive. "Caf\xc3\xa9" does have
    // letters to build a URI from, but is refused for its two bytes outside ASCII. 101 is just
    // past the maximum of 100. NaN is neither below the minimum nor above the maximum, so a check
    // that asks just those two questions would let it through.
    const struct
    {
        std::vector<factoryPreset> presets;
        const char* why;
    } cases[] = {
        {{{"Full drive", {1.0f, 1.0f, 1.0f}}, {"full-drive", {2.0f, 2.0f, 2.0f}}},
         "of another preset"},
        {{{"***", {1.0f, 1.0f, 1.0f}}}, "no letter or digit"},
        {{{"Caf\xc3\xa9", {1.0f, 1.0f, 1.0f}}}, "not printable ASCII"},
        {{{"Hot", {101.0f, 1.0f, 1.0f}}}, "outside its range"},
        {{{"Odd", {1.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f}}}, "outside its range"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::string out;
        std::string error;
        EXPECT_FALSE(
            lv2WritePresets(table, c.presets.data(), c.presets.size(), kUri, &out, &error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
    std::string out;
    std::string error;
    // The names differ in case alone and meet at /presets/lead. The entries are written by a call
    // of their own, so that function has to find the clash itself and cannot lean on the other
    // writer.
    const factoryPreset twice[] = {{"Lead", {1.0f, 1.0f, 1.0f}}, {"lead", {1.0f, 1.0f, 1.0f}}};
    EXPECT_FALSE(lv2WritePresetEntries(twice, 2, kUri, "p.ttl", &out, &error));
    EXPECT_NE(error.find("of another preset"), std::string::npos) << error;
}

} // namespace
