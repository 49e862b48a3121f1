// The processor's state save and load through host streams, and how a load reaches the engine.
#include "host_module.h"

#include <cmath>
#include <limits>

namespace
{

using values = std::array<float, 3>;

const values kDefaults{0.0f, 50.0f, 100.0f};

constexpr Vst3_ParamID kDrive = 0x74888aca;

} // namespace

TEST(State, SaveAfterInitializeWritesTheDefaultImageInOneWrite)
{
    hostProcessor p;
    ASSERT_EQ(p.initialize(), Vst3_kResultOk);
    hostStream s;
    ASSERT_EQ(p.save(s), Vst3_kResultOk);
    const std::vector<uint8_t> image{0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0x48, 0x42, 0x00, 0x00, 0xc8, 0x42};
    EXPECT_EQ(s.data, image);
    EXPECT_EQ(s.writeRequests, (std::vector<int32_t>{12}));
    EXPECT_EQ(s.calls, (std::vector<char>{'w'}));
}

TEST(State, SaveResults)
{
    struct Case
    {
        const char* what;
        void (*setUp)(hostStream&);
        Vst3_tresult expected;
    };
    const Case cases[] = {
        {"a stream that takes everything", [](hostStream&) {}, Vst3_kResultOk},
        {"a stream that takes 8 of the 12 bytes", [](hostStream& s) { s.writeCapacity = 8; },
         Vst3_kResultFalse},
        {"a stream that takes nothing", [](hostStream& s) { s.writeCapacity = 0; },
         Vst3_kResultFalse},
        {"a write that reports no count", [](hostStream& s) { s.omitWriteCount = true; },
         Vst3_kResultFalse},
        {"the count decides, not the result code",
         [](hostStream& s) { s.writeResult = Vst3_kResultFalse; }, Vst3_kResultOk},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        hostProcessor p;
        ASSERT_EQ(p.initialize(), Vst3_kResultOk);
        hostStream s;
        c.setUp(s);
        EXPECT_EQ(p.save(s), c.expected);
        EXPECT_EQ(s.writeRequests.size(), 1u);
    }
    hostProcessor p;
    ASSERT_EQ(p.initialize(), Vst3_kResultOk);
    EXPECT_EQ(p.component->vtbl->getState(p.component, nullptr), Vst3_kResultFalse);
}

// A load takes the whole stream from its first byte, wherever the host left the position, and
// stores each value snapped and clamped; infinities are accepted. A save that follows with no
// block in between writes the loaded values.
TEST(State, LoadSnapsAndClampsAndReadsFromTheStart)
{
    struct Case
    {
        const char* what;
        values image;
        int64_t position;
        values stored;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"in range", {10.0f, 20.5f, 30.25f}, 0, {10.0f, 20.5f, 30.25f}},
        {"150, -5, +inf", {150.0f, -5.0f, inf}, 0, {100.0f, 0.0f, 100.0f}},
        {"-inf, denormal, -0", {-inf, 1e-40f, -0.0f}, 0, {0.0f, 1e-40f, -0.0f}},
        {"the stream positioned at its end", {1.0f, 2.0f, 3.0f}, 12, {1.0f, 2.0f, 3.0f}},
        {"the stream positioned inside", {4.0f, 5.0f, 6.0f}, 5, {4.0f, 5.0f, 6.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        hostProcessor p;
        ASSERT_EQ(p.initialize(), Vst3_kResultOk);
        hostStream s(stateImage(c.image[0], c.image[1], c.image[2]));
        s.pos = c.position;
        ASSERT_EQ(p.load(s), Vst3_kResultOk);
        EXPECT_EQ(s.calls, (std::vector<char>{'s', 't', 's', 'r'}));
        EXPECT_EQ(s.seekModes, (std::vector<int32_t>{2, 0}));
        const values got = p.saved();
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(c.stored[i]))
                << "value " << i;
        }
    }
}

