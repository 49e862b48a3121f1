// The DSP modules one by one, with the settings that the chain gives them, at an internal rate
// of 96 kHz (a 48 kHz host). Each iteration runs one buffer of 256 internal samples; the
// counters are per internal sample, except for the rate converters (per host sample).
//
// "steady": every smoothed value sits on its target; "moving": the target changes at every
// buffer (every 2.7 ms), so each update does its full coefficient work.
//
// Names: dsp/<module>/<what>.
#include "bench/bench_common.h"
#include "dsp/vd_src_int.h"
#include "engine/vd_overdrive.h"

#include <benchmark/benchmark.h>
#include <cstddef>
#include <vector>

namespace
{

constexpr double RATE = 96000.0;
// Must be a multiple of 32: the loops with control updates walk a buffer in steps of 32, and their
// inner loops would otherwise run past its end. It must also be even, since the rate converters
// use half of it on the host side.
constexpr size_t BUF = 256;

// The chain's records, set up as the engine sets them up for a 48 kHz host, with the steady
// parameter values.
struct chain
{
    vd_overdrive_coeffs c;
    vd_overdrive_state s;
};

// Builds a fresh chain for one benchmark, so no settings or filter memory carry over from another.
// The parameters are set before the two resets, so that the smoothed values start on their targets
// without a warm-up. Plain values of 60, 40 and 70 are passed on as 0.6, 0.4 and 0.7.
chain make_chain()
{
    chain ch{};
    vd_overdrive_init(&ch.c);
    vd_overdrive_set_drive(&ch.c, VD_BENCH_STEADY_VALUES[0] * 0.01f);
    vd_overdrive_set_tone(&ch.c, VD_BENCH_STEADY_VALUES[1] * 0.01f);
    vd_overdrive_set_volume(&ch.c, VD_BENCH_STEADY_VALUES[2] * 0.01f);
    vd_overdrive_set_sample_rate(&ch.c, static_cast<float>(RATE));
    vd_overdrive_reset_coeffs(&ch.c);
    vd_overdrive_reset_state(&ch.c, &ch.s, 0.0f);
    return ch;
}

// Guitar at the internal rate, scaled by the chain's input pad: what the first filter sees.
const std::vector<float>& padded_guitar()
{
    static const std::vector<float> v = []
    {
        // The copy matters: the cached signal is shared with other benchmarks, and scaling it in
        // place would change their input.
        std::vector<float> g = vd_bench_input(vd_bench_signal::guitar, RATE);
        for (float& x : g)
        {
            x *= VD_OVERDRIVE_PAD;
        }
        return g;
    }();
    return v;
}

// Walks through the input one buffer per iteration.
struct feeder
{
    const std::vector<float>& in = padded_guitar();
    size_t pos = 0;
    const float* next()
    {
        const float* p = in.data() + pos;
        pos += BUF;
        // Wraps as soon as a whole buffer no longer fits. With 65536 samples the last buffer
        // starts at 65280; pos then reaches 65536 and goes back to 0, so 256 buffers pass before
        // the input repeats.
        if (pos + BUF > in.size())
        {
            pos = 0;
        }
        return p;
    }
};

// Times the smoother alone, with the tone filter's smoothing coefficients. cur carries over
// between iterations, so each buffer starts where the last one left off and heads for the other
// target, 975 in the first buffer.
void bm_smoother_step(benchmark::State& state)
{
    chain ch = make_chain();
    float cur = 1000.0f;
    float target = 4000.0f;
    vd_bench_timed_loop(state, static_cast<double>(BUF), RATE,
                        [&]
                        {
                            target = target == 4000.0f ? 975.0f : 4000.0f;
                            for (size_t i = 0; i < BUF; ++i)
                            {
                                vd_smoother_tick_sticky_rel(&ch.c.tone_coeffs.smoother, &cur,
                                                            target);
                            }
                            benchmark::DoNotOptimize(cur);
                        });
}

// Times the tone filter's coefficient update and tick together. The update runs for every sample
// in both modes, so the steady figure includes its cost while the cutoff stands still.
void bm_lp1(benchmark::State& state, bool moving)
{
    chain ch = make_chain();
    feeder f;
    float out[BUF];
    float cutoff = ch.c.tone_coeffs.cutoff;
    vd_bench_timed_loop(state, static_cast<double>(BUF), RATE,
                        [&]
                        {
                            if (moving)
                            {
                                // The start value comes from the chain's Tone setting. Unless that
                                // is exactly 4000, the first moving buffer goes to 4000, the next
                                // to 975, and so on in turn.
                                cutoff = cutoff == 4000.0f ? 975.0f : 4000.0f;
                                vd_lp1_set_cutoff(&ch.c.tone_coeffs, cutoff);
                            }
                            const float* x = f.next();
                            for (size_t i = 0; i < BUF; ++i)
                            {
                                vd_lp1_update_audio(&ch.c.tone_coeffs);
                                out[i] = vd_lp1_tick(&ch.c.tone_coeffs, &ch.s.tone_state, x[i]);
                            }
                            // Makes the compiler treat out as read and memory as touched, so it
                            // cannot drop the stores or the filter work behind them.
                            benchmark::DoNotOptimize(out);
                            benchmark::ClobberMemory();
                        });
}

// Calls just the tick: the shelf coefficients stay as make_chain left them, so there is no moving
// variant.
void bm_hishelf1(benchmark::State& state)
{
    chain ch = make_chain();
    feeder f;
    float out[BUF];
    vd_bench_timed_loop(state, static_cast<double>(BUF), RATE,
                        [&]
                        {
                            const float* x = f.next();
                            for (size_t i = 0; i < BUF; ++i)
                            {
                                out[i] =
                                    vd_hishelf1_tick(&ch.c.shelf_coeffs, &ch.s.shelf_state, x[i]);
                            }
                            benchmark::DoNotOptimize(out);
                            benchmark::ClobberMemory();
                        });
}

void bm_svf(benchmark::State& state, bool moving)
{
    chain ch = make_chain();
    feeder f;
    float out[BUF];
    // The peak's filter: the state-variable filter whose Q moves with Drive.
    vd_svf_coeffs& c = ch.c.peak_coeffs.mm2.svf;
    vd_svf_state& s = ch.s.peak_state.mm2.svf;
    const float q0 = c.Q;
    vd_bench_timed_loop(state, static_cast<double>(BUF), RATE,
                        [&]
                        {
                            if (moving)
                            {
                                // c refers into ch, so the choice reads back the Q that the
                                // previous buffer left there. That is why q0 is saved before the
                                // loop: a q0 of 0.5 would run as 1.0, 0.5, 1.0 and so on.
                                vd_svf_set_Q(&c, c.Q == q0 ? q0 * 2.0f : q0);
                            }
                            const float* x = f.next();
                            for (size_t i = 0; i < BUF; ++i)
                            {
                                vd_svf_update_audio(&c);
                                out[i] = vd_svf_tick(&c, &s, x[i]).hp;
                            }
                            benchmark::DoNotOptimize(out);
                            benchmark::ClobberMemory();
                        });
}

void bm_peak(benchmark::State& state, bool moving)
{
    chain ch = make_chain();
    feeder f;
    float out[BUF];
    // Start of the toggle, not a setting: the chain does not receive it before the loop. The
    // steady case keeps the gain that make_chain left, and the first moving buffer goes to 6 dB.
    float db = 12.0f;
    vd_bench_timed_loop(state, static_cast<double>(BUF), RATE,
                        [&]
                        {
                            if (moving)
                            {
                                db = db == 12.0f ? 6.0f : 12.0f;
                                vd_peak_set_peak_gain_db(&ch.c.peak_coeffs, db);
                            }
                            const float* x = f.next();
                            // Control updates every 32 internal samples, as the engine's chunks do.
                            for (size_t i = 0; i < BUF; i += 32)
                            {
                                // Runs eight times per buffer, each time before the 32 audio
                                // updates and ticks of its chunk, so those samples work from the
                                // control values just updated.
                                vd_peak_update_control(&ch.c.peak_coeffs);
                                for (size_t j = i; j < i + 32; ++j)
                                {
                                    vd_peak_update_audio(&ch.c.peak_coeffs);
                                    out[j] =
                                        vd_peak_tick(&ch.c.peak_coeffs, &ch.s.peak_state, x[j]);
                                }
                            }
                            benchmark::DoNotOptimize(out);
                            benchmark::ClobberMemory();
                        });
}

void bm_softclip(benchmark::State& state)
{
    chain ch = make_chain();
    feeder f;
    float out[BUF];
    float in[BUF];
    vd_bench_timed_loop(state, static_cast<double>(BUF), RATE,
                        [&]
                        {
                            const float* x = f.next();
                            // The boost that the clipper sees in the chain is up to about ten times
                            // the clean signal.
                            for (size_t i = 0; i < BUF; ++i)
                            {
                                // The scaling stands in for the stages before the clipper and runs
                                // inside the timed body, so one multiplication per sample is part
                                // of the figure. A sample of 0.05 enters the clipper as 0.4.
                                in[i] = x[i] * 8.0f;
                            }
                            for (size_t i = 0; i < BUF; ++i)
                            {
                                out[i] = vd_softclip_tick_comp(&ch.c.clip_coeffs, &ch.s.clip_state,
                                                               in[i]);
                            }
                            benchmark::DoNotOptimize(out);
                            benchmark::ClobberMemory();
                        });
}

// The gain changes at every buffer, so this is a moving figure with no steady counterpart. The
// tick takes coefficients and a sample but no separate state, unlike the filters.
void bm_amp(benchmark::State& state)
{
    chain ch = make_chain();
    feeder f;
    float out[BUF];
    float gain = 0.25f;
    vd_bench_timed_loop(state, static_cast<double>(BUF), RATE,
                        [&]
                        {
                            gain = gain == 0.25f ? 0.5f : 0.25f;
                            vd_amp_set_gain_lin(&ch.c.volume_coeffs, gain);
                            const float* x = f.next();
                            for (size_t i = 0; i < BUF; ++i)
                            {
                                vd_amp_update_audio(&ch.c.volume_coeffs);
                                out[i] = vd_amp_tick(&ch.c.volume_coeffs, x[i]);
                            }
                            benchmark::DoNotOptimize(out);
                            benchmark::ClobberMemory();
                        });
}

// Per host sample: BUF / 2 host samples in, BUF internal samples out.
void bm_src_up(benchmark::State& state)
{
    vd_src_int_coeffs c;
    vd_src_int_state s;
    // The sign of the factor sets the direction: 2 doubles the rate here, and bm_src_down passes
    // -2 to halve it.
    vd_src_int_init(&c, 2);
    vd_src_int_reset_state(&c, &s, 0.0f);
    const std::vector<float>& in = vd_bench_input(vd_bench_signal::guitar, RATE / 2.0);
    size_t pos = 0;
    float out[BUF];
    vd_bench_timed_loop(state, static_cast<double>(BUF / 2), RATE / 2.0,
                        [&]
                        {
                            vd_src_int_process(&c, &s, in.data() + pos, out, BUF / 2);
                            // Steps by the 128 samples just consumed, so the signal runs on
                            // without a gap between buffers. After the buffer at 65280 it goes
                            // back to 0, which keeps each read inside the 65536 samples.
                            pos = pos + BUF < in.size() ? pos + BUF / 2 : 0;
                            benchmark::DoNotOptimize(out);
                            benchmark::ClobberMemory();
                        });
}

// Per host sample: BUF internal samples in, BUF / 2 host samples out.
void bm_src_down(benchmark::State& state)
{
    vd_src_int_coeffs c;
    vd_src_int_state s;
    vd_src_int_init(&c, -2);
    vd_src_int_reset_state(&c, &s, 0.0f);
    feeder f;
    float out[BUF / 2];
    // The feeder supplies 256 samples at 96 kHz, but the count and rate given here are the host's
    // 128 and 48 kHz. Both describe the same stretch of audio, about 2.67 ms, so rt_factor stays
    // right.
    vd_bench_timed_loop(state, static_cast<double>(BUF / 2), RATE / 2.0,
                        [&]
                        {
                            vd_src_int_process(&c, &s, f.next(), out, BUF);
                            benchmark::DoNotOptimize(out);
                            benchmark::ClobberMemory();
                        });
}

// The whole chain per internal sample: control update every 32 samples, audio update and tick
// per sample, as plugin_process runs it (without the rate converters).
void bm_overdrive(benchmark::State& state, bool moving)
{
    chain ch = make_chain();
    // Takes the unscaled guitar, unlike the feeder, since the chain as a whole begins with its own
    // input pad.
    const std::vector<float>& in = vd_bench_input(vd_bench_signal::guitar, RATE);
    size_t pos = 0;
    float out[BUF];
    float v[3];
    double seconds = 0.0;
    vd_bench_timed_loop(state, static_cast<double>(BUF), RATE,
                        [&]
                        {
                            if (moving)
                            {
                                vd_bench_automation(seconds, v);
                                // Curve time advances with the audio, 256 / 96000 s per buffer,
                                // and not with the clock, so a slow and a fast machine see the
                                // same sweeps. The first buffer gets 10, 10 and 40, passed on as
                                // 0.1, 0.1 and 0.4.
                                seconds += static_cast<double>(BUF) / RATE;
                                vd_overdrive_set_drive(&ch.c, v[0] * 0.01f);
                                vd_overdrive_set_tone(&ch.c, v[1] * 0.01f);
                                vd_overdrive_set_volume(&ch.c, v[2] * 0.01f);
                            }
                            const float* x = in.data() + pos;
                            // Advances while another whole buffer fits after this one: from 65024
                            // to 65280, since 65024 + 512 is 65536, and from 65280 back to 0.
                            pos = pos + 2 * BUF <= in.size() ? pos + BUF : 0;
                            for (size_t i = 0; i < BUF; i += 32)
                            {
                                vd_overdrive_update_control(&ch.c);
                                for (size_t j = i; j < i + 32; ++j)
                                {
                                    vd_overdrive_update_audio(&ch.c);
                                    out[j] = vd_overdrive_tick(&ch.c, &ch.s, x[j]);
                                }
                            }
                            benchmark::DoNotOptimize(out);
                            benchmark::ClobberMemory();
                        });
}

} // namespace

