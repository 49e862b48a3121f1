// The CLAP module as a host sees it, through clap_entry and the tables only: the entry and
// factory, the plug-in's lifecycle, its extensions, events at their frames, modulation, and
// hostile calls. Audio is compared to the bit with the engine library driven as the plug-in
// must drive it (referenceEngine, tests/binding/vst3/host_module.h).
#include "binding/vst3/host_module.h"
#include "clap_host.h"
#include "params/parameters.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{

// The tests drive the module through its tables, feed it events and seeded noise, and check return
// values, kept parameter values and output samples. Expected audio comes from a second engine that
// activeReference brings to the same rate and values. Where an event falls inside a block, slice
// and concat cut the reference run at the frame where the plug-in has to cut and join the pieces
// again. Since the samples are compared bit for bit, the reference must see the same cuts and the
// same order of sets. The module is loaded once and shared, except in the init count test, which
// loads its own copy.
constexpr Clap_Id kDrive = PARAMETER_ID_DRIVE;
constexpr Clap_Id kTone = PARAMETER_ID_TONE;
constexpr Clap_Id kVolume = PARAMETER_ID_VOLUME;
// NaN fails every ordered comparison, so a check of the form "refuse if below the minimum" lets it
// pass. Both constants serve as sample rates and as event values.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The reference engine at this rate with these values, as activation leaves it.
referenceEngine activeReference(float rate, float drive, float tone, float volume)
{
    referenceEngine r;
    // The engine takes positions 0, 1 and 2 for drive, tone and volume, not the CLAP parameter
    // ids.
    r.set(0, drive);
    r.set(1, tone);
    r.set(2, volume);
    // Activation comes after the three sets so that the engine starts settled on them. A set after
    // this call is a change at the current frame instead, which is how the tests model an event.
    r.activate(rate);
    return r;
}

// The range is half open and unchecked: from <= to <= v.size() must hold. Equal bounds give an
// empty piece, which the event table uses for a change at frame 0.
std::vector<float> slice(const std::vector<float>& v, size_t from, size_t to)
{
    return {v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(to)};
}

// The first argument is taken by value, so the caller's vector stays as it was and the result has
// to be assigned back. An empty first piece is fine.
std::vector<float> concat(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Entry and factory
// ---------------------------------------------------------------------------------------------

TEST(ClapEntry, VersionFactoriesAndDescriptor)
{
    clapModule& m = sharedClapModule();
    // An ASSERT, because the lines below call through this pointer; a module that did not load
    // ends the test here with the loader's message.
    ASSERT_NE(m.entry, nullptr) << m.error;
    EXPECT_EQ(m.entry->clap_version.major, 1u);
    EXPECT_EQ(m.entry->get_factory("clap.no-such-factory"), nullptr);
    EXPECT_NE(m.entry->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID), nullptr);
    // The tables are compared by address: a host that asks by either id has to reach the same one.
    EXPECT_EQ(m.entry->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID),
              m.entry->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT));
    const Clap_PluginFactory* f = m.pluginFactory();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->get_plugin_count(f), 1u);
    // With a count of 1, index 1 is the first one past the end and must give null.
    EXPECT_EQ(f->get_plugin_descriptor(f, 1), nullptr);
    const Clap_PluginDescriptor* d = f->get_plugin_descriptor(f, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_STREQ(d->id, "example.quintare.vardane-overdrive");
    EXPECT_STREQ(d->name, "Vardane overdrive example");
    EXPECT_STREQ(d->vendor, "Quintare");
    EXPECT_STREQ(d->url, "https://quintare.example");
    EXPECT_STREQ(d->version, "1.3.0.1");
    EXPECT_NE(std::string(d->description), "");
    std::vector<std::string> features;
    // The feature list has no count and ends at a null pointer. Copying into strings makes the
    // comparison below go by content and order, not by pointer.
    for (const char* const* s = d->features; *s != nullptr; ++s)
    {
        features.emplace_back(*s);
    }
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "distortion", "mono"}));
}

