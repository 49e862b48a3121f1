// The CLAP state against the VST 3 module's, the value text against the VST 3 controller's,
// and the factory presets (discovery and load), through the modules' tables only.
#include "binding/vst3/host_module.h"
#include "clap_host.h"
#include "params/factory_presets.h"
#include "params/parameters.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{

// These tests compare what the module stores, writes as text and offers as presets with the VST 3
// module or with the shared preset table. setClapValues and setVst3Values bring the same plain
// values in through each module's own parameter intake, and stateImage builds the bytes that a
// save must give. The preset tests play the host: presetIndex supplies the callback tables and
// records what the provider reports. A provider goes through create, init and get_metadata in that
// order. Instances are made afresh in each test, so a value equal to the default means that
// nothing was changed.
constexpr Clap_Id kDrive = PARAMETER_ID_DRIVE;
constexpr Clap_Id kTone = PARAMETER_ID_TONE;
constexpr Clap_Id kVolume = PARAMETER_ID_VOLUME;
// Drive, tone, volume: the same order as the value arrays and as the arguments of stateImage, so
// one index serves all three.
constexpr Clap_Id kIds[3] = {kDrive, kTone, kVolume};

// A VST 3 processor, initialized, with these plain values set through its intake.
void setVst3Values(hostProcessor& proc, const std::array<float, 3>& v)
{
    // The change list is built from the addresses of these queues, so they must stay in place
    // until process has returned.
    hostParamQueue queues[3];
    for (size_t i = 0; i < 3; ++i)
    {
        queues[i].id = kIds[i];
        // VST 3 takes normalized values: a plain 12.3 goes in as 0.123, at offset 0 of the block.
        // The division is done in double, to lose as little as possible on the way.
        queues[i].points = {{0, static_cast<double>(v[i]) / 100.0}};
    }
    hostParamChanges changes{&queues[0], &queues[1], &queues[2]};
    hostBlock block(16, 1, changes.changes());
    EXPECT_EQ(proc.process(block.data), Vst3_kResultOk);
}

void setClapValues(clapPlugin1& p, const std::array<float, 3>& v)
{
    clapEvents ev;
    for (size_t i = 0; i < 3; ++i)
    {
        ev.value(0, kIds[i], static_cast<double>(v[i]));
    }
    // A short silent block used as input and output at once. It is there to carry the events and
    // its samples are not looked at.
    std::vector<float> buffer(16, 0.0f);
    p.process(buffer.data(), buffer.data(), 16, &ev);
}

std::vector<uint8_t> concatBytes(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::array<double, 3> clapValues(clapPlugin1& p)
{
    return {p.value(kDrive), p.value(kTone), p.value(kVolume)};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------------------------

TEST(ClapState, SaveEqualsTheVst3ImageAndEachLoadsTheOthers)
{
    // Numbers such as 12.3 and 33.333 have no exact binary form, and on the VST 3 side they pass
    // through a division by 100. They must still come back as the very same float, or the images
    // would differ in their last bits.
    const std::array<float, 3> rows[] = {
        {0.0f, 50.0f, 100.0f}, {12.3f, 99.99f, 0.5f}, {100.0f, 0.0f, 33.333f}};
    for (const auto& v : rows)
    {
        SCOPED_TRACE(v[0]);
        clapPlugin1 clap;
        ASSERT_TRUE(clap.activate(48000.0));
        setClapValues(clap, v);
        hostProcessor vst3;
        vst3.start(48000.0);
        setVst3Values(vst3, v);
        const std::vector<uint8_t> clapImage = clap.save();
        hostStream vs;
        ASSERT_EQ(vst3.save(vs), Vst3_kResultOk);
        // First the two modules against each other, then against the image built by the helper, so
        // that an error common to both modules shows as well.
        EXPECT_EQ(clapImage, vs.data);
        EXPECT_EQ(clapImage, stateImage(v[0], v[1], v[2]));

        // Each loads the other's, active or not.
        clapPlugin1 fresh;
        // This instance is never activated: a state must load and save in that condition too.
        ASSERT_TRUE(fresh.load(vs.data));
        EXPECT_EQ(fresh.save(), vs.data);
        hostProcessor other;
        // Initialized only, without setup or activation, which makes it the counterpart of the
        // inactive CLAP instance above.
        ASSERT_EQ(other.initialize(), Vst3_kResultOk);
        hostStream in(clapImage);
        ASSERT_EQ(other.load(in), Vst3_kResultOk);
        EXPECT_EQ(other.saved(), (std::array<float, 3>{v[0], v[1], v[2]}));
    }
    // A negative zero from the host is kept as +0: the image has no sign bit.
    clapPlugin1 negativeZero;
    clapEvents ev;
    ev.value(0, kTone, -0.0);
    negativeZero.flush(ev);
    // Compared as bytes on purpose: -0.0 == 0.0 is true for numbers, so a comparison of values
    // could not tell whether the sign was dropped.
    EXPECT_EQ(negativeZero.save(), stateImage(0.0f, 0.0f, 100.0f));
    clapPlugin1 defaults;
    // Written out as literal bytes and not through stateImage, which pins the stored format
    // independently of the helper.
    EXPECT_EQ(defaults.save(), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x48, 0x42,
                                                     0x00, 0x00, 0xc8, 0x42}));
}

