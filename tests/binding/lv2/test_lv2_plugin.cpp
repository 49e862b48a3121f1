// The LV2 instance through its descriptor: the lifecycle, the control ports' rules and every
// kind of bad input, each against the engine library driven as the plug-in must drive it, or
// against a second instance.
#include "binding/lv2/lv2_host.h"
#include "binding/vst3/host_module.h" // noise, kUnwritten, EXPECT_SAME_SAMPLES, referenceEngine

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Drives LV2 instances through connecting, activating and running, and compares their output with
// a reference engine given the same settings, or with a second instance held at known good ones.
// An input is fed in chunks with the audio ports moved along before each run, and the expected
// samples come from an engine set up before its reset. The order of calls matters: values present
// at the first run must sound from the first sample, later ones must glide. The refusal tests hand
// host features to instantiate; their callbacks record into two globals, one reset for each rate
// and one that keeps its URIs.
constexpr double kRate = 48000.0;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Runs `p` over `in` in runs of `length`, out of place; the output.
std::vector<float> runAll(lv2Instance1& p, const std::vector<float>& in, size_t length = 64)
{
    // Prefilled with a marker, so that a sample the instance fails to write shows up in the
    // comparison.
    std::vector<float> out(in.size(), kUnwritten);
    // The last run takes what is left: 1000 samples in runs of 64 are 15 full runs and one of 40.
    // A length of 0 would never end the loop.
    for (size_t pos = 0; pos < in.size(); pos += length)
    {
        // A run starts at the address the port holds, so both ports move on with pos. They still
        // point into the last chunk afterwards, and a caller that runs the instance itself must
        // connect them again first.
        p.connectAudio(in.data() + pos, out.data() + pos);
        p.run(static_cast<uint32_t>(std::min(length, in.size() - pos)));
    }
    return out;
}

// The engine library set up on these values before its reset: what the first run must give.
std::vector<float>
referenceFrom(float drive, float tone, float volume, const std::vector<float>& in)
{
    // Setting the values before activate makes the engine reset onto them; set after it, they
    // would be reached by a glide and the first samples would differ.
    referenceEngine ref;
    ref.set(0, drive);
    ref.set(1, tone);
    ref.set(2, volume);
    ref.activate(static_cast<float>(kRate));
    return ref.process(in);
}

TEST(Lv2Descriptor, OnePluginUnderTheVendorsUri)
{
    const LV2_Descriptor* d = sharedLv2Module().descriptor(0);
    ASSERT_NE(d, nullptr) << sharedLv2Module().error;
    EXPECT_STREQ(d->URI, kLv2Uri);
    // A host counts the index up until it gets null, so null at index 1 is what ends the list
    // after one plug-in.
    EXPECT_EQ(sharedLv2Module().descriptor(1), nullptr);
    EXPECT_EQ(sharedLv2Module().descriptor(UINT32_MAX), nullptr);
    // An extension that is not offered has to be answered with null; a host would take any other
    // pointer for the interface and call into it.
    EXPECT_EQ(d->extension_data("http://lv2plug.in/ns/ext/state#interface"), nullptr);
}

// The three values all differ from the defaults 0, 50 and 100, so an instance that glided from the
// defaults to them would miss the reference in its first samples.
TEST(Lv2Lifecycle, SettingsAreInForceFromTheFirstSample)
{
    const std::vector<float> in = noise(1000, 3);
    lv2Instance1 p(kRate);
    ASSERT_NE(p.h, nullptr);
    p.connectControls();
    p.set(80.0f, 30.0f, 70.0f);
    p.activate();
    EXPECT_SAME_SAMPLES(runAll(p, in), referenceFrom(80.0f, 30.0f, 70.0f, in));
}

