// Tests of vdhost, the command-line host, run as a user runs it: as a separate process on real
// files, with the built module, a stereo-only module that is not ours, and modules that are
// broken on purpose; and of the command line of vdsignal, its signal tool. Paths come from
// CMake (VD_TEST_*).

#include "binding/vst3/vst3.h"
#include "tools/json_reader.h"
#include "tools/process.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <pty.h>
#include <sndfile.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace vdtest;

float maxAbsDiff(const std::vector<float>& a, const std::vector<float>& b)
{
    float d = 0.0f;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    {
        d = std::max(d, std::fabs(a[i] - b[i]));
    }
    return d;
}

float peak(const std::vector<float>& a, size_t from, size_t to)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min(to, a.size()); ++i)
    {
        p = std::max(p, std::fabs(a[i]));
    }
    return p;
}

class Vdhost : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string templ = (fs::temp_directory_path() / "vdhost-test.XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir = templ;
        in = dir / "in.wav";
        writeWav(in, 48000, {pluck(48000, 1.0, 110.0, 0.5)});
    }
    void TearDown() override { fs::remove_all(dir); }

    Result vdhost(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {VD_TEST_VDHOST};
        all.insert(all.end(), args.begin(), args.end());
        return runProgram(dir, all);
    }
    void writeText(const fs::path& p, const std::string& text)
    {
        std::ofstream(p, std::ios::binary) << text;
    }
    // Renders `input` through the module with `extra` options and returns the output; the run
    // must succeed quietly (stderr is no terminal here).
    Audio
    render(const fs::path& input, const std::string& name, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {"render", VD_TEST_BUNDLE, input.string(),
                                         (dir / name).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result r = vdhost(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "") << "a render off a terminal prints nothing";
        return readWav(dir / name);
    }

    // A command line the program refuses: its exit code and a part of its one line.
    struct Refusal
    {
        std::vector<std::string> args;
        int code;
        const char* message;
        const char* what;
    };
    // Runs `program` on each: the exit code, exactly one line on stderr naming the program and
    // holding the message, nothing on stdout, and no file `out` written.
    void expectRefusals(const char* program, const std::vector<Refusal>& cases, const fs::path& out)
    {
        const std::string name = fs::path(program).filename().string() + ": ";
        for (const Refusal& c : cases)
        {
            SCOPED_TRACE(c.what);
            std::vector<std::string> all = {program};
            all.insert(all.end(), c.args.begin(), c.args.end());
            const Result r = runProgram(dir, all);
            EXPECT_EQ(r.code, c.code) << r.err;
            EXPECT_EQ(r.out, "");
            ASSERT_FALSE(r.err.empty());
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
            EXPECT_EQ(r.err.rfind(name, 0), 0u) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(out)) << "nothing is written";
        }
    }

    fs::path dir;
    fs::path in;
};

// ---------------------------------------------------------------------------------------------
// Bad inputs: each gets its own exit code and exactly one line on stderr, and writes nothing.
// ---------------------------------------------------------------------------------------------