TEST(ClapEntry, UnknownIdsAndPreReleaseHostsGetNoPlugin)
{
    const Clap_PluginFactory* f = sharedClapModule().pluginFactory();
    ASSERT_NE(f, nullptr);
    clapHostRecord host;
    EXPECT_EQ(f->create_plugin(f, &host.host, "example.quintare.other"), nullptr);
    EXPECT_EQ(f->create_plugin(f, &host.host, nullptr), nullptr);
    // Changed after the two refusals above, so those are due to the id alone. The next call uses
    // the right id, which leaves the host version as its one reason to fail.
    host.host.clap_version.major = 0;
    EXPECT_EQ(f->create_plugin(f, &host.host, kClapPluginId), nullptr);
}

// init and deinit are counted: the factories stay until the last deinit, and come back with
// the next init. A copy of the module file loads as a module of its own, with its own count.
TEST(ClapEntry, InitAndDeinitAreCounted)
{
    tempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const auto copy = copyModule(VD_CLAP_MODULE_PATH, dir.path / "copy" / "vd_overdrive_demo.clap");
    // Declared after dir and therefore destroyed before it, so the module object is gone before
    // the directory object that holds its file.
    clapModule m(copy.string());
    ASSERT_NE(m.entry, nullptr) << m.error;
    EXPECT_EQ(m.pluginFactory(), nullptr) << "no factory before init";
    // The count runs 0, 1, 2, then 1 after the first deinit and 0 after the second. The factory
    // must be there at 1 and gone at 0.
    ASSERT_TRUE(m.entry->init(copy.string().c_str()));
    ASSERT_TRUE(m.entry->init(copy.string().c_str()));
    m.entry->deinit();
    EXPECT_NE(m.pluginFactory(), nullptr) << "one init is still open";
    m.entry->deinit();
    EXPECT_EQ(m.pluginFactory(), nullptr);
    m.entry->deinit(); // one too many: changes nothing
    // Had the surplus deinit taken the count to -1, this init would bring it back to 0 and the
    // factory would still be null.
    ASSERT_TRUE(m.entry->init(copy.string().c_str()));
    EXPECT_NE(m.pluginFactory(), nullptr);
    m.entry->deinit();
}

// ---------------------------------------------------------------------------------------------
// Extensions
// ---------------------------------------------------------------------------------------------

TEST(ClapExtensions, TablesOfferedAndRefused)
{
    clapPlugin1 p;
    ASSERT_NE(p.p, nullptr);
    for (const char* id :
         {CLAP_EXT_AUDIO_PORTS, CLAP_EXT_PARAMS, CLAP_EXT_STATE, CLAP_EXT_LATENCY, CLAP_EXT_TAIL,
          CLAP_EXT_RENDER, CLAP_EXT_PRESET_LOAD, CLAP_EXT_PRESET_LOAD_COMPAT})
    {
        EXPECT_NE(p.p->get_extension(p.p, id), nullptr) << id;
    }
    // A host casts the returned pointer to the table type of the id it asked for, so an id that is
    // not offered must give null and never some other table.
    for (const char* id : {"clap.gui", "clap.note-ports", "clap.audio-ports-config", ""})
    {
        EXPECT_EQ(p.p->get_extension(p.p, id), nullptr) << id;
    }
    EXPECT_EQ(p.p->get_extension(p.p, nullptr), nullptr);
}

