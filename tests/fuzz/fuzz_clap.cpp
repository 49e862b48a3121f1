// The CLAP plug-in driven through its tables from the fuzz input: any host (with or without
// its extensions, or none), calls in any order (activate at any rate, processing started or
// not, reset, deactivate), blocks of any length with any buffers (in place, 64-bit only, no
// ports, two channels, null channel pointers), event lists of every kind (values, modulations,
// other types, short events, times past the block and out of order, unknown ids, values that
// are not finite), flushes, state saves and loads of any length through short or failing
// streams, text conversions and preset loads.
//
// Input:
//     host u8         bit 0 log, bit 1 thread-check, bit 2 params, bit 3 preset-load, bit 4 no
//                     host at all, bit 5 init is never called
//     then at most kMaxOps operations, each an opcode u8 (modulo 12):
//     0     activate: rate u8 (an index into kRates; above: the next 8 bytes as a double)
//     1     deactivate          2 start_processing      3 stop_processing      4 reset
//     5, 6  process: frames u8 (low 2 bits: 0..63 / a u16 up to 8192 / 0 / 1), layout u8 (low 2
//           bits: separate / in place / 64-bit only / no ports; bit 2 two input channels, bit 3
//           two output channels, bit 4 a null input channel, bit 5 no event list), signal u8
//           (noise level 1, 1e-38, 1000, 1e30 by the low 2 bits; bit 2 bad samples), events
//     7     flush: events
//     8     save: chunk u8 (bytes per write, 0 = all), fail u8 (a write fails past this byte)
//     9     load: length u8 (0..15) and that many bytes, chunk u8
//     10    text: id u8, value (8 bytes), a text of up to 15 bytes (length u8 first)
//     11    preset load: key u8 (0..4 the presets, above unknown), kind u8, location u8
//     events: count u8 (0..15), each: kind u8 (low 2 bits value / mod / gesture / short; bit 2
//           another space), time u16, id u8 (0..2 the parameters, above: a u32), value kind u8
//           (0..100 / the next 8 bytes as a double / -1000 or 1000 / NaN or an infinity)
//
// Properties: activation succeeds exactly at the rates the engine takes, and while inactive;
// nothing outside the host's buffers is read or written (guard zones); a usable block's output
// is written in full and finite whatever its input; an unusable one gets zeros; the input of a
// block out of place keeps its samples; no output event; the kept values (get_value, save)
// stay within 0..100; a save is one 12-byte image or a failure; the text fits its buffer; the
// log is called only when offered.
#include "binding/clap/clap_plugin.h"
#include "fuzz_common.h"
#include "fuzz_guarded.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