TEST_F(Vdhost, BadInputsGiveOneLineAndTheirExitCode)
{
    writeText(dir / "notes.wav", "these are words, not samples\n");
    fs::create_directories(dir / "empty.vst3");
    fs::create_directories(dir / "junk.vst3/Contents" / VD_TEST_ARCH_FOLDER);
    writeText(dir / "junk.vst3/Contents" / VD_TEST_ARCH_FOLDER / "junk.so", "not an ELF file\n");
    fs::create_directories(dir / "plain");
    writeText(dir / "unknown.auto", "0.5 Gain 3\n");
    writeText(dir / "loud.auto", "# a comment line\n1 Drive 200\n");
    writeText(dir / "short.state", "abcde");

    const std::string b = VD_TEST_BUNDLE;
    const std::string i = in.string();
    const std::string o = (dir / "out.wav").string();
    const std::string d = dir.string();
    const std::vector<Refusal> cases = {
        {{"render", d + "/absent.vst3", i, o}, 3, "no such bundle or file", "bundle missing"},
        {{"render", b, d + "/absent.wav", o}, 3, "no such input file", "input missing"},
        {{"render", b, i, o, "--state-in", d + "/absent.state"},
         3,
         "no such state file",
         "state missing"},
        {{"render", b, i, o, "--automation", d + "/absent.auto"},
         3,
         "no such automation file",
         "automation missing"},
        {{"render", b, d + "/notes.wav", o}, 4, "cannot read", "text file as audio"},
        {{"render", d + "/plain", i, o}, 5, "not a VST 3 bundle", "folder not named .vst3"},
        {{"render", d + "/empty.vst3", i, o}, 5, "has no Contents/", "bundle without binary"},
        {{"render", d + "/junk.vst3", i, o}, 5, "is not a VST 3 module", "binary not loadable"},
        {{"render", VD_TEST_NOT_A_MODULE, i, o},
         5,
         "exports no GetPluginFactory",
         "library without exports"},
        {{"info", VD_TEST_NOT_A_MODULE}, 5, "exports no GetPluginFactory", "info on a library"},
        {{"render", b, i, o, "--set", "Gain=3"}, 6, "unknown parameter \"Gain\"", "unknown name"},
        {{"render", b, i, o, "--set", "12345=3"}, 6, "unknown parameter \"12345\"", "unknown id"},
        {{"render", b, i, o, "--automation", d + "/unknown.auto"},
         6,
         "unknown.auto:1: unknown parameter",
         "unknown name in automation"},
        {{"render", b, i, o, "--set", "Drive=150"},
         7,
         "Drive=150 is out of range",
         "plain above range"},
        {{"render", b, i, o, "--set", "Tone=-0.5%"},
         7,
         "Tone=-0.5% is out of range",
         "plain below range"},
        {{"render", b, i, o, "--set", "Volume=1.01n"}, 7, "out of range", "normalized above 1"},
        {{"render", b, i, o, "--automation", d + "/loud.auto"},
         7,
         "loud.auto:2: Drive=200 is out of range",
         "automation out of range"},
        {{"render", b, i, o, "--set", "Drive=abc"}, 2, "cannot read \"abc\"", "not a value"},
        {{"render", b, i, o, "--set", "Drive"}, 2, "--set needs NAME=VALUE", "no equals sign"},
        {{"render", b, i, o, "--block", "0"}, 2, "--block: must lie between", "block of 0"},
        {{"render", b, i, o, "--block", "abc"}, 2, "--block: needs a number", "block not a number"},
        {{"render", b, i, o, "--block=nan"}, 2, "--block: needs a number", "inline NaN block"},
        {{"render", b, i, o, "--block", "2.5"}, 2, "--block = 2.5", "a fraction of a sample"},
        {{"bench", b, "--rate", "inf"}, 2, "--rate: needs a number", "infinite rate"},
        {{"bench", b, "--signal", "hum"}, 2, "--signal: hum not in", "unknown signal"},
        {{"render", b, i, o, "--frob"}, 2, "not expected: --frob", "unknown option"},
        {{"render", b, i, o, "--json"}, 2, "not expected: --json", "another command's option"},
        {{"render", b, i, o, "--preset"}, 2, "--preset", "option without its value"},
        {{"render", b, i, d + "/out.xyz"},
         2,
         "cannot tell the output format",
         "unknown output type"},
        {{"render", b, i, o, "--state-in", d + "/short.state"},
         8,
         "refused the state",
         "state of 5 bytes"},
        {{"render", b, i}, 2, "OUT is required (see vdhost render --help)", "output missing"},
        {{"info"}, 2, "BUNDLE is required", "bundle missing"},
        {{"transmogrify", b}, 2, "unknown command", "unknown command"},
    };
    expectRefusals(VD_TEST_VDHOST, cases, o);
    EXPECT_FALSE(fs::exists(d + "/out.xyz"));
}

