// The edit controller as a host sees it: the built module is loaded through its exports by the
// test host (host_module.h), the controller comes from the factory by its class id, and every
// call goes through the interface tables. Host-side objects (streams, handler, context) come
// from host_objects.h.
#include "binding/vst3/vst3.h"
#include "host_module.h"
#include "host_objects.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace
{

// The three ids, listed in kParams in the same order as the controller's parameter indices 0 to 2.
// Other tests use an id one higher, such as 0x74888acb or 0x4c2d6af3, as an unknown id, so a
// lookup that matches loosely would show.
constexpr Vst3_ParamID kDrive = 0x74888acau;
constexpr Vst3_ParamID kTone = 0x4c2d6af2u;
constexpr Vst3_ParamID kVolume = 0x06dc463au;
constexpr Vst3_ParamID kParams[] = {kDrive, kTone, kVolume};

const char* const kIidFUnknown = hostIds::unknown;
const char* const kIidIPluginBase = hostIds::pluginBase;
const char* const kIidIEditController = hostIds::editController;
const char* const kIidIMidiMapping = hostIds::midiMapping;
const char* const kIidIComponent = hostIds::component;
const char* const kIidIAudioProcessor = hostIds::audioProcessor;

// Compares doubles by their bits, because == treats 0.0 and -0.0 as equal and a NaN as different
// from itself. Tests that use it also notice a wrong sign of zero or an error in the last place.
uint64_t bitsOf(double x)
{
    return std::bit_cast<uint64_t>(x);
}

// Stops at the first null unit or after max units, so a field without a terminator is not read
// past its end. Units from 0x80 upward become '?', which makes unexpected text fail a comparison
// instead of being cut down to a wrong but plausible character.
std::string narrow(const Vst3_TChar* s, size_t max)
{
    std::string out;
    for (size_t i = 0; i < max && s[i] != 0; ++i)
    {
        out += s[i] < 0x80 ? static_cast<char>(s[i]) : '?';
    }
    return out;
}

// The text for finite values with too many integer digits (appended: GCC 12 misreads
// "-" + string at -O3).
std::string widestRun(bool negative)
{
    // The sign takes the place of one digit: 1 + 123 or 124 characters, then ".99", gives 127
    // characters either way. With the terminator that fills the 128 units of a String128 exactly.
    std::string s = negative ? "-" : "";
    s.append(negative ? 123 : 124, '9');
    s.append(".99");
    return s;
}

// Widens byte by byte, so it is right for ASCII input only. The result is a string object because
// the controller's text reader takes a pointer to non-const units, which data() gives together
// with a terminator.
std::u16string utf16(const char* s)
{
    std::u16string u;
    for (; *s != '\0'; ++s)
    {
        u += static_cast<char16_t>(*s);
    }
    return u;
}

// On success the caller owns one reference and has to release it. When the module offers no
// factory of this version, obj is left as it was and the error code differs from those a refused
// interface id gives.
Vst3_tresult createController(const char* iid, void** obj)
{
    Vst3_IPluginFactory3* f = sharedModule().factory3();
    if (f == nullptr)
    {
        return Vst3_kInternalError;
    }
    return f->vtbl->createInstance(f, hostIds::controllerClass, iid, obj);
}

// One controller from the factory, initialized with a counting host context, released at the
// end of the test (terminate first unless the test already did).
class Controller : public ::testing::Test
{
  protected:
    // A failed assertion here skips the test body, but TearDown still runs. ec is therefore
    // assigned only once creation has succeeded, and a failed initialize still leads to a release.
    void SetUp() override
    {
        ASSERT_TRUE(sharedModule().loaded()) << sharedModule().error();
        void* obj = nullptr;
        ASSERT_EQ(createController(kIidIEditController, &obj), Vst3_kResultOk);
        ec = static_cast<Vst3_IEditController*>(obj);
        ASSERT_EQ(ec->vtbl->initialize(ec, context.unknown()), Vst3_kResultOk);
    }

    void TearDown() override
    {
        // ec is null when creation failed or when the test has already given up the last reference
        // itself. The result of terminate is not checked, since a test may have terminated before
        // and the second call then answers kResultFalse. The release has to reach 0, so a test
        // that leaves a reference from queryInterface behind fails here.
        if (ec != nullptr)
        {
            ec->vtbl->terminate(ec);
            EXPECT_EQ(ec->vtbl->release(ec), 0u);
        }
        EXPECT_EQ(context.calls, 0) << "the host context is stored, never called or counted";
    }

    double normalized(Vst3_ParamID id) { return ec->vtbl->getParamNormalized(ec, id); }

    // Reads through getParamNormalized, as a host would, and compares bits, so a stored -0.0 does
    // not pass for 0.0. The streamed value gives the readable number on failure.
    void expectValues(double drive, double tone, double volume)
    {
        EXPECT_EQ(bitsOf(normalized(kDrive)), bitsOf(drive)) << normalized(kDrive);
        EXPECT_EQ(bitsOf(normalized(kTone)), bitsOf(tone)) << normalized(kTone);
        EXPECT_EQ(bitsOf(normalized(kVolume)), bitsOf(volume)) << normalized(kVolume);
    }

    // Moves all three values away from their defaults, so that a refused call shows.
    void setOffDefaults()
    {
        // None of the three equals its default (0.0, 0.5, 1.0), and each is an exact binary
        // fraction. The plain forms 25, 75 and 12.5 are exact too, so expectValues can compare
        // bits after the trip to plain and back.
        ASSERT_EQ(ec->vtbl->setParamNormalized(ec, kDrive, 0.25), Vst3_kResultOk);
        ASSERT_EQ(ec->vtbl->setParamNormalized(ec, kTone, 0.75), Vst3_kResultOk);
        ASSERT_EQ(ec->vtbl->setParamNormalized(ec, kVolume, 0.125), Vst3_kResultOk);
    }

    // Adds one reference to the shared count. The caller has to release it through either
    // interface before TearDown, which expects the fixture's reference to be the last one.
    Vst3_IMidiMapping* midiMapping()
    {
        void* obj = nullptr;
        EXPECT_EQ(ec->vtbl->queryInterface(ec, kIidIMidiMapping, &obj), Vst3_kResultOk);
        return static_cast<Vst3_IMidiMapping*>(obj);
    }

    // Held by the fixture and not by SetUp, because the controller keeps the pointer until it is
    // terminated in TearDown. Its call counter is read after that, so calls made during terminate
    // and release count too.
    hostContext context;
    Vst3_IEditController* ec = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Creation, interfaces and the shared count
// ---------------------------------------------------------------------------------------------

TEST(ControllerCreation, InterfaceIdsThatTheFactoryTakes)
{
    ASSERT_TRUE(sharedModule().loaded()) << sharedModule().error();
    struct Case
    {
        const char* iid;
        bool created;
        const char* what;
    };
    const Case cases[] = {
        {kIidFUnknown, true, "FUnknown"},
        {kIidIPluginBase, true, "IPluginBase"},
        {kIidIEditController, true, "IEditController"},
        {kIidIMidiMapping, false, "IMidiMapping is offered by queryInterface only"},
        {kIidIComponent, false, "the processor's interface"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The address of a local is a value the factory could not produce by itself, so an
        // out-pointer set to null or to an object is told apart from one left alone.
        // queryInterface behaves differently: it writes null when it refuses.
        int marker = 0;
        void* sentinel = &marker;
        void* obj = sentinel;
        const Vst3_tresult r = createController(c.iid, &obj);
        if (!c.created)
        {
            EXPECT_EQ(r, Vst3_kNoInterface);
            EXPECT_EQ(obj, sentinel) << "the out-pointer stays untouched";
            // Nothing was created, so there is no reference to release, and obj still points at
            // the marker, not at a controller.
            continue;
        }
        ASSERT_EQ(r, Vst3_kResultOk);
        auto* ec = static_cast<Vst3_IEditController*>(obj);
        // The answer is the IEditController pointer with a count of 1 whatever was asked.
        EXPECT_EQ(ec->vtbl->getParameterCount(ec), 3);
        // The count goes 1, 2, 1, 0. Seeing 2 after the first addRef shows that creation left
        // exactly one reference, without a temporary one from the factory still held.
        EXPECT_EQ(ec->vtbl->addRef(ec), 2u);
        EXPECT_EQ(ec->vtbl->release(ec), 1u);
        EXPECT_EQ(ec->vtbl->release(ec), 0u);
    }
}

// The calls that depend on initialize, in each lifecycle state of a controller: before
// initialize and after terminate a value or image would not last (initialize sets the
// defaults), so both are refused and nothing changes; the values read before initialize are
// those of a cleared record (plain 0).
TEST(ControllerLifecycle, EveryStateHasADefinedAnswer)
{
    // The enumerators index both the names and each case's expected results, so their order has to
    // match the order of those arrays. stateCount comes last to give the array size.
    enum State
    {
        created,
        initialized,
        terminated,
        stateCount
    };
    const char* const names[stateCount] = {"created", "initialized", "terminated"};
    constexpr Vst3_tresult ok = Vst3_kResultOk;
    constexpr Vst3_tresult no = Vst3_kResultFalse;
    // The calls are lambdas without captures, so they convert to plain function pointers. What
    // they need from the loop, the controller and a context, comes in as arguments.
    struct Case
    {
        const char* what;
        Vst3_tresult (*call)(Vst3_IEditController*, Vst3_FUnknown*);
        Vst3_tresult expected[stateCount];
    };
    // Each row lists the answers for created, initialized and terminated. initialize is the mirror
    // image of the others: it is refused only while the controller is initialized, and it works
    // again after terminate.
    const Case cases[] = {
        {"initialize",
         [](Vst3_IEditController* e, Vst3_FUnknown* ctx) { return e->vtbl->initialize(e, ctx); },
         {ok, no, ok}},
        {"terminate",
         [](Vst3_IEditController* e, Vst3_FUnknown*) { return e->vtbl->terminate(e); },
         {no, ok, no}},
        {"setParamNormalized",
         [](Vst3_IEditController* e, Vst3_FUnknown*)
         { return e->vtbl->setParamNormalized(e, kDrive, 0.75); },
         {no, ok, no}},
        {"setComponentState",
         [](Vst3_IEditController* e, Vst3_FUnknown*)
         {
             hostStream s(stateImage(75.0f, 75.0f, 75.0f));
             return e->vtbl->setComponentState(e, s.stream());
         },
         {no, ok, no}},
    };
    // Every pair of state and call gets a fresh controller, 3 times 4 in total, because a call
    // that succeeds moves the controller to another state or changes its values.
    for (int st = 0; st < stateCount; ++st)
    {
        SCOPED_TRACE(names[st]);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            hostContext context;
            void* obj = nullptr;
            ASSERT_EQ(createController(kIidIEditController, &obj), Vst3_kResultOk);
            auto* e = static_cast<Vst3_IEditController*>(obj);
            if (st == created)
            {
                // Volume is read because its default is 1.0. Drive's default is 0.0, so it could
                // not show whether the defaults had been set too early.
                EXPECT_EQ(e->vtbl->getParamNormalized(e, kVolume), 0.0) << "a cleared record";
            }
            if (st != created)
            {
                ASSERT_EQ(e->vtbl->initialize(e, context.unknown()), Vst3_kResultOk);
            }
            if (st == terminated)
            {
                // Leaves 0.25 behind after terminate. A later 0.75 from the refused setter or from
                // the refused state image would then differ from driveBefore.
                ASSERT_EQ(e->vtbl->setParamNormalized(e, kDrive, 0.25), Vst3_kResultOk);
                ASSERT_EQ(e->vtbl->terminate(e), Vst3_kResultOk);
            }
            const double driveBefore = e->vtbl->getParamNormalized(e, kDrive);
            EXPECT_EQ(c.call(e, context.unknown()), c.expected[st]);
            // Leaves out the one refusal in the initialized state, a second initialize. Drive
            // still has its default of 0.0 there, so a wrongful reset would not show; the fixture
            // test on repeated initialize checks that with values moved off their defaults.
            if (c.expected[st] == no && st != initialized)
            {
                EXPECT_EQ(e->vtbl->getParamNormalized(e, kDrive), driveBefore);
            }
            EXPECT_EQ(e->vtbl->release(e), 0u);
        }
    }
}

TEST_F(Controller, QueryInterfaceAcrossBothInterfacesSharesOneCount)
{
    struct Case
    {
        const char* iid;
        bool midi; // answers the IMidiMapping pointer rather than the IEditController one
        const char* what;
    };
    const Case cases[] = {
        {kIidFUnknown, false, "FUnknown"},
        {kIidIPluginBase, false, "IPluginBase"},
        {kIidIEditController, false, "IEditController"},
        {kIidIMidiMapping, true, "IMidiMapping"},
    };
    // The fixture's reference plus this one make 2, which is where the local count below starts.
    // The test then predicts the result of each addRef and release from it.
    Vst3_IMidiMapping* mm = midiMapping(); // count 2
    ASSERT_NE(mm, nullptr);
    // The two interface pointers differ by one pointer size, so a call through IMidiMapping has to
    // step back to the start of the record before it reaches the shared count or the values.
    EXPECT_EQ(reinterpret_cast<char*>(mm), reinterpret_cast<char*>(ec) + sizeof(void*))
        << "IMidiMapping is the record's second table pointer";
    Vst3_uint32 count = 2;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Whichever interface is asked, the same id has to give the same pointer. For FUnknown
        // this is the COM identity rule, by which hosts decide whether two pointers are one
        // object.
        void* want = c.midi ? static_cast<void*>(mm) : static_cast<void*>(ec);
        void* got = nullptr;
        ASSERT_EQ(ec->vtbl->queryInterface(ec, c.iid, &got), Vst3_kResultOk);
        EXPECT_EQ(got, want);
        got = nullptr;
        ASSERT_EQ(mm->vtbl->queryInterface(mm, c.iid, &got), Vst3_kResultOk);
        EXPECT_EQ(got, want);
        // Both queries succeeded, so two references came in. In the first pass count goes from 2
        // to 4, addRef on one interface answers 5 and release on the other answers 4, which shows
        // that both work on one counter.
        count += 2;
        EXPECT_EQ(ec->vtbl->addRef(ec), count + 1) << "each success added one reference";
        EXPECT_EQ(mm->vtbl->release(mm), count);
    }
    for (const char* iid : {kIidIComponent, kIidIAudioProcessor})
    {
        // Starts from a non-null pointer, so that the null answer has to be written by the refused
        // call.
        void* got = &count;
        EXPECT_EQ(ec->vtbl->queryInterface(ec, iid, &got), Vst3_kNoInterface);
        EXPECT_EQ(got, nullptr);
        got = &count;
        EXPECT_EQ(mm->vtbl->queryInterface(mm, iid, &got), Vst3_kNoInterface);
        EXPECT_EQ(got, nullptr);
    }
    // After four passes count is 2 + 4 * 2 = 10, and this addRef answers 11 if the four refused
    // queries added nothing. The extra reference is given back in the loop below.
    EXPECT_EQ(mm->vtbl->addRef(mm), count + 1) << "a refusal adds no reference";
    // Give back all but the fixture's reference, alternating between the two interfaces.
    for (Vst3_uint32 n = count + 1; n > 1; --n)
    {
        // With n starting at 11, odd steps release through ec and even ones through mm, so the
        // last call is on mm and answers 1. The reference that remains is the fixture's.
        EXPECT_EQ(n % 2 == 0 ? mm->vtbl->release(mm) : ec->vtbl->release(ec), n - 1);
    }
}

// Null arguments, as a host with a bug passes them: each call answers as the processor does
// for the same mistake (kInvalidArgument for a missing destination or text, kNoInterface and a
// null answer for a missing id), adds no reference and changes no value.
TEST_F(Controller, NullArgumentsAreRefusedAndChangeNothing)
{
    setOffDefaults();
    Vst3_IMidiMapping* mm = midiMapping(); // count 2
    ASSERT_NE(mm, nullptr);
    // A valid text, so that in the call without a destination the null pointer is the only
    // possible reason for the refusal.
    Vst3_TChar fifty[] = {'5', '0', 0};
    Vst3_String128 text{};
    double normalizedOut = -7.0;
    struct Case
    {
        const char* what;
        // scratch points at the local answer. The queryInterface rows use it as their out-pointer,
        // while the text reader row uses it as a double destination that must not be written.
        Vst3_tresult (*call)(Vst3_IEditController*, Vst3_IMidiMapping*, void* scratch);
        Vst3_tresult expected;
    };
    // The row with index 7 and no destination fixes the order of the checks: a bad index alone
    // answers kResultFalse, so kInvalidArgument shows that the missing destination is noticed
    // first.
    const Case cases[] = {
        {"queryInterface, no out-pointer",
         [](Vst3_IEditController* e, Vst3_IMidiMapping*, void*)
         { return e->vtbl->queryInterface(e, kIidIEditController, nullptr); },
         Vst3_kInvalidArgument},
        {"IMidiMapping queryInterface, no out-pointer",
         [](Vst3_IEditController*, Vst3_IMidiMapping* m, void*)
         { return m->vtbl->queryInterface(m, kIidIMidiMapping, nullptr); },
         Vst3_kInvalidArgument},
        {"queryInterface, no id",
         [](Vst3_IEditController* e, Vst3_IMidiMapping*, void* scratch)
         { return e->vtbl->queryInterface(e, nullptr, static_cast<void**>(scratch)); },
         Vst3_kNoInterface},
        {"IMidiMapping queryInterface, no id",
         [](Vst3_IEditController*, Vst3_IMidiMapping* m, void* scratch)
         { return m->vtbl->queryInterface(m, nullptr, static_cast<void**>(scratch)); },
         Vst3_kNoInterface},
        {"getParameterInfo, no destination",
         [](Vst3_IEditController* e, Vst3_IMidiMapping*, void*)
         { return e->vtbl->getParameterInfo(e, 0, nullptr); },
         Vst3_kInvalidArgument},
        {"getParameterInfo, bad index and no destination",
         [](Vst3_IEditController* e, Vst3_IMidiMapping*, void*)
         { return e->vtbl->getParameterInfo(e, 7, nullptr); },
         Vst3_kInvalidArgument},
        {"getParamStringByValue, no destination",
         [](Vst3_IEditController* e, Vst3_IMidiMapping*, void*)
         { return e->vtbl->getParamStringByValue(e, kDrive, 0.5, nullptr); },
         Vst3_kInvalidArgument},
        {"getParamValueByString, no text",
         [](Vst3_IEditController* e, Vst3_IMidiMapping*, void* scratch) {
             return e->vtbl->getParamValueByString(e, kDrive, nullptr,
                                                   static_cast<double*>(scratch));
         },
         Vst3_kInvalidArgument},
    };
    void* answer = nullptr;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Set again for each row to a non-null value, so a null left by an earlier row cannot pass
        // as this row's answer.
        answer = &answer;
        EXPECT_EQ(c.call(ec, mm, &answer), c.expected);
        if (c.expected == Vst3_kNoInterface)
        {
            EXPECT_EQ(answer, nullptr);
        }
        // The count stands at 2 from the fixture and mm. A reference added by the refused call
        // would make this 4 instead of 3.
        EXPECT_EQ(ec->vtbl->addRef(ec), 3u) << "no reference added";
        EXPECT_EQ(ec->vtbl->release(ec), 2u);
    }
    // The text reader with a text but no destination, and a destination but no text.
    EXPECT_EQ(ec->vtbl->getParamValueByString(ec, kDrive, fifty, nullptr), Vst3_kInvalidArgument);
    EXPECT_EQ(ec->vtbl->getParamValueByString(ec, kDrive, nullptr, &normalizedOut),
              Vst3_kInvalidArgument);
    EXPECT_EQ(normalizedOut, -7.0);
    EXPECT_EQ(ec->vtbl->getParamStringByValue(ec, kDrive, 0.5, text), Vst3_kResultOk)
        << "a real destination still works";
    expectValues(0.25, 0.75, 0.125);
    EXPECT_EQ(mm->vtbl->release(mm), 1u);
}

