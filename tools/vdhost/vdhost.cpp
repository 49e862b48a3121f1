// vdhost: a command-line VST 3 host. It loads any VST 3 bundle through its exports, as a DAW
// does, and describes it, renders audio files through it, or times it. See kUsage below.

#include "tools/preset/preset_host.h"
#include "tools/vdhost/host.h"
#include "tools/vdhost/json.h"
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

// Printed on stdout by the help command and on stderr when vdhost is called without arguments. The
// defaults and limits named here are set in Options and parseOptions, so a change there needs the
// same change in this text.
const char kUsage[] = R"(usage: vdhost COMMAND BUNDLE [ARGS] [OPTIONS]

BUNDLE is a VST 3 bundle folder (NAME.vst3, loading Contents/<arch>-linux/NAME.so) or the
module's shared object itself.

Commands:
  info BUNDLE [--json]           factory, classes, buses, latency, tail and parameters with
                                 their current text
  moduleinfo BUNDLE [-o FILE]    the module's moduleinfo.json, from its factory's answers
  render BUNDLE IN OUT [options] process the audio file IN into OUT at IN's sample rate
  bench BUNDLE [options]         time the process calls; prints one line of key=value pairs
  help                           this text

render options:
  --set NAME=VALUE     set a parameter at the start (repeatable). NAME is the parameter's
                       title, short title or id (decimal or 0x hex). VALUE is in the
                       parameter's own units (Drive=60, or Drive=60%), or normalized 0..1
                       with a trailing n (Drive=0.6n), or a text the plug-in shows for it.
  --automation FILE    parameter automation: lines "SECONDS NAME VALUE" (VALUE as for --set);
                       each parameter moves in straight lines from point to point and holds
                       before its first and after its last; two points at one time make a
                       jump; '#' starts a comment
  --block N            samples per process call (default 256, at most 8192)
  --state-in FILE      load this processor state before processing
  --state-out FILE     save the processor state after processing
  --preset FILE        load this preset (.vstpreset) into processor and controller before
                       processing; a --set after it overrides its value, one before it is
                       overridden by it. Not with --state-in.
  --preset-out FILE    save the processor state after processing as a preset named after
                       FILE
  --class NAME         the audio module class to use (default: the module's first)
  --quiet              no progress bar and no summary, even on a terminal
  --first-block        send the --set values and the automation's values at 0 s only with the
                       first block, as a host does that sets them while running (Ardour 7 does
                       so when it opens a session): they then glide in as the plug-in's own
                       smoothing allows
  A file with more channels than the plug-in's main input runs through one instance per
  channel when the plug-in is mono (dual mono, as a DAW does on a stereo track); otherwise
  one instance gets what its buses ask for (a mono file feeds every input channel). OUT is
  32-bit float WAV, or FLAC/AIFF/CAF/W64/OGG by its extension. --state-in, --preset, --set and
  the automation's values at 0 s take effect from the first sample: the state is loaded before
  activation, and the settings go to the processor in a process call of no samples followed by
  a second activation (a plug-in that resets on activation settles on them there); the first
  block carries the settings again. With --first-block only the first block carries them.
  Samples of IN that are not finite (NaN, infinite) reach the plug-in as they are; one line
  on stderr then says how many there were, --quiet or not.

bench options:
  --rate R (48000)  --block N (256)  --seconds S (10)  --signal guitar|noise|silence (guitar)
  --set NAME=VALUE (as for render)  --class NAME
  Every channel of the main input gets the signal. The line's ns_per_sample is per sample
  frame (all channels); channels= is the main input's count, to divide it by.

Exit codes: 0 done, 1 other failure, 2 bad arguments, 3 missing file, 4 unreadable audio
format, 5 not a VST 3 module, 6 unknown parameter, 7 value out of range, 8 the plug-in
refused a call, 9 the plug-in wrote NaN, infinite or subnormal samples; 10 to 22 a preset
file that is not sound, each fault its own code (see vdpreset help; 22, two "Comp" chunks,
means the render was done with the first).
)";

// One set of options serves all commands, and each command reads the fields it needs. An empty
// string means that the option was not given; the other initial values are the defaults that the
// usage text names.
struct Options
{
    std::vector<std::string> positional;
    std::vector<std::string> sets;
    std::string automation;
    std::string stateIn;
    std::string stateOut;
    std::string preset;
    size_t setsBeforePreset = 0; // the --set values that the preset overrides
    std::string presetOut;
    std::string className;
    std::string output; // moduleinfo -o
    std::string signal = "guitar";
    int32_t block = 256;
    double rate = 48000.0;
    double seconds = 10.0;
    bool json = false;
    bool quiet = false;
    bool firstBlock = false; // render: settings only with the first block, as hosts that send
                             // them while running do
};

