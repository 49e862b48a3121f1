/*
 * Reads and writes VST 3 preset files held in memory: a header, the chunk data, and a chunk list
 * found through an offset in the header. parse checks a file front to back and fills a Preset that
 * points into the caller's bytes, so those must outlive it; once it succeeds, Preset::chunk and
 * readOurState can read by offset without checking again. write builds the same layout from loose
 * chunks. infoXml and infoAttribute make and search the XML metadata text, sharing one spelling of
 * its attributes.
 */
#include "tools/preset/preset.h"

#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vdpreset
{

namespace
{

uint32_t readU32(const uint8_t* p)
{
    // Each byte is widened before the shift: a uint8_t would promote to int, and a top byte of
    // 0x80 or more shifted by 24 would reach the sign bit. Bytes 01 02 00 00 give 0x0201, 513, on
    // a host of either byte order.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint64_t readU64(const uint8_t* p)
{
    return static_cast<uint64_t>(readU32(p)) | static_cast<uint64_t>(readU32(p + 4)) << 32;
}

void putU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        // The low byte goes first, so 0x01020304 is stored as 04 03 02 01, which readU32 turns
        // back.
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void putU64(uint8_t* p, uint64_t v)
{
    putU32(p, static_cast<uint32_t>(v));
    putU32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Four id characters for a message, with anything unprintable as '?'.
void printable(const void* bytes, size_t n, char* out)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < n; ++i)
    {
        out[i] = p[i] >= 0x20 && p[i] < 0x7f ? static_cast<char>(p[i]) : '?';
    }
    // The terminator makes the result n + 1 characters long, so a four-character id needs a buffer
    // of five.
    out[n] = '\0';
}

// The attribute lets the compiler check the arguments from the fourth on against the format string
// in the third.
Fault fail(Preset* out, Fault fault, const char* format, ...) __attribute__((format(printf, 3, 4)));
Fault fail(Preset* out, Fault fault, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a message that is too long for detail and still terminates it. The fault
    // itself is only returned, not stored in the Preset.
    std::vsnprintf(out->detail, sizeof out->detail, format, args);
    va_end(args);
    return fault;
}

} // namespace

const char* faultName(Fault fault)
{
    // With no default case, compilers can warn when a new Fault has no text here; the return after
    // the switch serves values outside the enumeration.
    switch (fault)
    {
    case Fault::none:
        return "no fault";
    case Fault::empty:
        return "empty file";
    case Fault::truncatedHeader:
        return "truncated header";
    case Fault::badMagic:
        return "not a VST 3 preset";
    case Fault::badVersion:
        return "unknown format version";
    case Fault::otherClass:
        return "preset of another plug-in";
    case Fault::badListOffset:
        return "bad chunk list offset";
    case Fault::badListTag:
        return "no chunk list";
    case Fault::badCount:
        return "bad chunk count";
    case Fault::badChunk:
        return "chunk out of place";
    case Fault::missingComp:
        return "no component state";
    case Fault::compLength:
        return "component state of the wrong length";
    case Fault::compRefused:
        return "component state refused";
    case Fault::duplicateComp:
        return "two component states";
    }
    return "unknown fault";
}

// Decodes one list entry: four id bytes, then a 64-bit offset and a 64-bit size. Nothing is
// checked here, so index must lie in 0 to count - 1 and listOffset must already have passed the
// checks in parse.
Chunk Preset::chunk(int32_t index) const
{
    const uint8_t* e =
        data + listOffset + kListHeaderSize + static_cast<size_t>(index) * kListEntrySize;
    Chunk c{};
    std::memcpy(c.id, e, 4);
    c.offset = readU64(e + 4);
    c.size = readU64(e + 12);
    return c;
}

// The first fault found ends the parse, with its message in detail and the fields filled so far
// left in out. The order matters: each check makes the reads after it stay inside the file.
Fault parse(const uint8_t* data, size_t size, const char* expectedClass, Preset* out)
{
    *out = Preset{};
    out->data = data;
    out->size = size;
    if (size == 0)
    {
        return fail(out, Fault::empty, "the file is empty");
    }
    if (size < kHeaderSize)
    {
        return fail(out, Fault::truncatedHeader,
                    "%" PRIu64 " bytes, shorter than the %" PRIu64 "-byte header",
                    static_cast<uint64_t>(size), static_cast<uint64_t>(kHeaderSize));
    }
    if (std::memcmp(data, "VST3", 4) != 0)
    {
        char magic[5];
        printable(data, 4, magic);
        return fail(out, Fault::badMagic, "starts with \"%s\", not \"VST3\"", magic);
    }
    const auto version = static_cast<int32_t>(readU32(data + 4));
    if (version != 1)
    {
        return fail(out, Fault::badVersion, "format version %" PRId32 ", only 1 is known", version);
    }
    // Filled in before the comparison, so the caller can see which class the file belongs to even
    // when it is refused.
    printable(data + 8, kClassIdSize, out->classId);
    // A null expectedClass accepts any class; otherwise it must supply kClassIdSize characters,
    // compared exactly, case included.
    if (expectedClass != nullptr && std::memcmp(data + 8, expectedClass, kClassIdSize) != 0)
    {
        return fail(out, Fault::otherClass, "is for the class %s, not %.32s", out->classId,
                    expectedClass);
    }

    // The list: its offset lies behind the header, and its tag and count lie in the file.
    const auto listOffset = static_cast<int64_t>(readU64(data + 40));
    if (listOffset == 0)
    {
        return fail(out, Fault::badListOffset, "chunk list offset 0");
    }
    // Tested while still signed: cast to unsigned, -1 would become 2^64 - 1 and be reported as
    // running past the end.
    if (listOffset < 0)
    {
        return fail(out, Fault::badListOffset, "negative chunk list offset %" PRId64, listOffset);
    }
    if (static_cast<uint64_t>(listOffset) < kHeaderSize)
    {
        return fail(out, Fault::badListOffset, "chunk list offset %" PRId64 " lies in the header",
                    listOffset);
    }
    // Subtracting from size, already known to cover the header, cannot wrap, whereas adding to a
    // huge offset could. In a 100-byte file, the 8 bytes of tag and count may start at 92 at the
    // latest.
    if (static_cast<uint64_t>(listOffset) > size - kListHeaderSize)
    {
        return fail(out, Fault::badListOffset,
                    "chunk list at %" PRId64 " runs past the end of the file (%" PRIu64 " bytes)",
                    listOffset, static_cast<uint64_t>(size));
    }
    out->listOffset = static_cast<uint64_t>(listOffset);
    const uint8_t* list = data + out->listOffset;
    if (std::memcmp(list, "List", 4) != 0)
    {
        char tag[5];
        printable(list, 4, tag);
        return fail(out, Fault::badListTag, "\"%s\" at offset %" PRId64 ", not \"List\"", tag,
                    listOffset);
    }
    const auto count = static_cast<int32_t>(readU32(list + 4));
    // Whole entries that fit between the count and the end of the file, rounded down: a list at 96
    // in a 150-byte file leaves 46 bytes, room for two 20-byte entries.
    const uint64_t room = (size - out->listOffset - kListHeaderSize) / kListEntrySize;
    if (count < 0)
    {
        return fail(out, Fault::badCount, "negative chunk count %" PRId32, count);
    }
    if (static_cast<uint64_t>(count) > room)
    {
        return fail(out, Fault::badCount,
                    "%" PRId32 " chunks listed, the list has room for %" PRIu64, count, room);
    }
    // Set only after the count is known to fit, so chunk(i) stays inside the file for every i
    // below it.
    out->count = count;
    const uint64_t listEnd =
        out->listOffset + kListHeaderSize + static_cast<uint64_t>(count) * kListEntrySize;

    for (int32_t i = 0; i < count; ++i)
    {
        const Chunk c = out->chunk(i);
        char id[5];
        printable(c.id, 4, id);
        // Offset and size are tested separately because their sum could wrap: offset 100 with size
        // 2^64 - 50 adds up to 50. In a 200-byte file the second test sees a size above 100 and
        // refuses it.
        if (c.offset > size || c.size > size - c.offset)
        {
            return fail(out, Fault::badChunk,
                        "chunk %" PRId32 " \"%s\" (offset %" PRIu64 ", %" PRIu64
                        " bytes) runs past the end of the file (%" PRIu64 " bytes)",
                        i, id, c.offset, c.size, static_cast<uint64_t>(size));
        }
        if (c.offset < kHeaderSize)
        {
            return fail(out, Fault::badChunk,
                        "chunk %" PRId32 " \"%s\" (offset %" PRIu64 ") overlaps the header", i, id,
                        c.offset);
        }
        // Both ranges exclude their end, so a chunk may touch the list: with the list at 100, 40
        // bytes from 60 pass and 41 do not. An empty chunk covers nothing and may sit anywhere
        // behind the header. The sum cannot wrap after the bounds check above.
        if (c.size > 0 && c.offset < listEnd && c.offset + c.size > out->listOffset)
        {
            return fail(out, Fault::badChunk,
                        "chunk %" PRId32 " \"%s\" (offset %" PRIu64 ", %" PRIu64
                        " bytes) overlaps the chunk list",
                        i, id, c.offset, c.size);
        }
        if (std::memcmp(c.id, "Comp", 4) == 0)
        {
            // A negative index means not found yet. The first "Comp" is the one used; a second is
            // recorded but is no fault here, so a caller that minds must look at secondComp.
            if (out->comp < 0)
            {
                out->comp = i;
            }
            else if (out->secondComp < 0)
            {
                out->secondComp = i;
            }
        }
    }
    if (out->comp < 0)
    {
        return fail(out, Fault::missingComp, "no \"Comp\" chunk among the %" PRId32 " listed",
                    count);
    }
    return Fault::none;
}

// Needs a Preset that parse accepted, since comp is used as an index unchecked. On a NaN, the
// values up to and including that one have already been overwritten. Infinities pass.
Fault readOurState(Preset* preset, float values[3])
{
    const Chunk c = preset->chunk(preset->comp);
    if (c.size != kOurStateSize)
    {
        return fail(preset, Fault::compLength, "\"Comp\" chunk of %" PRIu64 " bytes, not %" PRIu64,
                    c.size, static_cast<uint64_t>(kOurStateSize));
    }
    const uint8_t* p = preset->bytes(c);
    for (int i = 0; i < 3; ++i)
    {
        const uint32_t bits = readU32(p + 4 * i);
        // Copying the bits avoids an aliasing or misaligned read: bytes 00 00 80 3f become
        // 0x3f800000, which is 1.0f.
        std::memcpy(&values[i], &bits, sizeof bits);
        if (std::isnan(values[i]))
        {
            return fail(preset, Fault::compRefused, "%s in the \"Comp\" chunk is not a number",
                        kOurParameterNames[i]);
        }
    }
    return Fault::none;
}

// Lays out the header, the chunk data back to back in the given order, then the list. With a
// 48-byte header, chunks of 12 and 100 bytes land at 48 and 60 and the list at 160. classId must
// supply kClassIdSize bytes and needs no terminator.
std::vector<uint8_t> write(const char* classId, const ChunkData* chunks, size_t count)
{
    size_t dataSize = 0;
    for (size_t i = 0; i < count; ++i)
    {
        dataSize += chunks[i].size;
    }
    const size_t listOffset = kHeaderSize + dataSize;
    // The file's bytes, sized once and filled in place.
    std::vector<uint8_t> out(listOffset + kListHeaderSize + count * kListEntrySize);
    uint8_t* p = out.data();
    std::memcpy(p, "VST3", 4);
    putU32(p + 4, 1);
    std::memcpy(p + 8, classId, kClassIdSize);
    putU64(p + 40, listOffset);
    size_t at = kHeaderSize;
    uint8_t* entry = p + listOffset + kListHeaderSize;
    for (size_t i = 0; i < count; ++i, entry += kListEntrySize)
    {
        // An empty chunk may have null bytes, which memcpy must not be given even for a length of
        // zero. It still gets a list entry, with the offset where the next data starts.
        if (chunks[i].size > 0)
        {
            std::memcpy(p + at, chunks[i].bytes, chunks[i].size);
        }
        std::memcpy(entry, chunks[i].id, 4);
        putU64(entry + 4, at);
        putU64(entry + 12, chunks[i].size);
        at += chunks[i].size;
    }
    std::memcpy(p + listOffset, "List", 4);
    putU32(p + listOffset + 4, static_cast<uint32_t>(count));
    return out;
}

namespace
{

// Works in one pass over the input, so the '&' of an entity just added is not escaped again. Bytes
// of multi-byte UTF-8 characters pass through unchanged.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char ch : text)
    {
        switch (ch)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

const char kAttrOpen[] = "<Attr id=\"";
const char kValueOpen[] = "\" value=\"";

} // namespace

std::string
infoXml(const std::string& name, const std::string& plugInName, const std::string& plugInCategory)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaInfo>\n";
    // A null value marks the attribute whose text is fixed; the others point at the caller's
    // strings and are escaped.
    const std::pair<const char*, const std::string*> attrs[] = {
        {"MediaType", nullptr},
        {"PlugInName", &plugInName},
        {"PlugInCategory", &plugInCategory},
        {"Name", &name},
    };
    for (const auto& [id, value] : attrs)
    {
        xml += "\t";
        xml += kAttrOpen;
        xml += id;
        xml += kValueOpen;
        xml += value == nullptr ? "VstPreset" : escaped(*value);
        xml += "\" type=\"string\"/>\n";
    }
    xml += "</MetaInfo>\n";
    return xml;
}

// Finds the attribute by plain text search, not by parsing XML, so it must be spelled exactly as
// infoXml writes it, spaces and order included. The first match counts, and value is left alone
// when the answer is false.
bool infoAttribute(const uint8_t* xml, size_t size, const char* id, std::string* value)
{
    const std::string text(reinterpret_cast<const char*>(xml), size);
    const std::string key = kAttrOpen + std::string(id) + kValueOpen;
    const size_t at = text.find(key);
    if (at == std::string::npos)
    {
        return false;
    }
    const size_t from = at + key.size();
    // The next quote ends the value, because a quote inside it is written as an entity.
    const size_t to = text.find('"', from);
    if (to == std::string::npos)
    {
        return false;
    }
    static const std::pair<const char*, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    value->clear();
    // Each entity is decoded once and its result is not looked at again: "&amp;lt;" gives "&lt;",
    // not "<". No entity contains a quote, so a match cannot run past the end of the value. An '&'
    // that starts none of the five is copied as it stands.
    for (size_t i = from; i < to;)
    {
        bool replaced = false;
        for (const auto& [entity, ch] : entities)
        {
            const size_t n = std::strlen(entity);
            if (text.compare(i, n, entity) == 0)
            {
                *value += ch;
                i += n;
                replaced = true;
                break;
            }
        }
        if (!replaced)
        {
            *value += text[i++];
        }
    }
    return true;
}

} // namespace vdpreset