// The record has to survive the release of ec while mm still holds a reference, and the last
// release has to find the start of the record from the second table pointer.
TEST_F(Controller, FinalReleaseThroughMidiMappingFreesTheRecord)
{
    Vst3_IMidiMapping* mm = midiMapping();
    ec->vtbl->terminate(ec);
    EXPECT_EQ(ec->vtbl->release(ec), 1u);
    EXPECT_EQ(mm->vtbl->release(mm), 0u); // the sanitizer and valgrind runs see the free
    // The record is gone, and null keeps TearDown from terminating and releasing it again.
    ec = nullptr;
}

TEST_F(Controller, NoViewNoMidiMappingNoStateOfItsOwn)
{
    EXPECT_EQ(ec->vtbl->createView(ec, "editor"), nullptr);
    EXPECT_EQ(ec->vtbl->createView(ec, "anything"), nullptr);

    Vst3_IMidiMapping* mm = midiMapping();
    struct Case
    {
        Vst3_int32 bus;
        Vst3_int16 channel;
        Vst3_CtrlNumber number;
    };
    // Mixes plausible requests, such as controller 7 on the last channel or pitch bend, with a
    // second bus and negative numbers. They get the same answer, because no controller is mapped
    // at all.
    const Case cases[] = {{0, 0, 1}, {0, 15, 7}, {0, 0, Vst3_kPitchBend}, {1, 0, 0}, {-1, -1, -1}};
    for (const Case& c : cases)
    {
        Vst3_ParamID id = 0xA5A5A5A5u;
        EXPECT_EQ(mm->vtbl->getMidiControllerAssignment(mm, c.bus, c.channel, c.number, &id),
                  Vst3_kInvalidArgument);
        EXPECT_EQ(id, 0xA5A5A5A5u) << "no parameter id is written";
    }
    mm->vtbl->release(mm);

    // The image is a valid one with values off the defaults. If setState took it in, expectValues
    // at the end would show it.
    hostStream s(stateImage(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(ec->vtbl->setState(ec, s.stream()), Vst3_kNotImplemented);
    EXPECT_EQ(ec->vtbl->getState(ec, s.stream()), Vst3_kNotImplemented);
    EXPECT_TRUE(s.calls.empty()) << "the stream is not touched";
    expectValues(0.0, 0.5, 1.0);
}

// ---------------------------------------------------------------------------------------------
// Lifecycle and the component handler
// ---------------------------------------------------------------------------------------------

TEST_F(Controller, ValuesAfterInitializeTerminateAndInitializeAgain)
{
    // Follows one controller through its whole life. Only a successful initialize sets the
    // defaults: the refused one keeps 0.25, 0.75 and 0.125, terminate keeps them too, and the next
    // initialize brings back 0.0, 0.5 and 1.0.
    expectValues(0.0, 0.5, 1.0);

    setOffDefaults();
    hostContext other;
    EXPECT_EQ(ec->vtbl->initialize(ec, other.unknown()), Vst3_kResultFalse)
        << "a second initialize without terminate is refused";
    expectValues(0.25, 0.75, 0.125);

    EXPECT_EQ(ec->vtbl->terminate(ec), Vst3_kResultOk);
    expectValues(0.25, 0.75, 0.125); // the values persist across terminate

    EXPECT_EQ(ec->vtbl->initialize(ec, other.unknown()), Vst3_kResultOk);
    expectValues(0.0, 0.5, 1.0);
    EXPECT_EQ(other.calls, 0);
}

TEST_F(Controller, ComponentHandlerReferences)
{
    hostComponentHandler a;
    hostComponentHandler b;
    // The steps build on each other: each row starts with the handler the previous row left in
    // place, so their order matters.
    struct Step
    {
        hostComponentHandler* set; // null: clear
        int32_t refsA;
        int32_t refsB;
        const char* what;
    };
    // Every handler starts with the test's own reference.
    const Step steps[] = {
        {&a, 2, 1, "A is referenced once"},
        {&a, 2, 1, "A again: no change, no extra reference"},
        {&b, 1, 2, "B: A released once, B referenced once"},
        {nullptr, 1, 1, "null: B released once"},
        {nullptr, 1, 1, "null again: nothing to release"},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(ec->vtbl->setComponentHandler(ec, s.set != nullptr ? s.set->handler() : nullptr),
                  Vst3_kResultOk);
        EXPECT_EQ(a.refs, s.refsA);
        EXPECT_EQ(b.refs, s.refsB);
    }
    // The reference counts alone would miss an addRef directly followed by a release, for instance
    // when the same handler is set again. Over the five steps each handler may see just one of
    // each call.
    EXPECT_EQ(a.addRefCalls, 1);
    EXPECT_EQ(a.releaseCalls, 1);
    EXPECT_EQ(b.addRefCalls, 1);
    EXPECT_EQ(b.releaseCalls, 1);

    // Terminate gives back a handler still held; a new initialize starts without one.
    ASSERT_EQ(ec->vtbl->setComponentHandler(ec, a.handler()), Vst3_kResultOk);
    // The handler has to be both released and forgotten here. If the pointer stayed behind,
    // setting B after the next initialize would release A a second time and bring its count to 0.
    EXPECT_EQ(ec->vtbl->terminate(ec), Vst3_kResultOk);
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(ec->vtbl->initialize(ec, context.unknown()), Vst3_kResultOk);
    ASSERT_EQ(ec->vtbl->setComponentHandler(ec, b.handler()), Vst3_kResultOk);
    EXPECT_EQ(a.refs, 1) << "the dropped handler is not released twice";
    EXPECT_EQ(b.refs, 2);

    // So does the final release when the host never terminated.
    EXPECT_EQ(ec->vtbl->release(ec), 0u);
    // The release above was the last one and ran without terminate on purpose, so TearDown must
    // not touch the controller.
    ec = nullptr;
    EXPECT_EQ(b.refs, 1);
    EXPECT_EQ(a.editCalls() + b.editCalls() + a.queryCalls + b.queryCalls, 0)
        << "the controller never calls the handler beyond addRef and release";
}

TEST_F(Controller, HandlerIsNotCalledByValueChanges)
{
    hostComponentHandler h;
    ASSERT_EQ(ec->vtbl->setComponentHandler(ec, h.handler()), Vst3_kResultOk);
    // Both ways to change values are tried with a handler set. A controller reports edits to its
    // handler when the user makes them, and these changes come from the host, which already knows
    // about them.
    EXPECT_EQ(ec->vtbl->setParamNormalized(ec, kTone, 0.3), Vst3_kResultOk);
    hostStream s(stateImage(10.0f, 20.0f, 30.0f));
    EXPECT_EQ(ec->vtbl->setComponentState(ec, s.stream()), Vst3_kResultOk);
    EXPECT_EQ(h.editCalls() + h.queryCalls, 0);
    EXPECT_EQ(h.refs, 2);
    // The handler lives on this test's stack: hand it back before the fixture terminates.
    ASSERT_EQ(ec->vtbl->setComponentHandler(ec, nullptr), Vst3_kResultOk);
    EXPECT_EQ(h.refs, 1);
}

// ---------------------------------------------------------------------------------------------
// Parameter information and values
// ---------------------------------------------------------------------------------------------

TEST_F(Controller, ParameterInfoForEachIndex)
{
    EXPECT_EQ(ec->vtbl->getParameterCount(ec), 3);
    struct Case
    {
        Vst3_ParamID id;
        const char* title;
        double defaultNormalized;
    };
    // Indexed by parameter index, so this order is part of what is checked: a host lists the
    // parameters by index but addresses them by id.
    const Case cases[] = {{kDrive, "Drive", 0.0}, {kTone, "Tone", 0.5}, {kVolume, "Volume", 1.0}};
    for (Vst3_int32 index = 0; index < 3; ++index)
    {
        const Case& c = cases[index];
        SCOPED_TRACE(c.title);
        Vst3_ParameterInfo info;
        // Fills the record with a pattern, so that a field the controller fails to write cannot
        // pass by happening to be zero. This matters most for stepCount, for the flags and for the
        // last units of the text fields.
        std::memset(&info, 0xAB, sizeof info);
        ASSERT_EQ(ec->vtbl->getParameterInfo(ec, index, &info), Vst3_kResultOk);
        EXPECT_EQ(info.id, c.id);
        EXPECT_EQ(narrow(info.title, 128), c.title);
        EXPECT_EQ(narrow(info.shortTitle, 128), c.title);
        EXPECT_EQ(narrow(info.units, 128), "%");
        // Whole records are copied: the text fields are zero-filled behind the text.
        EXPECT_EQ(info.title[127], 0);
        EXPECT_EQ(info.units[127], 0);
        EXPECT_EQ(info.stepCount, 0);
        EXPECT_EQ(bitsOf(info.defaultNormalizedValue), bitsOf(c.defaultNormalized));
        EXPECT_EQ(info.unitId, Vst3_kRootUnitId);
        EXPECT_EQ(info.flags, Vst3_ParameterInfo_kCanAutomate);
    }
    // 3 is the first index past the end. The negative ones fail if the check only tests the upper
    // bound, and the two extremes catch arithmetic that overflows before the comparison.
    for (Vst3_int32 bad : {3, -1, 4, INT32_MIN, INT32_MAX})
    {
        SCOPED_TRACE(bad);
        Vst3_ParameterInfo info;
        std::memset(&info, 0xAB, sizeof info);
        Vst3_ParameterInfo before = info;
        EXPECT_EQ(ec->vtbl->getParameterInfo(ec, bad, &info), Vst3_kResultFalse);
        EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0) << "the destination is untouched";
    }
}

TEST_F(Controller, SetParamNormalizedSnapsClampsAndStores)
{
    struct Case
    {
        Vst3_ParamID id;
        double set;
        double readBack;
        const char* what;
    };
    // The setter maps to plain, clamps and stores: 1.25 becomes 125, then 100, and reads back as
    // 1.0. Out-of-range input is thus accepted with kResultOk and corrected, unlike an unknown id
    // or a NaN.
    const Case cases[] = {
        {kVolume, 1.25, 1.0, "plain 125 is clamped to 100"},
        {kDrive, -0.5, 0.0, "plain -50 is clamped to 0"},
        {kTone, 0.123, 0.123, "no parameter of the table rounds"},
        {kTone, 1.0, 1.0, "top of the range"},
        {kDrive, std::numeric_limits<double>::infinity(), 1.0, "infinity clamps to the top"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ec->vtbl->setParamNormalized(ec, c.id, c.set), Vst3_kResultOk);
        // Allows a few units in the last place, because 0.123 goes to plain and back through a
        // multiplication and a division by 100, each of which may round.
        EXPECT_DOUBLE_EQ(normalized(c.id), c.readBack);
    }

    setOffDefaults();
    for (Vst3_ParamID unknown : {0u, 1u, 0x74888acbu, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(ec->vtbl->setParamNormalized(ec, unknown, 0.9), Vst3_kResultFalse);
        expectValues(0.25, 0.75, 0.125);
    }
    // A value that is not a number would pass the clamp; it is refused and stores nothing.
    for (Vst3_ParamID id : {kDrive, kTone, kVolume})
    {
        SCOPED_TRACE(id);
        // Comparisons with NaN are false, so a clamp made of less-than and greater-than tests
        // would let it through and later reads would return it.
        EXPECT_EQ(ec->vtbl->setParamNormalized(ec, id, std::numeric_limits<double>::quiet_NaN()),
                  Vst3_kResultFalse);
        expectValues(0.25, 0.75, 0.125);
    }
}

TEST_F(Controller, BareMappingsNeitherClampNorStore)
{
    struct Case
    {
        bool toPlain;
        Vst3_ParamID id;
        double in;
        double out;
        const char* what;
    };
    // The mappings only scale by 100, so 1.25 gives 125 although the setter would stop at 100. A
    // host may ask about values it never sets, and the last check shows that asking leaves the
    // stored ones alone.
    const Case cases[] = {
        {true, kTone, 1.25, 125.0, "normalized above 1"},
        {true, kDrive, 0.5, 50.0, "middle"},
        {true, kVolume, -0.25, -25.0, "normalized below 0"},
        {false, kTone, -10.0, -0.1, "plain below 0"},
        {false, kVolume, 150.0, 1.5, "plain above 100"},
        {false, kDrive, 50.0, 0.5, "middle"},
        {true, 0u, 0.7, 0.7, "unknown id: the argument comes back"},
        {false, 0xFFFFFFFFu, 42.0, 42.0, "unknown id: the argument comes back"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const double got = c.toPlain ? ec->vtbl->normalizedParamToPlain(ec, c.id, c.in)
                                     : ec->vtbl->plainParamToNormalized(ec, c.id, c.in);
        EXPECT_EQ(bitsOf(got), bitsOf(c.out)) << got;
    }
    expectValues(0.0, 0.5, 1.0);
    EXPECT_EQ(bitsOf(normalized(0u)), bitsOf(0.0)) << "an unknown id reads as 0";
}

// ---------------------------------------------------------------------------------------------
// State handed over from the processor
// ---------------------------------------------------------------------------------------------

TEST_F(Controller, ComponentStateIsSnappedAndClamped)
{
    // The image holds plain values: 150 and infinity clamp to 100 and read as 1.0, and -5 clamps
    // to 0. As with the setter, values out of range are corrected, not refused.
    hostStream s(stateImage(150.0f, -5.0f, std::numeric_limits<float>::infinity()));
    EXPECT_EQ(ec->vtbl->setComponentState(ec, s.stream()), Vst3_kResultOk);
    expectValues(1.0, 0.0, 1.0);

    // Values are widened to double and kept there: 12.3f reads back as its own double.
    hostStream t(stateImage(12.3f, 0.0f, 100.0f));
    EXPECT_EQ(ec->vtbl->setComponentState(ec, t.stream()), Vst3_kResultOk);
    // 12.3f is about 12.3000002 as a double, so the result differs from 0.123 in its bits. The
    // expected value takes the same path: widen first, then divide by 100.
    expectValues(static_cast<double>(12.3f) / 100.0, 0.0, 1.0);
}

TEST_F(Controller, ComponentStateRefusalsChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        // Each row pairs the bytes of the stream with a function that makes the stream misbehave.
        // Rows that test the bytes use the function that does nothing.
        std::vector<uint8_t> bytes;
        void (*fault)(hostStream&);
        const char* what;
    };
    const auto none = [](hostStream&) {};
    const std::vector<uint8_t> good = stateImage(10.0f, 20.0f, 30.0f);
    // An image is accepted only at exactly 12 bytes, three floats, with no NaN among them. In the
    // first row the bad value comes second, so storing values one by one as they are read would
    // already have changed drive to 0.1.
    const Case cases[] = {
        {stateImage(10.0f, nan, 30.0f), none, "second value not a number"},
        {stateImage(nan, 20.0f, 30.0f), none, "first value not a number"},
        {{}, none, "0 bytes"},
        {std::vector<uint8_t>(good.begin(), good.end() - 1), none, "11 bytes"},
        {[&]
         {
             std::vector<uint8_t> v = good;
             v.push_back(0);
             return v;
         }(),
         none, "13 bytes"},
        {good, [](hostStream& s) { s.readLimit = 4; }, "short read"},
        {good, [](hostStream& s) { s.omitReadCount = true; }, "read reports no count"},
        {good, [](hostStream& s) { s.failSeek[Vst3_IBStream_kIBSeekEnd] = true; }, "seek fails"},
        {good, [](hostStream& s) { s.failTell = true; }, "tell fails"},
    };
    // Once is enough for all rows: no row may change a value, so each starts from the same three,
    // and the first one that breaks this is named by its trace.
    setOffDefaults();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        hostStream s(c.bytes);
        c.fault(s);
        EXPECT_EQ(ec->vtbl->setComponentState(ec, s.stream()), Vst3_kResultFalse);
        expectValues(0.25, 0.75, 0.125);
    }
    EXPECT_EQ(ec->vtbl->setComponentState(ec, nullptr), Vst3_kResultFalse);
    expectValues(0.25, 0.75, 0.125);
}

TEST_F(Controller, ComponentStateIsReadFromTheStreamStart)
{
    // 12 is the end of the image, where a stream stands after it was written; 5 lies inside a
    // value and 100 past the end. The controller may not rely on the host to rewind.
    for (int64_t position : {int64_t{12}, int64_t{5}, int64_t{100}})
    {
        SCOPED_TRACE(position);
        hostStream s(stateImage(25.0f, 75.0f, 50.0f));
        s.pos = position;
        EXPECT_EQ(ec->vtbl->setComponentState(ec, s.stream()), Vst3_kResultOk);
        expectValues(0.25, 0.75, 0.5);
        ASSERT_FALSE(s.seekModes.empty());
        // The size is measured by seeking to the end, so the last seek has to go back to the start
        // before the values are read.
        EXPECT_EQ(s.seekModes.back(), Vst3_IBStream_kIBSeekSet);
        // Puts volume back to 0.125, so the 0.5 expected in the next pass has to come from a new
        // read and not from this one.
        setOffDefaults();
    }
}

// ---------------------------------------------------------------------------------------------
// Value text
// ---------------------------------------------------------------------------------------------

namespace
{

// A String128 followed by guard units that must stay untouched.
struct GuardedText
{
    static constexpr int kGuard = 8;
    // Neither zero nor ASCII, so it cannot be taken for a terminator or for a character of the
    // text.
    static constexpr Vst3_TChar kUntouched = 0xBEEF;
    Vst3_TChar units[128 + kGuard];

    GuardedText()
    {
        for (Vst3_TChar& u : units)
        {
            u = kUntouched;
        }
    }

    // The text; its terminator within the 128 units, nothing written behind it.
    std::string checked() const
    {
        // The bound is tested before the unit is read, so a text without a terminator ends the
        // search at 128 and is reported. The units between the terminator and the end of the 128
        // have to be untouched as well: the controller writes the text and its terminator and does
        // not fill up the rest.
        size_t at = 0;
        while (at < 128 && units[at] != 0)
        {
            ++at;
        }
        EXPECT_LT(at, 128u) << "no terminator within the 128 units";
        for (size_t i = at + 1; i < 128 + kGuard; ++i)
        {
            EXPECT_EQ(units[i], kUntouched) << "unit " << i << " written";
        }
        return narrow(units, at);
    }

    bool untouched() const
    {
        for (Vst3_TChar u : units)
        {
            if (u != kUntouched)
            {
                return false;
            }
        }
        return true;
    }
};

} // namespace

TEST_F(Controller, TextOfNormalizedValues)
{
    struct Case
    {
        double normalized;
        const char* text;
    };
    // Decimals are cut off, not rounded: 0.99999 is plain 99.999 and shows as "99.99". Values with
    // no exact binary form can fall one hundredth short: 0.29 * 100 is slightly below 29 and shows
    // as "28.99". Values out of range are not clamped, and -0.0 loses its sign.
    const Case cases[] = {
        {0.0, "0.00"},      {0.5, "50.00"},  {1.0, "100.00"},    {0.123, "12.30"},
        {0.12345, "12.34"}, {0.29, "28.99"}, {0.003, "0.29"},    {0.0005, "0.04"},
        {0.99999, "99.99"}, {1.5, "150.00"}, {-0.0325, "-3.24"}, {-0.0, "0.00"},
    };
    for (Vst3_ParamID id : kParams)
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "id " << id << ", normalized " << c.normalized);
            GuardedText t;
            ASSERT_EQ(ec->vtbl->getParamStringByValue(ec, id, c.normalized, t.units),
                      Vst3_kResultOk);
            EXPECT_EQ(t.checked(), c.text);
        }
    }
}

