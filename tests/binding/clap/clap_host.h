// A small CLAP host for the tests: loads the built module (VD_CLAP_MODULE_PATH) with dlopen (or
// LoadLibraryW), takes clap_entry, initialises it and drives one plug-in through the tables
// only, as a CLAP host does. The host side (its extensions, event lists, streams) is here too.
//
//     clapPlugin1 p;                     // create_plugin + init, with every host extension
//     p.activate(48000.0);
//     clapEvents ev; ev.value(100, PARAMETER_ID_DRIVE, 50.0);
//     p.process(in, out, n, &ev);        // one block, events sorted by time
#pragma once

#include "binding/clap/clap.h"
#include "module_loader.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

// Must equal the id the module's factory knows, or create ends at "create_plugin refused" and
// every test built on clapPlugin1 fails there.
inline constexpr const char* kClapPluginId = "example.quintare.vardane-overdrive";

// ---------------------------------------------------------------------------------------------
// The module
// ---------------------------------------------------------------------------------------------

struct clapModule
{
    void* handle = nullptr;
    const Clap_PluginEntry* entry = nullptr;
    // Printed by create when no factory is found, so a load failure shows up in the test output
    // with its cause.
    std::string error;

    // Loads and looks up the symbol but does not call entry->init. CLAP wants init before
    // get_factory, so whoever builds a module directly must call it first; sharedClapModule does
    // this for the other helpers.
    explicit clapModule(const std::string& path = VD_CLAP_MODULE_PATH)
    {
        handle = moduleLoader::open(path, &error);
        if (handle != nullptr)
        {
            entry =
                static_cast<const Clap_PluginEntry*>(moduleLoader::symbol(handle, "clap_entry"));
        }
    }
    ~clapModule()
    {
        if (handle != nullptr)
        {
            // After this the table behind entry, and every factory or plug-in taken from it,
            // points into unloaded memory. Anything obtained from the module has to be gone before
            // the clapModule is.
            moduleLoader::close(handle);
        }
    }
    clapModule(const clapModule&) = delete;
    clapModule& operator=(const clapModule&) = delete;

    const Clap_PluginFactory* pluginFactory() const
    {
        // Null both when the module did not load or lacks the symbol and when the entry offers no
        // plug-in factory, so callers need a single check.
        return entry != nullptr ? static_cast<const Clap_PluginFactory*>(
                                      entry->get_factory(CLAP_PLUGIN_FACTORY_ID))
                                : nullptr;
    }
};

// The built module, loaded and initialised once for the whole test program.
inline clapModule& sharedClapModule()
{
    // A function-local static runs its initialiser once, even when several threads make the first
    // call. The object comes from new and is not deleted, so the module stays loaded until the
    // process ends, and tables held by other static objects remain valid during their destruction.
    static clapModule* module = []
    {
        auto* m = new clapModule();
        if (m->entry != nullptr)
        {
            // The entry gets the same path that the default constructor argument loaded; CLAP
            // passes the module's own location here.
            m->entry->init(VD_CLAP_MODULE_PATH);
        }
        return m;
    }();
    return *module;
}

// ---------------------------------------------------------------------------------------------
// Host side: the host record and its extensions
// ---------------------------------------------------------------------------------------------

// Which host extensions the host offers, and what the plug-in told them.
struct clapHostRecord
{
    Clap_Host host{};
    // The four offers are read on each getExtension call, not copied at construction. A plug-in
    // that asks during init sees only what was set before then, which is why clapPlugin1 has a
    // constructor that configures the record first.
    bool offerLog = true;
    bool offerThreadCheck = true;
    bool offerParams = true;
    bool offerPresetLoad = true;
    // The thread that constructs the record counts as the main thread for isMainThread and
    // isAudioThread.
    std::thread::id mainThread = std::this_thread::get_id();
    bool inAudio = false; // the host is inside an audio-thread call
    std::vector<std::string> logs;
    std::vector<uint32_t> rescans;
    std::vector<std::string> loaded;     // load keys the plug-in reported as loaded
    std::vector<std::string> loadErrors; // load keys of failed loads
    int threadChecks = 0;                // thread-check answers given

