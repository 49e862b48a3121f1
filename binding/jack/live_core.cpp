#include "binding/jack/live_core.h"

#include "engine/fpmode.h"
#include "params/factory_presets.h"

#include <bit>
#include <cstring>
#include <sched.h>

static_assert(std::atomic<float>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "the process thread's atomics never take a lock");
static_assert(PLUGIN_PARAMETER_COUNT == PARAMETER_COUNT, "the engine takes every parameter");

namespace
{

// The magnitude of x, NaN counted as the largest value so that a meter shows it.
float magnitude(float x)
{
    const uint32_t bits = std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu;
    return bits > 0x7F800000u ? 3.0e38f : std::bit_cast<float>(bits);
}

float peakOf(const float* x, uint32_t n)
{
    float peak = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const float m = magnitude(x[i]);
        peak = m > peak ? m : peak;
    }
    return peak;
}

// Raises a published peak to at least `value`; the reader exchanges it with 0.
void raisePeak(std::atomic<float>* peak, float value)
{
    float seen = peak->load(std::memory_order_relaxed);
    while (value > seen && !peak->compare_exchange_weak(seen, value, std::memory_order_relaxed))
    {
    }
}

bool engineLockTry(liveCore* c)
{
    return c->engineLock.exchange(1, std::memory_order_acquire) == 0;
}

void engineLockFree(liveCore* c)
{
    c->engineLock.store(0, std::memory_order_release);
}

// A value for data index d; true if it moved the engine.
bool applyValue(liveCore* c, uint32_t d, float value)
{
    if (d >= PARAMETER_COUNT || !(value == value))
    {
        return false;
    }
    const float v =
        static_cast<float>(parameterSnapAndClamp(&parameterInData[d], static_cast<double>(value)));
    if (v == c->paramValues[d])
    {
        return false;
    }
    c->paramValues[d] = v;
    plugin_set_parameter(&c->engine, parameterInData[d].index, v);
    return true;
}

// Frames [from, to) of the period through the engine, and through the bypass crossfade while
// it is not fully on the effect.
void render(liveCore* c, const float* in, float* out, uint32_t from, uint32_t to)
{
    const float target = c->bypass.load(std::memory_order_relaxed) ? 0.0f : 1.0f;
    while (from < to)
    {
        const uint32_t n = to - from < LIVE_PIECE ? to - from : static_cast<uint32_t>(LIVE_PIECE);
        const float* ins[1] = {in + from};
        float* outs[1] = {out + from};
        if (c->fade == 1.0f && target == 1.0f)
        {
            plugin_process(&c->engine, ins, outs, n);
        }
        else
        {
            // The engine keeps running while bypassed, so that turning it on again brings no
            // stale history; the input is kept aside in case the server gave one buffer for
            // both ports.
            float dry[LIVE_PIECE];
            std::memcpy(dry, in + from, n * sizeof(float));
            plugin_process(&c->engine, ins, outs, n);
            float g = c->fade;
            for (uint32_t i = 0; i < n; ++i)
            {
                if (g < target)
                {
                    g = g + c->fadeStep > target ? target : g + c->fadeStep;
                }
                else if (g > target)
                {
                    g = g - c->fadeStep < target ? target : g - c->fadeStep;
                }
                const float wet = outs[0][i];
                outs[0][i] = dry[i] + g * (wet - dry[i]);
            }
            c->fade = g;
        }
        from += n;
    }
}

// The values after one MIDI event (data order, starting from the engine's); true if any
// differs from the engine's. A learn armed by the interface takes the event's controller here.
bool midiValues(liveCore* c, const uint8_t* bytes, size_t size, float next[PARAMETER_COUNT])
{
    std::memcpy(next, c->paramValues, PARAMETER_COUNT * sizeof(float));
    if (size < 2)
    {
        return false;
    }
    const uint8_t status = bytes[0] & 0xF0u;
    const int channel = bytes[0] & 0x0F;
    const int wanted = c->channel.load(std::memory_order_relaxed);
    if (wanted != LIVE_ANY_CHANNEL && wanted != channel)
    {
        return false;
    }
    if (status == 0xB0u && size >= 3)
    {
        const uint32_t controller = bytes[1] & 0x7Fu;
        const int learn = c->learnParam.load(std::memory_order_relaxed);
        if (learn >= 0 && learn < static_cast<int>(PARAMETER_COUNT))
        {
            // The parameter leaves the controllers it had and takes this one.
            for (std::atomic<int>& slot : c->ccParam)
            {
                if (slot.load(std::memory_order_relaxed) == learn)
                {
                    slot.store(LIVE_CC_NONE, std::memory_order_relaxed);
                }
            }
            c->ccParam[controller].store(learn, std::memory_order_relaxed);
            c->learnedController.store(static_cast<int>(controller), std::memory_order_relaxed);
            c->learnParam.store(-1, std::memory_order_relaxed);
        }
        const int d = c->ccParam[controller].load(std::memory_order_relaxed);
        if (d < 0 || d >= static_cast<int>(PARAMETER_COUNT))
        {
            return false;
        }
        next[d] = liveControllerValue(bytes[2] & 0x7Fu);
        return next[d] != c->paramValues[d];
    }
    if (status == 0xC0u)
    {
        const uint32_t program = bytes[1] & 0x7Fu;
        if (program >= FACTORY_PRESET_COUNT)
        {
            return false;
        }
        c->lastProgram.store(static_cast<int>(program), std::memory_order_relaxed);
        c->programChanges.fetch_add(1, std::memory_order_release);
        bool differs = false;
        for (uint32_t d = 0; d < PARAMETER_COUNT; ++d)
        {
            next[d] = factoryPresets[program].values[d];
            differs = differs || next[d] != c->paramValues[d];
        }
        return differs;
    }
    return false;
}

} // namespace

