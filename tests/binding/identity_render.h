// What the bit-identity tests of the other formats share: the cases (rate, block length, in
// place, steady or changing values), the values of each block, and the VST 3 module's side of
// the comparison (the values as points at offset 0 of a block, one mono process call).
#pragma once

#include "binding/vst3/host_module.h"
#include "params/parameters.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

struct identityCase
{
    double rate;
    uint32_t length;
    bool inPlace;
    bool changing;
    bool midBlock = false; // the values of a block arrive at a frame inside it, not at 0
};

inline std::string identityCaseName(const identityCase& c)
{
    return std::to_string(static_cast<int>(c.rate)) + " Hz, blocks of " + std::to_string(c.length) +
           (c.inPlace ? ", in place" : ", out of place") +
           (c.changing ? ", changing values" : ", steady values") +
           (c.midBlock ? ", values inside the block" : "");
}

// The plain values (Drive, Tone, Volume) of block r. Changing values move in every block, go
// outside 0..100 both ways, and now and then are NaN, which every format refuses.
inline std::array<float, 3> identitySettingsAt(size_t r, bool changing)
{
    if (!changing)
    {
        return {60.0f, 40.0f, 80.0f};
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto drive = static_cast<float>((r * 37u) % 131u) - 10.0f;
    const auto tone = r % 11u == 5u ? nan : static_cast<float>((r * 53u + 50u) % 101u);
    const auto volume = static_cast<float>((r * 29u + 70u) % 121u);
    return {drive, tone, volume};
}

// Noise with a sample the engine keeps out of its chain every 97 samples: NaN, infinities,
// values past its clamp, a subnormal.
inline std::vector<float> identityBadInput(size_t n, uint32_t seed)
{
    std::vector<float> input = noise(n, seed);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         1e30f,
                         -3e38f,
                         std::numeric_limits<float>::denorm_min()};
    for (size_t i = 0; i < n; i += 97)
    {
        input[i] = bad[(i / 97) % std::size(bad)];
    }
    return input;
}

// The three values as points at offset 0, one queue each.
struct vst3PointChanges
{
    hostParamQueue queues[3];
    hostParamChanges changes{&queues[0], &queues[1], &queues[2]};

    explicit vst3PointChanges(const std::array<float, 3>& v)
    {
        const Vst3_ParamID ids[3] = {PARAMETER_ID_DRIVE, PARAMETER_ID_TONE, PARAMETER_ID_VOLUME};
        for (size_t i = 0; i < 3; ++i)
        {
            queues[i].id = ids[i];
            queues[i].points = {{0, static_cast<double>(v[i]) / 100.0}};
        }
    }
};

// One block of n samples through the processor, mono 32-bit, with these changes (or none).
inline Vst3_tresult
vst3ProcessMono(hostProcessor& proc, float* in, float* out, int32_t n, vst3PointChanges* changes)
{
    float* inChannels[1] = {in};
    float* outChannels[1] = {out};
    Vst3_AudioBusBuffers inBus{};
    Vst3_AudioBusBuffers outBus{};
    inBus.numChannels = 1;
    inBus.channelBuffers32 = inChannels;
    outBus.numChannels = 1;
    outBus.channelBuffers32 = outChannels;
    Vst3_ProcessData data{};
    data.processMode = Vst3_kOffline;
    data.symbolicSampleSize = Vst3_kSample32;
    data.numSamples = n;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = changes != nullptr ? changes->changes.changes() : nullptr;
    return proc.process(data);
}
