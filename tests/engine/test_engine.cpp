// Engine tests through its five operations, driven in the processor's order: init, the three
// defaults, the host rate, reset, then blocks. Records are compared as bytes (they start zeroed,
// padding included, and every snapshot is a memcpy), outputs as bit patterns.
#include "bits.h"
#include "engine/plugin.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <vector>

namespace
{

constexpr float kRate = 48000.0f;

struct Settings
{
    float drive = 0.0f;
    float tone = 50.0f;
    float volume = 100.0f;
};

void start(plugin* p, float host_rate = kRate, Settings s = {})
{
    std::memset(p, 0, sizeof *p);
    plugin_init(p);
    plugin_set_parameter(p, 0, s.drive);
    plugin_set_parameter(p, 1, s.tone);
    plugin_set_parameter(p, 2, s.volume);
    plugin_set_sample_rate(p, host_rate);
    plugin_reset(p);
}

void snapshot(plugin* to, const plugin& from)
{
    std::memcpy(to, &from, sizeof from);
}

bool same_bytes(const plugin& a, const plugin& b, size_t length = sizeof(plugin))
{
    return std::memcmp(&a, &b, length) == 0;
}

// Everything that carries over between calls; buf is scratch whose contents depend on where the
// last chunk ended.
constexpr size_t kHistoryBytes = offsetof(plugin, buf);

void run(plugin* p, const float* x, float* y, size_t n)
{
    plugin_process(p, &x, &y, n);
}

std::vector<float> run(plugin* p, const std::vector<float>& x)
{
    std::vector<float> y(x.size());
    run(p, x.data(), y.data(), x.size());
    return y;
}

std::vector<float> noise(size_t n, float amplitude, uint32_t seed = 0x2545F491u)
{
    std::vector<float> x(n);
    for (float& v : x)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        const double u = static_cast<double>(seed) * 0x1p-31 - 1.0;
        v = static_cast<float>(u * static_cast<double>(amplitude));
    }
    return x;
}

std::vector<float> sine(size_t n, double hz, float amplitude, float host_rate = kRate)
{
    std::vector<float> x(n);
    for (size_t k = 0; k < n; ++k)
    {
        const double phase =
            2.0 * std::numbers::pi * hz * static_cast<double>(k) / static_cast<double>(host_rate);
        x[k] = static_cast<float>(static_cast<double>(amplitude) * std::sin(phase));
    }
    return x;
}

float max_abs(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    float m = 0.0f;
    for (size_t k = from; k < x.size() && k < to; ++k)
    {
        m = std::fmax(m, std::fabs(x[k]));
    }
    return m;
}

float max_step(const std::vector<float>& y, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t k = from + 1; k < to; ++k)
    {
        m = std::fmax(m, std::fabs(y[k] - y[k - 1]));
    }
    return m;
}

// What one internal sample of the chain computed, for the probes below.
struct Tap
{
    float h; // clean high-passed signal
    float s; // after the shelf
    float p; // after the peak
    float c; // clipped boost
};

// plugin_process rebuilt from the chain's stage functions, so that the clipper's output can be
// observed. ProbedFrameMatchesTheEngine shows it is the same computation, bit for bit.
void run_probed(plugin* e, const float* x, float* y, size_t n, std::vector<Tap>* taps)
{
    vd_overdrive_coeffs* oc = &e->overdrive_coeffs;
    vd_overdrive_state* os = &e->overdrive_state;
    for (size_t i = 0; i < n; i += PLUGIN_CHUNK)
    {
        const size_t m = n - i < PLUGIN_CHUNK ? n - i : PLUGIN_CHUNK;
        vd_src_int_process(&e->src_up_coeffs, &e->src_up_state, x + i, e->buf, m);
        vd_overdrive_update_control(oc);
        for (size_t j = 0; j < 2 * m; ++j)
        {
            vd_overdrive_update_audio(oc);
            Tap t{};
            const float a = 0.316f * e->buf[j]; // the pad, float pattern 0x3EA1CAC1
            t.h = vd_svf_tick(&oc->hp_coeffs, &os->hp_state, a).hp;
            t.s = vd_hishelf1_tick(&oc->shelf_coeffs, &os->shelf_state, t.h);
            t.p = vd_peak_tick(&oc->peak_coeffs, &os->peak_state, t.s);
            t.c = vd_softclip_tick_comp(&oc->clip_coeffs, &os->clip_state, t.p - t.h);
            const float tone = vd_lp1_tick(&oc->tone_coeffs, &os->tone_state, t.h + t.c);
            e->buf[j] = vd_amp_tick(&oc->volume_coeffs, tone);
            taps->push_back(t);
        }
        vd_src_int_process(&e->src_down_coeffs, &e->src_down_state, e->buf, y + i, 2 * m);
    }
}

// ---------------------------------------------------------------------------------------------
// Parameters

