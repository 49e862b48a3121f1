// vdlive: the overdrive as a JACK program, for playing live without a DAW. One mono audio
// input, one mono audio output and a MIDI input; the engine runs at the server's rate, one
// block per period (binding/jack/live_core.h). The main thread runs the keyboard, the screen
// (or the plain lines of --plain) and the settings file; the server's threads run the period
// and the notifications.
#include "binding/jack/live_core.h"
#include "binding/jack/live_state.h"
#include "binding/jack/live_text.h"
#include "params/factory_presets.h"
#include "tools/preset/preset.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace
{

// Exit codes; the manual page lists them.
enum Exit : int
{
    exitOk = 0,
    exitFailure = 1,
    exitUsage = 2,
    exitNoServer = 3,
    exitPreset = 4,
    exitRate = 5,
};

constexpr const char* kUsage =
    R"(usage: vdlive [options]

The Vardane overdrive as a JACK program: one mono audio input, one mono audio output and a
MIDI input, for playing through the computer without a DAW.

  --name NAME        JACK client name (default vd-overdrive)
  --in PORT          connect this port to the input (repeatable), e.g. system:capture_1
  --out PORT         connect the output to this port (repeatable), e.g. system:playback_1
  --midi PORT        connect this MIDI port to the MIDI input (repeatable)
  --channel N        take MIDI on channel N only (1 to 16; default: every channel)
  --cc NAME=N        move parameter NAME with controller N (0 to 127; repeatable). Defaults:
                     Drive=1, Tone=74, Volume=7
  --set NAME=VALUE   start with this value (0 to 100; repeatable)
  --preset FILE      start with the values of this preset (.vstpreset)
  --plain            no screen drawing: one plain line per change, for screen readers and logs
  --help             this text

MIDI: a controller value v (0 to 127) sets 100 v / 127; program changes 0 to 4 load the
factory presets. The settings are kept in $XDG_STATE_HOME/vd-overdrive/live.state
(~/.local/state/vd-overdrive/live.state) and restored at the next start.

Keys: Up/Down or d/t/v choose a parameter; Left/Right step it by 1, PageDown/PageUp or -/+
by 10; Enter types a value; 1 to 5 load a factory preset; b bypass; l learn a controller for
the chosen parameter; s save the settings as a user preset; i server load and xruns; m meters;
q quit.
)";

// ---------------------------------------------------------------------------------------------
// What the server's threads tell the main thread
// ---------------------------------------------------------------------------------------------

struct jackSide
{
    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* midi = nullptr;
    void* midiBuffer = nullptr; // the period's, fetched by midiCount
    liveCore* core = nullptr;
    // The atomics from here on are written by JACK's callbacks and polled by the main loop, so no
    // callback has to print or wait for the screen.
    std::atomic<bool> shutdown{false};
    std::atomic<uint32_t> xruns{0};
    std::atomic<uint32_t> bufferSize{0};
    std::atomic<uint32_t> rateChanges{0}; // rates taken or refused after the start
    std::atomic<bool> rateRefused{false};
    std::atomic<double> rate{0.0};
};

// 0 means that no signal has come. The handler only stores the number; the main loop sees it
// within about 50 ms and does the saving and printing, which use stdio and allocation that a
// signal handler must not touch.
std::atomic<int> gSignal{0};

extern "C" void onSignal(int signal)
{
    gSignal.store(signal);
}

const float* ioInput(void* ctx, uint32_t frames)
{
    jackSide* j = static_cast<jackSide*>(ctx);
    return static_cast<const float*>(jack_port_get_buffer(j->in, frames));
}

float* ioOutput(void* ctx, uint32_t frames)
{
    jackSide* j = static_cast<jackSide*>(ctx);
    // The MIDI buffer is fetched together with the output buffer, so ioOutput has to be called
    // before ioMidiCount and ioMidiEvent in each period. JACK's port buffers may change from one
    // period to the next, so the pointer must not be kept longer.
    j->midiBuffer = jack_port_get_buffer(j->midi, frames);
    return static_cast<float*>(jack_port_get_buffer(j->out, frames));
}

uint32_t ioMidiCount(void* ctx)
{
    jackSide* j = static_cast<jackSide*>(ctx);
    return j->midiBuffer != nullptr ? jack_midi_get_event_count(j->midiBuffer) : 0;
}

// The bytes are not copied: *bytes points into JACK's own event data, which is good only until the
// period ends.
bool ioMidiEvent(void* ctx, uint32_t i, uint32_t* frame, const uint8_t** bytes, size_t* size)
{
    jackSide* j = static_cast<jackSide*>(ctx);
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, j->midiBuffer, i) != 0)
    {
        return false;
    }
    *frame = event.time;
    *bytes = event.buffer;
    *size = event.size;
    return true;
}

constexpr liveIo kJackIo = {ioInput, ioOutput, ioMidiCount, ioMidiEvent};

extern "C" int onProcess(jack_nframes_t frames, void* arg)
{
    jackSide* j = static_cast<jackSide*>(arg);
    liveCycle(j->core, &kJackIo, j, frames);
    // A value other than 0 would make JACK take the client out of the graph.
    return 0;
}

// Only raises a flag: the main loop then leaves, skips jack_deactivate because the server is gone,
// and still saves the settings.
extern "C" void onShutdown(jack_status_t, const char*, void* arg)
{
    static_cast<jackSide*>(arg)->shutdown.store(true);
}

extern "C" int onXrun(void* arg)
{
    static_cast<jackSide*>(arg)->xruns.fetch_add(1);
    return 0;
}

extern "C" int onBufferSize(jack_nframes_t frames, void* arg)
{
    // Every period is one block of whatever length: the engine needs nothing new.
    static_cast<jackSide*>(arg)->bufferSize.store(frames);
    return 0;
}

// Takes a new rate while the program runs. liveReconfigure may wait for the engine lock, which is
// allowed here because this is not the process thread.
extern "C" int onSampleRate(jack_nframes_t rate, void* arg)
{
    jackSide* j = static_cast<jackSide*>(arg);
    // main stores the starting rate before it registers this callback, so a call that only repeats
    // that rate neither resets the engine nor prints a line.
    if (static_cast<double>(rate) == j->rate.load())
    {
        return 0;
    }
    j->rate.store(static_cast<double>(rate));
    j->rateRefused.store(!liveReconfigure(j->core, static_cast<double>(rate)));
    // Counted last: once the main loop sees a new count, the rate and rateRefused it reads next
    // already belong to that change.
    j->rateChanges.fetch_add(1);
    return 0;
}

