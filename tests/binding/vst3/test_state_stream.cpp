// The whole-stream reader and the 12-byte state image.
#include "binding/vst3/host_objects.h"
#include "binding/vst3/state_stream.h"

#include <bit>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <numeric>

namespace
{

// The bytes count up from 1, so the 100 used below are 1 to 100 with no repeats, and a read from
// the wrong offset cannot match by chance.
std::vector<uint8_t> sequence(size_t n)
{
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), uint8_t{1});
    return v;
}

} // namespace

TEST(StateRead, ReadsTheWholeStreamFromItsStart)
{
    // The last start, 100, is the end of the stream, where a reader that trusted the current
    // position would find nothing.
    for (int64_t start : {0, 5, 12, 100})
    {
        SCOPED_TRACE(start);
        hostStream s(sequence(100));
        s.pos = start;
        stateBuffer b{};
        ASSERT_TRUE(stateRead(s.stream(), 100, &b));
        ASSERT_EQ(b.length, 100);
        ASSERT_NE(b.data, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + 100), s.data);
        // The order is the same for every start: seek to the end (mode 2), tell for the length,
        // seek to the start (mode 0), then one read of all 100 bytes.
        EXPECT_EQ(s.calls, (std::vector<char>{'s', 't', 's', 'r'}));
        EXPECT_EQ(s.seekModes, (std::vector<int32_t>{2, 0}));
        EXPECT_EQ(s.readRequests, (std::vector<int32_t>{100}));
        stateBufferRelease(&b);
        EXPECT_EQ(b.data, nullptr);
    }
}

TEST(StateRead, AnEmptyStreamGivesNoBuffer)
{
    hostStream s;
    // Both fields start with junk, so the checks below show that a successful read of nothing
    // overwrites them.
    stateBuffer b{reinterpret_cast<uint8_t*>(&s), 99};
    ASSERT_TRUE(stateRead(s.stream(), 12, &b));
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.length, 0);
    EXPECT_TRUE(s.readRequests.empty());
}

TEST(StateRead, TheCountDecidesNotTheResultCode)
{
    hostStream s(sequence(12));
    s.readResult = Vst3_kResultFalse;
    stateBuffer b{};
    ASSERT_TRUE(stateRead(s.stream(), 12, &b));
    EXPECT_EQ(b.length, 12);
    stateBufferRelease(&b);
}

TEST(StateRead, Failures)
{
    struct Case
    {
        const char* what;
        void (*setUp)(hostStream&);
    };
    const Case cases[] = {
        {"seek to the end fails", [](hostStream& s) { s.failSeek[2] = true; }},
        {"tell fails", [](hostStream& s) { s.failTell = true; }},
        {"seek to the start fails", [](hostStream& s) { s.failSeek[0] = true; }},
        {"a short read", [](hostStream& s) { s.readLimit = 11; }},
        {"a read of nothing", [](hostStream& s) { s.readLimit = 0; }},
        {"a read that reports no count", [](hostStream& s) { s.omitReadCount = true; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        hostStream s(sequence(12));
        c.setUp(s);
        stateBuffer b{};
        EXPECT_FALSE(stateRead(s.stream(), 12, &b));
        // The bound is 1, not an exact count, because a failed seek or tell ends the load before
        // any read, while the last three cases fail on their one read.
        EXPECT_LE(s.readRequests.size(), 1u) << "no retry after a short read";
    }
}

// A stream whose length is not the one asked for is refused before a byte is read (and before
// anything is allocated, which tests/rt counts): whether it is a byte off or reports
// gigabytes. Lengths of 0 or less are no refusal here: they give no buffer, which the image
// decoder then refuses.
TEST(StateRead, AnotherLengthIsRefusedBeforeAnyRead)
{
    struct Case
    {
        int64_t reported;
        bool ok;
        const char* what;
    };
    const Case cases[] = {
        {11, false, "one byte short"},
        {13, false, "one byte over"},
        {int64_t{3} << 30, false, "3 GiB"},
        {int64_t{1} << 40, false, "1 TiB"},
        {std::numeric_limits<int64_t>::max() - 12, false, "the largest length"},
        {12, true, "the length asked for"},
        {0, true, "empty"},
        {-5, true, "negative"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        hostStream s(sequence(12));
        // The stream really holds 12 bytes, so the delta is how far the reported end is moved: 11
        // gives -1, 0 gives -12 and -5 gives -17.
        s.endDelta = c.reported - 12;
        s.seekBeforeStart = c.reported < 0;
        stateBuffer b{};
        EXPECT_EQ(stateRead(s.stream(), 12, &b), c.ok);
        if (c.reported != 12)
        {
            EXPECT_TRUE(s.readRequests.empty());
            EXPECT_EQ(b.data, nullptr);
        }
        // Every row but the one of 12 bytes gets here with a null pointer, so release has to
        // accept a buffer that was never filled.
        stateBufferRelease(&b);
    }
}

TEST(StateImage, DecodeTakesExactlyTwelveBytesWithoutNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        std::vector<float> values;
        size_t bytes;
        bool ok;
        const char* what;
    };
    const Case cases[] = {
        {{0.0f, 50.0f, 100.0f}, 12, true, "the defaults"},
        {{inf, -inf, 150.0f}, 12, true, "infinities and out-of-range values are decoded"},
        {{nan, 1.0f, 2.0f}, 12, false, "NaN first"},
        {{1.0f, nan, 2.0f}, 12, false, "NaN second"},
        {{1.0f, 2.0f, -nan}, 12, false, "negative NaN third"},
        {{1.0f, 2.0f, 3.0f}, 11, false, "11 bytes"},
        {{1.0f, 2.0f, 3.0f, 4.0f}, 13, false, "13 bytes"},
        {{}, 0, false, "nothing"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(c.values.size() * sizeof(float));
        if (!bytes.empty())
        {
            std::memcpy(bytes.data(), c.values.data(), bytes.size());
        }
        // This sets the length under test: three floats cut to 11 bytes, or four floats, 16 bytes,
        // cut to 13. Neither row holds a NaN, so only the length can refuse them.
        bytes.resize(c.bytes);
        const stateBuffer b{bytes.empty() ? nullptr : bytes.data(), static_cast<int64_t>(c.bytes)};
        // The -7 fill shows that a refused decode writes nothing, even when the NaN comes third
        // and the first two values are good.
        float out[3] = {-7.0f, -7.0f, -7.0f};
        EXPECT_EQ(stateImageDecode(&b, out), c.ok);
        for (size_t i = 0; i < 3; ++i)
        {
            // The row's value is read only when ok is true, which keeps the empty row from being
            // indexed.
            EXPECT_EQ(std::bit_cast<uint32_t>(out[i]),
                      std::bit_cast<uint32_t>(c.ok ? c.values[i] : -7.0f));
        }
    }
}

TEST(StateImage, EncodeIsThreeLittleEndianFloats)
{
    const float values[3] = {0.0f, 50.0f, 100.0f};
    uint8_t image[STATE_IMAGE_SIZE];
    // Eight of the expected bytes are zero, so the fill catches an encoder that leaves them
    // unwritten.
    std::memset(image, 0xEE, sizeof image);
    stateImageEncode(values, image);
    // As a float, 50 is 0x42480000 and 100 is 0x42C80000; with the low byte first they become 00
    // 00 48 42 and 00 00 c8 42.
    const uint8_t expected[STATE_IMAGE_SIZE] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0x48, 0x42, 0x00, 0x00, 0xc8, 0x42};
    EXPECT_EQ(std::memcmp(image, expected, sizeof image), 0);
}
