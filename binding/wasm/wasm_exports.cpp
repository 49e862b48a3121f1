/*
 * Maps small integer handles onto a fixed table of engine instances, so a caller needs a handle
 * from vd_create before any other call has an effect. Parameter writes, whether defaults, single
 * sets or a loaded state, go through storeValue, which gives the table and the engine the same
 * float. Reads, state images and value texts come from the table and never ask the engine.
 */
#include "binding/wasm/wasm_exports.h"

#include "engine/plugin.h"
#include "params/parameters.h"
#include "params/state.h"
#include "params/value_text.h"

#include <cstddef>
#include <cstring>

namespace
{

struct wasmInstance
{
    plugin engine;
    float values[PARAMETER_COUNT]; // stored plain values, by data index
    // Set by vd_create and cleared nowhere, so a slot stays taken for the life of the module.
    bool used;
};

// Zero-initialized data: nothing runs before the first call.
wasmInstance instances[WASM_INSTANCE_COUNT];

// The instance of a handle from vd_create (1 to WASM_INSTANCE_COUNT), or null.
wasmInstance* instanceOf(uint32_t handle)
{
    // The order matters: 0 and too large handles must fail before handle - 1 is used as an index.
    // Handle 4 reads instances[3]; 5 stops at the second test.
    if (handle == 0 || handle > WASM_INSTANCE_COUNT || !instances[handle - 1].used)
    {
        return nullptr;
    }
    return &instances[handle - 1];
}

template <class T> T* at(uint32_t address)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}

void storeValue(wasmInstance* w, size_t index, double plain)
{
    // Snapping happens in double, before the narrowing to float. Callers have already checked
    // index.
    const float v = static_cast<float>(parameterSnapAndClamp(&parameterInData[index], plain));
    w->values[index] = v;
    plugin_set_parameter(&w->engine, index, v);
}

} // namespace

uint32_t vd_create(void)
{
    for (uint32_t i = 0; i < WASM_INSTANCE_COUNT; ++i)
    {
        wasmInstance* w = &instances[i];
        if (!w->used)
        {
            w->used = true;
            plugin_init(&w->engine);
            for (size_t k = 0; k < PARAMETER_COUNT; ++k)
            {
                storeValue(w, k, parameterInData[k].def);
            }
            // The defaults are in place by now, so the reset that follows starts from them.
            plugin_set_sample_rate(&w->engine, 48000.0f);
            plugin_reset(&w->engine);
            return i + 1;
        }
    }
    return 0;
}

int32_t vd_set_rate(uint32_t handle, double rate)
{
    wasmInstance* w = instanceOf(handle);
    if (w == nullptr || !plugin_host_rate_supported(rate))
    {
        return 0;
    }
    plugin_set_sample_rate(&w->engine, static_cast<float>(rate));
    plugin_reset(&w->engine);
    return 1;
}

int32_t vd_set_parameter(uint32_t handle, uint32_t index, double plain)
{
    wasmInstance* w = instanceOf(handle);
    // Not finite: NaN and infinities fail this (x - x is NaN for both).
    if (w == nullptr || index >= PARAMETER_COUNT || !(plain - plain == 0.0))
    {
        return 0;
    }
    storeValue(w, index, plain);
    return 1;
}

double vd_get_parameter(uint32_t handle, uint32_t index)
{
    const wasmInstance* w = instanceOf(handle);
    if (w == nullptr || index >= PARAMETER_COUNT)
    {
        // 0 is a legal plain value, so it could not mark a failure.
        return __builtin_nan("");
    }
    return static_cast<double>(w->values[index]);
}

void vd_process(uint32_t handle, uint32_t samples, uint32_t n)
{
    wasmInstance* w = instanceOf(handle);
    if (w == nullptr || n == 0)
    {
        return;
    }
    float* x = at<float>(samples);
    plugin_process(&w->engine, &x, &x, n);
}

int32_t vd_state_save(uint32_t handle, uint32_t image)
{
    const wasmInstance* w = instanceOf(handle);
    if (w == nullptr)
    {
        return 0;
    }
    stateImageEncode(w->values, at<uint8_t>(image));
    return 1;
}

int32_t vd_state_load(uint32_t handle, uint32_t image, uint32_t length)
{
    wasmInstance* w = instanceOf(handle);
    // Decoding goes to a local copy, so a refused image leaves the instance as it was.
    float values[PARAMETER_COUNT];
    const stateBuffer buffer = {at<uint8_t>(image), static_cast<int64_t>(length)};
    if (w == nullptr || length == 0 || !stateImageDecode(&buffer, values))
    {
        return 0;
    }
    for (size_t k = 0; k < PARAMETER_COUNT; ++k)
    {
        // No reset follows, so the engine keeps running while it takes the new values.
        storeValue(w, k, static_cast<double>(values[k]));
    }
    return 1;
}

int32_t vd_value_text(uint32_t handle, uint32_t index, uint32_t text)
{
    const wasmInstance* w = instanceOf(handle);
    if (w == nullptr || index >= PARAMETER_COUNT)
    {
        return -1;
    }
    char16_t units[VALUE_TEXT_UNITS];
    valueTextFromPlain(static_cast<double>(w->values[index]), units);
    char* out = at<char>(text);
    int32_t n = 0;
    // Every unit of a value text is ASCII.
    while (units[n] != 0 && n + 1 < static_cast<int32_t>(WASM_VALUE_TEXT_BYTES))
    {
        out[n] = static_cast<char>(units[n]);
        ++n;
    }
    // The loop stops with n at most 127, which leaves room for the terminator; "50.00" ends with n
    // = 5.
    out[n] = '\0';
    return n;
}