    clapHostRecord()
    {
        host.clap_version = CLAP_VERSION_INIT;
        // The static callbacks receive only the Clap_Host pointer and get back to the record
        // through this field. It holds the record's own address, so a copy would report into the
        // original; copying is therefore deleted.
        host.host_data = this;
        host.name = "vd clap test host";
        host.vendor = "Quintare";
        host.url = "";
        host.version = "1";
        host.get_extension = getExtension;
        host.request_restart = ignore;
        host.request_process = ignore;
        host.request_callback = ignore;
    }
    clapHostRecord(const clapHostRecord&) = delete;
    clapHostRecord& operator=(const clapHostRecord&) = delete;

    static clapHostRecord* self(const Clap_Host* h)
    {
        return static_cast<clapHostRecord*>(h->host_data);
    }
    static void CLAP_ABI ignore(const Clap_Host*) {}

    static void CLAP_ABI log(const Clap_Host* h, Clap_LogSeverity severity, const char* msg)
    {
        // Stored as the severity number, a space and the text, so severity 2 with "x" becomes "2
        // x". Tests that compare whole entries depend on this form.
        self(h)->logs.push_back(std::to_string(severity) + " " + msg);
    }
    static bool CLAP_ABI isMainThread(const Clap_Host* h)
    {
        ++self(h)->threadChecks;
        return std::this_thread::get_id() == self(h)->mainThread;
    }
    static bool CLAP_ABI isAudioThread(const Clap_Host* h)
    {
        ++self(h)->threadChecks;
        // Tests usually run audio calls on the constructing thread, so there the answer follows
        // inAudio, which clapPlugin1::audio sets. Any other thread counts as an audio thread
        // whatever the flag says. isMainThread ignores the flag, so inside audio on the
        // constructing thread both checks answer true.
        return self(h)->inAudio || std::this_thread::get_id() != self(h)->mainThread;
    }
    static void CLAP_ABI rescan(const Clap_Host* h, uint32_t flags)
    {
        self(h)->rescans.push_back(flags);
    }
    static void CLAP_ABI clear(const Clap_Host*, Clap_Id, uint32_t) {}
    static void CLAP_ABI requestFlush(const Clap_Host*) {}
    static void CLAP_ABI
    loadError(const Clap_Host* h, uint32_t, const char*, const char* key, int32_t, const char*)
    {
        // Building a std::string from a null pointer is undefined, so a missing key is recorded as
        // "(null)"; presetLoaded does the same.
        self(h)->loadErrors.push_back(key != nullptr ? key : "(null)");
    }
    static void CLAP_ABI presetLoaded(const Clap_Host* h, uint32_t, const char*, const char* key)
    {
        self(h)->loaded.push_back(key != nullptr ? key : "(null)");
    }

    static const void* CLAP_ABI getExtension(const Clap_Host* h, const char* id)
    {
        // The tables are static because the plug-in may keep the pointers. They hold no per-host
        // data, so all records share them, and each callback finds its own record from the host
        // pointer it is given.
        static const Clap_HostLog logTable = {log};
        static const Clap_HostThreadCheck threadTable = {isMainThread, isAudioThread};
        static const Clap_HostParams paramsTable = {rescan, clear, requestFlush};
        static const Clap_HostPresetLoad presetTable = {loadError, presetLoaded};
        const clapHostRecord* r = self(h);
        if (std::strcmp(id, CLAP_EXT_LOG) == 0 && r->offerLog)
        {
            return &logTable;
        }
        if (std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0 && r->offerThreadCheck)
        {
            return &threadTable;
        }
        if (std::strcmp(id, CLAP_EXT_PARAMS) == 0 && r->offerParams)
        {
            return &paramsTable;
        }
        if (std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0 && r->offerPresetLoad)
        {
            return &presetTable;
        }
        return nullptr;
    }
};