TEST(Lv2Lifecycle, LaterChangesGlideAsTheEngineDoes)
{
    const std::vector<float> in = noise(512, 4);
    const std::vector<float> first(in.begin(), in.begin() + 256);
    const std::vector<float> second(in.begin() + 256, in.end());
    lv2Instance1 p(kRate);
    ASSERT_NE(p.h, nullptr);
    p.connectControls();
    // Nothing has been set yet, and the reference below is not set either: the first 256 samples
    // rest on both sides having the same defaults.
    p.activate();
    std::vector<float> out(in.size(), kUnwritten);
    p.connectAudio(in.data(), out.data());
    p.run(256);
    p.set(100.0f, 10.0f, 50.0f);
    p.connectAudio(in.data() + 256, out.data() + 256);
    p.run(256);

    // The reference gets its new values at the same sample, 256, and after its reset, so it glides
    // from the defaults. An instance that jumped or reset itself on a change would differ from
    // there on.
    referenceEngine ref;
    ref.activate(static_cast<float>(kRate));
    std::vector<float> expected = ref.process(first);
    ref.set(0, 100.0f);
    ref.set(1, 10.0f);
    ref.set(2, 50.0f);
    const std::vector<float> rest = ref.process(second);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_SAME_SAMPLES(out, expected);
}

TEST(Lv2Lifecycle, ActivationResetsTheSignalAndKeepsTheSettings)
{
    const std::vector<float> in = noise(700, 5);
    lv2Instance1 p(kRate);
    ASSERT_NE(p.h, nullptr);
    p.connectControls();
    p.set(90.0f, 70.0f, 60.0f);
    p.activate();
    // Other noise, 333 samples of it, leaves a signal in the engine. If the second activation did
    // not clear it, the output would not match a fresh reference.
    runAll(p, noise(333, 9));
    p.d->deactivate(p.h);
    p.activate();
    // The controls are not set again after the reactivation, so the values must have survived it.
    // Runs of 17 split the 700 samples into 41 full runs and one of 3.
    EXPECT_SAME_SAMPLES(runAll(p, in, 17), referenceFrom(90.0f, 70.0f, 60.0f, in));
}

// No activate call at all: a new instance must already be in the state a reset gives, and its
// first run must still take the control values without a glide.
TEST(Lv2Lifecycle, RunBeforeActivateStartsFromSilence)
{
    const std::vector<float> in = noise(300, 6);
    lv2Instance1 p(kRate);
    ASSERT_NE(p.h, nullptr);
    p.connectControls();
    p.set(20.0f, 80.0f, 90.0f);
    EXPECT_SAME_SAMPLES(runAll(p, in), referenceFrom(20.0f, 80.0f, 90.0f, in));
}

TEST(Lv2Lifecycle, RunOfNoSamplesWritesNothingAndTakesTheSettings)
{
    const std::vector<float> in = noise(256, 8);
    lv2Instance1 p(kRate);
    ASSERT_NE(p.h, nullptr);
    p.connectControls();
    p.set(70.0f, 20.0f, 100.0f);
    p.activate();
    std::vector<float> out(in.size(), kUnwritten);
    p.connectAudio(in.data(), out.data());
    // If this empty run counted as the first one but skipped the controls, the next run would
    // glide from the defaults instead of starting at 70, 20 and 100.
    p.run(0);
    EXPECT_EQ(out, std::vector<float>(in.size(), kUnwritten));
    EXPECT_SAME_SAMPLES(runAll(p, in), referenceFrom(70.0f, 20.0f, 100.0f, in));
}

TEST(Lv2Lifecycle, LongRunsAndOddLengthsGiveTheSameAsOneRun)
{
    const std::vector<float> in = noise(20000, 10);
    // The reference handles all 20000 samples in one call, so anything that depends on where a run
    // ends shows here. The lengths include 1, both neighbours of 16, and 8191, which gives two
    // full runs and one of 3618.
    for (size_t length : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{8191}, in.size()})
    {
        SCOPED_TRACE(length);
        lv2Instance1 p(kRate);
        ASSERT_NE(p.h, nullptr);
        p.connectControls();
        p.activate();
        EXPECT_SAME_SAMPLES(runAll(p, in, length), referenceFrom(0.0f, 50.0f, 100.0f, in));
    }
}

// The control ports are never connected here, so the instance must cope with ports that have no
// address and sound as it does at 0, 50 and 100.
TEST(Lv2Controls, UnconnectedControlsKeepTheDefaults)
{
    const std::vector<float> in = noise(400, 11);
    lv2Instance1 p(kRate);
    ASSERT_NE(p.h, nullptr);
    p.activate();
    EXPECT_SAME_SAMPLES(runAll(p, in), referenceFrom(0.0f, 50.0f, 100.0f, in));
}