// Anything but one 12-byte image of numbers is refused, changing nothing (with the reason in
// the host's log); values outside 0..100 are clamped as the VST 3 load clamps them; short
// reads and writes are followed to the end.
TEST(ClapState, LoadRefusesAnythingButOneImage)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // The most bytes that one read hands out; UINT64_MAX sets no limit.
        uint64_t chunk;
        bool fail;
        bool accepted;
        std::array<double, 3> after;
    };
    // The NaN stands second, behind a good number. A loader that stored each value as it read it
    // would leave drive at 1, so all three must be checked before one is kept.
    std::vector<uint8_t> nanImage = stateImage(1.0f, std::numeric_limits<float>::quiet_NaN(), 2.0f);
    std::vector<uint8_t> thirteen = stateImage(1.0f, 2.0f, 3.0f);
    // One byte too many can be noticed only by asking the stream for more once twelve bytes are
    // in.
    thirteen.push_back(0);
    std::vector<uint8_t> eleven = stateImage(1.0f, 2.0f, 3.0f);
    eleven.pop_back();
    // A NaN refuses the whole image because it has no place in the range, whereas infinity has one
    // and is clamped to 100. In refused rows the last column is the set of defaults.
    const Case cases[] = {
        {"empty", {}, UINT64_MAX, false, false, {0.0, 50.0, 100.0}},
        {"11 bytes", eleven, UINT64_MAX, false, false, {0.0, 50.0, 100.0}},
        {"13 bytes", thirteen, UINT64_MAX, false, false, {0.0, 50.0, 100.0}},
        {"two images",
         concatBytes(stateImage(1, 2, 3), stateImage(4, 5, 6)),
         UINT64_MAX,
         false,
         false,
         {0.0, 50.0, 100.0}},
        {"a NaN", nanImage, UINT64_MAX, false, false, {0.0, 50.0, 100.0}},
        {"a read error", stateImage(1, 2, 3), UINT64_MAX, true, false, {0.0, 50.0, 100.0}},
        {"one byte per read", stateImage(1, 2, 3), 1, false, true, {1.0, 2.0, 3.0}},
        {"out of range",
         stateImage(-5.0f, 250.0f, std::numeric_limits<float>::infinity()),
         UINT64_MAX,
         false,
         true,
         {0.0, 100.0, 100.0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new instance for each row, so the defaults show an untouched state and the log count
        // belongs to this load alone.
        clapPlugin1 p;
        clapIStream s(c.bytes);
        s.chunk = c.chunk;
        s.fail = c.fail;
        EXPECT_EQ(p.state->load(p.p, &s.stream), c.accepted);
        EXPECT_EQ(clapValues(p), c.after);
        // A refusal logs exactly one line. An accepted load logs none, even where its values had
        // to be clamped.
        EXPECT_EQ(p.hostRecord.logs.size(), c.accepted ? 0u : 1u);
    }
}

TEST(ClapState, SaveFollowsShortWritesAndFailsOnErrors)
{
    clapPlugin1 p;
    clapOStream shortWrites;
    // With at most 5 bytes per write, the 12-byte image takes at least three writes, such as 5, 5
    // and 2. The plug-in must go on from where each write ended.
    shortWrites.chunk = 5;
    EXPECT_TRUE(p.state->save(p.p, &shortWrites.stream));
    EXPECT_EQ(shortWrites.data, stateImage(0.0f, 50.0f, 100.0f));
    clapOStream failing;
    failing.chunk = 4;
    // The error comes after 8 of the 12 bytes, so a save that has already written a part must
    // still report failure.
    failing.failAt = 8;
    EXPECT_FALSE(p.state->save(p.p, &failing.stream));
    EXPECT_FALSE(p.state->save(p.p, nullptr));
}

// A load while processing reaches the engine at the next block, as new targets it glides to
// (no reset), all three of them.
TEST(ClapState, LoadWhileActiveGlidesFromTheNextBlock)
{
    clapPlugin1 p;
    ASSERT_TRUE(p.activate(44100.0));
    const std::vector<float> in = noise(512, 21);
    std::vector<float> out(512);
    p.process(in.data(), out.data(), 256);
    // Loaded between two blocks, while the engine has signal history from the first.
    ASSERT_TRUE(p.load(stateImage(80.0f, 20.0f, 60.0f)));
    // The loaded values must be readable at once, although no block has run since the load.
    EXPECT_EQ(clapValues(p), (std::array<double, 3>{80.0, 20.0, 60.0}));
    p.process(in.data() + 256, out.data() + 256, 256);

    // No values are set before activation here, so this run also relies on the engine's own
    // defaults being those of the plug-in.
    referenceEngine ref;
    ref.activate(44100.0f);
    std::vector<float> expected = ref.process({in.begin(), in.begin() + 256});
    // Set after the first block and without another activation: the reference keeps its history
    // and glides from the old values, as the plug-in must.
    ref.set(0, 80.0f);
    ref.set(1, 20.0f);
    ref.set(2, 60.0f);
    const std::vector<float> second = ref.process({in.begin() + 256, in.end()});
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_SAME_SAMPLES(out, expected);
}

// Loads and saves on the main thread while the audio thread processes with automation: every
// save is one of the images in play, and the audio thread never waits (it only tries the lock).
TEST(ClapState, ConcurrentLoadsAndSavesWhileProcessing)
{
    clapPlugin1 p;
    ASSERT_TRUE(p.activate(48000.0));
    // The two images differ in all three values, so a save that mixed them, for example 10, 50,
    // 30, would match neither.
    const std::vector<uint8_t> a = stateImage(10.0f, 20.0f, 30.0f);
    const std::vector<uint8_t> b = stateImage(40.0f, 50.0f, 60.0f);
    // Image a after an automation event has moved drive to 70. The same case for b is written out
    // in the comparison below.
    const std::vector<uint8_t> automated = stateImage(70.0f, 20.0f, 30.0f);
    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            std::vector<float> buffer(64, 0.25f);
            for (int i = 0; !stop.load(); ++i)
            {
                clapEvents ev;
                // One block in seven carries an event, so loads meet blocks with automation and
                // blocks without.
                if (i % 7 == 0)
                {
                    // The modulo keeps the frame inside the 64-frame block while moving it from
                    // one event to the next.
                    ev.value(static_cast<uint32_t>(i % 64), kDrive, 70.0);
                }
                float* ins[1] = {buffer.data()};
                // One record serves as input and output, so each block processes the result of the
                // one before. The samples do not matter here, only the load on the shared values.
                Clap_AudioBuffer io{ins, nullptr, 1, 0, 0};
                const Clap_Process pr = clapProcessRecord(&io, &io, 64, &ev.list, nullptr);
                p.p->process(p.p, &pr);
            }
        });
    int odd = 0;
    for (int i = 0; i < 2000; ++i)
    {
        ASSERT_TRUE(p.load(i % 2 == 0 ? a : b));
        // An automation event may land between the load and this save, so the image need not be
        // the one just loaded.
        const std::vector<uint8_t> saved = p.save();
        // Four images are possible: a or b, each with its own drive or with the automated 70.
        if (saved != a && saved != b && saved != automated &&
            saved != stateImage(70.0f, 50.0f, 60.0f))
        {
            ++odd;
        }
    }
    stop = true;
    // The thread uses p and stop by reference, so it must have ended before either goes out of
    // scope.
    audio.join();
    EXPECT_EQ(odd, 0);
}