TEST(ClapExtensions, AudioPortsLatencyTailRender)
{
    clapPlugin1 p;
    ASSERT_NE(p.p, nullptr);
    const auto* ports = clapExtension<Clap_PluginAudioPorts>(p.p, CLAP_EXT_AUDIO_PORTS);
    Clap_AudioPortInfo in{};
    Clap_AudioPortInfo out{};
    ASSERT_EQ(ports->count(p.p, true), 1u);
    ASSERT_EQ(ports->count(p.p, false), 1u);
    ASSERT_TRUE(ports->get(p.p, 0, true, &in));
    ASSERT_TRUE(ports->get(p.p, 0, false, &out));
    // One port each way, so index 1 is past the end.
    EXPECT_FALSE(ports->get(p.p, 1, true, &in));
    for (const Clap_AudioPortInfo* info : {&in, &out})
    {
        EXPECT_EQ(info->channel_count, 1u);
        EXPECT_EQ(info->flags, CLAP_AUDIO_PORT_IS_MAIN);
        EXPECT_STREQ(info->port_type, CLAP_PORT_MONO);
    }
    EXPECT_STREQ(in.name, "Input");
    EXPECT_STREQ(out.name, "Output");
    // The ids themselves are left open; what counts is that each port names the other, which tells
    // the host it may use one buffer for both.
    EXPECT_EQ(in.in_place_pair, out.id);
    EXPECT_EQ(out.in_place_pair, in.id);

    // Latency is a question for an active plug-in in CLAP, so activation comes before the queries
    // below.
    ASSERT_TRUE(p.activate(48000.0));
    EXPECT_EQ(clapExtension<Clap_PluginLatency>(p.p, CLAP_EXT_LATENCY)->get(p.p), 0u);
    EXPECT_EQ(clapExtension<Clap_PluginTail>(p.p, CLAP_EXT_TAIL)->get(p.p), 0u);
    const auto* render = clapExtension<Clap_PluginRender>(p.p, CLAP_EXT_RENDER);
    EXPECT_FALSE(render->has_hard_realtime_requirement(p.p));
    EXPECT_TRUE(render->set(p.p, CLAP_RENDER_OFFLINE));
    EXPECT_TRUE(render->set(p.p, CLAP_RENDER_REALTIME));
    // The two render modes are 0 and 1, so 2 is the first value that is neither.
    EXPECT_FALSE(render->set(p.p, 2));
}

TEST(ClapExtensions, ParameterInfo)
{
    clapPlugin1 p;
    ASSERT_NE(p.params, nullptr);
    ASSERT_EQ(p.params->count(p.p), 3u);
    struct Case
    {
        Clap_Id id;
        const char* name;
        double def;
    };
    const Case cases[] = {
        {kDrive, "Drive", 0.0}, {kTone, "Tone", 50.0}, {kVolume, "Volume", 100.0}};
    // The row number is also the parameter index, so this pins the order drive, tone, volume as
    // well as the contents.
    for (uint32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(cases[i].name);
        Clap_ParamInfo info{};
        ASSERT_TRUE(p.params->get_info(p.p, i, &info));
        EXPECT_EQ(info.id, cases[i].id);
        EXPECT_STREQ(info.name, cases[i].name);
        EXPECT_STREQ(info.module, "");
        // Compared whole and not by mask: any further flag, such as a stepped one, would fail
        // here.
        EXPECT_EQ(info.flags, CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE);
        EXPECT_EQ(info.min_value, 0.0);
        EXPECT_EQ(info.max_value, 100.0);
        EXPECT_EQ(info.default_value, cases[i].def);
        // A fresh instance must hold the default it announces.
        EXPECT_EQ(p.value(cases[i].id), cases[i].def);
    }
    Clap_ParamInfo info{};
    EXPECT_FALSE(p.params->get_info(p.p, 3, &info));
    // A marker that is no parameter's default. It must survive the failed call, which shows that
    // get_value writes nothing for an unknown id.
    double v = 7.0;
    EXPECT_FALSE(p.params->get_value(p.p, 0x12345678u, &v));
    EXPECT_EQ(v, 7.0);
}

// ---------------------------------------------------------------------------------------------
// Lifecycle
// ---------------------------------------------------------------------------------------------