// Values outside 0..100 are clamped; a NaN or an infinity is not taken and the last good value
// stays, so the instance sounds as one held at that value.
TEST(Lv2Controls, OutOfRangeIsClampedAndNonFiniteKeepsTheLastGoodValue)
{
    const std::vector<float> in = noise(1024, 12);
    struct row
    {
        float drive, tone, volume;             // given in the second half
        float keptDrive, keptTone, keptVolume; // what the instance must sound like
    };
    // In the first row 150 becomes 100, -20 becomes 0 and 1e30 becomes 100. In the last row the
    // tone of 55 is taken while drive and volume stay at 40 and 80: one bad port must not hold
    // back a good one.
    const row rows[] = {
        {150.0f, -20.0f, 1e30f, 100.0f, 0.0f, 100.0f},
        {-1e30f, 100.5f, -0.5f, 0.0f, 100.0f, 0.0f},
        {kNan, kInf, -kInf, 40.0f, 60.0f, 80.0f},
        {kNan, 55.0f, kNan, 40.0f, 55.0f, 80.0f},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(std::to_string(r.drive) + " " + std::to_string(r.tone) + " " +
                     std::to_string(r.volume));
        // The first instance gets the raw values, the second the ones they should amount to. Both
        // start from 40, 60 and 80, not the defaults, so falling back to a default instead of the
        // last good value would be noticed.
        lv2Instance1 p(kRate);
        lv2Instance1 q(kRate);
        ASSERT_NE(p.h, nullptr);
        ASSERT_NE(q.h, nullptr);
        p.connectControls();
        q.connectControls();
        p.set(40.0f, 60.0f, 80.0f);
        q.set(40.0f, 60.0f, 80.0f);
        p.activate();
        q.activate();
        const std::vector<float> half(in.begin(), in.begin() + 512);
        const std::vector<float> rest(in.begin() + 512, in.end());
        EXPECT_SAME_SAMPLES(runAll(p, half), runAll(q, half));
        p.set(r.drive, r.tone, r.volume);
        q.set(r.keptDrive, r.keptTone, r.keptVolume);
        // The second half is eight runs of 64 with the same values on the ports, so a kept value
        // has to hold over repeated bad readings, not just the first.
        const std::vector<float> got = runAll(p, rest);
        EXPECT_SAME_SAMPLES(got, runAll(q, rest));
        // Needed beside the comparison, which by itself does not say that the samples both
        // instances agree on are finite.
        for (float y : got)
        {
            ASSERT_TRUE(std::isfinite(y));
        }
    }
}

TEST(Lv2Ports, IndexOutOfRangeChangesNothing)
{
    const std::vector<float> in = noise(256, 13);
    lv2Instance1 p(kRate);
    ASSERT_NE(p.h, nullptr);
    p.connectControls();
    p.set(30.0f, 30.0f, 30.0f);
    // 100 is a valid setting but not the 30 in use, so an index that ended up on a control port
    // would change the sound; the check at the end shows that nothing wrote through it.
    float decoy[512];
    std::fill(std::begin(decoy), std::end(decoy), 100.0f);
    // Two audio ports and three controls make five, so 5 is the first index past the end; the
    // largest value catches index arithmetic that wraps.
    for (uint32_t port : {5u, 6u, 1000u, UINT32_MAX})
    {
        p.connect(port, decoy);
    }
    p.activate();
    EXPECT_SAME_SAMPLES(runAll(p, in), referenceFrom(30.0f, 30.0f, 30.0f, in));
    for (float x : decoy)
    {
        ASSERT_EQ(x, 100.0f);
    }
}