TEST_F(Controller, TextOfValuesBeyondAnyRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double normalized;
        std::string text;
        const char* what;
    };
    // These inputs have no sensible digits, yet the call still has to end, stay within 128 units
    // and answer kResultOk. 1e300 is plain 1e302, which needs 303 integer digits, so the fixed run
    // of nines stands in for it.
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "nan", "not a number"},
        {inf, "inf", "the place search is stopped"},
        {-inf, "-inf", "negative infinity"},
        {1e300, widestRun(false), "too many digits: the widest run"},
        {-1e300, widestRun(true), "likewise after a minus sign"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GuardedText t;
        ASSERT_EQ(ec->vtbl->getParamStringByValue(ec, kTone, c.normalized, t.units),
                  Vst3_kResultOk);
        EXPECT_EQ(t.checked(), c.text);
    }
    // Widest text the digit algorithm writes: 124 digits, ".dd" and the terminator.
    GuardedText t;
    // Plain 9.9e123 has 124 integer digits, the most that fit: 124 + 3 + 1 = 128 units. One more
    // digit would push the terminator into the guard units.
    ASSERT_EQ(ec->vtbl->getParamStringByValue(ec, kDrive, 9.9e121, t.units), Vst3_kResultOk);
    EXPECT_EQ(t.checked().size(), 127u);
}