// Lets callers tell a missing file (exit code 3) from one that exists but cannot be opened. It is
// true for whatever stat finds, folders included.
bool fileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Reads the whole of `text` as a number from lo to hi, both ends allowed; `option` is there for
// the messages.
double parseNumber(const std::string& option, const std::string& text, double lo, double hi)
{
    // Overflow shows in errno, which strtod leaves alone on success, so an old value has to be
    // cleared first.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Trailing text is refused, so "48k" does not pass as 48. The isfinite test is needed because
    // strtod accepts "nan" and "inf", and NaN would slip through both comparisons of the range
    // check below.
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v))
    {
        die(Exit::usage, "%s needs a number, not \"%s\"", option.c_str(), text.c_str());
    }
    if (v < lo || v > hi)
    {
        die(Exit::usage, "%s must lie between %g and %g, not %s", option.c_str(), lo, hi,
            text.c_str());
    }
    return v;
}

// Walks the arguments once from index `first`. Options and positional arguments may come in any
// order; the positional ones keep theirs. Whether an option suits the command is not checked here.
Options parseOptions(int argc, char** argv, int first)
{
    Options o;
    for (int i = first; i < argc; ++i)
    {
        std::string arg = argv[i];
        std::string inlineValue;
        bool hasInline = false;
        // Accepts --option=value as well as --option value. The split is at the first equals sign,
        // so --set=Drive=60 becomes --set with the value "Drive=60". In the form --set Drive=60
        // the second argument is taken by next() and does not come through here.
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos)
        {
            inlineValue = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            hasInline = true;
        }
        // Gives the option's value, from the same argument or from the following one. In the
        // second case it moves i forward, so the loop does not meet the value again as an argument
        // of its own. The value is taken as it stands, even when it begins with a dash.
        auto next = [&]() -> std::string
        {
            if (hasInline)
            {
                return inlineValue;
            }
            if (i + 1 >= argc)
            {
                die(Exit::usage, "%s needs a value", arg.c_str());
            }
            return argv[++i];
        };
        if (arg == "--set")
        {
            o.sets.push_back(next());
        }
        else if (arg == "--automation")
        {
            o.automation = next();
        }
        else if (arg == "--state-in")
        {
            o.stateIn = next();
        }
        else if (arg == "--state-out")
        {
            o.stateOut = next();
        }
        else if (arg == "--preset")
        {
            o.preset = next();
            // Remembers where --preset stood among the --set values: with two of them before it
            // this is 2, and commandRender drops those two. A second --preset replaces both the
            // file and this count.
            o.setsBeforePreset = o.sets.size();
        }
        else if (arg == "--preset-out")
        {
            o.presetOut = next();
        }
        else if (arg == "--class")
        {
            o.className = next();
        }
        else if (arg == "--block")
        {
            const std::string text = next();
            // Read as a floating-point number and then tested for a fraction, so 256.5 is refused
            // rather than cut to 256. The range check has already run, so the cast to int32_t
            // below is exact.
            const double v = parseNumber(arg, text, 1, 8192);
            if (v != std::floor(v))
            {
                die(Exit::usage, "--block needs a whole number of samples, not %s", text.c_str());
            }
            o.block = static_cast<int32_t>(v);
        }
        else if (arg == "--rate")
        {
            o.rate = parseNumber(arg, next(), 1000, 1536000);
        }
        else if (arg == "--seconds")
        {
            o.seconds = parseNumber(arg, next(), 0.001, 36000);
        }
        else if (arg == "--signal")
        {
            o.signal = next();
        }
        else if (arg == "--json" && !hasInline)
        {
            // The switches take no value: --json=1 fails this test, and the same test on the other
            // switches, and ends as an unknown option below.
            o.json = true;
        }
        else if (arg == "--quiet" && !hasInline)
        {
            o.quiet = true;
        }
        else if (arg == "--first-block" && !hasInline)
        {
            o.firstBlock = true;
        }
        else if (arg == "-o" || arg == "--output")
        {
            o.output = next();
        }
        else if (arg.size() > 1 && arg[0] == '-')
        {
            // Comes after all known options, so whatever still begins with a dash is refused here.
            // A lone "-" is let through as a positional argument by the size test.
            die(Exit::usage, "unknown option %s (see vdhost help)", arg.c_str());
        }
        else
        {
            o.positional.push_back(arg);
        }
    }
    return o;
}

// The commands call this before they index o.positional, which makes their fixed indices valid.
// Too many arguments are refused as well as too few.
void expectPositional(const Options& o, size_t count, const char* form)
{
    if (o.positional.size() != count)
    {
        die(Exit::usage, "usage: vdhost %s", form);
    }
}

