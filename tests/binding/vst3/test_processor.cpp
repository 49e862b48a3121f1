// The processor component through its three interfaces: counting, buses, arrangements,
// activation, silence, the floating-point mode, and blocks whose buffers the host left out.
#include "host_module.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace
{

// The tests drive one audio processor through its raw function tables, as a host would, and check
// result codes, written memory and sound. A hostProcessor wraps the component, a hostBlock
// supplies the buffers, and a referenceEngine computes the samples expected of a running engine.
// The reference has to be activated at the same rate and fed the same blocks as the processor,
// because both carry state from block to block. Sound needs initialize, both buses switched on and
// setActive(true), in that order; tests that leave a step out expect a refusal or silence instead.
struct interfaces
{
    // Kept as void* so that one pointer-to-member type, void* interfaces::*, can name any of the
    // three fields in a table of expected answers. The pointers are borrowed: they stay valid only
    // as long as the hostProcessor they came from.
    void* component;
    void* audio;
    void* context;
};

// Collects the three interface pointers of one processor and checks their layout on the way. The
// wrapper already has two of them, the third comes from a query, and the count is the same after
// the call as before it.
interfaces interfacesOf(hostProcessor& p)
{
    interfaces i{p.component, p.audio, nullptr};
    p.component->vtbl->queryInterface(p.component, hostIds::contextRequirements, &i.context);
    // Drop the reference the query added; the wrapper holds the other two.
    auto* x = static_cast<Vst3_IProcessContextRequirements*>(i.context);
    x->vtbl->release(x);
    // The record's leading fields are the three table pointers, in this order; each interface
    // pointer is the address of its field.
    const auto base = reinterpret_cast<uintptr_t>(i.component);
    // With 8-byte pointers, a component at 0x1000 puts the audio interface at 0x1008 and the
    // context interface at 0x1010. A field inserted between the table pointers would break these
    // sums.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(i.audio), base + sizeof(void*));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(i.context), base + 2 * sizeof(void*));
    // Any interface can be viewed as FUnknown because its table begins with the same three
    // entries. Different table addresses show that the sub-objects really have tables of their
    // own.
    EXPECT_NE(static_cast<Vst3_FUnknown*>(i.audio)->vtbl,
              static_cast<Vst3_FUnknown*>(i.component)->vtbl);
    EXPECT_NE(static_cast<Vst3_FUnknown*>(i.context)->vtbl,
              static_cast<Vst3_FUnknown*>(i.audio)->vtbl);
    return i;
}

// The count as addRef/release through `u` report it.
Vst3_uint32 countThrough(void* u)
{
    auto* unknown = static_cast<Vst3_FUnknown*>(u);
    // The interface has no call that just reads the count, so a reference is added and dropped
    // again. With 2 references held, addRef answers 3 and the function returns 2.
    const Vst3_uint32 n = unknown->vtbl->addRef(unknown);
    unknown->vtbl->release(unknown);
    return n - 1;
}

} // namespace

// queryInterface through each of the three interfaces: each id answers the same sub-object
// whichever interface is asked, and every success raises the one shared count.
TEST(Processor, QueryInterfaceThroughEveryInterface)
{
    hostProcessor p;
    ASSERT_NE(p.audio, nullptr);
    const interfaces i = interfacesOf(p);
    // The expected answer is a member of interfaces, not an address, so one constant table serves
    // whichever processor the test creates.
    struct Case
    {
        const char* iid;
        void* interfaces::*answer; // null: kNoInterface
        const char* what;
    };
    // FUnknown, IPluginBase and IComponent share one answer because each extends the one before,
    // so a single table serves all three. The refused ids cover interfaces that belong to other
    // objects, a class id used as an interface id, and a null id.
    const Case cases[] = {
        {hostIds::unknown, &interfaces::component, "FUnknown"},
        {hostIds::pluginBase, &interfaces::component, "IPluginBase"},
        {hostIds::component, &interfaces::component, "IComponent"},
        {hostIds::audioProcessor, &interfaces::audio, "IAudioProcessor"},
        {hostIds::contextRequirements, &interfaces::context, "IProcessContextRequirements"},
        {hostIds::editController, nullptr, "IEditController"},
        {hostIds::midiMapping, nullptr, "IMidiMapping"},
        {hostIds::connectionPoint, nullptr, "IConnectionPoint"},
        {hostIds::factory, nullptr, "IPluginFactory"},
        {hostIds::processorClass, nullptr, "the class id"},
        {nullptr, nullptr, "no id"},
    };
    for (void* through : {i.component, i.audio, i.context})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            auto* u = static_cast<Vst3_FUnknown*>(through);
            const Vst3_uint32 before = countThrough(u);
            // Starts as a non-null value, so that a null after a refusal proves queryInterface
            // cleared the destination itself.
            void* obj = &obj;
            const Vst3_tresult r = u->vtbl->queryInterface(u, c.iid, &obj);
            if (c.answer == nullptr)
            {
                EXPECT_EQ(r, Vst3_kNoInterface);
                EXPECT_EQ(obj, nullptr);
                EXPECT_EQ(countThrough(u), before);
                continue;
            }
            EXPECT_EQ(r, Vst3_kResultOk);
            EXPECT_EQ(obj, i.*c.answer);
            // The count is read through the component even when the query went through another
            // interface, so a separate count per interface would show up here as an unchanged
            // number.
            EXPECT_EQ(countThrough(i.component), before + 1) << "one count for all";
            auto* got = static_cast<Vst3_FUnknown*>(obj);
            // Releasing through the pointer just received brings the count back to its old value,
            // so the next case starts from the same number.
            EXPECT_EQ(got->vtbl->release(got), before);
        }
        auto* u = static_cast<Vst3_FUnknown*>(through);
        // The id is a supported one, which leaves the null destination as the sole reason for the
        // refusal.
        EXPECT_EQ(u->vtbl->queryInterface(u, hostIds::component, nullptr), Vst3_kInvalidArgument);
    }
}