float liveControllerValue(uint32_t v)
{
    return static_cast<float>(100.0 * static_cast<double>(v) / 127.0);
}

void liveInit(liveCore* c, const float values[PARAMETER_COUNT])
{
    plugin_init(&c->engine);
    for (uint32_t d = 0; d < PARAMETER_COUNT; ++d)
    {
        c->paramValues[d] = static_cast<float>(
            parameterSnapAndClamp(&parameterInData[d], static_cast<double>(values[d])));
        plugin_set_parameter(&c->engine, parameterInData[d].index, c->paramValues[d]);
        c->shownValues[d].store(c->paramValues[d]);
    }
    c->rateOk = false;
    c->rate = 0.0;
    c->fade = 1.0f;
    c->fadeStep = 1.0f;
    c->ringHead.store(0);
    c->ringTail.store(0);
    c->engineLock.store(0);
    c->bypass.store(false);
    c->channel.store(LIVE_ANY_CHANNEL);
    for (std::atomic<int>& slot : c->ccParam)
    {
        slot.store(LIVE_CC_NONE);
    }
    c->ccParam[1].store(0);  // modulation wheel: Drive
    c->ccParam[74].store(1); // brightness: Tone
    c->ccParam[7].store(2);  // channel volume: Volume
    c->learnParam.store(-1);
    c->learnedController.store(-1);
    c->appliedMessages.store(0);
    c->midiChanges.store(0);
    c->lastProgram.store(-1);
    c->programChanges.store(0);
    c->peakIn.store(0.0f);
    c->peakOut.store(0.0f);
    c->periods.store(0);
}

bool liveReconfigure(liveCore* c, double rate)
{
    while (!engineLockTry(c))
    {
        sched_yield();
    }
    c->rateOk = plugin_host_rate_supported(rate);
    c->rate = rate;
    if (c->rateOk)
    {
        const auto saved = fpModeEnter();
        plugin_set_sample_rate(&c->engine, static_cast<float>(rate));
        plugin_reset(&c->engine);
        fpModeRestore(saved);
        c->fadeStep = static_cast<float>(1.0 / (rate * LIVE_FADE_SECONDS));
        c->fade = c->bypass.load(std::memory_order_relaxed) ? 0.0f : 1.0f;
    }
    const bool ok = c->rateOk;
    engineLockFree(c);
    return ok;
}

bool liveSend(liveCore* c, uint32_t index, float value)
{
    const uint32_t head = c->ringHead.load(std::memory_order_relaxed);
    if (head - c->ringTail.load(std::memory_order_acquire) >= LIVE_RING)
    {
        return false;
    }
    c->ring[head % LIVE_RING] = {index, value};
    c->ringHead.store(head + 1, std::memory_order_release);
    return true;
}

void liveCycle(liveCore* c, const liveIo* io, void* ctx, uint32_t frames)
{
    const auto savedMode = fpModeEnter();
    const float* in = io->input(ctx, frames);
    float* out = io->output(ctx, frames);
    if (out == nullptr)
    {
        fpModeRestore(savedMode);
        return;
    }
    if (in == nullptr || !engineLockTry(c))
    {
        std::memset(out, 0, frames * sizeof(float));
        fpModeRestore(savedMode);
        return;
    }
    if (!c->rateOk)
    {
        std::memset(out, 0, frames * sizeof(float));
        engineLockFree(c);
        fpModeRestore(savedMode);
        return;
    }

    // The interface's changes, at frame 0.
    const uint32_t head = c->ringHead.load(std::memory_order_acquire);
    uint32_t tail = c->ringTail.load(std::memory_order_relaxed);
    for (; tail != head; ++tail)
    {
        const liveMessage m = c->ring[tail % LIVE_RING];
        applyValue(c, m.index, m.value);
    }
    c->ringTail.store(tail, std::memory_order_release);

    // MIDI, each change at its frame.
    uint32_t done = 0;
    uint32_t moved = 0;
    const uint32_t events = io->midiCount(ctx);
    for (uint32_t e = 0; e < events; ++e)
    {
        uint32_t frame = 0;
        const uint8_t* bytes = nullptr;
        size_t size = 0;
        if (!io->midiEvent(ctx, e, &frame, &bytes, &size) || bytes == nullptr)
        {
            continue;
        }
        // The server gives the events in time order; one out of order or out of the period
        // applies where processing stands.
        frame = frame < done ? done : (frame > frames ? frames : frame);
        float next[PARAMETER_COUNT];
        // The block is cut only where a value moves: a cut elsewhere would change the
        // engine's chunks for nothing.
        if (!midiValues(c, bytes, size, next))
        {
            continue;
        }
        render(c, in, out, done, frame);
        done = frame;
        for (uint32_t d = 0; d < PARAMETER_COUNT; ++d)
        {
            applyValue(c, d, next[d]);
        }
        ++moved;
    }
    render(c, in, out, done, frames);

    for (uint32_t d = 0; d < PARAMETER_COUNT; ++d)
    {
        c->shownValues[d].store(c->paramValues[d], std::memory_order_relaxed);
    }
    c->appliedMessages.store(tail, std::memory_order_release);
    if (moved != 0)
    {
        c->midiChanges.fetch_add(moved, std::memory_order_release);
    }
    raisePeak(&c->peakIn, peakOf(in, frames));
    raisePeak(&c->peakOut, peakOf(out, frames));
    c->periods.fetch_add(1, std::memory_order_relaxed);
    engineLockFree(c);
    fpModeRestore(savedMode);
}