// Stands in for libjack's own error and info printers, whose lines would land in the middle of the
// drawn screen.
extern "C" void jackQuiet(const char*) {}

// ---------------------------------------------------------------------------------------------
// Options
// ---------------------------------------------------------------------------------------------

struct options
{
    std::string name = "vd-overdrive";
    std::vector<std::string> ins;
    std::vector<std::string> outs;
    std::vector<std::string> midis;
    // Counted from 0 as in the MIDI bytes, while the command line counts from 1.
    int channel = LIVE_ANY_CHANNEL;
    // Pairs of parameter index and controller number, or of index and value below, in the order
    // typed. main applies them in turn, so the last one given for a parameter wins.
    std::vector<std::pair<size_t, int>> controllers;
    std::vector<std::pair<size_t, float>> sets;
    std::string preset;
    bool plain = false;
};

// Does not return, so callers may use a parsed value after a failed check has called it, without a
// branch of their own.
[[noreturn]] __attribute__((format(printf, 1, 2))) void usageError(const char* format, ...)
{
    std::fputs("vdlive: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputs(" (vdlive --help lists the options)\n", stderr);
    std::exit(exitUsage);
}

// Takes digits only: a sign, a space or an empty text is refused. The limit of four characters
// keeps v at 9999 or below, so the sum cannot overflow. *out is written only on success.
bool wholeNumber(const std::string& text, long low, long high, int* out)
{
    if (text.empty() || text.size() > 4)
    {
        return false;
    }
    long v = 0;
    for (char ch : text)
    {
        if (ch < '0' || ch > '9')
        {
            return false;
        }
        v = v * 10 + (ch - '0');
    }
    if (v < low || v > high)
    {
        return false;
    }
    *out = static_cast<int>(v);
    return true;
}

// Reads the arguments from left to right and ends the program at the first mistake, before any
// file is read or the server is contacted.
options parseOptions(int argc, char** argv)
{
    options o;
    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        // Splits --name=X at the first '=', so that a value may hold further ones. Options that
        // begin with --cc or --set are left whole, because the '=' they need belongs to the NAME=N
        // in the argument after them.
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos &&
            arg.rfind("--cc", 0) != 0 && arg.rfind("--set", 0) != 0)
        {
            value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            inlineValue = true;
        }
        // Gives the value after '=' if there was one; otherwise it takes the next argument and
        // moves i past it. Each branch below may therefore call it only once.
        auto next = [&]() -> std::string
        {
            if (inlineValue)
            {
                return value;
            }
            if (i + 1 >= argc)
            {
                usageError("%s needs a value", arg.c_str());
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h")
        {
            std::fputs(kUsage, stdout);
            std::exit(exitOk);
        }
        else if (arg == "--name")
        {
            o.name = next();
            if (o.name.empty())
            {
                usageError("--name needs a client name");
            }
        }
        else if (arg == "--in")
        {
            o.ins.push_back(next());
        }
        else if (arg == "--out")
        {
            o.outs.push_back(next());
        }
        else if (arg == "--midi")
        {
            o.midis.push_back(next());
        }
        else if (arg == "--channel")
        {
            const std::string text = next();
            int channel = 0;
            if (!wholeNumber(text, 1, 16, &channel))
            {
                usageError("--channel takes 1 to 16, not \"%s\"", text.c_str());
            }
            o.channel = channel - 1;
        }
        else if (arg == "--cc" || arg == "--set")
        {
            const std::string text = next();
            const size_t eq = text.find('=');
            // A missing '=' gives the same result as an unknown name. Past the check below, eq is
            // a real position and the number can be cut out after it.
            const size_t d =
                eq == std::string::npos ? PARAMETER_COUNT : liveParameterByName(text.substr(0, eq));
            if (d == PARAMETER_COUNT)
            {
                usageError("%s takes NAME=%s with NAME Drive, Tone or Volume, not \"%s\"",
                           arg.c_str(), arg == "--cc" ? "N" : "VALUE", text.c_str());
            }
            const std::string number = text.substr(eq + 1);
            if (arg == "--cc")
            {
                int controller = 0;
                if (!wholeNumber(number, 0, 127, &controller))
                {
                    usageError("--cc takes a controller number from 0 to 127, not \"%s\"",
                               number.c_str());
                }
                o.controllers.emplace_back(d, controller);
            }
            else
            {
                float v = 0.0f;
                if (!liveParseValue(d, number, &v))
                {
                    usageError("--set takes a value from 0 to 100, not \"%s\"", number.c_str());
                }
                o.sets.emplace_back(d, v);
            }
        }
        else if (arg == "--preset")
        {
            o.preset = next();
        }
        else if (arg == "--plain" && !inlineValue)
        {
            // --plain=yes does not reach this branch and is refused as unknown, since the option
            // takes no value.
            o.plain = true;
        }
        else
        {
            // Prints argv[i] rather than arg, which may have lost its "=value" part above.
            usageError("unknown option %s", argv[i]);
        }
    }
    return o;
}

// ---------------------------------------------------------------------------------------------
// Preset files
// ---------------------------------------------------------------------------------------------

bool readFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        *error = std::strerror(errno);
        return false;
    }
    // Read in pieces rather than through stream iterators, which g++'s null-dereference
    // analysis cannot follow in the sanitizer builds.
    bytes->clear();
    char piece[4096];
    // A short last piece makes read fail although bytes arrived, so gcount decides as well. A file
    // of 5000 bytes gives 4096, then 904, then 0, which ends the loop.
    while (in.read(piece, sizeof piece) || in.gcount() > 0)
    {
        bytes->insert(bytes->end(), piece, piece + in.gcount());
    }
    // Reaching the end also leaves the stream in a failed state; only bad() tells a real read
    // error from that.
    if (in.bad())
    {
        *error = "read error";
        return false;
    }
    return true;
}

