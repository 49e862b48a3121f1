// The soak test: ten million samples (VD_SOAK_SAMPLES overrides the count) through the built
// module in random block sizes, with random automation of all three parameters, random
// reactivations at other sample rates, and state saves and loads on a second thread all the
// while. It checks, for every block, that the output is finite and within the bound below for
// input within +-1, and that no parameter value leaves 0..100; for every saved image, that it
// holds three values the processor had at one moment.
//
// The output bound, from the chain (host input x, |x| <= 1):
//   1. The upsampler feeds x * 2 into its fourth-order low-pass H on every other internal
//      sample, so an internal sample is at most U = max over the two phases of the sum of
//      |2 h[k]| over that phase, times max |x|.
//   2. The chain pads by 0.316 and high-passes (16 Hz, Q 0.5): the clean signal h is within
//      0.316 * HP * U, with HP the sum of |impulse response| of that high-pass (about 2.27:
//      1 + 2 e^-2 for the analog prototype, plus the direct path).
//   3. Only the boost reaches the clipper, and its compensated output c stays within
//      1 / 1.5 (the curve is within +-1 and the bias is 0): shelf and peak filter, whatever
//      Drive does, add at most that much.
//   4. The tone low-pass (400 Hz to 5 kHz, far below a quarter of every internal rate used
//      here) has a non-negative impulse response of sum LP = 1 at every cutoff, so it never
//      leaves the range of its input h + c; its cutoff glides by at most 0.2 % per internal
//      sample, which the 5 % margin below covers with room to spare.
//   5. The volume gain glides between targets in 0..1 and stays in 0..1.
//   6. The downsampler runs the same H before keeping every other sample: at most D, the
//      sum of |h[k]|, times its input.
// So |y| <= D * LP * (0.316 * HP * U + 1 / 1.5), plus 5 %. The sums are measured here from the
// library's own modules at the internal rate, so the bound follows the code it describes.
#include "dsp/vd_fast_math.h"
#include "dsp/vd_first_order.h"
#include "dsp/vd_src_int.h"
#include "dsp/vd_svf.h"
#include "rt_host.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{

constexpr uint64_t kDefaultSamples = 10000000;
constexpr int32_t kMaxBlock = 4096;
constexpr double kRates[] = {44100.0, 48000.0, 96000.0};

uint64_t soakSamples()
{
    const char* text = std::getenv("VD_SOAK_SAMPLES");
    if (text != nullptr && *text != '\0')
    {
        return std::strtoull(text, nullptr, 10);
    }
    return kDefaultSamples;
}

// ---- the bound

struct chainSums
{
    double up;       // U
    double down;     // D
    double highPass; // HP
    double lowPass;  // LP, the larger of the two ends of the Tone range
    double clip;     // the compensated clipper's reach, 1 / 1.5 by the library's reciprocal
};

chainSums measureChain(float internalRate)
{
    chainSums s{};
    vd_src_int_coeffs sc;
    vd_src_int_state ss;
    vd_src_int_init(&sc, 2);
    vd_src_int_reset_state(&sc, &ss, 0.0f);
    double phase[2] = {0.0, 0.0};
    float x = 1.0f;
    for (int i = 0; i < 8192; ++i)
    {
        float y[2];
        vd_src_int_process(&sc, &ss, &x, y, 1);
        x = 0.0f;
        phase[0] += std::fabs(static_cast<double>(y[0]));
        phase[1] += std::fabs(static_cast<double>(y[1]));
    }
    s.up = std::max(phase[0], phase[1]);
    s.down = (phase[0] + phase[1]) / 2.0; // the upsampler's response is 2 h

    vd_svf_coeffs hc;
    vd_svf_state hs;
    vd_svf_init(&hc);
    vd_svf_set_sample_rate(&hc, internalRate);
    vd_svf_set_cutoff(&hc, 16.0f);
    vd_svf_reset_coeffs(&hc);
    vd_svf_reset_state(&hc, &hs, 0.0f);
    x = 1.0f;
    for (int i = 0; i < 4000000; ++i)
    {
        s.highPass += std::fabs(static_cast<double>(vd_svf_tick(&hc, &hs, x).hp));
        x = 0.0f;
    }

    for (float cutoff : {400.0f, 5000.0f})
    {
        vd_lp1_coeffs lc;
        vd_lp1_state ls;
        vd_lp1_init(&lc);
        vd_lp1_set_sample_rate(&lc, internalRate);
        vd_lp1_set_cutoff(&lc, cutoff);
        vd_lp1_reset_coeffs(&lc);
        vd_lp1_reset_state(&lc, &ls, 0.0f);
        double sum = 0.0;
        x = 1.0f;
        for (int i = 0; i < 400000; ++i)
        {
            sum += std::fabs(static_cast<double>(vd_lp1_tick(&lc, &ls, x)));
            x = 0.0f;
        }
        s.lowPass = std::max(s.lowPass, sum);
    }
    s.clip = static_cast<double>(vd_fast_recip(1.5f));
    return s;
}