// ---------------------------------------------------------------------------------------------
// Value text
// ---------------------------------------------------------------------------------------------

// value_to_text of a plain value is the VST 3 controller's text of the normalized value that
// maps to it, for every parameter; the text carries no unit.
TEST(ClapText, ValueToTextEqualsTheControllerText)
{
    Vst3_IPluginFactory3* f = sharedModule().factory3();
    ASSERT_NE(f, nullptr);
    void* obj = nullptr;
    ASSERT_EQ(f->vtbl->createInstance(f, hostIds::controllerClass, hostIds::editController, &obj),
              Vst3_kResultOk);
    auto* ec = static_cast<Vst3_IEditController*>(obj);
    // Handed to the controller at initialize and kept in scope until after terminate.
    hostContext context;
    ASSERT_EQ(ec->vtbl->initialize(ec, context.unknown()), Vst3_kResultOk);
    clapPlugin1 p;
    // 1.5 and -0.0325 lie outside 0..1, so both sides must also agree there. 0.29 * 100 is
    // 28.999999999999996 in double, a value whose text depends on how it is cut to two decimals.
    const double normalized[] = {0.0,   0.5,    1.0,     0.123, 0.12345, 0.29,
                                 0.003, 0.0005, 0.99999, 1.5,   -0.0325, 0.777};
    for (Clap_Id id : kIds)
    {
        for (double n : normalized)
        {
            SCOPED_TRACE(n);
            Vst3_String128 text16{};
            ASSERT_EQ(ec->vtbl->getParamStringByValue(ec, id, n, text16), Vst3_kResultOk);
            std::string expected;
            // The text is UTF-16 and ends at a zero unit. Narrowing each unit to a char is enough
            // for the ASCII text of a number.
            for (size_t i = 0; text16[i] != 0; ++i)
            {
                expected += static_cast<char>(text16[i]);
            }
            // The controller's own mapping supplies the plain value, so both modules write the
            // text of the same number.
            double plain = ec->vtbl->normalizedParamToPlain(ec, id, n);
            char text[64];
            ASSERT_TRUE(p.params->value_to_text(p.p, id, plain, text, sizeof text));
            EXPECT_EQ(std::string(text), expected);
        }
    }
    // VST 3 wants terminate before the last release, which may free the object.
    ec->vtbl->terminate(ec);
    ec->vtbl->release(ec);

    char small[4];
    EXPECT_FALSE(p.params->value_to_text(p.p, kTone, 50.0, small, sizeof small)) << "too small";
    // "50.00" is five characters plus the terminator, so six bytes are an exact fit and the four
    // above are too few.
    char fits[6];
    EXPECT_TRUE(p.params->value_to_text(p.p, kTone, 50.0, fits, sizeof fits));
    EXPECT_STREQ(fits, "50.00");
    EXPECT_FALSE(p.params->value_to_text(p.p, 0x1234u, 50.0, fits, sizeof fits));
}

