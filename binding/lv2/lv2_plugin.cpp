#include "binding/lv2/lv2_plugin.h"

#include "engine/fpmode.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>
#include <type_traits>

static_assert(PLUGIN_PARAMETER_COUNT == PARAMETER_COUNT, "the engine takes every parameter");
static_assert(std::is_trivially_copyable_v<lv2Instance>, "the instance record is plain data");
static_assert(alignof(lv2Instance) <= alignof(std::max_align_t), "malloc aligns the record");

namespace
{

lv2Instance* fromHandle(LV2_Handle handle)
{
    return static_cast<lv2Instance*>(handle);
}

// The host's log and map features, when it offers both: the only way to say why a rate is
// refused. Without them nothing is printed.
void logRefusedRate(const LV2_Feature* const* features, double rate)
{
    const LV2_Log_Log* log = nullptr;
    const LV2_URID_Map* map = nullptr;
    for (size_t i = 0; features != nullptr && features[i] != nullptr; ++i)
    {
        const char* uri = features[i]->URI;
        if (uri == nullptr)
        {
            continue;
        }
        if (std::strcmp(uri, LV2_LOG__log) == 0)
        {
            log = static_cast<const LV2_Log_Log*>(features[i]->data);
        }
        else if (std::strcmp(uri, LV2_URID__map) == 0)
        {
            map = static_cast<const LV2_URID_Map*>(features[i]->data);
        }
    }
    if (log == nullptr || log->printf == nullptr || map == nullptr || map->map == nullptr)
    {
        return;
    }
    log->printf(log->handle, map->map(map->handle, LV2_LOG__Error),
                "Vardane overdrive example: sample rate %g Hz refused, the filters are not "
                "defined there (it takes 160 Hz up to 1e8 Hz)\n",
                rate);
}

LV2_Handle lv2Instantiate(const LV2_Descriptor* descriptor,
                          double rate,
                          const char* bundlePath,
                          const LV2_Feature* const* features)
{
    (void)descriptor;
    (void)bundlePath;
    if (!plugin_host_rate_supported(rate))
    {
        logRefusedRate(features, rate);
        return nullptr;
    }
    auto* p = static_cast<lv2Instance*>(std::malloc(sizeof(lv2Instance)));
    if (p == nullptr)
    {
        return nullptr;
    }
    std::memset(p, 0, sizeof *p);
    plugin_init(&p->engine);
    for (size_t d = 0; d < PARAMETER_COUNT; ++d)
    {
        p->values[d] = static_cast<float>(parameterInData[d].def);
        plugin_set_parameter(&p->engine, parameterInData[d].index, p->values[d]);
    }
    p->sampleRate = static_cast<float>(rate);
    plugin_set_sample_rate(&p->engine, p->sampleRate);
    // The first run resets the engine on the controls' values, also one that comes before any
    // activate (which the host should not do).
    p->fresh = 1;
    return p;
}

// An index out of range changes nothing.
void lv2ConnectPort(LV2_Handle handle, uint32_t port, void* data)
{
    lv2Instance* p = fromHandle(handle);
    if (port == LV2_PORT_AUDIO_IN)
    {
        p->audioIn = static_cast<const float*>(data);
    }
    else if (port == LV2_PORT_AUDIO_OUT)
    {
        p->audioOut = static_cast<float*>(data);
    }
    else if (port >= LV2_PORT_FIRST_CONTROL && port < LV2_PORT_COUNT)
    {
        p->controls[port - LV2_PORT_FIRST_CONTROL] = static_cast<const float*>(data);
    }
}

// Every activation resets all signal history, at the first run after it, once that run has
// read the controls; the settings stay.
void lv2Activate(LV2_Handle handle)
{
    fromHandle(handle)->fresh = 1;
}

// The control ports' values, each snapped and clamped as every stored value is; a changed one
// (or every one, when `all`) goes to the engine.
void applyControls(lv2Instance* p, bool all)
{
    for (size_t d = 0; d < PARAMETER_COUNT; ++d)
    {
        const float* port = p->controls[d];
        if (port == nullptr)
        {
            continue;
        }
        const float raw = *port;
        if (!std::isfinite(raw))
        {
            continue;
        }
        const float value = static_cast<float>(
            parameterSnapAndClamp(&parameterInData[d], static_cast<double>(raw)));
        if (all || value != p->values[d])
        {
            p->values[d] = value;
            plugin_set_parameter(&p->engine, parameterInData[d].index, value);
        }
    }
}

void lv2Run(LV2_Handle handle, uint32_t n)
{
    lv2Instance* p = fromHandle(handle);
    const auto savedMode = fpModeEnter();
    if (p->fresh != 0)
    {
        applyControls(p, true);
        plugin_reset(&p->engine);
        p->fresh = 0;
    }
    else
    {
        applyControls(p, false);
    }
    if (p->audioOut != nullptr && n > 0)
    {
        if (p->audioIn == nullptr)
        {
            std::memset(p->audioOut, 0, static_cast<size_t>(n) * sizeof(float));
        }
        else
        {
            p->inputs[0] = p->audioIn;
            p->outputs[0] = p->audioOut;
            plugin_process(&p->engine, p->inputs, p->outputs, n);
        }
    }
    fpModeRestore(savedMode);
}

void lv2Deactivate(LV2_Handle handle)
{
    (void)handle;
}

void lv2Cleanup(LV2_Handle handle)
{
    std::free(handle);
}

const void* lv2ExtensionData(const char* uri)
{
    (void)uri;
    return nullptr;
}

} // namespace

const LV2_Descriptor lv2OverdriveDescriptor = {
    LV2_OVERDRIVE_URI, lv2Instantiate, lv2ConnectPort,   lv2Activate, lv2Run,
    lv2Deactivate,     lv2Cleanup,     lv2ExtensionData,
};