TEST(Processor, AddRefAndReleaseShareOneCount)
{
    hostProcessor p; // holds 2: the creation's reference and the IAudioProcessor query
    const interfaces i = interfacesOf(p);
    auto* c = static_cast<Vst3_IComponent*>(i.component);
    auto* a = static_cast<Vst3_IAudioProcessor*>(i.audio);
    auto* x = static_cast<Vst3_IProcessContextRequirements*>(i.context);
    // The query inside interfacesOf has been given back, so the count starts at 2 and runs 3, 4,
    // 3, 2. Each step goes through a different pointer than the one before, and the two releases
    // balance the two addRefs, leaving the wrapper's own references intact.
    EXPECT_EQ(a->vtbl->addRef(a), 3u);
    EXPECT_EQ(x->vtbl->addRef(x), 4u);
    EXPECT_EQ(c->vtbl->release(c), 3u);
    EXPECT_EQ(x->vtbl->release(x), 2u);
}

// The host context is stored, never called or counted; initialize refuses a second time, and
// succeeds again after terminate.
TEST(Processor, LifecycleAndTheHostContext)
{
    hostProcessor p;
    EXPECT_EQ(p.initialize(), Vst3_kResultOk);
    EXPECT_EQ(p.initialize(), Vst3_kResultFalse);
    EXPECT_EQ(p.component->vtbl->terminate(p.component), Vst3_kResultOk);
    EXPECT_EQ(p.initialize(), Vst3_kResultOk);
    p.setup(44100.0);
    p.activate();
    hostBlock b(32);
    p.process(b.data);
    p.component->vtbl->setActive(p.component, 0);
    EXPECT_EQ(p.component->vtbl->terminate(p.component), Vst3_kResultOk);
    // Checked last so that it covers both initialize and terminate pairs as well as the setup, the
    // activation and the block between them.
    EXPECT_EQ(p.context.calls, 0);
}

// Every operation that depends on the lifecycle, in every state a host can leave the component
// in: calls that need initialize's work are refused with kResultFalse before it and after
// terminate (a refusal changes nothing: a later initialize finds the defaults), and process
// answers kResultOk in every state, with silence unless the engine was activated.
TEST(Processor, EveryOperationInEveryLifecycleState)
{
    // The order is the path that enter walks, and each value also indexes stateNames and the
    // expected columns. A new state therefore needs a name, a column in every case and a place on
    // that path.
    enum State
    {
        created,
        initialized,
        active,
        inactive,
        terminated,
        stateCount
    };
    const char* const stateNames[stateCount] = {"created", "initialized", "active", "inactive",
                                                "terminated"};
    // Brings a fresh processor to state s by passing through the states before it, returning as
    // soon as s is reached. It returns void because the ASSERT macros leave the enclosing function
    // with a plain return; a failure ends this lambda, not the test.
    const auto enter = [](hostProcessor& p, State s)
    {
        if (s == created)
        {
            return;
        }
        ASSERT_EQ(p.initialize(), Vst3_kResultOk);
        if (s == initialized)
        {
            return;
        }
        ASSERT_EQ(p.setup(48000.0), Vst3_kResultOk);
        ASSERT_EQ(p.activate(), Vst3_kResultOk);
        if (s == active)
        {
            return;
        }
        ASSERT_EQ(p.component->vtbl->setActive(p.component, 0), Vst3_kResultOk);
        if (s == terminated)
        {
            ASSERT_EQ(p.component->vtbl->terminate(p.component), Vst3_kResultOk);
        }
    };
    constexpr Vst3_tresult ok = Vst3_kResultOk;
    constexpr Vst3_tresult no = Vst3_kResultFalse;
    struct Case
    {
        const char* what;
        // The lambdas in the table capture nothing, so they convert to plain function pointers and
        // get their processor as the argument.
        Vst3_tresult (*call)(hostProcessor&);
        Vst3_tresult expected[stateCount]; // created, initialized, active, inactive, terminated
    };
    // The initialize row is the reverse of the others: it succeeds where they are refused, in
    // created and terminated, and is refused in the three states between.
    const Case cases[] = {
        {"initialize", [](hostProcessor& p) { return p.initialize(); }, {ok, no, no, no, ok}},
        {"terminate",
         [](hostProcessor& p) { return p.component->vtbl->terminate(p.component); },
         {no, ok, ok, ok, no}},
        {"setupProcessing",
         [](hostProcessor& p) { return p.setup(44100.0); },
         {no, ok, ok, ok, no}},
        {"activateBus",
         [](hostProcessor& p)
         { return p.component->vtbl->activateBus(p.component, Vst3_kAudio, Vst3_kInput, 0, 1); },
         {no, ok, ok, ok, no}},
        {"setActive(true)",
         [](hostProcessor& p) { return p.component->vtbl->setActive(p.component, 1); },
         {no, ok, ok, ok, no}},
        {"setActive(false)",
         [](hostProcessor& p) { return p.component->vtbl->setActive(p.component, 0); },
         {no, ok, ok, ok, no}},
        {"setState",
         [](hostProcessor& p)
         {
             // These values differ from the defaults 0, 50 and 100 in all three places, so a
             // refused load that stored anything would show in the save further down.
             hostStream s(stateImage(10.0f, 20.0f, 30.0f));
             return p.load(s);
         },
         {no, ok, ok, ok, no}},
        {"getState",
         [](hostProcessor& p)
         {
             hostStream s;
             return p.save(s);
         },
         {no, ok, ok, ok, no}},
    };
    for (int st = 0; st < stateCount; ++st)
    {
        const State state = static_cast<State>(st);
        SCOPED_TRACE(stateNames[st]);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            // A new processor for each pair of state and call, 5 times 8, keeps one call from
            // changing the state in which the next is tried.
            hostProcessor p;
            enter(p, state);
            EXPECT_EQ(c.call(p), c.expected[st]);
            // Limited to the two states where initialize is accepted. In the other three the one
            // refused call is initialize itself, and repeating it would be refused again.
            if (c.expected[st] == no && (state == created || state == terminated))
            {
                // Nothing was stored: initialize and a save find the defaults.
                ASSERT_EQ(p.initialize(), Vst3_kResultOk);
                EXPECT_EQ(p.saved(), (std::array<float, 3>{0.0f, 50.0f, 100.0f}));
            }
        }

        // process: kResultOk always; the engine runs only after an activation with both buses
        // (which deactivation keeps until the next activation).
        hostProcessor p;
        enter(p, state);
        // The block carries a parameter change, so process meets one in every state, including
        // those where no engine runs. The queue is declared before the list and the block because
        // both refer back to it.
        hostParamQueue q(0x06dc463a, {{0, 0.5}});
        hostParamChanges changes({&q});
        hostBlock b(64, 7, changes.changes());
        EXPECT_EQ(p.process(b.data), Vst3_kResultOk);
        const bool runs = state == active || state == inactive;
        // The largest magnitude decides: a single non-zero sample counts as a running engine,
        // while a block of zeros leaves this at 0.
        float loudest = 0.0f;
        for (float x : b.out)
        {
            loudest = std::max(loudest, std::fabs(x));
        }
        EXPECT_EQ(loudest > 0.0f, runs) << "loudest sample " << loudest;
    }
}

