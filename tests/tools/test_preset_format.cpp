// The preset file reader and writer (tools/preset/preset.h) on files built here: what the
// writer lays out, and every kind of unsound file, each found as its own fault. Each input is
// a vector of exactly the file's size, so that a read past it is a sanitizer finding.

#include "tools/preset/preset.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace
{

using vdpreset::Fault;

// Tests the preset format by building files in memory and then damaging single fields. image makes
// a state of three floats, goodFile wraps it with an Info chunk through vdpreset::write, and
// put32, put64 and get64 change or read little-endian fields at fixed positions. parseOurs hands
// the bytes to the reader with our class id expected. The tests rest on one layout: magic at 0,
// version at 4, class id at 8, list offset at 40, chunk data from 48, then a list with an 8-byte
// header and 20-byte entries.
const char kOther[] = "0123456789ABCDEF0123456789ABCDEF";

// Packs the floats without padding in the host's byte order, at offsets 0, 4 and 8.
std::vector<uint8_t> image(float drive, float tone, float volume)
{
    std::vector<uint8_t> out(12);
    std::memcpy(out.data(), &drive, 4);
    std::memcpy(out.data() + 4, &tone, 4);
    std::memcpy(out.data() + 8, &volume, 4);
    return out;
}

// Our preset: Comp (12 bytes at 48), Info (at 60), list at 60 + info size.
std::vector<uint8_t> goodFile(const std::vector<uint8_t>& state = image(50.0f, 60.0f, 88.0f),
                              const std::string& info = vdpreset::infoXml("Crunch", "P", "Fx"))
{
    // The entries only point at the bytes of state and info, which must live until write returns.
    const vdpreset::ChunkData chunks[] = {
        {{'C', 'o', 'm', 'p'}, state.data(), state.size()},
        {{'I', 'n', 'f', 'o'}, reinterpret_cast<const uint8_t*>(info.data()), info.size()},
    };
    return vdpreset::write(vdpreset::kOurClassId, chunks, 2);
}

// Stores the low byte first, so version 2 becomes 02 00 00 00. The bounds-checked at() makes a
// wrong position throw instead of writing outside the vector.
void put32(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        f.at(at + static_cast<size_t>(i)) = static_cast<uint8_t>(v >> (8 * i));
    }
}

void put64(std::vector<uint8_t>& f, size_t at, uint64_t v)
{
    put32(f, at, static_cast<uint32_t>(v));
    put32(f, at + 4, static_cast<uint32_t>(v >> 32));
}

uint64_t get64(const std::vector<uint8_t>& f, size_t at)
{
    // Starts at the highest byte and shifts down to the lowest, so the bytes 3C 01 followed by six
    // zeros give 0x13C, or 316.
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
    {
        v = v << 8 | f.at(at + static_cast<size_t>(i));
    }
    return v;
}

Fault parseOurs(const std::vector<uint8_t>& f, vdpreset::Preset* p)
{
    // data() of an empty vector may or may not be null, so the empty file is passed as an explicit
    // null pointer with size 0.
    return vdpreset::parse(f.empty() ? nullptr : f.data(), f.size(), vdpreset::kOurClassId, p);
}

