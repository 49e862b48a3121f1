// The CLAP module against the VST 3 module: the same input and the same values give the same
// output bits, at 44.1, 48 and 96 kHz, in blocks of 1, 17, 256 and 4096 frames, in place and out
// of place, with steady values and with values that change every block (CLAP: events at frame
// 0; VST 3: points at offset 0 of the same blocks). Events later in a block equal the VST 3
// render cut into two blocks at that frame, the second with the values as points at offset 0.
//
// Both start from the first block's values: handed over before activation (CLAP: a flush while
// inactive; VST 3: a state load before setActive), so that the reset settles on them.
#include "binding/identity_render.h"
#include "binding/vst3/host_module.h"
#include "clap_host.h"
#include "params/parameters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

constexpr size_t kTotal = 8192;
constexpr Clap_Id kIds[3] = {PARAMETER_ID_DRIVE, PARAMETER_ID_TONE, PARAMETER_ID_VOLUME};

// Where block r of length n takes its values: frame 0, or a frame inside it that moves from
// block to block (the last frame too).
uint32_t eventFrame(const identityCase& c, size_t r, uint32_t n)
{
    if (!c.midBlock || n <= 1)
    {
        return 0;
    }
    return static_cast<uint32_t>((r * 7919u + 3u) % n);
}

std::vector<float> renderClap(const identityCase& c, const std::vector<float>& input)
{
    clapPlugin1 p;
    std::vector<float> buffer = input;
    std::vector<float> out(input.size(), kUnwritten);
    {
        clapEvents first;
        const std::array<float, 3> v = identitySettingsAt(0, c.changing);
        for (size_t i = 0; i < 3; ++i)
        {
            first.value(0, kIds[i], static_cast<double>(v[i]));
        }
        p.flush(first);
    }
    if (!p.activate(c.rate))
    {
        ADD_FAILURE() << "activate refused " << c.rate;
        return out;
    }
    size_t r = 0;
    for (size_t pos = 0; pos < input.size(); pos += c.length, ++r)
    {
        const auto n = static_cast<uint32_t>(std::min<size_t>(c.length, input.size() - pos));
        const std::array<float, 3> v = identitySettingsAt(r, c.changing);
        clapEvents ev;
        const uint32_t at = eventFrame(c, r, n);
        for (size_t i = 0; i < 3; ++i)
        {
            ev.value(at, kIds[i], static_cast<double>(v[i]));
        }
        float* in = buffer.data() + pos;
        float* o = c.inPlace ? buffer.data() + pos : out.data() + pos;
        EXPECT_EQ(p.process(c.inPlace ? in : input.data() + pos, o, n, &ev), CLAP_PROCESS_CONTINUE);
    }
    return c.inPlace ? buffer : out;
}

std::vector<float> renderVst3(const identityCase& c, const std::vector<float>& input)
{
    hostProcessor proc;
    std::vector<float> buffer = input;
    std::vector<float> out(input.size(), kUnwritten);
    EXPECT_EQ(proc.initialize(), Vst3_kResultOk);
    EXPECT_EQ(proc.setup(c.rate), Vst3_kResultOk);
    {
        const std::array<float, 3> v = identitySettingsAt(0, c.changing);
        hostStream s(stateImage(v[0], v[1], v[2]));
        EXPECT_EQ(proc.load(s), Vst3_kResultOk);
    }
    EXPECT_EQ(proc.activate(), Vst3_kResultOk);
    size_t r = 0;
    for (size_t pos = 0; pos < input.size(); pos += c.length, ++r)
    {
        const auto n = static_cast<uint32_t>(std::min<size_t>(c.length, input.size() - pos));
        vst3PointChanges ch(identitySettingsAt(r, c.changing));
        const uint32_t at = eventFrame(c, r, n);
        float* in = buffer.data() + pos;
        float* o = c.inPlace ? buffer.data() + pos : out.data() + pos;
        if (!c.inPlace)
        {
            in = const_cast<float*>(input.data()) + pos;
        }
        if (at > 0)
        {
            EXPECT_EQ(vst3ProcessMono(proc, in, o, static_cast<int32_t>(at), nullptr),
                      Vst3_kResultOk);
        }
        EXPECT_EQ(vst3ProcessMono(proc, in + at, o + at, static_cast<int32_t>(n - at), &ch),
                  Vst3_kResultOk);
    }
    return c.inPlace ? buffer : out;
}

std::vector<float> testSignal(uint32_t seed)
{
    // A loud noise burst, a quiet stretch and a full-scale sine: clipping, gliding, decaying.
    std::vector<float> input = noise(kTotal, seed);
    for (size_t i = kTotal / 3; i < kTotal / 2; ++i)
    {
        input[i] *= 0.01f;
    }
    for (size_t i = kTotal / 2; i < kTotal; ++i)
    {
        input[i] = std::sin(static_cast<float>(i) * 0.05f);
    }
    return input;
}

void expectSame(const identityCase& c, const std::vector<float>& input, bool boundedPeak = true)
{
    SCOPED_TRACE(identityCaseName(c));
    const std::vector<float> clap = renderClap(c, input);
    const std::vector<float> vst3 = renderVst3(c, input);
    EXPECT_SAME_SAMPLES(clap, vst3);
    // Not a comparison of two silences or two untouched buffers.
    float peak = 0.0f;
    for (float y : clap)
    {
        ASSERT_TRUE(std::isfinite(y));
        peak = std::max(peak, std::fabs(y));
    }
    EXPECT_GT(peak, 0.01f);
    // Input clamped to +-1e8 comes out loud; otherwise the overdrive stays near full scale.
    if (boundedPeak)
    {
        EXPECT_LT(peak, 10.0f);
    }
}

TEST(ClapIdentity, SameBitsAsTheVst3Module)
{
    const std::vector<float> input = testSignal(7);
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        for (uint32_t length : {1u, 17u, 256u, 4096u})
        {
            for (bool inPlace : {false, true})
            {
                for (bool changing : {false, true})
                {
                    expectSame({rate, length, inPlace, changing, false}, input);
                }
            }
        }
    }
}

// A value at frame k of a block glides from frame k: the VST 3 render of the same block cut at
// k, with the value at offset 0 of the second piece.
TEST(ClapIdentity, EventsInsideTheBlockEqualTheVst3RenderCutThere)
{
    const std::vector<float> input = testSignal(9);
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        for (uint32_t length : {17u, 256u, 4096u})
        {
            for (bool inPlace : {false, true})
            {
                expectSame({rate, length, inPlace, true, true}, input);
            }
        }
    }
}

// Input samples that the engine's rule keeps out of the chain (NaN, infinities, values past the
// clamp, a subnormal) go through the same code in both modules: the same bits, all finite.
TEST(ClapIdentity, SameBitsAsTheVst3ModuleOnBadInput)
{
    const std::vector<float> input = identityBadInput(kTotal, 8);
    for (uint32_t length : {1u, 17u, 256u})
    {
        for (bool inPlace : {false, true})
        {
            for (bool midBlock : {false, true})
            {
                expectSame({48000.0, length, inPlace, true, midBlock}, input, false);
            }
        }
    }
}

} // namespace