double outputBound(const chainSums& s)
{
    return 1.05 * s.down * s.lowPass * (0.316 * s.highPass * s.up + s.clip);
}

// ---- what the audio thread sees

using triple = std::array<uint32_t, 3>; // the bits of three plain values, data order

triple bitsOf(const float v[3])
{
    triple t;
    std::memcpy(t.data(), v, sizeof t);
    return t;
}

bool inRange(float v)
{
    return v >= 0.0f && v <= 100.0f;
}

// Called by the last queue of every change list, after the intake has handled all the
// others: the values as that pass leaves them. Whenever a pass holds the share lock, this is
// also the shared copy it leaves behind, the only thing a save can find besides a load.
struct passRecorder
{
    const pluginInstance* record = nullptr;
    std::vector<triple> passEnds;
    uint64_t outOfRange = 0;

    static void onPassEnd(void* user)
    {
        auto* self = static_cast<passRecorder*>(user);
        const float* v = self->record->paramValues;
        for (int i = 0; i < 3; ++i)
        {
            self->outOfRange += inRange(v[i]) ? 0u : 1u;
        }
        self->passEnds.push_back(bitsOf(v));
    }
};

void fillInput(rtBlock& block, rtRandom& r, int32_t n)
{
    float* x = block.in.data();
    switch (r.below(5))
    {
    case 0: // uniform noise over the whole range
        for (int32_t i = 0; i < n; ++i)
        {
            x[i] = static_cast<float>(r.uniform(-1.0, 1.0));
        }
        break;
    case 1: // full-scale square wave, the most energy a bounded input has
    {
        const int32_t half = 1 + static_cast<int32_t>(r.below(200));
        for (int32_t i = 0; i < n; ++i)
        {
            x[i] = (i / half) % 2 == 0 ? 1.0f : -1.0f;
        }
        break;
    }
    case 2: // full-scale sine
    {
        const double w = r.uniform(0.001, 3.1);
        for (int32_t i = 0; i < n; ++i)
        {
            x[i] = static_cast<float>(std::sin(w * i));
        }
        break;
    }
    case 3: // silence
        std::fill(x, x + n, 0.0f);
        break;
    default: // impulses
        std::fill(x, x + n, 0.0f);
        for (int32_t i = 0; i < n; i += 1 + static_cast<int32_t>(r.below(500)))
        {
            x[i] = r.below(2) == 0 ? 1.0f : -1.0f;
        }
        break;
    }
}

double automationValue(rtRandom& r)
{
    const uint32_t kind = r.below(100);
    if (kind < 2)
    {
        return std::nan("");
    }
    if (kind < 4)
    {
        return kind == 2 ? HUGE_VAL : -HUGE_VAL;
    }
    if (kind < 12)
    {
        return r.uniform(-0.3, 1.3);
    }
    return r.uniform(0.0, 1.0);
}

int32_t blockSize(rtRandom& r)
{
    const uint32_t kind = r.below(100);
    if (kind < 3)
    {
        return 0;
    }
    if (kind < 10)
    {
        return 1 + static_cast<int32_t>(r.below(16));
    }
    if (kind < 80)
    {
        return 1 + static_cast<int32_t>(r.below(512));
    }
    return 513 + static_cast<int32_t>(r.below(kMaxBlock - 512));
}

// ---- the state thread

struct stateLog
{
    std::vector<triple> saved;
    std::vector<triple> loaded; // as stored: clamped to 0..100
    // Read by the audio loop while the state thread counts, to run on until both have overlapped
    // it often enough.
    std::atomic<uint64_t> saves{0};
    std::atomic<uint64_t> loads{0};
    uint64_t refusedLoads = 0;
    uint64_t wrongAnswers = 0;
};

