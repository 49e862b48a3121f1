// vdsignal: makes the project's test and demo signals and measures renders, for the demo, the
// README pictures and the checks against other hosts. See kUsage below.

#include "tools/vdhost/signals.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <sndfile.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

// Dispatches one subcommand per run: main turns the arguments into an Args and hands it to the
// matching handler, whose return value becomes the exit code. Audio is read whole into one float
// vector per channel, and the handlers either write a new WAV or print figures to stdout. The two
// spectral commands share one windowed, averaged FFT pass, fed with one signal or with a pair.
// Errors in arguments, files or signal length end the process on the spot through die, so the code
// after a check can rely on it.
const char kUsage[] = R"(usage: vdsignal COMMAND ...

  generate KIND OUT [--rate R] [--seconds S] [--channels C] [--frequency F] [--level DB]
      KIND: pluck (a plucked-string phrase), sine, noise, impulse, sweep, silence.
      Defaults: 48000 Hz, 6 s, 1 channel, 1000 Hz, -6 dBFS (impulse: 0 dBFS at 0.1 s).
      Each channel of a multi-channel file gets its own noise; other kinds repeat.
      Writes 32-bit float WAV.
  spectrum IN [--from S] [--fft N] [--channel C]
      Prints "hz dB" lines: the averaged Hann-window spectrum of IN from S seconds on,
      scaled so that a full-scale sine reads 0 dB.
  response DRY WET [--from S] [--fft N] [--channel C]
      Prints "hz dB" lines: the magnitude of the transfer function from DRY to WET
      (cross-spectrum over input spectrum, averaged), from S seconds on.
  pad IN OUT --frames N [--lead S]
      Writes IN's channels after S seconds of silence, cut or padded with silence to N
      frames, as 32-bit float WAV.
  info IN
      Prints "frames=... rate=... channels=...".
  compare A B [--from N] [--channel C]
      Prints "frames=... max_abs_diff=... rms_diff=... peak_a=... peak_b=..." over the
      frames both files have, from frame N on (default 0).

Exit codes: 0 done, 2 bad arguments, 3 missing file, 4 unreadable audio format, 1 other.
)";