// Runs vdhost with stdout and stderr on a new pseudo-terminal; returns what it printed there.
std::string onTerminal(const std::vector<std::string>& args, int* code)
{
    std::vector<char*> argv = {const_cast<char*>(VD_TEST_VDHOST)};
    for (const std::string& a : args)
    {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
    {
        ADD_FAILURE() << "forkpty failed";
        return "";
    }
    if (pid == 0)
    {
        execv(VD_TEST_VDHOST, argv.data());
        _exit(127);
    }
    std::string seen;
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
        {
            break; // EIO once the child has closed the terminal
        }
        seen.append(buffer, static_cast<size_t>(n));
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return seen;
}

// On a terminal a render shows a progress bar and a summary, unless --quiet; off a terminal
// (every other test here) it prints nothing.
TEST_F(Vdhost, ProgressBarOnlyOnATerminal)
{
    const std::string out = (dir / "tty.wav").string();
    int code = -1;
    const std::string shown = onTerminal({"render", VD_TEST_BUNDLE, in.string(), out}, &code);
    EXPECT_EQ(code, 0) << shown;
    EXPECT_NE(shown.find("rendering ["), std::string::npos) << shown;
    EXPECT_NE(shown.find("100%"), std::string::npos) << shown;
    EXPECT_NE(shown.find("vdhost: wrote " + out), std::string::npos) << shown;

    const std::string quiet =
        onTerminal({"render", VD_TEST_BUNDLE, in.string(), out, "--quiet"}, &code);
    EXPECT_EQ(code, 0) << quiet;
    EXPECT_EQ(quiet, "");
}

TEST_F(Vdhost, RefusesToOverwriteItsInput)
{
    const auto before = slurp(in);
    const Result r = vdhost({"render", VD_TEST_BUNDLE, in.string(), in.string()});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("would overwrite the input"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(in), before);
}

// Samples that are not finite in the input file reach the plug-in as they are; vdhost says
// how many there were, in one line, and the module's output stays finite. A huge finite sample
// is not counted. Stereo, so that every channel is counted.
TEST_F(Vdhost, CountsInputSamplesThatAreNotFinite)
{
    std::vector<float> left = pluck(48000, 1.0, 110.0, 0.5);
    std::vector<float> right = left;
    left[1000] = std::numeric_limits<float>::quiet_NaN();
    left[30000] = std::numeric_limits<float>::infinity();
    right[2000] = -std::numeric_limits<float>::infinity();
    right[3000] = 1e37f;
    const fs::path bad = dir / "bad.wav";
    writeWav(bad, 48000, {left, right});
    for (const char* quiet : {"", "--quiet"})
    {
        SCOPED_TRACE(quiet);
        std::vector<std::string> args = {"render", VD_TEST_BUNDLE, bad.string(),
                                         (dir / "out.wav").string()};
        if (*quiet != '\0')
        {
            args.push_back(quiet);
        }
        const Result r = vdhost(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "vdhost: " + bad.string() +
                             " holds 3 input samples that are not finite (NaN or infinite)\n");
        const Audio a = readWav(dir / "out.wav");
        ASSERT_EQ(a.channels.size(), 2u);
        for (const auto& c : a.channels)
        {
            for (const float v : c)
            {
                ASSERT_TRUE(std::isfinite(v));
            }
        }
    }
    // A clean file says nothing (render() checks that stderr stays empty).
    render(in, "clean.wav");
}

// The same render is the same file: no chunk carries the time of writing (libsndfile's PEAK
// chunk holds a clock stamp, so two renders a second apart would differ in their headers).
TEST_F(Vdhost, OutputFileCarriesNoClockStamp)
{
    render(in, "stamped.wav");
    const std::string bytes = slurp(dir / "stamped.wav");
    ASSERT_GE(bytes.size(), 12u);
    ASSERT_EQ(bytes.substr(0, 4), "RIFF");
    std::vector<std::string> ids;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        ids.push_back(bytes.substr(at, 4));
        at += 8 + size + (size & 1u);
    }
    EXPECT_NE(std::find(ids.begin(), ids.end(), "data"), ids.end());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "PEAK"), ids.end());
}

