// The fast block frame (engine/plugin_frame.h) against the reference frame
// (plugin_process_reference): two records started identically, one always processed by the
// reference, the other by plugin_process_isa with each copy of the fast frame this processor
// runs (baseline, and AVX2 and AVX-512 on x86-64), fed the same signals in the same blocks with
// the same parameter changes. After every block each output sample must have the same bits and
// the two records the same bytes, work buffer included. Every run also counts which path
// plugin_process took, so that a run in which the fast frame never ran cannot pass.
#include "bits.h"
#include "engine/plugin.h"
#include "engine/plugin_frame.h"
#include "engine/plugin_frame_direct.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace
{

// splitmix64: small, fast and the same on every platform.
struct Rng
{
    uint64_t s;

    uint64_t next()
    {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n - 1
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }
    // lo .. hi inclusive
    size_t between(size_t lo, size_t hi) { return lo + below(hi - lo + 1); }
    // [0, 1)
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
    // [-1, 1)
    double signed_unit() { return 2.0 * unit() - 1.0; }
    bool chance(size_t one_in) { return below(one_in) == 0; }
};

void start(plugin* p, float rate)
{
    std::memset(p, 0, sizeof *p);
    plugin_init(p);
    plugin_set_parameter(p, 0, 0.0f);
    plugin_set_parameter(p, 1, 50.0f);
    plugin_set_parameter(p, 2, 100.0f);
    plugin_set_sample_rate(p, rate);
    plugin_reset(p);
}

// ---------------------------------------------------------------------------------------------
// Where two records differ, by name

struct Field
{
    const char* name;
    size_t offset;
    size_t size;
};

// clang-format off
#define VD_TOP(member) Field{#member, offsetof(plugin, member), sizeof(plugin::member)}
#define VD_SUB(outer, type, member) \
    Field{#outer "." #member, offsetof(plugin, outer) + offsetof(type, member), sizeof(type::member)}
// clang-format on

const Field kFields[] = {
    VD_SUB(overdrive_coeffs, vd_overdrive_coeffs, hp_coeffs),
    VD_SUB(overdrive_coeffs, vd_overdrive_coeffs, shelf_coeffs),
    VD_SUB(overdrive_coeffs, vd_overdrive_coeffs, peak_coeffs),
    VD_SUB(overdrive_coeffs, vd_overdrive_coeffs, clip_coeffs),
    VD_SUB(overdrive_coeffs, vd_overdrive_coeffs, tone_coeffs),
    VD_SUB(overdrive_coeffs, vd_overdrive_coeffs, volume_coeffs),
    VD_SUB(overdrive_state, vd_overdrive_state, hp_state),
    VD_SUB(overdrive_state, vd_overdrive_state, shelf_state),
    VD_SUB(overdrive_state, vd_overdrive_state, peak_state),
    VD_SUB(overdrive_state, vd_overdrive_state, clip_state),
    VD_SUB(overdrive_state, vd_overdrive_state, tone_state),
    VD_TOP(src_up_coeffs),
    VD_TOP(src_up_state),
    VD_TOP(src_down_coeffs),
    VD_TOP(src_down_state),
    VD_TOP(buf),
};

#undef VD_TOP
#undef VD_SUB

// Empty when the records have the same bytes; otherwise the first differing byte, the field
// that holds it and, read as floats, the 4-byte word around it in both records.
std::string record_difference(const plugin& reference, const plugin& fast)
{
    const auto* a = reinterpret_cast<const unsigned char*>(&reference);
    const auto* b = reinterpret_cast<const unsigned char*>(&fast);
    if (std::memcmp(a, b, sizeof(plugin)) == 0)
    {
        return {};
    }
    size_t at = 0;
    while (a[at] == b[at])
    {
        ++at;
    }
    std::string where = "padding";
    for (const Field& f : kFields)
    {
        if (at >= f.offset && at < f.offset + f.size)
        {
            where = std::string(f.name) + " + " + std::to_string(at - f.offset);
        }
    }
    const size_t word = at & ~size_t{3};
    float wa = 0.0f;
    float wb = 0.0f;
    std::memcpy(&wa, a + word, sizeof wa);
    std::memcpy(&wb, b + word, sizeof wb);
    return "records differ first at byte " + std::to_string(at) + " (" + where +
           "); word there: reference " + describe(wa) + ", fast " + describe(wb);
}

// ---------------------------------------------------------------------------------------------
// Floating-point environment

// Flush-to-zero and denormals-are-zero while it lives, where the platform has them (hosts may
// run with them on); restores the previous mode.
class FlushDenormals
{
  public:
    explicit FlushDenormals(bool on)
    {
        if (!on)
        {
            return;
        }
#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
        saved_ = _mm_getcsr();
        _mm_setcsr(static_cast<unsigned>(saved_) | 0x8040u); // FTZ | DAZ
        active_ = true;
#elif defined(__aarch64__)
        __asm__ volatile("mrs %0, fpcr" : "=r"(saved_));
        const uint64_t fz = saved_ | (uint64_t{1} << 24);
        __asm__ volatile("msr fpcr, %0" : : "r"(fz));
        active_ = true;
#endif
    }
    ~FlushDenormals()
    {
        if (!active_)
        {
            return;
        }
#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
        _mm_setcsr(static_cast<unsigned>(saved_));
#elif defined(__aarch64__)
        __asm__ volatile("msr fpcr, %0" : : "r"(saved_));
#endif
    }
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

    bool active() const
    {
        return active_;
    }

  private:
    uint64_t saved_ = 0;
    bool active_ = false;
};

// ---------------------------------------------------------------------------------------------
// Signals

enum class Kind
{
    tones,     // one to three sines plus noise
    silence,   // exact zeros (now and then -0)
    burst,     // loud noise, square or sine, up to +-4
    subnormal, // subnormal and smallest-normal values
    dc,        // a constant, sometimes with a little noise
    sparse,    // isolated impulses in silence
    count
};

const char* kind_name(Kind k)
{
    static const char* const names[] = {"tones", "silence", "burst", "subnormal", "dc", "sparse"};
    return names[static_cast<size_t>(k)];
}

// A signal that continues across blocks; its kind and settings change between stretches. (The
// tones come from libm, whose last bits may differ between platforms; the blocks, parameter
// changes and so the paths taken do not.)
class Signal
{
  public:
    Signal(uint64_t seed, float rate) : rng_{seed}, rate_(rate) { restart(); }

    Kind kind() const { return kind_; }

    // A new stretch: another kind (at random, or the given one) with new settings.
    void restart() { restart(static_cast<Kind>(rng_.below(static_cast<size_t>(Kind::count)))); }
    void restart(Kind kind)
    {
        kind_ = kind;
        tones_ = rng_.between(1, 3);
        for (size_t t = 0; t < 3; ++t)
        {
            // 20 Hz to about 0.45 of the rate, spread logarithmically.
            const double top = 0.45 * static_cast<double>(rate_);
            hz_[t] = 20.0 * std::pow(top / 20.0, rng_.unit());
            amp_[t] = 0.8 * rng_.unit() / static_cast<double>(tones_);
        }
        noise_ = rng_.chance(3) ? 0.0 : 0.3 * rng_.unit();
        loud_ = 1.0 + 3.0 * rng_.unit();
        if (rng_.chance(3))
        {
            loud_ = 4.0;
        }
        const double levels[] = {0.0, 1.0, -1.0, 4.0, -4.0, 0.25, -0.5};
        dc_ = rng_.chance(2) ? levels[rng_.below(std::size(levels))] : 2.0 * rng_.signed_unit();
        burst_shape_ = rng_.below(3);
    }

    void fill(float* x, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
        {
            x[i] = sample();
        }
    }

  private:
    float sample()
    {
        constexpr double two_pi = 2.0 * std::numbers::pi;
        double v = 0.0;
        switch (kind_)
        {
        case Kind::tones:
            for (size_t t = 0; t < tones_; ++t)
            {
                v += amp_[t] * std::sin(two_pi * phase_[t]);
                phase_[t] += hz_[t] / static_cast<double>(rate_);
                phase_[t] -= std::floor(phase_[t]);
            }
            v += noise_ * rng_.signed_unit();
            break;
        case Kind::silence:
            return rng_.chance(64) ? -0.0f : 0.0f;
        case Kind::burst:
            if (burst_shape_ == 0)
            {
                v = loud_ * rng_.signed_unit();
            }
            else
            {
                v = loud_ * std::sin(two_pi * phase_[0]);
                if (burst_shape_ == 2)
                {
                    v = v < 0.0 ? -loud_ : loud_;
                }
                phase_[0] += hz_[0] / static_cast<double>(rate_);
                phase_[0] -= std::floor(phase_[0]);
            }
            break;
        case Kind::subnormal:
        {
            // A random subnormal pattern, the smallest normals, or exact zeros.
            const uint32_t sign = rng_.chance(2) ? 0x80000000u : 0u;
            switch (rng_.below(4))
            {
            case 0:
                return float_of(sign | 0x00800000u);
            case 1:
                return 0.0f;
            default:
                return float_of(sign | (static_cast<uint32_t>(rng_.next()) & 0x007FFFFFu));
            }
        }
        case Kind::dc:
            v = dc_ + (noise_ > 0.2 ? 1e-3 * rng_.signed_unit() : 0.0);
            break;
        case Kind::sparse:
            v = rng_.chance(200) ? loud_ * rng_.signed_unit() : 0.0;
            break;
        case Kind::count:
            break;
        }
        return static_cast<float>(v);
    }

    Rng rng_;
    float rate_;
    Kind kind_ = Kind::silence;
    size_t tones_ = 1;
    double hz_[3] = {};
    double amp_[3] = {};
    double phase_[3] = {};
    double noise_ = 0.0;
    double loud_ = 1.0;
    double dc_ = 0.0;
    size_t burst_shape_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The two records

enum class Path
{
    short_block, // reference: fewer samples than the frame's delay
    unusable,    // reference: the frame does not apply to the record
    steady,      // fast frame, steady path
    glide,       // fast frame, gliding path
    direct,      // steady frame without the pipeline: a short steady block
};
constexpr size_t kPathCount = 5;

const char* path_name(Path p)
{
    static const char* const names[] = {"reference (short block)", "reference (frame not usable)",
                                        "steady", "glide", "direct (short steady block)"};
    return names[static_cast<size_t>(p)];
}

// Two records that must stay the same: one processed by the reference frame alone, the other
// by plugin_process.
class Pair
{
  public:
    Pair(float rate, plugin_isa isa) : isa_(isa)
    {
        start(&reference_, rate);
        start(&fast_, rate);
    }

    void set_parameter(size_t index, float value)
    {
        plugin_set_parameter(&reference_, index, value);
        plugin_set_parameter(&fast_, index, value);
    }

    // The processor's reactivation: the rate, then reset.
    void reactivate(float rate)
    {
        plugin_set_sample_rate(&reference_, rate);
        plugin_set_sample_rate(&fast_, rate);
        plugin_reset(&reference_);
        plugin_reset(&fast_);
    }

    // The path plugin_process takes for a block of n samples, judged as it judges it.
    Path path(size_t n) const
    {
        if (n < static_cast<size_t>(PLUGIN_FRAME_DELAY))
        {
            const plugin_isa copy = plugin_isa_available(isa_) ? isa_ : PLUGIN_ISA_BASELINE;
            return n >= plugin_frame_direct_min(copy) && plugin_frame_usable(&fast_) &&
                           plugin_frame_is_steady(&fast_)
                       ? Path::direct
                       : Path::short_block;
        }
        if (!plugin_frame_usable(&fast_))
        {
            return Path::unusable;
        }
        return plugin_frame_is_steady(&fast_) ? Path::steady : Path::glide;
    }

    // x through both (separate buffers, or in place in each output buffer). Empty when every
    // output sample has the same bits, nothing was written past the block and the records have
    // the same bytes; otherwise what differs first.
    std::string process(const std::vector<float>& x, bool in_place)
    {
        const size_t n = x.size();
        y_reference_.assign(n + kGuard, float_of(kReferenceSentinel));
        y_fast_.assign(n + kGuard, float_of(kFastSentinel));
        float* out_reference = y_reference_.data();
        float* out_fast = y_fast_.data();
        const float* in_reference = x.data();
        const float* in_fast = x.data();
        if (in_place)
        {
            std::copy(x.begin(), x.end(), y_reference_.begin());
            std::copy(x.begin(), x.end(), y_fast_.begin());
            in_reference = out_reference;
            in_fast = out_fast;
        }
        plugin_process_reference(&reference_, &in_reference, &out_reference, n);
        plugin_process_isa(&fast_, &in_fast, &out_fast, n, isa_);

        for (size_t i = 0; i < n; ++i)
        {
            if (bits_of(y_reference_[i]) != bits_of(y_fast_[i]))
            {
                return "output sample " + std::to_string(i) + " is " + describe(y_fast_[i]) +
                       ", the reference gives " + describe(y_reference_[i]);
            }
        }
        for (size_t i = n; i < n + kGuard; ++i)
        {
            if (bits_of(y_reference_[i]) != kReferenceSentinel ||
                bits_of(y_fast_[i]) != kFastSentinel)
            {
                return "written past the block, at sample " + std::to_string(i);
            }
        }
        return record_difference(reference_, fast_);
    }

  private:
    // Unwritten outputs differ (two NaN patterns), so a sample that either frame skips shows.
    static constexpr size_t kGuard = 4;
    static constexpr uint32_t kReferenceSentinel = 0x7FC0DEADu;
    static constexpr uint32_t kFastSentinel = 0x7FC0BEEFu;

    plugin_isa isa_;
    plugin reference_;
    plugin fast_;
    std::vector<float> y_reference_;
    std::vector<float> y_fast_;
};

// ---------------------------------------------------------------------------------------------
// Random sessions

// How a stretch of blocks changes parameters. The stretches take these in turn.
enum class Schedule
{
    repeat, // now and then a parameter set again to the value it has (steady from the start)
    busy,   // changes before most blocks, one parameter or all three
    quiet,  // no change at all: the glides run out and the steady path takes over
    single, // one change at the start, then quiet
    count
};

// How a stretch of blocks is cut: as the block-size table gives, at one size as most hosts do,
// or small.
enum class Cut
{
    mixed,
    fixed,
    small,
    count
};

// A block size: 0, 1, below the frame's delay, the delay and just above, around one and two
// chunks, small, medium, and large up to 4096.
size_t mixed_size(Rng& rng)
{
    constexpr size_t d = static_cast<size_t>(PLUGIN_FRAME_DELAY);
    switch (rng.below(14))
    {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return rng.between(2, d - 1);
    case 3:
        return rng.between(d, d + 2);
    case 4:
        return rng.between(PLUGIN_CHUNK - 1, PLUGIN_CHUNK + 1);
    case 5:
        return rng.between(2 * PLUGIN_CHUNK - 1, 2 * PLUGIN_CHUNK + 1);
    case 6:
    case 7:
    case 8:
        return rng.between(1, 64);
    case 9:
    case 10:
        return rng.between(65, 600);
    case 11:
        return rng.between(601, 4096);
    case 12:
        return 4096;
    default:
        return rng.between(4090, 4096);
    }
}

// A value for a parameter: anywhere in 0 to 100, the ends exactly, the middle, a repeat of the
// current value, a step away from it (half a unit, or the smallest step there is), or out of
// range (the engine takes it unchanged).
float parameter_value(Rng& rng, float current)
{
    switch (rng.below(11))
    {
    case 0:
        return 0.0f;
    case 1:
        return 100.0f;
    case 2:
        return 50.0f;
    case 3:
        return current;
    case 4:
        return current + (rng.chance(2) ? 0.5f : -0.5f);
    case 5:
        return std::nextafter(current, rng.chance(2) ? 200.0f : -200.0f);
    case 6:
        return rng.chance(2) ? 150.0f : -5.0f;
    default:
        return static_cast<float>(100.0 * rng.unit());
    }
}

struct Paths
{
    size_t blocks = 0;
    size_t samples = 0;
    size_t count[kPathCount] = {};      // blocks per Path
    size_t samples_of[kPathCount] = {}; // samples per Path
    size_t changes = 0;                 // plugin_set_parameter calls
    size_t settled = 0;                 // steady blocks whose last fast block glided
    size_t reactivations = 0;
};

struct Scenario
{
    const char* what;
    uint64_t seed;
    float rate;
    float reactivation_rate; // 0: none; else the rate of a reactivation at half the samples
    bool flush_denormals;
    size_t samples; // host samples to process, at least
};

// One session; returns false after the first difference, which it reports as a failure.
bool run_session(const Scenario& s, plugin_isa isa, Paths& paths)
{
    Rng rng{s.seed};
    Signal signal(s.seed ^ 0x5DEECE66Dull, s.rate);
    Pair pair(s.rate, isa);
    float current[3] = {0.0f, 50.0f, 100.0f};
    const size_t fixed_sizes[] = {1, 5, 16, 17, 32, 33, 64, 100, 128, 256, 441, 512, 1024, 4096};

    size_t stretch = 0;
    Schedule schedule = Schedule::repeat;
    Cut cut = Cut::mixed;
    size_t fixed = 0;
    size_t stretch_left = 0; // host samples until the next stretch
    size_t blocks_left = 0;  // and blocks (a busy stretch has changes in many blocks)
    size_t signal_left = 0;  // host samples until the signal changes
    bool reactivated = s.reactivation_rate == 0.0f;
    Path last_fast = Path::steady;
    std::vector<float> x;
    for (size_t block = 0; paths.samples < s.samples; ++block)
    {
        if (stretch_left == 0 && blocks_left == 0)
        {
            schedule = static_cast<Schedule>(stretch++ % static_cast<size_t>(Schedule::count));
            cut = static_cast<Cut>(rng.below(static_cast<size_t>(Cut::count)));
            fixed = fixed_sizes[rng.below(std::size(fixed_sizes))];
            // Quiet stretches long enough for most glides to come to rest (the slowest, the
            // volume's with 0.05 s, takes up to about 40 000 host samples at 96 kHz).
            stretch_left =
                schedule == Schedule::busy ? rng.between(1000, 8000) : rng.between(8000, 30000);
            blocks_left = schedule == Schedule::busy ? rng.between(16, 48) : 0;
            if (schedule == Schedule::single)
            {
                const size_t index = rng.below(3);
                current[index] = parameter_value(rng, current[index]);
                pair.set_parameter(index, current[index]);
                ++paths.changes;
            }
        }
        if (signal_left == 0)
        {
            signal.restart();
            signal_left = rng.between(200, 20000);
        }
        if (!reactivated && paths.samples >= s.samples / 2)
        {
            pair.reactivate(s.reactivation_rate);
            reactivated = true;
            ++paths.reactivations;
        }

        // Parameter changes before the block, as a host delivers them.
        const bool change = (schedule == Schedule::busy && !rng.chance(4)) ||
                            (schedule == Schedule::repeat && rng.chance(8));
        if (change)
        {
            const bool all = schedule == Schedule::busy && rng.chance(3);
            for (size_t k = 0; k < (all ? 3 : 1); ++k)
            {
                // Index 3 exists nowhere: the engine ignores it.
                const size_t index = all ? k : rng.below(schedule == Schedule::busy ? 4 : 3);
                float value = static_cast<float>(100.0 * rng.unit());
                if (index < 3)
                {
                    value = schedule == Schedule::repeat ? current[index]
                                                         : parameter_value(rng, current[index]);
                    current[index] = value;
                }
                pair.set_parameter(index, value);
                ++paths.changes;
            }
        }

        size_t n = fixed;
        if (cut == Cut::mixed)
        {
            n = mixed_size(rng);
        }
        else if (cut == Cut::small)
        {
            n = rng.between(0, 40);
        }
        const bool in_place = rng.chance(4);
        x.resize(n);
        signal.fill(x.data(), n);
        const Path path = pair.path(n);

        const std::string difference = pair.process(x, in_place);
        if (!difference.empty())
        {
            ADD_FAILURE() << s.what << ", block " << block << " (" << n
                          << " samples from host sample " << paths.samples << ", "
                          << path_name(path) << (in_place ? ", in place" : "") << ", signal "
                          << kind_name(signal.kind()) << ", Drive " << current[0] << ", Tone "
                          << current[1] << ", Volume " << current[2] << "): " << difference;
            return false;
        }

        ++paths.blocks;
        paths.samples += n;
        ++paths.count[static_cast<size_t>(path)];
        if (path == Path::steady || path == Path::glide)
        {
            paths.settled += path == Path::steady && last_fast == Path::glide ? 1 : 0;
            last_fast = path;
        }
        paths.samples_of[static_cast<size_t>(path)] += n;
        stretch_left -= n < stretch_left ? n : stretch_left;
        blocks_left -= blocks_left > 0 ? 1 : 0;
        signal_left -= n < signal_left ? n : signal_left;
    }
    return true;
}

// Each copy of the fast frame; one this build or processor lacks is skipped, and said so.
class FrameEquivalence : public ::testing::TestWithParam<plugin_isa>
{
  protected:
    void SetUp() override
    {
        if (!plugin_isa_available(GetParam()))
        {
            GTEST_SKIP() << "the " << plugin_isa_name(GetParam())
                         << " copy of the frame is not in this build, or this processor (or its "
                            "operating system) cannot run it";
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Isa,
                         FrameEquivalence,
                         ::testing::Values(PLUGIN_ISA_BASELINE, PLUGIN_ISA_AVX2, PLUGIN_ISA_AVX512),
                         [](const ::testing::TestParamInfo<plugin_isa>& param_info)
                         { return plugin_isa_name(param_info.param); });

TEST_P(FrameEquivalence, RandomSessionsMatchTheReference)
{
    // About 360 000 host samples in all: a tenth of a second natively, three to five seconds
    // under qemu-aarch64.
    constexpr size_t k = 50000;
    const Scenario scenarios[] = {
        {"44.1 kHz", 0x243F6A8885A308D3ull, 44100.0f, 0.0f, false, k},
        {"48 kHz", 0x13198A2E03707344ull, 48000.0f, 0.0f, false, k},
        {"96 kHz", 0xA4093822299F31D0ull, 96000.0f, 0.0f, false, k + k / 4},
        {"44.1 kHz, reactivated at 96 kHz", 0x082EFA98EC4E6C89ull, 44100.0f, 96000.0f, false, k},
        {"48 kHz, reactivated at 48 kHz", 0x452821E638D01377ull, 48000.0f, 48000.0f, false, k},
        {"96 kHz, reactivated at 44.1 kHz", 0xBE5466CF34E90C6Cull, 96000.0f, 44100.0f, false, k},
        {"48 kHz, denormals flushed", 0xC0AC29B7C97C50DDull, 48000.0f, 0.0f, true, k},
    };
    size_t steady_samples = 0;
    size_t glide_samples = 0;
    size_t settled = 0;
    for (const Scenario& s : scenarios)
    {
        SCOPED_TRACE(s.what);
        const FlushDenormals flush(s.flush_denormals);
        if (flush.active())
        {
            // The mode is really on: a product below the normal range comes out as zero.
            volatile float tiny = 1e-30f;
            EXPECT_EQ(bits_of(tiny * 1e-10f), 0u);
        }
        Paths paths;
        ASSERT_TRUE(run_session(s, GetParam(), paths));
        const auto of = [&paths](Path p) { return paths.count[static_cast<size_t>(p)]; };
        const auto samples_of = [&paths](Path p)
        { return paths.samples_of[static_cast<size_t>(p)]; };
        std::printf(
            "[ paths    ] %s%s: %zu blocks, %zu samples; steady %zu blocks (%zu samples), "
            "glide %zu (%zu), direct %zu, short %zu, frame not usable %zu; %zu parameter sets, "
            "%zu reactivations, %zu glides came to rest\n",
            s.what, s.flush_denormals && !flush.active() ? " (no flush mode here)" : "",
            paths.blocks, paths.samples, of(Path::steady), samples_of(Path::steady),
            of(Path::glide), samples_of(Path::glide), of(Path::direct), of(Path::short_block),
            of(Path::unusable), paths.changes, paths.reactivations, paths.settled);
        // Both fast paths ran, or this comparison would say nothing about them; so did the
        // short blocks between them.
        EXPECT_GT(of(Path::steady), 0u);
        EXPECT_GT(of(Path::glide), 0u);
        EXPECT_GT(of(Path::short_block), 0u);
        EXPECT_GT(paths.changes, 0u);
        EXPECT_EQ(paths.reactivations, s.reactivation_rate != 0.0f ? 1u : 0u);
        steady_samples += samples_of(Path::steady);
        glide_samples += samples_of(Path::glide);
        settled += paths.settled;
    }
    // A good share of all samples went through each fast path.
    EXPECT_GT(steady_samples, 50000u);
    EXPECT_GT(glide_samples, 50000u);
    // The steady path also ran where glides had come to rest (not only from a reset).
    EXPECT_GT(settled, 0u);
}

// ---------------------------------------------------------------------------------------------
// Every block length from each kind of start

// From records that start steady (after a reset, or after glides have come to rest) or gliding,
// blocks of every length from 1 to 80 (every fill and drain of the pipeline against every place
// of the chunk boundaries), around 256 and of 4096, each followed by two more blocks, with loud
// noise and tones.
TEST_P(FrameEquivalence, EveryBlockLengthFromEachStart)
{
    constexpr float kKeep = std::numeric_limits<float>::quiet_NaN();
    struct Start
    {
        const char* what;
        float rate;
        float before_reset[3]; // Drive, Tone, Volume when reset puts them on their targets
        float after_reset[3];  // then set again after a lead-in (kKeep: not set)
        bool settle;           // then run until the glides have come to rest
        Path expected;         // the path of a block of at least the delay from there
    };
    const Start starts[] = {
        {"steady at the defaults",
         44100.0f,
         {0.0f, 50.0f, 100.0f},
         {kKeep, kKeep, kKeep},
         false,
         Path::steady},
        {"steady, all up",
         48000.0f,
         {100.0f, 100.0f, 100.0f},
         {kKeep, kKeep, kKeep},
         false,
         Path::steady},
        {"steady, the same values set again",
         96000.0f,
         {70.0f, 20.0f, 40.0f},
         {70.0f, 20.0f, 40.0f},
         false,
         Path::steady},
        {"Drive gliding",
         44100.0f,
         {0.0f, 50.0f, 100.0f},
         {100.0f, kKeep, kKeep},
         false,
         Path::glide},
        {"Tone gliding", 48000.0f, {0.0f, 50.0f, 100.0f}, {kKeep, 0.0f, kKeep}, false, Path::glide},
        {"Volume gliding",
         96000.0f,
         {0.0f, 50.0f, 100.0f},
         {kKeep, kKeep, 30.0f},
         false,
         Path::glide},
        {"all gliding, out of range",
         48000.0f,
         {50.0f, 50.0f, 50.0f},
         {150.0f, -5.0f, 0.0f},
         false,
         Path::glide},
        {"Drive glide come to rest",
         48000.0f,
         {0.0f, 50.0f, 100.0f},
         {60.0f, kKeep, kKeep},
         true,
         Path::steady},
        {"Volume glide come to rest",
         44100.0f,
         {0.0f, 50.0f, 100.0f},
         {kKeep, kKeep, 30.0f},
         true,
         Path::steady},
        {"all glides come to rest",
         96000.0f,
         {0.0f, 50.0f, 100.0f},
         {100.0f, 10.0f, 70.0f},
         true,
         Path::steady},
    };
    std::vector<size_t> lengths;
    for (size_t n = 1; n <= 80; ++n)
    {
        lengths.push_back(n);
    }
    for (const size_t n : {size_t{255}, size_t{256}, size_t{257}, size_t{4096}})
    {
        lengths.push_back(n);
    }
    // The lead-in, in short blocks (the reference runs them on both records), leaves the work
    // buffer partly written and the converters mid-stream.
    constexpr size_t kLeadIn = 37;
    constexpr size_t kSettleBlock = 1024;
    constexpr size_t kSettleBlocks = 100; // enough for the volume's glide at 96 kHz

    Rng rng{0x9216D5D98979FB1Bull};
    size_t checked[kPathCount] = {};
    for (const Start& st : starts)
    {
        SCOPED_TRACE(st.what);
        Pair base(st.rate, GetParam());
        for (size_t i = 0; i < 3; ++i)
        {
            base.set_parameter(i, st.before_reset[i]);
        }
        base.reactivate(st.rate);
        Signal signal(rng.next(), st.rate);
        signal.restart(Kind::burst);
        std::vector<float> x;
        for (size_t i = 0; i < kLeadIn; i += 4)
        {
            x.resize(std::min<size_t>(4, kLeadIn - i));
            signal.fill(x.data(), x.size());
            ASSERT_EQ(base.process(x, false), "");
        }
        for (size_t i = 0; i < 3; ++i)
        {
            if (!std::isnan(st.after_reset[i]))
            {
                base.set_parameter(i, st.after_reset[i]);
            }
        }
        if (st.settle)
        {
            // The block in which the steady path first takes over is checked here too.
            signal.restart(Kind::tones);
            size_t blocks = 0;
            for (; blocks < kSettleBlocks && base.path(kSettleBlock) != Path::steady; ++blocks)
            {
                x.resize(kSettleBlock);
                signal.fill(x.data(), x.size());
                ASSERT_EQ(base.process(x, false), "") << "settling, block " << blocks;
            }
            ASSERT_GT(blocks, 0u) << "nothing glided";
            ASSERT_LT(blocks, kSettleBlocks) << "the glides did not come to rest";
        }

        for (const size_t n : lengths)
        {
            SCOPED_TRACE("length " + std::to_string(n));
            Pair pair = base;
            signal.restart(n % 2 == 0 ? Kind::burst : Kind::tones);
            const Path path = pair.path(n);
            if (n >= static_cast<size_t>(PLUGIN_FRAME_DELAY))
            {
                ASSERT_EQ(path, st.expected);
            }
            ++checked[static_cast<size_t>(path)];
            for (const size_t m : {n, size_t{3}, size_t{23}})
            {
                x.resize(m);
                signal.fill(x.data(), m);
                ASSERT_EQ(pair.process(x, m % 2 == 1), "") << "block of " << m;
            }
        }
    }
    EXPECT_GT(checked[static_cast<size_t>(Path::steady)], 0u);
    EXPECT_GT(checked[static_cast<size_t>(Path::glide)], 0u);
    EXPECT_GT(checked[static_cast<size_t>(Path::short_block)], 0u);
    EXPECT_GT(checked[static_cast<size_t>(Path::direct)], 0u);
}

// plugin_process runs the most capable copy that the processor runs as the compiler's own
// run-time check sees it (which also asks the operating system whether it saves the registers):
// on x86-64, AVX-512 where it has AVX-512 F and VL (and AVX2), else AVX2 where it has AVX2;
// the baseline elsewhere. A copy is available exactly when it or a more capable one is chosen.
TEST(FrameIsa, TheMostCapableCopyTheProcessorRunsIsChosen)
{
    EXPECT_TRUE(plugin_isa_available(PLUGIN_ISA_BASELINE));
    plugin_isa expected = PLUGIN_ISA_BASELINE;
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    const bool avx512 =
        avx2 && __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0;
    std::printf("[ isa      ] this processor %s AVX2 and %s AVX-512 F and VL\n",
                avx2 ? "has" : "lacks", avx512 ? "has" : "lacks");
    expected = avx512 ? PLUGIN_ISA_AVX512 : avx2 ? PLUGIN_ISA_AVX2 : PLUGIN_ISA_BASELINE;
#endif
    EXPECT_EQ(plugin_isa_best(), expected) << "chosen " << plugin_isa_name(plugin_isa_best())
                                           << ", expected " << plugin_isa_name(expected);
    for (const plugin_isa isa : {PLUGIN_ISA_AVX2, PLUGIN_ISA_AVX512})
    {
        EXPECT_EQ(plugin_isa_available(isa), isa <= expected) << plugin_isa_name(isa);
    }
    // Not a copy at all: unavailable, and plugin_process_isa runs the baseline copy for it.
    for (const int bad : {PLUGIN_ISA_COUNT, -1})
    {
        const plugin_isa isa = static_cast<plugin_isa>(bad);
        EXPECT_FALSE(plugin_isa_available(isa)) << bad;
        plugin a;
        start(&a, 48000.0f);
        plugin_set_parameter(&a, 0, 70.0f);
        plugin b = a;
        std::vector<float> x(256);
        Signal(0x5851F42D4C957F2Dull, 48000.0f).fill(x.data(), x.size());
        std::vector<float> ya(x.size());
        std::vector<float> yb(x.size());
        const float* in = x.data();
        float* out_a = ya.data();
        float* out_b = yb.data();
        plugin_process_isa(&a, &in, &out_a, x.size(), PLUGIN_ISA_BASELINE);
        plugin_process_isa(&b, &in, &out_b, x.size(), isa);
        EXPECT_EQ(std::memcmp(ya.data(), yb.data(), ya.size() * sizeof(float)), 0) << bad;
        EXPECT_EQ(record_difference(a, b), "") << bad;
    }
}

} // namespace