// What a user types, and the text the plug-in writes, read back. The value read shows as typed
// (cut to two decimals): a typed "1.2" does not come back as "1.19".
TEST(ClapText, TextToValue)
{
    clapPlugin1 p;
    struct Case
    {
        const char* text;
        bool ok;
        double value; // within 1e-12
        const char* shown;
    };
    // Numbers outside the range are accepted and clamped: "150" gives 100 and "-5" gives 0. Text
    // that is not one number with at most one percent sign is refused, and so is a decimal comma.
    // The last column is cut and not rounded: 99.999 shows as 99.99.
    const Case cases[] = {
        {"50", true, 50.0, "50.00"},
        {"50 %", true, 50.0, "50.00"},
        {"50.0%", true, 50.0, "50.00"},
        {"50.00", true, 50.0, "50.00"},
        {"  12.5  ", true, 12.5, "12.50"},
        {"7.", true, 7.0, "7.00"},
        {".25", true, 0.25, "0.25"},
        {"1.2", true, 1.2, "1.20"},
        {"2.3", true, 2.3, "2.30"},
        {"0.29", true, 0.29, "0.29"},
        {"99.999", true, 99.999, "99.99"},
        {"007.5", true, 7.5, "7.50"},
        {"150", true, 100.0, "100.00"},
        {"-5", true, 0.0, "0.00"},
        {"", false, 0.0, ""},
        {"abc", false, 0.0, ""},
        {"%", false, 0.0, ""},
        {"-", false, 0.0, ""},
        {"12abc", false, 0.0, ""},
        {"1,5", false, 0.0, ""},
        {"50 % %", false, 0.0, ""},
        {"1.2.3", false, 0.0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Outside 0..100, so no accepted text can produce it and an unwanted write would be seen.
        double v = -1.0;
        ASSERT_EQ(p.params->text_to_value(p.p, kTone, c.text, &v), c.ok);
        if (!c.ok)
        {
            EXPECT_EQ(v, -1.0) << "nothing written";
            continue;
        }
        // A small tolerance, since parsing may miss the nearest double. The text check below is
        // the stricter one: a value a hair under 1.2 must still show as 1.20 and not as 1.19.
        EXPECT_NEAR(v, c.value, 1e-12);
        char text[32];
        ASSERT_TRUE(p.params->value_to_text(p.p, kTone, v, text, sizeof text));
        EXPECT_STREQ(text, c.shown);
    }
    double v = -1.0;
    EXPECT_FALSE(p.params->text_to_value(p.p, 0x1234u, "50", &v));
    EXPECT_FALSE(p.params->text_to_value(p.p, kTone, nullptr, &v));

    // The round trip: the text of the value read back gives the same text.
    for (int i = 0; i <= 1000; ++i)
    {
        // From 0 to 100 in steps of 0.1, many of them inexact: 3 * 0.1 is 0.30000000000000004.
        const double plain = i * 0.1;
        char text[32];
        ASSERT_TRUE(p.params->value_to_text(p.p, kDrive, plain, text, sizeof text));
        double back = -1.0;
        ASSERT_TRUE(p.params->text_to_value(p.p, kDrive, text, &back)) << text;
        char again[32];
        ASSERT_TRUE(p.params->value_to_text(p.p, kDrive, back, again, sizeof again));
        // Texts are compared and not values, because the digits cut off in the first text cannot
        // come back.
        EXPECT_STREQ(again, text);
    }
}

// ---------------------------------------------------------------------------------------------
// Factory presets
// ---------------------------------------------------------------------------------------------

namespace
{

// An indexer and a receiver that record what the provider tells them.
struct presetIndex
{
    // The records are copied, but the strings they point to still belong to the provider.
    std::vector<Clap_PresetDiscoveryLocation> locations;
    int declaredInCreate = -1;
    std::vector<std::pair<std::string, std::string>> presets; // name, load key
    std::vector<std::string> pluginIds;
    std::vector<std::string> errors;
    // The default is never reached, so a plain presetIndex accepts every preset.
    size_t stopAfter = SIZE_MAX; // begin_preset answers false from this preset on
    int callsAfterStop = 0;
    bool stopped = false;

    // The CLAP tables are C structs of function pointers, and the this pointer stored in them
    // leads the static callbacks back to the object. A copy of a presetIndex would still point at
    // the original, so it has to be used where it was made.
    Clap_PresetDiscoveryIndexer indexer{
        CLAP_VERSION_INIT, "vd test indexer", "", "", "1", this, declareFiletype, declareLocation,
        declareSoundpack,  indexerExtension};
    Clap_PresetDiscoveryMetadataReceiver receiver{
        this,       onError,        beginPreset,   addPluginId, setSoundpackId, setFlags,
        addCreator, setDescription, setTimestamps, addFeature,  addExtraInfo};

    static presetIndex* of(const Clap_PresetDiscoveryIndexer* i)
    {
        return static_cast<presetIndex*>(i->indexer_data);
    }
    static presetIndex* of(const Clap_PresetDiscoveryMetadataReceiver* r)
    {
        return static_cast<presetIndex*>(r->receiver_data);
    }
    static bool CLAP_ABI declareFiletype(const Clap_PresetDiscoveryIndexer*,
                                         const Clap_PresetDiscoveryFiletype*)
    {
        return true;
    }
    static bool CLAP_ABI declareLocation(const Clap_PresetDiscoveryIndexer* i,
                                         const Clap_PresetDiscoveryLocation* l)
    {
        of(i)->locations.push_back(*l);
        return true;
    }
    static bool CLAP_ABI declareSoundpack(const Clap_PresetDiscoveryIndexer*,
                                          const Clap_PresetDiscoverySoundpack*)
    {
        return true;
    }
    static const void* CLAP_ABI indexerExtension(const Clap_PresetDiscoveryIndexer*, const char*)
    {
        return nullptr;
    }
    // Called first in each receiver callback except onError, so it counts what the provider still
    // sends after being told to stop.
    static void after(const Clap_PresetDiscoveryMetadataReceiver* r)
    {
        if (of(r)->stopped)
        {
            ++of(r)->callsAfterStop;
        }
    }
    static void CLAP_ABI onError(const Clap_PresetDiscoveryMetadataReceiver* r,
                                 int32_t,
                                 const char* m)
    {
        of(r)->errors.emplace_back(m);
    }
    static bool CLAP_ABI beginPreset(const Clap_PresetDiscoveryMetadataReceiver* r,
                                     const char* name,
                                     const char* key)
    {
        after(r);
        presetIndex* self = of(r);
        // With stopAfter = 2, the third begin_preset is the one answered with false, and it is not
        // recorded. The flag is set after the call to after, so the refusing call itself does not
        // count as a late one.
        if (self->presets.size() >= self->stopAfter)
        {
            self->stopped = true;
            return false;
        }
        self->presets.emplace_back(name, key);
        return true;
    }
    static void CLAP_ABI addPluginId(const Clap_PresetDiscoveryMetadataReceiver* r,
                                     const Clap_UniversalPluginId* id)
    {
        after(r);
        // Joins both parts of the id, so that one string comparison covers the plug-in format and
        // the plug-in.
        of(r)->pluginIds.push_back(std::string(id->abi) + ":" + id->id);
    }
    static void CLAP_ABI setSoundpackId(const Clap_PresetDiscoveryMetadataReceiver* r, const char*)
    {
        // The content is not checked. This callback and the ones below it exist to catch a late
        // call.
        after(r);
    }
    static void CLAP_ABI setFlags(const Clap_PresetDiscoveryMetadataReceiver* r, uint32_t)
    {
        after(r);
    }
    static void CLAP_ABI addCreator(const Clap_PresetDiscoveryMetadataReceiver* r, const char*)
    {
        after(r);
    }
    static void CLAP_ABI setDescription(const Clap_PresetDiscoveryMetadataReceiver* r, const char*)
    {
        after(r);
    }
    static void CLAP_ABI setTimestamps(const Clap_PresetDiscoveryMetadataReceiver* r,
                                       Clap_Timestamp,
                                       Clap_Timestamp)
    {
        after(r);
    }
    static void CLAP_ABI addFeature(const Clap_PresetDiscoveryMetadataReceiver* r, const char*)
    {
        after(r);
    }
    static void CLAP_ABI addExtraInfo(const Clap_PresetDiscoveryMetadataReceiver* r,
                                      const char*,
                                      const char*)
    {
        after(r);
    }
};

const Clap_PresetDiscoveryFactory* presetFactory()
{
    // Goes through the entry without a check, so the caller must first have made sure that the
    // module is loaded.
    return static_cast<const Clap_PresetDiscoveryFactory*>(
        sharedClapModule().entry->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
}

} // namespace

TEST(ClapPresets, DiscoveryListsTheFactoryPresetsOfOnePluginLocation)
{
    ASSERT_NE(sharedClapModule().entry, nullptr);
    const Clap_PresetDiscoveryFactory* f = presetFactory();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->count(f), 1u);
    EXPECT_EQ(f->get_descriptor(f, 1), nullptr);
    const Clap_PresetDiscoveryProviderDescriptor* d = f->get_descriptor(f, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    presetIndex index;
    EXPECT_EQ(f->create(f, &index.indexer, "no.such.provider"), nullptr);
    const Clap_PresetDiscoveryProvider* provider = f->create(f, &index.indexer, d->id);
    ASSERT_NE(provider, nullptr);
    // Create may only build the provider; the location must be declared in init, which comes next.
    EXPECT_TRUE(index.locations.empty()) << "no indexer call inside create";
    ASSERT_TRUE(provider->init(provider));
    ASSERT_EQ(index.locations.size(), 1u);
    EXPECT_EQ(index.locations[0].kind, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN);
    // The presets are inside the plug-in itself, so this kind of location has no path.
    EXPECT_EQ(index.locations[0].location, nullptr);
    EXPECT_EQ(index.locations[0].flags, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);

    ASSERT_TRUE(provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
                                       &index.receiver));
    // The five presets of the .vstpreset files, their names as stable keys.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Clean", "Clean"},
        {"Edge of breakup", "Edge of breakup"},
        {"Crunch", "Crunch"},
        {"Lead", "Lead"},
        {"Full drive", "Full drive"}};
    EXPECT_EQ(index.presets, expected);
    // One plug-in id for each preset, hence the same string five times.
    EXPECT_EQ(index.pluginIds,
              std::vector<std::string>(5, "clap:example.quintare.vardane-overdrive"));

    // A receiver that stops after two gets no further call.
    presetIndex stopping;
    // A second receiver for the same provider: the receiver comes with each call, so the run above
    // must not influence this one.
    stopping.stopAfter = 2;
    provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
                           &stopping.receiver);
    EXPECT_EQ(stopping.presets.size(), 2u);
    EXPECT_EQ(stopping.callsAfterStop, 0);

    // A file location is none of ours.
    presetIndex wrong;
    // The wrong kind must be reported through the receiver's error callback as well as by the
    // return value.
    EXPECT_FALSE(provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/tmp",
                                        &wrong.receiver));
    EXPECT_EQ(wrong.errors.size(), 1u);
    EXPECT_TRUE(wrong.presets.empty());
    // The provider was given a pointer to index.indexer, and index is still alive here.
    provider->destroy(provider);
}