// No input: the output gets zeros. No output: nothing is read or written. Either way the engine
// does not advance, so what follows is what a run without the gap gives.
TEST(Lv2Ports, MissingAudioPortsLeaveTheEngineWhereItWas)
{
    const std::vector<float> in = noise(512, 14);
    const std::vector<float> expected = referenceFrom(0.0f, 50.0f, 100.0f, in);
    // 0 leaves out the output, 1 the input and 2 both.
    for (int missing : {0, 1, 2})
    {
        SCOPED_TRACE(missing);
        lv2Instance1 p(kRate);
        ASSERT_NE(p.h, nullptr);
        p.connectControls();
        p.activate();
        std::vector<float> out(in.size(), kUnwritten);
        p.connectAudio(in.data(), out.data());
        p.run(256);
        std::vector<float> gap(128, kUnwritten);
        // For case 2 this call still connects both ports; the one below then replaces them with
        // null, which also shows that a connected port can be taken away again.
        p.connectAudio(missing == 1 ? nullptr : in.data(), missing == 0 ? nullptr : gap.data());
        if (missing == 2)
        {
            p.connectAudio(nullptr, nullptr);
        }
        p.run(128);
        if (missing == 1)
        {
            EXPECT_EQ(gap, std::vector<float>(128, 0.0f));
        }
        else
        {
            EXPECT_EQ(gap, std::vector<float>(128, kUnwritten));
        }
        // The input goes on at sample 256 as if the 128 samples between had not been. Had the
        // engine processed them, even as silence, the second half would differ from the unbroken
        // reference.
        p.connectAudio(in.data() + 256, out.data() + 256);
        p.run(256);
        EXPECT_SAME_SAMPLES(out, expected);
    }
}

TEST(Lv2Ports, InPlaceGivesTheSameAsSeparateBuffers)
{
    const std::vector<float> in = noise(1000, 15);
    lv2Instance1 p(kRate);
    ASSERT_NE(p.h, nullptr);
    p.connectControls();
    p.set(75.0f, 45.0f, 95.0f);
    p.activate();
    // The run overwrites its own input, so the untouched original is kept for the reference.
    std::vector<float> buffer = in;
    p.connectAudio(buffer.data(), buffer.data());
    p.run(static_cast<uint32_t>(buffer.size()));
    EXPECT_SAME_SAMPLES(buffer, referenceFrom(75.0f, 45.0f, 95.0f, in));
}

// ---- refused rates and the host's log

struct testLog
{
    std::string text;
    // The type of the latest message; 0 is no valid URID, so it cannot pass for a mapped one.
    LV2_URID type = 0;
    int calls = 0;
};
// Global because the callbacks are registered with a null handle. Assign a fresh value before each
// check, or text and calls add up over the rates.
testLog theLog;

// The attribute lets the compiler check the arguments from the fourth on against the format in the
// third.
__attribute__((format(printf, 3, 4))) int
testLogPrintf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, ...)
{
    (void)handle;
    char line[512];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    theLog.text += line;
    theLog.type = type;
    ++theLog.calls;
    // The length the whole message would have, even when the buffer cut it to 511 characters.
    return n;
}

// The 0 says that the arguments come as a va_list and cannot be checked against the format. Ending
// that list is left to the caller.
__attribute__((format(printf, 3, 0))) int
testLogVprintf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, va_list args)
{
    (void)handle;
    char line[512];
    const int n = std::vsnprintf(line, sizeof line, fmt, args);
    theLog.text += line;
    theLog.type = type;
    ++theLog.calls;
    return n;
}

// The URIs seen so far, in order; an entry's position plus one is its URID, because LV2 keeps 0
// for "none". It is never cleared, so a URI keeps its number for the whole process.
std::vector<std::string> mapped;
LV2_URID testMap(LV2_URID_Map_Handle handle, const char* uri)
{
    (void)handle;
    for (size_t i = 0; i < mapped.size(); ++i)
    {
        if (mapped[i] == uri)
        {
            return static_cast<LV2_URID>(i + 1);
        }
    }
    mapped.emplace_back(uri);
    return static_cast<LV2_URID>(mapped.size());
}

