#include "tools/vdhost/signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vdsignal
{

namespace
{

size_t frames(double rate, double seconds)
{
    return seconds > 0.0 ? static_cast<size_t>(std::llround(rate * seconds)) : 0;
}

// xorshift32: small, fast and the same on every platform.
struct Random
{
    uint32_t state;
    double next() // uniform in [-1, 1)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

// One Karplus-Strong string: a delay line of one period filled with a low-passed noise burst;
// each pass averages two neighbouring samples (the string's high-frequency loss) and scales by
// `decay` (its overall loss). The fractional part of the period is tuned by a first-order
// all-pass in the loop. The string rings for `seconds`, then is damped within 50 ms.
void pluckString(std::vector<double>& out,
                 size_t start,
                 double rate,
                 double frequency,
                 double velocity,
                 double seconds,
                 uint32_t seed)
{
    const double period = rate / frequency - 0.5; // the averaging filter delays by half a sample
    const auto length = static_cast<size_t>(std::floor(period));
    const double fraction = period - static_cast<double>(length);
    const double allpass = (1.0 - fraction) / (1.0 + fraction);
    // Loss per period that lets an undamped note fall by 60 dB in 3 s.
    const double decay = std::pow(10.0, -3.0 / (3.0 * frequency));

    std::vector<double> line(length);
    Random random{seed};
    double smooth = 0.0;
    double mean = 0.0;
    for (double& s : line)
    {
        smooth += 0.5 * (random.next() - smooth); // a softer pick than raw white noise
        s = smooth;
        mean += smooth;
    }
    mean /= static_cast<double>(length);
    for (double& s : line)
    {
        s = (s - mean) * velocity;
    }

    const size_t count = std::min(out.size() - std::min(out.size(), start), frames(rate, seconds));
    size_t pos = 0;
    double previous = 0.0;
    double apIn = 0.0;
    double apOut = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double current = line[pos];
        const double averaged = decay * 0.5 * (current + previous);
        previous = current;
        const double tuned = allpass * averaged + apIn - allpass * apOut;
        apIn = averaged;
        apOut = tuned;
        line[pos] = tuned;
        pos = pos + 1 == length ? 0 : pos + 1;
        // The player's damping: a 50 ms fade at the end of the note.
        const double left = static_cast<double>(count - i) / rate;
        const double damp = left < 0.05 ? left / 0.05 : 1.0;
        out[start + i] += current * damp;
    }
}

} // namespace

std::vector<float> pluckPhrase(double rate, double seconds, double peak)
{
    struct Note
    {
        double at;     // seconds
        double midi;   // note number
        double length; // seconds the string rings
        double velocity;
    };
    // A riff in E minor, then an open E5 power chord left to ring.
    static const Note notes[] = {
        {0.00, 40, 0.9, 1.0}, {0.40, 47, 0.6, 0.8}, {0.70, 52, 0.6, 0.8}, {1.00, 55, 0.7, 0.9},
        {1.40, 54, 0.5, 0.8}, {1.70, 52, 0.6, 0.8}, {2.00, 50, 0.9, 0.9}, {2.60, 47, 0.6, 0.8},
        {3.00, 45, 0.5, 0.9}, {3.30, 47, 0.5, 0.8}, {3.60, 43, 0.5, 0.9}, {3.90, 45, 0.5, 0.8},
        {4.20, 40, 1.9, 1.0}, {4.21, 47, 1.9, 0.9}, {4.22, 52, 1.9, 0.8},
    };
    std::vector<double> mix(frames(rate, seconds), 0.0);
    uint32_t seed = 0x9E3779B9u;
    for (const Note& n : notes)
    {
        const double frequency = 440.0 * std::pow(2.0, (n.midi - 69.0) / 12.0);
        pluckString(mix, frames(rate, n.at), rate, frequency, n.velocity, n.length, seed);
        seed = seed * 1664525u + 1013904223u;
    }
    double top = 0.0;
    for (double s : mix)
    {
        top = std::max(top, std::fabs(s));
    }
    const double gain = top > 0.0 ? peak / top : 0.0;
    std::vector<float> out(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
    {
        out[i] = static_cast<float>(mix[i] * gain);
    }
    return out;
}

std::vector<float> sine(double rate, double seconds, double frequency, double amplitude)
{
    std::vector<float> out(frames(rate, seconds));
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate;
        out[i] = static_cast<float>(amplitude * std::sin(phase));
    }
    return out;
}

std::vector<float> noise(double rate, double seconds, double amplitude, uint32_t seed)
{
    std::vector<float> out(frames(rate, seconds));
    Random random{seed != 0 ? seed : 1u};
    for (float& s : out)
    {
        s = static_cast<float>(amplitude * random.next());
    }
    return out;
}

std::vector<float> impulse(double rate, double seconds, double atSeconds, double amplitude)
{
    std::vector<float> out(frames(rate, seconds));
    const size_t at = frames(rate, atSeconds);
    if (at < out.size())
    {
        out[at] = static_cast<float>(amplitude);
    }
    return out;
}

std::vector<float> sweep(double rate, double seconds, double f0, double f1, double amplitude)
{
    std::vector<float> out(frames(rate, seconds));
    const double k = std::log(f1 / f0);
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        const double phase =
            2.0 * std::numbers::pi * f0 * seconds / k * (std::exp(t / seconds * k) - 1.0);
        out[i] = static_cast<float>(amplitude * std::sin(phase));
    }
    return out;
}

bool byName(const std::string& kind, double rate, double seconds, std::vector<float>* out)
{
    if (kind == "pluck" || kind == "guitar")
    {
        *out = pluckPhrase(rate, seconds, 0.5);
    }
    else if (kind == "sine")
    {
        *out = sine(rate, seconds, 1000.0, 0.5);
    }
    else if (kind == "noise")
    {
        *out = noise(rate, seconds, 0.5, 1u);
    }
    else if (kind == "impulse")
    {
        *out = impulse(rate, seconds, 0.0, 1.0);
    }
    else if (kind == "sweep")
    {
        *out = sweep(rate, seconds, 20.0, std::min(20000.0, 0.45 * rate), 0.5);
    }
    else if (kind == "silence")
    {
        out->assign(frames(rate, seconds), 0.0f);
    }
    else
    {
        return false;
    }
    return true;
}

} // namespace vdsignal