// Every refused load answers kResultFalse and leaves the values, and the engine, as they were.
TEST(State, RefusedLoadsChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float snan = std::numeric_limits<float>::signaling_NaN();
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        void (*setUp)(hostStream&);
        bool nullStream;
    };
    const auto good = stateImage(1.0f, 2.0f, 3.0f);
    const auto none = [](hostStream&) {};
    const Case cases[] = {
        {"no stream", good, none, true},
        {"seek to the end fails", good, [](hostStream& s) { s.failSeek[2] = true; }, false},
        {"tell fails", good, [](hostStream& s) { s.failTell = true; }, false},
        {"seek to the start fails", good, [](hostStream& s) { s.failSeek[0] = true; }, false},
        {"a short read", good, [](hostStream& s) { s.readLimit = 8; }, false},
        {"a read that reports no count", good, [](hostStream& s) { s.omitReadCount = true; },
         false},
        {"0 bytes", {}, none, false},
        {"11 bytes", std::vector<uint8_t>(good.begin(), good.end() - 1), none, false},
        {"13 bytes",
         [&]
         {
             auto v = good;
             v.push_back(0);
             return v;
         }(),
         none, false},
        {"Drive is NaN", stateImage(nan, 2.0f, 3.0f), none, false},
        {"Tone is NaN", stateImage(1.0f, nan, 3.0f), none, false},
        {"Volume is a signalling NaN", stateImage(1.0f, 2.0f, snan), none, false},
        {"Tone is a negative NaN", stateImage(1.0f, -nan, 3.0f), none, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        hostProcessor p;
        p.start();
        referenceEngine ref;
        ref.activate(48000.0f);
        hostStream first(stateImage(10.0f, 20.0f, 30.0f));
        ASSERT_EQ(p.load(first), Vst3_kResultOk);
        hostBlock b1(64, 1);
        p.process(b1.data);
        ref.set(0, 10.0f);
        ref.set(1, 20.0f);
        ref.set(2, 30.0f);
        EXPECT_SAME_SAMPLES(b1.out, ref.process(b1.in));

        hostStream s(c.bytes);
        c.setUp(s);
        const Vst3_tresult r =
            c.nullStream ? p.component->vtbl->setState(p.component, nullptr) : p.load(s);
        EXPECT_EQ(r, Vst3_kResultFalse);
        EXPECT_EQ(p.saved(), (values{10.0f, 20.0f, 30.0f}));
        hostBlock b2(64, 2);
        p.process(b2.data);
        EXPECT_SAME_SAMPLES(b2.out, ref.process(b2.in));
    }
}

// A load reaches the engine in the pass before the next block, all three values, and that
// block's own offset-0 changes come on top of it.
TEST(State, LoadReachesTheEngineBeforeTheNextBlock)
{
    hostProcessor p;
    p.start();
    referenceEngine ref;
    ref.activate(48000.0f);
    hostBlock b1(64, 1);
    p.process(b1.data);
    EXPECT_SAME_SAMPLES(b1.out, ref.process(b1.in));

    hostStream image(stateImage(20.0f, 30.0f, 40.0f));
    ASSERT_EQ(p.load(image), Vst3_kResultOk);
    hostParamQueue q(kDrive, {{0, 0.9}});
    hostParamChanges changes({&q});
    hostBlock b2(64, 2, changes.changes());
    p.process(b2.data);
    ref.set(0, 20.0f);
    ref.set(1, 30.0f);
    ref.set(2, 40.0f);
    ref.set(0, 90.0f);
    EXPECT_SAME_SAMPLES(b2.out, ref.process(b2.in));
    EXPECT_EQ(p.saved(), (values{90.0f, 30.0f, 40.0f}));
}

TEST(State, LoadReachesTheEngineWithoutChangeLists)
{
    hostProcessor p;
    p.start();
    referenceEngine ref;
    ref.activate(48000.0f);
    hostStream image(stateImage(70.0f, 10.0f, 60.0f));
    ASSERT_EQ(p.load(image), Vst3_kResultOk);
    hostBlock zero(0);
    p.process(zero.data); // a parameter flush: no buffers, no change list
    ref.set(0, 70.0f);
    ref.set(1, 10.0f);
    ref.set(2, 60.0f);
    hostBlock b(64);
    p.process(b.data);
    EXPECT_SAME_SAMPLES(b.out, ref.process(b.in));
}

