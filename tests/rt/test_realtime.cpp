// Real-time guarantees of process, on the built module: it allocates nothing, never waits for
// the share lock that state save and load hold, runs every host call it makes and the whole
// block with denormals flushed, and hands the caller's floating-point modes back bit for bit.
// (That it makes no system call at all is test_no_syscall.cpp.)
#include "alloc_count.h"
#include "engine/plugin.h"
#include "rt_host.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

constexpr int32_t kMaxBlock = 4096;

// Automation of all three parameters for one block: a point at offset 0 (taken before the
// block), one inside it and a last one (taken after it), with the odd unknown id, NaN or
// out-of-range value among them.
struct automation
{
    rtQueue queues[4];
    rtChanges changes;
    rtWatch watch;

    automation()
    {
        changes.watch = &watch;
        for (int i = 0; i < 4; ++i)
        {
            queues[i].watch = &watch;
        }
    }

    rtChanges* next(rtRandom& r, int32_t n)
    {
        changes.clear();
        for (int i = 0; i < 4; ++i)
        {
            rtQueue& q = queues[i];
            q.clear();
            q.id = i < 3 ? kRtIds[i] : r.next();
            const double special[4] = {std::nan(""), -0.25, 1.5, HUGE_VAL};
            q.add(0, r.below(16) == 0 ? special[r.below(4)] : r.uniform(0.0, 1.0));
            if (n > 2)
            {
                q.add(n / 2, r.uniform(0.0, 1.0));
                q.add(n - 1, r.uniform(0.0, 1.0));
            }
            changes.add(&q);
        }
        return &changes;
    }
};

void fillNoise(rtBlock& block, rtRandom& r, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        block.in[static_cast<size_t>(i)] = static_cast<float>(r.uniform(-1.0, 1.0));
    }
}

// Holds or frees the share lock the way a state save does: the save takes the lock and, while
// holding it, clears engineInSync, so that the first block that gets the lock afterwards runs
// the catch-up.
void holdShareLock(rtProcessor& proc, bool held)
{
    pluginInstance* p = proc.record();
    if (held)
    {
        while (__atomic_exchange_n(&p->shareLock, uint8_t{1}, __ATOMIC_SEQ_CST) != 0)
        {
        }
        p->engineInSync = 0;
    }
    else
    {
        __atomic_store_n(&p->shareLock, uint8_t{0}, __ATOMIC_SEQ_CST);
    }
}

// The counter sees what the test, the C++ runtime and the module allocate on this thread, so
// that a zero below means something.
TEST(Realtime, AllocationCounterSeesEveryAllocator)
{
    rtProcessor proc;
    proc.start(48000.0);

    // Through a volatile pointer: the compiler may not drop an allocation that escapes.
    static void* volatile escaped = nullptr;
    allocCountStart();
    escaped = std::malloc(24);
    std::free(escaped);
    EXPECT_EQ(allocCountStop(), 2u) << "malloc and free";

    allocCountStart();
    escaped = new double[8];
    delete[] static_cast<double*>(escaped);
    EXPECT_GE(allocCountStop(), 2u) << "operator new[] and delete[]";

    // setState reads the image into a buffer it allocates inside the module (that is allowed
    // off the audio thread): the module's calls are counted too. The stream has room for the
    // records of its calls, so that all the counter sees is the module's.
    hostStream image(stateImage(10.0f, 20.0f, 30.0f));
    image.reserveCalls(8);
    allocCountStart();
    ASSERT_EQ(proc.component->vtbl->setState(proc.component, image.stream()), Vst3_kResultOk);
    EXPECT_EQ(allocCountStop(), 2u) << "the module's malloc and free";

    // getState builds its image on the stack: nothing at all. The stream has room for its
    // contents.
    hostStream s;
    s.data.reserve(64);
    s.reserveCalls(8);
    allocCountStart();
    ASSERT_EQ(proc.component->vtbl->getState(proc.component, s.stream()), Vst3_kResultOk);
    EXPECT_EQ(allocCountStop(), 0u) << "a save allocates nothing";
    proc.stop();
}