TEST(Processor, FixedAnswers)
{
    hostProcessor p;
    ASSERT_EQ(p.initialize(), Vst3_kResultOk);
    Vst3_IComponent* c = p.component;
    Vst3_IAudioProcessor* a = p.audio;
    void* x = interfacesOf(p).context;
    auto* requirements = static_cast<Vst3_IProcessContextRequirements*>(x);

    Vst3_TUID cid;
    // Cleared first, so the comparison below depends on what the call writes and not on leftover
    // stack contents.
    std::memset(cid, 0, sizeof cid);
    EXPECT_EQ(c->vtbl->getControllerClassId(c, cid), Vst3_kResultOk);
    EXPECT_EQ(std::memcmp(cid, hostIds::controllerClass, sizeof cid), 0);
    EXPECT_EQ(c->vtbl->getControllerClassId(c, nullptr), Vst3_kResultFalse);

    Vst3_RoutingInfo in{};
    Vst3_RoutingInfo out{};
    EXPECT_EQ(c->vtbl->setIoMode(c, Vst3_kSimple), Vst3_kNotImplemented);
    EXPECT_EQ(c->vtbl->setIoMode(c, Vst3_kAdvanced), Vst3_kNotImplemented);
    EXPECT_EQ(c->vtbl->getRoutingInfo(c, &in, &out), Vst3_kNotImplemented);
    EXPECT_EQ(a->vtbl->setProcessing(a, 1), Vst3_kNotImplemented);
    EXPECT_EQ(a->vtbl->setProcessing(a, 0), Vst3_kNotImplemented);
    // Only 32-bit samples are reported as supported. The values 2 and -1 lie outside the two
    // defined sizes and get the same answer as 64-bit.
    EXPECT_EQ(a->vtbl->canProcessSampleSize(a, Vst3_kSample32), Vst3_kResultTrue);
    EXPECT_EQ(a->vtbl->canProcessSampleSize(a, Vst3_kSample64), Vst3_kNotImplemented);
    EXPECT_EQ(a->vtbl->canProcessSampleSize(a, 2), Vst3_kNotImplemented);
    EXPECT_EQ(a->vtbl->canProcessSampleSize(a, -1), Vst3_kNotImplemented);
    EXPECT_EQ(a->vtbl->getLatencySamples(a), 0u);
    EXPECT_EQ(a->vtbl->getTailSamples(a), 0u);
    // An empty flag set: the processor asks the host for no field of the process context.
    EXPECT_EQ(requirements->vtbl->getProcessContextRequirements(requirements), 0u);
    EXPECT_EQ(a->vtbl->setupProcessing(a, nullptr), Vst3_kInvalidArgument);
    EXPECT_EQ(a->vtbl->process(a, nullptr), Vst3_kInvalidArgument);
}