TEST(EngineParameters, MappingAt0_50_100)
{
    struct Case
    {
        size_t index;
        float value;
        float (*field)(const plugin&);
        uint32_t expected_bits;
        const char* what;
    };
    auto peak_gain = [](const plugin& p) { return p.overdrive_coeffs.peak_coeffs.peak_gain; };
    auto cutoff = [](const plugin& p) { return p.overdrive_coeffs.tone_coeffs.cutoff; };
    auto gain = [](const plugin& p) { return p.overdrive_coeffs.volume_coeffs.gain; };
    const Case cases[] = {
        {0, 0.0f, peak_gain, bits_of(1.0f), "Drive 0: 0 dB"},
        {0, 50.0f, peak_gain, bits_of_decimal(3.1608691215515137), "Drive 50: 10 dB"},
        {0, 100.0f, peak_gain, bits_of_decimal(9.994898796081543), "Drive 100: 20 dB"},
        {1, 0.0f, cutoff, bits_of(400.0f), "Tone 0"},
        {1, 50.0f, cutoff, bits_of(975.0f), "Tone 50"},
        {1, 100.0f, cutoff, bits_of(5000.0f), "Tone 100"},
        {2, 0.0f, gain, bits_of(0.0f), "Volume 0"},
        {2, 50.0f, gain, bits_of(0.125f), "Volume 50"},
        {2, 100.0f, gain, bits_of(1.0f), "Volume 100"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        plugin p;
        start(&p);
        plugin_set_parameter(&p, c.index, 70.0f); // so that no row passes on a leftover default
        plugin_set_parameter(&p, c.index, c.value);
        EXPECT_BITS(c.field(p), c.expected_bits);
    }
    // Full Drive lands on the same linear gain as the fixed +20 dB shelf.
    plugin p;
    start(&p, kRate, {100.0f, 50.0f, 100.0f});
    EXPECT_BITS(p.overdrive_coeffs.peak_coeffs.peak_gain,
                bits_of(p.overdrive_coeffs.shelf_coeffs.high_gain));
}

TEST(EngineParameters, ResetPutsEverySettingOnItsTarget)
{
    // The reset jumps every smoothed value to its target and derives the peak's Q and band-pass
    // gain from the Drive gain (9.5 octaves: q = sqrt(2^B G) / (2^B - 1), gain (G - 1) / q).
    struct Case
    {
        Settings settings;
        double q;
        double bp_gain;
        const char* what;
    };
    const Case cases[] = {
        {{0.0f, 50.0f, 100.0f}, 0.0372, 0.0, "defaults"},
        {{50.0f, 0.0f, 50.0f}, 0.0662, 32.65, "Drive 50, Tone 0, Volume 50"},
        {{100.0f, 100.0f, 0.0f}, 0.1177, 76.43, "Drive 100, Tone 100, Volume 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        plugin p;
        start(&p, kRate, c.settings);
        const vd_overdrive_coeffs& oc = p.overdrive_coeffs;
        const vd_mm2_coeffs& mm2 = oc.peak_coeffs.mm2;
        EXPECT_EQ(oc.peak_coeffs.param_changed, 0u);
        EXPECT_NEAR(mm2.svf.Q, c.q, 1e-4);
        EXPECT_BITS(mm2.svf.Q_cur, bits_of(mm2.svf.Q));
        EXPECT_NEAR(mm2.amp_bp.gain, c.bp_gain, 0.01);
        EXPECT_BITS(mm2.amp_bp.gain_state, bits_of(mm2.amp_bp.gain));
        EXPECT_BITS(oc.tone_coeffs.cutoff_cur, bits_of(oc.tone_coeffs.cutoff));
        EXPECT_BITS(oc.volume_coeffs.gain_state, bits_of(oc.volume_coeffs.gain));
    }
    // Drive 0 leaves the band-pass out exactly, so the peak is a pass-through.
    plugin p;
    start(&p);
    EXPECT_BITS(p.overdrive_coeffs.peak_coeffs.mm2.amp_bp.gain, 0u);
}

TEST(EngineParameters, IndexOutOfRangeChangesNothing)
{
    const size_t indices[] = {3, 4, 17, std::numeric_limits<size_t>::max()};
    const float values[] = {0.0f, 50.0f, 100.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
    plugin p;
    start(&p);
    std::vector<float> x = noise(100, 0.5f);
    run(&p, x);
    plugin_set_parameter(&p, 0, 60.0f); // a change still pending must stay pending
    plugin before;
    snapshot(&before, p);
    for (const size_t index : indices)
    {
        for (const float value : values)
        {
            SCOPED_TRACE(testing::Message() << "index " << index << ", value " << value);
            plugin_set_parameter(&p, index, value);
            EXPECT_TRUE(same_bytes(p, before));
        }
    }
}

TEST(EngineParameters, SameDriveTwiceMarksNothing)
{
    for (const float drive : {0.0f, 37.0f, 100.0f})
    {
        SCOPED_TRACE(drive);
        plugin p;
        start(&p);
        plugin_set_parameter(&p, 0, drive);
        std::vector<float> x = noise(64, 0.5f);
        run(&p, x); // the first control update takes up any change
        ASSERT_EQ(p.overdrive_coeffs.peak_coeffs.param_changed, 0u);

        plugin before;
        snapshot(&before, p);
        plugin_set_parameter(&p, 0, drive);
        EXPECT_TRUE(same_bytes(p, before));

        // A different value marks the gain, and the next block turns it into new targets that
        // the band-pass gain then glides toward.
        plugin_set_parameter(&p, 0, drive == 100.0f ? 20.0f : drive + 20.0f);
        EXPECT_EQ(p.overdrive_coeffs.peak_coeffs.param_changed, VD_PEAK_CHANGED_GAIN);
        const vd_amp_coeffs& bp = p.overdrive_coeffs.peak_coeffs.mm2.amp_bp;
        const float old_target = bp.gain;
        const float old_state = bp.gain_state;
        run(&p, x.data(), x.data(), 1);
        EXPECT_EQ(p.overdrive_coeffs.peak_coeffs.param_changed, 0u);
        EXPECT_NE(bits_of(bp.gain), bits_of(old_target));
        EXPECT_NE(bits_of(p.overdrive_coeffs.peak_coeffs.mm2.svf.Q),
                  bits_of(before.overdrive_coeffs.peak_coeffs.mm2.svf.Q));
        // Two 5 ms smoothing steps at 96 kHz close about 0.4 % of the gap.
        const float moved = std::fabs(bp.gain_state - old_state);
        EXPECT_GT(moved, 0.0f);
        EXPECT_LT(moved, 0.01f * std::fabs(bp.gain - old_state)) << "jumped instead of gliding";
    }
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

TEST(EngineLifecycle, ChainRunsAtTwiceTheHostRate)
{
    struct Case
    {
        float host;
        float internal;
    };
    const Case cases[] = {{44100.0f, 88200.0f}, {48000.0f, 96000.0f}, {96000.0f, 192000.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.host);
        plugin p;
        std::memset(&p, 0, sizeof p);
        plugin_init(&p);
        plugin before;
        snapshot(&before, p);
        vd_overdrive_coeffs want;
        std::memcpy(&want, &p.overdrive_coeffs, sizeof want);
        vd_overdrive_set_sample_rate(&want, c.internal);

        plugin_set_sample_rate(&p, c.host);
        EXPECT_EQ(std::memcmp(&p.overdrive_coeffs, &want, sizeof want), 0);
        EXPECT_BITS(p.overdrive_coeffs.hp_coeffs.pi_over_fs, bits_of(VD_PI / c.internal));
        EXPECT_BITS(p.overdrive_coeffs.volume_coeffs.smoother.fs_2pi,
                    bits_of(VD_INV_TWO_PI * c.internal));
        // The converters take no rate; nothing after the chain's coefficients moves.
        const size_t rest = offsetof(plugin, overdrive_state);
        EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&p) + rest,
                              reinterpret_cast<const char*>(&before) + rest, sizeof p - rest),
                  0);
    }
}

TEST(EngineLifecycle, SilenceAfterResetIsExactZero)
{
    struct Case
    {
        float rate;
        Settings settings;
        const char* what;
    };
    const Case cases[] = {
        {44100.0f, {}, "defaults, 44.1 kHz"},
        {48000.0f, {100.0f, 100.0f, 100.0f}, "everything up, 48 kHz"},
        {96000.0f, {50.0f, 0.0f, 50.0f}, "middle, 96 kHz"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        plugin p;
        start(&p, c.rate, c.settings);
        const std::vector<float> zeros(1000, 0.0f);
        std::vector<float> y(zeros.size(), 1.0f);
        for (size_t i = 0; i < zeros.size(); i += 37)
        {
            run(&p, zeros.data() + i, y.data() + i, std::min<size_t>(37, zeros.size() - i));
        }
        for (size_t k = 0; k < y.size(); ++k)
        {
            ASSERT_EQ(bits_of(y[k]), 0u) << "sample " << k;
        }
    }
}

TEST(EngineLifecycle, ReactivationForgetsHistoryButKeepsSettings)
{
    const Settings hot{100.0f, 0.0f, 50.0f};
    const std::vector<float> x = sine(500, 220.0, 0.5f);

    plugin fresh;
    start(&fresh, kRate, hot);
    const std::vector<float> want = run(&fresh, x);

    // Another rate, loud noise, then the processor's activation sequence again.
    plugin p;
    start(&p, 44100.0f, hot);
    run(&p, noise(3000, 2.0f));
    plugin_set_sample_rate(&p, kRate);
    plugin_reset(&p);
    const std::vector<float> zeros(64, 0.0f);
    for (const float v : run(&p, zeros))
    {
        ASSERT_EQ(bits_of(v), 0u);
    }
    plugin_reset(&p);
    const std::vector<float> got = run(&p, x);
    for (size_t k = 0; k < x.size(); ++k)
    {
        ASSERT_EQ(bits_of(got[k]), bits_of(want[k])) << "sample " << k;
    }
}

// ---------------------------------------------------------------------------------------------
// Block frame

TEST(EngineProcess, ZeroLengthChangesNothing)
{
    plugin p;
    start(&p);
    run(&p, noise(40, 0.5f));
    // Pending changes: any control or audio update would show in the record.
    plugin_set_parameter(&p, 0, 80.0f);
    plugin_set_parameter(&p, 1, 10.0f);
    plugin_set_parameter(&p, 2, 30.0f);
    plugin before;
    snapshot(&before, p);

    const uint32_t sentinel = 0x7FC0BEEFu;
    float in[4] = {0.5f, -0.5f, 0.25f, 1.0f};
    float out[4];
    for (float& v : out)
    {
        v = float_of(sentinel);
    }
    run(&p, in, out, 0);
    EXPECT_TRUE(same_bytes(p, before));
    for (const float v : out)
    {
        EXPECT_BITS(v, sentinel);
    }
    run(&p, in, in, 0);
    EXPECT_BITS(in[0], bits_of(0.5f));
    EXPECT_TRUE(same_bytes(p, before));
}

TEST(EngineProcess, AnySplitMatchesOneCall)
{
    struct Case
    {
        std::vector<size_t> calls;
        const char* what;
    };
    std::vector<size_t> ones(64, 1);
    std::vector<size_t> long_mix = {1, 37, 512, 16, 3, 100};
    size_t used = 0;
    for (const size_t n : long_mix)
    {
        used += n;
    }
    long_mix.push_back(4096 - used);
    const Case cases[] = {
        {{16, 16, 16, 16}, "64 as four calls of 16"},
        {{16, 1}, "17 as 16 + 1"},
        {{1, 16}, "17 as 1 + 16"},
        {ones, "64 one-sample calls"},
        {{5, 11, 3, 33, 1, 19, 7}, "odd sizes"},
        {{15, 17, 31, 33}, "around the chunk length"},
        {long_mix, "4096 in mixed calls"},
        {{2048, 2048}, "4096 as two halves"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        size_t n = 0;
        for (const size_t m : c.calls)
        {
            n += m;
        }
        const std::vector<float> x = noise(n, 0.8f);
        // Glides in progress on every controlled stage, so that per-sample smoothing is covered.
        plugin one;
        start(&one);
        plugin_set_parameter(&one, 0, 100.0f);
        plugin_set_parameter(&one, 1, 90.0f);
        plugin_set_parameter(&one, 2, 40.0f);
        plugin split;
        snapshot(&split, one);

        const std::vector<float> want = run(&one, x);
        std::vector<float> got(n);
        size_t i = 0;
        for (const size_t m : c.calls)
        {
            run(&split, x.data() + i, got.data() + i, m);
            i += m;
        }
        for (size_t k = 0; k < n; ++k)
        {
            ASSERT_EQ(bits_of(got[k]), bits_of(want[k])) << "sample " << k;
        }
        EXPECT_TRUE(same_bytes(split, one, kHistoryBytes));
    }
}

TEST(EngineProcess, InPlaceMatchesSeparateBuffers)
{
    for (const size_t n : {size_t{1}, size_t{16}, size_t{17}, size_t{100}, size_t{1000}})
    {
        SCOPED_TRACE(n);
        const std::vector<float> x = noise(n, 0.7f);
        plugin a;
        start(&a, kRate, {70.0f, 30.0f, 100.0f});
        plugin b;
        snapshot(&b, a);
        const std::vector<float> want = run(&a, x);
        std::vector<float> y = x;
        run(&b, y.data(), y.data(), n);
        for (size_t k = 0; k < n; ++k)
        {
            ASSERT_EQ(bits_of(y[k]), bits_of(want[k])) << "sample " << k;
        }
        EXPECT_TRUE(same_bytes(a, b));
    }
}

TEST(EngineProcess, ProbedFrameMatchesTheEngine)
{
    // The probe is only useful if it is the engine's own computation; a drive change between
    // the blocks checks the control update's place in the frame as well.
    plugin a;
    start(&a);
    plugin b;
    snapshot(&b, a);
    const std::vector<float> x = noise(300, 1.0f);
    std::vector<float> got(x.size());
    std::vector<Tap> taps;

    const std::vector<float> want_first(run(&a, std::vector<float>(x.begin(), x.begin() + 100)));
    run_probed(&b, x.data(), got.data(), 100, &taps);
    plugin_set_parameter(&a, 0, 100.0f);
    plugin_set_parameter(&b, 0, 100.0f);
    const std::vector<float> want_second(run(&a, std::vector<float>(x.begin() + 100, x.end())));
    run_probed(&b, x.data() + 100, got.data() + 100, 200, &taps);

    for (size_t k = 0; k < x.size(); ++k)
    {
        const float want = k < 100 ? want_first[k] : want_second[k - 100];
        ASSERT_EQ(bits_of(got[k]), bits_of(want)) << "sample " << k;
    }
    EXPECT_TRUE(same_bytes(a, b));
    ASSERT_EQ(taps.size(), 2 * x.size());
    // While Drive is 0 the peak passes the shelf's output through unchanged.
    for (size_t j = 0; j < 200; ++j)
    {
        ASSERT_EQ(bits_of(taps[j].p), bits_of(taps[j].s)) << "internal sample " << j;
    }
}

// ---------------------------------------------------------------------------------------------
// The chain's behaviour

TEST(EngineChain, ClippedBoostStaysWithinTwoThirds)
{
    // The clipper's output is within +-1 and divided by the gain 1.5. The antiderivative
    // quotient may overshoot by a few parts in 1e4 when two curve inputs are close, hence the
    // margin. Louder input only raises the clean part h.
    constexpr float kBound = 0.6675f;
    struct Case
    {
        bool use_noise;
        float drive;
        const char* what;
    };
    const Case cases[] = {
        {false, 0.0f, "sine, Drive 0"},
        {false, 100.0f, "sine, Drive 100"},
        {true, 0.0f, "noise, Drive 0"},
        {true, 100.0f, "noise, Drive 100"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        float h_at_1 = 0.0f;
        for (const float amplitude : {1.0f, 4.0f, 16.0f})
        {
            SCOPED_TRACE(amplitude);
            const std::vector<float> x =
                c.use_noise ? noise(4800, amplitude) : sine(4800, 220.0, amplitude);
            std::vector<float> y(x.size());
            std::vector<Tap> taps;
            plugin p;
            start(&p, kRate, {c.drive, 100.0f, 100.0f});
            run_probed(&p, x.data(), y.data(), x.size(), &taps);
            float c_max = 0.0f;
            float h_max = 0.0f;
            for (const Tap& t : taps)
            {
                c_max = std::fmax(c_max, std::fabs(t.c));
                h_max = std::fmax(h_max, std::fabs(t.h));
            }
            EXPECT_LE(c_max, kBound);
            if (amplitude == 16.0f)
            {
                EXPECT_GT(c_max, 0.666f) << "the clipper should be driven into its flat part";
            }
            if (amplitude == 1.0f)
            {
                h_at_1 = h_max;
            }
            else
            {
                EXPECT_NEAR(h_max / h_at_1, amplitude, 0.01f * amplitude);
            }
        }
    }
}

TEST(EngineChain, ConstantInputDecaysToZero)
{
    // The 16 Hz high-pass removes a constant before anything else sees it. The decay ends on a
    // float residual near 1e-9 (the filter's registers stop moving once the steps round away),
    // far below any audible level.
    struct Case
    {
        float rate;
        float level;
        float drive;
    };
    const Case cases[] = {
        {44100.0f, 0.5f, 0.0f},
        {48000.0f, -0.8f, 100.0f},
        {48000.0f, 1.0f, 50.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, level " << c.level);
        plugin p;
        start(&p, c.rate, {c.drive, 50.0f, 100.0f});
        const size_t second = static_cast<size_t>(c.rate);
        const std::vector<float> y = run(&p, std::vector<float>(second, c.level));
        EXPECT_GT(max_abs(y, 0, second / 100), 0.05f) << "the step should come through first";
        EXPECT_LT(max_abs(y, second / 2), 1e-7f);
    }
}

TEST(EngineChain, DcOffsetInTheInputVanishes)
{
    // Once the high-pass has settled, a sine riding on an offset gives the output of the bare
    // sine. What is left is rounding: the high-pass integrators (gain about 5e-4 per sample at
    // 16 Hz) round differently around the offset, about 1e-6 (-120 dB) here.
    const std::vector<float> x = sine(24000, 220.0, 0.5f);
    std::vector<float> shifted = x;
    for (float& v : shifted)
    {
        v += 0.25f;
    }
    plugin a;
    start(&a);
    plugin b;
    snapshot(&b, a);
    const std::vector<float> y = run(&a, x);
    const std::vector<float> y_shifted = run(&b, shifted);
    float early = 0.0f; // first 10 ms
    float late = 0.0f;  // after 0.25 s
    for (size_t k = 0; k < x.size(); ++k)
    {
        const float d = std::fabs(y_shifted[k] - y[k]);
        if (k < 480)
        {
            early = std::fmax(early, d);
        }
        if (k >= 12000)
        {
            late = std::fmax(late, d);
        }
    }
    EXPECT_GT(early, 0.05f);
    EXPECT_LT(late, 1e-5f);
}

TEST(EngineChain, VolumeZeroDecaysWithTheSmootherTimeConstant)
{
    // A 100 Hz sine repeats every 480 host samples at 48 kHz, so once the chain is steady the
    // output one period later differs only by the volume gain.
    constexpr size_t kPeriod = 480;
    plugin p;
    start(&p);
    const std::vector<float> x = sine(48000 + 40 * kPeriod, 100.0, 0.5f);
    std::vector<float> y(x.size());
    run(&p, x.data(), y.data(), 48000);

    const double a1 = static_cast<double>(p.overdrive_coeffs.volume_coeffs.smoother.a1_up);
    const double tau = -1.0 / (96000.0 * std::log(a1));
    // Nominally 0.05 s; the fast reciprocal inside the pole makes it slightly shorter.
    EXPECT_LT(tau, 0.05);
    EXPECT_GT(tau, 0.047);

    plugin_set_parameter(&p, 2, 0.0f);
    std::vector<float> gains;
    for (size_t i = 48000; i < x.size(); ++i)
    {
        const float before = p.overdrive_coeffs.volume_coeffs.gain_state;
        run(&p, x.data() + i, y.data() + i, 1);
        const float g = p.overdrive_coeffs.volume_coeffs.gain_state;
        // No sticky snap: it approaches 0 and never lands on it.
        ASSERT_GT(g, 0.0f);
        ASSERT_LT(g, before);
        gains.push_back(g);
    }
    // Two smoothing steps per host sample.
    const double span = static_cast<double>(gains.size() - 1);
    const double per_host_sample =
        std::log(static_cast<double>(gains.back() / gains.front())) / span;
    EXPECT_NEAR(per_host_sample / (2.0 * std::log(a1)), 1.0, 1e-4);

    // The output envelope follows: period-to-period ratio a1^(2 * 480).
    const double want = std::pow(a1, 2.0 * kPeriod);
    for (size_t w = 0; w + 1 < 40; w += 8)
    {
        SCOPED_TRACE(w);
        const size_t from = 48000 + w * kPeriod;
        const double now = static_cast<double>(max_abs(y, from, from + kPeriod));
        const double next = static_cast<double>(max_abs(y, from + kPeriod, from + 2 * kPeriod));
        EXPECT_NEAR(next / now, want, 1e-5);
    }
}

TEST(EngineChain, NegatedInputGivesNegatedOutput)
{
    // Every stage is odd (bias 0) and rounding to nearest commutes with negation, so the output
    // is negated bit for bit. Zeros are the exception: x + (-x) and 0 + (-0) round to +0 both
    // ways, so a zero output is +0 for either sign of the input.
    struct Case
    {
        bool use_noise;
        Settings settings;
        const char* what;
    };
    const Case cases[] = {
        {false, {}, "sine, defaults"},
        {true, {}, "noise, defaults"},
        {true, {100.0f, 0.0f, 50.0f}, "noise, Drive 100, Tone 0, Volume 50"},
        {false, {100.0f, 100.0f, 100.0f}, "sine, everything up"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<float> x = c.use_noise ? noise(3000, 1.0f) : sine(3000, 220.0, 1.0f);
        std::vector<float> minus_x = x;
        for (float& v : minus_x)
        {
            v = -v;
        }
        plugin a;
        start(&a, kRate, c.settings);
        plugin b;
        snapshot(&b, a);
        std::vector<float> y(x.size());
        std::vector<float> y_minus(x.size());
        // With a parameter glide in the middle, in blocks of 64.
        for (size_t i = 0; i < x.size(); i += 64)
        {
            if (i == 1024)
            {
                plugin_set_parameter(&a, 0, 70.0f);
                plugin_set_parameter(&b, 0, 70.0f);
            }
            const size_t m = std::min<size_t>(64, x.size() - i);
            run(&a, x.data() + i, y.data() + i, m);
            run(&b, minus_x.data() + i, y_minus.data() + i, m);
        }
        size_t zeros = 0;
        for (size_t k = 0; k < x.size(); ++k)
        {
            if (y[k] == 0.0f)
            {
                ++zeros;
                ASSERT_EQ(bits_of(y[k]), 0u) << "sample " << k;
                ASSERT_EQ(bits_of(y_minus[k]), 0u) << "sample " << k;
                continue;
            }
            ASSERT_EQ(bits_of(y_minus[k]), bits_of(-y[k])) << "sample " << k;
        }
        // A sine starting at 0 gives a zero first output; noise gives none.
        EXPECT_LE(zeros, 1u);
    }
}

TEST(EngineChain, ParameterChangesGlide)
{
    // A change between blocks starts from the old setting and arrives at the new one: right after
    // it the output is close to an engine that kept the old setting, long after it close to a
    // copy whose smoothed values were made to jump onto the new targets. The output's step from
    // sample to sample stays within what the steady signal itself shows.
    struct Case
    {
        size_t index;
        float from;
        float to;
        size_t settle; // host samples after which the glide is over
        const char* what;
    };
    const Case cases[] = {
        {0, 0.0f, 100.0f, 4800, "Drive 0 -> 100"},   {0, 100.0f, 0.0f, 4800, "Drive 100 -> 0"},
        {1, 0.0f, 100.0f, 4800, "Tone 0 -> 100"},    {2, 100.0f, 0.0f, 24000, "Volume 100 -> 0"},
        {2, 0.0f, 100.0f, 24000, "Volume 0 -> 100"},
    };
    constexpr size_t kLead = 4096; // near a trough of the 220 Hz sine, where a jump shows most
    constexpr size_t kStart = 12;  // 0.25 ms: a jump has come through the filters by then
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Settings s;
        float* const field[] = {&s.drive, &s.tone, &s.volume};
        *field[c.index] = c.from;
        const std::vector<float> x = sine(kLead + c.settle + 4800, 220.0, 0.5f);
        plugin p;
        start(&p, kRate, s);
        std::vector<float> y(x.size());
        run(&p, x.data(), y.data(), kLead);

        plugin stay;
        snapshot(&stay, p);
        plugin jump;
        snapshot(&jump, p);
        plugin_set_parameter(&p, c.index, c.to);
        plugin_set_parameter(&jump, c.index, c.to);
        vd_overdrive_reset_coeffs(&jump.overdrive_coeffs);

        const size_t rest = x.size() - kLead;
        run(&p, x.data() + kLead, y.data() + kLead, rest);
        std::vector<float> y_stay(rest);
        std::vector<float> y_jump(rest);
        run(&stay, x.data() + kLead, y_stay.data(), rest);
        run(&jump, x.data() + kLead, y_jump.data(), rest);

        float jump_size = 0.0f;
        float glide_size = 0.0f;
        for (size_t k = 0; k < kStart; ++k)
        {
            jump_size = std::fmax(jump_size, std::fabs(y_jump[k] - y_stay[k]));
            glide_size = std::fmax(glide_size, std::fabs(y[kLead + k] - y_stay[k]));
        }
        ASSERT_GT(jump_size, 0.01f) << "the change should matter at this point";
        EXPECT_LT(glide_size, 0.25f * jump_size) << "starts at the old";
        float late = 0.0f;
        for (size_t k = c.settle; k < rest; ++k)
        {
            late = std::fmax(late, std::fabs(y[kLead + k] - y_jump[k]));
        }
        EXPECT_LT(late, 0.01f * max_abs(y_jump)) << "arrives at the new";

        const float steady =
            std::fmax(max_step(y, kLead - 960, kLead), max_step(y, y.size() - 960, y.size()));
        // A jump of Tone or Volume steps four times higher or more; Drive's shows only above.
        EXPECT_LE(max_step(y, kLead - 1, y.size()), 1.25f * steady);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Host rates

namespace
{

// The chain's state-variable filters, as their tick computes them with constant coefficients
// (g = int_gain, F = bp_fb, S = hp_scale): with s1 = g hp' + bp' and s2 = g bp' + lp' (the primes
// mark the previous sample) and no input, hp = -S (F s1 + s2), and the next s1 and s2 are
// s1 + 2 g hp and s2 + 2 g bp. The spectral radius of that 2 x 2 recurrence, in long double from
// the float coefficients.
double svf_pole_radius(const vd_svf_coeffs& c)
{
    const auto g = static_cast<long double>(c.int_gain);
    const auto F = static_cast<long double>(c.bp_fb);
    const auto S = static_cast<long double>(c.hp_scale);
    const long double a = 1.0L - 2.0L * g * S * F;
    const long double b = -2.0L * g * S;
    const long double d = 2.0L * g * (1.0L - g * S * F);
    const long double e = 1.0L - 2.0L * g * g * S;
    const long double trace = a + e;
    const long double det = a * e - b * d;
    const long double disc = trace * trace - 4.0L * det;
    if (disc < 0.0L)
    {
        return static_cast<double>(std::sqrt(det));
    }
    const long double root = std::sqrt(disc);
    return static_cast<double>(
        std::max(std::fabs((trace + root) / 2.0L), std::fabs((trace - root) / 2.0L)));
}

// 1 - g S F: how far the filter's pole nearest z = -1 keeps inside the unit circle (a quarter of
// the characteristic polynomial at -1), in units of 2^-24.
double svf_margin_units(const vd_svf_coeffs& c)
{
    const double gsf = static_cast<double>(c.int_gain) * static_cast<double>(c.hp_scale) *
                       static_cast<double>(c.bp_fb);
    return (1.0 - gsf) * 0x1p24;
}

// The one-pole low-pass's tick with no input: v = -y' x_gain - v' z_gain, y = -v inv_cutoff; a
// rank-one recurrence whose pole is inv_cutoff x_gain - z_gain.
double lp1_pole(const vd_lp1_coeffs& c)
{
    return static_cast<double>(c.inv_cutoff) * static_cast<double>(c.x_gain) -
           static_cast<double>(c.z_gain);
}

} // namespace

// The lowest rate the engine takes (vd_overdrive.h): at a host rate of 160 Hz the 500 Hz peak's
// integrator gain g has grown far past the prewarp clamp, and the bound keeps 1 / (g F) at its
// largest damping (Drive 0) at 2^-20 or more; just below, it is less, so 160 Hz is the round
// number above where the margin ends. At that rate, every damping that the peak's Q glide can
// pass through (Drive 0 to 100) keeps the pole nearest -1 at least 13 units of 2^-24 inside
// the unit circle, which holds because vd_fast_recip overshoots 1/x by at most 1.4 units (every
// mantissa checked). From the bound up, a sweep of host rates finds every filter stable at the
// corners of Drive and Tone, and every coefficient finite and normal.
TEST(EngineRates, LowestRateKeepsEveryFilterClearOfTheUnitCircle)
{
    const float lowest = VD_OVERDRIVE_MIN_RATE / 2.0f;
    EXPECT_EQ(lowest, 160.0f);
    const auto inverse_margin = [](float host_rate)
    {
        plugin p;
        start(&p, host_rate, {0.0f, 50.0f, 100.0f});
        const vd_svf_coeffs& c = p.overdrive_coeffs.peak_coeffs.mm2.svf;
        return static_cast<double>(c.int_gain) * static_cast<double>(c.bp_fb);
    };
    EXPECT_LE(inverse_margin(lowest), 0x1p20);
    EXPECT_GT(inverse_margin(157.0f), 0x1p20);

    // A plain comparison: aarch64 g++ 12 fails to compile an fmax reduction of this loop.
    double overshoot = 0.0;
    for (uint32_t m = 0; m < (1u << 23); ++m)
    {
        const float x = float_of(0x3F800000u | m);
        const double o = static_cast<double>(x) * static_cast<double>(vd_fast_recip(x)) - 1.0;
        overshoot = o > overshoot ? o : overshoot;
    }
    EXPECT_LT(overshoot * 0x1p24, 1.4);

    // Every Q between the peak's Q at Drive 100 and at Drive 0, 8 bit patterns apart.
    plugin at;
    start(&at, lowest, {0.0f, 50.0f, 100.0f});
    plugin up;
    start(&up, lowest, {100.0f, 50.0f, 100.0f});
    vd_svf_coeffs c = at.overdrive_coeffs.peak_coeffs.mm2.svf;
    const uint32_t q_low = bits_of(c.Q);
    const uint32_t q_high = bits_of(up.overdrive_coeffs.peak_coeffs.mm2.svf.Q);
    ASSERT_LT(q_low, q_high);
    double least = std::numeric_limits<double>::infinity();
    for (uint32_t q = q_low; q <= q_high; q += 8)
    {
        vd_svf_set_Q(&c, float_of(q));
        vd_svf_reset_coeffs(&c);
        least = std::fmin(least, svf_margin_units(c));
    }
    EXPECT_GE(least, 13.0);

    // Host rates from the bound to 10 kHz, 4096 bit patterns apart.
    for (uint32_t r = bits_of(lowest); r <= bits_of(10000.0f); r += 4096)
    {
        for (const Settings s : {Settings{0.0f, 0.0f, 100.0f}, Settings{100.0f, 100.0f, 100.0f}})
        {
            plugin p;
            start(&p, float_of(r), s);
            const vd_overdrive_coeffs& oc = p.overdrive_coeffs;
            SCOPED_TRACE(testing::Message() << float_of(r) << " Hz, Drive " << s.drive);
            ASSERT_GE(svf_margin_units(oc.peak_coeffs.mm2.svf), 13.0);
            ASSERT_LT(svf_pole_radius(oc.peak_coeffs.mm2.svf), 1.0 - 1e-5);
            ASSERT_LT(svf_pole_radius(oc.hp_coeffs), 1.0 - 1e-3);
            ASSERT_LT(std::fabs(lp1_pole(oc.tone_coeffs)), 1.0 - 1e-3);
            ASSERT_LT(std::fabs(lp1_pole(oc.shelf_coeffs.lp)), 1.0 - 1e-3);
            const float coefficients[] = {
                oc.hp_coeffs.int_gain,           oc.hp_coeffs.bp_fb,
                oc.hp_coeffs.hp_scale,           oc.peak_coeffs.mm2.svf.int_gain,
                oc.peak_coeffs.mm2.svf.bp_fb,    oc.peak_coeffs.mm2.svf.hp_scale,
                oc.tone_coeffs.x_gain,           oc.tone_coeffs.z_gain,
                oc.tone_coeffs.inv_cutoff,       oc.shelf_coeffs.lp.x_gain,
                oc.shelf_coeffs.lp.z_gain,       oc.shelf_coeffs.lp.inv_cutoff,
                oc.volume_coeffs.smoother.a1_up, oc.tone_coeffs.smoother.a1_up};
            for (const float v : coefficients)
            {
                ASSERT_TRUE(std::isnormal(v)) << describe(v);
            }
        }
    }
}

// Low host rates, at the corners of the three settings: refused below the bound; above it, a
// silent input gives exact silence, a full-scale burst gives finite output within the chain's
// bounds (the fast frame giving the reference frame's bits), and after the burst the output falls
// below -120 dBFS within 0.3 s and stays there.
TEST(EngineRates, LowRatesAreRefusedBelowTheBoundAndRecoverAboveIt)
{
    struct Case
    {
        double rate;
        bool accepted;
    };
    const Case cases[] = {
        {1.0, false},      {100.0, false}, {159.99, false}, {160.0, true},  {1000.0, true},
        {1234.5678, true}, {4000.0, true}, {5010.0, true},  {8000.0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(plugin_host_rate_supported(c.rate), c.accepted);
        if (!c.accepted)
        {
            continue;
        }
        const auto rate = static_cast<float>(c.rate);
        const auto samples = [&](double seconds)
        { return static_cast<size_t>(std::ceil(seconds * c.rate)); };
        const size_t quiet = samples(0.25);
        const size_t burst = samples(0.25);
        const size_t settle = samples(0.3);
        std::vector<float> x(quiet + burst + settle + samples(0.5), 0.0f);
        const std::vector<float> loud = noise(burst, 1.0f);
        std::copy(loud.begin(), loud.end(), x.begin() + static_cast<std::ptrdiff_t>(quiet));
        for (size_t k = quiet; k < quiet + burst; k += 3)
        {
            x[k] = x[k] < 0.0f ? -1.0f : 1.0f; // full scale
        }
        for (int corner = 0; corner < 8; ++corner)
        {
            const Settings s{(corner & 1) != 0 ? 100.0f : 0.0f, (corner & 2) != 0 ? 100.0f : 0.0f,
                             (corner & 4) != 0 ? 100.0f : 0.0f};
            SCOPED_TRACE(testing::Message()
                         << "Drive " << s.drive << ", Tone " << s.tone << ", Volume " << s.volume);
            plugin p;
            start(&p, rate, s);
            plugin reference;
            snapshot(&reference, p);
            std::vector<float> y(x.size());
            std::vector<float> want(x.size());
            for (size_t i = 0; i < x.size(); i += 256)
            {
                const size_t n = std::min<size_t>(256, x.size() - i);
                run(&p, x.data() + i, y.data() + i, n);
                const float* in = x.data() + i;
                float* out = want.data() + i;
                plugin_process_reference(&reference, &in, &out, n);
            }
            for (size_t k = 0; k < y.size(); ++k)
            {
                ASSERT_TRUE(std::isfinite(y[k])) << "sample " << k;
                ASSERT_EQ(bits_of(y[k]), bits_of(want[k])) << "sample " << k;
            }
            EXPECT_EQ(max_abs(y, 0, quiet), 0.0f);
            EXPECT_LE(max_abs(y), 2.0f);
            if (s.volume > 0.0f)
            {
                EXPECT_GT(max_abs(y, quiet, quiet + burst), 0.1f);
            }
            EXPECT_LT(max_abs(y, quiet + burst + settle), 1e-6f);
        }
    }
}