// A load whose stream reports any length but the image's is refused before anything is
// allocated, on the processor and on the controller: a stream (or a preset's chunk) that
// reports gigabytes costs no memory and no reads. The image's own length allocates its buffer.
TEST(Realtime, StateLoadOfAnotherLengthAllocatesNothing)
{
    rtProcessor proc;
    proc.start(48000.0);
    Vst3_IPluginFactory3* f = sharedModule().factory3();
    ASSERT_NE(f, nullptr);
    void* obj = nullptr;
    ASSERT_EQ(f->vtbl->createInstance(f, hostIds::controllerClass, hostIds::editController, &obj),
              Vst3_kResultOk);
    auto* controller = static_cast<Vst3_IEditController*>(obj);
    ASSERT_EQ(controller->vtbl->initialize(controller, nullptr), Vst3_kResultOk);
    struct Case
    {
        int64_t reported;
        const char* what;
    };
    const Case cases[] = {
        {11, "11 bytes"},
        {13, "13 bytes"},
        {int64_t{3} << 30, "3 GiB"},
        {int64_t{1} << 40, "1 TiB"},
        {std::numeric_limits<int64_t>::max() - 12, "the largest length"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (bool toController : {false, true})
        {
            SCOPED_TRACE(toController ? "controller" : "processor");
            hostStream s(stateImage(10.0f, 20.0f, 30.0f));
            s.endDelta = c.reported - 12;
            s.reserveCalls(8);
            allocCountStart();
            const Vst3_tresult r = toController
                                       ? controller->vtbl->setComponentState(controller, s.stream())
                                       : proc.component->vtbl->setState(proc.component, s.stream());
            EXPECT_EQ(allocCountStop(), 0u);
            EXPECT_EQ(r, Vst3_kResultFalse);
            EXPECT_TRUE(s.readRequests.empty());
        }
    }
    hostStream good(stateImage(10.0f, 20.0f, 30.0f));
    good.reserveCalls(8);
    allocCountStart();
    EXPECT_EQ(proc.component->vtbl->setState(proc.component, good.stream()), Vst3_kResultOk);
    EXPECT_EQ(allocCountStop(), 2u) << "the image's buffer: malloc and free";
    controller->vtbl->terminate(controller);
    EXPECT_EQ(controller->vtbl->release(controller), 0u);
    proc.stop();
}

// A few thousand process calls in every situation the audio thread meets: automation with
// odd points, blocks from 0 to 4096 samples, the share lock taken by a state operation, a
// loaded state to catch up with, no change list, silence while the buses are inactive.
TEST(Realtime, ProcessAllocatesNothing)
{
    struct phase
    {
        const char* what;
        bool lockHeld;
        bool stateLoaded;
        bool withChanges;
        bool busesActive;
    };
    const phase phases[] = {
        {"automation, lock free", false, false, true, true},
        {"automation, lock held by a state operation", true, false, true, true},
        {"catching up with a loaded state", false, true, true, true},
        {"no change list", false, false, false, true},
        {"buses inactive: silence", false, false, true, false},
    };
    rtProcessor proc;
    proc.start(48000.0);
    rtBlock block(kMaxBlock);
    automation autom;
    rtRandom r(7);
    rtWatchdog guard("the calls of every phase", std::chrono::seconds(120));
    for (const phase& ph : phases)
    {
        SCOPED_TRACE(ph.what);
        proc.component->vtbl->setActive(proc.component, 0);
        proc.activate(48000.0, ph.busesActive, ph.busesActive);
        uint64_t operations = 0;
        for (int call = 0; call < 800; ++call)
        {
            const int32_t n =
                call % 50 == 0 ? 0
                               : static_cast<int32_t>(1 + r.below(call % 7 == 0 ? kMaxBlock : 256));
            fillNoise(block, r, n);
            rtChanges* changes = ph.withChanges ? autom.next(r, n) : nullptr;
            if (ph.stateLoaded && call % 4 == 0)
            {
                const auto drive = static_cast<float>(r.uniform(0.0, 100.0));
                ASSERT_EQ(proc.load(stateImage(drive, 100.0f - drive, 50.0f)), Vst3_kResultOk);
            }
            holdShareLock(proc, ph.lockHeld);
            allocCountStart();
            const Vst3_tresult result = proc.process(block.prepare(n, changes));
            operations += allocCountStop();
            holdShareLock(proc, false);
            ASSERT_EQ(result, Vst3_kResultOk);
        }
        EXPECT_EQ(operations, 0u);
    }
    proc.stop();
}

// While a state operation holds the share lock, process still returns at once, block after
// block; the changes it could not share are kept and shared by the first call that gets the
// lock again, whose catch-up also hands them to the engine. Every value sent is a binary
// fraction other than Drive's default 0, so that a lost change shows.
TEST(Realtime, ProcessNeverWaitsForTheShareLock)
{
    rtProcessor proc;
    proc.start(48000.0);
    rtBlock block(256);
    rtQueue drive;
    drive.id = kRtIds[0];
    rtChanges changes;
    changes.add(&drive);
    rtRandom r(11);
    const auto sent = [](int call) { return static_cast<double>(call % 97 + 1) / 128.0; };
    constexpr int kCalls = 2000;
    const auto last = static_cast<float>(100.0 * sent(kCalls)); // 47.65625, exact
    ASSERT_NE(last, 0.0f);

    holdShareLock(proc, true);
    {
        rtWatchdog guard("process with the share lock held", std::chrono::seconds(60));
        for (int call = 1; call <= kCalls; ++call)
        {
            drive.clear();
            drive.add(0, sent(call));
            fillNoise(block, r, 256);
            ASSERT_EQ(proc.process(block.prepare(256, &changes)), Vst3_kResultOk);
        }
    }
    const pluginInstance* p = proc.record();
    EXPECT_EQ(p->paramValues[0], last);
    EXPECT_EQ(p->paramValuesShared[0], 0.0f) << "the held lock kept the shared copy";
    EXPECT_EQ(p->engineInSync, 0) << "no catch-up while the lock is held";
    EXPECT_EQ(__atomic_load_n(&p->shareLock, __ATOMIC_SEQ_CST), 1u) << "never taken or freed";

    // The engine as the catch-up must leave it: the kept value handed over as the target.
    plugin expected;
    std::memcpy(&expected, &p->plugin, sizeof expected);
    plugin_set_parameter(&expected, 0, last);
    holdShareLock(proc, false);
    drive.clear();
    ASSERT_EQ(proc.process(block.prepare(0, &changes)), Vst3_kResultOk);
    EXPECT_EQ(std::memcmp(&expected, &p->plugin, sizeof expected), 0)
        << "the catch-up gave the engine the kept change";
    EXPECT_EQ(p->engineInSync, 1);
    float saved[3];
    ASSERT_TRUE(proc.save(saved));
    EXPECT_EQ(saved[0], last) << "the kept change was shared";
    proc.stop();
}

// The caller's mode in every combination of flush-to-zero, denormals-are-zero and rounding:
// every call the module makes on the change objects, before and after the block, finds both
// flush modes set, and the control register comes back exactly as it went in (the sticky
// exception flags aside: they report, they set no mode).
TEST(Realtime, FlushModesCoverTheWholeCallAndTheCallerGetsItsModesBack)
{
    rtProcessor proc;
    proc.start(44100.0);
    rtBlock block(512);
    automation autom;
    rtRandom r(3);
    const uint64_t original = fpControlRead();
    struct row
    {
        uint64_t flush;
        uint64_t rounding;
    };
    std::vector<row> rows;
#if defined(__x86_64__)
    const uint64_t flushCombinations[] = {0, 1u << 15, 1u << 6, (1u << 15) | (1u << 6)};
#else
    const uint64_t flushCombinations[] = {0, kFpFlushBits};
#endif
    for (uint64_t f : flushCombinations)
    {
        for (uint64_t rounding = 0; rounding < 4; ++rounding)
        {
            rows.push_back({f, rounding});
        }
    }
    for (const row& rw : rows)
    {
        SCOPED_TRACE(testing::Message()
                     << "flush bits " << rw.flush << ", rounding mode " << rw.rounding);
        const uint64_t caller = (original & ~(kFpFlushBits | (3ull << kFpRoundingShift))) |
                                rw.flush | (rw.rounding << kFpRoundingShift);
        autom.watch = rtWatch{};
        fillNoise(block, r, 512);
        rtChanges* changes = autom.next(r, 512);
        fpControlWrite(caller);
        const Vst3_tresult result = proc.process(block.prepare(512, changes));
        const uint64_t after = fpControlRead();
        fpControlWrite(original);
        ASSERT_EQ(result, Vst3_kResultOk);
        EXPECT_EQ(after & ~kFpFlagBits, caller & ~kFpFlagBits);
        EXPECT_GT(autom.watch.calls, 8) << "calls on the change objects in both passes";
        EXPECT_EQ(autom.watch.callsWithoutFlushModes, 0);
    }
    proc.stop();
}

// The block itself runs flushed: subnormal input gives exact zeros from a freshly activated
// processor even though the caller has both modes clear, where the same engine run unflushed
// (the engine library, linked into the test) gives subnormal output.
TEST(Realtime, BlockRunsWithSubnormalsFlushed)
{
    constexpr int32_t n = 1024;
    rtBlock block(n);
    for (int32_t i = 0; i < n; ++i)
    {
        block.in[static_cast<size_t>(i)] = static_cast<float>((i % 17) - 8) * 1e-40f;
    }
    const uint64_t original = fpControlRead();
    fpControlWrite(original & ~kFpFlushBits);

    plugin reference;
    std::memset(&reference, 0, sizeof reference);
    plugin_init(&reference);
    plugin_set_parameter(&reference, 0, 100.0f);
    plugin_set_parameter(&reference, 1, 50.0f);
    plugin_set_parameter(&reference, 2, 100.0f);
    plugin_set_sample_rate(&reference, 48000.0f);
    plugin_reset(&reference);
    std::vector<float> unflushed(n);
    const float* in[1] = {block.in.data()};
    float* out[1] = {unflushed.data()};
    plugin_process(&reference, in, out, n);
    size_t nonZero = 0;
    for (float y : unflushed)
    {
        nonZero += y != 0.0f ? 1u : 0u;
    }
    fpControlWrite(original);
    ASSERT_GT(nonZero, 0u) << "without the flush modes the engine's output is subnormal";

    rtProcessor proc;
    proc.start(48000.0);
    ASSERT_EQ(proc.load(stateImage(100.0f, 50.0f, 100.0f)), Vst3_kResultOk);
    fpControlWrite(original & ~kFpFlushBits);
    const Vst3_tresult result = proc.process(block.prepare(n, nullptr));
    fpControlWrite(original);
    ASSERT_EQ(result, Vst3_kResultOk);
    for (int32_t i = 0; i < n; ++i)
    {
        ASSERT_EQ(block.out[static_cast<size_t>(i)], 0.0f) << "sample " << i;
    }
    proc.stop();
}

} // namespace

