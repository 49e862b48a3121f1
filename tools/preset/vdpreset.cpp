// vdpreset: writes VST 3 preset files of the plug-in's state, taken from the module itself, and
// describes preset files. The commands and their options are declared in main(); `vdpreset
// help` prints them.

#include "params/parameters.h"
#include "params/state.h"
#include "tools/preset/preset.h"
#include "tools/preset/preset_host.h"
#include "tools/vdhost/cli.h"
#include "tools/vdhost/host.h"
#include "tools/vdhost/settings.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace vdhost;

namespace
{

// Command-line front end with two commands, one that writes a preset from a loaded plug-in and one
// that describes an existing file. main() declares both on a CLI11 app, lets parseCommandLine()
// fill the bound variables and dispatches on the parsed subcommand. commandWrite() drives the
// module and hands the resulting state bytes to writePreset(); commandInfo() never loads a module
// and works only on the file's bytes. Failures mostly end the process on the spot through die() or
// dieOf(), so the code after such a check relies on its having passed.
const char kAbout[] =
    R"(vdpreset: writes VST 3 preset files of the plug-in's state, taken from the module
itself, and describes preset files.
)";

// Codes 10 to 22 repeat the values of vdpreset::Fault by hand, so a change to that enum has to be
// made here too.
const char kExitCodes[] =
    R"(Exit codes: 0 done, 1 other failure, 2 bad arguments, 3 missing file, 5 not a VST 3 module,
6 unknown parameter, 7 value out of range, 8 the plug-in refused a call; a preset file that
is not sound, each with a one-line message naming the file and the fault:
  10 empty file                       11 truncated header (under 48 bytes)
  12 not "VST3" at the start           13 format version other than 1
  14 preset of another plug-in class   15 chunk list offset 0, negative, in the header or
                                          beyond the end
  16 no "List" at the list offset      17 chunk count negative or beyond the list's room
  18 a chunk past the end of the file, or overlapping the header or the list
  19 no "Comp" chunk                   20 a "Comp" chunk of the wrong length
  21 "Comp" values the plug-in refuses (nothing changes)
  22 two "Comp" chunks: the first is used, the command's work is done, and the exit code
     says so)";

// Filled by CLI11 through references bound in main(), except `named`, which main() sets after
// parsing.
struct WriteOptions
{
    std::string bundle;
    std::string outPath;
    std::vector<std::string> sets;
    std::string name;
    bool named = false; // --name given, even empty
    std::string className;
};

// `text` with every control character as '?', so that a name from a file stays on its line.
std::string printable(std::string text)
{
    for (char& c : text)
    {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
        {
            c = '?';
        }
    }
    return text;
}

// Without --set the state goes from getState() to the file untouched, which works for any class;
// only --set needs to understand the bytes.
int commandWrite(const WriteOptions& o)
{
    // An explicit --name "" stays empty, while leaving the option out turns presets/Warm.vstpreset
    // into "Warm".
    const std::string name = o.named ? o.name : vdpreset::stemOf(o.outPath);
    Module module;
    loadModule(o.bundle, module);
    const ClassEntry& cls = findAudioClass(module, o.className);
    std::vector<uint8_t> state;
    {
        // The inner block destroys the plug-in instance before unloadModule() below, since its
        // code lives in the module. The state outlives the block as plain bytes.
        Plugin plugin(module, cls);
        std::vector<Setting> settings;
        for (const std::string& s : o.sets)
        {
            settings.push_back(resolveSet(plugin, s));
        }
        state = plugin.getState();
        if (!settings.empty())
        {
            float values[3];
            // Decoding the current state first fills all three values, so a parameter without
            // --set keeps what the fresh plug-in reported.
            const stateBuffer image = {state.data(), static_cast<int64_t>(state.size())};
            // The class is compared first, so another plug-in's bytes are never decoded as our
            // image.
            if (cidText(cls.cid) != vdpreset::kOurClassId || !stateImageDecode(&image, values))
            {
                die(Exit::usage,
                    "--set: vdpreset knows the state of Vardane overdrive example "
                    "only, not of \"%s\"",
                    cls.name.c_str());
            }
            // Our state: the image of the plain values in data order, as the module encodes it.
            for (const Setting& s : settings)
            {
                const size_t position = parameterFind(s.id);
                if (position != PARAMETER_NOT_FOUND)
                {
                    // The image has its own order, so the table position is mapped to a data
                    // index. Settings apply in command-line order: Drive=60 followed by Drive=20
                    // stores 20.
                    values[parameterInfoToDataIndex[position]] =
                        static_cast<float>(plugin.plainFromNormalized(s.id, s.normalized));
                }
            }
            stateImageEncode(values, state.data()); // the decode found STATE_IMAGE_SIZE bytes
            if (!plugin.setState(state))
            {
                die(Exit::pluginRefused, "\"%s\" refused the state of the values set",
                    cls.name.c_str());
            }
            // What the module makes of it: its own state, as any host would save it.
            state = plugin.getState();
        }
    }
    unloadModule(module);
    vdpreset::writePreset(o.outPath, cls, state, name);
    return 0;
}

