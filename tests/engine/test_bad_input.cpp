// What the engine does with bad input (engine/plugin_input.h), through every copy of the block
// frame this processor runs: samples that are not finite enter the chain as 0, finite ones
// beyond the limit as the limit, a block whose signal registers end up not finite comes out as
// silence and the registers start again; everything else gives the bits it gave before, which
// the raw reference frame (plugin_process_reference, which applies no rule) stands for.
#include "bits.h"
#include "engine/plugin.h"
#include "engine/plugin_input.h"
#include "host/fp_control.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace
{

constexpr float kRate = 48000.0f;
constexpr size_t kBlock = 256;
constexpr size_t kQuarterSecond = 12000; // at 48 kHz
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kLimit = PLUGIN_INPUT_LIMIT;
const float kAboveLimit = std::nextafter(kLimit, kInf);

struct Settings
{
    float drive;
    float tone;
    float volume;
};
constexpr Settings kDefaults = {0.0f, 50.0f, 100.0f};
constexpr Settings kHottest = {100.0f, 100.0f, 100.0f};

void start(plugin* p, float rate, Settings s)
{
    std::memset(p, 0, sizeof *p);
    plugin_init(p);
    plugin_set_parameter(p, 0, s.drive);
    plugin_set_parameter(p, 1, s.tone);
    plugin_set_parameter(p, 2, s.volume);
    plugin_set_sample_rate(p, rate);
    plugin_reset(p);
}

// Every copy of the frame that this build has and this processor runs.
std::vector<plugin_isa> copies()
{
    std::vector<plugin_isa> out;
    for (int i = 0; i < PLUGIN_ISA_COUNT; ++i)
    {
        if (plugin_isa_available(static_cast<plugin_isa>(i)))
        {
            out.push_back(static_cast<plugin_isa>(i));
        }
    }
    return out;
}

const char* name_of(plugin_isa isa)
{
    return plugin_isa_name(isa);
}

// The reference frame with no rule, standing in for "what the engine gave before".
constexpr int kRaw = -1;

// x through a fresh engine in blocks: with the given copy of the frame, or raw.
std::vector<float> render(const std::vector<float>& x,
                          Settings s,
                          int isa,
                          float rate = kRate,
                          size_t block = kBlock,
                          plugin* record = nullptr)
{
    plugin local;
    plugin* p = record != nullptr ? record : &local;
    start(p, rate, s);
    std::vector<float> y(x.size());
    for (size_t i = 0; i < x.size(); i += block)
    {
        const size_t m = x.size() - i < block ? x.size() - i : block;
        const float* in = x.data() + i;
        float* out = y.data() + i;
        if (isa == kRaw)
        {
            plugin_process_reference(p, &in, &out, m);
        }
        else
        {
            plugin_process_isa(p, &in, &out, m, static_cast<plugin_isa>(isa));
        }
    }
    return y;
}

std::vector<float> sine(size_t n, double hz, float amplitude, float rate = kRate)
{
    std::vector<float> x(n);
    for (size_t k = 0; k < n; ++k)
    {
        const double phase =
            2.0 * std::numbers::pi * hz * static_cast<double>(k) / static_cast<double>(rate);
        x[k] = static_cast<float>(static_cast<double>(amplitude) * std::sin(phase));
    }
    return x;
}

uint32_t hash(uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    return v ^ (v >> 16);
}

std::vector<float> noise(size_t n, float amplitude, uint32_t seed)
{
    std::vector<float> x(n);
    for (size_t k = 0; k < n; ++k)
    {
        const double u = static_cast<double>(hash(seed + static_cast<uint32_t>(k))) * 0x1p-31 - 1.0;
        x[k] = static_cast<float>(u * static_cast<double>(amplitude));
    }
    return x;
}

// What the chain is meant to take for a sample: the rule, written out independently.
float cleaned(float v)
{
    if (!std::isfinite(v))
    {
        return 0.0f;
    }
    if (std::fabs(v) > kLimit)
    {
        return std::copysign(kLimit, v);
    }
    return v;
}

std::vector<float> cleaned(std::vector<float> x)
{
    for (float& v : x)
    {
        v = cleaned(v);
    }
    return x;
}

size_t first_not_finite(const std::vector<float>& y)
{
    for (size_t k = 0; k < y.size(); ++k)
    {
        if (!std::isfinite(y[k]))
        {
            return k;
        }
    }
    return y.size();
}

size_t first_difference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t k = 0; k < a.size(); ++k)
    {
        if (bits_of(a[k]) != bits_of(b[k]))
        {
            return k;
        }
    }
    return a.size();
}