TEST(PresetFormat, WriterLaysOutHeaderChunksAndList)
{
    const std::vector<uint8_t> state = image(50.0f, 60.0f, 88.0f);
    const std::string info =
        vdpreset::infoXml("A <b> & \"c\"", "Vardane overdrive example", "Fx|Distortion");
    const std::vector<uint8_t> f = goodFile(state, info);
    // Header, Comp data, Info data, list header and two list entries, with no padding between
    // them.
    ASSERT_EQ(f.size(), 48 + 12 + info.size() + 8 + 2 * 20);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "VST3");
    // The low byte of the version field.
    EXPECT_EQ(f[4], 1);
    EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 40), vdpreset::kOurClassId);
    const uint64_t list = 48 + 12 + info.size();
    EXPECT_EQ(get64(f, 40), list);
    EXPECT_EQ(std::string(f.begin() + 48, f.begin() + 60), std::string(state.begin(), state.end()));
    EXPECT_EQ(
        std::string(f.begin() + static_cast<long>(list), f.begin() + static_cast<long>(list) + 4),
        "List");

    vdpreset::Preset p;
    ASSERT_EQ(parseOurs(f, &p), Fault::none) << p.detail;
    EXPECT_STREQ(p.classId, vdpreset::kOurClassId);
    ASSERT_EQ(p.count, 2);
    EXPECT_EQ(p.comp, 0);
    // -1 stands for no second Comp chunk; the next test has one and gets its index.
    EXPECT_EQ(p.secondComp, -1);
    const vdpreset::Chunk comp = p.chunk(0);
    const vdpreset::Chunk meta = p.chunk(1);
    EXPECT_EQ(std::string(comp.id, 4), "Comp");
    EXPECT_EQ(comp.offset, 48u);
    EXPECT_EQ(comp.size, 12u);
    EXPECT_EQ(std::string(meta.id, 4), "Info");
    EXPECT_EQ(meta.offset, 60u);
    EXPECT_EQ(meta.size, info.size());

    float v[3];
    ASSERT_EQ(vdpreset::readOurState(&p, v), Fault::none);
    // Compares bits, so the state must come back exactly and not merely close.
    EXPECT_EQ(std::bit_cast<uint32_t>(v[0]), std::bit_cast<uint32_t>(50.0f));
    EXPECT_EQ(std::bit_cast<uint32_t>(v[1]), std::bit_cast<uint32_t>(60.0f));
    EXPECT_EQ(std::bit_cast<uint32_t>(v[2]), std::bit_cast<uint32_t>(88.0f));

    const struct
    {
        const char* id;
        const char* value;
    } attrs[] = {{"MediaType", "VstPreset"},
                 {"PlugInName", "Vardane overdrive example"},
                 {"PlugInCategory", "Fx|Distortion"},
                 {"Name", "A <b> & \"c\""}};
    // Looks up each attribute in the Info bytes. The name contains markup characters, so this also
    // checks that escaping by infoXml is undone on reading.
    for (const auto& a : attrs)
    {
        std::string value;
        EXPECT_TRUE(vdpreset::infoAttribute(p.bytes(meta), meta.size, a.id, &value)) << a.id;
        EXPECT_EQ(value, a.value);
    }
    std::string none;
    // A missing attribute is reported by the return value.
    EXPECT_FALSE(vdpreset::infoAttribute(p.bytes(meta), meta.size, "Author", &none));
    EXPECT_EQ(info.find("<b>"), std::string::npos) << "the name is escaped: " << info;
}

TEST(PresetFormat, ReaderSkipsUnknownChunksAndTakesTheFirstComp)
{
    const std::vector<uint8_t> a = image(1.0f, 2.0f, 3.0f);
    const std::vector<uint8_t> b = image(4.0f, 5.0f, 6.0f);
    const uint8_t junk[5] = {1, 2, 3, 4, 5};
    // The five junk bytes push the first Comp to offset 53, so the reader must cope with unaligned
    // floats. The Cont chunk has a null pointer and size 0, and the two Comp chunks sit at indexes
    // 1 and 3.
    const vdpreset::ChunkData chunks[] = {
        {{'X', 't', 'r', 'a'}, junk, 5},
        {{'C', 'o', 'm', 'p'}, a.data(), a.size()},
        {{'C', 'o', 'n', 't'}, nullptr, 0},
        {{'C', 'o', 'm', 'p'}, b.data(), b.size()},
    };
    const std::vector<uint8_t> f = vdpreset::write(vdpreset::kOurClassId, chunks, 4);
    vdpreset::Preset p;
    ASSERT_EQ(parseOurs(f, &p), Fault::none) << p.detail;
    EXPECT_EQ(p.comp, 1);
    EXPECT_EQ(p.secondComp, 3);
    float v[3];
    ASSERT_EQ(vdpreset::readOurState(&p, v), Fault::none);
    // The values of chunk a, not the 4 and 6 of chunk b, show that the first Comp is the one read.
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[2], 3.0f);

    // Without an expected class, any class passes.
    std::vector<uint8_t> other = f;
    // Overwrites just the 32 characters of the id; the terminator of kOther is not part of the
    // file.
    std::memcpy(other.data() + 8, kOther, 32);
    EXPECT_EQ(vdpreset::parse(other.data(), other.size(), nullptr, &p), Fault::none);
    EXPECT_STREQ(p.classId, kOther);
}

