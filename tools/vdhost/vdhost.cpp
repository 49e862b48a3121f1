// vdhost: a command-line VST 3 host. It loads any VST 3 bundle through its exports, as a DAW
// does, and describes it, renders audio files through it, or times it. The commands and their
// options are declared in main(); `vdhost help` prints them.

#include "tools/preset/preset_host.h"
#include "tools/vdhost/cli.h"
#include "tools/vdhost/host.h"
#include "tools/vdhost/moduleinfo.h"
#include "tools/vdhost/settings.h"
#include "tools/vdhost/signals.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sndfile.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace vdhost;

namespace
{

// The tool's own words for `vdhost --help` and the commands' --help; CLI11 adds the usage lines
// and the options.
const char kAbout[] =
    R"(vdhost: a command-line VST 3 host. It describes a VST 3 module, renders audio files
through it, or times it.

BUNDLE is a VST 3 bundle folder (NAME.vst3, loading Contents/<arch>-linux/NAME.so) or the
module's shared object itself.
)";

// Printed as the footer of the main help. Codes 0 to 9 repeat the values of Exit in host.h, so a
// code added or changed there has to be changed here by hand as well.
const char kExitCodes[] =
    R"(Exit codes: 0 done, 1 other failure, 2 bad arguments, 3 missing file, 4 unreadable audio
format, 5 not a VST 3 module, 6 unknown parameter, 7 value out of range, 8 the plug-in
refused a call, 9 the plug-in wrote NaN, infinite or subnormal samples; 10 to 22 a preset
file that is not sound, each fault its own code (see vdpreset help; 22, two "Comp" chunks,
means the render was done with the first).)";

// The footer of render's own help. It promises the order of steps that commandRender carries out
// (state, settings, activation, first block), so the two have to change together.
const char kRenderNotes[] =
    R"(A file with more channels than the plug-in's main input runs through one instance per
channel when the plug-in is mono (dual mono, as a DAW does on a stereo track); otherwise
one instance gets what its buses ask for (a mono file feeds every input channel). OUT is
32-bit float WAV, or FLAC/AIFF/CAF/W64/OGG by its extension. --state-in, --preset, --set and
the automation's values at 0 s take effect from the first sample: the state is loaded before
activation, and the settings go to the processor in a process call of no samples followed by
a second activation (a plug-in that resets on activation settles on them there); the first
block carries the settings again. With --first-block only the first block carries them.
Samples of IN that are not finite (NaN, infinite) reach the plug-in as they are; one line
on stderr then says how many there were, --quiet or not.)";

// The line breaks are part of the help text: they keep the lines short enough for the option
// column.
const char kSetHelp[] = R"(set a parameter at the start (repeatable). NAME is the
parameter's title, short title or id (decimal or 0x hex).
VALUE is in the parameter's own units (Drive=60, or
Drive=60%), or normalized 0..1 with a trailing n
(Drive=0.6n), or a text the plug-in shows for it)";

// The one place where the command line ends up. main() binds the options of all subcommands to the
// same object, so bundle, block, sets and className serve several commands, and the initial values
// here are the defaults that a command sees when an option is not given.
struct Options
{
    std::string bundle;
    std::string inPath;  // render
    std::string outPath; // render
    std::vector<std::string> sets;
    std::string automation;
    std::string stateIn;
    std::string stateOut;
    std::string preset;
    // A count, not an index: the first setsBeforePreset entries of `sets` stood before the preset
    // on the command line. It stays 0 without --preset, and then nothing is dropped.
    size_t setsBeforePreset = 0; // the --set values that the preset overrides
    std::string presetOut;
    std::string className;
    std::string moduleInfoOut; // moduleinfo -o
    std::string signal = "guitar";
    int32_t block = 256;
    double rate = 48000.0;
    double seconds = 10.0;
    bool json = false;
    bool quiet = false;
    bool firstBlock = false; // render: settings only with the first block, as hosts that send
                             // them while running do
};

// True for anything that stat can reach, folders included. Callers use it to tell a missing file
// (exit code 3) from one that exists but cannot be opened.
bool fileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// One automated parameter: breakpoints in sample time, the value moving linearly between them.
struct Lane
{
    Vst3_ParamID id;
    // Holds at least one point, since readAutomation adds one as soon as it makes a lane; at()
    // relies on that when it takes front(). The order by time is there only after the sort at the
    // end of readAutomation.
    std::vector<std::pair<int64_t, double>> points; // (sample, normalized), by time
    // The normalized value the processor got last through addAutomation. -1 lies outside the
    // normalized range 0 to 1, so the first block finds a difference and sends the lane's value
    // whatever it is.
    double lastSent = -1.0;

    // Finds the first point after `sample` and interpolates from the one before it; ahead of the
    // first point and behind the last the value holds. With (0, 0.2) and (100, 0.6), sample 25
    // gives 0.2 + 0.25 * 0.4 = 0.3. With a further point (100, 0.1), sample 99 still heads for 0.6
    // while sample 100 gives 0.1, which is the jump.
    double at(int64_t sample) const
    {
        // The last point at or before `sample`: with two points at one time, the later wins.
        auto it = std::upper_bound(points.begin(), points.end(), sample,
                                   [](int64_t s, const std::pair<int64_t, double>& p)
                                   { return s < p.first; });
        if (it == points.begin())
        {
            return points.front().second;
        }
        const auto& a = *(it - 1);
        if (it == points.end())
        {
            return a.second;
        }
        // The divisor cannot be 0: upper_bound puts it->first above `sample`, and a.first is at or
        // below it, so two points at one time are not interpolated between.
        const double t =
            static_cast<double>(sample - a.first) / static_cast<double>(it->first - a.first);
        return a.second + t * (it->second - a.second);
    }
};

