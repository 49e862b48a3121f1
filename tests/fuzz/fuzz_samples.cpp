// Any float pattern as input samples of the engine, through every copy of the block frame.
//
// Input:
//     rate u8      host sample rate, an index into kRates
//     drive, tone, volume u8 each: plain values byte * 100 / 255 before the reset
//     block u8     host block length (0: 4096)
//     flags u8     bit 0 flush-to-zero and denormals-are-zero set, as the VST 3 processor runs
//                  the engine; bit 1 after the reset, Drive, Tone and Volume move to the values
//                  of the next three bytes and glide
//     then the samples: every four bytes are one float's bit pattern, little-endian, so NaNs
//     of any payload, infinities, the largest and the subnormal values all reach the engine
//
// Properties: every output sample is finite; when every input sample is within +-1 every
// output sample is within +-2; each copy of the frame gives the same bits as the reference
// frame without the bad-input rule gives for the cleaned input (a sample that is not finite
// replaced by 0, one beyond the engine's input limit by the limit), so that cleaning is all
// the rule changes and no input within the limit makes the engine silence a block.
#include "engine/plugin.h"
#include "engine/plugin_input.h"
#include "fuzz_common.h"
#include "host/fp_control.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{

constexpr float kRates[] = {8000.0f,  11025.0f, 16000.0f, 22050.0f,  32000.0f,  44100.0f,
                            48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f, 384000.0f};

float plainFrom(uint8_t b)
{
    return static_cast<float>(b) * (100.0f / 255.0f);
}

float cleaned(float v)
{
    if (!std::isfinite(v))
    {
        return 0.0f;
    }
    return std::fabs(v) > PLUGIN_INPUT_LIMIT ? std::copysign(PLUGIN_INPUT_LIMIT, v) : v;
}

void run(fuzzInput& in)
{
    const float rate = kRates[in.u8() % std::size(kRates)];
    const float settings[3] = {plainFrom(in.u8()), plainFrom(in.u8()), plainFrom(in.u8())};
    const uint8_t blockByte = in.u8();
    const size_t block = blockByte == 0 ? 4096 : blockByte;
    const uint8_t flags = in.u8();
    float glideTo[3] = {};
    if ((flags & 2u) != 0)
    {
        for (float& v : glideTo)
        {
            v = plainFrom(in.u8());
        }
    }
    std::vector<float> x;
    bool withinOne = true;
    while (in.remaining() >= 4)
    {
        const float v = in.f32Bits();
        withinOne = withinOne && std::fabs(v) <= 1.0f;
        x.push_back(v);
    }
    if (x.empty())
    {
        return;
    }
    std::vector<float> clean(x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        clean[i] = cleaned(x[i]);
    }

    std::vector<plugin_isa> copies;
    for (int i = 0; i < PLUGIN_ISA_COUNT; ++i)
    {
        if (plugin_isa_available(static_cast<plugin_isa>(i)))
        {
            copies.push_back(static_cast<plugin_isa>(i));
        }
    }
    // Records of the copies, and last the reference frame's on the cleaned input.
    const size_t records = copies.size() + 1;
    std::unique_ptr<plugin[]> p(new plugin[records]);
    std::vector<std::vector<float>> y(records, std::vector<float>(x.size()));
    const uint64_t saved = fpControlRead();
    if ((flags & 1u) != 0)
    {
        fpControlWrite(saved | kFpFlushBits);
    }
    for (size_t r = 0; r < records; ++r)
    {
        std::memset(&p[r], 0, sizeof p[r]);
        plugin_init(&p[r]);
        for (size_t k = 0; k < 3; ++k)
        {
            plugin_set_parameter(&p[r], k, settings[k]);
        }
        plugin_set_sample_rate(&p[r], rate);
        plugin_reset(&p[r]);
        if ((flags & 2u) != 0)
        {
            for (size_t k = 0; k < 3; ++k)
            {
                plugin_set_parameter(&p[r], k, glideTo[k]);
            }
        }
        for (size_t i = 0; i < x.size(); i += block)
        {
            const size_t m = x.size() - i < block ? x.size() - i : block;
            float* out = y[r].data() + i;
            if (r < copies.size())
            {
                const float* src = x.data() + i;
                plugin_process_isa(&p[r], &src, &out, m, copies[r]);
            }
            else
            {
                const float* src = clean.data() + i;
                plugin_process_reference(&p[r], &src, &out, m);
            }
        }
    }
    fpControlWrite(saved);

    const std::vector<float>& reference = y[records - 1];
    for (size_t r = 0; r < copies.size(); ++r)
    {
        for (size_t i = 0; i < x.size(); ++i)
        {
            const float v = y[r][i];
            FUZZ_CHECK(std::isfinite(v));
            FUZZ_CHECK(!withinOne || std::fabs(v) <= 2.0f);
            FUZZ_CHECK(std::bit_cast<uint32_t>(v) == std::bit_cast<uint32_t>(reference[i]));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzInput in(data, size);
    run(in);
    return 0;
}