// ---------------------------------------------------------------------------------------------
// Event lists and streams
// ---------------------------------------------------------------------------------------------

// An input event list of parameter events (and anything else a test puts in), in the order
// they were added.
struct clapEvents
{
    std::vector<std::vector<uint8_t>> events;
    // ctx points at this very object, and size and get read the vector through it. Pass the object
    // by reference and keep it alive for as long as the plug-in can use the list.
    Clap_InputEvents list{this, size, get};

    void add(const void* event, size_t bytes)
    {
        const auto* b = static_cast<const uint8_t*>(event);
        // Copies the bytes, so the caller's event may be a local, as in param. Each event has its
        // own buffer, which allows records of different sizes in one list. Nothing sorts them:
        // CLAP expects ascending times, so add the events in that order.
        events.emplace_back(b, b + bytes);
    }
    void param(uint16_t type, uint32_t time, Clap_Id id, double value)
    {
        // Zeroes the fields not set below, such as the header flags.
        Clap_EventParamValue e{};
        e.header.size = sizeof e;
        e.header.time = time;
        e.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
        e.header.type = type;
        e.param_id = id;
        // In CLAP, -1 in the note, port, channel and key fields is a wildcard, so the event
        // addresses the parameter as a whole rather than one voice.
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = value;
        add(&e, sizeof e);
    }
    void value(uint32_t time, Clap_Id id, double v) { param(CLAP_EVENT_PARAM_VALUE, time, id, v); }
    void mod(uint32_t time, Clap_Id id, double amount)
    {
        // A modulation event has the same layout as a value event, with the amount in the place of
        // the value, so param can build both.
        param(CLAP_EVENT_PARAM_MOD, time, id, amount);
    }
    void clear() { events.clear(); }

    static uint32_t CLAP_ABI size(const Clap_InputEvents* l)
    {
        return static_cast<uint32_t>(static_cast<const clapEvents*>(l->ctx)->events.size());
    }
    static const Clap_EventHeader* CLAP_ABI get(const Clap_InputEvents* l, uint32_t i)
    {
        const auto* self = static_cast<const clapEvents*>(l->ctx);
        return i < self->events.size()
                   ? reinterpret_cast<const Clap_EventHeader*>(self->events[i].data())
                   : nullptr;
    }
};

// An output list that takes every event and counts them (the plug-in sends none).
struct clapOutEvents
{
    int pushed = 0;
    Clap_OutputEvents list{this, tryPush};
    static bool CLAP_ABI tryPush(const Clap_OutputEvents* l, const Clap_EventHeader*)
    {
        ++static_cast<clapOutEvents*>(l->ctx)->pushed;
        return true;
    }
};

// Streams over a byte vector; `chunk` limits each call (short reads and writes), `failAt`
// makes the call that would pass that byte answer -1.
struct clapOStream
{
    std::vector<uint8_t> data;
    uint64_t chunk = UINT64_MAX;
    int64_t failAt = -1;
    Clap_OStream stream{this, write};
    static int64_t CLAP_ABI write(const Clap_OStream* s, const void* buffer, uint64_t n)
    {
        auto* self = static_cast<clapOStream*>(s->ctx);
        // The chunk limit comes first, so failAt is checked against the shortened write. With
        // chunk 5 and failAt 12, two writes of 5 pass (totals 5 and 10), and the third would reach
        // 15, so it answers -1 and data keeps 10 bytes. A write that ends exactly at failAt still
        // succeeds; a negative failAt turns the check off.
        n = n < self->chunk ? n : self->chunk;
        if (self->failAt >= 0 && self->data.size() + n > static_cast<uint64_t>(self->failAt))
        {
            return -1;
        }
        const auto* b = static_cast<const uint8_t*>(buffer);
        self->data.insert(self->data.end(), b, b + n);
        return static_cast<int64_t>(n);
    }
};

