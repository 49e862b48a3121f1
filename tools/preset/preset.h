// tools/preset/preset.h: reading and writing VST 3 preset files (.vstpreset), for the tools.
//
// A preset file, little-endian throughout:
//     0   "VST3"
//     4   int32  format version, 1
//     8   32 ASCII characters: the processor class id, upper-case hex in the order of its text
//         form (the same on every platform)
//     40  int64  offset of the chunk list from the start of the file
//     48  the chunks' data, one after another
//     the chunk list: "List", int32 count, then per chunk: 4-character id, int64 offset,
//     int64 size
// Chunks: "Comp" the component's state (getState), "Cont" the controller's state, "Info" an
// XML text of meta attributes. A reader finds chunks through the list only and skips ids it
// does not know.
//
// The reader works on the file's bytes in place and allocates nothing: every offset and size
// is checked against the file before it is used, so that no byte outside the file is read.
// Each fault has its own exit code for the tools that report it (10 and up; vdhost's own
// codes are 0 to 9).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vdpreset
{

inline constexpr size_t kHeaderSize = 48;
inline constexpr size_t kListHeaderSize = 8; // "List" and the count
inline constexpr size_t kListEntrySize = 20; // id, offset, size
inline constexpr size_t kClassIdSize = 32;

// Our processor class and its state image: three little-endian floats, the plain values (0 to
// 100) of Drive, Tone and Volume.
inline constexpr char kOurClassId[] = "02AE63D77B52150F11433F0E755F61B0";
inline constexpr size_t kOurStateSize = 12;
inline constexpr const char* kOurParameterNames[3] = {"Drive", "Tone", "Volume"};

// What is wrong with a preset file. The values are the tools' exit codes.
enum class Fault : int
{
    none = 0,
    empty = 10,           // the file has no bytes
    truncatedHeader = 11, // shorter than the 48-byte header
    badMagic = 12,        // does not start with "VST3"
    badVersion = 13,      // a format version other than 1
    otherClass = 14,      // the preset of another plug-in's class
    badListOffset = 15,   // list offset 0, negative, into the header, or its list beyond the end
    badListTag = 16,      // no "List" at the list offset
    badCount = 17,        // chunk count negative or larger than the list can hold
    badChunk = 18,        // a chunk past the end, or overlapping the header or the list
    missingComp = 19,     // no "Comp" chunk
    compLength = 20,      // a "Comp" chunk of the wrong length for the class
    compRefused = 21,     // "Comp" values the plug-in refuses (nothing changes)
    duplicateComp = 22,   // two "Comp" chunks: the first is used; the work is done
};

// Short name of a fault ("truncated header"), for messages and documentation.
const char* faultName(Fault fault);

struct Chunk
{
    char id[4];
    uint64_t offset;
    uint64_t size;
};

// A preset file as it lies in memory; valid while the bytes are.
struct Preset
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    char classId[kClassIdSize + 1] = {}; // as the file has it, zero-terminated
    uint64_t listOffset = 0;
    int32_t count = 0;
    int32_t comp = -1;       // the list index of the first "Comp" chunk; -1 if none
    int32_t secondComp = -1; // of a second one; -1 if none
    char detail[200] = {};   // what is wrong, when parse() finds a fault

    // Entry `index` (0 to count - 1) of the list; parse() has checked all of them.
    Chunk chunk(int32_t index) const;
    const uint8_t* bytes(const Chunk& c) const { return data + c.offset; }
};

// Checks the file and fills `out`. With `expectedClass` (32 characters) a file of another class
// is refused with otherClass. Returns the first fault found; on missingComp everything else of
// `out` is valid. Two "Comp" chunks are no fault here: secondComp tells.
Fault parse(const uint8_t* data, size_t size, const char* expectedClass, Preset* out);

// For our class: the "Comp" chunk holds 12 bytes and no value that is not a number (the
// module refuses those); gives the three values. compLength or compRefused, with `detail`.
Fault readOurState(Preset* preset, float values[3]);

struct ChunkData
{
    char id[4];
    const uint8_t* bytes;
    size_t size;
};

// The file of `classId` (32 characters) holding `chunks` in order, the list at the end.
std::vector<uint8_t> write(const char* classId, const ChunkData* chunks, size_t count);

// The "Info" text: an XML document of string attributes MediaType "VstPreset", PlugInName,
// PlugInCategory and Name, each value escaped.
std::string
infoXml(const std::string& name, const std::string& plugInName, const std::string& plugInCategory);
// The value of attribute `id` in an "Info" text written as infoXml writes it; false if absent.
bool infoAttribute(const uint8_t* xml, size_t size, const char* id, std::string* value);

} // namespace vdpreset
