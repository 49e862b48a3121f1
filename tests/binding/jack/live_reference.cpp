// What vdlive must play for a file and a list of value changes at chosen frames, straight from
// the engine: set up at the rate with the start values, then per period of P frames, the
// period cut at every change that falls in it (plugin_process on the parts, plugin_set_parameter
// between). Nothing of vdlive's own code is used, so that the test compares two ways of
// getting there.
//
//     live_reference RATE PERIOD IN.f32 OUT.f32 DRIVE TONE VOLUME [FRAME:INDEX=VALUE ...]
//
// Files are raw little-endian 32-bit floats; VALUE is a plain value, given as the bits of the
// float in hexadecimal (0x42480000) or as a decimal number.
//
//     live_reference text VALUE ...
//
// prints the value text that hosts show for each value (params/value_text.h), one a line: what
// vdlive's screen and lines must show.
//
//     live_reference supported RATE
//
// exits 0 when the engine is defined at RATE (plugin_host_rate_supported), 1 when not.
#include "engine/fpmode.h"
#include "engine/plugin.h"
#include "params/value_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

struct change
{
    uint64_t frame;
    size_t index;
    float value;
};

float parseValue(const std::string& text)
{
    if (text.rfind("0x", 0) == 0)
    {
        const uint32_t bits = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
        float v = 0.0f;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    return std::strtof(text.c_str(), nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "text") == 0)
    {
        for (int i = 2; i < argc; ++i)
        {
            char16_t text[VALUE_TEXT_UNITS] = {};
            valueTextFromPlain(static_cast<double>(parseValue(argv[i])), text);
            for (size_t u = 0; u < VALUE_TEXT_UNITS && text[u] != 0; ++u)
            {
                std::putchar(static_cast<char>(text[u]));
            }
            std::putchar('\n');
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "supported") == 0)
    {
        return plugin_host_rate_supported(std::strtod(argv[2], nullptr)) ? 0 : 1;
    }
    if (argc < 8)
    {
        std::fputs("usage: live_reference RATE PERIOD IN OUT DRIVE TONE VOLUME [F:I=V ...]\n",
                   stderr);
        return 2;
    }
    const float rate = std::strtof(argv[1], nullptr);
    const size_t period = std::strtoul(argv[2], nullptr, 10);
    std::vector<float> in;
    FILE* f = std::fopen(argv[3], "rb");
    if (f == nullptr || period == 0)
    {
        std::fputs("live_reference: cannot read the input\n", stderr);
        return 1;
    }
    float block[4096];
    size_t n = 0;
    while ((n = std::fread(block, sizeof(float), 4096, f)) > 0)
    {
        in.insert(in.end(), block, block + n);
    }
    std::fclose(f);
    std::vector<change> changes;
    for (int i = 8; i < argc; ++i)
    {
        const std::string text = argv[i];
        const size_t colon = text.find(':');
        const size_t eq = text.find('=');
        if (colon == std::string::npos || eq == std::string::npos || eq < colon)
        {
            std::fprintf(stderr, "live_reference: bad change %s\n", argv[i]);
            return 2;
        }
        changes.push_back(
            {std::strtoull(text.substr(0, colon).c_str(), nullptr, 10),
             std::strtoul(text.substr(colon + 1, eq - colon - 1).c_str(), nullptr, 10),
             parseValue(text.substr(eq + 1))});
    }

    const auto saved = fpModeEnter();
    static plugin p;
    plugin_init(&p);
    for (size_t d = 0; d < 3; ++d)
    {
        plugin_set_parameter(&p, d, parseValue(argv[5 + d]));
    }
    plugin_set_sample_rate(&p, rate);
    plugin_reset(&p);
    std::vector<float> out(in.size(), 0.0f);
    size_t next = 0;
    for (size_t start = 0; start < in.size(); start += period)
    {
        const size_t end = start + period < in.size() ? start + period : in.size();
        size_t at = start;
        while (next < changes.size() && changes[next].frame < end)
        {
            const size_t cut = changes[next].frame > at ? changes[next].frame : at;
            if (cut > at)
            {
                const float* ins[1] = {in.data() + at};
                float* outs[1] = {out.data() + at};
                plugin_process(&p, ins, outs, cut - at);
                at = cut;
            }
            plugin_set_parameter(&p, changes[next].index, changes[next].value);
            ++next;
        }
        const float* ins[1] = {in.data() + at};
        float* outs[1] = {out.data() + at};
        plugin_process(&p, ins, outs, end - at);
    }
    fpModeRestore(saved);

    FILE* o = std::fopen(argv[4], "wb");
    if (o == nullptr || std::fwrite(out.data(), sizeof(float), out.size(), o) != out.size() ||
        std::fclose(o) != 0)
    {
        std::fputs("live_reference: cannot write the output\n", stderr);
        return 1;
    }
    return 0;
}