// What instantiate prints on stderr, captured through a temporary file.
template <typename F> std::string stderrOf(F body)
{
    // Text already buffered must go to the real stderr before descriptor 2 is redirected, or it
    // would count as printed by the body.
    std::fflush(stderr);
    char path[] = "/tmp/vd_lv2_stderr_XXXXXX";
    const int fd = mkstemp(path);
    const int saved = dup(2);
    dup2(fd, 2);
    body();
    // Flushed again before the restore, so that what the body printed ends up in the file and not
    // on the real stderr.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    char buf[256];
    // The duplicated descriptor shares its file position with fd, so after the writes fd stands at
    // the end and has to be rewound.
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
    {
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    unlink(path);
    return text;
}

TEST(Lv2Instantiate, RefusesRatesTheEngineDoesNotTakeAndSaysSoOnlyThroughTheLog)
{
    LV2_Log_Log log{nullptr, testLogPrintf, testLogVprintf};
    LV2_URID_Map map{nullptr, testMap};
    const LV2_Feature logFeature{LV2_LOG__log, &log};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    // A feature without a URI, placed first in the list: the search must step over it without
    // comparing the null string, and still find the two behind it.
    const LV2_Feature odd{nullptr, nullptr};
    const LV2_Feature* withLog[] = {&odd, &mapFeature, &logFeature, nullptr};
    // With the log but no URID map the message type cannot be mapped, so the refusal has to stay
    // silent.
    const LV2_Feature* logOnly[] = {&logFeature, nullptr};

    // 159.99 and 1.5e8 lie outside the accepted ends 160 and 1e8 tested below. As a float, 1e300
    // becomes infinite and 4.9e-324 becomes zero, and NaN fails every ordered comparison.
    const double refused[] = {0.0,
                              -0.0,
                              -48000.0,
                              1.0,
                              159.99,
                              1.5e8,
                              1e300,
                              -1e300,
                              std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(),
                              4.9e-324};
    for (double rate : refused)
    {
        SCOPED_TRACE(rate);
        theLog = testLog{};
        const std::string printed = stderrOf(
            [&]
            {
                lv2Instance1 none(rate);
                EXPECT_EQ(none.h, nullptr);
                lv2Instance1 silent(rate, logOnly);
                EXPECT_EQ(silent.h, nullptr);
            });
        EXPECT_EQ(printed, "");
        EXPECT_EQ(theLog.calls, 0);

        lv2Instance1 logged(rate, withLog);
        EXPECT_EQ(logged.h, nullptr);
        EXPECT_EQ(theLog.calls, 1);
        // Mapping the URI again returns the number it already has. If the plug-in had never mapped
        // it, it would get a new number here and the comparison would fail.
        EXPECT_EQ(theLog.type, testMap(nullptr, LV2_LOG__Error));
        EXPECT_NE(theLog.text.find("sample rate"), std::string::npos) << theLog.text;
    }
    // Both ends of the accepted range are included. 1234.5678 has no exact float, so the instance
    // must round the host's double just as the cast for the reference does.
    for (double rate :
         {160.0, 1234.5678, 5010.0, 8000.0, 22050.0, 44100.0, 192000.0, 768000.0, 1e8})
    {
        SCOPED_TRACE(rate);
        theLog = testLog{};
        lv2Instance1 p(rate, withLog);
        ASSERT_NE(p.h, nullptr);
        EXPECT_EQ(theLog.calls, 0);
        const std::vector<float> in = noise(300, 16);
        p.activate();
        referenceEngine ref;
        ref.activate(static_cast<float>(rate));
        EXPECT_SAME_SAMPLES(runAll(p, in), ref.process(in));
    }
}

// A non-finite or overflowing input sample: the output stays finite (the engine's own rule;
// test_lv2_identity.cpp shows the VST 3 module gives the same bits for such input).
TEST(Lv2Input, BadSamplesGiveFiniteOutput)
{
    std::vector<float> in = noise(2048, 17);
    // The two infinities stand side by side with opposite signs because their sum is NaN, and 1e30
    // overflows a float when squared.
    in[10] = kNan;
    in[300] = kInf;
    in[301] = -kInf;
    in[700] = 1e30f;
    in[701] = -3e38f;
    in[1200] = std::numeric_limits<float>::denorm_min();
    lv2Instance1 p(kRate);
    ASSERT_NE(p.h, nullptr);
    p.connectControls();
    p.set(100.0f, 100.0f, 100.0f);
    p.activate();
    const std::vector<float> out = runAll(p, in);
    for (size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(out[i])) << "sample " << i;
    }
    // The end of the block, long after the bad samples, carries the signal again.
    float peak = 0.0f;
    for (size_t i = out.size() - 256; i < out.size(); ++i)
    {
        peak = std::max(peak, std::fabs(out[i]));
    }
    // Without this, an engine that fell silent for good after the first bad sample would pass the
    // finite check.
    EXPECT_GT(peak, 0.01f);
}

} // namespace