// One automated parameter: breakpoints in sample time, the value moving linearly between them.
struct Lane
{
    Vst3_ParamID id;
    // Must be sorted and hold at least one point before at() is called. readAutomation sees to
    // both: it creates a lane only to put a point into it, and sorts each lane before returning.
    std::vector<std::pair<int64_t, double>> points; // (sample, normalized), by time
    // Normalized values lie in 0 to 1, so -1 differs from each of them and the lane's first value
    // is sent in any case.
    double lastSent = -1.0;

    // The lane's value at one sample. With points (0, 0.2) and (100, 0.6), sample 25 gives 0.2 +
    // 0.25 * 0.4 = 0.3. Before the first point and after the last the nearest point's value holds.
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
        // The divisor cannot be zero: upper_bound returns the first point later than `sample`,
        // while `a` lies at or before it. Two points at the same sample are therefore never a pair
        // to divide between.
        const double t =
            static_cast<double>(sample - a.first) / static_cast<double>(it->first - a.first);
        return a.second + t * (it->second - a.second);
    }
};

// Reads the file into one lane per parameter, with times converted to samples at `rate`. The lines
// need not be in order of time, since each lane is sorted at the end. A line that cannot be read
// ends the program with the file name and line number in the message.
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
        ++number;
        // Without a '#' find gives npos and substr keeps the whole line. A '#' cuts the line
        // wherever it stands, inside a name or value too. trim also removes the carriage return
        // that getline leaves in files with CRLF line ends.
        line = trim(line.substr(0, line.find('#')));
        if (line.empty())
        {
            continue;
        }
        const std::string where = path + ":" + std::to_string(number) + ": ";
        std::istringstream fields(line);
        std::string time;
        std::string name;
        // The stream splits at blanks, so NAME is one word here; a parameter whose title holds a
        // blank has to be given by a short title without one or by its id. VALUE is the rest of
        // the line and may hold blanks.
        fields >> time >> name;
        std::string value;
        std::getline(fields, value);
        value = trim(value);
        if (time.empty() || name.empty() || value.empty())
        {
            die(Exit::usage, "%sexpected \"SECONDS NAME VALUE\"", where.c_str());
        }
        errno = 0;
        char* end = nullptr;
        const double seconds = std::strtod(time.c_str(), &end);
        // The negated range also refuses NaN. The upper limit keeps the later product with the
        // sample rate well inside int64_t: 1e7 s at 192000 Hz is 1.92e12 samples.
        if (*end != '\0' || errno != 0 || !(seconds >= 0.0 && seconds <= 1e7))
        {
            die(Exit::usage, "%sthe time must be seconds from the start, not \"%s\"", where.c_str(),
                time.c_str());
        }
        const Setting s = resolveSetting(plugin, name, value, where);
        // Lanes are matched by the resolved id, so lines that name one parameter by title and by
        // id end up in the same lane.
        auto lane =
            std::find_if(lanes.begin(), lanes.end(), [&](const Lane& l) { return l.id == s.id; });
        if (lane == lanes.end())
        {
            lanes.push_back({s.id, {}, -1.0});
            lane = lanes.end() - 1;
        }
        // Rounds to the nearest sample, so two times less than a sample apart can land on the same
        // one and then act as a jump.
        lane->points.emplace_back(std::llround(seconds * rate), s.normalized);
    }
    for (Lane& l : lanes)
    {
        // The sort has to be stable: points at the same sample must keep the order of the file,
        // because Lane::at lets the last of them win. With 0.2 and then 0.8 at one time, the value
        // runs towards 0.2 and is 0.8 from that sample on.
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
    // Two ends and the breakpoints between them describe the block exactly, since the value moves
    // in straight lines. On a ramp over samples 0 to 1000 with n = 256, the first block sends
    // offsets 0 and 255, and the second sends offset 0 for sample 256 and offset 255 for sample
    // 511.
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
            // The first and last sample are left out because the code before and after this loop
            // handles them. The offsets added for a lane therefore rise within the block.
            if (sample > start && sample < start + n - 1)
            {
                // Asks the lane rather than taking point.second, so at a jump both points give the
                // later value; the second then equals lastSent and is not sent again.
                const double v = lane.at(sample);
                if (v != lane.lastSent)
                {
                    changes.add(lane.id, static_cast<int32_t>(sample - start), v);
                    lane.lastSent = v;
                }
            }
        }
        // In a block of one sample this is the same sample as `first`, so the value equals
        // lastSent and no second point is added.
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
    // `what` names the kind of file in the messages. An empty file is no error here and gives an
    // empty vector.
    if (!fileExists(path))
    {
        die(Exit::missingFile, "no such %s file: %s", what, path.c_str());
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        die(Exit::failure, "cannot read the %s file %s", what, path.c_str());
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// The output format by the file's extension.
int outputFormat(const std::string& path)
{
    // Takes the text from the last dot on. A path without a dot gives an empty extension, which
    // matches none of the formats and ends in the refusal at the bottom.
    std::string ext = path.substr(
        path.find_last_of('.') == std::string::npos ? path.size() : path.find_last_of('.'));
    // std::tolower is undefined for negative values, which a plain char can hold in a UTF-8 name,
    // hence the unsigned char.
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
    // FLAC stores integers only, so 24 bits take the place of the float samples used for the
    // formats above.
    if (ext == ".flac")
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    if (ext == ".ogg" || ext == ".oga")
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    die(Exit::usage,
        "cannot tell the output format from the name %s (use .wav, .flac, .aiff, .caf, .w64 or "
        ".ogg)",
        path.c_str());
}

// Closes the handle on every way out of the scope. Code that calls sf_close itself must set `file`
// to null afterwards, as commandRender does, or the destructor would close it a second time.
// Copying the struct would lead to the same double close.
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
    // `enabled` is the caller's wish (no --quiet); the bar also needs a terminal, so a redirected
    // stderr gets neither the bar nor the summary.
    Progress(int64_t total, bool enabled)
        : total_(total), enabled_(enabled && isatty(STDERR_FILENO) == 1)
    {
    }
    // Called after each block. It draws only when the whole percentage has changed, so small
    // blocks do not flood the terminal.
    void update(int64_t done)
    {
        if (!enabled_ || total_ <= 0)
        {
            return;
        }
        const int percent = static_cast<int>(100 * done / total_);
        if (percent == shown_)
        {
            return;
        }
        shown_ = percent;
        const int width = 40;
        // At 37 percent this gives 37 * 40 / 100 = 14 marks, and the format below pads with the
        // other 26 as blanks. The string of marks must be at least `width` long.
        const int filled = percent * width / 100;
        std::fprintf(stderr, "\rrendering [%.*s%*s] %3d%%", filled,
                     "########################################", width - filled, "", percent);
        std::fflush(stderr);
    }
    void finish(const std::string& summary)
    {
        if (enabled_)
        {
            // Goes back to the start of the line and clears it, since the summary may be shorter
            // than the bar it replaces.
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
    // Joins the names of the bits that are set. A set bit that `names` does not list is passed
    // over, so "none" means that none of the listed bits is set.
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
    // 128 is the fixed length of a VST 3 name field, in UTF-16 units.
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

// Writes the array alone; the caller must have written its key before.
void writeBusesJson(JsonWriter& j, const std::vector<Vst3_BusInfo>& buses)
{
    j.beginArray();
    for (const Vst3_BusInfo& b : buses)
    {
        j.beginObject();
        j.field("name", toUtf8(b.name, 128));
        j.field("channels", static_cast<int64_t>(b.channelCount));
        j.field("type", b.busType == Vst3_kMain ? "main" : "aux");
        j.field("defaultActive", (b.flags & Vst3_BusInfo_kDefaultActive) != 0);
        j.endObject();
    }
    j.endArray();
}

// Both forms walk the same data. The text form prints as it goes, while the JSON form gathers
// everything in `j` and prints it at the end, so a refusal halfway leaves no broken JSON on
// stdout. Arrays and objects are opened in one branch and closed in a later one, so a change to
// either must keep the pairs matched.
int commandInfo(const Options& o)
{
    expectPositional(o, 1, "info BUNDLE [--json]");
    Module module;
    loadModule(o.positional[0], module);
    JsonWriter j;
    // The factory's texts are arrays of fixed size. strnlen stops at the array's end, so a text
    // that fills it without a terminating zero is read correctly too.
    const std::string vendor =
        std::string(module.info.vendor, strnlen(module.info.vendor, sizeof module.info.vendor));
    const std::string url =
        std::string(module.info.url, strnlen(module.info.url, sizeof module.info.url));
    const std::string email =
        std::string(module.info.email, strnlen(module.info.email, sizeof module.info.email));
    if (o.json)
    {
        j.beginObject();
        j.field("module", module.name);
        j.field("binary", module.binaryPath);
        j.key("factory");
        j.beginObject();
        j.field("vendor", vendor);
        j.field("url", url);
        j.field("email", email);
        j.field("flags", static_cast<int64_t>(module.info.flags));
        j.endObject();
        j.key("classes");
        j.beginArray();
        for (const ClassEntry& c : module.classes)
        {
            j.beginObject();
            j.field("cid", cidText(c.cid));
            j.field("category", c.category);
            j.field("name", c.name);
            j.field("subCategories", c.subCategories);
            j.field("vendor", c.vendor);
            j.field("version", c.version);
            j.field("sdkVersion", c.sdkVersion);
            j.field("classFlags", static_cast<int64_t>(c.classFlags));
            j.field("cardinality", static_cast<int64_t>(c.cardinality));
            j.endObject();
        }
        j.endArray();
        // This array stays open during the loop over the classes below and is closed after it,
        // together with the outermost object.
        j.key("processors");
        j.beginArray();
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
        // --class narrows the processors described here, not the list of classes above. A name
        // that matches no class leaves this part empty and is not an error.
        if (c.category != kAudioModuleClass || (!o.className.empty() && c.name != o.className))
        {
            continue;
        }
        Plugin plugin(module, c);
        // Latency and tail may depend on the sample rate, so the plug-in is set up before they are
        // asked for. The rate must agree with the "at 48000 Hz" printed below.
        plugin.prepare(48000.0, 512, Vst3_kRealtime);
        if (o.json)
        {
            j.beginObject();
            j.field("name", c.name);
            j.field("cid", cidText(c.cid));
            j.key("audioInputs");
            writeBusesJson(j, plugin.inputBuses());
            j.key("audioOutputs");
            writeBusesJson(j, plugin.outputBuses());
            j.field("eventInputs", static_cast<int64_t>(plugin.eventBusCount(Vst3_kInput)));
            j.field("eventOutputs", static_cast<int64_t>(plugin.eventBusCount(Vst3_kOutput)));
            j.field("latencySamples", static_cast<int64_t>(plugin.latencySamples()));
            j.field("tailSamples", static_cast<int64_t>(plugin.tailSamples()));
            j.field("processContextRequirements",
                    static_cast<int64_t>(plugin.processContextRequirements()));
            j.field("controller", plugin.hasController());
            j.key("parameters");
            j.beginArray();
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
            // The value in force now, which the plug-in then turns into its own text; the default
            // is reported separately.
            const double now = plugin.currentNormalized(p.info.id);
            const std::string text = plugin.textOf(p.info.id, now);
            if (o.json)
            {
                j.beginObject();
                j.field("id", static_cast<int64_t>(p.info.id));
                j.field("title", p.title);
                j.field("shortTitle", p.shortTitle);
                j.field("units", p.units);
                j.field("stepCount", static_cast<int64_t>(p.info.stepCount));
                j.field("defaultNormalized", p.info.defaultNormalizedValue);
                // The range in plain units is what the plug-in makes of the two ends of the
                // normalized scale.
                j.field("min", plugin.plainFromNormalized(p.info.id, 0.0));
                j.field("max", plugin.plainFromNormalized(p.info.id, 1.0));
                j.field("normalized", now);
                j.field("plain", plugin.plainFromNormalized(p.info.id, now));
                j.field("text", text);
                j.field("flags", static_cast<int64_t>(p.info.flags));
                j.endObject();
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
            // Closes the parameter array and the processor object that were opened before the loop
            // over the parameters.
            j.endArray();
            j.endObject();
        }
    }
    if (o.json)
    {
        j.endArray();
        j.endObject();
        std::fputs(j.text().c_str(), stdout);
    }
    // Each Plugin lived for one pass of the loop, so none is left when the module goes.
    unloadModule(module);
    return 0;
}

int commandModuleInfo(const Options& o)
{
    expectPositional(o, 1, "moduleinfo BUNDLE [-o FILE]");
    Module module;
    loadModule(o.positional[0], module);
    // The text is built while the module is still loaded, because it is made from the factory's
    // answers. Once it is a string of its own, the module can be unloaded before the output is
    // written.
    const std::string text = moduleInfoJson(module);
    unloadModule(module);
    if (o.output.empty())
    {
        std::fputs(text.c_str(), stdout);
    }
    else
    {
        writeFileAtomically(o.output, text, "moduleinfo");
    }
    return 0;
}

// Checks the files, creates the instances, loads preset or state, activates, and then pulls the
// input through block by block. Arguments, settings, preset, automation and state are all resolved
// before OUT is opened for writing, because opening empties it: a mistake in any of them leaves an
// existing OUT as it was.
int commandRender(const Options& o)
{
    expectPositional(o, 3, "render BUNDLE IN OUT [--set NAME=VALUE ...] [options]");
    const std::string& inPath = o.positional[1];
    const std::string& outPath = o.positional[2];

    Module module;
    loadModule(o.positional[0], module);
    const ClassEntry& cls = findAudioClass(module, o.className);

    if (!fileExists(inPath))
    {
        die(Exit::missingFile, "no such input file: %s", inPath.c_str());
    }
    // libsndfile wants the format field to be zero when it opens a file for reading, so that it
    // finds the format itself.
    SF_INFO inInfo{};
    SndFile in;
    in.file = sf_open(inPath.c_str(), SFM_READ, &inInfo);
    if (in.file == nullptr)
    {
        die(Exit::unreadableFormat, "cannot read %s as audio: %s", inPath.c_str(),
            sf_strerror(nullptr));
    }
    // Done this early so that an unknown extension is refused before any instance is created.
    const int outFormat = outputFormat(outPath);
    {
        // Compares resolved paths, so "a.wav", "./a.wav" and a symbolic link to it count as the
        // same file. realpath gives null for an output that does not exist yet, and such a file
        // cannot be the input. It allocates its results, hence the two calls to free.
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
    // The first instance answers for all of them from here on: channel counts, parameter lookup,
    // latency and the saved state. They are all made from the same class.
    const int32_t pluginIn = plugins[0]->mainInputChannels();
    const int32_t pluginOut = plugins[0]->mainOutputChannels();
    if (pluginIn == 0 || pluginOut == 0)
    {
        die(Exit::pluginRefused, "\"%s\" has no main audio %s: vdhost renders effects",
            cls.name.c_str(), pluginIn == 0 ? "input" : "output");
    }
    // A mono plug-in and a stereo file give two instances and two output channels. A mono file, or
    // a plug-in with two inputs, gives one instance, and OUT gets the plug-in's own output count.
    const bool dualMono = pluginIn == 1 && fileChannels > 1;
    for (int c = 1; dualMono && c < fileChannels; ++c)
    {
        plugins.push_back(std::make_unique<Plugin>(module, cls));
    }
    const int outChannels = dualMono ? fileChannels : pluginOut;

    std::vector<Setting> settings;
    for (const std::string& s : o.sets)
    {
        // Keeps the order of the command line, one setting per --set. The erase after the preset
        // is loaded relies on this to find the earlier ones by their count.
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
        // Every instance gets the same state, so that the channels of a dual mono render sound
        // alike.
        for (auto& p : plugins)
        {
            if (!p->setState(image))
            {
                vdpreset::dieOf(o.preset, vdpreset::Fault::compRefused,
                                ("\"" + cls.name + "\" refused its \"Comp\" chunk").c_str());
            }
        }
        // Drops the values given before --preset. In "--set Drive=60 --preset P --set Mix=50" the
        // count is 1, so Drive comes from the preset and Mix stays at 50.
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
        // Loaded before prepare() and start() below, so the plug-in begins its first activation
        // with this state.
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
        // The controller learns the settings here; the processor gets them later as parameter
        // changes. Both need them, or the two halves of the plug-in would hold different values.
        for (const Setting& s : settings)
        {
            p->setControllerValue(s.id, s.normalized);
        }
        p->prepare(rate, o.block, Vst3_kOffline);
    }
    // Read after prepare(), since the delay may depend on the sample rate and block size. One
    // value serves all instances, which share class, setup and settings.
    const int64_t latency = plugins[0]->latencySamples();

    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = outChannels;
    outInfo.format = outFormat;
    // Asked before the file is opened, because a container may not take every channel count: FLAC,
    // for one, stops at eight.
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
    // A sample beyond full scale would wrap round when converted to integers, turning a loud peak
    // into a crack; clipping holds it at the limit. Float files need none of this and keep such
    // samples as they are.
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
    for (const Setting& s : settings)
    {
        initial.add(s.id, 0, s.normalized);
    }
    for (const Lane& lane : lanes)
    {
        // Reads the lane without touching lastSent, so addAutomation still sends the same value
        // again with the first block.
        initial.add(lane.id, 0, lane.at(0));
    }
    for (auto& p : plugins)
    {
        p->start();
        // With nothing to set, the extra call and second activation are skipped. With
        // --first-block they are skipped as well, and the values arrive while the plug-in is
        // already running.
        if (initial.queueCount() > 0 && !o.firstBlock)
        {
            p->process(0, &initial);
            p->stop();
            p->start();
        }
    }
    const auto block = static_cast<size_t>(o.block);
    // The audio files are interleaved, one sample per channel in turn, while the plug-in has a
    // separate buffer per channel. These two hold the interleaved side, and the loops below
    // convert between them.
    std::vector<float> inFrames(block * static_cast<size_t>(fileChannels));
    std::vector<float> outFrames(block * static_cast<size_t>(outChannels));
    ParameterChanges changes;
    const int64_t inputFrames = inInfo.frames;
    // The plug-in's output comes `latency` frames late, so the run goes on that much longer to
    // push out the end, and `skip` drops as much at the start. With 1000 input frames, a latency
    // of 64 and blocks of 256, it processes 1064 frames in five blocks, the last of 40, and writes
    // 1000. OUT is thus as long as IN, lined up with it.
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
        // Frames the file does not fill must be silence: the rest of the block in which the input
        // ends, and the blocks after it that flush out the delay.
        std::fill(inFrames.begin(), inFrames.end(), 0.0f);
        if (readSoFar < inputFrames)
        {
            // Asks for no more than the header promised, so a short read means that the file is
            // cut off or damaged, not that its end was reached.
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
                // Counted on the file's samples, before they are handed out, so a mono file that
                // feeds several inputs is not counted more than once.
                badInput += std::isfinite(inFrames[i]) ? 0 : 1;
            }
        }
        changes.clear();
        if (pos == 0)
        {
            // Sent whether or not the call of no samples has carried them already. With
            // --first-block this is where they reach the processor for the first time.
            for (const Setting& s : settings)
            {
                changes.add(s.id, 0, s.normalized);
            }
        }
        // Must run once per block and in order, outside the loop over the instances: it updates
        // each lane's lastSent, and all instances are to get the same changes.
        addAutomation(lanes, pos, n, changes);

        for (size_t k = 0; k < plugins.size(); ++k)
        {
            Plugin& p = *plugins[k];
            for (int32_t c = 0; c < p.mainInputChannels(); ++c)
            {
                // Dual mono: instance k takes file channel k. One instance: channel c takes file
                // channel c, a mono file feeds them all, channels the file lacks stay silent.
                const int source = dualMono ? static_cast<int>(k) : (fileChannels == 1 ? 0 : c);
                float* dst = p.input(c);
                for (int32_t i = 0; i < n; ++i)
                {
                    // Picks one channel out of the interleaved frames: in a stereo file, frame 3
                    // of channel 1 is at 3 * 2 + 1 = 7.
                    dst[i] =
                        source < fileChannels
                            ? inFrames[static_cast<size_t>(i) * static_cast<size_t>(fileChannels) +
                                       static_cast<size_t>(source)]
                            : 0.0f;
                }
            }
            p.process(n, changes.queueCount() > 0 ? &changes : nullptr);
            // In dual mono each instance fills one column of the output from its first channel;
            // further output channels of a plug-in with one input and several outputs are not used
            // then.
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

        // Takes the delay off the front, over several blocks if need be: a latency of 300 with
        // blocks of 256 drops 256 frames, then 44, then none.
        const int64_t drop = std::min<int64_t>(skip, n);
        skip -= drop;
        // `first` and `count` are in samples, not frames, so that the check below covers the
        // samples that go into the file and leaves out the dropped ones.
        const size_t first = static_cast<size_t>(drop) * static_cast<size_t>(outChannels);
        const size_t count = static_cast<size_t>(n - drop) * static_cast<size_t>(outChannels);
        for (size_t i = first; i < first + count; ++i)
        {
            const float v = outFrames[i];
            // Bad samples are counted and still written, so the file shows where they are. They
            // stay out of the peak, where a single infinity would hide the real level.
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
        // While the whole block is dropped there is nothing to write. The function counts frames,
        // and fewer than asked for means a failed write.
        if (n - drop > 0 &&
            sf_writef_float(out.file, outFrames.data() + first, n - drop) != n - drop)
        {
            die(Exit::failure, "cannot write %s: %s", outPath.c_str(), sf_strerror(out.file));
        }
        // `pos + n` equals `total` after the last block, which brings the bar to 100 percent.
        progress.update(pos + n);
    }
    for (auto& p : plugins)
    {
        p->stop();
    }
    if (!o.stateOut.empty())
    {
        // In dual mono the first instance stands for all, since each had the same state, settings
        // and automation. The state is taken after stop() and before the instances are destroyed.
        const std::vector<uint8_t> image = plugins[0]->getState();
        writeFileAtomically(o.stateOut, std::string(image.begin(), image.end()), "state");
    }
    if (!o.presetOut.empty())
    {
        vdpreset::writePreset(o.presetOut, cls, plugins[0]->getState(),
                              vdpreset::stemOf(o.presetOut));
    }
    // The instances run code inside the module, so they have to go before it is unloaded. `cls` is
    // not used after this point either.
    plugins.clear();
    unloadModule(module);
    // Closed by hand rather than by the destructor, because closing can write out the last data
    // and the header, and a failure there must become an exit code.
    if (sf_close(out.file) != 0)
    {
        out.file = nullptr;
        die(Exit::failure, "cannot finish writing %s", outPath.c_str());
    }
    // Tells the destructor that the file is already closed.
    out.file = nullptr;
    // Not an error of vdhost's: the plug-in gets the samples as the file holds them. Said even
    // with --quiet, since it explains a render that went silent or clicked.
    if (badInput > 0)
    {
        std::fprintf(stderr,
                     "vdhost: %s holds %lld input samples that are not finite (NaN or infinite)\n",
                     inPath.c_str(), static_cast<long long>(badInput));
    }
    // Checked once OUT is complete, so the file can be examined although the exit code is 9. This
    // comes before the return below, so it wins over the code for a doubled chunk, and no summary
    // is printed.
    if (bad > 0)
    {
        die(Exit::badOutput, "the plug-in wrote %lld NaN, infinite or subnormal samples into %s",
            static_cast<long long>(bad), outPath.c_str());
    }
    char summary[512];
    // A very long path is cut to the buffer's size. A peak of 0.5 reads as -6.0 dBFS, and silence
    // as minus infinity, since log10 of 0 is kept out.
    std::snprintf(summary, sizeof summary,
                  "vdhost: wrote %s: %d channel%s at %d Hz, %.2f s%s, peak %.1f dBFS",
                  outPath.c_str(), outChannels, outChannels == 1 ? "" : "s", inInfo.samplerate,
                  static_cast<double>(inputFrames) / rate, dualMono ? " (dual mono)" : "",
                  peak > 0.0f ? 20.0 * std::log10(static_cast<double>(peak))
                              : -std::numeric_limits<double>::infinity());
    progress.finish(summary);
    // The render has succeeded here, but a preset with two "Comp" chunks still gives a code of its
    // own, so that scripts notice which one was used.
    return twoComps ? static_cast<int>(vdpreset::Fault::duplicateComp) : 0;
}

// Feeds a generated signal through one instance and prints a single line of figures. The signal is
// made in full beforehand and the clock runs around the process calls alone, so generating and
// copying samples do not count.
int commandBench(const Options& o)
{
    expectPositional(o, 1,
                     "bench BUNDLE [--rate R] [--block N] [--seconds S] "
                     "[--signal guitar|noise|silence] [--set NAME=VALUE ...]");
    // byName knows more signals than these three. Because the name has been checked here, its
    // result needs no test below.
    if (o.signal != "guitar" && o.signal != "noise" && o.signal != "silence")
    {
        die(Exit::usage, "--signal takes guitar, noise or silence, not \"%s\"", o.signal.c_str());
    }
    Module module;
    loadModule(o.positional[0], module);
    const ClassEntry& cls = findAudioClass(module, o.className);
    std::vector<float> signal;
    vdsignal::byName(o.signal, o.rate, o.seconds, &signal);
    // The sample count is the divisor of the figures below, so an empty signal must not get that
    // far.
    if (signal.empty())
    {
        die(Exit::usage, "--seconds %g at --rate %g gives no samples", o.seconds, o.rate);
    }
    int64_t samples = 0;
    double seconds = 0.0;
    int32_t channels = 0;
    {
        // The block around the instance ends its life before unloadModule; the figures that are
        // needed afterwards are declared outside it.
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
            // The settings go in with the first block only. That call is timed like the others, so
            // applying them is part of the result.
            ParameterChanges* first = pos == 0 && changes.queueCount() > 0 ? &changes : nullptr;
            const auto t0 = Clock::now();
            plugin.process(n, first);
            // Adds up single calls, which leaves out the copying above. The clock is a steady one,
            // so a change of the system time cannot spoil the sum.
            spent += Clock::now() - t0;
            samples += n;
        }
        plugin.stop();
        seconds = std::chrono::duration<double>(spent).count();
    }
    unloadModule(module);
    // Per frame, whatever the channel count: 480000 frames in 0.048 s give 100 ns. At 48000 Hz
    // that is 10 s of audio, so the realtime factor is 10 / 0.048 = 208.3.
    const double ns = seconds * 1e9 / static_cast<double>(samples);
    // A run too short for the clock to measure gives infinity rather than a division by zero.
    const double realtime = seconds > 0.0 ? (static_cast<double>(samples) / o.rate) / seconds
                                          : std::numeric_limits<double>::infinity();
    std::printf("ns_per_sample=%.3f realtime_factor=%.1f samples=%lld rate=%g block=%d signal=%s "
                "channels=%d\n",
                ns, realtime, static_cast<long long>(samples), o.rate, o.block, o.signal.c_str(),
                channels);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        // A call without a command is an error, so the text goes to stderr with exit code 2; when
        // asked for with help, it goes to stdout with 0.
        std::fputs(kUsage, stderr);
        return static_cast<int>(Exit::usage);
    }
    const std::string command = argv[1];
    if (command == "help" || command == "--help" || command == "-h")
    {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Parsing starts after the command name and runs before the command is looked at, so with both
    // an unknown option and an unknown command the option is reported.
    const Options o = parseOptions(argc, argv, 2);
    if (command == "info")
    {
        return commandInfo(o);
    }
    if (command == "moduleinfo")
    {
        return commandModuleInfo(o);
    }
    if (command == "render")
    {
        return commandRender(o);
    }
    if (command == "bench")
    {
        return commandBench(o);
    }
    die(Exit::usage, "unknown command \"%s\" (see vdhost help)", command.c_str());
}