TEST_F(Controller, UnknownIdWritesNoText)
{
    for (Vst3_ParamID unknown : {0u, 0x4c2d6af3u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(unknown);
        GuardedText t;
        EXPECT_EQ(ec->vtbl->getParamStringByValue(ec, unknown, 0.5, t.units), Vst3_kResultFalse);
        EXPECT_TRUE(t.untouched());

        double out = 12345.0;
        std::u16string text = utf16("50");
        EXPECT_EQ(ec->vtbl->getParamValueByString(ec, unknown, text.data(), &out),
                  Vst3_kResultFalse);
        EXPECT_EQ(out, 12345.0) << "the output is untouched";
    }
}

TEST_F(Controller, NormalizedValuesOfTypedText)
{
    struct Case
    {
        const char* text;
        double normalized;
    };
    // Reading stops at the first character that does not fit: "1,5" gives 1 and thus 0.01, "1.2.3"
    // gives 1.2, and a leading space already ends it at 0. Text without a number is still answered
    // with kResultOk. As with the mappings, "150" is not clamped.
    const Case cases[] = {
        {"50", 0.5},  {"50.00", 0.5},   {"12.5 %", 0.125}, {"150", 1.5}, {"-5", -0.05},
        {"7.", 0.07}, {".25", 0.0025},  {"1,5", 0.01},     {" 50", 0.0}, {"abc", 0.0},
        {"", 0.0},    {"1.2.3", 0.012}, {"12abc", 0.12},
    };
    for (Vst3_ParamID id : kParams)
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "id " << id << ", text \"" << c.text << '"');
            std::u16string text = utf16(c.text);
            // Not among the expected results, so the rows that expect 0.0 also prove that the
            // output was written.
            double out = -1.0;
            ASSERT_EQ(ec->vtbl->getParamValueByString(ec, id, text.data(), &out), Vst3_kResultOk);
            EXPECT_DOUBLE_EQ(out, c.normalized);
        }
    }
    // A lone minus reads as negative zero, whose normalized form keeps the sign.
    std::u16string minus = utf16("-");
    double out = 1.0;
    ASSERT_EQ(ec->vtbl->getParamValueByString(ec, kTone, minus.data(), &out), Vst3_kResultOk);
    EXPECT_EQ(bitsOf(out), bitsOf(-0.0));
    expectValues(0.0, 0.5, 1.0); // reading text stores nothing
}

