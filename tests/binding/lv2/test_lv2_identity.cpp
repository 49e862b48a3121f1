// The LV2 module against the VST 3 module: the same input and the same settings give the same
// output bits, at 44.1, 48 and 96 kHz, with steady settings and with settings that change
// between run calls (on the VST 3 side the same values as points at offset 0 of the same
// blocks), in place and out of place, in runs of 1, 17, 256 and 4096 samples.
//
// Both start from the first run's settings: the LV2 instance by its rule for the first run
// after activation; the VST 3 processor as a host starts one on given settings (they are handed
// over in a process call of no samples, and a second activation resets the engine on them).
#include "binding/identity_render.h"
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
        const std::array<float, 3> v = identitySettingsAt(r, c.changing);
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

std::vector<float> renderVst3(const identityCase& c, const std::vector<float>& input)
{
    hostProcessor proc;
    std::vector<float> buffer = input;
    std::vector<float> out(input.size(), kUnwritten);
    EXPECT_EQ(proc.initialize(), Vst3_kResultOk);
    EXPECT_EQ(proc.setup(c.rate), Vst3_kResultOk);
    EXPECT_EQ(proc.activate(), Vst3_kResultOk);
    {
        vst3PointChanges first(identitySettingsAt(0, c.changing));
        float none = 0.0f;
        EXPECT_EQ(vst3ProcessMono(proc, &none, &none, 0, &first), Vst3_kResultOk);
        proc.component->vtbl->setActive(proc.component, 0);
        EXPECT_EQ(proc.component->vtbl->setActive(proc.component, 1), Vst3_kResultOk);
    }
    size_t r = 0;
    for (size_t pos = 0; pos < input.size(); pos += c.length, ++r)
    {
        const auto n = static_cast<int32_t>(std::min<size_t>(c.length, input.size() - pos));
        vst3PointChanges ch(identitySettingsAt(r, c.changing));
        float* in = buffer.data() + pos;
        float* o = c.inPlace ? buffer.data() + pos : out.data() + pos;
        EXPECT_EQ(vst3ProcessMono(proc, in, o, n, &ch), Vst3_kResultOk);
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
                    SCOPED_TRACE(identityCaseName(c));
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
    const std::vector<float> input = identityBadInput(kTotal, 8);
    for (uint32_t length : {1u, 17u, 256u})
    {
        for (bool inPlace : {false, true})
        {
            const identityCase c{48000.0, length, inPlace, true};
            SCOPED_TRACE(identityCaseName(c));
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