// Rates the engine is not defined at are refused, with the reason in the host's log when it
// keeps one; nothing is logged otherwise.
TEST(ClapLifecycle, ActivateRefusesRatesTheEngineRefuses)
{
    // 1e300 is finite as a double but does not fit in a float, the type in which the reference
    // engine takes its rate, so a finiteness check on the double alone would not stop it.
    const double refused[] = {0.0, -48000.0, 100.0, 159.99, kNaN, kInf, 1e300};
    for (double rate : refused)
    {
        SCOPED_TRACE(rate);
        // A new instance for each rate, so the log must hold exactly one entry, from this one
        // refusal.
        clapPlugin1 logged;
        EXPECT_FALSE(logged.activate(rate));
        ASSERT_EQ(logged.hostRecord.logs.size(), 1u);
        EXPECT_NE(logged.hostRecord.logs[0].find("sample rate"), std::string::npos);
        // This host offers no log. The refusal must be the same, without a call to a log that was
        // not offered.
        clapPlugin1 silent([](clapHostRecord& h) { h.offerLog = false; });
        EXPECT_FALSE(silent.activate(rate));
        EXPECT_TRUE(silent.hostRecord.logs.empty());
        // Still usable at a good rate.
        EXPECT_TRUE(silent.activate(44100.0));
    }
    clapPlugin1 p;
    EXPECT_TRUE(p.activate(48000.0));
    // The rate is one that was just accepted, so the refusal can only come from the state. The
    // check after it shows that this kind of refusal is not logged.
    EXPECT_FALSE(p.p->activate(p.p, 48000.0, 1, 64)) << "already active";
    EXPECT_TRUE(p.hostRecord.logs.empty());
}

// An instance that was never initialised (a scanner that ignores init) still works, and a host
// without any extension is served.
TEST(ClapLifecycle, WorksWithoutInitAndWithoutHostExtensions)
{
    const Clap_PluginFactory* f = sharedClapModule().pluginFactory();
    ASSERT_NE(f, nullptr);
    clapHostRecord host;
    // The chained assignment turns off all four offers, before the instance is created and could
    // ask for them.
    host.offerLog = host.offerParams = host.offerPresetLoad = host.offerThreadCheck = false;
    // Created straight from the factory, with no call to init anywhere below. The test owns the
    // instance and destroys it by hand at the end.
    const Clap_Plugin* p = f->create_plugin(f, &host.host, kClapPluginId);
    ASSERT_NE(p, nullptr);
    const auto* params = clapExtension<Clap_PluginParams>(p, CLAP_EXT_PARAMS);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->count(p), 3u);
    ASSERT_TRUE(p->activate(p, 48000.0, 1, 256));
    std::vector<float> in = noise(256, 3);
    // Filled with a marker, so that a frame the plug-in leaves unwritten does not pass for output.
    std::vector<float> out(256, kUnwritten);
    // CLAP passes audio as arrays of channel pointers. The buffer records below point at these
    // arrays, so they must live until process has returned.
    float* ins[1] = {in.data()};
    float* outs[1] = {out.data()};
    Clap_AudioBuffer ib{ins, nullptr, 1, 0, 0};
    Clap_AudioBuffer ob{outs, nullptr, 1, 0, 0};
    const Clap_Process pr = clapProcessRecord(&ib, &ob, 256, nullptr, nullptr);
    EXPECT_EQ(p->process(p, &pr), CLAP_PROCESS_CONTINUE) << "no event lists at all";
    referenceEngine ref = activeReference(48000.0f, 0.0f, 50.0f, 100.0f);
    EXPECT_SAME_SAMPLES(out, ref.process(in));
    // CLAP wants an instance deactivated before it is destroyed.
    p->deactivate(p);
    p->destroy(p);
}

// Values and a state handed over while inactive are in force from the first sample; the
// kept values survive deactivation, the signal history does not.
TEST(ClapLifecycle, ValuesBeforeActivationAndReactivation)
{
    clapPlugin1 p;
    clapEvents ev;
    ev.value(0, kDrive, 70.0);
    ev.value(0, kTone, 30.0);
    p.flush(ev);
    // Read before activation: a flush on an inactive instance must reach the kept values at once.
    EXPECT_EQ(p.value(kDrive), 70.0);
    ASSERT_TRUE(p.activate(96000.0));
    const std::vector<float> in = noise(300, 4);
    std::vector<float> out(in.size());
    p.process(in.data(), out.data(), 300);
    // The reference had 70 and 30 before its activation. A plug-in that started from the defaults
    // and glided there would differ near the start of the block.
    EXPECT_SAME_SAMPLES(out, activeReference(96000.0f, 70.0f, 30.0f, 100.0f).process(in));

    p.deactivate();
    // A different rate this time, so whatever the engine derives from the rate must be renewed
    // too. The reference below is a new one without history, so equal bits also show that the
    // first run left nothing behind.
    ASSERT_TRUE(p.activate(44100.0));
    p.process(in.data(), out.data(), 300);
    EXPECT_SAME_SAMPLES(out, activeReference(44100.0f, 70.0f, 30.0f, 100.0f).process(in));
}

