/*
 * Supplies the groundwork of the benchmarks: test cases, input signals, parameter curves, a clock
 * figure and the conversion of CPU time into per-sample counters. An engine or module benchmark
 * takes a case, fetches its input and automation table, runs the warm-up blocks, and then passes
 * the CPU time and sample count of its timed loop to the counter function. Two function-local
 * statics are shared between callers: the signal cache, behind its mutex, and the clock figure.
 * Adding the context before the benchmarks run also triggers the clock measurement, which keeps it
 * out of their way.
 */
#include "bench/bench_common.h"

#include "engine/plugin.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace
{

// Triangle wave between lo and hi with the given period in seconds, starting at lo.
float triangle(double seconds, double period, float lo, float hi)
{
    double phase = seconds / period;
    // Drops the whole periods and keeps the fraction; seconds must not be negative, since the cast
    // rounds toward zero. With period 1.1 and 1.375 s, phase 1.25 becomes 0.25, t is 0.5, and a
    // sweep from 10 to 90 gives 50.
    phase -= static_cast<double>(static_cast<long long>(phase));
    const double t = phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
    return static_cast<float>(static_cast<double>(lo) + t * static_cast<double>(hi - lo));
}

std::string cpu_model()
{
    std::FILE* f = std::fopen("/proc/cpuinfo", "r");
    if (f == nullptr)
    {
        return "unknown";
    }
    char line[512];
    std::string model = "unknown";
    while (std::fgets(line, sizeof line, f) != nullptr)
    {
        if (std::strncmp(line, "model name", 10) == 0)
        {
            const char* colon = std::strchr(line, ':');
            if (colon != nullptr)
            {
                model = colon + 1;
                while (!model.empty() && (model.back() == '\n' || model.back() == ' '))
                {
                    model.pop_back();
                }
                while (!model.empty() && model.front() == ' ')
                {
                    model.erase(model.begin());
                }
            }
            break;
        }
    }
    std::fclose(f);
    return model;
}

// Reads the first "cpu MHz" line, so the figure is that of one core; 0 means that none was found.
double cpuinfo_hz()
{
    std::FILE* f = std::fopen("/proc/cpuinfo", "r");
    if (f == nullptr)
    {
        return 0.0;
    }
    char line[512];
    double mhz = 0.0;
    while (std::fgets(line, sizeof line, f) != nullptr)
    {
        if (std::strncmp(line, "cpu MHz", 7) == 0)
        {
            const char* colon = std::strchr(line, ':');
            if (colon != nullptr)
            {
                mhz = std::strtod(colon + 1, nullptr);
            }
            break;
        }
    }
    std::fclose(f);
    return mhz * 1e6;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// 8 dependent additions per trip: 8 cycles on every x86-64 core of the last fifteen years.
double measure_hz_once(uint64_t trips)
{
    uint64_t x = 0;
    uint64_t n = trips;
    const auto t0 = std::chrono::steady_clock::now();
    // Each addition needs the result of the one before, so they cannot overlap. The loop
    // decrements before it tests, so trips must be at least 1.
    __asm__ volatile("1:\n\t"
                     "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                     "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                     "dec %1\n\tjnz 1b\n\t"
                     : "+r"(x), "+r"(n));
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(x);
    const double s = std::chrono::duration<double>(t1 - t0).count();
    // 15,000,000 trips make 120,000,000 additions at one cycle each; in 0.04 s that is 3 GHz.
    return static_cast<double>(trips) * 8.0 / s;
}
#endif

double measure_hz()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // A short spin first lets the core leave its idle clock; then the best of five 40 ms runs.
    measure_hz_once(20000000u);
    double best = 0.0;
    for (int i = 0; i < 5; ++i)
    {
        // An interruption lengthens a run and lowers its figure, so the highest of the five is
        // nearest the real clock.
        best = std::max(best, measure_hz_once(15000000u));
    }
    return best;
#else
    return cpuinfo_hz();
#endif
}

} // namespace

void vd_bench_automation(double seconds, float values[3])
{
    values[0] = triangle(seconds, 1.1, 10.0f, 90.0f);
    values[1] = triangle(seconds, 1.7, 10.0f, 90.0f);
    values[2] = triangle(seconds, 2.3, 40.0f, 90.0f);
}

std::vector<vd_bench_case> vd_bench_all_cases()
{
    std::vector<vd_bench_case> cases;
    for (double rate : VD_BENCH_RATES)
    {
        for (size_t block : VD_BENCH_BLOCKS)
        {
            for (vd_bench_signal signal : VD_BENCH_SIGNALS)
            {
                for (bool automated : {false, true})
                {
                    cases.push_back(vd_bench_case{rate, block, signal, automated});
                }
            }
        }
    }
    return cases;
}

