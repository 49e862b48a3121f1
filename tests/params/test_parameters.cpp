// The parameter table and its value mappings.
#include "params/parameters.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace
{

// Comparing bit patterns instead of doubles lets a NaN match itself and keeps -0.0 apart from 0.0;
// EXPECT_EQ on the doubles themselves would fail the first and accept the second.
uint64_t bitsOf(double x)
{
    return std::bit_cast<uint64_t>(x);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(ParameterTable, WhatTheHostIsTold)
{
    struct Row
    {
        uint32_t id;
        const char16_t* title;
        double defaultNormalized;
    };
    // Listed in parameter index order, because the loop below pairs rows[i] with
    // parameterDescriptions[i]. The loop is bounded by PARAMETER_COUNT, so each parameter in the
    // table needs a row here.
    const Row rows[] = {
        {0x74888aca, u"Drive", 0.0},
        {0x4c2d6af2, u"Tone", 0.5},
        {0x06dc463a, u"Volume", 1.0},
    };
    for (size_t i = 0; i < PARAMETER_COUNT; ++i)
    {
        const parameterDescription& p = parameterDescriptions[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.id, rows[i].id);
        // Wrapping in std::u16string compares the characters; two bare char16_t pointers would be
        // compared by address.
        EXPECT_EQ(std::u16string(p.title), rows[i].title);
        EXPECT_EQ(std::u16string(p.shortTitle), rows[i].title);
        EXPECT_EQ(std::u16string(p.units), u"%");
        EXPECT_EQ(p.defaultNormalized, rows[i].defaultNormalized);
        EXPECT_TRUE(p.automatable);
    }
}

TEST(ParameterTable, DataRecordsAndTheirInvariants)
{
    // Plain values, in index order: with the range 0 to 100 they correspond to the normalized
    // defaults 0.0, 0.5 and 1.0 of the test above.
    const double defaults[] = {0.0, 50.0, 100.0};
    for (size_t d = 0; d < PARAMETER_COUNT; ++d)
    {
        SCOPED_TRACE(d);
        const parameterData& r = parameterInData[d];
        EXPECT_EQ(r.index, d);
        EXPECT_EQ(r.min, 0.0);
        EXPECT_EQ(r.max, 100.0);
        EXPECT_EQ(r.def, defaults[d]);
        EXPECT_EQ(r.flags, 0u);
        EXPECT_EQ(r.logRange, 0.0);
        EXPECT_EQ(parameterInfoToDataIndex[d], d);
        // The default the host is told is the normalized form of the plain default.
        const size_t position = r.index;
        // Ties the two tables together: for Tone, the plain default 50 in the range 0 to 100 must
        // give exactly the 0.5 in its description. Changing a default in one table alone fails
        // here.
        EXPECT_EQ(parameterDescriptions[position].defaultNormalized,
                  parameterNormalizedFromPlain(&r, r.def));
        // Compares addresses, so the lookup has to return the table's own record and not an equal
        // copy.
        EXPECT_EQ(parameterRecordAt(position), &r);
    }
}

TEST(ParameterTable, FindById)
{
    struct Case
    {
        uint32_t id;
        size_t position;
    };
    // Besides the three real ids, the misses include 0x74888acb, one above Drive's id, and two
    // values with the top bit set, which would turn negative if ids were handled as signed.
    const Case cases[] = {
        {0x74888aca, 0},
        {0x4c2d6af2, 1},
        {0x06dc463a, 2},
        {0, PARAMETER_NOT_FOUND},
        {1, PARAMETER_NOT_FOUND},
        {0x74888acb, PARAMETER_NOT_FOUND},
        {0xFFFFFFFF, PARAMETER_NOT_FOUND},
        {0x80000000, PARAMETER_NOT_FOUND},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(parameterFind(c.id), c.position) << std::hex << c.id;
    }
}

// The bare mappings neither clamp nor round.
TEST(ParameterMapping, LinearBothWays)
{
    // Tone's range is 0 to 100, so a normalized n maps to 100 x n, and values outside 0 to 1 carry
    // on along the same line: 1.25 gives 125.
    const parameterData* tone = &parameterInData[1];
    struct Case
    {
        double normalized;
        double plain;
    };
    const Case cases[] = {
        {0.0, 0.0},    {0.5, 50.0},
        {1.0, 100.0},  {1.25, 125.0},
        {-0.1, -10.0}, {0.29, 28.999999999999996}, // 0.29 as a double lies just below it
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.normalized);
        // Compared bit for bit, so a mapping that tidied 28.999999999999996 up to 29 would fail.
        EXPECT_EQ(bitsOf(parameterPlainFromNormalized(tone, c.normalized)), bitsOf(c.plain));
    }
    EXPECT_EQ(parameterNormalizedFromPlain(tone, -10.0), -0.1);
    EXPECT_EQ(parameterNormalizedFromPlain(tone, 125.0), 1.25);
    EXPECT_EQ(parameterNormalizedFromPlain(tone, 50.0), 0.5);
}

TEST(ParameterMapping, Logarithmic)
{
    // The last field is the natural log of max / min, here ln(100 / 1). Halfway is therefore 1 x
    // e^(0.5 x ln 100) = 10, the geometric middle of the range, not 50.5.
    const parameterData log = {0, 1.0, 100.0, 10.0, PARAMETER_FLAG_LOG, std::log(100.0)};
    // EXPECT_DOUBLE_EQ allows a few units in the last place, since exp and log results are
    // rounded.
    EXPECT_DOUBLE_EQ(parameterPlainFromNormalized(&log, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(parameterPlainFromNormalized(&log, 0.5), 10.0);
    EXPECT_DOUBLE_EQ(parameterPlainFromNormalized(&log, 1.0), 100.0);
    EXPECT_DOUBLE_EQ(parameterNormalizedFromPlain(&log, 10.0), 0.5);
    // ln 1000 / ln 100 = 3 / 2, so a plain value above the maximum comes out above 1.
    EXPECT_DOUBLE_EQ(parameterNormalizedFromPlain(&log, 1000.0), 1.5) << "no clamping";
}

// Snap and clamp for each flag bit, on records made for the purpose (the table's own three
// parameters set none).
TEST(ParameterMapping, SnapAndClamp)
{
    const parameterData plain = {0, 0.0, 100.0, 0.0, 0u, 0.0};
    const parameterData toggle1 = {0, 0.0, 1.0, 0.0, PARAMETER_FLAG_TWO_STATE, 0.0};
    const parameterData toggle2 = {0, 0.0, 1.0, 0.0, PARAMETER_FLAG_TWO_STATE_ALT, 0.0};
    const parameterData toggleInt = {
        0, 0.0, 1.0, 0.0, PARAMETER_FLAG_TWO_STATE | PARAMETER_FLAG_INTEGER, 0.0};
    // The range reaches below zero so that rounding of negative halves can be told apart from
    // rounding up: -2.5 must give -3, not -2.
    const parameterData integer = {0, -10.0, 10.0, 0.0, PARAMETER_FLAG_INTEGER, 0.0};
    struct Case
    {
        const parameterData* record;
        double in;
        double out;
        const char* what;
    };
    // Where an integer row leaves the range, the result is the range end: -11.6 rounds to -12 and
    // is then held at -10. NaN depends on the flags: it fails every ordered comparison, so it is
    // off for a two-state record but comes through unchanged where no bit is set.
    const Case cases[] = {
        {&plain, 12.3, 12.3, "no bit: unchanged inside the range"},
        {&plain, 150.0, 100.0, "above the range"},
        {&plain, -5.0, 0.0, "below the range"},
        {&plain, kInf, 100.0, "+inf"},
        {&plain, -kInf, 0.0, "-inf"},
        {&plain, -0.0, -0.0, "-0 passes"},
        {&plain, kNaN, kNaN, "NaN passes the clamp"},
        {&toggle1, 0.5, 1.0, "two-state: 0.5 is on"},
        {&toggle1, 0.4999, 0.0, "two-state: below 0.5 is off"},
        {&toggle1, kNaN, 0.0, "two-state: NaN is off"},
        {&toggle1, 7.0, 1.0, "two-state: 7 is on"},
        {&toggle2, 0.5, 1.0, "the other two-state bit"},
        {&toggle2, 0.4999, 0.0, "the other two-state bit, off"},
        {&toggleInt, 0.6, 1.0, "two-state wins over integer"},
        {&integer, 2.5, 3.0, "integer: halves away from zero"},
        {&integer, -2.5, -3.0, "integer: negative halves away from zero"},
        {&integer, 2.4999, 2.0, "integer: below the half"},
        {&integer, -2.4999, -2.0, "integer: negative, below the half"},
        {&integer, 0.49, 0.0, "integer: to zero"},
        {&integer, 9.7, 10.0, "integer: up to the end"},
        {&integer, 12.0, 10.0, "integer, then clamped"},
        {&integer, -11.6, -10.0, "integer, then clamped below"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The -0.0 and NaN rows need the bit comparison: the sign of zero has to survive, and the
        // NaN has to come back with the same bits.
        EXPECT_EQ(bitsOf(parameterSnapAndClamp(c.record, c.in)), bitsOf(c.out));
    }
}
