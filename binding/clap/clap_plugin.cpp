#include "binding/clap/clap_plugin.h"

#include "engine/fpmode.h"
#include "params/state.h"
#include "params/value_text.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sched.h>
#endif

static_assert(PLUGIN_PARAMETER_COUNT == PARAMETER_COUNT, "the engine takes every parameter");
static_assert(alignof(clapInstance) <= alignof(std::max_align_t), "malloc aligns the record");

namespace
{

// =============================================================================================
// The instance, the lock, the host's help
// =============================================================================================

clapInstance* fromPlugin(const Clap_Plugin* plugin)
{
    return static_cast<clapInstance*>(plugin->plugin_data);
}

uint8_t byteExchange(uint8_t* b, uint8_t value)
{
    return __atomic_exchange_n(b, value, __ATOMIC_SEQ_CST);
}

bool lockTry(clapInstance* p)
{
    return byteExchange(&p->shareLock, 1) == 0;
}

// The main thread only.
void lockAcquire(clapInstance* p)
{
    while (!lockTry(p))
    {
#if defined(_WIN32)
        SwitchToThread();
#else
        sched_yield();
#endif
    }
}

void lockFree(clapInstance* p)
{
    byteExchange(&p->shareLock, 0);
}

// Debug builds check the thread of each call when the host can tell; release builds trust it.
void expectMainThread(const clapInstance* p)
{
#ifndef NDEBUG
    if (p->hostThreadCheck != nullptr && p->hostThreadCheck->is_main_thread != nullptr)
    {
        assert(p->hostThreadCheck->is_main_thread(p->host));
    }
#else
    (void)p;
#endif
}

void expectAudioThread(const clapInstance* p)
{
#ifndef NDEBUG
    if (p->hostThreadCheck != nullptr && p->hostThreadCheck->is_audio_thread != nullptr)
    {
        assert(p->hostThreadCheck->is_audio_thread(p->host));
    }
#else
    (void)p;
#endif
}

// The reason of a refusal, when the host keeps a log. The main thread only.
void logRefusal(const clapInstance* p, const char* message)
{
    if (p->host != nullptr && p->hostLog != nullptr && p->hostLog->log != nullptr)
    {
        p->hostLog->log(p->host, CLAP_LOG_ERROR, message);
    }
}

// Data index of a parameter id, or PARAMETER_NOT_FOUND.
size_t dataIndexOf(Clap_Id id)
{
    const size_t position = parameterFind(id);
    return position == PARAMETER_NOT_FOUND ? PARAMETER_NOT_FOUND
                                           : parameterInfoToDataIndex[position];
}

// The value as kept: snapped and clamped, a negative zero made +0 (a host may send -0.0, and
// the state image would carry its sign bit; the VST 3 mapping never yields one).
float keptValue(size_t d, double value)
{
    return static_cast<float>(parameterSnapAndClamp(&parameterInData[d], value) + 0.0);
}

// =============================================================================================
// The audio thread's values and the hand-over
// =============================================================================================

// What the engine should have for parameter d: the kept value plus its modulation, bounded.
float effectiveValue(const clapInstance* p, size_t d)
{
    return keptValue(d, static_cast<double>(p->values[d]) + p->mods[d]);
}

void applyToEngine(clapInstance* p, size_t d, float value)
{
    p->applied[d] = value;
    plugin_set_parameter(&p->engine, parameterInData[d].index, value);
}

// Takes a pending load (all three values go to the engine, changed or not) or publishes the
// audio thread's changes; a load wins over changes made while it waited. The audio thread, or
// activation; one lock attempt, never a wait.
void syncShared(clapInstance* p)
{
    if (p->publishPending == 0 && __atomic_load_n(&p->loadPending, __ATOMIC_ACQUIRE) == 0)
    {
        return;
    }
    if (!lockTry(p))
    {
        return;
    }
    if (p->loadPending != 0)
    {
        std::memcpy(p->values, p->shared, sizeof p->values);
        for (size_t d = 0; d < PARAMETER_COUNT; ++d)
        {
            applyToEngine(p, d, effectiveValue(p, d));
        }
        p->loadPending = 0;
    }
    else
    {
        std::memcpy(p->shared, p->values, sizeof p->shared);
    }
    p->publishPending = 0;
    lockFree(p);
}

// One parameter event, decoded: the data index and the kept value or modulation it brings.
struct paramChange
{
    size_t d;
    bool isMod;
    double value; // kept value (snapped, clamped) or modulation amount
};

// A parameter value or modulation event this plug-in takes; false for everything else: other
// spaces and types, short events, unknown ids, values that are not finite.
bool decodeEvent(const Clap_EventHeader* h, paramChange* change)
{
    if (h == nullptr || h->space_id != CLAP_CORE_EVENT_SPACE_ID ||
        (h->type != CLAP_EVENT_PARAM_VALUE && h->type != CLAP_EVENT_PARAM_MOD) ||
        h->size < sizeof(Clap_EventParamValue))
    {
        return false;
    }
    const auto* e = reinterpret_cast<const Clap_EventParamValue*>(h);
    const size_t d = dataIndexOf(e->param_id);
    if (d == PARAMETER_NOT_FOUND || !std::isfinite(e->value))
    {
        return false;
    }
    change->d = d;
    change->isMod = h->type == CLAP_EVENT_PARAM_MOD;
    change->value = change->isMod ? e->value : static_cast<double>(keptValue(d, e->value));
    return true;
}

// Applies a decoded change on the audio thread; answers the new effective value in *effective
// and whether the engine must take it.
bool takeChange(clapInstance* p, const paramChange& c, float* effective)
{
    if (c.isMod)
    {
        p->mods[c.d] = c.value;
    }
    else
    {
        const auto value = static_cast<float>(c.value);
        if (value != p->values[c.d])
        {
            p->values[c.d] = value;
            p->publishPending = 1;
        }
    }
    *effective = effectiveValue(p, c.d);
    return *effective != p->applied[c.d];
}

const Clap_EventHeader* eventAt(const Clap_InputEvents* events, uint32_t i)
{
    return events->get != nullptr ? events->get(events, i) : nullptr;
}

uint32_t eventCount(const Clap_InputEvents* events)
{
    return events != nullptr && events->size != nullptr ? events->size(events) : 0;
}

// =============================================================================================
// Audio buffers
// =============================================================================================

// Zeros every output channel the host gave, of whichever sample size, from frame 0 on.
void silenceOutputs(const Clap_Process* process, uint32_t firstPort, uint32_t firstChannel)
{
    const size_t n = process->frames_count;
    if (process->audio_outputs == nullptr || n == 0)
    {
        return;
    }
    for (uint32_t b = firstPort; b < process->audio_outputs_count; ++b)
    {
        Clap_AudioBuffer* buffer = &process->audio_outputs[b];
        const uint32_t from = b == firstPort ? firstChannel : 0;
        for (uint32_t c = from; c < buffer->channel_count; ++c)
        {
            if (buffer->data32 != nullptr)
            {
                if (buffer->data32[c] != nullptr)
                {
                    std::memset(buffer->data32[c], 0, n * sizeof(float));
                }
            }
            else if (buffer->data64 != nullptr && buffer->data64[c] != nullptr)
            {
                std::memset(buffer->data64[c], 0, n * sizeof(double));
            }
        }
        buffer->constant_mask = 0;
    }
}

// The first 32-bit channel of the main port, or null.
float* mainChannel(const Clap_AudioBuffer* buffers, uint32_t count)
{
    if (buffers == nullptr || count == 0 || buffers[0].data32 == nullptr ||
        buffers[0].channel_count == 0)
    {
        return nullptr;
    }
    return buffers[0].data32[0];
}

// Frames [from, to) of the block through the engine; nothing without audio.
void runPiece(clapInstance* p, const float* in, float* out, uint32_t from, uint32_t to)
{
    if (to > from && in != nullptr)
    {
        p->inputs[0] = in + from;
        p->outputs[0] = out + from;
        plugin_process(&p->engine, p->inputs, p->outputs, to - from);
    }
}

// =============================================================================================
// The plug-in
// =============================================================================================

template <typename T> const T* hostExtension(const Clap_Host* host, const char* id)
{
    if (host == nullptr || host->get_extension == nullptr)
    {
        return nullptr;
    }
    return static_cast<const T*>(host->get_extension(host, id));
}

bool CLAP_ABI clapInit(const Clap_Plugin* plugin)
{
    clapInstance* p = fromPlugin(plugin);
    p->hostLog = hostExtension<Clap_HostLog>(p->host, CLAP_EXT_LOG);
    p->hostThreadCheck = hostExtension<Clap_HostThreadCheck>(p->host, CLAP_EXT_THREAD_CHECK);
    p->hostParams = hostExtension<Clap_HostParams>(p->host, CLAP_EXT_PARAMS);
    p->hostPresetLoad = hostExtension<Clap_HostPresetLoad>(p->host, CLAP_EXT_PRESET_LOAD);
    if (p->hostPresetLoad == nullptr)
    {
        p->hostPresetLoad =
            hostExtension<Clap_HostPresetLoad>(p->host, CLAP_EXT_PRESET_LOAD_COMPAT);
    }
    expectMainThread(p);
    return true;
}

void CLAP_ABI clapDeactivate(const Clap_Plugin* plugin)
{
    clapInstance* p = fromPlugin(plugin);
    expectMainThread(p);
    p->active = 0;
    p->processing = 0;
}

void CLAP_ABI clapDestroy(const Clap_Plugin* plugin)
{
    clapInstance* p = fromPlugin(plugin);
    expectMainThread(p);
    std::free(p);
}

// The engine takes what the main thread holds (a state or values flushed while inactive), then
// resets on it: in force from the first sample. Modulations end here.
bool CLAP_ABI clapActivate(const Clap_Plugin* plugin,
                           double sampleRate,
                           uint32_t minFrames,
                           uint32_t maxFrames)
{
    (void)minFrames;
    (void)maxFrames;
    clapInstance* p = fromPlugin(plugin);
    expectMainThread(p);
    if (p->active != 0)
    {
        return false;
    }
    if (!plugin_host_rate_supported(sampleRate))
    {
        char message[160];
        std::snprintf(message, sizeof message,
                      "Vardane overdrive example: sample rate %g Hz refused, the filters are "
                      "not defined there",
                      sampleRate);
        logRefusal(p, message);
        return false;
    }
    lockAcquire(p);
    std::memcpy(p->values, p->shared, sizeof p->values);
    p->loadPending = 0;
    lockFree(p);
    p->publishPending = 0;
    for (size_t d = 0; d < PARAMETER_COUNT; ++d)
    {
        p->mods[d] = 0.0;
        applyToEngine(p, d, p->values[d]);
    }
    p->sampleRate = static_cast<float>(sampleRate);
    plugin_set_sample_rate(&p->engine, p->sampleRate);
    plugin_reset(&p->engine);
    p->processing = 0;
    p->active = 1;
    return true;
}

bool CLAP_ABI clapStartProcessing(const Clap_Plugin* plugin)
{
    clapInstance* p = fromPlugin(plugin);
    expectAudioThread(p);
    p->processing = 1;
    return true;
}

void CLAP_ABI clapStopProcessing(const Clap_Plugin* plugin)
{
    clapInstance* p = fromPlugin(plugin);
    expectAudioThread(p);
    p->processing = 0;
}

// Signal history as at activation; the kept values stay, modulations end.
void CLAP_ABI clapReset(const Clap_Plugin* plugin)
{
    clapInstance* p = fromPlugin(plugin);
    expectAudioThread(p);
    if (p->active == 0)
    {
        return;
    }
    const auto savedMode = fpModeEnter();
    syncShared(p);
    for (size_t d = 0; d < PARAMETER_COUNT; ++d)
    {
        p->mods[d] = 0.0;
        const float value = effectiveValue(p, d);
        if (value != p->applied[d])
        {
            applyToEngine(p, d, value);
        }
    }
    plugin_reset(&p->engine);
    fpModeRestore(savedMode);
}

// The block, cut at every event that changes what the engine has. An event's time is taken as
// the frame it names, bounded to the block's last frame and never before the previous event's
// (the host sorts them; a late one is applied where the block then stands). Without a usable
// main input and output (no 32-bit channel, an inactive instance) the outputs are silenced and
// the events still apply.
Clap_ProcessStatus CLAP_ABI clapProcess(const Clap_Plugin* plugin, const Clap_Process* process)
{
    clapInstance* p = fromPlugin(plugin);
    expectAudioThread(p);
    if (process == nullptr)
    {
        return CLAP_PROCESS_ERROR;
    }
    if (p->active == 0)
    {
        silenceOutputs(process, 0, 0);
        return CLAP_PROCESS_CONTINUE;
    }
    const auto savedMode = fpModeEnter();
    syncShared(p);
    const uint32_t n = process->frames_count;
    const float* in = mainChannel(process->audio_inputs, process->audio_inputs_count);
    float* out = mainChannel(process->audio_outputs, process->audio_outputs_count);
    const bool runs = in != nullptr && out != nullptr;
    if (!runs)
    {
        in = nullptr;
        silenceOutputs(process, 0, 0);
    }
    const uint32_t last = n > 0 ? n - 1 : 0;
    uint32_t at = 0;
    const uint32_t count = eventCount(process->in_events);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Clap_EventHeader* h = eventAt(process->in_events, i);
        paramChange change;
        float value;
        if (!decodeEvent(h, &change) || !takeChange(p, change, &value))
        {
            continue;
        }
        uint32_t time = h->time;
        time = time > last ? last : time;
        time = time < at ? at : time;
        runPiece(p, in, out, at, time);
        at = time;
        applyToEngine(p, change.d, value);
    }
    runPiece(p, in, out, at, n);
    if (runs)
    {
        // The main output's further channels and any further ports get silence, once the
        // input has been read.
        silenceOutputs(process, 0, 1);
    }
    syncShared(p);
    fpModeRestore(savedMode);
    return CLAP_PROCESS_CONTINUE;
}