// Every normalized value of a fine grid turns into text and back to at most one hundredth of
// the plain value below it, never above. The bound carries a few units in the last place: the
// running remainder of the digit algorithm can lose them (32.36 shows as "32.35").
TEST_F(Controller, TextRoundTripLosesAtMostTheTruncatedDecimals)
{
    // One step is 0.005 in plain terms, half of the last shown decimal, so the grid includes
    // values the text cannot hold exactly. With <= in the loop both 0.0 and 1.0 are covered.
    constexpr int kSteps = 20000;
    for (Vst3_ParamID id : kParams)
    {
        SCOPED_TRACE(testing::Message() << "id " << id);
        int failures = 0;
        // Gives up on a parameter after five failures, since a broken digit algorithm would
        // otherwise print thousands of messages.
        for (int i = 0; i <= kSteps && failures < 5; ++i)
        {
            const double n = static_cast<double>(i) / kSteps;
            GuardedText t;
            ASSERT_EQ(ec->vtbl->getParamStringByValue(ec, id, n, t.units), Vst3_kResultOk);
            double back = -1.0;
            ASSERT_EQ(ec->vtbl->getParamValueByString(ec, id, t.units, &back), Vst3_kResultOk);
            // Compares in plain units, where the text's precision is one hundredth. Both sides use
            // the controller's own mapping, so its rounding affects them alike.
            const double plain = ec->vtbl->normalizedParamToPlain(ec, id, n);
            const double plainBack = ec->vtbl->normalizedParamToPlain(ec, id, back);
            const double lost = plain - plainBack;
            // Written as a negated range so that a NaN, for which both comparisons are false,
            // counts as a failure.
            if (!(lost >= 0.0 && lost <= 0.01 + 1e-12))
            {
                ++failures;
                ADD_FAILURE() << "normalized " << n << " -> \"" << t.checked() << "\" -> " << back
                              << ", plain lost " << lost;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The module's text reader export
// ---------------------------------------------------------------------------------------------

TEST(ControllerModule, TextReaderExport)
{
    using textReader = void (*)(const Vst3_TChar*, double*);
    // Looked up by its unmangled name, so the export needs C linkage. A null result means that the
    // name is not exported, which is the expected outcome on Windows.
    const textReader read = sharedModule().symbol<textReader>("TCharToD");
#if defined(_WIN32)
    EXPECT_EQ(read, nullptr) << "the Windows module exports only DllMain and GetPluginFactory";
#else
    ASSERT_NE(read, nullptr) << "the module exports TCharToD by name";
    double out = 0.0;
    // The export gives the plain number, 12.5, while getParamValueByString divides by 100 and
    // gives 0.125 for the same text. The lone minus keeps its sign here too.
    read(u"12.5 %", &out);
    EXPECT_EQ(out, 12.5);
    read(u"-", &out);
    EXPECT_EQ(bitsOf(out), bitsOf(-0.0));
#endif
}