// The host's thread-check is asked in debug builds only (where a call on the wrong thread
// asserts); a release build trusts the host and never calls it.
TEST(ClapLifecycle, ThreadCheckOnlyInDebugBuilds)
{
    clapPlugin1 p;
    ASSERT_TRUE(p.activate(48000.0));
    std::vector<float> buffer(64, 0.5f);
    p.process(buffer.data(), buffer.data(), 64);
    p.save();
#ifdef NDEBUG
    EXPECT_EQ(p.hostRecord.threadChecks, 0);
#else
    // A lower bound and not an exact count, because how often each call asks is left open.
    EXPECT_GT(p.hostRecord.threadChecks, 3);
#endif
}

// reset: the signal as at activation, the values kept.
TEST(ClapLifecycle, ResetStartsTheSignalAgainWithTheValuesKept)
{
    clapPlugin1 p;
    ASSERT_TRUE(p.activate(48000.0));
    clapEvents ev;
    ev.value(0, kDrive, 90.0);
    const std::vector<float> in = noise(512, 5);
    std::vector<float> out(in.size());
    // This block leaves the engine with signal history and with drive moved to 90, so the reset
    // has something to clear and something to keep.
    p.process(in.data(), out.data(), 512, &ev);
    // Reset belongs to the audio thread in CLAP, hence the detour through p.audio; in a debug
    // build a call on the wrong thread asserts.
    p.audio([&] { p.p->reset(p.p); });
    // No events here: drive can be 90 in this block only if reset kept it.
    p.process(in.data(), out.data(), 512);
    EXPECT_SAME_SAMPLES(out, activeReference(48000.0f, 90.0f, 50.0f, 100.0f).process(in));
}

// ---------------------------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------------------------

