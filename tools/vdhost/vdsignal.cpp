// vdsignal: makes the project's test and demo signals and measures renders, for the demo, the
// README pictures and the checks against other hosts. The commands and their options are
// declared in main(); `vdsignal help` prints them.

#include "tools/vdhost/cli.h"
#include "tools/vdhost/host.h"
#include "tools/vdhost/signals.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <sndfile.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace vdhost;

namespace
{

// Stands in for a limit where an option sets none of its own: the upper end of --channel, both
// ends of --frequency and --level.
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// One object holds the values of every command: main() binds the options to these fields by
// reference, and the initial values are the defaults that the help shows. A command reads just the
// fields it declares options for, so a default changed here changes each command that shares the
// field.
struct Args
{
    std::string positional[2]; // the files (generate: KIND and OUT), in the order given
    double rate = 48000.0;
    double seconds = 6.0;
    double frequency = 1000.0;
    double level = std::numeric_limits<double>::quiet_NaN(); // dBFS; NaN: the kind's default
    double from = 0.0;                                       // spectrum, response: seconds
    int64_t fromFrame = 0;                                   // compare
    double lead = 0.0;
    int64_t frames = 0; // pad: the length to write
    int channels = 1;
    int channel = 0;
    size_t fft = 8192;
};

// A whole file, one vector per channel.
struct Audio
{
    double rate = 0.0;
    std::vector<std::vector<float>> channels;
};

// Reads the whole file into memory and splits libsndfile's interleaved samples into one vector per
// channel, all of the same length.
Audio readAudio(const std::string& path)
{
    struct stat st;
    // Asked before sf_open so that a missing file gets its own exit code, apart from a file that
    // exists but can't be decoded.
    if (stat(path.c_str(), &st) != 0)
    {
        die(Exit::missingFile, "no such file: %s", path.c_str());
    }
    // Zeroed because libsndfile wants the format field to be 0 when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr)
    {
        die(Exit::unreadableFormat, "cannot read %s as audio: %s", path.c_str(),
            sf_strerror(nullptr));
    }
    std::vector<float> frames(static_cast<size_t>(info.frames) *
                              static_cast<size_t>(info.channels));
    // Counts frames, not single samples, so the result compares directly with info.frames whatever
    // the number of channels.
    const sf_count_t got = sf_readf_float(f, frames.data(), info.frames);
    sf_close(f);
    if (got != info.frames)
    {
        die(Exit::unreadableFormat, "%s ends early", path.c_str());
    }
    Audio a;
    a.rate = info.samplerate;
    a.channels.assign(static_cast<size_t>(info.channels),
                      std::vector<float>(static_cast<size_t>(info.frames)));
    for (size_t i = 0; i < static_cast<size_t>(info.frames); ++i)
    {
        for (size_t c = 0; c < a.channels.size(); ++c)
        {
            // Interleaved order: in a stereo file, frame 3 of channel 1 is at 3 * 2 + 1 = 7.
            a.channels[c][i] = frames[i * a.channels.size() + c];
        }
    }
    return a;
}

// Returns a reference into `a`, so the Audio must outlive it. The path is used for the message
// alone.
const std::vector<float>& channelOf(const Audio& a, int channel, const std::string& path)
{
    // The cast turns a negative channel into a huge number, so this one test covers both ends.
    if (static_cast<size_t>(channel) >= a.channels.size())
    {
        die(Exit::usage, "%s has no channel %d", path.c_str(), channel);
    }
    return a.channels[static_cast<size_t>(channel)];
}

// Needs at least one channel, and the others at least as long as the first, whose length is taken
// for the whole file.
void writeWav(const std::string& path, double rate, const std::vector<std::vector<float>>& channels)
{
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr)
    {
        die(Exit::failure, "cannot write %s: %s", path.c_str(), sf_strerror(nullptr));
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
    // The close counts too, since libsndfile may still have data and the header to write at that
    // point.
    if (sf_writef_float(f, frames.data(), count) != count || sf_close(f) != 0)
    {
        die(Exit::failure, "cannot write %s", path.c_str());
    }
}

// In-place radix-2 FFT.
void fft(std::vector<std::complex<double>>& x)
{
    // The length must be a power of two; --fft is checked for that in main(). The result is not
    // scaled by 1/n, which the callers allow for.
    const size_t n = x.size();
    // Puts the input into bit-reversed order. j counts along with i, but with the carry running
    // from the top bit down: for n = 8 it goes 4, 2, 6, 1, 5, 3, 7 while i goes from 1 to 7.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
        {
            j ^= bit;
        }
        j ^= bit;
        // Each pair comes up twice, once from either side; swapping just when i < j keeps the
        // second visit from undoing the first.
        if (i < j)
        {
            std::swap(x[i], x[j]);
        }
    }
    // Joins neighbouring transforms of len / 2 points into transforms of len points, until one of
    // n points is left.
    for (size_t len = 2; len <= n; len <<= 1)
    {
        // The minus sign makes this the forward transform. For len = 4 the step is a quarter turn,
        // -i.
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                // Both inputs are taken before either is overwritten, as the results go back into
                // the same two places.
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
    // The sum of the window's values, n / 2 for a Hann window (4096 at the default length).
    // printSpectrum divides by it to get back to amplitudes.
    double windowSum = 0.0;
    size_t frames = 0;
};

// Returns plain sums over the frames, not averages: printSpectrum divides by `frames`, while in
// printResponse the count cancels in the quotient. `n` must be a power of two for fft().
Spectra welch(const std::vector<float>* dry, const std::vector<float>& wet, size_t start, size_t n)
{
    Spectra s;
    s.power.assign(n / 2 + 1, 0.0);
    s.cross.assign(n / 2 + 1, {});
    std::vector<double> window(n);
    for (size_t i = 0; i < n; ++i)
    {
        // Divides by n, not n - 1: with this periodic form, windows half a frame apart add up to
        // exactly 1, so samples away from the ends weigh the same.
        window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                         static_cast<double>(n));
        s.windowSum += window[i];
    }
    const size_t length = dry != nullptr ? std::min(dry->size(), wet.size()) : wet.size();
    std::vector<std::complex<double>> a(n);
    std::vector<std::complex<double>> b(n);
    // Takes whole frames only; a tail too short for one is left out. With 48000 samples, n = 8192
    // and start 0, the frames begin at 0, 4096 and so on up to 36864, ten in all.
    for (size_t at = start; at + n <= length; at += n / 2)
    {
        for (size_t i = 0; i < n; ++i)
        {
            // Fills every element anew, with a zero imaginary part, because fft() left the last
            // frame's spectrum in the buffer.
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
        // The input is real, so the bins above n / 2 mirror those below and are not needed.
        for (size_t k = 0; k <= n / 2; ++k)
        {
            if (dry != nullptr)
            {
                s.power[k] += std::norm(a[k]);
                s.cross[k] += std::conj(a[k]) * b[k];
            }
            else
            {
                s.power[k] += std::norm(b[k]);
            }
        }
        ++s.frames;
    }
    // Also reached when `start` lies beyond the end. Past this point `frames` is at least 1, so
    // callers can divide by it.
    if (s.frames == 0)
    {
        die(Exit::usage, "the signal is shorter than one FFT frame of %zu samples after the start",
            n);
    }
    return s;
}

int generateSignal(const Args& a)
{
    const std::string& kind = a.positional[0];
    // Turns dBFS into a linear peak: -6 gives about 0.501, and the impulse's 0 gives 1. NaN marks
    // a --level that was not given, as any ordinary number could be a real choice.
    const double amplitude =
        std::pow(10.0, (std::isnan(a.level) ? (kind == "impulse" ? 0.0 : -6.0) : a.level) / 20.0);
    std::vector<std::vector<float>> channels;
    // Only the noise depends on c, through its seed c + 1, so that channels differ. The sweep ends
    // at 20 kHz or 0.45 of the rate, whichever is lower: 19845 Hz at 44100, 20000 Hz at 48000.
    for (int c = 0; c < a.channels; ++c)
    {
        std::vector<float> s;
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
            die(Exit::usage, "unknown signal \"%s\" (pluck, sine, noise, impulse, sweep, silence)",
                kind.c_str());
        channels.push_back(std::move(s));
    }
    // The range of --seconds includes 0, and a very short length can round to no samples. Channel
    // 0 exists because --channels starts at 1.
    if (channels[0].empty())
    {
        die(Exit::usage, "--seconds gives no samples");
    }
    writeWav(a.positional[1], a.rate, channels);
    return 0;
}

int printSpectrum(const Args& a)
{
    const Audio in = readAudio(a.positional[0]);
    const auto& x = channelOf(in, a.channel, a.positional[0]);
    const Spectra s = welch(nullptr, x, static_cast<size_t>(a.from * in.rate), a.fft);
    // Starts at 1 to leave out the DC bin.
    for (size_t k = 1; k <= a.fft / 2; ++k)
    {
        // A sine of amplitude A gives a peak |X| of A·windowSum/2 in its bin.
        const double magnitude =
            std::sqrt(s.power[k] / static_cast<double>(s.frames)) * 2.0 / s.windowSum;
        // Bin k lies at k * rate / fft, so the lines are about 5.859 Hz apart at 48000 and 8192.
        // The floor of 1e-15 prints silence as -300 dB instead of minus infinity.
        std::printf("%.3f %.2f\n", static_cast<double>(k) * in.rate / static_cast<double>(a.fft),
                    20.0 * std::log10(std::max(magnitude, 1e-15)));
    }
    return 0;
}

int printResponse(const Args& a)
{
    const Audio dry = readAudio(a.positional[0]);
    const Audio wet = readAudio(a.positional[1]);
    // Bin k must mean the same frequency in both files, and --from the same sample.
    if (dry.rate != wet.rate)
    {
        die(Exit::usage, "%s and %s have different sample rates", a.positional[0].c_str(),
            a.positional[1].c_str());
    }
    // Dividing the summed cross-spectrum by the dry power cancels the window's scale and the frame
    // count. What is in WET but unrelated to DRY tends to average out, since its phase varies from
    // frame to frame.
    const Spectra s = welch(&channelOf(dry, a.channel, a.positional[0]),
                            channelOf(wet, a.channel, a.positional[1]),
                            static_cast<size_t>(a.from * dry.rate), a.fft);
    for (size_t k = 1; k <= a.fft / 2; ++k)
    {
        // A bin without dry energy has no defined gain; it gets 0, printed as -300 dB, rather than
        // a division by zero.
        const double gain = s.power[k] > 0.0 ? std::abs(s.cross[k]) / s.power[k] : 0.0;
        std::printf("%.3f %.2f\n", static_cast<double>(k) * dry.rate / static_cast<double>(a.fft),
                    20.0 * std::log10(std::max(gain, 1e-15)));
    }
    return 0;
}

int padFile(const Args& a)
{
    const Audio in = readAudio(a.positional[0]);
    const auto n = static_cast<size_t>(a.frames);
    // Rounded, so that a product landing just below a whole number doesn't lose a frame.
    const auto lead = static_cast<size_t>(std::llround(a.lead * in.rate));
    std::vector<std::vector<float>> channels(in.channels.size(), std::vector<float>(n, 0.0f));
    for (size_t c = 0; c < in.channels.size(); ++c)
    {
        // Everything outside this range keeps the zeros it was built with. With n = 10, a lead of
        // 3 and 4 input frames, frames 3 to 6 are filled. A lead of n or more gives pure silence.
        // Starting at `lead` keeps i - lead from wrapping below zero.
        for (size_t i = lead; i < n && i - lead < in.channels[c].size(); ++i)
        {
            channels[c][i] = in.channels[c][i - lead];
        }
    }
    writeWav(a.positional[1], in.rate, channels);
    return 0;
}

int printInfo(const Args& a)
{
    const Audio in = readAudio(a.positional[0]);
    std::printf("frames=%zu rate=%g channels=%zu\n",
                in.channels.empty() ? 0 : in.channels[0].size(), in.rate, in.channels.size());
    return 0;
}

// Matches the files frame by frame, by index, without aligning them. The differences are only
// printed: the exit code is 0 however large they are.
int compareFiles(const Args& a)
{
    const Audio x = readAudio(a.positional[0]);
    const Audio y = readAudio(a.positional[1]);
    const auto& p = channelOf(x, a.channel, a.positional[0]);
    const auto& q = channelOf(y, a.channel, a.positional[1]);
    // The longer file's extra frames are ignored.
    const size_t n = std::min(p.size(), q.size());
    const auto from = static_cast<size_t>(a.fromFrame);
    // Guarantees at least one frame to compare, so the mean below never divides by zero.
    if (from >= n)
    {
        die(Exit::usage, "the files have only %zu frames in common, not more than %zu", n, from);
    }
    double maxDiff = 0.0;
    double sum = 0.0;
    double peakA = 0.0;
    double peakB = 0.0;
    for (size_t i = from; i < n; ++i)
    {
        // Widened before subtracting, so the difference isn't rounded to float. Differences of 0.3
        // and 0.4 over two frames give a maximum of 0.4 and an RMS of about 0.354.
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

int main(int argc, char** argv)
{
    setProgramName("vdsignal");
    CLI::App app("vdsignal: makes test and demo signals and measures renders.\n", "vdsignal");
    app.footer("Exit codes: 0 done, 2 bad arguments, 3 missing file, 4 unreadable audio format, "
               "1 other.");
    // Must come before the subcommands and options are added: CLI11 copies these defaults when
    // each is created.
    app.option_defaults()->take_last(); // an option given twice: the last counts
    Args a;
    // The positional arguments of every command, in the order given.
    auto files = [&](CLI::App* command, const char* first, const char* firstHelp,
                     const char* second = nullptr, const char* secondHelp = nullptr)
    {
        command->add_option(first, a.positional[0], firstHelp)->required();
        if (second != nullptr)
        {
            command->add_option(second, a.positional[1], secondHelp)->required();
        }
    };
    auto channelOption = [&](CLI::App* command)
    {
        // The number of channels isn't known until the file is read, so channelOf() checks the
        // upper end.
        command->add_option("--channel", a.channel, "the channel to read, from 0")
            ->transform(within(0, kUnbounded))
            ->capture_default_str();
    };
    auto fftOptions = [&](CLI::App* command)
    {
        command->add_option("--from", a.from, "seconds to skip")
            ->transform(within(0, 36000))
            ->capture_default_str();
        command->add_option("--fft", a.fft, "FFT length: a power of two from 64 to 4194304")
            ->transform(within(64, 4194304))
            ->check(CLI::Validator(
                [](std::string& text)
                {
                    // n & (n - 1) clears the lowest set bit, so it leaves 0 for a power of two:
                    // 4096 passes, while 96 leaves 64 and is refused. Zero would pass as well, and
                    // is kept out by the range above. An empty string tells CLI11 that the value
                    // is accepted.
                    const auto n = std::strtoull(text.c_str(), nullptr, 10);
                    return (n & (n - 1)) == 0 ? std::string()
                                              : "must be a power of two, not " + text;
                },
                "power of two"))
            ->capture_default_str();
        channelOption(command);
    };

    CLI::App* generate = app.add_subcommand(
        "generate", "Writes a signal as 32-bit float WAV. Each channel of a multi-channel\n"
                    "file gets its own noise; other kinds repeat.");
    files(generate, "KIND",
          "pluck (a plucked-string phrase), sine, noise, impulse,\nsweep, silence", "OUT",
          "the WAV file to write");
    generate->add_option("--rate", a.rate, "sample rate in Hz")
        ->transform(within(1000, 1536000))
        ->capture_default_str();
    generate->add_option("--seconds", a.seconds, "length in seconds")
        ->transform(within(0, 36000))
        ->capture_default_str();
    generate->add_option("--channels", a.channels, "channels of the file")
        ->transform(within(1, 64))
        ->capture_default_str();
    generate->add_option("--frequency", a.frequency, "of the sine, in Hz")
        ->transform(within(-kUnbounded, kUnbounded))
        ->capture_default_str();
    // No captured default here, as the help would show NaN; the text names the real defaults
    // instead.
    generate->add_option("--level", a.level, "peak in dBFS (default -6; impulse: 0, at 0.1 s)")
        ->transform(within(-kUnbounded, kUnbounded));

    CLI::App* spectrum = app.add_subcommand(
        "spectrum", "Prints \"hz dB\" lines: the averaged Hann-window spectrum of IN from\n"
                    "--from seconds on, scaled so that a full-scale sine reads 0 dB.");
    files(spectrum, "IN", "the audio file");
    fftOptions(spectrum);

    CLI::App* response = app.add_subcommand(
        "response", "Prints \"hz dB\" lines: the magnitude of the transfer function from\n"
                    "DRY to WET (cross-spectrum over input spectrum, averaged), from\n"
                    "--from seconds on.");
    files(response, "DRY", "the signal in", "WET", "the signal out");
    fftOptions(response);

    CLI::App* pad = app.add_subcommand(
        "pad", "Writes IN's channels after --lead seconds of silence, cut or padded\n"
               "with silence to --frames frames, as 32-bit float WAV.");
    files(pad, "IN", "the audio file", "OUT", "the WAV file to write");
    pad->add_option("--frames", a.frames, "the length to write")
        ->transform(within(1, 2e9))
        ->required();
    pad->add_option("--lead", a.lead, "seconds of silence before IN")
        ->transform(within(0, 36000))
        ->capture_default_str();

    CLI::App* info = app.add_subcommand("info", "Prints \"frames=... rate=... channels=...\".");
    files(info, "IN", "the audio file");

    CLI::App* compare = app.add_subcommand(
        "compare", "Prints \"frames=... max_abs_diff=... rms_diff=... peak_a=... peak_b=...\"\n"
                   "over the frames both files have, from frame --from on.");
    files(compare, "A", "an audio file", "B", "another");
    // This --from counts frames and has its own field, unlike the seconds of spectrum and
    // response. The limit stays below 2^53, up to which a double holds every whole number exactly.
    compare->add_option("--from", a.fromFrame, "the first frame to compare")
        ->transform(within(0, 9e15))
        ->capture_default_str();
    channelOption(compare);

    parseCommandLine(app, argc, argv);
    if (generate->parsed())
        return generateSignal(a);
    if (spectrum->parsed())
        return printSpectrum(a);
    if (response->parsed())
        return printResponse(a);
    if (pad->parsed())
        return padFile(a);
    if (info->parsed())
        return printInfo(a);
    // Compare is what remains when none of the others was parsed, so a new command needs its own
    // test above this line.
    return compareFiles(a);
}
