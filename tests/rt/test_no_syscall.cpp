// process makes no system call: a child process runs thousands of process calls under strict
// seccomp, where the kernel allows read, write, _exit and sigreturn only and kills the process
// (SIGKILL) at any other system call, a futex wait, a yield, an mmap or a clock read alike.
// The child reports through a pipe. Everything the calls need (module, processor, buffers,
// change objects) is made and used once before the fork, so that the child only repeats what
// already ran. A call that spun on a lock without a system call would never finish: the parent
// waits a bounded time and then kills the child.
#include "rt_host.h"

#include <cmath>
#include <csignal>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

constexpr uint32_t kMagic = 0x5EC0A11Du;
constexpr int kTimeoutMs = 120000;

struct report
{
    uint32_t magic;
    uint32_t calls;
    uint32_t failedCalls;
    uint32_t nonFiniteSamples;
    uint32_t callsWithoutFlushModes;
};

// What the parent learns: how the child ended, and its report if it sent a whole one.
struct outcome
{
    bool exited = false;
    int exitCode = -1;
    int signal = 0;
    bool timedOut = false;
    bool reported = false;
    report rep{};
};

// Runs `body` in a child under strict seccomp. `body` fills the report; only read, write and
// _exit may follow.
template <typename Body> outcome runUnderStrictSeccomp(Body body)
{
    outcome out;
    int fds[2];
    if (pipe(fds) != 0)
    {
        ADD_FAILURE() << "pipe";
        return out;
    }
    const pid_t child = fork();
    if (child < 0)
    {
        ADD_FAILURE() << "fork";
        return out;
    }
    if (child == 0)
    {
        close(fds[0]);
        if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0)
        {
            syscall(SYS_exit, 2);
        }
        report rep{};
        body(rep);
        rep.magic = kMagic;
        const ssize_t written = write(fds[1], &rep, sizeof rep);
        syscall(SYS_exit, written == static_cast<ssize_t>(sizeof rep) ? 0 : 1);
    }
    close(fds[1]);
    pollfd pfd{fds[0], POLLIN, 0};
    if (poll(&pfd, 1, kTimeoutMs) == 0)
    {
        out.timedOut = true;
        kill(child, SIGKILL);
    }
    else
    {
        report rep{};
        if (read(fds[0], &rep, sizeof rep) == static_cast<ssize_t>(sizeof rep) &&
            rep.magic == kMagic)
        {
            out.reported = true;
            out.rep = rep;
        }
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    out.exited = WIFEXITED(status);
    out.exitCode = out.exited ? WEXITSTATUS(status) : -1;
    out.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return out;
}

// The mechanism can fail the test: one stray system call kills the child.
TEST(RealtimeSyscalls, StrictSeccompKillsAChildThatMakesASystemCall)
{
    const outcome clean = runUnderStrictSeccomp([](report& rep) { rep.calls = 1; });
    EXPECT_TRUE(clean.exited && clean.exitCode == 0 && clean.reported);

    const outcome stray = runUnderStrictSeccomp(
        [](report& rep) { rep.calls = static_cast<uint32_t>(syscall(SYS_getpid)); });
    EXPECT_FALSE(stray.reported);
    EXPECT_EQ(stray.signal, SIGKILL);
}

// Three thousand calls of a workload (lv2_workload.h, live_workload.h, clap_workload.h) in a
// child under strict seccomp: none may make a system call, give a sample that is not finite or come
// back with the caller's floating-point mode changed.
template <typename Workload> void expectRunsMakeNoSystemCall(Workload& work)
{
    const outcome child = runUnderStrictSeccomp(
        [&work](report& rep)
        {
            work.calls = 0;
            work.runs(3000, [](auto call) { call(); });
            rep.calls = work.calls;
            rep.nonFiniteSamples = work.nonFiniteSamples;
            rep.callsWithoutFlushModes = work.modeChanged;
        });
    EXPECT_FALSE(child.timedOut) << "a call never returned";
    EXPECT_NE(child.signal, SIGKILL) << "a call made a system call";
    ASSERT_TRUE(child.reported);
    EXPECT_TRUE(child.exited && child.exitCode == 0);
    EXPECT_EQ(child.rep.calls, 3000u);
    EXPECT_EQ(child.rep.nonFiniteSamples, 0u);
    EXPECT_EQ(child.rep.callsWithoutFlushModes, 0u);
}

// The calls of one run: automation of all three parameters with points before, inside and at
// the end of the block (and an unknown id), blocks of 1 to 1024 samples and the odd empty one.
struct workload
{
    rtProcessor& proc;
    rtBlock block{1024};
    rtQueue queues[4];
    rtChanges changes;
    rtWatch watch;