// Counterpart of clapOStream for loading: it hands out a fixed byte vector from pos on, and `fail`
// makes every read answer -1.
struct clapIStream
{
    std::vector<uint8_t> data;
    size_t pos = 0;
    uint64_t chunk = UINT64_MAX;
    bool fail = false;
    Clap_IStream stream{this, read};
    explicit clapIStream(std::vector<uint8_t> bytes) : data(std::move(bytes)) {}
    static int64_t CLAP_ABI read(const Clap_IStream* s, void* buffer, uint64_t n)
    {
        auto* self = static_cast<clapIStream*>(s->ctx);
        if (self->fail)
        {
            return -1;
        }
        uint64_t left = self->data.size() - self->pos;
        // The smallest of the request, the bytes left and chunk wins. Twelve bytes with chunk 5
        // arrive as 5, 5 and 2, and the next read returns 0, which is how a CLAP stream signals
        // its end.
        n = n < left ? n : left;
        n = n < self->chunk ? n : self->chunk;
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (n > 0)
        {
            std::memcpy(buffer, self->data.data() + self->pos, static_cast<size_t>(n));
        }
        self->pos += static_cast<size_t>(n);
        return static_cast<int64_t>(n);
    }
};

// A process record for one block: one input and one output port (none where null), these
// event lists (either may be null).
inline Clap_Process clapProcessRecord(const Clap_AudioBuffer* in,
                                      Clap_AudioBuffer* out,
                                      uint32_t n,
                                      const Clap_InputEvents* events,
                                      const Clap_OutputEvents* outEvents)
{
    Clap_Process pr{};
    // In CLAP, -1 means that the host has no steady sample clock. The record only borrows the
    // buffers and lists, so they must outlive the process call.
    pr.steady_time = -1;
    pr.frames_count = n;
    pr.audio_inputs = in;
    pr.audio_outputs = out;
    pr.audio_inputs_count = in != nullptr ? 1 : 0;
    pr.audio_outputs_count = out != nullptr ? 1 : 0;
    pr.in_events = events;
    pr.out_events = outEvents;
    return pr;
}

// ---------------------------------------------------------------------------------------------
// One plug-in
// ---------------------------------------------------------------------------------------------

template <typename T> const T* clapExtension(const Clap_Plugin* p, const char* id)
{
    // The cast is unchecked: T has to be the table type that belongs to id. The result is null
    // when the plug-in does not offer the extension.
    return static_cast<const T*>(p->get_extension(p, id));
}

// Owns one plug-in instance together with the host record it talks to. The plug-in keeps a pointer
// to hostRecord.host, so the object cannot be copied. The destructor body destroys the plug-in
// before the members go, so callbacks made during destroy still reach a live record.
struct clapPlugin1
{
    clapHostRecord hostRecord;
    const Clap_Plugin* p = nullptr;
    const Clap_PluginParams* params = nullptr;
    const Clap_PluginState* state = nullptr;
    bool active = false;

    // With configure, the test sets the host's offers before create_plugin and init.
    template <typename Configure> explicit clapPlugin1(Configure configure)
    {
        configure(hostRecord);
        create();
    }
    clapPlugin1() { create(); }
    ~clapPlugin1()
    {
        if (p != nullptr)
        {
            if (active)
            {
                p->deactivate(p);
            }
            p->destroy(p);
        }
    }
    clapPlugin1(const clapPlugin1&) = delete;
    clapPlugin1& operator=(const clapPlugin1&) = delete;