// Reports on the file in two stages: faults that make the content unusable end it before anything
// is printed, while another class or a second "Comp" chunk is reported after the description.
int commandInfo(const std::string& path)
{
    vdpreset::LoadedPreset loaded;
    // Any class's preset is described; only ours is sound for this plug-in, so another's ends
    // with its fault after the description.
    vdpreset::loadPreset(path, nullptr, &loaded);
    vdpreset::Preset& p = loaded.preset;
    // The comparison is byte for byte, so the same id in lower-case hex counts as another class.
    const bool ours = std::memcmp(p.classId, vdpreset::kOurClassId, vdpreset::kClassIdSize) == 0;
    // Filled only for our class; the read at the end is reached only then, because dieOf() does
    // not return.
    float values[3];
    if (ours)
    {
        const vdpreset::Fault fault = vdpreset::readOurState(&p, values);
        if (fault != vdpreset::Fault::none)
        {
            vdpreset::dieOf(path, fault, p.detail);
        }
    }
    std::string name;
    std::printf("file       %s (%zu bytes)\n", path.c_str(), p.size);
    std::printf("class      %s (%s)\n", p.classId,
                ours ? "Vardane overdrive example" : "another plug-in");
    std::printf("chunks     %d, list at offset %llu\n", p.count,
                static_cast<unsigned long long>(p.listOffset));
    for (int32_t i = 0; i < p.count; ++i)
    {
        const vdpreset::Chunk c = p.chunk(i);
        const std::string id = printable(std::string(c.id, 4));
        std::printf("  %-8s offset %llu, %llu bytes\n", id.c_str(),
                    static_cast<unsigned long long>(c.offset),
                    static_cast<unsigned long long>(c.size));
        // The first non-empty name wins; later "Info" chunks are searched only while none has been
        // found.
        if (std::memcmp(c.id, "Info", 4) == 0 && name.empty())
        {
            vdpreset::infoAttribute(p.bytes(c), c.size, "Name", &name);
        }
    }
    if (!name.empty())
    {
        std::printf("name       %s\n", printable(name).c_str());
    }
    if (!ours)
    {
        // The longest text is 17 + 32 + 6 + 32 = 87 characters plus the terminator, so it fits.
        char detail[120];
        std::snprintf(detail, sizeof detail, "is for the class %s, not %s", p.classId,
                      vdpreset::kOurClassId);
        vdpreset::dieOf(path, vdpreset::Fault::otherClass, detail);
    }
    for (int k = 0; k < 3; ++k)
    {
        std::printf("%-10s %g %%\n", vdpreset::kOurParameterNames[k],
                    static_cast<double>(values[k]));
    }
    return vdpreset::warnIfTwoComps(path, loaded) ? static_cast<int>(vdpreset::Fault::duplicateComp)
                                                  : 0;
}

} // namespace

int main(int argc, char** argv)
{
    setProgramName("vdpreset");
    CLI::App app(kAbout, "vdpreset");
    // Subcommands copy the footer and the option defaults when they are created, so both are set
    // before the first add_subcommand().
    app.footer(kExitCodes);
    app.option_defaults()->take_last(); // an option given twice: the last counts (--set: all)

    WriteOptions w;
    CLI::App* write = app.add_subcommand(
        "write", "Loads the module, sets the values on a fresh processor (setState),\n"
                 "takes its state back (getState) and writes it as a preset with an\n"
                 "Info chunk naming it TEXT (default: OUT's file name without\n"
                 "extension). Values not set keep the plug-in's defaults.");
    write->add_option("BUNDLE", w.bundle, "the VST 3 bundle or module")->required();
    write->add_option("OUT", w.outPath, "the preset file to write (OUT.vstpreset)")->required();
    write
        ->add_option("--set", w.sets,
                     "a parameter's title or id; a value in its units (Drive=60),\n"
                     "normalized (0.6n), or a text the plug-in shows; as for\n"
                     "vdhost render --set (repeatable). Needs a class whose state\n"
                     "vdpreset knows (Vardane overdrive example).")
        ->type_name("NAME=VALUE")
        ->take_all();
    // The option is kept because w.name alone cannot tell a missing --name from an empty one.
    CLI::Option* name = write->add_option("--name", w.name, "the preset's name in its Info chunk")
                            ->type_name("TEXT");
    write->add_option("--class", w.className,
                      "the audio module class to use (default: the module's first)");

    std::string infoPath;
    CLI::App* info = app.add_subcommand(
        "info", "The class id, the chunks, the preset's name (from its Info chunk)\n"
                "and, for Vardane overdrive example, its three values in plain\n"
                "units. Another plug-in's preset is described and then reported\n"
                "(exit code 14).");
    info->add_option("FILE", infoPath, "the preset file")->required();

    // The variables bound above hold their values only after this call, which returns only when
    // write or info is to be run.
    parseCommandLine(app, argc, argv);
    if (info->parsed())
    {
        return commandInfo(infoPath);
    }
    // Not info means write here, as exactly one subcommand is required and help exits during
    // parsing. A further command needs its own branch before this line.
    w.named = name->count() > 0;
    return commandWrite(w);
}