double rms_difference(const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
    double sum = 0.0;
    for (size_t k = from; k < a.size(); ++k)
    {
        const double d = static_cast<double>(a[k]) - static_cast<double>(b[k]);
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<double>(a.size() - from));
}

bool registers_finite(const plugin& p)
{
    const vd_overdrive_state& s = p.overdrive_state;
    const float values[] = {
        s.hp_state.hp_z1,           s.hp_state.lp_z1,           s.hp_state.bp_z1,
        s.shelf_state.lp.y_z1,      s.shelf_state.lp.v_z1,      s.peak_state.mm2.svf.hp_z1,
        s.peak_state.mm2.svf.lp_z1, s.peak_state.mm2.svf.bp_z1, s.clip_state.x_z1,
        s.clip_state.F_z1,          s.tone_state.y_z1,          s.tone_state.v_z1,
        p.src_up_state.z1,          p.src_up_state.z2,          p.src_up_state.z3,
        p.src_up_state.z4,          p.src_down_state.z1,        p.src_down_state.z2,
        p.src_down_state.z3,        p.src_down_state.z4};
    for (const float v : values)
    {
        if (!std::isfinite(v))
        {
            return false;
        }
    }
    return true;
}

// The boost p - h that the clipper sees (times its gain 1.5), per internal sample, for a host
// impulse of 1 at sample 0: the chain's own stages, from a freshly reset record.
std::vector<float> boost_response(float rate, float drive, size_t host_samples)
{
    plugin e;
    start(&e, rate, {drive, 100.0f, 100.0f});
    vd_overdrive_coeffs* oc = &e.overdrive_coeffs;
    vd_overdrive_state* os = &e.overdrive_state;
    std::vector<float> g;
    g.reserve(2 * host_samples);
    for (size_t k = 0; k < host_samples; ++k)
    {
        const float x = k == 0 ? 1.0f : 0.0f;
        float up[2];
        vd_src_int_process(&e.src_up_coeffs, &e.src_up_state, &x, up, 1);
        for (const float v : up)
        {
            const float h = vd_svf_tick(&oc->hp_coeffs, &os->hp_state, VD_OVERDRIVE_PAD * v).hp;
            const float s = vd_hishelf1_tick(&oc->shelf_coeffs, &os->shelf_state, h);
            const float p = vd_peak_tick(&oc->peak_coeffs, &os->peak_state, s);
            g.push_back(p - h);
        }
    }
    return g;
}

double sum_of_magnitudes(const std::vector<float>& g)
{
    double sum = 0.0;
    for (const float v : g)
    {
        sum += std::fabs(static_cast<double>(v));
    }
    return sum;
}

// The inner piece of the clipper's antiderivative (vd_softclip_curve_integral), which the
// clipper evaluates for every input before it selects the outer piece beyond the knee.
float antiderivative_inner(float u)
{
    const float a = std::fabs(u);
    return (((0.0030451831f * a) - 0.09167438f) * a + 0.5f) * (a * a);
}

// ---------------------------------------------------------------------------------------------
// The limit