    explicit workload(rtProcessor& p) : proc(p)
    {
        changes.watch = &watch;
        for (int i = 0; i < 4; ++i)
        {
            queues[i].id = i < 3 ? kRtIds[i] : 0x12345678u;
            queues[i].watch = &watch;
            changes.add(&queues[i]);
        }
        rtRandom r(5);
        for (float& x : block.in)
        {
            x = static_cast<float>(r.uniform(-1.0, 1.0));
        }
    }

    // Identical before the fork and in the child: nothing new runs under seccomp.
    void run(int calls, bool lockHeld, report& rep)
    {
        rtRandom r(9);
        __atomic_store_n(&proc.record()->shareLock, static_cast<uint8_t>(lockHeld ? 1 : 0),
                         __ATOMIC_SEQ_CST);
        for (int call = 0; call < calls; ++call)
        {
            const int32_t n = call % 64 == 0 ? 0 : static_cast<int32_t>(1 + r.below(1024));
            for (rtQueue& q : queues)
            {
                q.clear();
                q.add(0, r.uniform(-0.1, 1.1));
                if (n > 1)
                {
                    q.add(n / 2, r.uniform(0.0, 1.0));
                    q.add(n - 1, r.uniform(0.0, 1.0));
                }
            }
            ++rep.calls;
            if (proc.process(block.prepare(n, &changes)) != Vst3_kResultOk)
            {
                ++rep.failedCalls;
            }
            for (int32_t i = 0; i < n; ++i)
            {
                rep.nonFiniteSamples += std::isfinite(block.out[static_cast<size_t>(i)]) ? 0u : 1u;
            }
        }
        __atomic_store_n(&proc.record()->shareLock, static_cast<uint8_t>(0), __ATOMIC_SEQ_CST);
        rep.callsWithoutFlushModes = static_cast<uint32_t>(watch.callsWithoutFlushModes);
    }
};

// Three thousand calls in three situations: the share lock free, the lock held by a state
// operation (process must go on without it, and without yielding), and a loaded state that
// the first call catches up with.
TEST(RealtimeSyscalls, ProcessMakesNoSystemCall)
{
    rtProcessor proc;
    proc.start(48000.0);
    workload work(proc);
    report warmUp{};
    {
        rtWatchdog guard("the calls before the fork", std::chrono::seconds(120));
        work.run(1000, false, warmUp);
        work.run(1000, true, warmUp);
        ASSERT_EQ(proc.load(stateImage(25.0f, 75.0f, 50.0f)), Vst3_kResultOk);
        work.run(1000, false, warmUp);
    }
    ASSERT_EQ(warmUp.failedCalls, 0u);
    ASSERT_EQ(proc.load(stateImage(75.0f, 25.0f, 100.0f)), Vst3_kResultOk);

    const outcome child = runUnderStrictSeccomp(
        [&work](report& rep)
        {
            work.run(1000, false, rep);
            work.run(1000, true, rep);
            work.run(1000, false, rep);
        });
    EXPECT_FALSE(child.timedOut) << "a process call never returned";
    EXPECT_NE(child.signal, SIGKILL) << "a process call made a system call";
    ASSERT_TRUE(child.reported);
    EXPECT_TRUE(child.exited && child.exitCode == 0);
    EXPECT_EQ(child.rep.calls, 3000u);
    EXPECT_EQ(child.rep.failedCalls, 0u);
    EXPECT_EQ(child.rep.nonFiniteSamples, 0u);
    EXPECT_EQ(child.rep.callsWithoutFlushModes, 0u);
    proc.stop();
}

} // namespace

#ifdef VD_LV2_MODULE_PATH
#include "lv2_workload.h"

namespace
{

// The LV2 instance's run under strict seccomp: three thousand calls of every kind, after a
// thousand of the same before the fork.
TEST(RealtimeSyscalls, Lv2RunMakesNoSystemCall)
{
    lv2Workload work(48000.0);
    ASSERT_NE(work.plugin.h, nullptr);
    work.runs(1000, [](auto call) { call(); });
    expectRunsMakeNoSystemCall(work);
}

} // namespace
#endif

#ifdef VD_LIVE_CORE
#include "live_workload.h"

namespace
{

// vdlive's process callback under strict seccomp: three thousand periods of every kind, after
// a thousand of the same before the fork.
TEST(RealtimeSyscalls, LiveCycleMakesNoSystemCall)
{
    liveWorkload work(48000.0);
    work.runs(1000, [](auto call) { call(); });
    expectRunsMakeNoSystemCall(work);
}

} // namespace
#endif

#ifdef VD_CLAP_MODULE_PATH
#include "clap_workload.h"

namespace
{

// The CLAP plug-in's process, flush and reset under strict seccomp: three thousand calls of
// every kind, state loads among them, after a thousand of the same before the fork.
TEST(RealtimeSyscalls, ClapProcessMakesNoSystemCall)
{
    clapWorkload work(48000.0);
    ASSERT_NE(work.plugin.p, nullptr);
    work.runs(1000, [](auto call) { call(); });
    expectRunsMakeNoSystemCall(work);
}

} // namespace
#endif