// Reads the file line by line into one lane per parameter, keyed by the id that resolveSetting
// finds, so that lines naming a parameter by title and by id end in the same lane. Lines may come
// in any order of time. A malformed line ends the program with the file name and line number in
// front of the message.
std::vector<Lane> readAutomation(const Plugin& plugin, const std::string& path, double rate)
{
    if (!fileExists(path))
    {
        die(Exit::missingFile, "no such automation file: %s", path.c_str());
    }
    std::ifstream in(path);
    if (!in)
    {
        die(Exit::failure, "cannot read the automation file %s", path.c_str());
    }
    std::vector<Lane> lanes;
    std::string line;
    int number = 0;
    while (std::getline(in, line))
    {
        // Counted before blank and comment lines are skipped, so that the number in a message is
        // the one an editor shows.
        ++number;
        // Without a '#', find gives npos and substr keeps the whole line. The cut comes before the
        // fields are parsed, so a '#' inside a value also starts a comment.
        line = trim(line.substr(0, line.find('#')));
        if (line.empty())
        {
            continue;
        }
        const std::string where = path + ":" + std::to_string(number) + ": ";
        std::istringstream fields(line);
        std::string time;
        std::string name;
        // Time and name end at the first blank, and the rest of the line is the value. A value may
        // therefore contain blanks, but a parameter whose title contains one has to be named by a
        // short title without blanks or by its id.
        fields >> time >> name;
        std::string value;
        std::getline(fields, value);
        value = trim(value);
        if (time.empty() || name.empty() || value.empty())
        {
            die(Exit::usage, "%sexpected \"SECONDS NAME VALUE\"", where.c_str());
        }
        // strtod sets errno on a range error but does not clear it, hence the reset. *end != '\0'
        // catches trailing text such as "1.5s", and the range test is written with ! around it so
        // that NaN, for which every comparison is false, is refused too. The upper bound keeps the
        // sample number far inside int64_t: 1e7 s at 48000 Hz is 4.8e11.
        errno = 0;
        char* end = nullptr;
        const double seconds = std::strtod(time.c_str(), &end);
        if (*end != '\0' || errno != 0 || !(seconds >= 0.0 && seconds <= 1e7))
        {
            die(Exit::usage, "%sthe time must be seconds from the start, not \"%s\"", where.c_str(),
                time.c_str());
        }
        const Setting s = resolveSetting(plugin, name, value, where);
        auto lane =
            std::find_if(lanes.begin(), lanes.end(), [&](const Lane& l) { return l.id == s.id; });
        if (lane == lanes.end())
        {
            lanes.push_back({s.id, {}, -1.0});
            lane = lanes.end() - 1;
        }
        // Seconds become the nearest sample at the input file's rate: 1.5 s at 48000 Hz is sample
        // 72000. From here on, automation knows only sample numbers.
        lane->points.emplace_back(std::llround(seconds * rate), s.normalized);
    }
    for (Lane& l : lanes)
    {
        // The sort must be stable: points at the same sample keep the order of their lines, and
        // Lane::at takes the later one. An unstable sort could turn a jump around.
        std::stable_sort(l.points.begin(), l.points.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    return lanes;
}

// The points of every lane for the block [start, start + n): its value at the first sample
// when that differs from what was sent last, every breakpoint inside, and its value at the
// last sample.
void addAutomation(std::vector<Lane>& lanes, int64_t start, int32_t n, ParameterChanges& changes)
{
    // For each lane the offsets go up, from 0 through the breakpoints to n - 1, as
    // ParameterChanges::add requires; the sorted points provide that order in the middle. A value
    // equal to lastSent is left out, so a lane that holds its value adds nothing after its first
    // block.
    for (Lane& lane : lanes)
    {
        const double first = lane.at(start);
        if (first != lane.lastSent)
        {
            changes.add(lane.id, 0, first);
            lane.lastSent = first;
        }
        for (const auto& point : lane.points)
        {
            const int64_t sample = point.first;
            // The first and last sample of the block are excluded because the code before and
            // after this loop handles them. For a block of 256 starting at 256, a breakpoint at
            // 300 gets offset 44, while one at 511 is left to the last-sample step. Of two points
            // at one sample, the second finds its value already sent, since at() gives the same
            // result for both.
            if (sample > start && sample < start + n - 1)
            {
                const double v = lane.at(sample);
                if (v != lane.lastSent)
                {
                    changes.add(lane.id, static_cast<int32_t>(sample - start), v);
                    lane.lastSent = v;
                }
            }
        }
        // A ramp that runs through the whole block has no breakpoint in it, so this point is what
        // carries the slope to the processor. In a block of one sample it is the first sample
        // again, equals lastSent and adds nothing.
        const double last = lane.at(start + n - 1);
        if (last != lane.lastSent)
        {
            changes.add(lane.id, n - 1, last);
            lane.lastSent = last;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------------------------

std::vector<uint8_t> readBinary(const std::string& path, const char* what)
{
    // The two checks give different exit codes: 3 for a path that does not exist, 1 for one that
    // exists but cannot be opened. `what` is the word for the file in both messages.
    if (!fileExists(path))
    {
        die(Exit::missingFile, "no such %s file: %s", what, path.c_str());
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        die(Exit::failure, "cannot read the %s file %s", what, path.c_str());
    }
    // Stream-buffer iterators copy raw bytes, with no skipping of blanks as formatted input would
    // do. An empty file gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// The output format by the file's extension.
int outputFormat(const std::string& path)
{
    // The extension runs from the last dot to the end, dot included. A name without a dot takes
    // path.size() as the start and gives an empty text, which matches none of the cases below and
    // ends in die().
    std::string ext = path.substr(
        path.find_last_of('.') == std::string::npos ? path.size() : path.find_last_of('.'));
    // The unsigned char parameter is needed: tolower is undefined for negative values, which a
    // plain char can have for bytes of a UTF-8 name. ".WAV" and ".wav" thus give the same format.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".wav")
        return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    if (ext == ".w64")
        return SF_FORMAT_W64 | SF_FORMAT_FLOAT;
    if (ext == ".aif" || ext == ".aiff")
        return SF_FORMAT_AIFF | SF_FORMAT_FLOAT;
    if (ext == ".caf")
        return SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    // FLAC stores integers only, so this is the deepest of its formats here; samples beyond full
    // scale do not survive it, unlike in the float formats above. commandRender turns clipping on
    // for that reason.
    if (ext == ".flac")
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    if (ext == ".ogg" || ext == ".oga")
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    die(Exit::usage,
        "cannot tell the output format from the name %s (use .wav, .flac, .aiff, .caf, .w64 or "
        ".ogg)",
        path.c_str());
}

// Owns one libsndfile handle and closes it when the scope ends. Code that closes the handle
// itself, to see the result of sf_close, must set `file` to null afterwards, or the destructor
// closes it a second time.
struct SndFile
{
    SNDFILE* file = nullptr;
    ~SndFile()
    {
        if (file != nullptr)
        {
            sf_close(file);
        }
    }
};

// A terminal progress bar on stderr; silent when stderr is not a terminal.
class Progress
{
  public:
    // Drawing needs both the caller's consent and a terminal, so output sent to a log file
    // contains no carriage returns or escape codes.
    Progress(int64_t total, bool enabled)
        : total_(total), enabled_(enabled && isatty(STDERR_FILENO) == 1)
    {
    }
    void update(int64_t done)
    {
        // The test of total_ also protects the division below when there is nothing to render.
        if (!enabled_ || total_ <= 0)
        {
            return;
        }
        const int percent = static_cast<int>(100 * done / total_);
        // Redraws only when the whole percentage changes, so a render of many small blocks writes
        // about a hundred times at most. shown_ starts at -1 so that 0% is drawn as well.
        if (percent == shown_)
        {
            return;
        }
        shown_ = percent;
        const int width = 40;
        const int filled = percent * width / 100;
        // The precision cuts the string of 40 marks to `filled`, and the width pads an empty
        // string to the rest, so the bar keeps its length: at 37%, 37 * 40 / 100 gives 14 marks
        // and 26 blanks. The string must hold at least `width` marks. The carriage return makes
        // each drawing cover the one before.
        std::fprintf(stderr, "\rrendering [%.*s%*s] %3d%%", filled,
                     "########################################", width - filled, "", percent);
        std::fflush(stderr);
    }
    void finish(const std::string& summary)
    {
        if (enabled_)
        {
            // Returns to the start of the line and erases it to the end, so that nothing of the
            // bar is left behind a shorter summary. When the bar is off, the summary is not
            // printed either.
            std::fprintf(stderr, "\r\033[K%s\n", summary.c_str());
        }
    }

  private:
    int64_t total_;
    bool enabled_;
    int shown_ = -1;
};

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

std::string flagsText(uint32_t flags, std::initializer_list<std::pair<uint32_t, const char*>> names)
{
    // Names appear in the order of the list, not of the bits, joined by commas. Bits that the list
    // lacks are passed over, so flags with only such bits also read "none".
    std::string out;
    for (const auto& [bit, name] : names)
    {
        if ((flags & bit) != 0)
        {
            out += (out.empty() ? "" : ", ") + std::string(name);
        }
    }
    return out.empty() ? "none" : out;
}

std::string busText(const Vst3_BusInfo& bus)
{
    std::string text = "\"";
    // 128 is the length of the name array in characters; toUtf8 stops there when the name has no
    // final 0.
    text += toUtf8(bus.name, 128);
    text += "\", ";
    text += std::to_string(bus.channelCount);
    text += bus.channelCount == 1 ? " channel, " : " channels, ";
    text += bus.busType == Vst3_kMain ? "main" : "aux";
    if ((bus.flags & Vst3_BusInfo_kDefaultActive) != 0)
    {
        text += ", active by default";
    }
    return text;
}

Json busesJson(const std::vector<Vst3_BusInfo>& buses)
{
    Json list = Json::array();
    for (const Vst3_BusInfo& b : buses)
    {
        Json bus;
        bus["name"] = toUtf8(b.name, 128);
        bus["channels"] = b.channelCount;
        bus["type"] = b.busType == Vst3_kMain ? "main" : "aux";
        bus["defaultActive"] = (b.flags & Vst3_BusInfo_kDefaultActive) != 0;
        list.push_back(std::move(bus));
    }
    return list;
}

// Describes the module in two stages: first what the factory says, which needs no instance, then
// one Plugin per audio module class for buses, latency and parameters. Text is printed as it is
// found, while JSON is gathered in `doc` and printed once at the end, so a plug-in that makes
// die() end the program halfway leaves no broken JSON on stdout.
int commandInfo(const Options& o)
{
    Module module;
    loadModule(o.bundle, module);
    Json doc;
    // The fixed-size fields of the factory record need not end in a 0, so strnlen bounds each read
    // by the size of its array.
    const std::string vendor =
        std::string(module.info.vendor, strnlen(module.info.vendor, sizeof module.info.vendor));
    const std::string url =
        std::string(module.info.url, strnlen(module.info.url, sizeof module.info.url));
    const std::string email =
        std::string(module.info.email, strnlen(module.info.email, sizeof module.info.email));
    if (o.json)
    {
        doc["module"] = module.name;
        doc["binary"] = module.binaryPath;
        doc["factory"] = {
            {"vendor", vendor}, {"url", url}, {"email", email}, {"flags", module.info.flags}};
        doc["classes"] = Json::array();
        for (const ClassEntry& c : module.classes)
        {
            doc["classes"].push_back({{"cid", cidText(c.cid)},
                                      {"category", c.category},
                                      {"name", c.name},
                                      {"subCategories", c.subCategories},
                                      {"vendor", c.vendor},
                                      {"version", c.version},
                                      {"sdkVersion", c.sdkVersion},
                                      {"classFlags", c.classFlags},
                                      {"cardinality", c.cardinality}});
        }
        doc["processors"] = Json::array();
    }
    else
    {
        std::printf("module     %s (%s)\n", module.name.c_str(), module.binaryPath.c_str());
        std::printf(
            "factory    vendor \"%s\", url \"%s\", e-mail \"%s\", flags %s\n", vendor.c_str(),
            url.c_str(), email.c_str(),
            flagsText(static_cast<uint32_t>(module.info.flags),
                      {{Vst3_PFactoryInfo_kClassesDiscardable, "classes discardable"},
                       {Vst3_PFactoryInfo_kComponentNonDiscardable, "component non-discardable"},
                       {Vst3_PFactoryInfo_kUnicode, "unicode"}})
                .c_str());
        for (size_t i = 0; i < module.classes.size(); ++i)
        {
            const ClassEntry& c = module.classes[i];
            std::printf("class %zu    %s \"%s\"\n", i, c.category.c_str(), c.name.c_str());
            std::printf(
                "           cid %s, version \"%s\", sdk \"%s\", sub-categories \"%s\", flags %u\n",
                cidText(c.cid).c_str(), c.version.c_str(), c.sdkVersion.c_str(),
                c.subCategories.c_str(), c.classFlags);
        }
    }

    for (const ClassEntry& c : module.classes)
    {
        // Other categories, such as edit controllers, cannot be run as a processor; the Plugin
        // made below for an audio class brings its own controller.
        if (c.category != kAudioModuleClass || (!o.className.empty() && c.name != o.className))
        {
            continue;
        }
        // Lives for one pass of the loop, so it is destroyed before the next class is created and
        // before unloadModule takes its code away.
        Plugin plugin(module, c);
        // Latency and tail can depend on the sample rate, so they are asked for only after a
        // setup; 48000 Hz is the rate that the printed line names. No start() is needed, because
        // no audio is processed.
        plugin.prepare(48000.0, 512, Vst3_kRealtime);
        Json processor;
        if (o.json)
        {
            processor["name"] = c.name;
            processor["cid"] = cidText(c.cid);
            processor["audioInputs"] = busesJson(plugin.inputBuses());
            processor["audioOutputs"] = busesJson(plugin.outputBuses());
            processor["eventInputs"] = plugin.eventBusCount(Vst3_kInput);
            processor["eventOutputs"] = plugin.eventBusCount(Vst3_kOutput);
            processor["latencySamples"] = plugin.latencySamples();
            processor["tailSamples"] = plugin.tailSamples();
            processor["processContextRequirements"] = plugin.processContextRequirements();
            processor["controller"] = plugin.hasController();
            processor["parameters"] = Json::array();
        }
        else
        {
            std::printf("\nprocessor  \"%s\"\n", c.name.c_str());
            for (size_t b = 0; b < plugin.inputBuses().size(); ++b)
            {
                std::printf("  audio in %zu   %s\n", b, busText(plugin.inputBuses()[b]).c_str());
            }
            for (size_t b = 0; b < plugin.outputBuses().size(); ++b)
            {
                std::printf("  audio out %zu  %s\n", b, busText(plugin.outputBuses()[b]).c_str());
            }
            std::printf("  event buses  %d in, %d out\n", plugin.eventBusCount(Vst3_kInput),
                        plugin.eventBusCount(Vst3_kOutput));
            std::printf("  latency      %u samples, tail %u samples (at 48000 Hz)\n",
                        plugin.latencySamples(), plugin.tailSamples());
            std::printf("  parameters   %zu%s\n", plugin.parameters().size(),
                        plugin.hasController() ? "" : " (no edit controller)");
        }
        for (const ParameterEntry& p : plugin.parameters())
        {
            // The text is asked for the current value and not the default, so it shows the state
            // in which a fresh instance comes up. Minimum and maximum further down are the plain
            // values of normalized 0 and 1.
            const double now = plugin.currentNormalized(p.info.id);
            const std::string text = plugin.textOf(p.info.id, now);
            if (o.json)
            {
                processor["parameters"].push_back(
                    {{"id", p.info.id},
                     {"title", p.title},
                     {"shortTitle", p.shortTitle},
                     {"units", p.units},
                     {"stepCount", p.info.stepCount},
                     {"defaultNormalized", p.info.defaultNormalizedValue},
                     {"min", plugin.plainFromNormalized(p.info.id, 0.0)},
                     {"max", plugin.plainFromNormalized(p.info.id, 1.0)},
                     {"normalized", now},
                     {"plain", plugin.plainFromNormalized(p.info.id, now)},
                     {"text", text},
                     {"flags", p.info.flags}});
            }
            else
            {
                std::printf("    0x%08x  %-12s %10s %-4s  range %g to %g, default %g%s\n",
                            p.info.id, p.title.c_str(), text.c_str(), p.units.c_str(),
                            plugin.plainFromNormalized(p.info.id, 0.0),
                            plugin.plainFromNormalized(p.info.id, 1.0),
                            plugin.plainFromNormalized(p.info.id, p.info.defaultNormalizedValue),
                            (p.info.flags & Vst3_ParameterInfo_kCanAutomate) != 0 ? ", automatable"
                                                                                  : "");
            }
        }
        if (o.json)
        {
            doc["processors"].push_back(std::move(processor));
        }
    }
    if (o.json)
    {
        std::fputs(jsonText(doc).c_str(), stdout);
    }
    unloadModule(module);
    return 0;
}

// The text is a finished copy before the module is unloaded, so a failure to write the file
// happens with the module already closed down.
int commandModuleInfo(const Options& o)
{
    Module module;
    loadModule(o.bundle, module);
    const std::string text = moduleInfoJson(module);
    unloadModule(module);
    if (o.moduleInfoOut.empty())
    {
        std::fputs(text.c_str(), stdout);
    }
    else
    {
        writeFileAtomically(o.moduleInfoOut, text, "moduleinfo");
    }
    return 0;
}

// Renders in a fixed order: check the files, create the instances, load state, prepare, open the
// output, send the starting values, run the block loop, save state, tear down. Most mistakes of
// the user are found before the output is opened, since opening it for writing empties an existing
// file. Audio passes from the interleaved inFrames into each instance's channel buffers, then from
// its output buffers into the interleaved outFrames, and from there to the file without the first
// `latency` frames.
int commandRender(const Options& o)
{
    const std::string& inPath = o.inPath;
    const std::string& outPath = o.outPath;

    Module module;
    loadModule(o.bundle, module);
    const ClassEntry& cls = findAudioClass(module, o.className);

    if (!fileExists(inPath))
    {
        die(Exit::missingFile, "no such input file: %s", inPath.c_str());
    }
    SF_INFO inInfo{};
    SndFile in;
    in.file = sf_open(inPath.c_str(), SFM_READ, &inInfo);
    if (in.file == nullptr)
    {
        die(Exit::unreadableFormat, "cannot read %s as audio: %s", inPath.c_str(),
            sf_strerror(nullptr));
    }
    // Asked for before any instance is created, so an unusable output name ends the program early.
    const int outFormat = outputFormat(outPath);
    {
        // realpath resolves links and "..", so two spellings of one file compare equal. It returns
        // null when the output does not exist yet, and then there is nothing to overwrite. The
        // test has to come before sf_open with SFM_WRITE, which would empty the input while it is
        // still being read.
        char* a = realpath(inPath.c_str(), nullptr);
        char* b = realpath(outPath.c_str(), nullptr);
        const bool same = a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
        std::free(a);
        std::free(b);
        if (same)
        {
            die(Exit::usage, "the output %s would overwrite the input", outPath.c_str());
        }
    }
    const double rate = inInfo.samplerate;
    const int fileChannels = inInfo.channels;

    // Dual mono for a mono plug-in and a file of more channels; else one instance.
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(std::make_unique<Plugin>(module, cls));
    const int32_t pluginIn = plugins[0]->mainInputChannels();
    const int32_t pluginOut = plugins[0]->mainOutputChannels();
    if (pluginIn == 0 || pluginOut == 0)
    {
        die(Exit::pluginRefused, "\"%s\" has no main audio %s: vdhost renders effects",
            cls.name.c_str(), pluginIn == 0 ? "input" : "output");
    }
    // A stereo file and a mono plug-in give two instances and two output channels. A mono file
    // gives one instance, whatever the plug-in. A file of six channels and a stereo plug-in also
    // give one instance, which takes the first two channels and leaves the others unread; the
    // output then has the plug-in's channel count.
    const bool dualMono = pluginIn == 1 && fileChannels > 1;
    for (int c = 1; dualMono && c < fileChannels; ++c)
    {
        plugins.push_back(std::make_unique<Plugin>(module, cls));
    }
    const int outChannels = dualMono ? fileChannels : pluginOut;

    std::vector<Setting> settings;
    // Resolved against the first instance only, since the others are of the same class and have
    // the same parameter ids. All values are resolved, even those a preset will override, so a
    // wrong name or value among them still ends the program.
    for (const std::string& s : o.sets)
    {
        settings.push_back(resolveSet(*plugins[0], s));
    }
    bool twoComps = false;
    if (!o.preset.empty())
    {
        if (!o.stateIn.empty())
        {
            die(Exit::usage, "--preset and --state-in both load a state: give one of them");
        }
        vdpreset::LoadedPreset loaded;
        vdpreset::loadPreset(o.preset, cidText(cls.cid).c_str(), &loaded);
        twoComps = vdpreset::warnIfTwoComps(o.preset, loaded);
        const std::vector<uint8_t> image = vdpreset::componentState(loaded);
        // Every instance gets the same image, so in dual mono the channels are processed with
        // equal settings.
        for (auto& p : plugins)
        {
            if (!p->setState(image))
            {
                vdpreset::dieOf(o.preset, vdpreset::Fault::compRefused,
                                ("\"" + cls.name + "\" refused its \"Comp\" chunk").c_str());
            }
        }
        // settings has one entry per --set in command-line order, so the count from main() fits as
        // an offset here. For --set A=1 --preset P --set B=2 the count is 1: A goes, and its value
        // comes from the preset, while B stays and is applied on top of it.
        settings.erase(settings.begin(),
                       settings.begin() + static_cast<std::ptrdiff_t>(o.setsBeforePreset));
    }
    std::vector<Lane> lanes;
    if (!o.automation.empty())
    {
        lanes = readAutomation(*plugins[0], o.automation, rate);
    }
    if (!o.stateIn.empty())
    {
        const std::vector<uint8_t> image = readBinary(o.stateIn, "state");
        for (auto& p : plugins)
        {
            if (!p->setState(image))
            {
                die(Exit::pluginRefused, "\"%s\" refused the state in %s", cls.name.c_str(),
                    o.stateIn.c_str());
            }
        }
    }
    for (auto& p : plugins)
    {
        // Runs after the state is loaded, so that the --set values replace the controller's values
        // from the state and not the other way round. The processor does not learn of them here;
        // it gets them as parameter changes after start().
        for (const Setting& s : settings)
        {
            p->setControllerValue(s.id, s.normalized);
        }
        p->prepare(rate, o.block, Vst3_kOffline);
    }
    // Read after prepare(), since a plug-in may only know its delay once it has the sample rate
    // and block size. The value of the first instance is used for all of them.
    const int64_t latency = plugins[0]->latencySamples();

    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = outChannels;
    outInfo.format = outFormat;
    // The container may not allow this combination of channels and rate; FLAC, for example, holds
    // at most 8 channels. Checking first gives the user a message that names the numbers.
    if (sf_format_check(&outInfo) == 0)
    {
        die(Exit::usage, "%s cannot hold %d channels at %d Hz", outPath.c_str(), outChannels,
            inInfo.samplerate);
    }
    SndFile out;
    out.file = sf_open(outPath.c_str(), SFM_WRITE, &outInfo);
    if (out.file == nullptr)
    {
        die(Exit::failure, "cannot write %s: %s", outPath.c_str(), sf_strerror(nullptr));
    }
    // No PEAK chunk: libsndfile stamps it with the clock, so two renders of the same input would
    // differ in their headers; without it the same render is the same file, byte for byte.
    sf_command(out.file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // For the formats that are not stored as float. Without clipping, libsndfile lets a sample
    // above full scale wrap around when it converts to integers, and a slight overshoot becomes a
    // loud click.
    if ((outFormat & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT)
    {
        sf_command(out.file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }

    // The values in force at the start (--set, then each automation lane's value at 0 s) reach
    // the processor before its first sample: a process call of no samples carries them, and a
    // second activation lets a plug-in that resets on activation settle on them, as it settles
    // on a state loaded before activation. The first block carries them once more, for a
    // plug-in that takes changes only with audio.
    ParameterChanges initial;
    // Settings first, lanes second: a point at the same offset replaces the one before, so for a
    // parameter that is both set and automated the automation's value at 0 s wins. Among repeated
    // --set options for one parameter the last wins in the same way.
    for (const Setting& s : settings)
    {
        initial.add(s.id, 0, s.normalized);
    }
    for (const Lane& lane : lanes)
    {
        initial.add(lane.id, 0, lane.at(0));
    }
    for (auto& p : plugins)
    {
        p->start();
        // Without any values one activation is enough. With --first-block the values wait for the
        // first pass of the loop below.
        if (initial.queueCount() > 0 && !o.firstBlock)
        {
            p->process(0, &initial);
            p->stop();
            p->start();
        }
    }
    const auto block = static_cast<size_t>(o.block);
    std::vector<float> inFrames(block * static_cast<size_t>(fileChannels));
    std::vector<float> outFrames(block * static_cast<size_t>(outChannels));
    ParameterChanges changes;
    const int64_t inputFrames = inInfo.frames;
    // The loop runs `latency` frames past the end of the input, to get out what the plug-in still
    // holds back, and the same number is dropped at the front, so the output is as long as the
    // input. With 1000 input frames, a latency of 100 and blocks of 256, total is 1100: four full
    // blocks and one of 76, of which 1100 - 100 = 1000 frames are written.
    const int64_t total = inputFrames + latency;
    Progress progress(total, !o.quiet);
    int64_t readSoFar = 0;
    int64_t skip = latency; // output frames to drop: the plug-in's delay
    int64_t bad = 0;        // NaN, infinite or subnormal output samples
    int64_t badInput = 0;   // NaN or infinite samples read from the input file
    float peak = 0.0f;

    for (int64_t pos = 0; pos < total; pos += o.block)
    {
        const auto n = static_cast<int32_t>(std::min<int64_t>(o.block, total - pos));
        // Clears what the previous block left, so the frames after the end of the input are
        // silence and not a repeat of old audio.
        std::fill(inFrames.begin(), inFrames.end(), 0.0f);
        if (readSoFar < inputFrames)
        {
            // Counts are in frames, one sample for each channel, while the buffer is indexed in
            // samples. At the end of the input `want` is smaller than n, and the rest of the block
            // stays zero.
            const sf_count_t want = std::min<sf_count_t>(n, inputFrames - readSoFar);
            const sf_count_t got = sf_readf_float(in.file, inFrames.data(), want);
            if (got != want)
            {
                die(Exit::unreadableFormat, "%s ends early, at frame %lld: %s", inPath.c_str(),
                    static_cast<long long>(readSoFar + got), sf_strerror(in.file));
            }
            readSoFar += got;
            for (size_t i = 0; i < static_cast<size_t>(got) * static_cast<size_t>(fileChannels);
                 ++i)
            {
                badInput += std::isfinite(inFrames[i]) ? 0 : 1;
            }
        }
        // The object is reused for all blocks; without this the points of the block before would
        // be sent again.
        changes.clear();
        if (pos == 0)
        {
            for (const Setting& s : settings)
            {
                changes.add(s.id, 0, s.normalized);
            }
        }
        // After the settings, so that a lane's value at offset 0 replaces a --set value of the
        // same parameter. Since lastSent is untouched by `initial`, the first block carries the
        // lanes' starting values again.
        addAutomation(lanes, pos, n, changes);

        for (size_t k = 0; k < plugins.size(); ++k)
        {
            Plugin& p = *plugins[k];
            for (int32_t c = 0; c < p.mainInputChannels(); ++c)
            {
                // Dual mono: instance k takes file channel k. One instance: channel c takes file
                // channel c, a mono file feeds them all, channels the file lacks stay silent.
                const int source = dualMono ? static_cast<int>(k) : (fileChannels == 1 ? 0 : c);
                // Points at the instance's own buffer of one channel. The file's frames are
                // interleaved, so frame i of channel `source` is at i * fileChannels + source: in
                // a stereo file, frame 3 of channel 1 is sample 7.
                float* dst = p.input(c);
                for (int32_t i = 0; i < n; ++i)
                {
                    dst[i] =
                        source < fileChannels
                            ? inFrames[static_cast<size_t>(i) * static_cast<size_t>(fileChannels) +
                                       static_cast<size_t>(source)]
                            : 0.0f;
                }
            }
            // All instances get the same changes, so automation stays equal across the channels of
            // a dual mono render. A block without changes passes null.
            p.process(n, changes.queueCount() > 0 ? &changes : nullptr);
            // In dual mono an instance fills the one column that belongs to its file channel, even
            // if its main output has more channels; only the first is taken then. Otherwise the
            // single instance fills every column.
            const int32_t channelsFromThis = dualMono ? 1 : outChannels;
            for (int32_t c = 0; c < channelsFromThis; ++c)
            {
                const float* src = p.output(c);
                const size_t column = dualMono ? k : static_cast<size_t>(c);
                for (int32_t i = 0; i < n; ++i)
                {
                    outFrames[static_cast<size_t>(i) * static_cast<size_t>(outChannels) + column] =
                        src[i];
                }
            }
        }

        // A latency longer than a block is used up over several passes: with 300 frames and blocks
        // of 256, the first pass drops 256 and writes nothing, the second drops 44 and writes 212.
        // From then on skip is 0 and whole blocks are written.
        const int64_t drop = std::min<int64_t>(skip, n);
        skip -= drop;
        const size_t first = static_cast<size_t>(drop) * static_cast<size_t>(outChannels);
        const size_t count = static_cast<size_t>(n - drop) * static_cast<size_t>(outChannels);
        for (size_t i = first; i < first + count; ++i)
        {
            const float v = outFrames[i];
            // Only zero and normal samples count towards the peak, so a single infinite sample
            // does not spoil it. The frames dropped for latency are not examined, because they do
            // not reach the file.
            const int kind = std::fpclassify(v);
            if (kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL)
            {
                ++bad;
            }
            else
            {
                peak = std::max(peak, std::fabs(v));
            }
        }
        if (n - drop > 0 &&
            sf_writef_float(out.file, outFrames.data() + first, n - drop) != n - drop)
        {
            die(Exit::failure, "cannot write %s: %s", outPath.c_str(), sf_strerror(out.file));
        }
        progress.update(pos + n);
    }
    for (auto& p : plugins)
    {
        p->stop();
    }
    // Taken after stop(), so the state includes what the automation changed during the render. In
    // dual mono the first instance speaks for all.
    if (!o.stateOut.empty())
    {
        const std::vector<uint8_t> image = plugins[0]->getState();
        writeFileAtomically(o.stateOut, std::string(image.begin(), image.end()), "state");
    }
    if (!o.presetOut.empty())
    {
        vdpreset::writePreset(o.presetOut, cls, plugins[0]->getState(),
                              vdpreset::stemOf(o.presetOut));
    }
    // The order matters: the instances' destructors call into the module, so they have to run
    // while it is still loaded. `cls` refers into module.classes and is not used past this point.
    plugins.clear();
    unloadModule(module);
    // Closed by hand because sf_close writes out what is still buffered and completes the header;
    // the destructor would discard its result. The pointer is set to null on both paths so that
    // the handle is not closed twice.
    if (sf_close(out.file) != 0)
    {
        out.file = nullptr;
        die(Exit::failure, "cannot finish writing %s", outPath.c_str());
    }
    out.file = nullptr;
    // Not an error of vdhost's: the plug-in gets the samples as the file holds them. Said even
    // with --quiet, since it explains a render that went silent or clicked.
    if (badInput > 0)
    {
        std::fprintf(stderr,
                     "vdhost: %s holds %lld input samples that are not finite (NaN or infinite)\n",
                     inPath.c_str(), static_cast<long long>(badInput));
    }
    // Reported only now, so the output file is complete and can be listened to or examined in
    // spite of the exit code. The summary is not printed in this case.
    if (bad > 0)
    {
        die(Exit::badOutput, "the plug-in wrote %lld NaN, infinite or subnormal samples into %s",
            static_cast<long long>(bad), outPath.c_str());
    }
    char summary[512];
    // snprintf cuts a very long path instead of writing past the array. A peak of 0.5 reads as
    // -6.0 dBFS; silence is given as minus infinity, without calling log10 on 0.
    std::snprintf(summary, sizeof summary,
                  "vdhost: wrote %s: %d channel%s at %d Hz, %.2f s%s, peak %.1f dBFS",
                  outPath.c_str(), outChannels, outChannels == 1 ? "" : "s", inInfo.samplerate,
                  static_cast<double>(inputFrames) / rate, dualMono ? " (dual mono)" : "",
                  peak > 0.0f ? 20.0 * std::log10(static_cast<double>(peak))
                              : -std::numeric_limits<double>::infinity());
    progress.finish(summary);
    // A preset with two "Comp" chunks does not stop the render, but the exit code still tells a
    // script about it.
    return twoComps ? static_cast<int>(vdpreset::Fault::duplicateComp) : 0;
}

// Times one instance over a generated signal and prints a single line of results. The instance
// runs in realtime mode, unlike render's offline mode, and only the process calls are on the
// clock. The output samples are neither read nor checked.
int commandBench(const Options& o)
{
    Module module;
    loadModule(o.bundle, module);
    const ClassEntry& cls = findAudioClass(module, o.className);
    std::vector<float> signal;
    // The result is not looked at because --signal accepts only guitar, noise and silence in
    // main(), and byName knows all three.
    vdsignal::byName(o.signal, o.rate, o.seconds, &signal);
    // An empty signal would leave `samples` at 0, which is the divisor of the time per sample
    // below.
    if (signal.empty())
    {
        die(Exit::usage, "--seconds %g at --rate %g gives no samples", o.seconds, o.rate);
    }
    int64_t samples = 0;
    double seconds = 0.0;
    int32_t channels = 0;
    {
        // The block around it ends the instance's life before unloadModule, while the numbers
        // taken from it stay in the variables outside.
        Plugin plugin(module, cls);
        // Settings reach the processor in the first block, as in render.
        std::vector<Setting> settings;
        for (const std::string& s : o.sets)
        {
            settings.push_back(resolveSet(plugin, s));
        }
        ParameterChanges changes;
        for (const Setting& s : settings)
        {
            plugin.setControllerValue(s.id, s.normalized);
            changes.add(s.id, 0, s.normalized);
        }
        plugin.prepare(o.rate, o.block, Vst3_kRealtime);
        channels = plugin.mainInputChannels();
        plugin.start();
        using Clock = std::chrono::steady_clock;
        Clock::duration spent{};
        for (size_t pos = 0; pos < signal.size(); pos += static_cast<size_t>(o.block))
        {
            const auto n = static_cast<int32_t>(
                std::min<size_t>(static_cast<size_t>(o.block), signal.size() - pos));
            for (int32_t c = 0; c < channels; ++c)
            {
                std::copy_n(signal.begin() + static_cast<std::ptrdiff_t>(pos), n, plugin.input(c));
            }
            // The settings travel with the first block only; the calls after it pass null, so the
            // bulk of the measurement has no parameter changes in it.
            ParameterChanges* first = pos == 0 && changes.queueCount() > 0 ? &changes : nullptr;
            // The clock is read directly around the call, so copying the input is not counted. A
            // steady clock does not jump when the system time is set.
            const auto t0 = Clock::now();
            plugin.process(n, first);
            spent += Clock::now() - t0;
            samples += n;
        }
        plugin.stop();
        seconds = std::chrono::duration<double>(spent).count();
    }
    unloadModule(module);
    // Both figures come from the same time: 480000 samples at 48000 Hz in 0.048 s give 100 ns per
    // sample and 10 / 0.048 = 208.3 times real time. A run too short for the clock would have a
    // time of 0, hence the infinity.
    const double ns = seconds * 1e9 / static_cast<double>(samples);
    const double realtime = seconds > 0.0 ? (static_cast<double>(samples) / o.rate) / seconds
                                          : std::numeric_limits<double>::infinity();
    std::printf("ns_per_sample=%.3f realtime_factor=%.1f samples=%lld rate=%g block=%d signal=%s "
                "channels=%d\n",
                ns, realtime, static_cast<long long>(samples), o.rate, o.block, o.signal.c_str(),
                channels);
    return 0;
}

} // namespace

// Declares the commands on one Options object, parses, and hands over to one of the four command
// functions, whose result is the exit code. A new option needs a field in Options and an
// add_option call under each command that takes it.
int main(int argc, char** argv)
{
    Options o;
    CLI::App app(kAbout, "vdhost");
    app.footer(kExitCodes);
    // Has to come before the subcommands are added, since they copy these defaults when they are
    // created. The --set options go their own way with take_all.
    app.option_defaults()->take_last(); // an option given twice: the last counts (--set: all)

    CLI::App* info = app.add_subcommand(
        "info", "factory, classes, buses, latency, tail and parameters with their\n"
                "current text");
    info->add_option("BUNDLE", o.bundle, "the VST 3 bundle or module")->required();
    info->add_flag("--json", o.json, "as JSON");
    info->add_option("--class", o.className, "describe this audio module class only");

    CLI::App* moduleInfo = app.add_subcommand(
        "moduleinfo", "the module's moduleinfo.json, from its factory's answers");
    moduleInfo->add_option("BUNDLE", o.bundle, "the VST 3 bundle or module")->required();
    moduleInfo->add_option("-o,--output", o.moduleInfoOut, "write it to FILE, not to stdout")
        ->type_name("FILE");

    CLI::App* render =
        app.add_subcommand("render", "process the audio file IN into OUT at IN's sample rate");
    render->footer(kRenderNotes);
    render->add_option("BUNDLE", o.bundle, "the VST 3 bundle or module")->required();
    render->add_option("IN", o.inPath, "the audio file to process")->required();
    render->add_option("OUT", o.outPath, "the file to write")->required();
    // The pointer is kept, like renderPreset below, because the order of these two options on the
    // command line is evaluated after parsing.
    CLI::Option* renderSet =
        render->add_option("--set", o.sets, kSetHelp)->type_name("NAME=VALUE")->take_all();
    render
        ->add_option("--automation", o.automation,
                     "parameter automation: lines \"SECONDS NAME VALUE\" (VALUE as\n"
                     "for --set); each parameter moves in straight lines from\n"
                     "point to point and holds before its first and after its\n"
                     "last; two points at one time make a jump; '#' starts a\n"
                     "comment")
        ->type_name("FILE");
    // The lower bound matters as much as the upper: the render loop advances by this number and
    // would not end with 0.
    render->add_option("--block", o.block, "samples per process call")
        ->transform(within(1, 8192))
        ->capture_default_str();
    render->add_option("--state-in", o.stateIn, "load this processor state before processing")
        ->type_name("FILE");
    render->add_option("--state-out", o.stateOut, "save the processor state after processing")
        ->type_name("FILE");
    CLI::Option* renderPreset =
        render
            ->add_option("--preset", o.preset,
                         "load this preset (.vstpreset) into processor and controller\n"
                         "before processing; a --set after it overrides its value,\n"
                         "one before it is overridden by it. Not with --state-in.")
            ->type_name("FILE");
    render
        ->add_option("--preset-out", o.presetOut,
                     "save the processor state after processing as a preset named\n"
                     "after FILE")
        ->type_name("FILE");
    render->add_option("--class", o.className,
                       "the audio module class to use (default: the module's first)");
    render->add_flag("--quiet", o.quiet, "no progress bar and no summary, even on a terminal");
    render->add_flag("--first-block", o.firstBlock,
                     "send the --set values and the automation's values at 0 s\n"
                     "only with the first block, as a host does that sets them\n"
                     "while running (Ardour 7 does so when it opens a session):\n"
                     "they then glide in as the plug-in's own smoothing allows");

    CLI::App* bench =
        app.add_subcommand("bench", "time the process calls; prints one line of key=value pairs");
    bench->footer(
        "Every channel of the main input gets the signal. The line's ns_per_sample is per\n"
        "sample frame (all channels); channels= is the main input's count, to divide it by.");
    bench->add_option("BUNDLE", o.bundle, "the VST 3 bundle or module")->required();
    bench->add_option("--rate", o.rate, "sample rate in Hz")
        ->transform(within(1000, 1536000))
        ->capture_default_str();
    bench->add_option("--block", o.block, "samples per process call")
        ->transform(within(1, 8192))
        ->capture_default_str();
    bench->add_option("--seconds", o.seconds, "length of the signal in seconds")
        ->transform(within(0.001, 36000))
        ->capture_default_str();
    // Every name in this list must be one that vdsignal::byName knows.
    bench->add_option("--signal", o.signal, "the input signal")
        ->check(CLI::IsMember({"guitar", "noise", "silence"}))
        ->capture_default_str();
    bench->add_option("--set", o.sets, "as for render")->type_name("NAME=VALUE")->take_all();
    bench->add_option("--class", o.className,
                      "the audio module class to use (default: the module's first)");

    parseCommandLine(app, argc, argv);
    if (info->parsed())
    {
        return commandInfo(o);
    }
    if (moduleInfo->parsed())
    {
        return commandModuleInfo(o);
    }
    if (bench->parsed())
    {
        return commandBench(o);
    }
    // The --set values before the last --preset are what the preset overrides.
    size_t sets = 0;
    // Goes through the options in the order given, counting --set and noting the count at each
    // --preset. For --set A=1 --preset P --set B=2 the count is 1 at the preset and 2 at the end,
    // and setsBeforePreset stays 1. With a second --preset the later count replaces the earlier
    // one, which fits take_last keeping the later file.
    for (const CLI::Option* option : render->parse_order())
    {
        sets += option == renderSet ? 1 : 0;
        o.setsBeforePreset = option == renderPreset ? sets : o.setsBeforePreset;
    }
    return commandRender(o);
}