TEST(BadInputLimit, BoostGainLeavesTheClipperFiniteUpToTheLimitAndNoFurther)
{
    // The largest |u| at which the antiderivative's inner piece is still finite.
    uint32_t lo = bits_of(1.0f);
    uint32_t hi = bits_of(std::numeric_limits<float>::max());
    while (hi - lo > 1)
    {
        const uint32_t mid = lo + (hi - lo) / 2;
        (std::isfinite(antiderivative_inner(float_of(mid))) ? lo : hi) = mid;
    }
    const double u_max = static_cast<double>(float_of(lo));
    EXPECT_NEAR(u_max, 1.828e10, 0.001e10);

    // The boost's gain on any signal: the sum of the magnitudes of its impulse response (half a
    // second, and at least 4000 host samples, holds all of it above float resolution, the 16 Hz
    // high-pass included).
    double worst = 0.0;
    const float rates[] = {160.0f,    1000.0f,   1234.5678f, 4000.0f,   8000.0f,
                           11025.0f,  16000.0f,  22050.0f,   32000.0f,  44100.0f,
                           48000.0f,  88200.0f,  96000.0f,   176400.0f, 192000.0f,
                           352800.0f, 384000.0f, 705600.0f,  768000.0f};
    for (const float rate : rates)
    {
        for (int drive = 0; drive <= 100; drive += 20)
        {
            const double gain = 1.5 * sum_of_magnitudes(boost_response(
                                          rate, static_cast<float>(drive),
                                          static_cast<size_t>(std::fmax(rate / 2.0f, 4000.0f))));
            SCOPED_TRACE(testing::Message() << rate << " Hz, Drive " << drive);
            EXPECT_LT(gain * static_cast<double>(kLimit), u_max);
            worst = std::fmax(worst, gain);
        }
    }
    // The limit is the largest round level: a quarter more would overflow at the worst setting.
    EXPECT_GT(worst * 1.25 * static_cast<double>(kLimit), u_max) << "worst gain " << worst;
    EXPECT_GT(kLimit, 1e6f);
}