// How each kind of event lands, against the engine cut by hand at the frames the plug-in must
// cut at. Each row: the events of one 256-frame block after activation with the defaults, and
// the reference's steps (frames processed, then the values set at that point).
TEST(ClapEvents, WhereEachEventApplies)
{
    struct step
    {
        size_t frames; // process this many frames, then set:
        // Pairs of engine position (0 drive, 1 tone, 2 volume) and the value the engine must end
        // up with, after clamping and with modulation added.
        std::vector<std::pair<size_t, float>> sets;
    };
    struct Case
    {
        const char* what;
        void (*events)(clapEvents&);
        std::vector<step> steps;
        std::array<double, 3> kept; // get_value afterwards
    };
    // Step lengths count from the previous step, not from the start of the block: events at frames
    // 0, 16, 32 and 48 become steps of 0, 16, 16 and 16. A row without steps expects the block to
    // sound as if no event had come.
    const Case cases[] = {
        {"a value at frame 100 glides from frame 100",
         [](clapEvents& e) { e.value(100, kDrive, 80.0); },
         {{100, {{0, 80.0f}}}},
         {80.0, 50.0, 100.0}},
        {"out of order: a late event applies where the block stands",
         [](clapEvents& e)
         {
             // The list is handed over in this order. Once the block stands at frame 100, the
             // event for frame 50 can no longer go back, so the reference sets both values at 100.
             e.value(100, kDrive, 80.0);
             e.value(50, kTone, 20.0);
         },
         {{100, {{0, 80.0f}, {1, 20.0f}}}},
         {80.0, 20.0, 100.0}},
        {"a time past the block is taken at its last frame",
         [](clapEvents& e) { e.value(1000, kVolume, 30.0); },
         {{255, {{2, 30.0f}}}},
         {0.0, 50.0, 30.0}},
        {"unknown ids, other spaces and types are ignored",
         [](clapEvents& e)
         {
             e.value(10, 0xdeadbeefu, 80.0);
             e.param(CLAP_EVENT_NOTE_ON, 20, kDrive, 80.0);
             e.param(CLAP_EVENT_PARAM_GESTURE_BEGIN, 20, kDrive, 80.0);
             // The type and parameter id match a real drive change, but the event lies in space 7.
             // The core space is 0, and type numbers have a meaning only within their space.
             Clap_EventParamValue other{};
             other.header = {sizeof other, 30, 7, CLAP_EVENT_PARAM_VALUE, 0};
             other.param_id = kDrive;
             other.value = 80.0;
             e.add(&other, sizeof other);
             // Back in space 0, but the size in the header covers the header alone. Reading
             // param_id or value would go past what the event says it holds.
             Clap_EventParamValue shortEvent = other;
             shortEvent.header = {sizeof(Clap_EventHeader), 30, 0, CLAP_EVENT_PARAM_VALUE, 0};
             e.add(&shortEvent, sizeof shortEvent);
         },
         {},
         {0.0, 50.0, 100.0}},
        {"a value that is not finite keeps the last good one",
         [](clapEvents& e)
         {
             // Only the first event causes a cut. The other three must neither change drive nor
             // fall back to its default.
             e.value(10, kDrive, 40.0);
             e.value(20, kDrive, kNaN);
             e.value(30, kDrive, kInf);
             e.value(40, kDrive, -kInf);
         },
         {{10, {{0, 40.0f}}}},
         {40.0, 50.0, 100.0}},
        {"values outside 0..100 are clamped",
         [](clapEvents& e)
         {
             // 250 becomes 100 and -3 becomes 0, both in the sound and in the value read back.
             e.value(0, kDrive, 250.0);
             e.value(64, kTone, -3.0);
         },
         {{0, {{0, 100.0f}}}, {64, {{1, 0.0f}}}},
         {100.0, 0.0, 100.0}},
        {"a value equal to the one in force changes nothing",
         [](clapEvents& e) { e.value(77, kTone, 50.0); },
         {},
         {0.0, 50.0, 100.0}},
        {"modulation adds to the value without changing it",
         [](clapEvents& e)
         {
             // Drive sounds at 40 + 25 = 65 and volume at 100 - 60 = 40, while get_value still
             // reports 40 and 100.
             e.value(0, kDrive, 40.0);
             e.mod(16, kDrive, 25.0);
             e.mod(32, kVolume, -60.0);
             e.mod(48, kTone, 80.0); // 50 + 80, clamped
         },
         {{0, {{0, 40.0f}}}, {16, {{0, 65.0f}}}, {16, {{2, 40.0f}}}, {16, {{1, 100.0f}}}},
         {40.0, 50.0, 100.0}},
        {"a modulation of 0 ends it; a value under modulation moves the sum",
         [](clapEvents& e)
         {
             // Drive sounds at 0 + 30 = 30, then 10 + 30 = 40, then 10 once the modulation is 0.
             // The NaN at frame 40 changes nothing, so it has no step.
             e.mod(10, kDrive, 30.0);
             e.value(20, kDrive, 10.0);
             e.mod(30, kDrive, 0.0);
             e.mod(40, kDrive, kNaN);
         },
         {{10, {{0, 30.0f}}}, {10, {{0, 40.0f}}}, {10, {{0, 10.0f}}}},
         {10.0, 50.0, 100.0}},
    };
    const std::vector<float> in = noise(256, 11);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new instance for each row, since every row assumes the defaults and an empty signal
        // history.
        clapPlugin1 p;
        ASSERT_TRUE(p.activate(48000.0));
        clapEvents ev;
        c.events(ev);
        std::vector<float> out(256, kUnwritten);
        EXPECT_EQ(p.process(in.data(), out.data(), 256, &ev), CLAP_PROCESS_CONTINUE);

        referenceEngine ref = activeReference(48000.0f, 0.0f, 50.0f, 100.0f);
        std::vector<float> expected;
        size_t at = 0;
        for (const step& s : c.steps)
        {
            // Process first, set second: a set acts on the samples processed after it, so the
            // reference has to reach the event's frame before it takes the value.
            expected = concat(expected, ref.process(slice(in, at, at + s.frames)));
            at += s.frames;
            for (const auto& [index, value] : s.sets)
            {
                ref.set(index, value);
            }
        }
        // The rest of the block after the last step. Without steps this is all 256 frames in one
        // piece.
        expected = concat(expected, ref.process(slice(in, at, 256)));
        EXPECT_SAME_SAMPLES(out, expected);
        EXPECT_EQ(p.value(kDrive), c.kept[0]);
        EXPECT_EQ(p.value(kTone), c.kept[1]);
        EXPECT_EQ(p.value(kVolume), c.kept[2]);
    }
}