// Registering runs nothing yet; RunSpecifiedBenchmarks does that later. The trailing false or true
// is handed on as moving and has to agree with the last part of the name, because nothing else
// ties the two together.
void vd_bench_register_dsp()
{
    benchmark::RegisterBenchmark("dsp/smoother/step_sticky_rel", bm_smoother_step);
    benchmark::RegisterBenchmark("dsp/lp1/update_tick/steady", bm_lp1, false);
    benchmark::RegisterBenchmark("dsp/lp1/update_tick/moving", bm_lp1, true);
    benchmark::RegisterBenchmark("dsp/hishelf1/tick", bm_hishelf1);
    benchmark::RegisterBenchmark("dsp/svf/update_tick/steady", bm_svf, false);
    benchmark::RegisterBenchmark("dsp/svf/update_tick/moving_q", bm_svf, true);
    benchmark::RegisterBenchmark("dsp/peak/update_tick/steady", bm_peak, false);
    benchmark::RegisterBenchmark("dsp/peak/update_tick/moving", bm_peak, true);
    benchmark::RegisterBenchmark("dsp/softclip/tick_comp", bm_softclip);
    benchmark::RegisterBenchmark("dsp/amp/update_tick/moving", bm_amp);
    benchmark::RegisterBenchmark("dsp/src/up_per_host_sample", bm_src_up);
    benchmark::RegisterBenchmark("dsp/src/down_per_host_sample", bm_src_down);
    benchmark::RegisterBenchmark("dsp/overdrive/update_tick/steady", bm_overdrive, false);
    benchmark::RegisterBenchmark("dsp/overdrive/update_tick/automated", bm_overdrive, true);
}