float clampToRange(float v)
{
    return v < 0.0f ? 0.0f : v > 100.0f ? 100.0f : v;
}

void stateThread(rtProcessor& proc, const std::atomic<bool>& stop, stateLog& log)
{
    rtRandom r(99);
    constexpr size_t kMaxKept = 1000000;
    while (!stop.load(std::memory_order_relaxed))
    {
        const uint32_t op = r.below(100);
        if (op < 48)
        {
            float v[3];
            if (!proc.save(v))
            {
                ++log.wrongAnswers;
            }
            else if (log.saved.size() < kMaxKept)
            {
                log.saved.push_back(bitsOf(v));
            }
            ++log.saves;
        }
        else
        {
            const uint32_t kind = r.below(20);
            float v[3];
            for (float& x : v)
            {
                x = static_cast<float>(r.uniform(-20.0, 120.0));
            }
            if (kind == 0)
            {
                v[r.below(3)] = r.below(2) == 0 ? HUGE_VALF : -HUGE_VALF;
            }
            std::vector<uint8_t> image = stateImage(v[0], v[1], v[2]);
            bool accept = true;
            if (kind == 1)
            {
                v[r.below(3)] = std::nanf("");
                image = stateImage(v[0], v[1], v[2]);
                accept = false;
            }
            else if (kind == 2)
            {
                image.resize(r.below(2) == 0 ? 11 : 13);
                accept = false;
            }
            const Vst3_tresult result = proc.load(image);
            if ((result == Vst3_kResultOk) != accept)
            {
                ++log.wrongAnswers;
            }
            if (result == Vst3_kResultOk)
            {
                const float stored[3] = {clampToRange(v[0]), clampToRange(v[1]),
                                         clampToRange(v[2])};
                if (log.loaded.size() < kMaxKept)
                {
                    log.loaded.push_back(bitsOf(stored));
                }
                ++log.loads;
            }
            else
            {
                ++log.refusedLoads;
            }
        }
        for (uint32_t i = r.below(4); i > 0; --i)
        {
            std::this_thread::yield();
        }
    }
}