// The allocations inside `n` calls of a workload of another format (lv2_workload.h,
// clap_workload.h).
template <typename Workload> uint64_t allocationsIn(Workload& work, uint32_t n)
{
    uint64_t operations = 0;
    work.runs(n,
              [&](auto call)
              {
                  allocCountStart();
                  call();
                  operations += allocCountStop();
              });
    return operations;
}

#ifdef VD_LV2_MODULE_PATH
#include "lv2_workload.h"

namespace
{

// The LV2 instance's run: thousands of calls of every kind (see lv2_workload.h), none of which
// allocates, each of which gives the caller its floating-point mode back.
TEST(Realtime, Lv2RunAllocatesNothing)
{
    for (double rate : {44100.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        lv2Workload work(rate);
        ASSERT_NE(work.plugin.h, nullptr);
        uint64_t operations = allocationsIn(work, 1500);
        work.plugin.activate();
        operations += allocationsIn(work, 500);
        EXPECT_EQ(operations, 0u);
        EXPECT_EQ(work.modeChanged, 0u);
        EXPECT_EQ(work.nonFiniteSamples, 0u);
    }
}

} // namespace
#endif

#ifdef VD_LIVE_CORE
#include "live_workload.h"

#include <atomic>

namespace
{

// vdlive's process callback: thousands of periods of every kind (see live_workload.h), none of
// which allocates, each of which gives the caller its floating-point mode back.
TEST(Realtime, LiveCycleAllocatesNothing)
{
    for (double rate : {44100.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        liveWorkload work(rate);
        uint64_t operations = 0;
        work.runs(2000,
                  [&](auto call)
                  {
                      allocCountStart();
                      call();
                      operations += allocCountStop();
                  });
        EXPECT_EQ(operations, 0u);
        EXPECT_EQ(work.modeChanged, 0u);
        EXPECT_EQ(work.nonFiniteSamples, 0u);
        // The periods took the paths they were made for.
        EXPECT_GT(work.core.midiChanges.load(), 100u);
        EXPECT_GT(work.core.programChanges.load(), 10u);
        EXPECT_EQ(work.core.appliedMessages.load(), work.core.ringHead.load());
    }
}

// While a rate change holds the engine, a period outputs silence and returns: it takes
// nothing from the ring and does not wait. The next period after the change takes it all.
TEST(Realtime, LiveCycleNeverWaitsForTheEngine)
{
    liveWorkload work(48000.0);
    liveSend(&work.core, 0, 75.0f);
    work.core.engineLock.store(1);
    {
        rtWatchdog guard("periods while the engine is held", std::chrono::seconds(120));
        for (uint32_t n : {1u, 64u, 4096u})
        {
            std::fill(work.out.begin(), work.out.end(), 1.0f);
            work.ports.count = 0;
            liveCycle(&work.core, &kLivePortsIo, &work.ports, n);
            EXPECT_EQ(std::count(work.out.begin(), work.out.begin() + n, 0.0f), n);
        }
    }
    EXPECT_EQ(work.core.ringTail.load(), 0u);
    work.core.engineLock.store(0);
    liveCycle(&work.core, &kLivePortsIo, &work.ports, 64);
    EXPECT_EQ(work.core.ringTail.load(), 1u);
    EXPECT_EQ(work.core.shownValues[0].load(), 75.0f);
}

// Rate changes on another thread (as the server's notification thread makes them) while the
// periods run: every period either runs the engine at one of the rates or is silent, and a
// rate out of range silences the output until a good rate comes.
TEST(Realtime, LiveRateChangesWhileRunning)
{
    liveWorkload work(48000.0);
    std::atomic<bool> done{false};
    std::atomic<uint32_t> changes{0};
    std::atomic<uint32_t> refused{0};
    std::thread changer(
        [&]
        {
            const double rates[] = {96000.0, 44100.0, 100.0, 48000.0};
            for (uint32_t i = 0; !done.load(); ++i)
            {
                refused += liveReconfigure(&work.core, rates[i % 4]) ? 0u : 1u;
                changes.fetch_add(1);
                std::this_thread::yield();
            }
            liveReconfigure(&work.core, 48000.0);
        });
    {
        // At least 3000 periods, and as many more as it takes for the changer (which a loaded
        // machine may hardly schedule) to go round its rates ten times while they run.
        rtWatchdog guard("periods during rate changes", std::chrono::seconds(300));
        work.runs(3000, [](auto call) { call(); });
        while (changes.load() < 40)
        {
            work.runs(10, [](auto call) { call(); });
        }
    }
    done.store(true);
    changer.join();
    EXPECT_GT(refused.load(), 0u);
    EXPECT_EQ(work.nonFiniteSamples, 0u);
    EXPECT_TRUE(liveReconfigure(&work.core, 48000.0));
    EXPECT_FALSE(liveReconfigure(&work.core, 100.0));
    std::fill(work.out.begin(), work.out.end(), 1.0f);
    work.ports.count = 0;
    liveCycle(&work.core, &kLivePortsIo, &work.ports, 256);
    EXPECT_EQ(std::count(work.out.begin(), work.out.begin() + 256, 0.0f), 256)
        << "a refused rate leaves the output silent";
}

} // namespace
#endif

#ifdef VD_CLAP_MODULE_PATH
#include "binding/clap/clap_plugin.h"
#include "clap_workload.h"

namespace
{

// The CLAP plug-in's process (and flush and reset on the audio thread): thousands of calls of
// every kind (see clap_workload.h), with state loads between them, none of which allocates,
// each of which gives the caller its floating-point mode back.
TEST(Realtime, ClapProcessAllocatesNothing)
{
    for (double rate : {44100.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        clapWorkload work(rate);
        ASSERT_NE(work.plugin.p, nullptr);
        EXPECT_EQ(allocationsIn(work, 2000), 0u);
        EXPECT_EQ(work.modeChanged, 0u);
        EXPECT_EQ(work.nonFiniteSamples, 0u);
    }
}

// While the main thread holds the lock (a save or load in progress), process neither waits nor
// takes the pending load; the first block after the lock is free takes it.
TEST(Realtime, ClapProcessNeverWaitsForTheShareLock)
{
    clapPlugin1 p;
    ASSERT_TRUE(p.activate(48000.0));
    auto* record = static_cast<clapInstance*>(p.p->plugin_data);
    ASSERT_TRUE(p.load(stateImage(90.0f, 10.0f, 40.0f)));
    const std::vector<float> in = noise(512, 31);
    std::vector<float> out(512);
    __atomic_store_n(&record->shareLock, uint8_t{1}, __ATOMIC_SEQ_CST);
    {
        rtWatchdog guard("a process call while the share lock is held", std::chrono::seconds(60));
        p.process(in.data(), out.data(), 256);
    }
    __atomic_store_n(&record->shareLock, uint8_t{0}, __ATOMIC_SEQ_CST);
    p.process(in.data() + 256, out.data() + 256, 256);

    referenceEngine ref;
    ref.activate(48000.0f);
    std::vector<float> expected = ref.process({in.begin(), in.begin() + 256});
    ref.set(0, 90.0f);
    ref.set(1, 10.0f);
    ref.set(2, 40.0f);
    const std::vector<float> second = ref.process({in.begin() + 256, in.end()});
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(firstDifference(out, expected), -1);
}

} // namespace
#endif