const void* CLAP_ABI clapGetExtension(const Clap_Plugin* plugin, const char* id);

void CLAP_ABI clapOnMainThread(const Clap_Plugin* plugin)
{
    (void)plugin;
}

// =============================================================================================
// audio-ports
// =============================================================================================

constexpr Clap_Id kInputPortId = 0;
constexpr Clap_Id kOutputPortId = 1;

uint32_t CLAP_ABI audioPortsCount(const Clap_Plugin* plugin, bool isInput)
{
    (void)plugin;
    (void)isInput;
    return 1;
}

bool CLAP_ABI audioPortsGet(const Clap_Plugin* plugin,
                            uint32_t index,
                            bool isInput,
                            Clap_AudioPortInfo* info)
{
    (void)plugin;
    if (index != 0 || info == nullptr)
    {
        return false;
    }
    std::memset(info, 0, sizeof *info);
    info->id = isInput ? kInputPortId : kOutputPortId;
    std::snprintf(info->name, sizeof info->name, "%s", isInput ? "Input" : "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 1;
    info->port_type = CLAP_PORT_MONO;
    info->in_place_pair = isInput ? kOutputPortId : kInputPortId;
    return true;
}

const Clap_PluginAudioPorts audioPorts = {audioPortsCount, audioPortsGet};

// =============================================================================================
// params
// =============================================================================================

void asciiFrom(const char16_t* text, char* out, size_t capacity)
{
    size_t i = 0;
    for (; text[i] != 0 && i + 1 < capacity; ++i)
    {
        out[i] = static_cast<char>(text[i]);
    }
    out[i] = '\0';
}

uint32_t CLAP_ABI paramsCount(const Clap_Plugin* plugin)
{
    (void)plugin;
    return static_cast<uint32_t>(PARAMETER_COUNT);
}

bool CLAP_ABI paramsGetInfo(const Clap_Plugin* plugin, uint32_t index, Clap_ParamInfo* info)
{
    expectMainThread(fromPlugin(plugin));
    if (index >= PARAMETER_COUNT || info == nullptr)
    {
        return false;
    }
    const parameterDescription& desc = parameterDescriptions[index];
    const parameterData* record = parameterRecordAt(index);
    std::memset(info, 0, sizeof *info);
    info->id = desc.id;
    info->flags = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE;
    info->cookie = nullptr;
    asciiFrom(desc.title, info->name, sizeof info->name);
    info->module[0] = '\0';
    info->min_value = record->min;
    info->max_value = record->max;
    info->default_value = record->def;
    return true;
}

bool CLAP_ABI paramsGetValue(const Clap_Plugin* plugin, Clap_Id id, double* value)
{
    clapInstance* p = fromPlugin(plugin);
    expectMainThread(p);
    const size_t d = dataIndexOf(id);
    if (d == PARAMETER_NOT_FOUND || value == nullptr)
    {
        return false;
    }
    lockAcquire(p);
    const float v = p->shared[d];
    lockFree(p);
    *value = static_cast<double>(v);
    return true;
}

// The VST 3 controller's text of the same plain value, in ASCII; false when it does not fit.
bool CLAP_ABI
paramsValueToText(const Clap_Plugin* plugin, Clap_Id id, double value, char* out, uint32_t capacity)
{
    expectMainThread(fromPlugin(plugin));
    if (dataIndexOf(id) == PARAMETER_NOT_FOUND || out == nullptr || capacity == 0)
    {
        return false;
    }
    char16_t text[VALUE_TEXT_UNITS];
    valueTextFromPlain(value, text);
    size_t length = 0;
    while (text[length] != 0)
    {
        ++length;
    }
    if (length + 1 > capacity)
    {
        return false;
    }
    asciiFrom(text, out, capacity);
    return true;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The digits of a typed number as value_to_text would show them: the integer part without
// leading zeros ("0" for none) and exactly two decimals, cut or padded with zeros. Only for a
// number without a sign. False if it would not fit.
bool typedAsShown(const char* number, char16_t shown[VALUE_TEXT_UNITS])
{
    const char* s = number;
    while (*s == '0' && isDigit(s[1]))
    {
        ++s;
    }
    size_t at = 0;
    if (!isDigit(*s))
    {
        shown[at++] = u'0';
    }
    for (; isDigit(*s); ++s)
    {
        if (at + 4 >= VALUE_TEXT_UNITS)
        {
            return false;
        }
        shown[at++] = static_cast<char16_t>(*s);
    }
    shown[at++] = u'.';
    const bool fraction = *s == '.';
    s += fraction ? 1 : 0;
    for (int i = 0; i < 2; ++i)
    {
        const bool digit = fraction && isDigit(*s);
        shown[at++] = digit ? static_cast<char16_t>(*s) : u'0';
        s += digit ? 1 : 0;
    }
    shown[at] = 0;
    return true;
}

bool sameText(const char16_t* a, const char16_t* b)
{
    for (; *a != 0 && *a == *b; ++a, ++b)
    {
    }
    return *a == *b;
}

// The text shows digits truncated from the double, and the reader sums tenths in binary, so a
// typed "1.2" reads as a double whose text is "1.19". The value handed back is the nearest
// double at or a few units above the one read whose text shows what was typed; when none is
// (or for a negative number, which the range clamps anyway) the value read stays.
double nearestShowingAsTyped(const char* number, double read)
{
    char16_t shown[VALUE_TEXT_UNITS];
    if (*number == '-' || !typedAsShown(number, shown))
    {
        return read;
    }
    double v = read;
    for (int step = 0; step < 8; ++step)
    {
        char16_t text[VALUE_TEXT_UNITS];
        valueTextFromPlain(v, text);
        if (sameText(text, shown))
        {
            return v;
        }
        v = std::nextafter(v, HUGE_VAL);
    }
    return read;
}

// What a user types: spaces, a number as the VST 3 controller reads it ("-", digits, "." and
// digits), spaces, an optional "%", spaces. The number is read by the same reader (TCharToD);
// a text without a digit, or with anything else, is refused. The value is bounded to the
// parameter's range, as every kept value is.
bool CLAP_ABI paramsTextToValue(const Clap_Plugin* plugin,
                                Clap_Id id,
                                const char* text,
                                double* value)
{
    expectMainThread(fromPlugin(plugin));
    const size_t d = dataIndexOf(id);
    if (d == PARAMETER_NOT_FOUND || text == nullptr || value == nullptr)
    {
        return false;
    }
    const char* s = text;
    while (isSpace(*s))
    {
        ++s;
    }
    const char* start = s;
    if (*s == '-')
    {
        ++s;
    }
    bool digits = false;
    for (; isDigit(*s); ++s)
    {
        digits = true;
    }
    if (*s == '.')
    {
        ++s;
        for (; isDigit(*s); ++s)
        {
            digits = true;
        }
    }
    const auto length = static_cast<size_t>(s - start);
    while (isSpace(*s))
    {
        ++s;
    }
    if (*s == '%')
    {
        ++s;
    }
    while (isSpace(*s))
    {
        ++s;
    }
    if (!digits || *s != '\0' || length + 1 > VALUE_TEXT_UNITS)
    {
        return false;
    }
    char16_t units[VALUE_TEXT_UNITS];
    for (size_t i = 0; i < length; ++i)
    {
        units[i] = static_cast<char16_t>(start[i]);
    }
    units[length] = 0;
    double plain = 0.0;
    TCharToD(units, &plain);
    *value = parameterSnapAndClamp(&parameterInData[d], nearestShowingAsTyped(start, plain));
    return true;
}

// Values flushed while inactive go to the main thread's copy, in force at activation (a
// modulation means nothing without audio and is not kept); while active the audio thread takes
// them as process does, all at once.
void CLAP_ABI paramsFlush(const Clap_Plugin* plugin,
                          const Clap_InputEvents* in,
                          const Clap_OutputEvents* out)
{
    (void)out;
    clapInstance* p = fromPlugin(plugin);
    const uint32_t count = eventCount(in);
    if (p->active == 0)
    {
        expectMainThread(p);
        lockAcquire(p);
        for (uint32_t i = 0; i < count; ++i)
        {
            paramChange change;
            if (decodeEvent(eventAt(in, i), &change) && !change.isMod)
            {
                p->shared[change.d] = static_cast<float>(change.value);
                __atomic_store_n(&p->loadPending, 1, __ATOMIC_RELEASE);
            }
        }
        lockFree(p);
        return;
    }
    expectAudioThread(p);
    const auto savedMode = fpModeEnter();
    syncShared(p);
    for (uint32_t i = 0; i < count; ++i)
    {
        paramChange change;
        float value;
        if (decodeEvent(eventAt(in, i), &change) && takeChange(p, change, &value))
        {
            applyToEngine(p, change.d, value);
        }
    }
    syncShared(p);
    fpModeRestore(savedMode);
}

const Clap_PluginParams params = {paramsCount,       paramsGetInfo,     paramsGetValue,
                                  paramsValueToText, paramsTextToValue, paramsFlush};

// =============================================================================================
// state
// =============================================================================================

// The 12-byte image of the main thread's copy, written through the given stream (a local: two
// saves never share anything but the lock).
bool CLAP_ABI stateSave(const Clap_Plugin* plugin, const Clap_OStream* stream)
{
    clapInstance* p = fromPlugin(plugin);
    expectMainThread(p);
    if (stream == nullptr || stream->write == nullptr)
    {
        return false;
    }
    float values[PARAMETER_COUNT];
    lockAcquire(p);
    std::memcpy(values, p->shared, sizeof values);
    lockFree(p);
    uint8_t image[STATE_IMAGE_SIZE];
    stateImageEncode(values, image);
    size_t done = 0;
    while (done < sizeof image)
    {
        const int64_t wrote =
            stream->write(stream, image + done, static_cast<uint64_t>(sizeof image - done));
        if (wrote <= 0 || static_cast<uint64_t>(wrote) > sizeof image - done)
        {
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// Exactly one image: the stream is read to its end (one byte more than an image is enough to
// refuse it), checked, and only then taken. A refused stream changes nothing.
bool CLAP_ABI stateLoad(const Clap_Plugin* plugin, const Clap_IStream* stream)
{
    clapInstance* p = fromPlugin(plugin);
    expectMainThread(p);
    if (stream == nullptr || stream->read == nullptr)
    {
        return false;
    }
    uint8_t bytes[STATE_IMAGE_SIZE + 1];
    size_t got = 0;
    while (got < sizeof bytes)
    {
        const int64_t r =
            stream->read(stream, bytes + got, static_cast<uint64_t>(sizeof bytes - got));
        if (r < 0 || static_cast<uint64_t>(r) > sizeof bytes - got)
        {
            logRefusal(p, "Vardane overdrive example: the state could not be read");
            return false;
        }
        if (r == 0)
        {
            break;
        }
        got += static_cast<size_t>(r);
    }
    const stateBuffer buffer = {bytes, static_cast<int64_t>(got)};
    float image[PARAMETER_COUNT];
    if (!stateImageDecode(&buffer, image))
    {
        logRefusal(p, "Vardane overdrive example: the state is not a 12-byte image of three "
                      "values; nothing changed");
        return false;
    }
    return clapLoadValues(p, image);
}

const Clap_PluginState state = {stateSave, stateLoad};

// =============================================================================================
// latency, tail, render
// =============================================================================================

uint32_t CLAP_ABI latencyGet(const Clap_Plugin* plugin)
{
    (void)plugin;
    return 0;
}

const Clap_PluginLatency latency = {latencyGet};
const Clap_PluginTail tail = {latencyGet};

bool CLAP_ABI renderHasHardRealtimeRequirement(const Clap_Plugin* plugin)
{
    (void)plugin;
    return false;
}

// Both modes are taken; the output is the same in each.
bool CLAP_ABI renderSet(const Clap_Plugin* plugin, Clap_RenderMode mode)
{
    clapInstance* p = fromPlugin(plugin);
    if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)
    {
        return false;
    }
    p->renderMode = static_cast<uint8_t>(mode);
    return true;
}

const Clap_PluginRender render = {renderHasHardRealtimeRequirement, renderSet};

const void* CLAP_ABI clapGetExtension(const Clap_Plugin* plugin, const char* id)
{
    (void)plugin;
    if (id == nullptr)
    {
        return nullptr;
    }
    struct entry
    {
        const char* id;
        const void* table;
    };
    static constexpr entry tables[] = {
        {CLAP_EXT_AUDIO_PORTS, &audioPorts},
        {CLAP_EXT_PARAMS, &params},
        {CLAP_EXT_STATE, &state},
        {CLAP_EXT_LATENCY, &latency},
        {CLAP_EXT_TAIL, &tail},
        {CLAP_EXT_RENDER, &render},
        {CLAP_EXT_PRESET_LOAD, &clapPresetLoad},
        {CLAP_EXT_PRESET_LOAD_COMPAT, &clapPresetLoad},
    };
    for (const entry& e : tables)
    {
        if (std::strcmp(id, e.id) == 0)
        {
            return e.table;
        }
    }
    return nullptr;
}

const char* const features[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DISTORTION,
                                CLAP_PLUGIN_FEATURE_MONO, nullptr};

} // namespace

const Clap_PluginDescriptor clapOverdriveDescriptor = {
    CLAP_VERSION_INIT,
    CLAP_OVERDRIVE_ID,
    "Vardane overdrive example",
    "Quintare",
    "https://quintare.example",
    "",
    "",
    VD_CLAP_VERSION,
    "A mono overdrive: Drive, Tone and Volume",
    features,
};

bool clapLoadValues(clapInstance* p, const float values[PARAMETER_COUNT])
{
    float kept[PARAMETER_COUNT];
    for (size_t d = 0; d < PARAMETER_COUNT; ++d)
    {
        if (std::isnan(values[d]))
        {
            return false;
        }
        kept[d] = keptValue(d, static_cast<double>(values[d]));
    }
    lockAcquire(p);
    std::memcpy(p->shared, kept, sizeof kept);
    __atomic_store_n(&p->loadPending, 1, __ATOMIC_RELEASE);
    lockFree(p);
    return true;
}

const Clap_Plugin* clapCreatePlugin(const Clap_Host* host)
{
    auto* p = static_cast<clapInstance*>(std::malloc(sizeof(clapInstance)));
    if (p == nullptr)
    {
        return nullptr;
    }
    std::memset(p, 0, sizeof *p);
    p->plugin = {&clapOverdriveDescriptor,
                 p,
                 clapInit,
                 clapDestroy,
                 clapActivate,
                 clapDeactivate,
                 clapStartProcessing,
                 clapStopProcessing,
                 clapReset,
                 clapProcess,
                 clapGetExtension,
                 clapOnMainThread};
    p->host = host;
    plugin_init(&p->engine);
    for (size_t d = 0; d < PARAMETER_COUNT; ++d)
    {
        p->values[d] = static_cast<float>(parameterInData[d].def);
        p->shared[d] = p->values[d];
        applyToEngine(p, d, p->values[d]);
    }
    p->renderMode = CLAP_RENDER_REALTIME;
    return &p->plugin;
}
