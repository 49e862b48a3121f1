// Running the tools as a user runs them, for the tests of tests/tools: a program as a
// separate process with its output in files, and 32-bit float WAV files in and out.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <numbers>
#include <sndfile.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Starts a program, waits for it and collects its exit code and output, and writes, reads,
// generates and compares float audio. Samples are kept per channel and interleaved only for
// libsndfile, so writeWav and readWav mirror each other. runProgram uses the same two file names
// for each run in a directory, so runs sharing one must not overlap, and a later run overwrites
// the earlier output. A program that cannot be started gives code -1, while the WAV functions
// record a test failure when a file does not open.
extern char** environ;

namespace vdtest
{

struct Result
{
    int code;        // exit code, or 128 + signal
    std::string out; // stdout
    std::string err; // stderr
};

inline std::string slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a program with stdout and stderr in files under `dir` (never a terminal).
inline Result runProgram(const std::filesystem::path& dir, const std::vector<std::string>& args)
{
    const std::filesystem::path out = dir / "run.stdout";
    const std::filesystem::path err = dir / "run.stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is empty, so a program that reads it gets end of file instead of waiting for
    // a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& a : args)
    {
        // The pointers refer to the strings in args, which outlive the call. args must not be
        // empty, since args[0] is the program.
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Takes argv[0] as a path and does not search PATH.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        return {-1, "", "cannot start " + args[0]};
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by signal 11 gives 139, as a shell reports it.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {code, slurp(out), slurp(err)};
}

struct Audio
{
    int rate = 0;
    std::vector<std::vector<float>> channels;
};

inline void writeWav(const std::filesystem::path& path,
                     int rate,
                     const std::vector<std::vector<float>>& channels)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = static_cast<int>(channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // ASSERT_NE returns from this function only, which is why it must be void; the calling test
    // goes on unless it checks for the failure.
    ASSERT_NE(f, nullptr) << path;
    std::vector<float> frames;
    // Interleaves by frame: {1, 2} and {3, 4} become 1, 3, 2, 4. The first channel sets the
    // length, so there must be at least one channel and no other may be shorter.
    for (size_t i = 0; i < channels[0].size(); ++i)
    {
        for (const auto& c : channels)
        {
            frames.push_back(c[i]);
        }
    }
    sf_writef_float(f, frames.data(), static_cast<sf_count_t>(channels[0].size()));
    sf_close(f);
}

inline Audio readWav(const std::filesystem::path& path)
{
    Audio a;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr)
    {
        ADD_FAILURE() << "cannot read " << path;
        return a;
    }
    std::vector<float> frames(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, frames.data(), info.frames);
    sf_close(f);
    a.rate = info.samplerate;
    a.channels.assign(static_cast<size_t>(info.channels), {});
    for (size_t i = 0; i < frames.size(); ++i)
    {
        // Undoes the interleaving: in a stereo file sample 5 goes to channel 1, as its third
        // value.
        a.channels[i % a.channels.size()].push_back(frames[i]);
    }
    return a;
}

// A guitar-like test signal: a decaying, slightly detuned pair of partials, repeated.
inline std::vector<float> pluck(int rate, double seconds, double frequency, double amplitude)
{
    std::vector<float> s(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < s.size(); ++i)
    {
        // Time restarts every half second, so at 48000 Hz sample 24000 is a new attack. By then
        // the envelope has fallen to about exp(-3), or 0.05.
        const double t = std::fmod(static_cast<double>(i) / rate, 0.5);
        const double x = std::sin(2 * std::numbers::pi * frequency * t) +
                         0.5 * std::sin(2 * std::numbers::pi * 2.01 * frequency * t);
        s[i] = static_cast<float>(amplitude * std::exp(-6.0 * t) * x);
    }
    return s;
}

// Bit-for-bit equality of two sample vectors, with the first differing index in the message.
inline ::testing::AssertionResult sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
    {
        return ::testing::AssertionFailure() << "lengths " << a.size() << " and " << b.size();
    }
    for (size_t i = 0; i < a.size(); ++i)
    {
        // Comparing bits lets a NaN equal the same NaN and tells 0.0 from -0.0, which == would
        // not.
        if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i]))
        {
            return ::testing::AssertionFailure()
                   << "sample " << i << ": " << a[i] << " and " << b[i];
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace vdtest
