/*
 * Connects preset files with the command-line tools. On the reading side loadPreset() pulls the
 * file into memory, has parse() check it in place and sends a fault on to dieOf(), which ends the
 * program with the fault's number as exit code. What comes back to the caller has therefore passed
 * the checks, and componentState() and warnIfTwoComps() work from it without checking again. On
 * the writing side writePreset() builds the chunks, lets write() lay them out and replaces the
 * target through a temporary file.
 */
#include "tools/preset/preset_host.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace vdpreset
{

using vdhost::die;
using vdhost::Exit;

std::vector<uint8_t> readFile(const std::string& path)
{
    // stat() runs first so that a missing file gets an exit code of its own, apart from one that
    // exists but cannot be read.
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
    {
        die(Exit::missingFile, "no such preset file: %s", path.c_str());
    }
    std::ifstream in(path, std::ios::binary);
    // On Linux a folder can be opened as a stream without an error, so it is turned away by its
    // type.
    if (!in || S_ISDIR(st.st_mode))
    {
        die(Exit::failure, "cannot read the preset file %s", path.c_str());
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

void dieOf(const std::string& path, Fault fault, const char* detail)
{
    // Faults count from 10 up, and die() hands the number to exit() as it is.
    die(static_cast<Exit>(fault), "%s: %s: %s", path.c_str(), faultName(fault), detail);
}

void loadPreset(const std::string& path, const char* classId, LoadedPreset* out)
{
    // The bytes go into `out` before parse() runs because the Preset points into them. A copy of a
    // LoadedPreset would still point at the bytes of the first one.
    out->bytes = readFile(path);
    const Fault fault = parse(out->bytes.data(), out->bytes.size(), classId, &out->preset);
    if (fault != Fault::none)
    {
        dieOf(path, fault, out->preset.detail);
    }
    if (classId != nullptr && std::memcmp(classId, kOurClassId, kClassIdSize) == 0)
    {
        // parse() answers missingComp for a file without this chunk, so the index is valid here.
        const Chunk c = out->preset.chunk(out->preset.comp);
        if (c.size != kOurStateSize)
        {
            char detail[100];
            std::snprintf(detail, sizeof detail, "\"Comp\" chunk of %llu bytes, not %zu",
                          static_cast<unsigned long long>(c.size), kOurStateSize);
            dieOf(path, Fault::compLength, detail);
        }
    }
}

bool warnIfTwoComps(const std::string& path, const LoadedPreset& loaded)
{
    const Preset& p = loaded.preset;
    if (p.secondComp < 0)
    {
        return false;
    }
    vdhost::warn("%s: %s: \"Comp\" chunks %d and %d; the first is used", path.c_str(),
                 faultName(Fault::duplicateComp), p.comp, p.secondComp);
    return true;
}

std::vector<uint8_t> componentState(const LoadedPreset& loaded)
{
    // Needs a preset that loadPreset() accepted: with comp at -1 there would be no entry to look
    // up.
    const Chunk c = loaded.preset.chunk(loaded.preset.comp);
    const uint8_t* b = loaded.preset.bytes(c);
    return std::vector<uint8_t>(b, b + c.size);
}

void writePreset(const std::string& path,
                 const vdhost::ClassEntry& cls,
                 const std::vector<uint8_t>& state,
                 const std::string& name)
{
    const std::string classId = vdhost::cidText(cls.cid);
    const std::string info = infoXml(name, cls.name, cls.subCategories);
    // The chunks point into `state` and `info`, so both must live until write() has returned.
    const ChunkData chunks[] = {
        {{'C', 'o', 'm', 'p'}, state.data(), state.size()},
        {{'I', 'n', 'f', 'o'}, reinterpret_cast<const uint8_t*>(info.data()), info.size()},
    };
    const std::vector<uint8_t> file = write(classId.c_str(), chunks, 2);
    vdhost::writeFileAtomically(path, std::string(file.begin(), file.end()), "preset");
}

std::string stemOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // "presets/Warm.vstpreset" gives "Warm" and "a.b.vstpreset" gives "a.b". A name whose only dot
    // comes first, such as ".vstpreset", is kept whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace vdpreset