// ---------------------------------------------------------------------------------------------
// Parameters and state
// ---------------------------------------------------------------------------------------------

// The same values reach the processor through --set (queue points at offset 0, in a call of no
// samples before the render and again in the first block) and through a
// saved state (setState before activation); both take effect from the first sample, so the two
// renders are the same bits. The saved state is the module's 12-byte image of the plain values.
TEST_F(Vdhost, StateRoundTripEqualsSettings)
{
    const fs::path state = dir / "saved.state";
    const Audio set = render(in, "set.wav",
                             {"--set", "Drive=60", "--set", "tone=40%", "--set", "0x06dc463a=0.8n",
                              "--state-out", state.string()});
    const std::string image = slurp(state);
    ASSERT_EQ(image.size(), 12u);
    float values[3];
    std::memcpy(values, image.data(), 12);
    EXPECT_EQ(values[0], 60.0f);
    EXPECT_EQ(values[1], 40.0f);
    EXPECT_EQ(values[2], 80.0f);

    const Audio loaded = render(in, "loaded.wav", {"--state-in", state.string()});
    ASSERT_EQ(set.channels.size(), 1u);
    ASSERT_EQ(loaded.channels.size(), 1u);
    EXPECT_TRUE(sameBits(set.channels[0], loaded.channels[0]));

    // Both differ from the defaults (Drive 0, Tone 50, Volume 100): the values did arrive.
    const Audio plain = render(in, "defaults.wav");
    EXPECT_GT(maxAbsDiff(plain.channels[0], set.channels[0]), 0.01f);
    EXPECT_EQ(set.rate, 48000);
    EXPECT_EQ(set.channels[0].size(), 48000u);
}