TEST(Soak, TenMillionSamplesWithAutomationAndStateTraffic)
{
    const uint64_t target = soakSamples();
    double bounds[3];
    for (size_t i = 0; i < 3; ++i)
    {
        const chainSums s = measureChain(static_cast<float>(2.0 * kRates[i]));
        // The sums the derivation expects; a module that changed shape shows here first.
        ASSERT_GT(s.up, 1.0);
        ASSERT_LT(s.up, 2.5);
        ASSERT_GT(s.down, 1.0);
        ASSERT_LT(s.down, 2.5);
        ASSERT_NEAR(s.highPass, 2.27, 0.05);
        ASSERT_NEAR(s.lowPass, 1.0, 1e-4);
        ASSERT_NEAR(s.clip, 1.0 / 1.5, 1e-4);
        bounds[i] = outputBound(s);
    }

    rtProcessor proc;
    proc.start(kRates[1]);
    size_t rate = 1;
    rtBlock block(kMaxBlock);
    rtQueue queues[3];
    rtQueue last;
    rtChanges changes;
    passRecorder recorder;
    recorder.record = proc.record();
    recorder.passEnds.reserve(static_cast<size_t>(target / 100));
    last.id = 0xFFFFFFFFu; // no parameter's: the intake skips it after reading its count
    last.onPointCount = passRecorder::onPassEnd;
    last.user = &recorder;
    for (int i = 0; i < 3; ++i)
    {
        queues[i].id = kRtIds[i];
    }
    const float defaults[3] = {0.0f, 50.0f, 100.0f};
    recorder.passEnds.push_back(bitsOf(defaults));

    std::atomic<bool> stop{false};
    stateLog log;
    std::thread other(stateThread, std::ref(proc), std::cref(stop), std::ref(log));

    // A process call that waited for the state thread would hang here: fail instead.
    rtWatchdog guard("the soak", std::chrono::seconds(900));
    rtRandom r(2024);
    uint64_t samples = 0;
    uint64_t blocks = 0;
    uint64_t reactivations = 0;
    uint64_t nonFinite = 0;
    uint64_t beyondBound = 0;
    uint64_t valuesOutOfRange = 0;
    uint64_t failedCalls = 0;
    double peak = 0.0;
    double peakBound = 0.0;
    // The target length, and then on until the state traffic has overlapped the audio for at
    // least kMinTraffic saves and loads: on a loaded machine the state thread may get little
    // time within the target alone. The cap keeps a starved thread from stretching the run.
    constexpr uint64_t kMinTraffic = 100;
    const auto trafficShort = [&log]
    {
        return log.saves.load(std::memory_order_relaxed) <= kMinTraffic ||
               log.loads.load(std::memory_order_relaxed) <= kMinTraffic;
    };
    while (samples < target || (trafficShort() && samples < 20 * target))
    {
        if (r.below(2000) == 0)
        {
            rate = r.below(3);
            proc.component->vtbl->setActive(proc.component, 0);
            proc.activate(kRates[rate]);
            ++reactivations;
        }
        const int32_t n = blockSize(r);
        fillInput(block, r, n);
        changes.clear();
        for (rtQueue& q : queues)
        {
            q.clear();
            if (r.below(10) < 6)
            {
                const uint32_t points = 1 + r.below(3);
                int32_t offset = r.below(2) == 0 ? 0 : static_cast<int32_t>(r.below(64));
                for (uint32_t k = 0; k < points; ++k)
                {
                    q.add(offset, automationValue(r));
                    offset += 1 + static_cast<int32_t>(r.below(static_cast<uint32_t>(n) + 1));
                }
                changes.add(&q);
            }
        }
        changes.add(&last);
        failedCalls += proc.process(block.prepare(n, &changes)) == Vst3_kResultOk ? 0u : 1u;
        const double bound = bounds[rate];
        peakBound = std::max(peakBound, bound);
        for (int32_t i = 0; i < n; ++i)
        {
            const float y = block.out[static_cast<size_t>(i)];
            if (!std::isfinite(y))
            {
                ++nonFinite;
            }
            else
            {
                const double a = std::fabs(static_cast<double>(y));
                peak = std::max(peak, a);
                beyondBound += a <= bound ? 0u : 1u;
            }
        }
        for (float v : proc.record()->paramValues)
        {
            valuesOutOfRange += inRange(v) ? 0u : 1u;
        }
        samples += static_cast<uint64_t>(n);
        ++blocks;
    }
    stop.store(true);
    other.join();

    std::sort(recorder.passEnds.begin(), recorder.passEnds.end());
    std::sort(log.loaded.begin(), log.loaded.end());
    uint64_t savedOutOfRange = 0;
    uint64_t savedUnknown = 0;
    for (const triple& t : log.saved)
    {
        float v[3];
        std::memcpy(v, t.data(), sizeof v);
        for (float x : v)
        {
            savedOutOfRange += inRange(x) ? 0u : 1u;
        }
        if (!std::binary_search(recorder.passEnds.begin(), recorder.passEnds.end(), t) &&
            !std::binary_search(log.loaded.begin(), log.loaded.end(), t))
        {
            ++savedUnknown;
        }
    }
    proc.stop();

    std::printf("soak: %llu samples in %llu blocks, %llu reactivations; %llu saves, %llu loads "
                "(%llu refused); peak |y| %.4f, bound %.4f\n",
                static_cast<unsigned long long>(samples), static_cast<unsigned long long>(blocks),
                static_cast<unsigned long long>(reactivations),
                static_cast<unsigned long long>(log.saves.load()),
                static_cast<unsigned long long>(log.loads.load()),
                static_cast<unsigned long long>(log.refusedLoads), peak, peakBound);
    EXPECT_GE(samples, target);
    EXPECT_EQ(failedCalls, 0u);
    EXPECT_EQ(nonFinite, 0u);
    EXPECT_EQ(beyondBound, 0u) << "peak " << peak;
    EXPECT_EQ(valuesOutOfRange, 0u);
    EXPECT_EQ(recorder.outOfRange, 0u);
    EXPECT_EQ(savedOutOfRange, 0u);
    EXPECT_EQ(savedUnknown, 0u) << "saved images that hold values the processor never had";
    EXPECT_EQ(log.wrongAnswers, 0u) << "saves that failed or loads answered against the image";
    // The state traffic really overlapped the audio.
    EXPECT_GT(log.saves.load(), kMinTraffic);
    EXPECT_GT(log.loads.load(), kMinTraffic);
}

} // namespace