// The attribute has the compiler check the arguments from the third on against the format in the
// second. Being noreturn lets callers go on without an else branch or a dummy return value.
[[noreturn]] void die(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
void die(int code, const char* format, ...)
{
    std::fputs("vdsignal: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::exit(code);
}

struct Args
{
    // Arguments that are not options, in order, without the command name itself.
    std::vector<std::string> positional;
    double rate = 48000.0;
    double seconds = 6.0;
    double frequency = 1000.0;
    double level = std::numeric_limits<double>::quiet_NaN(); // dBFS; NaN: the kind's default
    // Seconds for spectrum and response, but a frame number for compare.
    double from = 0.0;
    double lead = 0.0;
    // The negative default means "not given": pad refuses anything below 1, which makes --frames
    // mandatory there.
    double frames = -1.0; // pad: the length to write
    int channels = 1;
    int channel = 0;
    size_t fft = 8192;
};

// Accepts the text only if strtod consumes all of it. Refusing "nan" also keeps a typed --level
// from being mistaken for the NaN that means "use the kind's default".
double number(const char* option, const char* text)
{
    // strtod sets errno on a range error but does not clear it on success, so a stale value would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // Empty text needs its own test: strtod then leaves end at the start, where *end is already
    // the terminator.
    if (*text == '\0' || *end != '\0' || errno != 0 || !std::isfinite(v))
    {
        die(2, "%s needs a number, not \"%s\"", option, text);
    }
    return v;
}

// Options and positional arguments may be mixed freely, and a repeated option keeps its last
// value. Which positionals a command needs is left to its handler.
Args parse(int argc, char** argv)
{
    Args a;
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Captures i by reference and steps it past the value. The value is therefore never looked
        // at as an option itself, so "--level -6" works.
        auto value = [&]()
        {
            if (i + 1 >= argc)
            {
                die(2, "%s needs a value", arg.c_str());
            }
            return number(arg.c_str(), argv[++i]);
        };
        // A lone "-" is not taken for an option and lands in the positionals, because of the size
        // test in the last option branch.
        if (arg == "--rate")
            a.rate = value();
        else if (arg == "--seconds")
            a.seconds = value();
        else if (arg == "--frequency")
            a.frequency = value();
        else if (arg == "--level")
            a.level = value();
        else if (arg == "--from")
            a.from = value();
        else if (arg == "--lead")
            a.lead = value();
        else if (arg == "--frames")
            a.frames = value();
        else if (arg == "--channels")
            a.channels = static_cast<int>(value());
        else if (arg == "--channel")
            a.channel = static_cast<int>(value());
        else if (arg == "--fft")
            a.fft = static_cast<size_t>(value());
        else if (arg.size() > 1 && arg[0] == '-')
            die(2, "unknown option %s", arg.c_str());
        else
            a.positional.push_back(arg);
    }
    // The upper limit for --channel depends on the file and is checked in channelOf; the lower
    // limit for --frames is checked in pad, since the default is negative.
    if (a.rate < 1000.0 || a.rate > 1536000.0 || a.seconds <= 0.0 || a.seconds > 36000.0 ||
        a.channels < 1 || a.channels > 64 || a.channel < 0 || a.from < 0.0 || a.lead < 0.0 ||
        a.lead > 36000.0 || a.frames > 2e9)
    {
        die(2, "an option is out of its range (see vdsignal help)");
    }
    // fft() works only on powers of two. Those have a single bit set, so n & (n - 1) is 0: 8192 &
    // 8191 gives 0, while 6000 & 5999 gives 5984.
    if (a.fft < 64 || a.fft > (1u << 22) || (a.fft & (a.fft - 1)) != 0)
    {
        die(2, "--fft must be a power of two from 64 to 4194304");
    }
    return a;
}

// A whole file, one vector per channel.
struct Audio
{
    double rate = 0.0;
    // Indexed as [channel][frame]; readAudio gives every channel the same length.
    std::vector<std::vector<float>> channels;
};

// The stat call comes first so that a missing file exits with 3, apart from the 4 for a file
// libsndfile cannot open.
Audio readAudio(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
    {
        die(3, "no such file: %s", path.c_str());
    }
    // libsndfile expects the format field to be zero when opening for reading, hence the zeroed
    // struct.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr)
    {
        // There is no handle after a failed open, so the null argument asks for the library's last
        // open error.
        die(4, "cannot read %s as audio: %s", path.c_str(), sf_strerror(nullptr));
    }
    std::vector<float> frames(static_cast<size_t>(info.frames) *
                              static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_float(f, frames.data(), info.frames);
    sf_close(f);
    if (got != info.frames)
    {
        die(4, "%s ends early", path.c_str());
    }
    Audio a;
    a.rate = info.samplerate;
    a.channels.assign(static_cast<size_t>(info.channels),
                      std::vector<float>(static_cast<size_t>(info.frames)));
    for (size_t i = 0; i < static_cast<size_t>(info.frames); ++i)
    {
        for (size_t c = 0; c < a.channels.size(); ++c)
        {
            // The file data is interleaved: in stereo, frame 3 of channel 1 sits at 3 * 2 + 1 = 7.
            a.channels[c][i] = frames[i * a.channels.size() + c];
        }
    }
    return a;
}

// The result refers into `a`, which must outlive it. The cast cannot wrap, as parse has refused
// negative channels.
const std::vector<float>& channelOf(const Audio& a, int channel, const std::string& path)
{
    if (static_cast<size_t>(channel) >= a.channels.size())
    {
        die(2, "%s has no channel %d", path.c_str(), channel);
    }
    return a.channels[static_cast<size_t>(channel)];
}

// Needs at least one channel, and all of them as long as the first, whose size sets the frame
// count. A fractional rate is cut to a whole number for the header.
void writeWav(const std::string& path, double rate, const std::vector<std::vector<float>>& channels)
{
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr)
    {
        die(1, "cannot write %s: %s", path.c_str(), sf_strerror(nullptr));
    }
    // No clock-stamped PEAK chunk: the same signal is the same file.
    sf_command(f, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const size_t n = channels[0].size();
    std::vector<float> frames(n * channels.size());
    for (size_t i = 0; i < n; ++i)
    {
        for (size_t c = 0; c < channels.size(); ++c)
        {
            frames[i * channels.size() + c] = channels[c][i];
        }
    }
    const auto count = static_cast<sf_count_t>(n);
    // Closing can fail too, so the file counts as written only when both calls succeed.
    if (sf_writef_float(f, frames.data(), count) != count || sf_close(f) != 0)
    {
        die(1, "cannot write %s", path.c_str());
    }
}

// In-place radix-2 FFT.
void fft(std::vector<std::complex<double>>& x)
{
    // Must be a power of two. The transform is forward and unscaled, so callers divide out the
    // length or window themselves.
    const size_t n = x.size();
    // Puts the input in bit-reversed order. j counts along with i but carries from the top bit
    // down: for n = 8, i = 1, 2, 3, 4 gives j = 4, 2, 6, 1.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
        {
            j ^= bit;
        }
        j ^= bit;
        // Each pair comes up twice, as (1, 4) and (4, 1); swapping on both would undo the
        // reordering.
        if (i < j)
        {
            std::swap(x[i], x[j]);
        }
    }
    // Each pass joins neighbouring transforms of len / 2 points into one of len points, until a
    // single one of n is left.
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len)
        {
            // The factor is built up by repeated multiplication and restarts at 1 in each block,
            // so rounding errors do not carry over from block to block.
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                // Both inputs are taken out before either slot is overwritten, which is what lets
                // the transform run in place.
                const std::complex<double> u = x[i + k];
                const std::complex<double> v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Welch averaging over Hann-windowed frames with half overlap, from sample `start` on. With
// `dry`, accumulates the cross-spectrum dry*·wet and |dry|²; without, |wet|².
struct Spectra
{
    std::vector<double> power;               // |X|² (or |dry|²), summed over frames
    std::vector<std::complex<double>> cross; // conj(dry)·wet, summed
    // Sum of the window's weights, which spectrum divides by to turn bin magnitudes into
    // amplitudes.
    double windowSum = 0.0;
    size_t frames = 0;
};

// n must be a power of two of at least 2. Only bins 0 to n / 2 are kept, since the upper half of a
// real signal's spectrum mirrors them.
Spectra welch(const std::vector<float>* dry, const std::vector<float>& wet, size_t start, size_t n)
{
    Spectra s;
    s.power.assign(n / 2 + 1, 0.0);
    s.cross.assign(n / 2 + 1, {});
    std::vector<double> window(n);
    for (size_t i = 0; i < n; ++i)
    {
        // Dividing by n rather than n - 1 gives the periodic Hann window, whose half-overlapped
        // copies add up to exactly 1. Its sum is n / 2, so 4096 for n = 8192.
        window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                         static_cast<double>(n));
        s.windowSum += window[i];
    }
    // With two signals, only the stretch both have is used.
    const size_t length = dry != nullptr ? std::min(dry->size(), wet.size()) : wet.size();
    std::vector<std::complex<double>> a(n);
    std::vector<std::complex<double>> b(n);
    // Only full frames count and a shorter tail is dropped: 20000 samples with n = 8192 give
    // frames at 0, 4096 and 8192, as one at 12288 would end at 20480.
    for (size_t at = start; at + n <= length; at += n / 2)
    {
        for (size_t i = 0; i < n; ++i)
        {
            b[i] = window[i] * static_cast<double>(wet[at + i]);
            if (dry != nullptr)
            {
                a[i] = window[i] * static_cast<double>((*dry)[at + i]);
            }
        }
        fft(b);
        if (dry != nullptr)
        {
            fft(a);
        }
        for (size_t k = 0; k <= n / 2; ++k)
        {
            if (dry != nullptr)
            {
                s.power[k] += std::norm(a[k]);
                // The conjugate leaves just the phase of wet relative to dry. For a fixed linear
                // system that is steady from frame to frame and adds up, while unrelated noise
                // tends to cancel.
                s.cross[k] += std::conj(a[k]) * b[k];
            }
            else
            {
                s.power[k] += std::norm(b[k]);
            }
        }
        ++s.frames;
    }
    // Also guards the callers' divisions by the frame count.
    if (s.frames == 0)
    {
        die(2, "the signal is shorter than one FFT frame of %zu samples after the start", n);
    }
    return s;
}

int generate(const Args& a)
{
    if (a.positional.size() != 2)
    {
        die(2, "usage: vdsignal generate KIND OUT [options]");
    }
    const std::string& kind = a.positional[0];
    // Converts dBFS to a linear factor: -6 gives 10^(-0.3), about 0.501, and 0 gives 1.
    const double amplitude =
        std::pow(10.0, (std::isnan(a.level) ? (kind == "impulse" ? 0.0 : -6.0) : a.level) / 20.0);
    std::vector<std::vector<float>> channels;
    for (int c = 0; c < a.channels; ++c)
    {
        std::vector<float> s;
        // The channel number goes into the noise seed (1, 2, 3, ...). The sweep's top stays below
        // half the sample rate: 20000 Hz at 48000, but 3600 Hz at 8000.
        if (kind == "pluck")
            s = vdsignal::pluckPhrase(a.rate, a.seconds, amplitude);
        else if (kind == "sine")
            s = vdsignal::sine(a.rate, a.seconds, a.frequency, amplitude);
        else if (kind == "noise")
            s = vdsignal::noise(a.rate, a.seconds, amplitude, 1u + static_cast<uint32_t>(c));
        else if (kind == "impulse")
            s = vdsignal::impulse(a.rate, a.seconds, 0.1, amplitude);
        else if (kind == "sweep")
            s = vdsignal::sweep(a.rate, a.seconds, 20.0, std::min(20000.0, 0.45 * a.rate),
                                amplitude);
        else if (kind == "silence")
            s.assign(static_cast<size_t>(std::llround(a.rate * a.seconds)), 0.0f);
        else
            die(2, "unknown signal \"%s\" (pluck, sine, noise, impulse, sweep, silence)",
                kind.c_str());
        channels.push_back(std::move(s));
    }
    // A positive duration can still round to nothing: 0.00001 s at 48000 Hz is 0.48 samples.
    // channels[0] exists because parse demands at least one channel.
    if (channels[0].empty())
    {
        die(2, "--seconds gives no samples");
    }
    writeWav(a.positional[1], a.rate, channels);
    return 0;
}

int spectrum(const Args& a)
{
    if (a.positional.size() != 1)
    {
        die(2, "usage: vdsignal spectrum IN [options]");
    }
    const Audio in = readAudio(a.positional[0]);
    const auto& x = channelOf(in, a.channel, a.positional[0]);
    const Spectra s = welch(nullptr, x, static_cast<size_t>(a.from * in.rate), a.fft);
    // Starts at 1 to leave out the DC bin. With 8192 points windowSum is 4096, so a full-scale
    // sine centred on a bin peaks at 2048, and 2048 * 2 / 4096 = 1 prints as 0 dB.
    for (size_t k = 1; k <= a.fft / 2; ++k)
    {
        // A sine of amplitude A gives a peak |X| of A·windowSum/2 in its bin.
        const double magnitude =
            std::sqrt(s.power[k] / static_cast<double>(s.frames)) * 2.0 / s.windowSum;
        // The floor keeps log10 finite for empty bins, which print as -300 dB.
        std::printf("%.3f %.2f\n", static_cast<double>(k) * in.rate / static_cast<double>(a.fft),
                    20.0 * std::log10(std::max(magnitude, 1e-15)));
    }
    return 0;
}

int response(const Args& a)
{
    if (a.positional.size() != 2)
    {
        die(2, "usage: vdsignal response DRY WET [options]");
    }
    const Audio dry = readAudio(a.positional[0]);
    const Audio wet = readAudio(a.positional[1]);
    // Bin k stands for the same frequency in both files only if their rates match.
    if (dry.rate != wet.rate)
    {
        die(2, "%s and %s have different sample rates", a.positional[0].c_str(),
            a.positional[1].c_str());
    }
    const Spectra s = welch(&channelOf(dry, a.channel, a.positional[0]),
                            channelOf(wet, a.channel, a.positional[1]),
                            static_cast<size_t>(a.from * dry.rate), a.fft);
    for (size_t k = 1; k <= a.fft / 2; ++k)
    {
        // Frame count and window scale occur above and below the line and cancel out. A wet signal
        // at half the dry one gives 0.5, or -6.02 dB; a bin without dry energy is given 0 instead
        // of dividing by zero.
        const double gain = s.power[k] > 0.0 ? std::abs(s.cross[k]) / s.power[k] : 0.0;
        std::printf("%.3f %.2f\n", static_cast<double>(k) * dry.rate / static_cast<double>(a.fft),
                    20.0 * std::log10(std::max(gain, 1e-15)));
    }
    return 0;
}

int pad(const Args& a)
{
    if (a.positional.size() != 2 || a.frames < 1.0)
    {
        die(2, "usage: vdsignal pad IN OUT --frames N [--lead S]");
    }
    const Audio in = readAudio(a.positional[0]);
    const auto n = static_cast<size_t>(a.frames);
    const auto lead = static_cast<size_t>(std::llround(a.lead * in.rate));
    // Filled with zeros up front, so the lead and the tail need no writing of their own.
    std::vector<std::vector<float>> channels(in.channels.size(), std::vector<float>(n, 0.0f));
    for (size_t c = 0; c < in.channels.size(); ++c)
    {
        // Starting at lead keeps i - lead from wrapping below zero. With n = 10, lead = 4 and 3
        // input frames, frames 4 to 6 are filled; a lead of n or more leaves pure silence.
        for (size_t i = lead; i < n && i - lead < in.channels[c].size(); ++i)
        {
            channels[c][i] = in.channels[c][i - lead];
        }
    }
    writeWav(a.positional[1], in.rate, channels);
    return 0;
}

int info(const Args& a)
{
    if (a.positional.size() != 1)
    {
        die(2, "usage: vdsignal info IN");
    }
    // Reads all the samples, not just the header, so a file that ends early fails here as well.
    const Audio in = readAudio(a.positional[0]);
    std::printf("frames=%zu rate=%g channels=%zu\n",
                in.channels.empty() ? 0 : in.channels[0].size(), in.rate, in.channels.size());
    return 0;
}

int compare(const Args& a)
{
    if (a.positional.size() != 2)
    {
        die(2, "usage: vdsignal compare A B [--from N]");
    }
    const Audio x = readAudio(a.positional[0]);
    const Audio y = readAudio(a.positional[1]);
    const auto& p = channelOf(x, a.channel, a.positional[0]);
    const auto& q = channelOf(y, a.channel, a.positional[1]);
    const size_t n = std::min(p.size(), q.size());
    const auto from = static_cast<size_t>(a.from);
    // Past this check n - from is at least 1, which the rms division and the printed frame count
    // rely on.
    if (from >= n)
    {
        die(2, "the files have only %zu frames in common, not more than %zu", n, from);
    }
    double maxDiff = 0.0;
    double sum = 0.0;
    double peakA = 0.0;
    double peakB = 0.0;
    for (size_t i = from; i < n; ++i)
    {
        // Widened before subtracting, so that the difference is not rounded to float.
        const double d = static_cast<double>(p[i]) - static_cast<double>(q[i]);
        maxDiff = std::max(maxDiff, std::fabs(d));
        sum += d * d;
        peakA = std::max(peakA, std::fabs(static_cast<double>(p[i])));
        peakB = std::max(peakB, std::fabs(static_cast<double>(q[i])));
    }
    std::printf("frames=%zu max_abs_diff=%.9g rms_diff=%.9g peak_a=%.9g peak_b=%.9g\n", n - from,
                maxDiff, std::sqrt(sum / static_cast<double>(n - from)), peakA, peakB);
    return 0;
}

} // namespace

// Without arguments the usage goes to stderr with code 2; when asked for, it goes to stdout with
// code 0.
int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "help" || command == "--help" || command == "-h")
    {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Options are parsed before the command name is checked, so a bad option is reported first
    // even if the command is unknown too.
    const Args a = parse(argc, argv);
    if (command == "generate")
        return generate(a);
    if (command == "spectrum")
        return spectrum(a);
    if (command == "response")
        return response(a);
    if (command == "pad")
        return pad(a);
    if (command == "info")
        return info(a);
    if (command == "compare")
        return compare(a);
    die(2, "unknown command \"%s\" (see vdsignal help)", command.c_str());
}
