// Fixed inputs and the case table of the engine's golden regression data.
//
// Shared by tools/golden/make_engine_golden.cpp, which writes tests/golden/engine_golden.h, and
// by tests/golden/test_engine_golden.cpp, which renders every case again and compares it with
// the committed row. The inputs are built from integer and double arithmetic only (no libm, no
// std::random distributions), so they are the same bits on every compiler and library; the
// engine then runs in single precision as it always does.
//
// A row does not keep the whole output: it keeps a 64-bit FNV-1a hash of the output bit
// patterns (each sample's 32-bit pattern fed as four bytes, least significant first), the bit
// patterns at a few fixed positions, and the RMS and peak as readable numbers.
#pragma once

#include "engine/plugin.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine_golden
{

inline constexpr size_t LENGTH = 8192; // host samples per case
inline constexpr size_t POSITION_COUNT = 8;
// 2047 to 2049 straddle the mid-render parameter change of the cases that have one.
inline constexpr size_t POSITIONS[POSITION_COUNT] = {1, 63, 511, 2047, 2048, 2049, 4097, 8191};
inline constexpr size_t NO_CHANGE = ~size_t{0};

enum class Signal
{
    sine,    // 220 Hz, amplitude 0.5
    sweep,   // logarithmic, 20 Hz to 20480 Hz (10 octaves) over the case, amplitude 0.5
    noise,   // xorshift32, uniform in [-0.5, 0.5)
    sine_dc, // the sine plus a DC offset of 0.25
};

struct GoldenCase
{
    const char* name;
    Signal signal;
    float host_rate; // Hz
    size_t block;    // host samples per plugin_process call
    float drive;     // plain values 0 to 100, applied before the reset
    float tone;
    float volume;
    size_t change_at;    // host sample where a block starts with a new value, or NO_CHANGE
    size_t change_index; // parameter index of that change
    float change_value;  // its plain value
};

// Defaults are Drive 0, Tone 50, Volume 100; "hot" is Drive 100, Tone 0, Volume 50.
inline constexpr GoldenCase CASES[] = {
    {"sine_44k_defaults_b512", Signal::sine, 44100.0f, 512, 0.0f, 50.0f, 100.0f, NO_CHANGE, 0,
     0.0f},
    {"sine_48k_defaults_b16", Signal::sine, 48000.0f, 16, 0.0f, 50.0f, 100.0f, NO_CHANGE, 0, 0.0f},
    {"sine_44k_hot_b37", Signal::sine, 44100.0f, 37, 100.0f, 0.0f, 50.0f, NO_CHANGE, 0, 0.0f},
    {"sine_48k_drive0to80_b512", Signal::sine, 48000.0f, 512, 0.0f, 50.0f, 100.0f, 2048, 0, 80.0f},
    {"sinedc_44k_defaults_b16", Signal::sine_dc, 44100.0f, 16, 0.0f, 50.0f, 100.0f, NO_CHANGE, 0,
     0.0f},
    {"sweep_44k_defaults_b37", Signal::sweep, 44100.0f, 37, 0.0f, 50.0f, 100.0f, NO_CHANGE, 0,
     0.0f},
    {"sweep_48k_hot_b512", Signal::sweep, 48000.0f, 512, 100.0f, 0.0f, 50.0f, NO_CHANGE, 0, 0.0f},
    {"sweep_44k_tone50to100_b16", Signal::sweep, 44100.0f, 16, 0.0f, 50.0f, 100.0f, 2048, 1,
     100.0f},
    {"noise_44k_hot_b1", Signal::noise, 44100.0f, 1, 100.0f, 0.0f, 50.0f, NO_CHANGE, 0, 0.0f},
    {"noise_48k_defaults_b37", Signal::noise, 48000.0f, 37, 0.0f, 50.0f, 100.0f, NO_CHANGE, 0,
     0.0f},
    {"noise_44k_drive0to80_b16", Signal::noise, 44100.0f, 16, 0.0f, 50.0f, 100.0f, 2048, 0, 80.0f},
    {"noise_48k_volume100to30_b512", Signal::noise, 48000.0f, 512, 0.0f, 50.0f, 100.0f, 2048, 2,
     30.0f},
};
inline constexpr size_t CASE_COUNT = sizeof CASES / sizeof CASES[0];

struct GoldenRow
{
    const char* name;
    uint64_t hash;                    // FNV-1a 64 of the output bit patterns
    uint32_t samples[POSITION_COUNT]; // output bit patterns at POSITIONS
    double rms;                       // sqrt(mean(y^2)), summed in double in sample order
    float peak;                       // max |y|
};

// sin(2 pi t) for t in [0, 1): folded onto [-1/4, 1/4] turns, then the Taylor series to z^23,
// whose truncation error there is below 1e-17.
inline double sin_turns(double t)
{
    double x = t;
    if (t >= 0.75)
    {
        x = t - 1.0;
    }
    else if (t >= 0.25)
    {
        x = 0.5 - t;
    }
    const double z = x * 6.283185307179586;
    const double z2 = z * z;
    double sum = 1.0;
    for (int k = 23; k > 1; k -= 2)
    {
        sum = 1.0 - sum * z2 / static_cast<double>(k * (k - 1));
    }
    return sum * z;
}

// e^x for a small |x| (the sweep's per-sample step): the Taylor series to x^12.
inline double exp_small(double x)
{
    double sum = 1.0;
    for (int k = 12; k > 0; --k)
    {
        sum = 1.0 + sum * x / static_cast<double>(k);
    }
    return sum;
}

inline uint32_t xorshift32(uint32_t& s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

inline std::vector<float> make_input(Signal signal, float host_rate)
{
    std::vector<float> x(LENGTH);
    const double fs = static_cast<double>(host_rate);
    switch (signal)
    {
    case Signal::sine:
    case Signal::sine_dc:
    {
        // The phase is reduced in integers, so it carries no accumulated rounding.
        const uint64_t rate = static_cast<uint64_t>(host_rate);
        const double offset = signal == Signal::sine_dc ? 0.25 : 0.0;
        for (size_t k = 0; k < LENGTH; ++k)
        {
            const uint64_t turns = (static_cast<uint64_t>(k) * 220u) % rate;
            const double t = static_cast<double>(turns) / fs;
            x[k] = static_cast<float>(0.5 * sin_turns(t) + offset);
        }
        break;
    }
    case Signal::sweep:
    {
        const double ln2 = 0.6931471805599453;
        const double ratio = exp_small(10.0 * ln2 / static_cast<double>(LENGTH));
        double freq = 20.0;
        double t = 0.0;
        for (size_t k = 0; k < LENGTH; ++k)
        {
            x[k] = static_cast<float>(0.5 * sin_turns(t));
            t += freq / fs;
            if (t >= 1.0)
            {
                t -= 1.0;
            }
            freq *= ratio;
        }
        break;
    }
    case Signal::noise:
    {
        uint32_t s = 0x9E3779B9u;
        for (size_t k = 0; k < LENGTH; ++k)
        {
            const auto v = std::bit_cast<int32_t>(xorshift32(s));
            x[k] = static_cast<float>(static_cast<double>(v) * 0x1p-32);
        }
        break;
    }
    }
    return x;
}

// Runs the case the way the processor drives the engine: init, the three plain values in index
// order, the host rate, reset, then blocks of c.block samples. A block never crosses
// c.change_at (the block before it is cut short), and the change is applied between blocks.
// Through the given copy of the block frame (by default the one plugin_process runs).
inline std::vector<float> render(const GoldenCase& c, plugin_isa isa = plugin_isa_best())
{
    const std::vector<float> x = make_input(c.signal, c.host_rate);
    std::vector<float> y(LENGTH);
    plugin p{};
    plugin_init(&p);
    plugin_set_parameter(&p, 0, c.drive);
    plugin_set_parameter(&p, 1, c.tone);
    plugin_set_parameter(&p, 2, c.volume);
    plugin_set_sample_rate(&p, c.host_rate);
    plugin_reset(&p);
    size_t i = 0;
    while (i < LENGTH)
    {
        if (i == c.change_at)
        {
            plugin_set_parameter(&p, c.change_index, c.change_value);
        }
        size_t end = i + c.block < LENGTH ? i + c.block : LENGTH;
        if (i < c.change_at && c.change_at < end)
        {
            end = c.change_at;
        }
        const float* in = x.data() + i;
        float* out = y.data() + i;
        plugin_process_isa(&p, &in, &out, end - i, isa);
        i = end;
    }
    return y;
}

inline GoldenRow summarize(const char* name, const std::vector<float>& y)
{
    GoldenRow row{};
    row.name = name;
    uint64_t h = 0xCBF29CE484222325u;
    double sum2 = 0.0;
    float peak = 0.0f;
    for (const float v : y)
    {
        const uint32_t b = std::bit_cast<uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8)
        {
            h ^= (b >> shift) & 0xFFu;
            h *= 0x100000001B3u;
        }
        sum2 += static_cast<double>(v) * static_cast<double>(v);
        const float a = v < 0.0f ? -v : v;
        peak = a > peak ? a : peak;
    }
    row.hash = h;
    for (size_t k = 0; k < POSITION_COUNT; ++k)
    {
        row.samples[k] = std::bit_cast<uint32_t>(y[POSITIONS[k]]);
    }
    row.rms = std::sqrt(sum2 / static_cast<double>(y.size()));
    row.peak = peak;
    return row;
}

} // namespace engine_golden