TEST(Processor, BusCountsAndBusInfo)
{
    hostProcessor p;
    ASSERT_EQ(p.initialize(), Vst3_kResultOk);
    Vst3_IComponent* c = p.component;
    struct Case
    {
        // The first three fields are the arguments for getBusInfo and activateBus. getBusCount
        // takes no index, which is why a row with index 1 or -1 still expects a count of 1.
        Vst3_MediaType type;
        Vst3_BusDirection dir;
        Vst3_int32 index;
        Vst3_int32 count;     // getBusCount(type, dir)
        const char16_t* name; // null: getBusInfo and activateBus refuse
    };
    // Besides the two real buses, the rows step over one limit at a time: the index above and
    // below the range, the event type, which has no buses, and directions and types outside their
    // enumerations.
    const Case cases[] = {
        {Vst3_kAudio, Vst3_kInput, 0, 1, u"Input"},
        {Vst3_kAudio, Vst3_kOutput, 0, 1, u"Output"},
        {Vst3_kAudio, Vst3_kInput, 1, 1, nullptr},
        {Vst3_kAudio, Vst3_kOutput, -1, 1, nullptr},
        {Vst3_kAudio, Vst3_kOutput, INT32_MIN, 1, nullptr},
        {Vst3_kEvent, Vst3_kInput, 0, 0, nullptr},
        {Vst3_kEvent, Vst3_kOutput, 0, 0, nullptr},
        {Vst3_kAudio, 2, 0, 0, nullptr},
        {Vst3_kAudio, -1, 0, 0, nullptr},
        {2, Vst3_kInput, 0, 0, nullptr},
        {-1, Vst3_kOutput, 0, 0, nullptr},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "type " << k.type << " dir " << k.dir << " index " << k.index);
        EXPECT_EQ(c->vtbl->getBusCount(c, k.type, k.dir), k.count);
        Vst3_BusInfo info;
        // A non-zero pattern serves both outcomes. After a refusal it must still be there, and
        // after a success any of it left behind the name would be caught by the zero check.
        std::memset(&info, 0x77, sizeof info);
        const Vst3_BusInfo untouched = info;
        const Vst3_tresult r = c->vtbl->getBusInfo(c, k.type, k.dir, k.index, &info);
        // Called with the same type, direction and index as getBusInfo, so the two are held to the
        // same range of known buses.
        const Vst3_tresult activated = c->vtbl->activateBus(c, k.type, k.dir, k.index, 1);
        if (k.name == nullptr)
        {
            EXPECT_EQ(r, Vst3_kInvalidArgument);
            EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0) << "destination untouched";
            EXPECT_EQ(activated, Vst3_kInvalidArgument);
            continue;
        }
        ASSERT_EQ(r, Vst3_kResultOk);
        EXPECT_EQ(activated, Vst3_kResultOk);
        EXPECT_EQ(info.mediaType, Vst3_kAudio);
        EXPECT_EQ(info.direction, k.dir);
        EXPECT_EQ(info.channelCount, 1);
        EXPECT_EQ(std::u16string(info.name), k.name);
        // For the input bus the text takes units 0 to 4 and the check runs over 5 to 127; for the
        // output bus it starts at 6.
        for (size_t u = std::char_traits<char16_t>::length(k.name); u < 128; ++u)
        {
            ASSERT_EQ(info.name[u], 0) << "name zero-filled";
        }
        EXPECT_EQ(info.busType, Vst3_kMain);
        EXPECT_EQ(info.flags, 1u) << "kDefaultActive";
    }
    EXPECT_EQ(c->vtbl->getBusInfo(c, Vst3_kAudio, Vst3_kInput, 0, nullptr), Vst3_kInvalidArgument);
}

TEST(Processor, BusArrangements)
{
    hostProcessor p;
    ASSERT_EQ(p.initialize(), Vst3_kResultOk);
    Vst3_IAudioProcessor* a = p.audio;
    const Vst3_SpeakerArrangement M = Vst3_SpeakerArr_kMono;
    const Vst3_SpeakerArrangement S = Vst3_SpeakerArr_kStereo;
    // The counts are kept apart from the vectors so that a row can pass a count that does not
    // match its array, such as -1 with one entry.
    struct Case
    {
        std::vector<Vst3_SpeakerArrangement> in;
        std::vector<Vst3_SpeakerArrangement> out;
        Vst3_int32 numIns;
        Vst3_int32 numOuts;
        Vst3_tresult expected;
        const char* what;
    };
    // A negative count is an invalid argument, whereas a valid count other than one bus each way
    // is merely refused with kResultFalse. The rows with empty vectors may pass a null pointer
    // together with count 0, and that too is a plain refusal.
    const Case cases[] = {
        {{M}, {M}, 1, 1, Vst3_kResultTrue, "mono in, mono out"},
        {{M}, {S}, 1, 1, Vst3_kResultFalse, "mono in, stereo out"},
        {{S}, {M}, 1, 1, Vst3_kResultFalse, "stereo in, mono out"},
        {{S}, {S}, 1, 1, Vst3_kResultFalse, "stereo in, stereo out"},
        {{M, M}, {M}, 2, 1, Vst3_kResultFalse, "two inputs"},
        {{M}, {M, M}, 1, 2, Vst3_kResultFalse, "two outputs"},
        {{}, {M}, 0, 1, Vst3_kResultFalse, "no input"},
        {{}, {}, 0, 0, Vst3_kResultFalse, "nothing"},
        {{M}, {M}, -1, 1, Vst3_kInvalidArgument, "negative input count"},
        {{M}, {M}, 1, -1, Vst3_kInvalidArgument, "negative output count"},
    };
    // Copied rather than bound by reference because the call takes pointers to non-const
    // arrangements, which data() of a const vector does not give.
    for (Case c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(a->vtbl->setBusArrangements(a, c.in.data(), c.numIns, c.out.data(), c.numOuts),
                  c.expected);
        // Nothing is stored: the arrangement stays mono.
        Vst3_SpeakerArrangement got = 0;
        EXPECT_EQ(a->vtbl->getBusArrangement(a, Vst3_kOutput, 0, &got), Vst3_kResultOk);
        EXPECT_EQ(got, M);
    }
    // Here the counts are acceptable and the arrays are missing, which separates this answer from
    // the plain refusal of an unsupported arrangement.
    EXPECT_EQ(a->vtbl->setBusArrangements(a, nullptr, 1, nullptr, 1), Vst3_kInvalidArgument);

    struct Query
    {
        Vst3_BusDirection dir;
        Vst3_int32 index;
        bool known;
    };
    for (Query q :
         {Query{Vst3_kInput, 0, true}, Query{Vst3_kOutput, 0, true}, Query{Vst3_kInput, 1, false},
          Query{Vst3_kOutput, -1, false}, Query{2, 0, false}, Query{-1, 0, false}})
    {
        SCOPED_TRACE(testing::Message() << "dir " << q.dir << " index " << q.index);
        // A value that is no answer to the query, so the check below can tell an untouched
        // destination from a written one.
        Vst3_SpeakerArrangement got = 12345;
        EXPECT_EQ(a->vtbl->getBusArrangement(a, q.dir, q.index, &got),
                  q.known ? Vst3_kResultOk : Vst3_kInvalidArgument);
        EXPECT_EQ(got, q.known ? Vst3_kSpeakerM : 12345u);
    }
    EXPECT_EQ(a->vtbl->getBusArrangement(a, Vst3_kInput, 0, nullptr), Vst3_kInvalidArgument);
}