constexpr double kRates[] = {44100.0,
                             48000.0,
                             96000.0,
                             8000.0,
                             192000.0,
                             1000.0,
                             0.0,
                             -48000.0,
                             1e300,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
constexpr int kMaxOps = 64;
constexpr Clap_Id kIds[3] = {PARAMETER_ID_DRIVE, PARAMETER_ID_TONE, PARAMETER_ID_VOLUME};

struct fuzzHost
{
    Clap_Host host{};
    uint8_t offers = 0;
    int logCalls = 0;

    static fuzzHost* self(const Clap_Host* h) { return static_cast<fuzzHost*>(h->host_data); }
    static void CLAP_ABI log(const Clap_Host* h, Clap_LogSeverity, const char* msg)
    {
        FUZZ_CHECK(msg != nullptr);
        ++self(h)->logCalls;
    }
    static bool CLAP_ABI yes(const Clap_Host*) { return true; }
    static void CLAP_ABI rescan(const Clap_Host*, uint32_t flags)
    {
        FUZZ_CHECK(flags == CLAP_PARAM_RESCAN_VALUES);
    }
    static void CLAP_ABI clear(const Clap_Host*, Clap_Id, uint32_t) {}
    static void CLAP_ABI nothing(const Clap_Host*) {}
    static void CLAP_ABI
    loadError(const Clap_Host*, uint32_t, const char*, const char*, int32_t, const char* msg)
    {
        FUZZ_CHECK(msg != nullptr);
    }
    static void CLAP_ABI loaded(const Clap_Host*, uint32_t, const char* location, const char*)
    {
        FUZZ_CHECK(location == nullptr);
    }
    static const void* CLAP_ABI extension(const Clap_Host* h, const char* id)
    {
        static const Clap_HostLog logTable = {log};
        static const Clap_HostThreadCheck threadTable = {yes, yes};
        static const Clap_HostParams paramsTable = {rescan, clear, nothing};
        static const Clap_HostPresetLoad presetTable = {loadError, loaded};
        const uint8_t o = self(h)->offers;
        if (std::strcmp(id, CLAP_EXT_LOG) == 0 && (o & 1) != 0)
        {
            return &logTable;
        }
        if (std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0 && (o & 2) != 0)
        {
            return &threadTable;
        }
        if (std::strcmp(id, CLAP_EXT_PARAMS) == 0 && (o & 4) != 0)
        {
            return &paramsTable;
        }
        if (std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0 && (o & 8) != 0)
        {
            return &presetTable;
        }
        return nullptr;
    }
};

struct eventList
{
    std::vector<Clap_EventParamValue> events;
    Clap_InputEvents list{this, size, get};
    static uint32_t CLAP_ABI size(const Clap_InputEvents* l)
    {
        return static_cast<uint32_t>(static_cast<const eventList*>(l->ctx)->events.size());
    }
    static const Clap_EventHeader* CLAP_ABI get(const Clap_InputEvents* l, uint32_t i)
    {
        const auto* self = static_cast<const eventList*>(l->ctx);
        return i < self->events.size() ? &self->events[i].header : nullptr;
    }
};

void readEvents(fuzzInput& in, eventList& out)
{
    const uint8_t count = in.u8() % 16;
    for (uint8_t i = 0; i < count; ++i)
    {
        const uint8_t kind = in.u8();
        Clap_EventParamValue e{};
        e.header.size = sizeof e;
        e.header.time = in.u16();
        e.header.space_id = (kind & 4) != 0 ? 3 : CLAP_CORE_EVENT_SPACE_ID;
        const uint8_t type = kind & 3;
        e.header.type = type == 0   ? CLAP_EVENT_PARAM_VALUE
                        : type == 1 ? CLAP_EVENT_PARAM_MOD
                        : type == 2 ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                    : CLAP_EVENT_PARAM_VALUE;
        if (type == 3)
        {
            e.header.size = sizeof(Clap_EventHeader) + 4;
        }
        const uint8_t id = in.u8();
        e.param_id = id < 3 ? kIds[id] : in.u32();
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = fuzzValueOfEveryKind<double>(in);
        out.events.push_back(e);
    }
}

struct outList
{
    Clap_OutputEvents list{this, push};
    static bool CLAP_ABI push(const Clap_OutputEvents*, const Clap_EventHeader*)
    {
        FUZZ_CHECK(false); // the plug-in sends no events
        return false;
    }
};

void checkKeptValues(const Clap_Plugin* p, const Clap_PluginParams* params)
{
    for (Clap_Id id : kIds)
    {
        double v = -1.0;
        FUZZ_CHECK(params->get_value(p, id, &v));
        FUZZ_CHECK(v >= 0.0 && v <= 100.0);
    }
}

struct ostream
{
    std::vector<uint8_t> data;
    uint8_t chunk = 0;
    uint8_t failAt = 255;
    Clap_OStream stream{this, write};
    static int64_t CLAP_ABI write(const Clap_OStream* s, const void* buffer, uint64_t n)
    {
        auto* self = static_cast<ostream*>(s->ctx);
        FUZZ_CHECK(buffer != nullptr && n > 0);
        if (self->chunk != 0 && n > self->chunk)
        {
            n = self->chunk;
        }
        if (self->data.size() + n > self->failAt)
        {
            return -1;
        }
        const auto* b = static_cast<const uint8_t*>(buffer);
        self->data.insert(self->data.end(), b, b + n);
        return static_cast<int64_t>(n);
    }
};

struct istream
{
    std::vector<uint8_t> data;
    size_t pos = 0;
    uint8_t chunk = 0;
    Clap_IStream stream{this, read};
    static int64_t CLAP_ABI read(const Clap_IStream* s, void* buffer, uint64_t n)
    {
        auto* self = static_cast<istream*>(s->ctx);
        FUZZ_CHECK(buffer != nullptr);
        const size_t left = self->data.size() - self->pos;
        size_t take = n < left ? static_cast<size_t>(n) : left;
        if (self->chunk != 0 && take > self->chunk)
        {
            take = self->chunk;
        }
        if (take > 0)
        {
            std::memcpy(buffer, self->data.data() + self->pos, take);
        }
        self->pos += take;
        return static_cast<int64_t>(take);
    }
};

void runBlock(fuzzInput& in, const Clap_Plugin* p, bool active)
{
    const uint8_t framesKind = in.u8();
    uint32_t n = 0;
    switch (framesKind & 3)
    {
    case 0:
        n = framesKind >> 2;
        break;
    case 1:
        n = in.u16() % 8193u;
        break;
    case 2:
        n = 0;
        break;
    default:
        n = 1;
        break;
    }
    const uint8_t layout = in.u8();
    const uint8_t signal = in.u8();
    eventList events;
    readEvents(in, events);

    const float levels[4] = {1.0f, 1e-38f, 1000.0f, 1e30f};
    guardedBuffer input(n, 0);
    guardedBuffer output(n);
    guardedBuffer output2(n);
    uint32_t s = 12345u + signal;
    for (size_t i = 0; i < n; ++i)
    {
        s = s * 1664525u + 1013904223u;
        float x = (static_cast<float>(s >> 8) * (1.0f / 16777216.0f) - 0.5f) * levels[signal & 3];
        if ((signal & 4) != 0 && i % 13 == 0)
        {
            x = std::numeric_limits<float>::quiet_NaN();
        }
        input.data()[i] = x;
    }
    const std::vector<float> before(input.data(), input.data() + n);
    const unsigned kind = layout & 3u;
    float* inChannels[2] = {(layout & 16) != 0 ? nullptr : input.data(), input.data()};
    float* outChannels[2] = {kind == 1 ? input.data() : output.data(), output2.data()};
    std::vector<double> out64(n, -1.0);
    double* out64Channels[1] = {out64.data()};
    double* in64Channels[1] = {out64.data()};
    Clap_AudioBuffer inBuffer{inChannels, nullptr, (layout & 4) != 0 ? 2u : 1u, 0, 0};
    Clap_AudioBuffer outBuffer{outChannels, nullptr, (layout & 8) != 0 ? 2u : 1u, 0, 0};
    if (kind == 2)
    {
        inBuffer = {nullptr, in64Channels, 1, 0, 0};
        outBuffer = {nullptr, out64Channels, 1, 0, 0};
    }
    outList outEvents;
    Clap_Process pr{};
    pr.steady_time = -1;
    pr.frames_count = n;
    pr.audio_inputs = kind == 3 ? nullptr : &inBuffer;
    pr.audio_outputs = kind == 3 ? nullptr : &outBuffer;
    pr.audio_inputs_count = kind == 3 ? 0 : 1;
    pr.audio_outputs_count = kind == 3 ? 0 : 1;
    pr.in_events = (layout & 32) != 0 ? nullptr : &events.list;
    pr.out_events = &outEvents.list;
    FUZZ_CHECK(p->process(p, &pr) == CLAP_PROCESS_CONTINUE);

    FUZZ_CHECK(input.guardsIntact() && output.guardsIntact() && output2.guardsIntact());
    const bool usable = active && kind <= 1 && (layout & 16) == 0;
    const float* y = kind == 1 ? input.data() : output.data();
    for (size_t i = 0; i < n && kind <= 1; ++i)
    {
        FUZZ_CHECK(usable ? std::isfinite(y[i]) : y[i] == 0.0f);
        if (kind == 0)
        {
            FUZZ_CHECK(std::memcmp(&input.data()[i], &before[i], sizeof(float)) == 0);
        }
        if ((layout & 8) != 0)
        {
            FUZZ_CHECK(output2.data()[i] == 0.0f);
        }
    }
    for (size_t i = 0; i < n && kind == 2; ++i)
    {
        FUZZ_CHECK(out64[i] == 0.0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzInput in(data, size);
    const uint8_t hostBits = in.u8();
    fuzzHost host;
    host.offers = hostBits;
    host.host.clap_version = {1, 2, 10};
    host.host.host_data = &host;
    host.host.name = "fuzz";
    host.host.version = "1";
    host.host.get_extension = fuzzHost::extension;
    host.host.request_restart = fuzzHost::nothing;
    host.host.request_process = fuzzHost::nothing;
    host.host.request_callback = fuzzHost::nothing;

    const Clap_Plugin* p = clapCreatePlugin((hostBits & 16) != 0 ? nullptr : &host.host);
    FUZZ_CHECK(p != nullptr);
    if ((hostBits & 32) == 0)
    {
        FUZZ_CHECK(p->init(p));
    }
    const auto* params =
        static_cast<const Clap_PluginParams*>(p->get_extension(p, CLAP_EXT_PARAMS));
    const auto* state = static_cast<const Clap_PluginState*>(p->get_extension(p, CLAP_EXT_STATE));
    const auto* presets =
        static_cast<const Clap_PluginPresetLoad*>(p->get_extension(p, CLAP_EXT_PRESET_LOAD));
    FUZZ_CHECK(params != nullptr && state != nullptr && presets != nullptr);
    bool active = false;

    for (int op = 0; op < kMaxOps && !in.empty(); ++op)
    {
        const uint8_t code = in.u8() % 12;
        switch (code)
        {
        case 0:
        {
            const uint8_t r = in.u8();
            const double rate = r < std::size(kRates) ? kRates[r] : in.f64Bits();
            const bool ok = p->activate(p, rate, 1, 8192);
            FUZZ_CHECK(ok == (!active && plugin_host_rate_supported(rate)));
            active = active || ok;
            break;
        }
        case 1:
            if (active)
            {
                p->deactivate(p);
                active = false;
            }
            break;
        case 2:
            if (active)
            {
                FUZZ_CHECK(p->start_processing(p));
            }
            break;
        case 3:
            if (active)
            {
                p->stop_processing(p);
            }
            break;
        case 4:
            p->reset(p);
            break;
        case 5:
        case 6:
            runBlock(in, p, active);
            break;
        case 7:
        {
            eventList events;
            readEvents(in, events);
            outList out;
            params->flush(p, &events.list, &out.list);
            break;
        }
        case 8:
        {
            ostream s;
            s.chunk = in.u8();
            s.failAt = in.u8();
            const bool ok = state->save(p, &s.stream);
            FUZZ_CHECK(ok == (s.failAt >= 12));
            if (ok)
            {
                FUZZ_CHECK(s.data.size() == 12);
                float v[3];
                std::memcpy(v, s.data.data(), sizeof v);
                for (float x : v)
                {
                    FUZZ_CHECK(x >= 0.0f && x <= 100.0f);
                }
            }
            break;
        }
        case 9:
        {
            istream s;
            const uint8_t length = in.u8() % 16;
            for (uint8_t i = 0; i < length; ++i)
            {
                s.data.push_back(in.u8());
            }
            s.chunk = in.u8();
            const bool ok = state->load(p, &s.stream);
            FUZZ_CHECK(!ok || length == 12);
            break;
        }
        case 10:
        {
            const uint8_t id = in.u8();
            const Clap_Id pid = id < 3 ? kIds[id] : in.u32();
            const double value = in.f64Bits();
            char text[16];
            const uint32_t capacity = 1 + in.u8() % 16;
            std::memset(text, 'x', sizeof text);
            if (params->value_to_text(p, pid, value, text, capacity))
            {
                FUZZ_CHECK(std::memchr(text, '\0', capacity) != nullptr);
            }
            char typed[16] = {};
            const uint8_t length = in.u8() % 16;
            for (uint8_t i = 0; i < length; ++i)
            {
                typed[i] = static_cast<char>(in.u8());
            }
            double v = -1.0;
            if (params->text_to_value(p, pid, typed, &v))
            {
                FUZZ_CHECK(v >= 0.0 && v <= 100.0);
            }
            break;
        }
        default:
        {
            static const char* const keys[] = {"Clean",      "Edge of breakup", "Crunch", "Lead",
                                               "Full drive", "Lead 2",          ""};
            const size_t k = in.u8() % std::size(keys);
            const uint32_t kind = in.u8() & 1u;
            const char* location = (in.u8() & 1) != 0 ? "/tmp" : nullptr;
            const bool ok = presets->from_location(p, kind, location, keys[k]);
            FUZZ_CHECK(ok == (k < 5 && kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN &&
                              location == nullptr));
            break;
        }
        }
        checkKeptValues(p, params);
    }
    if (active)
    {
        p->deactivate(p);
    }
    if ((hostBits & 1) == 0 || (hostBits & 16) != 0)
    {
        FUZZ_CHECK(host.logCalls == 0);
    }
    p->destroy(p);
    return 0;
}