// Modulation ends at reset: the next block runs on the kept value alone. The saved state never
// holds a modulation.
TEST(ClapEvents, ModulationEndsAtResetAndIsNotSaved)
{
    clapPlugin1 p;
    ASSERT_TRUE(p.activate(48000.0));
    clapEvents ev;
    ev.value(0, kDrive, 20.0);
    // Same frame as the value, so the block runs at 20 + 50 = 70 while the saved image must say
    // 20.
    ev.mod(0, kDrive, 50.0);
    const std::vector<float> in = noise(256, 12);
    std::vector<float> out(256);
    p.process(in.data(), out.data(), 256, &ev);
    EXPECT_EQ(p.save(), stateImage(20.0f, 50.0f, 100.0f));
    p.audio([&] { p.p->reset(p.p); });
    // The block carries no events. A modulation that outlived the reset would run it at 70 and not
    // at the 20 of the reference.
    p.process(in.data(), out.data(), 256);
    EXPECT_SAME_SAMPLES(out, activeReference(48000.0f, 20.0f, 50.0f, 100.0f).process(in));
}

// A flush while active takes the events as a block of no frames would, before the next block.
TEST(ClapEvents, FlushWhileActiveAppliesBeforeTheNextBlock)
{
    clapPlugin1 p;
    ASSERT_TRUE(p.activate(48000.0));
    const std::vector<float> in = noise(256, 13);
    std::vector<float> out(256);
    p.process(in.data(), out.data(), 128);
    clapEvents ev;
    // A flush has no frames, so the times 99 and 5, which are also out of order, must not delay
    // either event.
    ev.value(99, kTone, 10.0);
    ev.mod(5, kVolume, -50.0);
    p.flush(ev);
    EXPECT_EQ(p.value(kTone), 10.0);
    std::vector<float> second(128);
    p.process(in.data() + 128, second.data(), 128);

    referenceEngine ref = activeReference(48000.0f, 0.0f, 50.0f, 100.0f);
    // The result is dropped. The call brings the reference's signal history to frame 128, where
    // the plug-in stood when the flush came.
    ref.process(slice(in, 0, 128));
    ref.set(1, 10.0f);
    // 100 - 50: the flushed modulation counts in the sound, as it would inside a block.
    ref.set(2, 50.0f);
    EXPECT_SAME_SAMPLES(second, ref.process(slice(in, 128, 256)));
}

// ---------------------------------------------------------------------------------------------
// Hostile process calls
// ---------------------------------------------------------------------------------------------

