// vdlive's process callback without a server: the MIDI rules, the bypass crossfade, the ring
// and the settings file, on plain buffers (tests/rt/live_workload.h gives the ports).
#include "binding/jack/live_state.h"
#include "binding/jack/live_text.h"
#include "bits.h"
#include "params/factory_presets.h"
#include "rt/live_workload.h"

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace
{

// A core at 48 kHz at the defaults, fed noise; periods with the events given.
struct liveFixture : ::testing::Test
{
    liveWorkload work{48000.0};

    // Runs one cycle of n frames. The count goes back to zero first, otherwise the events of the
    // last period would be delivered again. Events are stored in the order given, unsorted, which
    // the test of odd events depends on; there must be no more of them than ports.events holds.
    void period(uint32_t n, std::initializer_list<liveEvent> events = {})
    {
        work.ports.count = 0;
        for (const liveEvent& e : events)
        {
            work.ports.events[work.ports.count++] = e;
        }
        liveCycle(&work.core, &kLivePortsIo, &work.ports, n);
    }
    // d is the data index: 0 Drive, 1 Tone, 2 Volume. This is the value the core publishes for
    // display, read after the cycle has returned.
    float value(size_t d) const { return work.core.shownValues[d].load(); }
};

// The channel counts from 0 and must stay below 16, as it is or-ed into the low half of the status
// byte: cc(20, 5, 74, 0) becomes B5 4A 00 with size 3.
liveEvent cc(uint32_t frame, uint8_t channel, uint8_t controller, uint8_t v)
{
    return {frame, {static_cast<uint8_t>(0xB0u | channel), controller, v}, 3};
}

// A program change has two bytes, so the size is 2 and the third byte is filler. It goes out on
// channel 0.
liveEvent program(uint32_t frame, uint8_t number)
{
    return {frame, {0xC0u, number, 0}, 2};
}

TEST(LiveControllerValue, BothEndsExactAndTheMiddleRoundedOnce)
{
    struct Case
    {
        uint32_t v;
        uint32_t bits;
        const char* what;
    };
    // Compared as bits, so that a last-place error or a negative zero shows. The expected values
    // divide in double and narrow once: 64 gives 6400/127, about 50.39. Scaling in float by a
    // rounded 100/127 could end one bit away.
    const Case cases[] = {
        {0, 0x00000000u, "0 gives 0"},
        {127, 0x42c80000u, "127 gives 100 exactly"},
        {64, std::bit_cast<uint32_t>(static_cast<float>(6400.0 / 127.0)), "64: 100*64/127 once"},
        {1, std::bit_cast<uint32_t>(static_cast<float>(100.0 / 127.0)), "1"},
        {126, std::bit_cast<uint32_t>(static_cast<float>(12600.0 / 127.0)), "126"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(std::bit_cast<uint32_t>(liveControllerValue(c.v)), c.bits);
    }
}

TEST_F(liveFixture, DefaultControllersOnEveryChannelMoveTheirParameters)
{
    // Channels 0, 5 and 15 in one period: with no channel chosen, the core must listen to them
    // all. Controllers 1, 74 and 7 belong to Drive, Tone and Volume; 20 belongs to nothing.
    period(256, {cc(10, 0, 1, 127), cc(20, 5, 74, 0), cc(30, 15, 7, 64), cc(40, 0, 20, 90)});
    EXPECT_EQ(value(0), 100.0f);
    EXPECT_EQ(value(1), 0.0f);
    EXPECT_EQ(value(2), liveControllerValue(64));
    EXPECT_EQ(work.core.midiChanges.load(), 3u) << "CC 20 moves nothing";
}

TEST_F(liveFixture, ChannelFilterAndRemappedControllers)
{
    // The stored channel counts from 0, so 3 is what a musician calls channel 4.
    work.core.channel.store(3);
    period(64, {cc(0, 0, 1, 127)});
    // Drive starts at 0, so 0 here means that the message was ignored.
    EXPECT_EQ(value(0), 0.0f) << "channel 1 is not channel 4";
    period(64, {cc(0, 3, 1, 127)});
    EXPECT_EQ(value(0), 100.0f);
}

TEST_F(liveFixture, LearnMovesTheParameterToTheNextController)
{
    // Arms learning for Tone. The next controller is bound to it, reported in learnedController,
    // and learnParam falls back to -1, which means that nothing is being learned.
    work.core.learnParam.store(1);
    period(64, {cc(5, 0, 20, 127)});
    EXPECT_EQ(value(1), 100.0f) << "the learning controller applies at once";
    EXPECT_EQ(work.core.learnedController.load(), 20);
    EXPECT_EQ(work.core.learnParam.load(), -1);
    // Tone stands at 100, so a 0 from its old controller would be seen at once if the old binding
    // were still there.
    period(64, {cc(0, 0, 74, 0)});
    EXPECT_EQ(value(1), 100.0f) << "CC 74 no longer moves Tone";
    period(64, {cc(0, 0, 20, 0)});
    EXPECT_EQ(value(1), 0.0f);
}

TEST_F(liveFixture, ProgramChangesLoadTheFactoryPresetsAndNothingElse)
{
    for (uint8_t p = 0; p < FACTORY_PRESET_COUNT; ++p)
    {
        SCOPED_TRACE(factoryPresets[p].name);
        period(64, {program(3, p)});
        for (size_t d = 0; d < PARAMETER_COUNT; ++d)
        {
            EXPECT_EQ(value(d), factoryPresets[p].values[d]);
        }
    }
    // Programs count from 0, so FACTORY_PRESET_COUNT is the first number without a preset and 127
    // the highest MIDI can send. An unchanged counter shows that both were ignored.
    const uint32_t taken = work.core.programChanges.load();
    period(64, {program(0, static_cast<uint8_t>(FACTORY_PRESET_COUNT)), program(0, 127)});
    EXPECT_EQ(work.core.programChanges.load(), taken) << "no preset beyond the five";
}

// Events that the server should never send (out of order, beyond the period, cut short) are
// taken where processing stands, never read outside the period.
TEST_F(liveFixture, OddEventsApplyWhereProcessingStands)
{
    // Frame 10 comes after frame 50, and frame 500 lies past the 64 of the period; both must still
    // take effect. The last two events are too short for a controller message: were the two-byte
    // one read with its filler 0 as value, Drive would drop from its 100/127 setting to 0.
    period(64, {cc(50, 0, 1, 100), cc(10, 0, 74, 100), cc(500, 0, 7, 100),
                liveEvent{0, {0xB0u, 1, 0}, 2}, liveEvent{0, {0xB0u, 0, 0}, 0}});
    EXPECT_EQ(value(0), liveControllerValue(100));
    EXPECT_EQ(value(1), liveControllerValue(100));
    EXPECT_EQ(value(2), liveControllerValue(100));
}

// Bypass fades to the dry input over 10 ms and back: not at once (that would click), and, fully
// bypassed, the output is the input to the bit.
TEST_F(liveFixture, BypassCrossfadesToTheDryInputAndBack)
{
    const uint32_t fade = 480; // 10 ms at 48 kHz
    // One period without bypass first, so that the fade starts from the full effect.
    period(1024);
    work.core.bypass.store(true);
    period(1024);
    // Starts one frame past the 480 of the fade. Bits are compared because even a mix with a wet
    // share of zero need not return the input unchanged.
    for (uint32_t i = fade + 1; i < 1024; ++i)
    {
        ASSERT_EQ(std::bit_cast<uint32_t>(work.out[i]), std::bit_cast<uint32_t>(work.in[i])) << i;
    }
    // Halfway through the fade the output lies between wet and dry: not the dry input yet.
    uint32_t dry = 0;
    // An immediate switch would make all 240 of these samples equal to the input; fewer than 120
    // may match by chance.
    for (uint32_t i = 0; i < fade / 2; ++i)
    {
        dry += work.out[i] == work.in[i] ? 1u : 0u;
    }
    EXPECT_LT(dry, fade / 4);
    work.core.bypass.store(false);
    period(1024);
    // 1 is the full effect. The exact comparison requires the fade to land on its end value, well
    // within the 1024 frames.
    EXPECT_EQ(work.core.fade, 1.0f);
}

TEST_F(liveFixture, TheRingRefusesWhatItCannotHoldAndLosesNothingElse)
{
    uint32_t sent = 0;
    // No cycle runs during this loop, so nothing is drained and it ends at the first refusal. The
    // values stay within 0 to 99, out of reach of the clamp.
    while (liveSend(&work.core, 0, static_cast<float>(sent % 100)))
    {
        ++sent;
    }
    // Every slot must be usable, with none held back to tell full from empty.
    EXPECT_EQ(sent, LIVE_RING);
    period(16);
    EXPECT_EQ(work.core.appliedMessages.load(), LIVE_RING);
    // One short period drains the whole ring, and the last message sent must be the one that
    // stands, so the order is kept.
    EXPECT_EQ(value(0), static_cast<float>((LIVE_RING - 1) % 100));
    EXPECT_TRUE(liveSend(&work.core, 0, 150.0f));
    period(16);
    EXPECT_EQ(value(0), 100.0f) << "clamped into the range";
}

// The settings file: what comes back, and what a bad file gives.
TEST(LiveState, SavedValuesComeBackAndBadFilesAreKeptAside)
{
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char folder[] = "/tmp/live-state-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // The subfolder does not exist yet: saving has to create it.
    const std::string path = std::string(folder) + "/vd-overdrive/live.state";
    std::string message;
    const float saved[3] = {12.5f, 99.0f, 0.25f};
    ASSERT_TRUE(liveStateSave(path, saved, &message)) << message;
    float back[3] = {};
    EXPECT_EQ(liveStateLoad(path, back, &message), liveStateRead::loaded);
    EXPECT_EQ(std::memcmp(back, saved, sizeof back), 0);

    struct Case
    {
        std::string bytes;
        const char* what;
    };
    // A good file is 12 bytes, three floats. The NaN case has that length, so it can be refused by
    // its content alone. Lengths are given explicitly because the strings contain zero bytes.
    const Case cases[] = {
        {"", "empty"},
        {"abc", "cut short"},
        {std::string(13, '\0'), "one byte more"},
        {std::string("\0\0\xc0\x7f", 4) + std::string(8, '\0'), "a NaN"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the load. The file is created anew for each case, as the load before moved it
        // away.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        float values[3] = {1.0f, 2.0f, 3.0f};
        // Cleared so that the "kept as" of an earlier case cannot satisfy the check below.
        message.clear();
        EXPECT_EQ(liveStateLoad(path, values, &message), liveStateRead::bad);
        EXPECT_EQ(values[0], 1.0f) << "values untouched";
        EXPECT_NE(message.find("kept as"), std::string::npos) << message;
        EXPECT_NE(access(path.c_str(), F_OK), 0) << "the bad file was moved aside";
    }
    float values[3] = {};
    // The last bad file has been moved aside, so a missing file must be told apart from a bad one.
    EXPECT_EQ(liveStateLoad(path, values, &message), liveStateRead::absent);
    std::filesystem::remove_all(folder);
}

TEST(LiveText, NamesAndTypedValues)
{
    // Names match in any case but must be complete; PARAMETER_COUNT is the answer for no match.
    // Typed values may carry the unit, and are clamped: 250 becomes 100.
    EXPECT_EQ(liveParameterByName("drive"), 0u);
    EXPECT_EQ(liveParameterByName("TONE"), 1u);
    EXPECT_EQ(liveParameterByName("Vol"), PARAMETER_COUNT);
    float v = 0.0f;
    EXPECT_TRUE(liveParseValue(2, "42.5 %", &v));
    EXPECT_EQ(v, 42.5f);
    EXPECT_TRUE(liveParseValue(2, "250", &v));
    EXPECT_EQ(v, 100.0f);
    EXPECT_FALSE(liveParseValue(2, "loud", &v));
    EXPECT_EQ(liveValueText(50.0f), "50.00 %");
}

} // namespace