TEST(PresetFormat, EveryUnsoundFileHasItsFault)
{
    const std::vector<uint8_t> good = goodFile();
    // The list follows the Info data, so its position depends on the length of the XML and is read
    // from the header instead of being written here as a number.
    const size_t list = get64(good, 40);
    // Within an entry the id is at 0, the offset at 4 and the size at 12, which is why the cases
    // below write to entry + 4 and entry + 12.
    const size_t entry0 = list + 8;      // the Comp entry: id, offset, size
    const size_t entry1 = list + 8 + 20; // the Info entry
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        std::vector<uint8_t> file;
        Fault fault;
        // Searched for within the reader's message, so the rest of the wording may change freely.
        const char* detail; // a part of the detail text
        const char* what;
    };
    // Edits a fresh copy of the good file, so no case carries over damage from another.
    auto edited = [&](auto edit)
    {
        std::vector<uint8_t> f = good;
        edit(f);
        return f;
    };
    // Several values sit on a boundary. A list at size - 7 leaves 7 bytes for an 8-byte header. An
    // offset of UINT64_MAX - 4 plus 12 bytes wraps to 7, and 48 plus a size of UINT64_MAX wraps to
    // 47, so a plain sum would look in range. The list takes the last 48 bytes, so an Info grown
    // by 4 runs into it while one grown by 1000 leaves the file.
    const Case cases[] = {
        {{}, Fault::empty, "empty", "no bytes"},
        {std::vector<uint8_t>(good.begin(), good.begin() + 47), Fault::truncatedHeader, "47 bytes",
         "header cut at 47"},
        {std::vector<uint8_t>(good.begin(), good.begin() + 4), Fault::truncatedHeader, "4 bytes",
         "magic only"},
        {edited([](auto& f) { f[3] = '2'; }), Fault::badMagic, "\"VST2\"", "wrong magic"},
        {edited([](auto& f) { f[0] = 0; }), Fault::badMagic, "\"?ST3\"", "unprintable magic"},
        {edited([](auto& f) { put32(f, 4, 2); }), Fault::badVersion, "version 2", "version 2"},
        {edited([](auto& f) { put32(f, 4, 0); }), Fault::badVersion, "version 0", "version 0"},
        {edited([](auto& f) { std::memcpy(f.data() + 8, kOther, 32); }), Fault::otherClass, kOther,
         "another class"},
        {edited([](auto& f) { put64(f, 40, 0); }), Fault::badListOffset, "offset 0",
         "list offset 0"},
        {edited([](auto& f) { put64(f, 40, static_cast<uint64_t>(-8)); }), Fault::badListOffset,
         "negative", "negative list offset"},
        {edited([](auto& f) { put64(f, 40, 20); }), Fault::badListOffset, "lies in the header",
         "list in the header"},
        {edited([](auto& f) { put64(f, 40, 47); }), Fault::badListOffset, "lies in the header",
         "list at 47"},
        {edited([&](auto& f) { put64(f, 40, f.size()); }), Fault::badListOffset, "past the end",
         "list at the end"},
        {edited([&](auto& f) { put64(f, 40, f.size() - 7); }), Fault::badListOffset, "past the end",
         "list header cut"},
        {edited([](auto& f) { put64(f, 40, UINT64_MAX / 2); }), Fault::badListOffset,
         "past the end", "list far beyond"},
        {edited([&](auto& f) { f[list + 3] = 'x'; }), Fault::badListTag, "\"Lisx\"",
         "list tag wrong"},
        {edited([&](auto& f) { put64(f, 40, 48); }), Fault::badListTag, "not \"List\"",
         "list offset onto the Comp chunk"},
        {edited([&](auto& f) { put32(f, list + 4, static_cast<uint32_t>(-1)); }), Fault::badCount,
         "negative", "count -1"},
        {edited([&](auto& f) { put32(f, list + 4, 3); }), Fault::badCount, "room for 2",
         "count 3 in a list of 2"},
        {edited([&](auto& f) { put32(f, list + 4, 0x7fffffff); }), Fault::badCount, "room for 2",
         "count huge"},
        {edited([&](auto& f) { put64(f, entry1 + 12, get64(f, entry1 + 12) + 1000); }),
         Fault::badChunk, "past the end", "Info size past the end"},
        {edited([&](auto& f) { put64(f, entry0 + 4, f.size() + 1); }), Fault::badChunk,
         "past the end", "Comp offset past the end"},
        {edited([&](auto& f) { put64(f, entry0 + 4, UINT64_MAX - 4); }), Fault::badChunk,
         "past the end", "offset that wraps around"},
        {edited([&](auto& f) { put64(f, entry0 + 12, UINT64_MAX); }), Fault::badChunk,
         "past the end", "size that wraps around"},
        {edited([&](auto& f) { put64(f, entry0 + 4, 40); }), Fault::badChunk, "overlaps the header",
         "Comp over the list offset field"},
        {edited([&](auto& f) { put64(f, entry0 + 4, 0); }), Fault::badChunk, "overlaps the header",
         "Comp at 0"},
        {edited([&](auto& f) { put64(f, entry1 + 12, get64(f, entry1 + 12) + 4); }),
         Fault::badChunk, "overlaps the chunk list", "Info running into the list"},
        {edited([&](auto& f) { put64(f, entry0 + 4, list + 8); }), Fault::badChunk,
         "overlaps the chunk list", "Comp inside the list"},
        {edited([&](auto& f) { f[entry0] = 'c'; }), Fault::missingComp, "no \"Comp\"",
         "no Comp (lower-case id)"},
        {edited([&](auto& f) { put32(f, list + 4, 0); }), Fault::missingComp, "among the 0",
         "no chunks"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        vdpreset::Preset p;
        // EXPECT rather than ASSERT, so one wrong case does not hide the results of those after
        // it.
        EXPECT_EQ(parseOurs(c.file, &p), c.fault);
        EXPECT_NE(std::string(p.detail).find(c.detail), std::string::npos) << p.detail;
    }

    // The state of our class, once the file is sound.
    const struct
    {
        // These files are well-formed, and parse accepts them; the length and content of Comp are
        // judged later, by readOurState. A NaN is refused there, whereas infinity and values out
        // of range pass.
        std::vector<uint8_t> state;
        Fault fault;
        const char* detail;
        const char* what;
    } states[] = {
        {std::vector<uint8_t>(11, 0), Fault::compLength, "11 bytes", "11 bytes"},
        {std::vector<uint8_t>(13, 0), Fault::compLength, "13 bytes", "13 bytes"},
        {{}, Fault::compLength, "0 bytes", "empty Comp"},
        {image(1.0f, nan, 2.0f), Fault::compRefused, "Tone", "NaN Tone"},
        {image(150.0f, -5.0f, std::numeric_limits<float>::infinity()), Fault::none, "",
         "out of range and infinite: the module clamps them"},
    };
    for (const auto& s : states)
    {
        SCOPED_TRACE(s.what);
        const std::vector<uint8_t> f = goodFile(s.state);
        vdpreset::Preset p;
        // The state checks below mean nothing if the container was refused, so this one stops the
        // test.
        ASSERT_EQ(parseOurs(f, &p), Fault::none) << p.detail;
        float v[3];
        EXPECT_EQ(vdpreset::readOurState(&p, v), s.fault);
        EXPECT_NE(std::string(p.detail).find(s.detail), std::string::npos) << p.detail;
    }
}

TEST(PresetFormat, FaultsHaveTheirOwnCodesAndNames)
{
    std::vector<std::string> names;
    // Walks the 13 codes from 10 to 22 by casting numbers to Fault. The range is written out by
    // hand, so a fault with a code outside it is not tested until the bounds are changed.
    for (int code = 10; code <= 22; ++code)
    {
        const std::string name = vdpreset::faultName(static_cast<Fault>(code));
        EXPECT_NE(name, "unknown fault") << code;
        // Compares each name with all those before it, which covers every pair once.
        for (const std::string& seen : names)
        {
            EXPECT_NE(seen, name) << code;
        }
        names.push_back(name);
    }
}

} // namespace