TEST(ClapPresets, LoadByKeyTellsTheHostAndRefusesOthers)
{
    // Runs over the shared preset table, so a preset added there is covered without a change here.
    // The name doubles as the load key.
    for (const factoryPreset& preset : factoryPresets)
    {
        SCOPED_TRACE(preset.name);
        clapPlugin1 p;
        const auto* load = clapExtension<Clap_PluginPresetLoad>(p.p, CLAP_EXT_PRESET_LOAD);
        ASSERT_NE(load, nullptr);
        ASSERT_TRUE(
            load->from_location(p.p, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, preset.name));
        EXPECT_EQ(p.save(), stateImage(preset.values[0], preset.values[1], preset.values[2]));
        // Comparing whole vectors also checks the number of calls: one request to reread the
        // values and one notice of the loaded key, no more.
        EXPECT_EQ(p.hostRecord.rescans, std::vector<uint32_t>{CLAP_PARAM_RESCAN_VALUES});
        EXPECT_EQ(p.hostRecord.loaded, std::vector<std::string>{preset.name});
    }
    struct Case
    {
        const char* what;
        uint32_t kind;
        const char* location;
        const char* key;
    };
    // "Lead 2" begins with a key that exists, so a comparison of prefixes would wrongly accept it.
    // The last two rows use a valid key, which leaves the location as the reason to refuse.
    const Case refused[] = {
        {"unknown key", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "Lead 2"},
        {"null key", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, nullptr},
        {"a file location", CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/tmp/x", "Lead"},
        {"a plug-in location with a path", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "/tmp", "Lead"},
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.what);
        clapPlugin1 p;
        // Asked for by the compat id here and by the current one above, so both ids are put to
        // use.
        const auto* load = clapExtension<Clap_PluginPresetLoad>(p.p, CLAP_EXT_PRESET_LOAD_COMPAT);
        EXPECT_FALSE(load->from_location(p.p, c.kind, c.location, c.key));
        EXPECT_EQ(p.save(), stateImage(0.0f, 50.0f, 100.0f));
        // A refusal reports one error to the host. With the default image above and no rescan
        // below, it shows that nothing was changed or announced.
        EXPECT_EQ(p.hostRecord.loadErrors.size(), 1u);
        EXPECT_TRUE(p.hostRecord.loaded.empty());
        EXPECT_TRUE(p.hostRecord.rescans.empty());
    }
}