// A setting and a loaded state are in force from the first sample: Volume 0, given by --set,
// by a state file or by automation at 0 s, silences the render from its first sample (with a
// glide from the default Volume 100 the pluck would come through for tens of ms).
TEST_F(Vdhost, SettingsAndStateTakeEffectFromTheFirstSample)
{
    const std::string image = std::string("\0\0\0\0\0\0\x48\x42\0\0\0\0", 12); // 0, 50, 0
    std::ofstream(dir / "muted.state", std::ios::binary) << image;
    writeText(dir / "muted.auto", "0 Volume 0\n");
    struct Case
    {
        std::vector<std::string> options;
        const char* what;
    };
    const Case cases[] = {
        {{"--set", "Volume=0"}, "--set"},
        {{"--state-in", (dir / "muted.state").string()}, "--state-in"},
        {{"--automation", (dir / "muted.auto").string()}, "automation at 0 s"},
        {{"--set", "Volume=0", "--block", "1"}, "--set, blocks of 1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Audio a = render(in, "muted.wav", c.options);
        ASSERT_EQ(a.channels.size(), 1u);
        ASSERT_EQ(a.channels[0].size(), 48000u);
        EXPECT_EQ(peak(a.channels[0], 0, 48000), 0.0f);
    }
    // --first-block sends the setting with the first block only, as a host that sets it while
    // running: the module glides to it (time constant 0.05 s), so the pluck sounds at first and
    // then fades out.
    const Audio glide = render(in, "glide.wav", {"--set", "Volume=0", "--first-block"});
    EXPECT_GT(peak(glide.channels[0], 0, 480), 0.01f);
    EXPECT_LT(peak(glide.channels[0], 24000, 48000), 1e-4f);
}

// A value given as plain units, with its unit, normalized, by name in any case or by id: one
// and the same setting.
TEST_F(Vdhost, ParameterSpellingsAgree)
{
    const Audio reference = render(in, "ref.wav", {"--set", "Drive=25"});
    struct Case
    {
        const char* set;
        const char* what;
    };
    const Case cases[] = {
        {"Drive=25%", "with the unit"},
        {"Drive=25 %", "unit after a space"},
        {"Drive=0.25n", "normalized"},
        {"DRIVE=25", "name in capitals"},
        {"0x74888aca=25", "id in hex"},
        {"1955105482=25", "id in decimal"},
        {"Drive=25.00", "the controller's own text"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Audio a = render(in, "spelled.wav", {"--set", c.set});
        EXPECT_TRUE(sameBits(reference.channels[0], a.channels[0]));
    }
}

// An option's value inline or apart, options before or after the files, an option given twice
// (the last counts): one and the same render.
TEST_F(Vdhost, OptionSpellingsAgree)
{
    const Audio reference = render(in, "ref.wav", {"--set", "Drive=25", "--block", "100"});
    struct Case
    {
        std::vector<std::string> options;
        const char* what;
    };
    const Case cases[] = {
        {{"--set=Drive=25", "--block=100"}, "inline values"},
        {{"--block", "100", "--set", "Drive=25"}, "another order"},
        {{"--block", "7", "--set", "Drive=25", "--block", "100"}, "the last --block counts"},
        {{"--set", "Drive=25", "--block", "1e2"}, "a number with an exponent"},
        {{"--set", "Drive=25", "--block", "0100"}, "a leading zero (not octal)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Audio a = render(in, "spelled.wav", c.options);
        EXPECT_TRUE(sameBits(reference.channels[0], a.channels[0]));
    }
    std::vector<std::string> args = {"render", "--quiet", "--set", "Drive=25", "--block", "100"};
    args.insert(args.end(), {VD_TEST_BUNDLE, in.string(), (dir / "first.wav").string()});
    const Result r = vdhost(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(sameBits(reference.channels[0], readWav(dir / "first.wav").channels[0]))
        << "options before the files";
}

// The generated help: of the tool and of each command, on stdout with exit code 0, naming the
// command's options; without a command, on stderr with exit code 2.
TEST_F(Vdhost, HelpNamesEveryCommandAndOption)
{
    struct Case
    {
        std::vector<std::string> args;
        std::vector<const char*> names; // each must appear in the help
    };
    const Case cases[] = {
        {{"help"},
         {"Usage: vdhost", "info", "moduleinfo", "render", "bench", "Exit codes: 0 done"}},
        {{"--help"}, {"Usage: vdhost", "render", "9 the plug-in wrote NaN"}},
        {{"info", "--help"}, {"Usage: vdhost info", "BUNDLE", "--json", "--class"}},
        {{"help", "moduleinfo"}, {"Usage: vdhost moduleinfo", "-o,--output FILE"}},
        {{"render", "-h"},
         {"Usage: vdhost render", "BUNDLE", "IN", "OUT", "--set NAME=VALUE", "--automation FILE",
          "--block", "--state-in", "--state-out", "--preset FILE", "--preset-out", "--class",
          "--quiet", "--first-block", "dual mono"}},
        {{"help", "bench"},
         {"Usage: vdhost bench", "--rate", "--block", "--seconds", "--signal",
          "{guitar,noise,silence}", "--set", "--class"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const Result r = vdhost(c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        for (const char* name : c.names)
        {
            EXPECT_NE(r.out.find(name), std::string::npos) << name << " in\n" << r.out;
        }
    }
    const Result bare = vdhost({});
    EXPECT_EQ(bare.code, 2);
    EXPECT_EQ(bare.out, "");
    EXPECT_NE(bare.err.find("Usage: vdhost"), std::string::npos) << bare.err;
}

// vdsignal, the signal tool beside vdhost: each command takes its own options, every value is
// checked as the command line is read, and every refusal is one line with its exit code.
TEST_F(Vdhost, VdsignalReadsItsCommandLine)
{
    auto vdsignal = [&](const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {VD_TEST_VDSIGNAL};
        all.insert(all.end(), args.begin(), args.end());
        return runProgram(dir, all);
    };
    const std::string wav = (dir / "sine.wav").string();
    Result r = vdsignal({"generate", "sine", wav, "--seconds=0.5", "--rate", "8000", "--channels",
                         "2", "--level", "-12"});
    ASSERT_EQ(r.code, 0) << r.err;
    r = vdsignal({"info", wav});
    EXPECT_EQ(r.out, "frames=4000 rate=8000 channels=2\n");
    r = vdsignal({"compare", wav, wav, "--from", "100", "--channel", "1"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("frames=3900 max_abs_diff=0 rms_diff=0 peak_a=0.25", 0), 0u) << r.out;

    const std::string out = (dir / "out.wav").string();
    const std::vector<Refusal> cases = {
        {{"generate", "sine", out, "--fft", "1024"}, 2, "not expected: 1024 --fft", "other option"},
        {{"generate", "buzz", out}, 2, "unknown signal \"buzz\"", "unknown kind"},
        {{"generate", "sine", out, "--channels", "65"},
         2,
         "--channels: must lie between 1 and 64, not 65",
         "too many channels"},
        {{"generate", "sine", out, "--level", "nan"}, 2, "--level: needs a number", "NaN level"},
        {{"spectrum", wav, "--fft", "1000"}, 2, "--fft: must be a power of two", "FFT of 1000"},
        {{"spectrum", wav, "--fft", "32"},
         2,
         "--fft: must lie between 64 and 4194304",
         "FFT too short"},
        {{"pad", wav, out}, 2, "--frames is required", "pad without a length"},
        {{"compare", wav}, 2, "B is required", "one file to compare"},
        {{"info", (dir / "absent.wav").string()}, 3, "no such file", "missing file"},
        {{"frobnicate"}, 2, "unknown command \"frobnicate\"", "unknown command"},
    };
    expectRefusals(VD_TEST_VDSIGNAL, cases, out);

    r = vdsignal({"help"});
    EXPECT_EQ(r.code, 0);
    for (const char* command : {"generate", "spectrum", "response", "pad", "info", "compare"})
    {
        EXPECT_NE(r.out.find(std::string("  ") + command + " "), std::string::npos) << r.out;
    }
    r = vdsignal({"pad", "--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("--frames"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--lead"), std::string::npos) << r.out;
}

TEST_F(Vdhost, AutomationMovesParameters)
{
    // Volume jumps from 100 to 0 at 0.5 s (sample 24000, inside the block that starts at 23808).
    // The module takes a block's last change after the block and glides to it.
    writeText(dir / "fade.auto", "0.0 Volume 100\n0.5 Volume 100\n0.5 Volume 0 # a jump\n");
    const Audio a =
        render(in, "fade.wav", {"--automation", (dir / "fade.auto").string(), "--block", "256"});
    const Audio steady = render(in, "steady.wav", {"--block", "256"});
    ASSERT_EQ(a.channels.size(), 1u);
    const std::vector<float> head(a.channels[0].begin(), a.channels[0].begin() + 24064);
    const std::vector<float> steadyHead(steady.channels[0].begin(),
                                        steady.channels[0].begin() + 24064);
    EXPECT_TRUE(sameBits(head, steadyHead)) << "unchanged up to the end of the jump's block";
    EXPECT_GT(peak(a.channels[0], 0, 24000), 0.05f) << "sound before the jump";
    EXPECT_LT(peak(a.channels[0], 36000, 48000), 1e-3f) << "near silence 0.25 s after it";
    EXPECT_LT(peak(a.channels[0], 42000, 48000), peak(a.channels[0], 36000, 42000))
        << "still falling";

    // A single point at 0 s is a setting like --set.
    writeText(dir / "hold.auto", "0 Drive 60\n");
    const Audio held = render(in, "hold.wav", {"--automation", (dir / "hold.auto").string()});
    const Audio set = render(in, "set.wav", {"--set", "Drive=60"});
    EXPECT_TRUE(sameBits(held.channels[0], set.channels[0]));
}

// ---------------------------------------------------------------------------------------------
// Channels
// ---------------------------------------------------------------------------------------------

// A stereo file runs through two instances of the mono module: each output channel is what a
// mono render of that input channel gives.
TEST_F(Vdhost, StereoFileRunsAsDualMono)
{
    const std::vector<float> left = pluck(48000, 1.0, 110.0, 0.5);
    const std::vector<float> right = pluck(48000, 1.0, 164.8, 0.3);
    writeWav(dir / "stereo.wav", 48000, {left, right});
    writeWav(dir / "left.wav", 48000, {left});
    writeWav(dir / "right.wav", 48000, {right});
    const std::vector<std::string> settings = {"--set",   "Drive=70", "--set",
                                               "Tone=30", "--block",  "100"};
    const Audio both = render(dir / "stereo.wav", "both.wav", settings);
    const Audio l = render(dir / "left.wav", "l.wav", settings);
    const Audio r = render(dir / "right.wav", "r.wav", settings);
    ASSERT_EQ(both.channels.size(), 2u);
    EXPECT_TRUE(sameBits(both.channels[0], l.channels[0]));
    EXPECT_TRUE(sameBits(both.channels[1], r.channels[0]));
    EXPECT_GT(maxAbsDiff(both.channels[0], both.channels[1]), 0.01f) << "the channels stay apart";
}

// A stereo-only module that is not ours (no controller, IPluginFactory only) runs as one
// instance with what its buses ask for: a stereo file as it is, a mono file on both inputs.
TEST_F(Vdhost, StereoOnlyModuleGetsWhatItsBusesAsk)
{
    const std::vector<float> left = pluck(48000, 0.5, 110.0, 0.5);
    const std::vector<float> right = pluck(48000, 0.5, 220.0, 0.25);
    writeWav(dir / "stereo.wav", 48000, {left, right});
    Result r = vdhost({"render", VD_TEST_SWAP_BUNDLE, (dir / "stereo.wav").string(),
                       (dir / "swapped.wav").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const Audio swapped = readWav(dir / "swapped.wav");
    ASSERT_EQ(swapped.channels.size(), 2u);
    EXPECT_TRUE(sameBits(swapped.channels[0], right));
    EXPECT_TRUE(sameBits(swapped.channels[1], left));

    r = vdhost({"render", VD_TEST_SWAP_BUNDLE, in.string(), (dir / "mono.wav").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const Audio mono = readWav(dir / "mono.wav");
    const Audio source = readWav(in);
    ASSERT_EQ(mono.channels.size(), 2u);
    EXPECT_TRUE(sameBits(mono.channels[0], source.channels[0]));
    EXPECT_TRUE(sameBits(mono.channels[1], source.channels[0]));

    r = vdhost(
        {"render", VD_TEST_SWAP_BUNDLE, in.string(), (dir / "x.wav").string(), "--set", "Drive=1"});
    EXPECT_EQ(r.code, 6) << "a module without a controller has no parameters: " << r.err;
}

// ---------------------------------------------------------------------------------------------
// info and bench
// ---------------------------------------------------------------------------------------------

TEST_F(Vdhost, InfoJsonDescribesTheModule)
{
    const Result r = vdhost({"info", VD_TEST_BUNDLE, "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    vdtest::JsonReader reader(r.out);
    const vdtest::Json j = reader.parse();
    ASSERT_TRUE(reader.ok()) << r.out;
    EXPECT_EQ(j["factory"]["vendor"].string, "Quintare");
    ASSERT_EQ(j["processors"].array.size(), 1u);
    const vdtest::Json& p = j["processors"][0];
    EXPECT_EQ(p["name"].string, "Vardane overdrive example");
    ASSERT_EQ(p["audioInputs"].array.size(), 1u);
    ASSERT_EQ(p["audioOutputs"].array.size(), 1u);
    EXPECT_EQ(p["audioInputs"][0]["channels"].number, 1.0);
    EXPECT_EQ(p["audioOutputs"][0]["name"].string, "Output");
    EXPECT_EQ(p["latencySamples"].number, 0.0);
    EXPECT_EQ(p["tailSamples"].number, 0.0);
    struct Row
    {
        double id;
        const char* title;
        const char* text;
    };
    const Row rows[] = {{0x74888aca, "Drive", "0.00"},
                        {0x4c2d6af2, "Tone", "50.00"},
                        {0x06dc463a, "Volume", "100.00"}};
    ASSERT_EQ(p["parameters"].array.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(rows[k].title);
        const vdtest::Json& q = p["parameters"][k];
        EXPECT_EQ(q["id"].number, rows[k].id);
        EXPECT_EQ(q["title"].string, rows[k].title);
        EXPECT_EQ(q["units"].string, "%");
        EXPECT_EQ(q["text"].string, rows[k].text);
        EXPECT_EQ(q["min"].number, 0.0);
        EXPECT_EQ(q["max"].number, 100.0);
    }

    const Result swap = vdhost({"info", VD_TEST_SWAP_BUNDLE});
    ASSERT_EQ(swap.code, 0) << swap.err;
    EXPECT_NE(swap.out.find("\"Stereo In\", 2 channels, main"), std::string::npos) << swap.out;
    EXPECT_NE(swap.out.find("no edit controller"), std::string::npos) << swap.out;
}

TEST_F(Vdhost, BenchPrintsOneLineOfTimings)
{
    for (const char* signal : {"guitar", "noise", "silence"})
    {
        SCOPED_TRACE(signal);
        const Result r = vdhost(
            {"bench", VD_TEST_BUNDLE, "--seconds", "0.5", "--block", "128", "--signal", signal});
        ASSERT_EQ(r.code, 0) << r.err;
        double ns = -1.0;
        double factor = -1.0;
        ASSERT_EQ(std::sscanf(r.out.c_str(), "ns_per_sample=%lf realtime_factor=%lf", &ns, &factor),
                  2)
            << r.out;
        EXPECT_GT(ns, 0.0);
        EXPECT_GT(factor, 0.0);
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
        EXPECT_NE(r.out.find("samples=24000 "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(" channels=1\n"), std::string::npos) << r.out;
    }
    const Result swap = vdhost({"bench", VD_TEST_SWAP_BUNDLE, "--seconds", "0.1"});
    EXPECT_EQ(swap.code, 0) << "any module can be timed: " << swap.err;
    EXPECT_NE(swap.out.find(" channels=2\n"), std::string::npos)
        << "the main input's channel count, for a figure per channel: " << swap.out;
}

TEST_F(Vdhost, BenchTakesSettings)
{
    Result r = vdhost(
        {"bench", VD_TEST_BUNDLE, "--seconds", "0.1", "--set", "Drive=60", "--set", "Tone=0.25n"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("ns_per_sample="), std::string::npos) << r.out;

    r = vdhost({"bench", VD_TEST_BUNDLE, "--seconds", "0.1", "--set", "Gain=3"});
    EXPECT_EQ(r.code, 6) << r.err;
    r = vdhost({"bench", VD_TEST_BUNDLE, "--seconds", "0.1", "--set", "Drive=101"});
    EXPECT_EQ(r.code, 7) << r.err;
    r = vdhost({"bench", VD_TEST_SWAP_BUNDLE, "--seconds", "0.1", "--set", "Drive=1"});
    EXPECT_EQ(r.code, 6) << "a module without a controller has no parameters: " << r.err;
}

} // namespace
