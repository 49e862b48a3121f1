// The LV2 module against the VST 3 module: the same input and the same settings give the same
// output bits, at 44.1, 48 and 96 kHz, with steady settings and with settings that change
// between run calls (on the VST 3 side the same values as points at offset 0 of the same
// blocks), in place and out of place, in runs of 1, 17, 256 and 4096 samples.
//
// Both start from the first run's settings: the LV2 instance by its rule for the first run
// after activation; the VST 3 processor as a host starts one on given settings (they are handed
// over in a process call of no samples, and a second activation resets the engine on them).
#include "binding/lv2/lv2_host.h"
#include "binding/vst3/host_module.h"
#include "params/parameters.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

constexpr size_t kTotal = 8192;
constexpr Vst3_ParamID kIds[3] = {PARAMETER_ID_DRIVE, PARAMETER_ID_TONE, PARAMETER_ID_VOLUME};

struct identityCase
{
    double rate;
    uint32_t length;
    bool inPlace;
    bool changing;
};

std::string caseName(const identityCase& c)
{
    return std::to_string(static_cast<int>(c.rate)) + " Hz, runs of " + std::to_string(c.length) +
           (c.inPlace ? ", in place" : ", out of place") +
           (c.changing ? ", changing settings" : ", steady settings");
}

// The plain values (Drive, Tone, Volume) of run r. Changing settings move in every run, go
// outside 0..100 both ways, and now and then are NaN, which both formats refuse.
std::array<float, 3> settingsAt(size_t r, bool changing)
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

std::vector<float> renderLv2(const identityCase& c, const std::vector<float>& input)
{
    lv2Instance1 p(c.rate);
    std::vector<float> buffer = input; // the in-place buffer
    std::vector<float> out(input.size(), kUnwritten);
    if (p.h == nullptr)
    {
        ADD_FAILURE() << "instantiate refused " << c.rate;
        return out;
    }
    p.connectControls();
    p.activate();
    size_t r = 0;
    for (size_t pos = 0; pos < input.size(); pos += c.length, ++r)
    {
        const auto n = static_cast<uint32_t>(std::min<size_t>(c.length, input.size() - pos));
        const std::array<float, 3> v = settingsAt(r, c.changing);
        p.set(v[0], v[1], v[2]);
        // Reconnected before every run, as a host with a ring of buffers does.
        if (c.inPlace)
        {
            p.connectAudio(buffer.data() + pos, buffer.data() + pos);
        }
        else
        {
            p.connectAudio(input.data() + pos, out.data() + pos);
        }
        p.run(n);
    }
    return c.inPlace ? buffer : out;
}

struct vst3Changes
{
    hostParamQueue queues[3];
    hostParamChanges changes{&queues[0], &queues[1], &queues[2]};

    explicit vst3Changes(const std::array<float, 3>& v)
    {
        for (size_t i = 0; i < 3; ++i)
        {
            queues[i].id = kIds[i];
            queues[i].points = {{0, static_cast<double>(v[i]) / 100.0}};
        }
    }
};

Vst3_tresult vst3Process(hostProcessor& proc, float* in, float* out, int32_t n, vst3Changes& ch)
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
    data.inputParameterChanges = ch.changes.changes();
    return proc.process(data);
}

std::vector<float> renderVst3(const identityCase& c, const std::vector<float>& input)
{
    hostProcessor proc;
    std::vector<float> buffer = input;
    std::vector<float> out(input.size(), kUnwritten);
    EXPECT_EQ(proc.initialize(), Vst3_kResultOk);
    EXPECT_EQ(proc.setup(c.rate), Vst3_kResultOk);
    EXPECT_EQ(proc.activate(), Vst3_kResultOk);
    {
        vst3Changes first(settingsAt(0, c.changing));
        float none = 0.0f;
        EXPECT_EQ(vst3Process(proc, &none, &none, 0, first), Vst3_kResultOk);
        proc.component->vtbl->setActive(proc.component, 0);
        EXPECT_EQ(proc.component->vtbl->setActive(proc.component, 1), Vst3_kResultOk);
    }
    size_t r = 0;
    for (size_t pos = 0; pos < input.size(); pos += c.length, ++r)
    {
        const auto n = static_cast<int32_t>(std::min<size_t>(c.length, input.size() - pos));
        vst3Changes ch(settingsAt(r, c.changing));
        float* in = buffer.data() + pos;
        float* o = c.inPlace ? buffer.data() + pos : out.data() + pos;
        EXPECT_EQ(vst3Process(proc, in, o, n, ch), Vst3_kResultOk);
    }
    return c.inPlace ? buffer : out;
}

TEST(Lv2Identity, SameBitsAsTheVst3Module)
{
    // A loud noise burst, a quiet stretch and a full-scale sine: clipping, gliding, decaying.
    std::vector<float> input = noise(kTotal, 7);
    for (size_t i = kTotal / 3; i < kTotal / 2; ++i)
    {
        input[i] *= 0.01f;
    }
    for (size_t i = kTotal / 2; i < kTotal; ++i)
    {
        input[i] = std::sin(static_cast<float>(i) * 0.05f);
    }
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        for (uint32_t length : {1u, 17u, 256u, 4096u})
        {
            for (bool inPlace : {false, true})
            {
                for (bool changing : {false, true})
                {
                    const identityCase c{rate, length, inPlace, changing};
                    SCOPED_TRACE(caseName(c));
                    const std::vector<float> lv2 = renderLv2(c, input);
                    const std::vector<float> vst3 = renderVst3(c, input);
                    EXPECT_SAME_SAMPLES(lv2, vst3);
                    // Not a comparison of two silences or two untouched buffers.
                    float peak = 0.0f;
                    for (float y : lv2)
                    {
                        peak = std::max(peak, std::fabs(y));
                    }
                    EXPECT_GT(peak, 0.01f);
                    EXPECT_LT(peak, 10.0f);
                }
            }
        }
    }
}

// Input samples that the engine's rule keeps out of the chain (NaN, infinities, values past the
// clamp, a subnormal) go through the same code in both modules: the same bits again, all finite.
TEST(Lv2Identity, SameBitsAsTheVst3ModuleOnBadInput)
{
    std::vector<float> input = noise(kTotal, 8);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         1e30f,
                         -3e38f,
                         std::numeric_limits<float>::denorm_min()};
    for (size_t i = 0; i < kTotal; i += 97)
    {
        input[i] = bad[(i / 97) % std::size(bad)];
    }
    for (uint32_t length : {1u, 17u, 256u})
    {
        for (bool inPlace : {false, true})
        {
            const identityCase c{48000.0, length, inPlace, true};
            SCOPED_TRACE(caseName(c));
            const std::vector<float> lv2 = renderLv2(c, input);
            EXPECT_SAME_SAMPLES(lv2, renderVst3(c, input));
            for (float y : lv2)
            {
                ASSERT_TRUE(std::isfinite(y));
            }
        }
    }
}

} // namespace
