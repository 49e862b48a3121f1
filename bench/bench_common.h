// Shared by the benchmarks: input signals per rate, the parameter values of the steady and the
// automated cases, the CPU clock, and the per-sample counters every benchmark reports.
#pragma once

#include "bench/signals.h"

#include <benchmark/benchmark.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Length of every input signal: a multiple of every block size, about 1.4 s at 48 kHz, small
// enough (256 KiB) to stay in the L2 cache beside the output block.
inline constexpr size_t VD_BENCH_SIGNAL_LEN = 65536;

// Audio run through the engine before timing starts, in seconds: longer than the slowest
// glide of the chain (the 0.05 s volume smoother settles to its last step in about 0.4 s).
inline constexpr double VD_BENCH_WARMUP_SECONDS = 2.0;

// Steady case: plain values (0 to 100) set once before the warm-up, chosen so that every
// stage works (Drive boosts, Tone between its ends, Volume neither 0 nor 1).
inline constexpr float VD_BENCH_STEADY_VALUES[3] = {60.0f, 40.0f, 70.0f}; // Drive, Tone, Volume

// Automated case: every block sets all three parameters to new values, as a host does while
// replaying automation curves: triangle sweeps in time, so that every block size sees the same
// curves. Drive 10..90 % over 1.1 s, Tone 10..90 % over 1.7 s, Volume 40..90 % over 2.3 s.
void vd_bench_automation(double seconds, float values[3]);

// The signal for a kind and rate, VD_BENCH_SIGNAL_LEN samples, made once per process.
const std::vector<float>& vd_bench_input(vd_bench_signal kind, double sample_rate);

// Core clock in Hz while busy, measured once per process with a chain of dependent integer
// additions (one cycle each); falls back to /proc/cpuinfo where that cannot run.
double vd_bench_cpu_hz();

// Runs body() once per benchmark iteration and adds ns_per_sample, cycles_per_sample and
// rt_factor (seconds of audio per second of CPU), from the thread's CPU time over the timed
// loop, for samples_per_iteration host samples per iteration at sample_rate.
template <typename Body>
void vd_bench_timed_loop(benchmark::State& state,
                         double samples_per_iteration,
                         double sample_rate,
                         Body&& body);

// One engine or module benchmark: host rate in Hz, block length in host samples, input signal,
// and whether all three parameters change before every block.
struct vd_bench_case
{
    double rate;
    size_t block;
    vd_bench_signal signal;
    bool automated;
};

inline constexpr double VD_BENCH_RATES[] = {44100.0, 48000.0, 96000.0};
inline constexpr size_t VD_BENCH_BLOCKS[] = {1, 16, 64, 256, 4096};

// The full matrix: every rate, block, signal and parameter mode.
std::vector<vd_bench_case> vd_bench_all_cases();

// "<rate>/<block>/<signal>/<steady|automated>", for example "48000/256/guitar/steady".
std::string vd_bench_case_name(const vd_bench_case& c);

// Number of blocks that make up the warm-up of a case.
size_t vd_bench_warmup_blocks(const vd_bench_case& c);

// The parameter values of the automated case for each block, computed before timing starts.
// Covers one pass through the input signal or 8192 blocks, whichever is shorter, and then
// repeats.
class vd_bench_automation_table
{
  public:
    explicit vd_bench_automation_table(const vd_bench_case& c);
    const float* values(size_t block_index) const { return &values_[(block_index % blocks_) * 3]; }

  private:
    size_t blocks_;
    std::vector<float> values_;
};

// Registration of each group of benchmarks (bench_engine.cpp, bench_dsp.cpp, bench_module.cpp).
void vd_bench_register_engine();
void vd_bench_register_dsp();
void vd_bench_register_module();
void vd_bench_register_live(); // bench_live.cpp, where vdlive is built
void vd_bench_register_clap();

double vd_bench_thread_cpu_seconds();
void vd_bench_set_sample_counters(benchmark::State& state,
                                  double samples,
                                  double cpu_seconds,
                                  double sample_rate);

template <typename Body>
void vd_bench_timed_loop(benchmark::State& state,
                         double samples_per_iteration,
                         double sample_rate,
                         Body&& body)
{
    const double t0 = vd_bench_thread_cpu_seconds();
    for (auto _ : state)
    {
        body();
    }
    const double t1 = vd_bench_thread_cpu_seconds();
    vd_bench_set_sample_counters(state,
                                 samples_per_iteration * static_cast<double>(state.iterations()),
                                 t1 - t0, sample_rate);
}

// With VD_BENCH_ITERATIONS set in the environment, a fixed number of timed iterations for the
// benchmark b (bench/count.py counts instructions under callgrind from two such runs); unset,
// Google Benchmark picks the count by time. Answers b.
benchmark::internal::Benchmark* vd_bench_iterations(benchmark::internal::Benchmark* b);

// Adds the machine's figures (CPU model, measured clock) to the benchmark context.
void vd_bench_add_context();