// A state loaded while the processor is inactive is in force from the first output sample, in
// every order a host uses: a project opening (setState between initialize and setupProcessing),
// a load after setupProcessing, and a preset loaded between a deactivation and the next
// activation. The reference engine gets the values before its activation's reset.
TEST(State, LoadWhileInactiveIsInForceFromTheFirstSample)
{
    enum class Order
    {
        projectLoad,     // initialize, setState, setupProcessing, setActive(true), process
        afterSetup,      // initialize, setupProcessing, setState, setActive(true), process
        betweenSessions, // ... active, process, setActive(false), setState, setActive(true)
    };
    struct Case
    {
        const char* what;
        Order order;
        values image;
    };
    const Case cases[] = {
        {"project load", Order::projectLoad, {80.0f, 90.0f, 25.0f}},
        {"project load, all at the far ends", Order::projectLoad, {100.0f, 0.0f, 100.0f}},
        {"load after setupProcessing", Order::afterSetup, {80.0f, 90.0f, 25.0f}},
        {"preset while inactive", Order::betweenSessions, {35.0f, 5.0f, 60.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        hostProcessor p;
        referenceEngine ref;
        hostStream image(stateImage(c.image[0], c.image[1], c.image[2]));
        ASSERT_EQ(p.initialize(), Vst3_kResultOk);
        if (c.order == Order::betweenSessions)
        {
            ASSERT_EQ(p.setup(48000.0), Vst3_kResultOk);
            ASSERT_EQ(p.activate(), Vst3_kResultOk);
            ref.activate(48000.0f);
            hostBlock before(256, 3);
            p.process(before.data);
            EXPECT_SAME_SAMPLES(before.out, ref.process(before.in));
            ASSERT_EQ(p.component->vtbl->setActive(p.component, 0), Vst3_kResultOk);
            ASSERT_EQ(p.load(image), Vst3_kResultOk);
        }
        else if (c.order == Order::projectLoad)
        {
            ASSERT_EQ(p.load(image), Vst3_kResultOk);
            ASSERT_EQ(p.setup(48000.0), Vst3_kResultOk);
        }
        else
        {
            ASSERT_EQ(p.setup(48000.0), Vst3_kResultOk);
            ASSERT_EQ(p.load(image), Vst3_kResultOk);
        }
        ASSERT_EQ(p.activate(), Vst3_kResultOk);
        ref.set(0, c.image[0]);
        ref.set(1, c.image[1]);
        ref.set(2, c.image[2]);
        ref.activate(48000.0f);
        for (uint32_t k = 0; k < 4; ++k)
        {
            hostBlock b(256, 10 + k);
            p.process(b.data);
            EXPECT_SAME_SAMPLES(b.out, ref.process(b.in)) << " in block " << k;
        }
        EXPECT_EQ(p.saved(), c.image);
    }
}

// What a user hears: a project saved with Volume 0 is silent from its first sample, with a
// loud sine in (a glide from the default Volume 100 would let it through for tens of ms).
TEST(State, ProjectSavedMutedIsSilentFromTheFirstSample)
{
    hostProcessor p;
    ASSERT_EQ(p.initialize(), Vst3_kResultOk);
    hostStream image(stateImage(100.0f, 50.0f, 0.0f));
    ASSERT_EQ(p.load(image), Vst3_kResultOk);
    ASSERT_EQ(p.setup(48000.0), Vst3_kResultOk);
    ASSERT_EQ(p.activate(), Vst3_kResultOk);
    hostBlock b(4800);
    for (size_t i = 0; i < b.in.size(); ++i)
    {
        b.in[i] = 0.8f * static_cast<float>(std::sin(0.0577 * static_cast<double>(i)));
    }
    p.process(b.data);
    for (size_t i = 0; i < b.out.size(); ++i)
    {
        ASSERT_EQ(std::bit_cast<uint32_t>(b.out[i]), 0u) << "sample " << i;
    }
}

// Automation that a save followed keeps going: the save changes nothing the engine sees.
TEST(State, SaveBetweenBlocksChangesNothing)
{
    hostProcessor p;
    p.start();
    referenceEngine ref;
    ref.activate(48000.0f);
    hostParamQueue q(kDrive, {{0, 0.4}, {20, 0.6}});
    hostParamChanges changes({&q});
    hostBlock b1(64, 1, changes.changes());
    p.process(b1.data);
    ref.set(0, 40.0f);
    EXPECT_SAME_SAMPLES(b1.out, ref.process(b1.in));
    ref.set(0, 60.0f);
    EXPECT_EQ(p.saved(), (values{60.0f, 50.0f, 100.0f}));
    hostBlock b2(64, 2);
    p.process(b2.data);
    EXPECT_SAME_SAMPLES(b2.out, ref.process(b2.in));
}

TEST(State, InitializeAfterTerminateRestoresTheDefaults)
{
    hostProcessor p;
    ASSERT_EQ(p.initialize(), Vst3_kResultOk);
    hostStream image(stateImage(20.0f, 30.0f, 40.0f));
    ASSERT_EQ(p.load(image), Vst3_kResultOk);
    EXPECT_EQ(p.initialize(), Vst3_kResultFalse);
    EXPECT_EQ(p.saved(), (values{20.0f, 30.0f, 40.0f})) << "a refused initialize changes nothing";
    ASSERT_EQ(p.component->vtbl->terminate(p.component), Vst3_kResultOk);
    ASSERT_EQ(p.initialize(), Vst3_kResultOk);
    EXPECT_EQ(p.saved(), kDefaults);
}