// Ends the program when the preset cannot be used, instead of starting with other values than the
// ones asked for. values is written only after the whole state has been read.
void loadPresetFile(const std::string& path, float values[PARAMETER_COUNT])
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readFileBytes(path, &bytes, &error))
    {
        std::fprintf(stderr, "vdlive: cannot read the preset %s: %s\n", path.c_str(),
                     error.c_str());
        std::exit(exitPreset);
    }
    vdpreset::Preset preset;
    vdpreset::Fault fault =
        vdpreset::parse(bytes.data(), bytes.size(), vdpreset::kOurClassId, &preset);
    float read[PARAMETER_COUNT] = {};
    // A repeated Comp chunk does not stop the reading at this point: readOurState is still asked,
    // and its verdict replaces this one.
    if (fault == vdpreset::Fault::none || fault == vdpreset::Fault::duplicateComp)
    {
        fault = vdpreset::readOurState(&preset, read);
    }
    if (fault != vdpreset::Fault::none)
    {
        std::fprintf(stderr, "vdlive: the preset %s is not one of this plug-in's: %s%s%s\n",
                     path.c_str(), vdpreset::faultName(fault), preset.detail[0] ? ": " : "",
                     preset.detail);
        std::exit(exitPreset);
    }
    // The file's numbers are not taken as they are: snapping and clamping bring them to values
    // that the controls can hold.
    for (size_t d = 0; d < PARAMETER_COUNT; ++d)
    {
        values[d] = static_cast<float>(
            parameterSnapAndClamp(&parameterInData[d], static_cast<double>(read[d])));
    }
}

// The user's VST 3 preset folder of the plug-in, where hosts list user presets.
std::string userPresetFolder()
{
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
    {
        return std::string();
    }
    return std::string(home) + "/.vst3/presets/Quintare/Vardane overdrive example";
}

// Characters no preset file name may hold on any platform become _.
std::string presetFileStem(const std::string& name)
{
    std::string stem;
    for (char ch : name)
    {
        // The cast keeps the bytes of UTF-8 letters, which are negative in a signed char, from
        // counting as control characters. "a/b:c" becomes "a_b_c".
        const bool bad =
            std::strchr("\\*?/:<>|\"", ch) != nullptr || static_cast<unsigned char>(ch) < 0x20;
        stem += bad ? '_' : ch;
    }
    // A leading dot would hide the file on Unix, so ".lead" becomes "_lead".
    if (!stem.empty() && stem[0] == '.')
    {
        stem[0] = '_';
    }
    return stem;
}