// Whether the engine runs is fixed by setActive(true) from the bus states of that moment.
TEST(Processor, ActivationDecidesBetweenEngineAndSilence)
{
    // One instruction of a small script that the loop below carries out. An operation reads only
    // the fields its comment names, so the defaults let a restart be written as the operation
    // alone.
    struct Step
    {
        enum
        {
            kBuses,   // activateBus(input, output)
            kSetup,   // setupProcessing(rate)
            kRestart, // setActive(false), setActive(true)
            kBlock,   // process one block
        } op;
        bool input = false;
        bool output = false;
        double rate = 0.0;
        bool runs = false; // kBlock: the engine runs (else the output is silence)
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    // In the long case the input bus goes off after the first block, yet the second block still
    // sounds. The restart then brings silence, switching both buses on again does not end it, and
    // the last restart does.
    const Case cases[] = {
        {"no activateBus: silence", {{Step::kRestart}, {Step::kBlock, 0, 0, 0, false}}},
        {"only the output bus: silence",
         {{Step::kBuses, false, true}, {Step::kRestart}, {Step::kBlock, 0, 0, 0, false}}},
        {"only the input bus: silence",
         {{Step::kBuses, true, false}, {Step::kRestart}, {Step::kBlock, 0, 0, 0, false}}},
        {"both buses: the engine runs",
         {{Step::kBuses, true, true}, {Step::kRestart}, {Step::kBlock, 0, 0, 0, true}}},
        {"bus changes wait for the next activation",
         {{Step::kBuses, true, true},
          {Step::kRestart},
          {Step::kBlock, 0, 0, 0, true},
          {Step::kBuses, false, true},
          {Step::kBlock, 0, 0, 0, true},
          {Step::kRestart},
          {Step::kBlock, 0, 0, 0, false},
          {Step::kBuses, true, true},
          {Step::kBlock, 0, 0, 0, false},
          {Step::kRestart},
          {Step::kBlock, 0, 0, 0, true}}},
        {"a new rate waits for the next activation",
         {{Step::kBuses, true, true},
          {Step::kRestart},
          {Step::kBlock, 0, 0, 0, true},
          {Step::kSetup, 0, 0, 96000.0},
          {Step::kBlock, 0, 0, 0, true},
          {Step::kRestart},
          {Step::kBlock, 0, 0, 0, true}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        hostProcessor p;
        ASSERT_EQ(p.initialize(), Vst3_kResultOk);
        ASSERT_EQ(p.setup(48000.0), Vst3_kResultOk);
        referenceEngine ref;
        // These two mirror the processor's own bookkeeping: a setup changes pendingRate, and a
        // restart moves it into rate. In the last case the second block is thus still compared
        // with a reference at 48000, and the third with one at 96000.
        float rate = 48000.0f;
        float pendingRate = rate;
        // Raised for each block, so that consecutive blocks carry different signals and a repeated
        // or skipped one cannot pass unnoticed.
        uint32_t seed = 1;
        for (const Step& s : c.steps)
        {
            switch (s.op)
            {
            case Step::kBuses:
                p.component->vtbl->activateBus(p.component, Vst3_kAudio, Vst3_kInput, 0, s.input);
                p.component->vtbl->activateBus(p.component, Vst3_kAudio, Vst3_kOutput, 0, s.output);
                break;
            case Step::kSetup:
                ASSERT_EQ(p.setup(s.rate), Vst3_kResultOk);
                pendingRate = static_cast<float>(s.rate);
                break;
            case Step::kRestart:
                // Deactivating comes first even when nothing was active yet, and is expected to
                // succeed then as well.
                EXPECT_EQ(p.component->vtbl->setActive(p.component, 0), Vst3_kResultOk);
                EXPECT_EQ(p.component->vtbl->setActive(p.component, 1), Vst3_kResultOk);
                rate = pendingRate;
                // Done on every restart, also when the buses keep the processor silent. The
                // reference sees no silent blocks, so it has to start afresh together with the
                // engine at the next activation.
                ref.activate(rate);
                break;
            case Step::kBlock:
            {
                hostBlock b(100, seed++);
                // Copied before the call, since the check afterwards needs the samples as the host
                // wrote them.
                const std::vector<float> in = b.in;
                EXPECT_EQ(p.process(b.data), Vst3_kResultOk);
                EXPECT_EQ(b.in, in) << "the input is never written";
                if (s.runs)
                {
                    EXPECT_SAME_SAMPLES(b.out, ref.process(b.in));
                }
                else
                {
                    EXPECT_SAME_SAMPLES(b.out, std::vector<float>(b.out.size(), 0.0f));
                }
                break;
            }
            }
        }
    }
}

TEST(Processor, ActivationWithoutSetupRunsAt44100)
{
    hostProcessor p;
    ASSERT_EQ(p.initialize(), Vst3_kResultOk);
    // The wrapper's activate also switches both buses on, without which the block would be silent.
    // No rate has been set, so the match shows that 44100 is the default.
    p.activate();
    referenceEngine ref;
    ref.activate(44100.0f);
    hostBlock b(256);
    p.process(b.data);
    EXPECT_SAME_SAMPLES(b.out, ref.process(b.in));
}

// setupProcessing takes the rates the engine's filters are defined for (from 160 Hz, where the
// peak filter's poles still keep clear of the unit circle by more than rounding moves them, up
// to 1e8 Hz, short of the rates where the slowest glide's pole rounds to 1) and refuses every
// other with kInvalidArgument, storing nothing: the next activation runs at the rate stored
// before.
TEST(Processor, SetupProcessingRefusesRatesTheEngineIsNotDefinedFor)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double rate;
        bool accepted;
        const char* what;
    };
    // The limits apply to the rate as the engine holds it, a float. 4e38 exceeds the largest
    // float, about 3.4028e38, and 1e-300 becomes 0. Just above 1e8 floats lie 8 apart, so
    // 1.0000001e8 becomes 100000008, which is still above the limit and refused.
    const Case cases[] = {
        {0.0, false, "zero"},
        {-0.0, false, "negative zero"},
        {-48000.0, false, "negative"},
        {std::numeric_limits<double>::quiet_NaN(), false, "NaN"},
        {inf, false, "infinite"},
        {-inf, false, "minus infinite"},
        {1e300, false, "beyond float"},
        {1e-300, false, "rounds to float zero"},
        {4e38, false, "rounds to float infinity"},
        {1.0, false, "1 Hz"},
        {159.99, false, "159.99 Hz: just below the lowest"},
        {160.0, true, "160 Hz: the lowest"},
        {1234.5678, true, "1234.5678 Hz"},
        {5000.0, true, "5000 Hz: the tone cutoff at Nyquist"},
        {8000.0, true, "8 kHz"},
        {44100.0, true, "44.1 kHz"},
        {96000.0, true, "96 kHz"},
        {768000.0, true, "768 kHz"},
        {1e8, true, "100 MHz"},
        {1.0000001e8, false, "just above 100 MHz"},
        {1.8e8, false, "180 MHz: the volume's glide would not move"},
        {3.4e38, false, "the largest floats"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        hostProcessor p;
        ASSERT_EQ(p.initialize(), Vst3_kResultOk);
        // Stores a rate other than the default of 44100. A refusal that fell back to the default,
        // rather than keeping what was stored, would then sound different.
        ASSERT_EQ(p.setup(96000.0), Vst3_kResultOk);
        EXPECT_EQ(p.setup(c.rate), c.accepted ? Vst3_kResultOk : Vst3_kInvalidArgument);
        ASSERT_EQ(p.activate(), Vst3_kResultOk);
        referenceEngine ref;
        ref.activate(c.accepted ? static_cast<float>(c.rate) : 96000.0f);
        hostBlock b(256);
        p.process(b.data);
        EXPECT_SAME_SAMPLES(b.out, ref.process(b.in));
        // Agreement with the reference is not enough at the extreme rates, because both could run
        // off to infinity in the same way.
        for (float x : b.out)
        {
            ASSERT_TRUE(std::isfinite(x));
        }
    }
}

// A block whose data says 64-bit samples is silenced through its 64-bit channel pointers, the
// given numSamples doubles and nothing more, and the engine does not run (its next 32-bit block
// continues as if the 64-bit one had not come); a sample size the API does not define gets
// nothing written. The input is never written in either case.
TEST(Processor, BlocksOfOtherSampleSizesAreSilencedThroughTheirOwnPointers)
{
    struct Case
    {
        Vst3_int32 size;
        bool silenced;
        const char* what;
    };
    const Case cases[] = {
        {Vst3_kSample64, true, "64-bit"},
        {2, false, "undefined size 2"},
        {-1, false, "undefined size -1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        hostProcessor p;
        p.start();
        referenceEngine ref;
        ref.activate(48000.0f);
        constexpr int32_t n = 40;
        // More room than the block's 40 samples, so that the 24 doubles behind it reveal a write
        // past numSamples.
        constexpr size_t room = 64;
        const double marker = -1234.5;
        std::vector<double> in(room, 0.25);
        std::vector<double> out(room, marker);
        double* inChannels[1] = {in.data()};
        double* outChannels[1] = {out.data()};
        Vst3_AudioBusBuffers inBus{};
        Vst3_AudioBusBuffers outBus{};
        inBus.numChannels = 1;
        inBus.channelBuffers64 = inChannels;
        outBus.numChannels = 1;
        outBus.channelBuffers64 = outChannels;
        Vst3_ProcessData data{};
        data.symbolicSampleSize = c.size;
        data.numSamples = n;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        ASSERT_EQ(p.process(data), Vst3_kResultOk);
        for (size_t i = 0; i < room; ++i)
        {
            // In the 64-bit case samples 0 to 39 become zero and 40 to 63 keep the marker. For the
            // undefined sizes the marker is expected in all 64 places.
            const double expected = c.silenced && i < static_cast<size_t>(n) ? 0.0 : marker;
            // Compared as bits because -0.0 equals 0.0 as a number; the silence has to be positive
            // zero.
            ASSERT_EQ(std::bit_cast<uint64_t>(out[i]), std::bit_cast<uint64_t>(expected))
                << "sample " << i;
            ASSERT_EQ(in[i], 0.25);
        }
        // The reference was not given the block of the other size. Equal samples here therefore
        // mean that the engine's state did not move during it.
        hostBlock b(128);
        p.process(b.data);
        EXPECT_SAME_SAMPLES(b.out, ref.process(b.in));
    }
}

// While processing is disabled every channel of every output bus gets numSamples zeros, and
// nothing else is written.
TEST(Processor, SilenceWhileDisabledWritesOnlyTheBlock)
{
    hostProcessor p;
    ASSERT_EQ(p.initialize(), Vst3_kResultOk);
    // No bus was activated before this call, so the component is active while its engine stays
    // disabled.
    p.component->vtbl->setActive(p.component, 1);
    // Zero and negative lengths must write nothing, 1 is the shortest real block, and 37 stays
    // below the 48 samples of room, so an overrun would be seen.
    for (Vst3_int32 n : {0, -5, 1, 37})
    {
        SCOPED_TRACE(n);
        const size_t room = 48;
        std::vector<std::vector<float>> channels(4, std::vector<float>(room, kUnwritten));
        float* bus0[2] = {channels[0].data(), channels[1].data()};
        // The null entry sits between two real channels: it has to be skipped without ending the
        // loop, or the channel behind it would keep its markers.
        float* bus1[3] = {channels[2].data(), nullptr, channels[3].data()};
        Vst3_AudioBusBuffers outs[3] = {};
        outs[0].numChannels = 2;
        outs[0].channelBuffers32 = bus0;
        outs[1].numChannels = 3;
        outs[1].channelBuffers32 = bus1;
        // Two channels are announced while the array pointer is still null from the
        // initialisation, so the channel count alone must not be relied on.
        outs[2].numChannels = 2; // no channel array at all
        Vst3_ProcessData data{};
        data.numSamples = n;
        data.numOutputs = 3;
        data.outputs = outs;
        ASSERT_EQ(p.process(data), Vst3_kResultOk);
        const size_t zeros = n > 0 ? static_cast<size_t>(n) : 0;
        for (const std::vector<float>& ch : channels)
        {
            for (size_t i = 0; i < room; ++i)
            {
                ASSERT_EQ(ch[i], i < zeros ? 0.0f : kUnwritten) << "sample " << i;
            }
        }
    }
}

// An enabled processor whose host leaves out the input or the output channel treats the block
// as silent: it zeros the output channels it was given, does not run the engine, and the next
// complete block continues where the engine stood.
TEST(Processor, BlocksWithoutChannelsAreSilent)
{
    struct Case
    {
        const char* what;
        // Takes away one part of an otherwise complete block, so each row tests a single missing
        // piece; the last row removes the buses of both sides.
        void (*breakBlock)(hostBlock&);
        bool outputGiven; // the output channel is still there to be zeroed
    };
    const Case cases[] = {
        {"no input bus array", [](hostBlock& b) { b.data.inputs = nullptr; }, true},
        {"zero input buses", [](hostBlock& b) { b.data.numInputs = 0; }, true},
        {"negative input bus count", [](hostBlock& b) { b.data.numInputs = -1; }, true},
        {"input bus without channels", [](hostBlock& b) { b.inBus.numChannels = 0; }, true},
        {"no input channel array", [](hostBlock& b) { b.inBus.channelBuffers32 = nullptr; }, true},
        {"null input channel", [](hostBlock& b) { b.inChannels[0] = nullptr; }, true},
        {"no output bus array", [](hostBlock& b) { b.data.outputs = nullptr; }, false},
        {"zero output buses", [](hostBlock& b) { b.data.numOutputs = 0; }, false},
        {"output bus without channels", [](hostBlock& b) { b.outBus.numChannels = 0; }, false},
        {"no output channel array", [](hostBlock& b) { b.outBus.channelBuffers32 = nullptr; },
         false},
        {"null output channel", [](hostBlock& b) { b.outChannels[0] = nullptr; }, false},
        {"no buses at all",
         [](hostBlock& b)
         {
             b.data.inputs = nullptr;
             b.data.outputs = nullptr;
             b.data.numInputs = 0;
             b.data.numOutputs = 0;
         },
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        hostProcessor p;
        p.start();
        referenceEngine ref;
        ref.activate(48000.0f);
        // A normal block first moves the engine away from its starting state. Without it, an
        // engine that was wrongly reset by the incomplete block would look the same as one that
        // was left alone.
        hostBlock first(64, 1);
        p.process(first.data);
        EXPECT_SAME_SAMPLES(first.out, ref.process(first.in));

        hostBlock broken(64, 2);
        c.breakBlock(broken);
        const std::vector<float> in = broken.in;
        EXPECT_EQ(p.process(broken.data), Vst3_kResultOk);
        EXPECT_EQ(broken.in, in);
        // When the output was withheld, the vector behind it still exists and must keep its
        // markers; otherwise all 64 samples are zero.
        EXPECT_SAME_SAMPLES(broken.out, std::vector<float>(64, c.outputGiven ? 0.0f : kUnwritten));

        // The reference goes from block 1 straight to block 3. Had the engine consumed the
        // incomplete block, its filters and glides would be 64 samples ahead and the samples would
        // differ.
        hostBlock next(64, 3);
        p.process(next.data);
        EXPECT_SAME_SAMPLES(next.out, ref.process(next.in));
    }
}

// Only the first channel of the first bus is processed; further output channels are left alone.
TEST(Processor, ExtraOutputChannelsAreNotWritten)
{
    hostProcessor p;
    p.start();
    referenceEngine ref;
    ref.activate(48000.0f);
    hostBlock b(64);
    std::vector<float> second(64, kUnwritten);
    // Replaces the block's own one-entry channel array. The first entry still leads to b.out, so
    // the usual comparison continues to work.
    float* channels[2] = {b.out.data(), second.data()};
    b.outBus.numChannels = 2;
    b.outBus.channelBuffers32 = channels;
    p.process(b.data);
    EXPECT_SAME_SAMPLES(b.out, ref.process(b.in));
    EXPECT_SAME_SAMPLES(second, std::vector<float>(64, kUnwritten));
}

TEST(Processor, InPlaceProcessing)
{
    hostProcessor p;
    p.start();
    referenceEngine ref;
    ref.activate(48000.0f);
    hostBlock b(300);
    // Computed before the call, because processing overwrites b.in with the result.
    const std::vector<float> expected = ref.process(b.in);
    // Input and output now share one buffer, as a host may arrange. The engine has to read each
    // sample before it writes to that place.
    b.outChannels[0] = b.in.data();
    p.process(b.data);
    EXPECT_SAME_SAMPLES(b.in, expected);
}

namespace
{

// What the control register held at each getPoint call, i.e. inside both parameter passes.
struct fpSeen
{
    std::vector<uint64_t> values;
    // Static, so that it fits the queue's plain callback pointer; the fpSeen to fill comes in
    // through user. The point index plays no part and stays unnamed.
    static void record(void* user, int32_t)
    {
        static_cast<fpSeen*>(user)->values.push_back(fpControlRead());
    }
};

} // namespace

// The flush modes are set for the whole call, both parameter passes included, and each goes
// back to its state on entry; every other control bit stays as the host thread had it.
TEST(Processor, FloatingPointModeIsRestoredBitByBit)
{
    if (!kFpControlKnown)
    {
        GTEST_SKIP() << "no known floating-point control register on this target";
    }
    // Kept for the whole test: the entry values are built from it, and the thread gets it back
    // after each call.
    const uint64_t original = fpControlRead();
    const uint64_t flush = kFpFlushBits;
#if defined(__x86_64__) || defined(__SSE__)
    // Bits of the MXCSR register: flush-to-zero is bit 15, denormals-are-zero is bit 6, and the
    // rounding mode occupies bits 13 and 14, where 1 means down and 2 means up.
    const uint64_t ftz = 1u << 15;
    const uint64_t daz = 1u << 6;
    const uint64_t roundDown = 1u << 13;
    const uint64_t roundUp = 2u << 13;
    // The rows with just one of the two flush bits require each to be restored by itself; clearing
    // or setting both together on return would fail there. The rounding rows check that an
    // unrelated setting survives, with flushing off and with it on.
    const uint64_t entries[] = {
        original & ~flush, (original & ~flush) | ftz,         (original & ~flush) | daz,
        original | flush,  ((original & ~flush) | roundDown), ((original | flush) | roundUp)};
#else
    const uint64_t roundDown = 2ull << 22; // FPCR RMode: toward minus infinity
    const uint64_t entries[] = {original & ~flush, original | flush,
                                (original & ~flush) | roundDown};
#endif
    hostProcessor p;
    p.start();
    for (uint64_t entry : entries)
    {
        SCOPED_TRACE(testing::Message() << std::hex << "control register on entry 0x" << entry);
        // New for each entry value, so that the count of two below belongs to a single process
        // call.
        fpSeen seen;
        hostParamQueue q(0x74888aca, {{0, 0.25}, {10, 0.5}});
        q.onGetPoint = &fpSeen::record;
        q.onGetPointUser = &seen;
        hostParamChanges changes({&q});
        hostBlock b(64, 1, changes.changes());
        // The changed mode lasts just for the call. The register is read and then reset before any
        // check runs, so the test framework and the next block's setup work in the thread's normal
        // mode.
        fpControlWrite(entry);
        p.process(b.data);
        const uint64_t after = fpControlRead();
        fpControlWrite(original);
        // The status flags are left out because arithmetic raises them as a side effect, so they
        // may rightly differ after the call.
        EXPECT_EQ(after & ~kFpFlagBits, entry & ~kFpFlagBits);
        ASSERT_EQ(seen.values.size(), 2u) << "one point read in each pass";
        for (uint64_t during : seen.values)
        {
            EXPECT_EQ(during & flush, flush) << "flushing inside the call";
            // Inside the call, everything but the flush bits and the status flags must equal the
            // entry value; the host's rounding mode thus applies to the processing too.
            EXPECT_EQ(during & ~flush & ~kFpFlagBits, entry & ~flush & ~kFpFlagBits);
        }
    }
}