TEST(BadInputLimit, WorstSignalAtTheLimitPassesAsItIsAndAboveItIsClamped)
{
    // At Drive, Tone and Volume 100: the input whose signs line up with the boost's impulse
    // response, so that the clipper's input reaches its largest magnitude, at internal sample
    // 2 * kPeakAt. At the limit the engine gives the raw reference frame's bits and every
    // register stays finite; any level above it, from the next float on, gives the same bits.
    // (The next float above the limit already rounds onto the limit's path at the upsampler's
    // first product, so only the louder levels show the clamp at work.)
    constexpr size_t kPeakAt = 3000;
    constexpr size_t kLength = 4096;
    const float above[] = {kAboveLimit, 1.5f * kLimit, 1e10f, 1e20f,
                           std::numeric_limits<float>::max()};
    for (const float rate : {48000.0f, 11025.0f})
    {
        SCOPED_TRACE(rate);
        const std::vector<float> g = boost_response(rate, 100.0f, kPeakAt + 1);
        for (const float sign : {1.0f, -1.0f})
        {
            SCOPED_TRACE(sign);
            std::vector<float> signs(kLength, 0.0f);
            for (size_t k = 0; k <= kPeakAt; ++k)
            {
                signs[k] = g[2 * (kPeakAt - k)] < 0.0f ? -sign : sign;
            }
            std::vector<float> at = signs;
            for (float& v : at)
            {
                v *= kLimit;
            }
            const std::vector<float> raw = render(at, kHottest, kRaw, rate);
            ASSERT_EQ(first_not_finite(raw), raw.size());
            for (const plugin_isa isa : copies())
            {
                SCOPED_TRACE(name_of(isa));
                plugin p;
                const std::vector<float> y = render(at, kHottest, isa, rate, kBlock, &p);
                EXPECT_EQ(first_difference(y, raw), y.size());
                EXPECT_TRUE(registers_finite(p));
                for (const float level : above)
                {
                    SCOPED_TRACE(describe(level));
                    std::vector<float> louder = signs;
                    for (float& v : louder)
                    {
                        v *= level;
                    }
                    EXPECT_EQ(first_difference(render(louder, kHottest, isa, rate), raw), y.size());
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The cases of bad input

// A 220 Hz sine at 0.3, 48 kHz, blocks of 256; samples from..from+count-1 replaced by
// value(k, clean sample), then half a second of the clean sine.
struct BadCase
{
    const char* what;
    size_t from;
    size_t count;
    float (*value)(size_t k, float clean);
    bool flush; // run with flush-to-zero and denormals-are-zero, as the VST 3 processor does
};

float subnormal_pattern(size_t k, float)
{
    const uint32_t h = hash(static_cast<uint32_t>(k));
    return float_of((h & 0x80000000u) | ((h & 0x007FFFFFu) | 1u));
}

const BadCase kBadCases[] = {
    {"one NaN", 1000, 1, [](size_t, float) { return kNaN; }, false},
    {"one +inf", 1000, 1, [](size_t, float) { return kInf; }, false},
    {"one -inf", 1000, 1, [](size_t, float) { return -kInf; }, false},
    {"one 1e37", 1000, 1, [](size_t, float) { return 1e37f; }, false},
    {"one -1e37", 1000, 1, [](size_t, float) { return -1e37f; }, false},
    {"one 3.4e38", 1000, 1, [](size_t, float) { return 3.4e38f; }, false},
    {"one -3.4e38", 1000, 1, [](size_t, float) { return -3.4e38f; }, false},
    {"one largest float", 1000, 1, [](size_t, float) { return std::numeric_limits<float>::max(); },
     false},
    {"a whole block of NaN", 1024, 256, [](size_t, float) { return kNaN; }, false},
    {"NaN in every other sample", 1024, 512, [](size_t k, float c) { return k % 2 ? kNaN : c; },
     false},
    {"alternating +-3.4e38", 1024, 256, [](size_t k, float) { return k % 2 ? -3.4e38f : 3.4e38f; },
     false},
    {"subnormal patterns", 1024, 512, subnormal_pattern, false},
    {"subnormal patterns, denormals flushed", 1024, 512, subnormal_pattern, true},
    {"one NaN, denormals flushed", 1000, 1, [](size_t, float) { return kNaN; }, true},
    {"one sample at +L", 1000, 1, [](size_t, float) { return kLimit; }, false},
    {"one sample at -L", 1000, 1, [](size_t, float) { return -kLimit; }, false},
    {"one sample just above +L", 1000, 1, [](size_t, float) { return kAboveLimit; }, false},
    {"one sample just below -L", 1000, 1, [](size_t, float) { return -kAboveLimit; }, false},
};

class BadInput : public testing::TestWithParam<BadCase>
{
  protected:
    // Both renders under the same floating-point modes.
    std::vector<float> run(const std::vector<float>& x, Settings s, int isa) const
    {
        if (GetParam().flush)
        {
            const fpFlushScope flush;
            return render(x, s, isa);
        }
        return render(x, s, isa);
    }
};

TEST_P(BadInput, OutputIsFiniteIsTheCleanedInputsAndRecovers)
{
    const BadCase& c = GetParam();
    const size_t end = c.from + c.count;
    const std::vector<float> clean = sine(end + 2 * kQuarterSecond, 220.0, 0.3f);
    std::vector<float> bad = clean;
    for (size_t k = c.from; k < end; ++k)
    {
        bad[k] = c.value(k, clean[k]);
    }
    for (const Settings s : {kDefaults, kHottest})
    {
        SCOPED_TRACE(testing::Message() << "Drive " << s.drive << ", Tone " << s.tone);
        // What the engine gave before for the cleaned input, and for the clean one.
        const std::vector<float> want = run(cleaned(bad), s, kRaw);
        const std::vector<float> clean_out = run(clean, s, kRaw);
        for (const plugin_isa isa : copies())
        {
            SCOPED_TRACE(name_of(isa));
            const std::vector<float> y = run(bad, s, isa);
            EXPECT_EQ(first_not_finite(y), y.size());
            EXPECT_EQ(first_difference(y, want), y.size());
            // Within half a second of the last bad sample the output is the clean render's.
            EXPECT_LT(rms_difference(y, clean_out, end + kQuarterSecond), 1e-4);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         BadInput,
                         testing::ValuesIn(kBadCases),
                         [](const testing::TestParamInfo<BadCase>& param_info)
                         {
                             std::string name;
                             for (const char* s = param_info.param.what; *s != '\0'; ++s)
                             {
                                 const char ch = *s;
                                 if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                                     (ch >= '0' && ch <= '9'))
                                 {
                                     name += ch;
                                 }
                                 else
                                 {
                                     name += ch == '+' ? "plus" : ch == '-' ? "minus" : "_";
                                 }
                             }
                             return name;
                         });

TEST(BadInputFrame, EveryBlockLengthAndRateGivesTheCleanedInputsBits)
{
    // Loud noise sprinkled with every kind of bad sample, in blocks that are shorter than the
    // frame's delay, cross the chunk and span boundaries, or hold many spans; Drive gliding.
    const float specials[] = {kNaN, -kNaN, kInf, -kInf, 1e37f, -3.4e38f, kAboveLimit, 1e9f};
    for (const float rate : {8000.0f, 44100.0f, 96000.0f, 384000.0f})
    {
        std::vector<float> x = noise(9000, 2.0f, static_cast<uint32_t>(rate));
        for (size_t k = 37; k < x.size(); k += 97 + k % 31)
        {
            x[k] = specials[k % std::size(specials)];
        }
        for (const size_t block : {1u, 4u, 5u, 17u, 255u, 256u, 257u, 1000u, 4096u})
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << block);
            const std::vector<float> want =
                render(cleaned(x), {60.0f, 30.0f, 80.0f}, kRaw, rate, block);
            for (const plugin_isa isa : copies())
            {
                SCOPED_TRACE(name_of(isa));
                const std::vector<float> y = render(x, {60.0f, 30.0f, 80.0f}, isa, rate, block);
                EXPECT_EQ(first_difference(y, want), y.size());
            }
        }
    }
}

TEST(BadInputFrame, InPlaceMatchesSeparateBuffers)
{
    std::vector<float> x = noise(1500, 1.0f, 7u);
    x[3] = kNaN;
    x[700] = 1e30f;
    x[1400] = -kInf;
    for (const plugin_isa isa : copies())
    {
        SCOPED_TRACE(name_of(isa));
        plugin a;
        start(&a, kRate, kHottest);
        plugin b;
        std::memcpy(&b, &a, sizeof a);
        std::vector<float> separate(x.size());
        std::vector<float> in_place = x;
        const float* in = x.data();
        float* out = separate.data();
        plugin_process_isa(&a, &in, &out, x.size(), isa);
        in = in_place.data();
        out = in_place.data();
        plugin_process_isa(&b, &in, &out, x.size(), isa);
        EXPECT_EQ(first_difference(in_place, separate), x.size());
    }
}

// ---------------------------------------------------------------------------------------------
// A register that is not finite

TEST(BadInputReset, RegisterNotFiniteSilencesTheBlockAndStartsTheSignalAgain)
{
    struct Case
    {
        const char* what;
        float* (*where)(plugin& p);
        float value;
    };
    const Case cases[] = {
        {"high-pass band-pass NaN", [](plugin& p) { return &p.overdrive_state.hp_state.bp_z1; },
         kNaN},
        {"shelf low-pass +inf", [](plugin& p) { return &p.overdrive_state.shelf_state.lp.y_z1; },
         kInf},
        {"peak low-pass -inf",
         [](plugin& p) { return &p.overdrive_state.peak_state.mm2.svf.lp_z1; }, -kInf},
        {"clipper antiderivative NaN", [](plugin& p) { return &p.overdrive_state.clip_state.F_z1; },
         kNaN},
        {"tone integrator NaN", [](plugin& p) { return &p.overdrive_state.tone_state.v_z1; }, kNaN},
        {"upsampler +inf", [](plugin& p) { return &p.src_up_state.z3; }, kInf},
        {"downsampler NaN", [](plugin& p) { return &p.src_down_state.z4; }, kNaN},
    };
    const std::vector<float> x = noise(3 * kBlock, 0.8f, 99u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const plugin_isa isa : copies())
        {
            SCOPED_TRACE(name_of(isa));
            // One block, then Drive and Volume start to glide, and the register is spoilt.
            plugin p;
            start(&p, kRate, kDefaults);
            std::vector<float> y(x.size(), 1.0f);
            const float* in = x.data();
            float* out = y.data();
            plugin_process_isa(&p, &in, &out, kBlock, isa);
            plugin_set_parameter(&p, 0, 100.0f);
            plugin_set_parameter(&p, 2, 50.0f);
            plugin twin;
            std::memcpy(&twin, &p, sizeof p);
            *c.where(p) = c.value;

            in = x.data() + kBlock;
            out = y.data() + kBlock;
            plugin_process_isa(&p, &in, &out, kBlock, isa);
            for (size_t k = kBlock; k < 2 * kBlock; ++k)
            {
                ASSERT_EQ(bits_of(y[k]), bits_of(0.0f)) << "sample " << k;
            }
            // The settings glided on as in the twin, which ran the same block unspoilt; the
            // signal registers are those of activation.
            float twin_y[kBlock];
            float* twin_out = twin_y;
            in = x.data() + kBlock;
            plugin_process_isa(&twin, &in, &twin_out, kBlock, isa);
            EXPECT_EQ(
                std::memcmp(&p.overdrive_coeffs, &twin.overdrive_coeffs, sizeof p.overdrive_coeffs),
                0);
            plugin activated;
            std::memcpy(&activated, &twin, sizeof twin);
            vd_overdrive_reset_state(&activated.overdrive_coeffs, &activated.overdrive_state, 0.0f);
            vd_src_int_reset_state(&activated.src_up_coeffs, &activated.src_up_state, 0.0f);
            vd_src_int_reset_state(&activated.src_down_coeffs, &activated.src_down_state, 0.0f);
            EXPECT_EQ(std::memcmp(&p.overdrive_state, &activated.overdrive_state,
                                  sizeof p.overdrive_state),
                      0);
            EXPECT_EQ(std::memcmp(&p.src_up_state, &activated.src_up_state, sizeof p.src_up_state),
                      0);
            EXPECT_EQ(
                std::memcmp(&p.src_down_state, &activated.src_down_state, sizeof p.src_down_state),
                0);
            // The next block runs from there as from an activation.
            in = x.data() + 2 * kBlock;
            out = y.data() + 2 * kBlock;
            plugin_process_isa(&p, &in, &out, kBlock, isa);
            std::vector<float> want(kBlock);
            float* want_out = want.data();
            plugin_process_reference(&activated, &in, &want_out, kBlock);
            for (size_t k = 0; k < kBlock; ++k)
            {
                ASSERT_EQ(bits_of(y[2 * kBlock + k]), bits_of(want[k])) << "sample " << k;
            }
        }
    }
}

TEST(BadInputReset, SignalReturnsWithinHalfASecondOfAReset)
{
    const std::vector<float> x = sine(2000 + 2 * kQuarterSecond, 220.0, 0.3f);
    const std::vector<float> clean = render(x, kHottest, kRaw);
    for (const plugin_isa isa : copies())
    {
        SCOPED_TRACE(name_of(isa));
        plugin p;
        start(&p, kRate, kHottest);
        std::vector<float> y(x.size());
        for (size_t i = 0; i < x.size(); i += kBlock)
        {
            const size_t m = x.size() - i < kBlock ? x.size() - i : kBlock;
            if (i == 1792)
            {
                p.overdrive_state.tone_state.y_z1 = kNaN;
            }
            const float* in = x.data() + i;
            float* out = y.data() + i;
            plugin_process_isa(&p, &in, &out, m, isa);
        }
        EXPECT_EQ(bits_of(y[1800]), bits_of(0.0f));
        EXPECT_EQ(first_not_finite(y), y.size());
        EXPECT_LT(rms_difference(y, clean, 2048 + kQuarterSecond), 1e-4);
    }
}

// ---------------------------------------------------------------------------------------------
// Full-scale input

TEST(BadInputFullScale, InputWithinOneGivesOutputWithinTwo)
{
    struct Case
    {
        const char* what;
        float (*value)(size_t k);
    };
    const Case cases[] = {
        {"square, 110 Hz at 48 kHz", [](size_t k) { return (k / 218) % 2 ? -1.0f : 1.0f; }},
        {"square, 1 kHz at 48 kHz", [](size_t k) { return (k / 24) % 2 ? -1.0f : 1.0f; }},
        {"alternating +-1", [](size_t k) { return k % 2 ? -1.0f : 1.0f; }},
        {"full-scale noise",
         [](size_t k)
         {
             return static_cast<float>(
                 static_cast<double>(hash(static_cast<uint32_t>(k))) * 0x1p-31 - 1.0);
         }},
        {"random signs",
         [](size_t k) { return hash(static_cast<uint32_t>(k)) & 1u ? 1.0f : -1.0f; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<float> x(48000);
        for (size_t k = 0; k < x.size(); ++k)
        {
            x[k] = c.value(k);
        }
        for (const float rate : {8000.0f, 48000.0f, 192000.0f})
        {
            SCOPED_TRACE(rate);
            const std::vector<float> y = render(x, kHottest, plugin_isa_best(), rate);
            float peak = 0.0f;
            for (const float v : y)
            {
                peak = std::fmax(peak, std::fabs(v));
            }
            EXPECT_LE(peak, 2.0f);
        }
    }
}

} // namespace
