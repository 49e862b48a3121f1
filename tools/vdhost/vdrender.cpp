// vdrender BUNDLE IN OUT [--rate R] [--block N] [--set NAME=VALUE ...]: renders one channel of
// raw 32-bit float samples (the machine's byte order, no header) through an effect and writes
// its first output channel the same way. The call sequence, the settings and the latency
// handling are vdhost render's, so that for a mono file it gives the samples vdhost writes.
// It needs nothing but the loader (no libsndfile), so that the Windows build has it too: the
// package check renders the installed Windows module under Wine with it and compares the bits
// with the Linux render.

#include "tools/vdhost/host.h"
#include "tools/vdhost/settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{

const char kUsage[] = "usage: vdrender BUNDLE IN OUT [--rate R (44100)] [--block N (256)] "
                      "[--set NAME=VALUE ...]";

std::vector<float> readSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
    {
        vdhost::die(vdhost::Exit::missingFile, "cannot read %s", path.c_str());
    }
    const auto size = static_cast<size_t>(in.tellg());
    if (size % sizeof(float) != 0)
    {
        vdhost::die(vdhost::Exit::unreadableFormat, "%s is not a whole number of 32-bit samples",
                    path.c_str());
    }
    std::vector<float> samples(size / sizeof(float));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(size)))
    {
        vdhost::die(vdhost::Exit::failure, "cannot read %s", path.c_str());
    }
    return samples;
}

long parseWhole(const char* option, const char* text, long lo, long hi)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < lo || v > hi)
    {
        vdhost::die(vdhost::Exit::usage, "%s takes a whole number from %ld to %ld, not \"%s\"",
                    option, lo, hi, text);
    }
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace vdhost;
    setProgramName("vdrender");
    std::vector<std::string> positional;
    std::vector<std::string> sets;
    long rate = 44100;
    long block = 256;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if ((a == "--rate" || a == "--block" || a == "--set") && i + 1 >= argc)
        {
            die(Exit::usage, "%s needs a value\n%s", a.c_str(), kUsage);
        }
        if (a == "--rate")
        {
            rate = parseWhole("--rate", argv[++i], 8000, 768000);
        }
        else if (a == "--block")
        {
            block = parseWhole("--block", argv[++i], 1, 8192);
        }
        else if (a == "--set")
        {
            sets.emplace_back(argv[++i]);
        }
        else if (a.rfind("--", 0) == 0)
        {
            die(Exit::usage, "unknown option %s\n%s", a.c_str(), kUsage);
        }
        else
        {
            positional.push_back(a);
        }
    }
    if (positional.size() != 3)
    {
        die(Exit::usage, "%s", kUsage);
    }

    Module module;
    loadModule(positional[0], module);
    const std::vector<float> input = readSamples(positional[1]);
    std::vector<float> output;
    output.reserve(input.size());
    {
        Plugin plugin(module, findAudioClass(module, ""));
        if (plugin.mainInputChannels() == 0 || plugin.mainOutputChannels() == 0)
        {
            die(Exit::pluginRefused, "the plug-in has no main audio input or output");
        }
        std::vector<Setting> settings;
        for (const std::string& s : sets)
        {
            settings.push_back(resolveSet(plugin, s));
        }
        for (const Setting& s : settings)
        {
            plugin.setControllerValue(s.id, s.normalized);
        }
        const auto n32 = static_cast<int32_t>(block);
        plugin.prepare(static_cast<double>(rate), n32, Vst3_kOffline);
        const int64_t latency = plugin.latencySamples();

        // As vdhost render: the settings in a call of no samples, a second activation, and once
        // more with the first block.
        ParameterChanges initial;
        for (const Setting& s : settings)
        {
            initial.add(s.id, 0, s.normalized);
        }
        plugin.start();
        if (initial.queueCount() > 0)
        {
            plugin.process(0, &initial);
            plugin.stop();
            plugin.start();
        }
        const auto frames = static_cast<int64_t>(input.size());
        const int64_t total = frames + latency;
        int64_t skip = latency;
        for (int64_t pos = 0; pos < total; pos += block)
        {
            const auto n = static_cast<int32_t>(std::min<int64_t>(block, total - pos));
            for (int32_t c = 0; c < plugin.mainInputChannels(); ++c)
            {
                float* dst = plugin.input(c);
                for (int32_t i = 0; i < n; ++i)
                {
                    const int64_t at = pos + i;
                    dst[i] = at < frames ? input[static_cast<size_t>(at)] : 0.0f;
                }
            }
            plugin.process(n, pos == 0 && initial.queueCount() > 0 ? &initial : nullptr);
            const int64_t drop = std::min<int64_t>(skip, n);
            skip -= drop;
            const float* src = plugin.output(0);
            output.insert(output.end(), src + drop, src + n);
        }
        plugin.stop();
    }
    unloadModule(module);
    writeFileAtomically(
        positional[2],
        std::string(reinterpret_cast<const char*>(output.data()), output.size() * sizeof(float)),
        "output");
    return 0;
}
