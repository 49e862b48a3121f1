// vdpreset: writes VST 3 preset files of the plug-in's state, taken from the module itself, and
// describes preset files. See kUsage below.

#include "tools/preset/preset.h"
#include "tools/preset/preset_host.h"
#include "tools/vdhost/host.h"
#include "tools/vdhost/settings.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace vdhost;

namespace
{

// Keep this text in step with the options commandWrite() accepts and with the Fault values, which
// are the exit codes listed here. main() prints it to stdout for help and to stderr when no
// command is given.
const char kUsage[] = R"(usage: vdpreset COMMAND ...

Commands:
  write BUNDLE OUT.vstpreset [--set NAME=VALUE ...] [--name TEXT] [--class NAME]
      Loads the module, sets the values on a fresh processor (setState), takes its state
      back (getState) and writes it as a preset with an Info chunk naming it TEXT (default:
      OUT's file name without extension). NAME and VALUE as for vdhost render --set: a
      parameter's title or id; a value in its units (Drive=60), normalized (0.6n), or a
      text the plug-in shows. Values not set keep the plug-in's defaults. --set needs a
      class whose state vdpreset knows (Vardane overdrive example).
  info FILE
      The class id, the chunks, the preset's name (from its Info chunk) and, for Vardane
      overdrive example, its three values in plain units. Another plug-in's preset is
      described and then reported (exit code 14).
  help
      This text.

Exit codes: 0 done, 1 other failure, 2 bad arguments, 3 missing file, 5 not a VST 3 module,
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
     says so
)";

// `text` with every control character as '?', so that a name from a file stays on its line.
std::string printable(std::string text)
{
    for (char& c : text)
    {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative,
        // count as below 0x20 and turn accented letters into question marks.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
        {
            c = '?';
        }
    }
    return text;
}

void usage(const char* form)
{
    die(Exit::usage, "usage: vdpreset %s", form);
}

// Collects the arguments, loads the module, takes the state of a fresh instance, patches it with
// the --set values and passes it through the plug-in once more. The output file is written last,
// so a failure on the way leaves an existing preset as it was.
int commandWrite(int argc, char** argv)
{
    std::vector<std::string> positional;
    std::vector<std::string> sets;
    std::string name;
    bool named = false;
    std::string className;
    // argv[0] is the program and argv[1] the command, so the arguments proper begin at 2.
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Moves `i` on to the value, so the loop goes on behind it. The value is taken as it
        // stands, even when it starts with a dash: "--name -x" names the preset "-x".
        auto next = [&]() -> std::string
        {
            if (i + 1 >= argc)
            {
                die(Exit::usage, "%s needs a value", arg.c_str());
            }
            return argv[++i];
        };
        if (arg == "--set")
        {
            sets.push_back(next());
        }
        else if (arg == "--name")
        {
            name = next();
            // A flag of its own, since the name may be empty on purpose: --name "" keeps the empty
            // name instead of falling back to the file's stem.
            named = true;
        }
        else if (arg == "--class")
        {
            className = next();
        }
        else if (arg.size() > 1 && arg[0] == '-')
        {
            // A lone "-" and an empty argument do not get here; the size test makes them
            // positional.
            die(Exit::usage, "unknown option %s (see vdpreset help)", arg.c_str());
        }
        else
        {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2)
    {
        usage("write BUNDLE OUT.vstpreset [--set NAME=VALUE ...] [--name TEXT]");
    }
    const std::string& outPath = positional[1];
    if (!named)
    {
        name = vdpreset::stemOf(outPath);
    }

    Module module;
    loadModule(positional[0], module);
    // A reference into module.classes. unloadModule() leaves that list alone, so it still holds
    // when writePreset() uses it after the module is gone.
    const ClassEntry& cls = findAudioClass(module, className);
    std::vector<uint8_t> state;
    {
        // The block ends the plug-in's life before unloadModule(), because its destructor still
        // calls into the module's code.
        Plugin plugin(module, cls);
        std::vector<Setting> settings;
        for (const std::string& s : sets)
        {
            // Every setting is resolved before the state is touched, and the order of the command
            // line is kept: if a parameter is set twice, the later value overwrites the earlier
            // one.
            settings.push_back(resolveSet(plugin, s));
        }
        // The defaults come from the plug-in itself; the settings below overwrite just their own
        // four bytes.
        state = plugin.getState();
        if (!settings.empty())
        {
            // The values are patched in by byte offset, which makes sense for this one layout
            // only. Both the class and the length must match before a byte is changed.
            if (cidText(cls.cid) != vdpreset::kOurClassId ||
                state.size() != vdpreset::kOurStateSize)
            {
                die(Exit::usage,
                    "--set: vdpreset knows the state of Vardane overdrive example "
                    "only, not of \"%s\"",
                    cls.name.c_str());
            }
            // Our state: the plain values of the parameters in the controller's order.
            for (const Setting& s : settings)
            {
                // Parameter k of the controller has its float at byte 4 * k. The bound of 3 keeps
                // the copy inside the 12 bytes: the last one, k = 2, fills bytes 8 to 11.
                for (size_t k = 0; k < plugin.parameters().size() && k < 3; ++k)
                {
                    if (plugin.parameters()[k].info.id == s.id)
                    {
                        // Settings are normalized (0 to 1) while the state holds plain values, so
                        // the controller converts. With a linear range of 0 to 100, a setting of
                        // 0.6 is stored as 60.
                        const auto plain =
                            static_cast<float>(plugin.plainFromNormalized(s.id, s.normalized));
                        // Copies the float in the machine's own byte order. The state is
                        // little-endian, so this relies on a little-endian machine.
                        std::memcpy(state.data() + 4 * k, &plain, sizeof plain);
                    }
                }
            }
            if (!plugin.setState(state))
            {
                die(Exit::pluginRefused, "\"%s\" refused the state of the values set",
                    cls.name.c_str());
            }
            // What the module makes of it: its own state, as any host would save it.
            state = plugin.getState();
        }
    }
    // The Plugin is gone by now, so no interface pointer into the module is left in it when the
    // code is unloaded.
    unloadModule(module);
    vdpreset::writePreset(outPath, cls, state, name);
    return 0;
}

// Describes the file first and judges it afterwards: the class, chunks and name are printed for
// any preset that parses, and the values for our class alone.
int commandInfo(int argc, char** argv)
{
    if (argc != 3 || argv[2][0] == '-')
    {
        usage("info FILE");
    }
    const std::string path = argv[2];
    vdpreset::LoadedPreset loaded;
    // Any class's preset is described; only ours is sound for this plug-in, so another's ends
    // with its fault after the description.
    vdpreset::loadPreset(path, nullptr, &loaded);
    vdpreset::Preset& p = loaded.preset;
    // Decides three things below: whether the state is read, how the class is labelled, and
    // whether the command ends in otherClass.
    const bool ours = std::memcmp(p.classId, vdpreset::kOurClassId, vdpreset::kClassIdSize) == 0;
    // Filled only when `ours` is true. The loop that prints them is reached only then, because
    // dieOf() does not return for another class.
    float values[3];
    if (ours)
    {
        // Read before anything is printed, so a preset of our class with a bad state gives the
        // fault message without half a description.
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
        // The id is four characters without a terminating zero, so the length is given. It comes
        // from the file and may hold control characters.
        const std::string id = printable(std::string(c.id, 4));
        std::printf("  %-8s offset %llu, %llu bytes\n", id.c_str(),
                    static_cast<unsigned long long>(c.offset),
                    static_cast<unsigned long long>(c.size));
        // The first name found is kept: once `name` is filled, further "Info" chunks are listed
        // but no longer searched.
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
        char detail[120];
        // The text needs at most 17 + 32 + 6 + 32 = 87 characters and its terminator, so it fits
        // the 120.
        std::snprintf(detail, sizeof detail, "is for the class %s, not %s", p.classId,
                      vdpreset::kOurClassId);
        vdpreset::dieOf(path, vdpreset::Fault::otherClass, detail);
    }
    for (int k = 0; k < 3; ++k)
    {
        std::printf("%-10s %g %%\n", vdpreset::kOurParameterNames[k],
                    static_cast<double>(values[k]));
    }
    // The warning comes after the whole description: the command has done its work, and exit code
    // 22 merely tells that a second "Comp" chunk was there.
    return vdpreset::warnIfTwoComps(path, loaded) ? static_cast<int>(vdpreset::Fault::duplicateComp)
                                                  : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Comes first so that messages from the shared host code start with this tool's name instead
    // of the default "vdhost".
    setProgramName("vdpreset");
    if (argc < 2)
    {
        std::fputs(kUsage, stderr);
        return static_cast<int>(Exit::usage);
    }
    const std::string command = argv[1];
    if (command == "help" || command == "--help" || command == "-h")
    {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "write")
    {
        return commandWrite(argc, argv);
    }
    if (command == "info")
    {
        return commandInfo(argc, argv);
    }
    die(Exit::usage, "unknown command \"%s\" (see vdpreset help)", command.c_str());
}