// Buffers the engine cannot run on get silence, whatever their sample size; the events of the
// block still apply. A main port with more channels than one runs on its first, the others
// silenced.
TEST(ClapProcess, UnusableBuffersGetSilenceAndEventsStillApply)
{
    constexpr uint32_t n = 64;
    std::vector<float> in = noise(n, 14);
    std::vector<float> out32(n, kUnwritten);
    std::vector<float> out32b(n, kUnwritten);
    std::vector<double> out64(n, -1.0);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out32.data(), out32b.data()};
    double* ins64[1] = {nullptr};
    double* outs64[1] = {out64.data()};
    float* nulls[1] = {nullptr};
    struct Case
    {
        const char* what;
        Clap_AudioBuffer input;
        Clap_AudioBuffer output;
        uint32_t inputs;
        uint32_t outputs;
        bool runs; // the engine runs on channel 0
    };
    // The rows keep valid pointers beside a zero count, so the plug-in must go by the counts. For
    // example, "no input port" still supplies a usable input record and "no channels" a usable
    // channel array.
    const Case cases[] = {
        {"64-bit samples only", {nullptr, ins64, 1, 0, 0}, {nullptr, outs64, 1, 0, 0}, 1, 1, false},
        {"no input port", {ins, nullptr, 1, 0, 0}, {outs, nullptr, 2, 0, 0}, 0, 1, false},
        {"a null input channel", {nulls, nullptr, 1, 0, 0}, {outs, nullptr, 2, 0, 0}, 1, 1, false},
        {"no channels", {ins, nullptr, 0, 0, 0}, {outs, nullptr, 2, 0, 0}, 1, 1, false},
        {"two channels each", {ins, nullptr, 2, 0, 0}, {outs, nullptr, 2, 0, 0}, 1, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        clapPlugin1 p;
        ASSERT_TRUE(p.activate(48000.0));
        // The rows write into the same arrays. Without the refill, silence left by one row would
        // pass for silence written by the next.
        std::fill(out32.begin(), out32.end(), kUnwritten);
        std::fill(out32b.begin(), out32b.end(), kUnwritten);
        std::fill(out64.begin(), out64.end(), -1.0);
        // Copies, because the plug-in writes to the output record and the table is const.
        Clap_AudioBuffer input = c.input;
        Clap_AudioBuffer output = c.output;
        // Set to all ones beforehand, so the 0 expected below must have been written by the
        // plug-in.
        output.constant_mask = ~0ull;
        clapEvents ev;
        ev.value(10, kDrive, 60.0);
        clapOutEvents outEvents;
        Clap_Process pr = clapProcessRecord(&input, &output, n, &ev.list, &outEvents.list);
        // The port counts are overwritten here to let a row claim fewer ports than it has records.
        pr.audio_inputs_count = c.inputs;
        pr.audio_outputs_count = c.outputs;
        p.audio([&] { EXPECT_EQ(p.p->process(p.p, &pr), CLAP_PROCESS_CONTINUE); });
        EXPECT_EQ(output.constant_mask, 0u);
        EXPECT_EQ(p.value(kDrive), 60.0);
        if (output.data64 != nullptr)
        {
            // Silence must be written in the sample type that the host supplied, here doubles.
            EXPECT_EQ(out64, std::vector<double>(n, 0.0));
        }
        else
        {
            EXPECT_EQ(out32b, std::vector<float>(n, 0.0f)) << "a further channel";
            if (c.runs)
            {
                // The event at frame 10 cuts the block in the two-channel row as it would with one
                // channel: 10 frames at the defaults, then 54 with drive at 60.
                referenceEngine ref = activeReference(48000.0f, 0.0f, 50.0f, 100.0f);
                std::vector<float> expected = ref.process(slice(in, 0, 10));
                ref.set(0, 60.0f);
                EXPECT_SAME_SAMPLES(out32, concat(expected, ref.process(slice(in, 10, n))));
            }
            else
            {
                EXPECT_EQ(out32, std::vector<float>(n, 0.0f));
            }
        }
    }
}

// process before activate (a host error) writes silence and touches nothing else; a null
// process record is an error.
TEST(ClapProcess, BeforeActivateSilenceAndNullRecord)
{
    clapPlugin1 p;
    std::vector<float> in = noise(32, 15);
    std::vector<float> out(32, kUnwritten);
    EXPECT_EQ(p.process(in.data(), out.data(), 32), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(out, std::vector<float>(32, 0.0f));
    p.audio([&] { EXPECT_EQ(p.p->process(p.p, nullptr), CLAP_PROCESS_ERROR); });
    ASSERT_TRUE(p.activate(48000.0));
    // A block of no frames is legal and must leave no trace: the next block still equals a
    // reference that has just been activated.
    EXPECT_EQ(p.process(in.data(), out.data(), 0), CLAP_PROCESS_CONTINUE);
    p.process(in.data(), out.data(), 32);
    EXPECT_SAME_SAMPLES(out, activeReference(48000.0f, 0.0f, 50.0f, 100.0f).process(in));
}
