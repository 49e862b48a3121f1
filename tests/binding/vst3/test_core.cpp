// Unit tests linked to the module's code: the path rule of module entry on names a test cannot
// load from (the file-system root, Windows names), and the intake while a state save or load
// holds the lock, a moment the binary interface cannot pin down. The engine is compared byte
// for byte with a copy that got exactly the expected parameter calls.
#include "binding/vst3/factory.h"
#include "binding/vst3/processor.h"
#include "host_objects.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(EntryPaths, CutAtTheLastSeparatorTwice)
{
    struct Case
    {
        const char* file;
        char separator;
        const char* bindir; // null: entry fails
        const char* datadir;
    };
    const Case cases[] = {
        {"/a/b.vst3/Contents/x86_64-linux/m.so", '/', "/a/b.vst3/Contents/x86_64-linux",
         "/a/b.vst3/Contents/Resources"},
        {"/a/m.so", '/', "/a", "/Resources"},
        {"/m.so", '/', nullptr, nullptr},
        {"m.so", '/', nullptr, nullptr},
        {"", '/', nullptr, nullptr},
        {"C:\\p\\b.vst3\\Contents\\x86_64-win\\m.vst3", '\\', "C:\\p\\b.vst3\\Contents\\x86_64-win",
         "C:\\p\\b.vst3\\Contents\\Resources"},
        {"C:\\m.vst3", '\\', nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        std::string path = c.file;
        char* bin = nullptr;
        char* data = nullptr;
        const bool ok = entryPathsFromFile(path.data(), c.separator, &bin, &data);
        EXPECT_EQ(ok, c.bindir != nullptr);
        if (!ok)
        {
            EXPECT_EQ(bin, nullptr);
            EXPECT_EQ(data, nullptr);
            continue;
        }
        EXPECT_STREQ(bin, c.bindir);
        EXPECT_STREQ(data, c.datadir);
        std::free(bin);
        std::free(data);
    }
}

namespace
{

constexpr Vst3_TUID kIidComponent = VST3_IID_IComponent;

struct coreProcessor
{
    pluginInstance* p = nullptr;
    Vst3_IComponent* component = nullptr;
    Vst3_IAudioProcessor* audio = nullptr;
    hostContext context;

    coreProcessor()
    {
        void* obj = nullptr;
        EXPECT_EQ(factory.vtbl->createInstance(&factory, dataPluginCID, kIidComponent, &obj),
                  Vst3_kResultOk);
        component = static_cast<Vst3_IComponent*>(obj);
        p = static_cast<pluginInstance*>(obj);
        audio = reinterpret_cast<Vst3_IAudioProcessor*>(&p->vtblIAudioProcessor);
        component->vtbl->initialize(component, context.unknown());
        Vst3_ProcessSetup setup{Vst3_kRealtime, Vst3_kSample32, 512, 48000.0};
        audio->vtbl->setupProcessing(audio, &setup);
        component->vtbl->activateBus(component, Vst3_kAudio, Vst3_kInput, 0, 1);
        component->vtbl->activateBus(component, Vst3_kAudio, Vst3_kOutput, 0, 1);
        component->vtbl->setActive(component, 1);
    }
    ~coreProcessor() { component->vtbl->release(component); }
    coreProcessor(const coreProcessor&) = delete;
    coreProcessor& operator=(const coreProcessor&) = delete;

    // A block of no samples: only the two parameter passes run.
    void flush(hostParamChanges* changes = nullptr)
    {
        Vst3_ProcessData data{};
        data.inputParameterChanges = changes != nullptr ? changes->changes() : nullptr;
        audio->vtbl->process(audio, &data);
    }
    plugin engine() const
    {
        plugin e;
        std::memcpy(&e, &p->plugin, sizeof e);
        return e;
    }
    std::array<float, 3> values() const
    {
        return {p->paramValues[0], p->paramValues[1], p->paramValues[2]};
    }
    std::array<float, 3> shared() const
    {
        return {p->paramValuesShared[0], p->paramValuesShared[1], p->paramValuesShared[2]};
    }
};

bool sameEngine(const plugin& a, const plugin& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

constexpr Vst3_ParamID kDrive = 0x74888aca;
constexpr Vst3_ParamID kTone = 0x4c2d6af2;
constexpr Vst3_ParamID kVolume = 0x06dc463a;

} // namespace

// While a save holds the lock (it has cleared engineInSync), a block's changes reach only the
// audio thread's copy; the next block that gets the lock passes them to the shared copy and the
// engine before its own changes.
TEST(IntakeUnderLock, ChangesMissedDuringASaveCatchUp)
{
    coreProcessor c;
    const plugin e0 = c.engine();
    c.p->shareLock = 1;
    c.p->engineInSync = 0;

    hostParamQueue drive(kDrive, {{0, 0.5}});
    hostParamQueue tone(kTone, {{0, 0.1}, {5, 0.8}});
    hostParamChanges changes({&drive, &tone});
    c.flush(&changes);
    EXPECT_EQ(c.values(), (std::array<float, 3>{50.0f, 80.0f, 100.0f}));
    EXPECT_EQ(c.shared(), (std::array<float, 3>{0.0f, 50.0f, 100.0f}));
    EXPECT_TRUE(sameEngine(c.engine(), e0)) << "the engine waits for the lock";
    EXPECT_EQ(c.p->shareLock, 1) << "the audio thread frees only a lock it took";

    c.p->shareLock = 0; // the save is done
    hostParamQueue volume(kVolume, {{0, 0.25}});
    hostParamChanges next({&volume});
    c.flush(&next);
    plugin expected = e0;
    plugin_set_parameter(&expected, 0, 50.0f);
    plugin_set_parameter(&expected, 1, 80.0f);
    plugin_set_parameter(&expected, 2, 25.0f);
    EXPECT_TRUE(sameEngine(c.engine(), expected));
    EXPECT_EQ(c.values(), (std::array<float, 3>{50.0f, 80.0f, 25.0f}));
    EXPECT_EQ(c.shared(), c.values());
    EXPECT_EQ(c.p->engineInSync, 1);
    EXPECT_EQ(c.p->shareLock, 0);
}

// While a load holds the lock, a block's change lands in the audio thread's copy only; the
// next block that gets the lock adopts the loaded values (overriding that change by design),
// gives the engine all three, then applies its own changes.
TEST(IntakeUnderLock, LoadOverridesChangesMadeWhileItHeldTheLock)
{
    coreProcessor c;
    const plugin e0 = c.engine();
    c.p->shareLock = 1;
    c.p->engineInSync = 0;
    c.p->paramValuesShared[0] = 10.0f;
    c.p->paramValuesShared[1] = 20.0f;
    c.p->paramValuesShared[2] = 30.0f;
    c.p->stateLoaded = 1;

    hostParamQueue drive(kDrive, {{0, 0.5}});
    hostParamChanges changes({&drive});
    c.flush(&changes);
    EXPECT_EQ(c.values(), (std::array<float, 3>{50.0f, 50.0f, 100.0f}));
    EXPECT_TRUE(sameEngine(c.engine(), e0));

    c.p->shareLock = 0;
    hostParamQueue volume(kVolume, {{0, 0.25}});
    hostParamChanges next({&volume});
    c.flush(&next);
    plugin expected = e0;
    plugin_set_parameter(&expected, 0, 10.0f);
    plugin_set_parameter(&expected, 1, 20.0f);
    plugin_set_parameter(&expected, 2, 30.0f);
    plugin_set_parameter(&expected, 2, 25.0f);
    EXPECT_TRUE(sameEngine(c.engine(), expected));
    EXPECT_EQ(c.values(), (std::array<float, 3>{10.0f, 20.0f, 25.0f}));
    EXPECT_EQ(c.shared(), c.values());
    EXPECT_EQ(c.p->stateLoaded, 0);
}

// The lock and the two flags after each operation that touches them.
TEST(IntakeUnderLock, FlagsAfterEachOperation)
{
    coreProcessor c;
    struct Flags
    {
        uint8_t lock;
        uint8_t inSync;
        uint8_t loaded;
        bool operator==(const Flags&) const = default;
    };
    auto flags = [&] { return Flags{c.p->shareLock, c.p->engineInSync, c.p->stateLoaded}; };
    EXPECT_EQ(flags(), (Flags{0, 1, 0})) << "after initialize";

    hostStream saved;
    ASSERT_EQ(c.component->vtbl->getState(c.component, saved.stream()), Vst3_kResultOk);
    EXPECT_EQ(flags(), (Flags{0, 0, 0})) << "a save clears engineInSync";
    c.flush();
    EXPECT_EQ(flags(), (Flags{0, 1, 0})) << "the next block catches up";

    hostStream image(saved.data);
    ASSERT_EQ(c.component->vtbl->setState(c.component, image.stream()), Vst3_kResultOk);
    EXPECT_EQ(flags(), (Flags{0, 0, 1})) << "a load also sets stateLoaded";
    c.flush();
    EXPECT_EQ(flags(), (Flags{0, 1, 0}));

    hostStream shortImage(std::vector<uint8_t>(11, 0));
    EXPECT_EQ(c.component->vtbl->setState(c.component, shortImage.stream()), Vst3_kResultFalse);
    EXPECT_EQ(flags(), (Flags{0, 1, 0})) << "a refused load touches nothing";
    hostStream full;
    full.writeCapacity = 8;
    EXPECT_EQ(c.component->vtbl->getState(c.component, full.stream()), Vst3_kResultFalse);
    EXPECT_EQ(flags(), (Flags{0, 0, 0})) << "a save that fails to write still read the copy";
}

// A block without changes (no list, or a list without queues) leaves the lock alone when there
// is nothing to catch up, and still catches up a load or the changes that missed the lock.
TEST(IntakeUnderLock, BlocksWithoutChangesStillCatchUp)
{
    hostParamChanges empty;
    for (hostParamChanges* list : {static_cast<hostParamChanges*>(nullptr), &empty})
    {
        SCOPED_TRACE(list == nullptr ? "no change list" : "an empty change list");
        coreProcessor c;
        const plugin e0 = c.engine();
        c.p->shareLock = 1; // a save holds it and has not yet cleared engineInSync
        c.flush(list);
        EXPECT_EQ(c.p->shareLock, 1);
        EXPECT_TRUE(sameEngine(c.engine(), e0));

        // A change that missed the lock reaches the engine with the next block that gets it.
        c.p->engineInSync = 0;
        hostParamQueue drive(kDrive, {{0, 0.5}});
        hostParamChanges changes({&drive});
        c.flush(&changes);
        EXPECT_TRUE(sameEngine(c.engine(), e0));
        c.p->shareLock = 0;
        c.flush(list);
        plugin expected = e0;
        plugin_set_parameter(&expected, 0, 50.0f);
        EXPECT_TRUE(sameEngine(c.engine(), expected));
        EXPECT_EQ(c.shared(), (std::array<float, 3>{50.0f, 50.0f, 100.0f}));

        // A load reaches the engine with the next block, all three values.
        hostStream image(
            std::vector<uint8_t>{0, 0, 0x20, 0x41, 0, 0, 0xA0, 0x41, 0, 0, 0xF0, 0x41});
        ASSERT_EQ(c.component->vtbl->setState(c.component, image.stream()), Vst3_kResultOk);
        c.flush(list);
        plugin_set_parameter(&expected, 0, 10.0f);
        plugin_set_parameter(&expected, 1, 20.0f);
        plugin_set_parameter(&expected, 2, 30.0f);
        EXPECT_TRUE(sameEngine(c.engine(), expected));
        EXPECT_EQ(c.values(), (std::array<float, 3>{10.0f, 20.0f, 30.0f}));
        EXPECT_EQ(c.p->engineInSync, 1);
        EXPECT_EQ(c.p->stateLoaded, 0);
    }
}

// The factory hands out a cleared record: everything but the three table pointers and the count
// is zero, whatever the allocator's block held before (here a block of the same size filled
// with a pattern and freed just before, which the allocator hands out again where it can).
TEST(Factory, ProcessorRecordIsClearedAtCreation)
{
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);
        // Through a volatile pointer, so that the compiler cannot drop the dirtying as dead.
        static void* volatile dirty;
        dirty = std::malloc(sizeof(pluginInstance));
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xA5, sizeof(pluginInstance));
        std::free(dirty);
        void* obj = nullptr;
        ASSERT_EQ(factory.vtbl->createInstance(&factory, dataPluginCID, kIidComponent, &obj),
                  Vst3_kResultOk);
        auto* p = static_cast<pluginInstance*>(obj);
        EXPECT_EQ(p->vtblIComponent, &pluginVtblIComponent);
        EXPECT_EQ(p->vtblIAudioProcessor, &pluginVtblIAudioProcessor);
        EXPECT_EQ(p->vtblIProcessContextRequirements, &pluginVtblIProcessContextRequirements);
        EXPECT_EQ(p->refCount, 1u);
        pluginInstance expected;
        std::memset(&expected, 0, sizeof expected);
        expected.vtblIComponent = p->vtblIComponent;
        expected.vtblIAudioProcessor = p->vtblIAudioProcessor;
        expected.vtblIProcessContextRequirements = p->vtblIProcessContextRequirements;
        expected.refCount = 1u;
        // Byte for byte (padding included: calloc clears it too).
        const auto* got = reinterpret_cast<const unsigned char*>(p);
        const auto* want = reinterpret_cast<const unsigned char*>(&expected);
        size_t firstDiff = sizeof expected;
        for (size_t i = 0; i < sizeof expected; ++i)
        {
            if (got[i] != want[i])
            {
                firstDiff = i;
                break;
            }
        }
        EXPECT_EQ(firstDiff, sizeof expected) << "first byte that is not cleared";
        static_cast<Vst3_IComponent*>(obj)->vtbl->release(static_cast<Vst3_IComponent*>(obj));
    }
}