std::string vd_bench_case_name(const vd_bench_case& c)
{
    return std::to_string(static_cast<long>(c.rate)) + "/" + std::to_string(c.block) + "/" +
           vd_bench_signal_name(c.signal) + "/" + (c.automated ? "automated" : "steady");
}

size_t vd_bench_warmup_blocks(const vd_bench_case& c)
{
    // The division rounds down and the added block makes up for it: 96000 samples at 48 kHz in
    // blocks of 4096 give 23 + 1 = 24 blocks.
    return static_cast<size_t>(VD_BENCH_WARMUP_SECONDS * c.rate) / c.block + 1;
}

vd_bench_automation_table::vd_bench_automation_table(const vd_bench_case& c)
{
    // Blocks of 256 give 65536 / 256 = 256 entries; blocks of 1 meet the cap. The block length
    // must lie between 1 and the signal length, since values() takes a remainder by blocks_.
    blocks_ = std::min<size_t>(VD_BENCH_SIGNAL_LEN / c.block, 8192);
    values_.resize(blocks_ * 3);
    for (size_t b = 0; b < blocks_; ++b)
    {
        vd_bench_automation(static_cast<double>(b * c.block) / c.rate, &values_[b * 3]);
    }
}

const std::vector<float>& vd_bench_input(vd_bench_signal kind, double sample_rate)
{
    static std::mutex lock;
    static std::map<std::pair<int, double>, std::vector<float>> cache;
    const std::lock_guard<std::mutex> guard(lock);
    // A new key yields an empty vector, which the test below takes as not yet filled. Later
    // insertions leave map entries in place and none is erased, so a returned reference stays
    // valid after the lock is released.
    auto& v = cache[{static_cast<int>(kind), sample_rate}];
    if (v.empty())
    {
        v.resize(VD_BENCH_SIGNAL_LEN);
        vd_bench_signal_fill(kind, sample_rate, v.data(), v.size(), VD_BENCH_DEFAULT_SEED);
    }
    return v;
}

double vd_bench_cpu_hz()
{
    static const double hz = []
    {
        const char* forced = std::getenv("VD_BENCH_CPU_MHZ");
        // Text that does not parse, or a value of zero or less, falls through to the measurement;
        // 3000 gives 3e9 Hz.
        if (forced != nullptr && std::strtod(forced, nullptr) > 0.0)
        {
            return std::strtod(forced, nullptr) * 1e6;
        }
        return measure_hz();
    }();
    return hz;
}

double vd_bench_thread_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void vd_bench_set_sample_counters(benchmark::State& state,
                                  double samples,
                                  double cpu_seconds,
                                  double sample_rate)
{
    if (samples <= 0.0 || cpu_seconds <= 0.0)
    {
        return;
    }
    // For example, 256,000 samples in 0.00256 s of CPU time give 10 ns per sample, 30 cycles at 3
    // GHz, and at 96 kHz an rt_factor of about 1042.
    state.counters["ns_per_sample"] = cpu_seconds * 1e9 / samples;
    state.counters["cycles_per_sample"] = cpu_seconds * vd_bench_cpu_hz() / samples;
    state.counters["rt_factor"] = samples / sample_rate / cpu_seconds;
}

benchmark::internal::Benchmark* vd_bench_iterations(benchmark::internal::Benchmark* b)
{
    const char* text = std::getenv("VD_BENCH_ITERATIONS");
    const long long n = text != nullptr ? std::strtoll(text, nullptr, 10) : 0;
    if (n > 0)
    {
        b->Iterations(static_cast<benchmark::IterationCount>(n));
    }
    return b;
}

void vd_bench_add_context()
{
    benchmark::AddCustomContext("cpu_model", cpu_model());
    char mhz[64];
    std::snprintf(mhz, sizeof mhz, "%.0f", vd_bench_cpu_hz() * 1e-6);
    benchmark::AddCustomContext("cpu_mhz_measured", mhz);
    std::snprintf(mhz, sizeof mhz, "%.0f", cpuinfo_hz() * 1e-6);
    benchmark::AddCustomContext("cpu_mhz_cpuinfo", mhz);
    // The copy of the block frame that plugin_process runs on this processor (the module
    // makes the same choice), and the compiler of this build.
    benchmark::AddCustomContext("frame_copy", plugin_isa_name(plugin_isa_best()));
#if defined(__clang__)
    // Clang defines __GNUC__ too, so it has to be tested first.
    benchmark::AddCustomContext("compiler", "clang++ " __clang_version__);
#elif defined(__GNUC__)
    benchmark::AddCustomContext("compiler", "g++ " __VERSION__);
#endif
}