// Writes the values as a new .vstpreset and sets *message in success and failure alike, so the
// caller can print it without looking at the result.
bool saveUserPreset(const std::string& name,
                    const float values[PARAMETER_COUNT],
                    std::string* message)
{
    const std::string folder = userPresetFolder();
    if (folder.empty())
    {
        *message = "no HOME: nowhere to save the preset";
        return false;
    }
    for (size_t at = 1; at <= folder.size(); ++at)
    {
        if (at == folder.size() || folder[at] == '/')
        {
            // The result is ignored because most of these folders usually exist; a folder that
            // really cannot be made shows up when the temporary file cannot be written.
            mkdir(folder.substr(0, at).c_str(), 0755);
        }
    }
    const std::string path = folder + "/" + presetFileStem(name) + ".vstpreset";
    // Tested on the cleaned name, so "a/b" and "a:b" count as the same preset. An existing one is
    // not overwritten.
    if (access(path.c_str(), F_OK) == 0)
    {
        *message = "a preset " + path + " exists already: choose another name";
        return false;
    }
    float image[PARAMETER_COUNT];
    std::memcpy(image, values, sizeof image);
    // The info text keeps the name as it was typed; only the file name has characters replaced.
    const std::string info = vdpreset::infoXml(name, "Vardane overdrive example", "Fx|Distortion");
    const vdpreset::ChunkData chunks[] = {
        {{'C', 'o', 'm', 'p'}, reinterpret_cast<const uint8_t*>(image), sizeof image},
        {{'I', 'n', 'f', 'o'}, reinterpret_cast<const uint8_t*>(info.data()), info.size()},
    };
    const std::vector<uint8_t> file = vdpreset::write(vdpreset::kOurClassId, chunks, 2);
    // Written under another name first, so that a host listing the folder does not find a
    // half-written preset.
    const std::string temp = path + ".tmp-" + std::to_string(getpid());
    {
        // The block closes the stream before the rename below.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
        // Flushed before the test, because a full disk may show only when the buffered bytes are
        // written out.
        out.flush();
        if (!out)
        {
            *message = "cannot write " + temp;
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0)
    {
        *message = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    *message = "saved the preset " + path;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The interface
// ---------------------------------------------------------------------------------------------

enum class entry
{
    none,
    value,
    presetName,
};

struct ui
{
    liveCore* core = nullptr;
    jackSide* jack = nullptr;
    bool plain = false;
    bool screen = false; // drawing on a terminal
    bool keys = false;   // reading keys from stdin
    bool rawTerminal = false;
    termios savedTerminal = {};

    // This thread's own copy. setValue changes it as soon as a message is accepted, and
    // followAudio brings in what MIDI has moved.
    float values[PARAMETER_COUNT] = {}; // what the user sees and the settings file gets
    uint32_t sent = 0;                  // messages handed to the process thread
    // The counts last seen in liveCore; a difference means that something new has happened since
    // the last look.
    uint32_t midiSeen = 0;
    uint32_t programsSeen = 0;
    int learnSeen = -1;
    size_t selected = 0;
    bool bypass = false;
    int preset = -1; // the factory preset last loaded, or -1
    entry typing = entry::none;
    std::string typed;
    std::string status;
    uint32_t xrunsShown = 0;

    float meterIn = 0.0f; // the peaks shown, falling back
    float meterOut = 0.0f;
    // A time of zero means that no clip has happened yet; updateMeters tests for it.
    std::chrono::steady_clock::time_point clipIn{};
    std::chrono::steady_clock::time_point clipOut{};
    bool clipInShown = false;
    bool clipOutShown = false;

    // The settings file.
    std::string statePath;
    // What the settings file holds as far as is known, and of use only while savedValid is set by
    // a good load or save.
    float saved[PARAMETER_COUNT] = {};
    bool savedValid = false;
    bool saveFailedShown = false;
    // Together with dirty this delays saving: the main loop writes only when a second has passed
    // since changedAt.
    std::chrono::steady_clock::time_point changedAt{};
    bool dirty = false;
};

// A line for the user: printed under --plain (and before and after the screen), otherwise the
// screen's status line.
void say(ui* u, const std::string& line)
{
    if (u->screen)
    {
        u->status = line;
    }
    else
    {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
}

std::string valuesLine(const float values[PARAMETER_COUNT])
{
    std::string line;
    for (size_t d = 0; d < PARAMETER_COUNT; ++d)
    {
        line += std::string(d ? ", " : "") + liveParameterName(d) + " " + liveValueText(values[d]);
    }
    return line;
}

// Each further change moves the time on, so a value being swept does not reach the file until it
// comes to rest.
void changed(ui* u)
{
    u->dirty = true;
    u->changedAt = std::chrono::steady_clock::now();
}

// The way a change made at the keyboard reaches the engine. The snapped value is sent first, and
// u->values and sent follow only if the ring took it, so that the screen does not show a value the
// engine will not get.
void setValue(ui* u, size_t d, float value, bool announce)
{
    const float v =
        static_cast<float>(parameterSnapAndClamp(&parameterInData[d], static_cast<double>(value)));
    // Compared after snapping and clamping: stepping up from 100 gives 100 again, and nothing is
    // sent, saved or said.
    if (v == u->values[d])
    {
        return;
    }
    if (!liveSend(u->core, static_cast<uint32_t>(d), v))
    {
        say(u, "too many changes at once: try again");
        return;
    }
    // Counts only the messages the ring accepted, since followAudio waits for appliedMessages to
    // reach exactly this number.
    ++u->sent;
    u->values[d] = v;
    changed(u);
    if (announce)
    {
        say(u, std::string(liveParameterName(d)) + " " + liveValueText(v));
    }
}

// Sends one message for each parameter that differs from the preset, without a line for each; the
// one line at the end shows the values as they now stand.
void loadFactoryPreset(ui* u, size_t p)
{
    for (size_t d = 0; d < PARAMETER_COUNT; ++d)
    {
        setValue(u, d, factoryPresets[p].values[d], false);
    }
    u->preset = static_cast<int>(p);
    say(u, "Preset " + std::to_string(p + 1) + " " + factoryPresets[p].name + ": " +
               valuesLine(u->values));
}

// Without a path there is nothing to do. A failure is reported once and then not again until a
// save has worked, except at the exit, where it is the user's last chance to see it.
void saveState(ui* u, bool atExit)
{
    if (u->statePath.empty())
    {
        return;
    }
    std::string message;
    if (liveStateSave(u->statePath, u->values, &message))
    {
        // The main loop compares against this copy to see whether the values still differ from the
        // file.
        std::memcpy(u->saved, u->values, sizeof u->saved);
        u->savedValid = true;
        u->saveFailedShown = false;
        u->dirty = false;
        return;
    }
    u->dirty = false; // tried; the next change tries again
    if (!u->saveFailedShown || atExit)
    {
        say(u, "cannot save the settings: " + message);
        u->saveFailedShown = true;
    }
}

// Values that MIDI moved, once the process thread has taken everything this thread sent.
void followAudio(ui* u)
{
    liveCore* c = u->core;
    const int learned = c->learnedController.load();
    if (learned != u->learnSeen)
    {
        u->learnSeen = learned;
        if (learned >= 0)
        {
            size_t d = 0;
            // The controller table is already updated, so the parameter is found by looking up
            // what the learned controller now moves. If it no longer moves one, the loop ends at
            // PARAMETER_COUNT, for which the name is "?".
            while (d < PARAMETER_COUNT && c->ccParam[learned].load() != static_cast<int>(d))
            {
                ++d;
            }
            say(u, std::string(liveParameterName(d)) + " follows CC " + std::to_string(learned));
        }
    }
    // The count is read before the program number, so a change arriving in between is noticed
    // again at the next call. Several changes between two looks give one line, for the last of
    // them.
    const uint32_t programs = c->programChanges.load(std::memory_order_acquire);
    if (programs != u->programsSeen)
    {
        u->programsSeen = programs;
        const int p = c->lastProgram.load();
        // Program numbers beyond the factory presets are passed over without a line.
        if (p >= 0 && p < static_cast<int>(FACTORY_PRESET_COUNT))
        {
            u->preset = p;
            say(u, "Program change " + std::to_string(p) + ": preset " + std::to_string(p + 1) +
                       " " + factoryPresets[p].name);
        }
    }
    // Values that MIDI moves faster than this thread looks (1/20 s) give a line for each value
    // seen, not for each one passed.
    const uint32_t midi = c->midiChanges.load(std::memory_order_acquire);
    // While a message is still on its way, the published values may be older than the user's last
    // key and would turn it back on the screen. midiSeen is left as it was in that case, so the
    // next call tries again.
    if (midi == u->midiSeen || c->appliedMessages.load(std::memory_order_acquire) != u->sent)
    {
        return;
    }
    u->midiSeen = midi;
    for (size_t d = 0; d < PARAMETER_COUNT; ++d)
    {
        const float v = c->shownValues[d].load();
        if (v != u->values[d])
        {
            // Stored directly instead of through setValue: the engine already has this value, and
            // sending it back could undo a newer MIDI move.
            u->values[d] = v;
            changed(u);
            say(u, std::string(liveParameterName(d)) + " " + liveValueText(v));
        }
    }
}

// A peak of 1 gives 0 dB and 0.5 about -6.02 dB. Zero, for which the logarithm has no finite
// value, gives -200, and so does a NaN, as the test is written to fail for it.
float dbOf(float peak)
{
    if (!(peak > 0.0f))
    {
        return -200.0f;
    }
    // 20 log10, with the C library's log: this is the interface, not the audio path.
    return static_cast<float>(20.0 * std::log10(static_cast<double>(peak)));
}

// Rounds to the nearest cell: 0.42 of 30 is 12.6, which gives 13 '#' and 17 '.'. The two end cases
// keep filled within 0 to width; a larger value would make the second count wrap to a huge size.
std::string bar(float fraction, int width)
{
    const int filled = fraction <= 0.0f ? 0
                       : fraction >= 1.0f
                           ? width
                           : static_cast<int>(fraction * static_cast<float>(width) + 0.5f);
    return std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(width - filled), '.');
}

// "-12.3 dB", "-inf dB", with ", clips" while a clip is marked.
std::string peakText(float peak, bool clip)
{
    const float db = dbOf(peak);
    char number[32];
    // Takes in the -200 that dbOf gives for silence, along with levels too low to be of interest.
    if (db <= -100.0f)
    {
        std::snprintf(number, sizeof number, "-inf dB");
    }
    else
    {
        std::snprintf(number, sizeof number, "%.1f dB", static_cast<double>(db));
    }
    return std::string(number) + (clip ? ", clips" : "");
}

std::string meterLine(const char* label, float peak, bool clip)
{
    // -60 dB to 0 dB across the bar.
    const float db = dbOf(peak);
    char number[32];
    // Padded to a fixed width so that the CLIP mark does not move sideways as the number changes.
    std::snprintf(number, sizeof number, "%9s", peakText(peak, false).c_str());
    // -60 dB gives an empty bar, -30 dB gives 0.5 and so 20 of the 40 cells, and 0 dB or more
    // fills it.
    return std::string(" ") + label + " [" + bar((db + 60.0f) / 60.0f, 40) + "] " + number +
           (clip ? "  CLIP" : "");
}

// Called about ten times a second, with or without a screen, since the m key and the clip lines
// need the same values.
void updateMeters(ui* u)
{
    const auto now = std::chrono::steady_clock::now();
    // The exchange takes the peak and starts the next one from 0 in one step, so a peak that
    // arrives between two calls is not lost and not counted twice.
    const float in = u->core->peakIn.exchange(0.0f);
    const float out = u->core->peakOut.exchange(0.0f);
    // A higher peak shows at once, a lower one lets the meter fall by 0.7 per call: after a peak
    // of 1.0 and then silence it shows 0.7, 0.49, 0.343.
    u->meterIn = in > u->meterIn * 0.7f ? in : u->meterIn * 0.7f;
    u->meterOut = out > u->meterOut * 0.7f ? out : u->meterOut * 0.7f;
    if (in >= 1.0f)
    {
        u->clipIn = now;
    }
    if (out >= 1.0f)
    {
        u->clipOut = now;
    }
    // A clip stays marked for three seconds; under --plain each one gives a line.
    const bool clipIn =
        u->clipIn.time_since_epoch().count() != 0 && now - u->clipIn < std::chrono::seconds(3);
    const bool clipOut =
        u->clipOut.time_since_epoch().count() != 0 && now - u->clipOut < std::chrono::seconds(3);
    if (clipIn && !u->clipInShown && !u->screen)
    {
        say(u, "Input clips");
    }
    if (clipOut && !u->clipOutShown && !u->screen)
    {
        say(u, "Output clips");
    }
    // Remembering the mark makes the lines above appear only when it starts. A further clip within
    // the three seconds prolongs the mark without another line.
    u->clipInShown = clipIn;
    u->clipOutShown = clipOut;
}

// Searches from 0 upwards, so the lowest number is shown if more than one controller moves the
// parameter.
std::string controllerOf(liveCore* c, size_t d)
{
    for (int cc = 0; cc < 128; ++cc)
    {
        if (c->ccParam[cc].load() == static_cast<int>(d))
        {
            return "CC " + std::to_string(cc);
        }
    }
    return "no CC";
}

std::string infoLine(ui* u)
{
    char line[160];
    std::snprintf(line, sizeof line, "%.0f Hz, %u frames a period, load %.1f %%, xruns %u%s",
                  u->jack->rate.load(), u->jack->bufferSize.load(),
                  static_cast<double>(jack_cpu_load(u->jack->client)), u->jack->xruns.load(),
                  u->jack->rateRefused.load() ? ", silent: rate out of range" : "");
    return line;
}

// Builds the whole picture in one string and writes it at once over the old one. The screen is not
// cleared first, which would make it flicker.
void draw(ui* u)
{
    std::string s = "\x1b[H";
    auto line = [&s](const std::string& text)
    {
        // Cut to 79 bytes, so that a long line does not wrap on an 80-column terminal and push the
        // rows below it down.
        s += text.substr(0, 79);
        // The escape clears what a longer line left behind. The cut comes before it, so it cannot
        // be cut off itself.
        s += "\x1b[K\r\n";
    };
    line(" Vardane overdrive live  " + std::string(jack_get_client_name(u->jack->client)));
    line(" " + infoLine(u));
    line("");
    for (size_t d = 0; d < PARAMETER_COUNT; ++d)
    {
        char row[120];
        std::snprintf(row, sizeof row, " %s %-7s %10s  [%s]  %s", d == u->selected ? ">" : " ",
                      liveParameterName(d), liveValueText(u->values[d]).c_str(),
                      bar(u->values[d] / 100.0f, 30).c_str(), controllerOf(u->core, d).c_str());
        line(row);
    }
    line("");
    std::string preset = "none";
    if (u->preset >= 0)
    {
        const factoryPreset& p = factoryPresets[u->preset];
        preset = std::to_string(u->preset + 1) + " " + p.name;
        // The preset's name stays after a value has been moved, and this mark shows that the sound
        // is no longer the preset's own.
        if (std::memcmp(p.values, u->values, sizeof u->values) != 0)
        {
            preset += " (changed)";
        }
    }
    line(std::string(" Bypass ") + (u->bypass ? "ON " : "off") + "   Preset " + preset);
    line("");
    line(meterLine("In ", u->meterIn, u->clipInShown));
    line(meterLine("Out", u->meterOut, u->clipOutShown));
    line("");
    line(" Up/Down or d/t/v choose   Left/Right -1/+1   PgDn/PgUp or -/+ -10/+10");
    line(" Enter type a value   1-5 factory preset   b bypass   l learn a CC");
    line(" s save a user preset   i info   m meters   q quit");
    line("");
    if (u->typing == entry::value)
    {
        line(std::string(" ") + liveParameterName(u->selected) + " = " + u->typed + "_");
    }
    else if (u->typing == entry::presetName)
    {
        line(" Preset name: " + u->typed + "_");
    }
    else
    {
        line(" " + u->status);
    }
    // Clears the rows below the last line, where older output may still stand.
    s += "\x1b[J";
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fflush(stdout);
}

void startTyping(ui* u, entry what)
{
    u->typing = what;
    u->typed.clear();
    // With a screen the prompt is not needed, because draw shows the typed text in place of the
    // status line.
    if (!u->screen)
    {
        say(u, what == entry::value ? std::string("Type a value for ") +
                                          liveParameterName(u->selected) + " and press Enter"
                                    : std::string("Type a name for the preset and press Enter"));
    }
}

void finishTyping(ui* u)
{
    const entry what = u->typing;
    // Typing ends before the text is judged, so after a bad number the keys are commands again.
    u->typing = entry::none;
    if (what == entry::value)
    {
        float v = 0.0f;
        if (!liveParseValue(u->selected, u->typed, &v))
        {
            say(u, "not a number: " + u->typed);
            return;
        }
        // setValue says nothing about an unchanged value, so the answer to a typed one is given
        // here.
        if (v == u->values[u->selected])
        {
            say(u, std::string(liveParameterName(u->selected)) + " " + liveValueText(v));
        }
        setValue(u, u->selected, v, true);
    }
    else if (what == entry::presetName)
    {
        if (u->typed.empty())
        {
            say(u, "no name: the preset is not saved");
            return;
        }
        std::string message;
        // The result is not needed, as the message covers both outcomes.
        saveUserPreset(u->typed, u->values, &message);
        say(u, message);
    }
}

// setValue clamps the sum, so a step of 10 from 95 stops at 100.
void step(ui* u, float by)
{
    setValue(u, u->selected, u->values[u->selected] + by, true);
}

void select(ui* u, size_t d)
{
    u->selected = d;
    say(u, std::string(liveParameterName(d)) + " chosen, " + liveValueText(u->values[d]));
}

// One key or escape sequence; false for q.
bool key(ui* u, const std::string& k)
{
    // While a text is being typed, keys do not act as commands: q and the digits go into the text,
    // and only Enter or Escape ends it.
    if (u->typing != entry::none)
    {
        if (k == "\r" || k == "\n")
        {
            finishTyping(u);
        }
        else if (k == "\x1b")
        {
            u->typing = entry::none;
            say(u, "cancelled");
        }
        else if (k == "\x7f" || k == "\b")
        {
            if (!u->typed.empty())
            {
                u->typed.pop_back();
            }
        }
        else if (k.size() == 1 && static_cast<unsigned char>(k[0]) >= 0x20 && u->typed.size() < 64)
        {
            // Only single printable bytes get here, so arrow keys are ignored while typing; the
            // length is held at 64 bytes.
            u->typed += k;
        }
        return true;
    }
    if (k == "q" || k == "Q")
    {
        return false;
    }
    if (k == "\x1b[A")
    {
        // Adding PARAMETER_COUNT before taking 1 away keeps the unsigned index from wrapping below
        // 0: with three parameters, 0 goes to 2.
        select(u, (u->selected + PARAMETER_COUNT - 1) % PARAMETER_COUNT);
    }
    else if (k == "\x1b[B" || k == "\t")
    {
        select(u, (u->selected + 1) % PARAMETER_COUNT);
    }
    else if (k == "d" || k == "t" || k == "v")
    {
        select(u, k == "d" ? 0 : (k == "t" ? 1 : 2));
    }
    else if (k == "\x1b[C")
    {
        step(u, 1.0f);
    }
    else if (k == "\x1b[D")
    {
        step(u, -1.0f);
    }
    else if (k == "\x1b[5~" || k == "+" || k == "=")
    {
        // '=' counts as plus because many keyboards have both on one key, and this saves the
        // Shift.
        step(u, 10.0f);
    }
    else if (k == "\x1b[6~" || k == "-")
    {
        step(u, -10.0f);
    }
    else if (k == "\r" || k == "\n")
    {
        startTyping(u, entry::value);
    }
    else if (k.size() == 1 && k[0] >= '1' && k[0] < static_cast<char>('1' + FACTORY_PRESET_COUNT))
    {
        // The keys count from 1 and the table from 0: '3' loads entry 2. The test above keeps the
        // index below FACTORY_PRESET_COUNT.
        loadFactoryPreset(u, static_cast<size_t>(k[0] - '1'));
    }
    else if (k == "b" || k == "B")
    {
        u->bypass = !u->bypass;
        // Bypass goes through its own atomic, not the control ring, so it is not counted in sent
        // and is not part of the saved settings.
        u->core->bypass.store(u->bypass);
        say(u, u->bypass ? "Bypass on" : "Bypass off");
    }
    else if (k == "l" || k == "L")
    {
        // Only arms the learning. The process thread takes the controller, and followAudio prints
        // which one it was.
        u->core->learnParam.store(static_cast<int>(u->selected));
        say(u, std::string("Move a MIDI controller for ") + liveParameterName(u->selected));
    }
    else if (k == "s" || k == "S")
    {
        startTyping(u, entry::presetName);
    }
    else if (k == "i" || k == "I")
    {
        say(u, infoLine(u));
    }
    else if (k == "m" || k == "M")
    {
        say(u, "Input " + peakText(u->meterIn, u->clipInShown) + ", output " +
                   peakText(u->meterOut, u->clipOutShown));
    }
    return true;
}

// Splits what one read gave into keys: escape sequences whole, other bytes one by one.
bool keys(ui* u, const char* bytes, size_t n)
{
    for (size_t i = 0; i < n;)
    {
        size_t len = 1;
        // An Escape that is not followed by '[' or 'O' in the same read is the Escape key itself.
        if (bytes[i] == '\x1b' && i + 1 < n && (bytes[i + 1] == '[' || bytes[i + 1] == 'O'))
        {
            len = 2;
            // The parameters of a sequence lie below 0x40, and the first byte from 0x40 to 0x7e
            // ends it. For PageUp, "\x1b[5~", len goes from 2 past the '5' to 3 and then takes in
            // the '~', giving 4.
            while (i + len < n && !(bytes[i + len] >= 0x40 && bytes[i + len] <= 0x7e))
            {
                ++len;
            }
            len = i + len < n ? len + 1 : len;
        }
        std::string k(bytes + i, len);
        // Some terminals send the arrows as "\x1bOA" instead of "\x1b[A"; after this change key
        // needs to know only one form.
        if (k.size() == 3 && k[1] == 'O')
        {
            k[1] = '['; // application cursor keys
        }
        if (!key(u, k))
        {
            return false;
        }
        i += len;
    }
    return true;
}

// Keys as they are typed, without Enter and without echo (the screen or the lines say what
// happened); Ctrl-C still ends the program through SIGINT.
void keysRaw(ui* u)
{
    termios raw = {};
    if (tcgetattr(STDIN_FILENO, &u->savedTerminal) == 0)
    {
        raw = u->savedTerminal;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        // Without ICRNL, Enter arrives as "\r", which is why key accepts both forms. Without IXON,
        // Ctrl-S does not freeze the output.
        raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
        // read returns at once with whatever is there; the waiting is done by the poll in main.
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        // Set only if the change took effect, so that terminalLeave restores nothing that was not
        // altered.
        u->rawTerminal = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
}

void terminalEnter(ui* u)
{
    // Keys may also come from a pipe, which has no terminal settings to change.
    if (u->keys && isatty(STDIN_FILENO))
    {
        keysRaw(u);
    }
    if (u->screen)
    {
        // The terminal's other screen, so that the shell's lines come back at the end.
        std::fputs("\x1b[?1049h\x1b[?25l\x1b[2J", stdout);
        std::fflush(stdout);
    }
}

// Undoes terminalEnter. Clearing the flags makes a second call do nothing, and with screen off,
// say prints again, so that a failed save at the exit can still be seen.
void terminalLeave(ui* u)
{
    if (u->screen)
    {
        std::fputs("\x1b[?25h\x1b[?1049l", stdout);
        std::fflush(stdout);
        u->screen = false;
    }
    if (u->rawTerminal)
    {
        tcsetattr(STDIN_FILENO, TCSANOW, &u->savedTerminal);
        u->rawTerminal = false;
    }
}

// Makes the connections asked for on the command line. A problem becomes a line for the user and
// does not stop the program, since ports can also be connected later from outside.
void connectPorts(jack_client_t* client,
                  const std::vector<std::string>& others,
                  jack_port_t* ours,
                  bool othersFeedUs,
                  std::vector<std::string>* lines)
{
    const std::string our = jack_port_name(ours);
    for (const std::string& other : others)
    {
        // Looked up first, so that a mistyped name gets its own message instead of a general
        // failure to connect.
        if (jack_port_by_name(client, other.c_str()) == nullptr)
        {
            lines->push_back("no port " + other + " on the server: " + our +
                             " stays unconnected to it");
            continue;
        }
        // JACK takes the source first and the destination second, so the order depends on which
        // side feeds the other.
        const int rc = othersFeedUs ? jack_connect(client, other.c_str(), our.c_str())
                                    : jack_connect(client, our.c_str(), other.c_str());
        // EEXIST means that the two are connected already, which is what was wanted.
        if (rc != 0 && rc != EEXIST)
        {
            lines->push_back("cannot connect " + our + " and " + other);
        }
    }
}

} // namespace

// Sets everything up in an order that matters: values, engine, JACK client, engine rate, ports,
// callbacks, then activation. After that one loop serves keys, notifications, saving and drawing
// until q, a signal or a server shutdown, and the way out restores the terminal, stops the
// callbacks and saves.
int main(int argc, char** argv)
{
    const options o = parseOptions(argc, argv);
    // Writing to a closed pipe then gives an error instead of ending the program before the
    // settings are saved.
    std::signal(SIGPIPE, SIG_IGN);

    // Start values: the defaults, the settings file, the preset, then each --set.
    ui u;
    for (size_t d = 0; d < PARAMETER_COUNT; ++d)
    {
        u.values[d] = static_cast<float>(parameterInData[d].def);
    }
    // Messages from before the screen exists are collected here and printed together once the
    // client runs, or on stderr if it cannot be opened.
    std::vector<std::string> early;
    u.statePath = liveStatePath();
    if (u.statePath.empty())
    {
        early.push_back("neither XDG_STATE_HOME nor HOME is set: the settings are not kept");
    }
    else
    {
        std::string message;
        const liveStateRead r = liveStateLoad(u.statePath, u.values, &message);
        if (r == liveStateRead::bad)
        {
            early.push_back(message);
        }
        if (r == liveStateRead::loaded)
        {
            // Copied before the preset and --set change the values, so the comparison after the
            // start finds the difference and has them saved.
            std::memcpy(u.saved, u.values, sizeof u.saved);
            u.savedValid = true;
        }
    }
    if (!o.preset.empty())
    {
        loadPresetFile(o.preset, u.values);
    }
    for (const auto& [d, v] : o.sets)
    {
        u.values[d] = v;
    }

    static liveCore core; // large and long-lived; zero before liveInit
    liveInit(&core, u.values);
    for (const auto& [d, cc] : o.controllers)
    {
        // The parameter's old controller is freed first, so that it follows the new one alone.
        // With the defaults, --cc Drive=74 frees CC 1 and takes CC 74 away from Tone, which is
        // then left without a controller.
        for (std::atomic<int>& slot : core.ccParam)
        {
            if (slot.load() == static_cast<int>(d))
            {
                slot.store(LIVE_CC_NONE);
            }
        }
        core.ccParam[cc].store(static_cast<int>(d));
    }
    core.channel.store(o.channel);

    // The server: never started by us, so that a missing one is one clear line.
    jack_set_error_function(jackQuiet);
    jack_set_info_function(jackQuiet);
    // Static because the callbacks keep its address for as long as the client is open.
    static jackSide jack;
    jack.core = &core;
    jack_status_t status = {};
    jack.client = jack_client_open(o.name.c_str(), JackNoStartServer, &status);
    if (jack.client == nullptr)
    {
        for (const std::string& line : early)
        {
            std::fprintf(stderr, "vdlive: %s\n", line.c_str());
        }
        if ((status & JackServerFailed) != 0 || (status & JackServerError) != 0)
        {
            std::fputs("vdlive: no JACK server is running: start one (jackd -d alsa, or "
                       "qjackctl), or run vdlive under PipeWire with pw-jack vdlive\n",
                       stderr);
            return exitNoServer;
        }
        std::fprintf(stderr, "vdlive: the JACK server refused the client %s (status 0x%x)\n",
                     o.name.c_str(), static_cast<unsigned>(status));
        return exitFailure;
    }
    const double rate = static_cast<double>(jack_get_sample_rate(jack.client));
    jack.rate.store(rate);
    jack.bufferSize.store(jack_get_buffer_size(jack.client));
    // Done before activation, so the first period finds an engine that is already set up.
    if (!liveReconfigure(&core, rate))
    {
        std::fprintf(stderr,
                     "vdlive: the server runs at %.0f Hz, a rate the overdrive is not defined "
                     "at: restart the server at 44100 or 48000 Hz\n",
                     rate);
        jack_client_close(jack.client);
        return exitRate;
    }
    jack.in = jack_port_register(jack.client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack.out = jack_port_register(jack.client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack.midi =
        jack_port_register(jack.client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (jack.in == nullptr || jack.out == nullptr || jack.midi == nullptr)
    {
        std::fputs("vdlive: the JACK server refused our ports\n", stderr);
        jack_client_close(jack.client);
        return exitFailure;
    }
    // The callbacks are registered while the client is inactive, as JACK requires; they can run as
    // soon as jack_activate is called.
    jack_set_process_callback(jack.client, onProcess, &jack);
    jack_on_info_shutdown(jack.client, onShutdown, &jack);
    jack_set_xrun_callback(jack.client, onXrun, &jack);
    jack_set_buffer_size_callback(jack.client, onBufferSize, &jack);
    jack_set_sample_rate_callback(jack.client, onSampleRate, &jack);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);

    if (jack_activate(jack.client) != 0)
    {
        std::fputs("vdlive: the JACK server would not start our client\n", stderr);
        jack_client_close(jack.client);
        return exitFailure;
    }
    // JACK connects ports of active clients only, so this has to come after jack_activate.
    connectPorts(jack.client, o.ins, jack.in, true, &early);
    connectPorts(jack.client, o.outs, jack.out, false, &early);
    connectPorts(jack.client, o.midis, jack.midi, true, &early);

    u.core = &core;
    u.jack = &jack;
    u.plain = o.plain;
    // Both ends must be a terminal: with output sent to a file or keys coming from a pipe, plain
    // lines are used even without --plain.
    u.screen = !o.plain && isatty(STDOUT_FILENO) && isatty(STDIN_FILENO);
    u.keys = true;
    u.bypass = false;
    for (const std::string& line : early)
    {
        std::printf("vdlive: %s\n", line.c_str());
    }
    std::printf("%s at %.0f Hz, %u frames a period: %s\n", jack_get_client_name(jack.client), rate,
                jack.bufferSize.load(), valuesLine(u.values).c_str());
    std::fflush(stdout);
    // Values that differ from the file (a preset, --set, or a file set aside) are saved once
    // they have rested, as any change.
    if (!u.savedValid || std::memcmp(u.saved, u.values, sizeof u.saved) != 0)
    {
        changed(&u);
    }
    terminalEnter(&u);

    const char* endLine = nullptr;
    uint32_t rateChangesSeen = 0;
    uint32_t periodSeen = jack.bufferSize.load();
    // Set a second back so that the first pass draws at once.
    auto lastDraw = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    for (;;)
    {
        if (gSignal.load() != 0)
        {
            break;
        }
        if (jack.shutdown.load())
        {
            endLine = "the JACK server has shut down: vdlive ends, the settings are saved";
            break;
        }
        pollfd pfd = {STDIN_FILENO, POLLIN, 0};
        // The wait of 50 ms sets how soon signals, MIDI moves and notifications are noticed.
        // Without keys, poll serves as a plain timer.
        const int ready = u.keys ? poll(&pfd, 1, 50) : poll(nullptr, 0, 50);
        if (ready > 0 && (pfd.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        {
            char bytes[64];
            const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
            if (n > 0)
            {
                if (!keys(&u, bytes, static_cast<size_t>(n)))
                {
                    break;
                }
            }
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            {
                u.keys = false; // no more keys (stdin closed): run until a signal
            }
        }
        // Runs after the keys, so a value sent in this pass makes it hold back older published
        // values until the process thread has caught up.
        followAudio(&u);
        const uint32_t rateChanges = jack.rateChanges.load();
        if (rateChanges != rateChangesSeen)
        {
            rateChangesSeen = rateChanges;
            char line[200];
            if (jack.rateRefused.load())
            {
                std::snprintf(line, sizeof line,
                              "the server now runs at %.0f Hz, a rate the overdrive is not "
                              "defined at: the output is silent until the rate changes",
                              jack.rate.load());
            }
            else
            {
                std::snprintf(line, sizeof line, "the server now runs at %.0f Hz",
                              jack.rate.load());
            }
            say(&u, line);
        }
        const uint32_t periodNow = jack.bufferSize.load();
        if (periodNow != periodSeen)
        {
            periodSeen = periodNow;
            say(&u, "the server now runs " + std::to_string(periodNow) + " frames a period");
        }
        const uint32_t xruns = jack.xruns.load();
        // With a screen the count is already part of the info line at the top, so only plain
        // output gets a line for it.
        if (xruns != u.xrunsShown && !u.screen)
        {
            u.xrunsShown = xruns;
            say(&u, "xruns " + std::to_string(xruns));
        }
        const auto now = std::chrono::steady_clock::now();
        if (u.dirty && now - u.changedAt >= std::chrono::seconds(1))
        {
            // A value that was moved and put back within the second equals the saved copy, and the
            // file is not written again.
            if (!u.savedValid || std::memcmp(u.saved, u.values, sizeof u.saved) != 0)
            {
                saveState(&u, false);
            }
            // Also cleared when nothing had to be written, so the comparison is not repeated on
            // every pass.
            u.dirty = false;
        }
        if (now - lastDraw >= std::chrono::milliseconds(100))
        {
            lastDraw = now;
            updateMeters(&u);
            if (u.screen)
            {
                draw(&u);
            }
        }
    }

    // Comes first, so that the lines printed from here on land on the shell's normal screen.
    terminalLeave(&u);
    if (!jack.shutdown.load())
    {
        jack_deactivate(jack.client);
    }
    // The process thread has stopped: whatever MIDI moved last is in the published values.
    for (size_t d = 0; d < PARAMETER_COUNT; ++d)
    {
        // If some sent messages were not applied, the published values are older than the user's,
        // so u.values is kept as it is.
        if (core.appliedMessages.load() == u.sent)
        {
            u.values[d] = core.shownValues[d].load();
        }
    }
    // Runs even if nothing has changed since the last save, so a change less than a second old is
    // not lost.
    saveState(&u, true);
    jack_client_close(jack.client);
    if (endLine != nullptr)
    {
        std::printf("vdlive: %s\n", endLine);
    }
    else if (gSignal.load() != 0)
    {
        std::printf("vdlive: ended by signal %d, the settings are saved\n", gSignal.load());
    }
    std::fflush(stdout);
    return exitOk;
}