    void create()
    {
        const Clap_PluginFactory* f = sharedClapModule().pluginFactory();
        if (f == nullptr)
        {
            // Records a failure without ending the test. p, params and state then stay null, and
            // the destructor has nothing to release.
            ADD_FAILURE() << "no plug-in factory: " << sharedClapModule().error;
            return;
        }
        p = f->create_plugin(f, &hostRecord.host, kClapPluginId);
        if (p == nullptr)
        {
            ADD_FAILURE() << "create_plugin refused";
            return;
        }
        EXPECT_TRUE(p->init(p));
        // Asked for only after init, since CLAP forbids get_extension before it.
        params = clapExtension<Clap_PluginParams>(p, CLAP_EXT_PARAMS);
        state = clapExtension<Clap_PluginState>(p, CLAP_EXT_STATE);
    }

    bool activate(double rate, uint32_t minFrames = 1, uint32_t maxFrames = 4096)
    {
        active = p->activate(p, rate, minFrames, maxFrames);
        if (active)
        {
            // CLAP calls activate on the main thread but start_processing on the audio thread, so
            // only the latter is wrapped in audio. It is skipped when activation fails, and active
            // then stays false.
            audio([&] { EXPECT_TRUE(p->start_processing(p)); });
        }
        return active;
    }
    void deactivate()
    {
        // Reverses activate: processing stops on the audio side first, then the main thread
        // deactivates. Call it only while active.
        audio([&] { p->stop_processing(p); });
        p->deactivate(p);
        active = false;
    }
    // Runs f at once on the calling thread, with isAudioThread answering true meanwhile. The flag
    // is a plain bool cleared at the end, so calls must not be nested: the inner one would end the
    // audio state for the rest of the outer one.
    template <typename F> void audio(F f)
    {
        hostRecord.inAudio = true;
        f();
        hostRecord.inAudio = false;
    }

    // One block, mono 32-bit in and out (the same buffer for in place).
    Clap_ProcessStatus
    process(const float* in, float* out, uint32_t n, clapEvents* events = nullptr)
    {
        // CLAP uses one buffer type for both directions, with non-const channel pointers, hence
        // the cast. Passing the same pointer as in and out gives in-place processing.
        float* inChannels[1] = {const_cast<float*>(in)};
        float* outChannels[1] = {out};
        Clap_AudioBuffer inBuffer{inChannels, nullptr, 1, 0, 0};
        Clap_AudioBuffer outBuffer{outChannels, nullptr, 1, 0, 0};
        // Stands in when the test passes no events, so the plug-in gets an empty list instead of a
        // null pointer.
        clapEvents none;
        clapOutEvents outEvents;
        const Clap_Process pr =
            clapProcessRecord(&inBuffer, &outBuffer, n,
                              events != nullptr ? &events->list : &none.list, &outEvents.list);
        Clap_ProcessStatus status = CLAP_PROCESS_ERROR;
        audio([&] { status = p->process(p, &pr); });
        EXPECT_EQ(outEvents.pushed, 0);
        return status;
    }
    void flush(clapEvents& events)
    {
        clapOutEvents out;
        // CLAP wants flush on the audio thread while the plug-in is active and on the main thread
        // otherwise, so the thread-check answers have to differ between the two cases.
        if (active)
        {
            audio([&] { params->flush(p, &events.list, &out.list); });
        }
        else
        {
            params->flush(p, &events.list, &out.list);
        }
    }
    double value(Clap_Id id)
    {
        // Lies outside the plain range of 0 to 100, so a value that was not written cannot pass
        // for a real one.
        double v = -1.0;
        EXPECT_TRUE(params->get_value(p, id, &v));
        return v;
    }
    std::vector<uint8_t> save()
    {
        clapOStream s;
        EXPECT_TRUE(state->save(p, &s.stream));
        return s.data;
    }
    bool load(const std::vector<uint8_t>& bytes)
    {
        clapIStream s(bytes);
        // Returns the plug-in's own answer without an expectation, so tests can also feed images
        // that should be refused. The stream has no chunk limit; for short or failing reads, set
        // up a clapIStream and call state->load directly.
        return state->load(p, &s.stream);
    }
};
