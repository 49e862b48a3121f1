// Benchmark input signals: silence, a plucked-string guitar line, and white noise.
//
// Every signal is a pure function of (kind, sample rate, length, seed): its own xorshift
// generator, no libm, no global state. Any tool that times this module or another plug-in can
// fill its buffers with exactly the same samples and compare figures on equal terms. Levels
// are those of a guitar pickup at an interface input: peaks near 0.5 (about -6 dBFS).
//
// - silence: exact zeros.
// - guitar: Karplus-Strong plucked strings (a noise burst circulating in a delay line through a
//   two-tap averaging loss filter: a harmonic tone whose upper partials die first), one pluck
//   every 0.25 s, walking through a fixed riff of open-string and fretted notes from 82 Hz to
//   330 Hz; each pluck rings until the next one replaces it.
// - noise: uniform white noise in [-0.5, 0.5).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

enum class vd_bench_signal
{
    silence,
    guitar,
    noise,
};

inline constexpr vd_bench_signal VD_BENCH_SIGNALS[] = {
    vd_bench_signal::silence, vd_bench_signal::guitar, vd_bench_signal::noise};

inline const char* vd_bench_signal_name(vd_bench_signal kind)
{
    switch (kind)
    {
    case vd_bench_signal::silence:
        return "silence";
    case vd_bench_signal::guitar:
        return "guitar";
    case vd_bench_signal::noise:
        return "noise";
    }
    return "?";
}

// Accepts the names above; returns false (and leaves *kind alone) for anything else.
inline bool vd_bench_signal_from_name(const char* name, vd_bench_signal* kind)
{
    for (vd_bench_signal k : VD_BENCH_SIGNALS)
    {
        if (std::strcmp(name, vd_bench_signal_name(k)) == 0)
        {
            *kind = k;
            return true;
        }
    }
    return false;
}

// xorshift32; the state must not be 0.
inline uint32_t vd_bench_rand(uint32_t* state)
{
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return x;
}

// Uniform in [-0.5, 0.5), 24 random bits.
inline float vd_bench_rand_centered(uint32_t* state)
{
    return static_cast<float>(vd_bench_rand(state) >> 8) * (1.0f / 16777216.0f) - 0.5f;
}

inline constexpr uint32_t VD_BENCH_DEFAULT_SEED = 0x5EED1234u;

// Fills out[0 .. n-1]. sample_rate in Hz (8000 to 384000).
inline void
vd_bench_signal_fill(vd_bench_signal kind, double sample_rate, float* out, size_t n, uint32_t seed)
{
    uint32_t rng = seed != 0u ? seed : VD_BENCH_DEFAULT_SEED;
    switch (kind)
    {
    case vd_bench_signal::silence:
        for (size_t i = 0; i < n; ++i)
        {
            out[i] = 0.0f;
        }
        return;
    case vd_bench_signal::noise:
        for (size_t i = 0; i < n; ++i)
        {
            out[i] = vd_bench_rand_centered(&rng);
        }
        return;
    case vd_bench_signal::guitar:
        break;
    }

    // E2 A2 D3 G3 B3 E4, then fretted notes of a simple riff, in Hz.
    static constexpr double riff[] = {82.41,  110.00, 146.83, 196.00, 246.94, 329.63,
                                      98.00,  123.47, 164.81, 220.00, 130.81, 174.61,
                                      196.00, 146.83, 110.00, 82.41};
    static constexpr size_t riff_len = sizeof riff / sizeof riff[0];
    // Velocity of each pluck (peak level of its burst); the accents of the riff.
    static constexpr float accents[] = {1.0f, 0.6f, 0.8f, 0.6f};
    const size_t pluck_period = static_cast<size_t>(sample_rate * 0.25);
    const size_t max_delay = static_cast<size_t>(sample_rate / 60.0) + 2;
    std::vector<float> line(max_delay, 0.0f);
    size_t delay = 1;
    size_t pos = 0;
    size_t note = 0;
    float loss = 1.0f; // gain per trip round the delay line, besides the averaging

    for (size_t i = 0; i < n; ++i)
    {
        if (i % pluck_period == 0)
        {
            const double f = riff[note % riff_len];
            const float velocity = accents[note % (sizeof accents / sizeof accents[0])];
            ++note;
            delay = static_cast<size_t>(sample_rate / f + 0.5);
            // f trips per second: about 20 dB per second of decay at every pitch.
            loss = static_cast<float>(1.0 - 2.3 / f);
            // A burst of noise smoothed by one averaging pass: a pick, not a click.
            float prev = 0.0f;
            for (size_t k = 0; k < delay; ++k)
            {
                const float r = vd_bench_rand_centered(&rng) * 2.0f * velocity;
                line[k] = 0.5f * (r + prev);
                prev = r;
            }
            pos = 0;
        }
        const size_t next = pos + 1 < delay ? pos + 1 : 0;
        const float y = line[pos];
        line[pos] = loss * 0.5f * (line[pos] + line[next]);
        pos = next;
        out[i] = 0.5f * y;
    }
}
