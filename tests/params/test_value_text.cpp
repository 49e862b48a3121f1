// The value text on its own: plain value to two truncated decimals, and the text reader.
#include "params/value_text.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace
{

// A String128 followed by guard units: nothing may be written behind the terminator, and
// nothing at all past the 128 units.
constexpr int kGuardUnits = 8;
constexpr char16_t kUntouched = 0xBEEF;

struct GuardedText
{
    char16_t units[VALUE_TEXT_UNITS + kGuardUnits];

    GuardedText()
    {
        for (char16_t& u : units)
        {
            u = kUntouched;
        }
    }

    // The text up to its terminator; the terminator must lie within the 128 units and every
    // unit behind it must be as it was.
    std::string textChecked() const
    {
        std::string s;
        int at = 0;
        while (at < VALUE_TEXT_UNITS && units[at] != 0)
        {
            s += units[at] < 0x80 ? static_cast<char>(units[at]) : '?';
            ++at;
        }
        EXPECT_LT(at, VALUE_TEXT_UNITS) << "no terminator within the 128 units";
        for (int i = at + 1; i < VALUE_TEXT_UNITS + kGuardUnits; ++i)
        {
            EXPECT_EQ(units[i], kUntouched) << "unit " << i << " written behind the terminator";
        }
        return s;
    }
};

std::string textOf(double plain)
{
    GuardedText t;
    valueTextFromPlain(plain, t.units);
    return t.textChecked();
}

std::u16string utf16(const char* s)
{
    std::u16string u;
    for (; *s != '\0'; ++s)
    {
        u += static_cast<char16_t>(*s);
    }
    return u;
}

uint64_t bitsOf(double x)
{
    return std::bit_cast<uint64_t>(x);
}

// The text kept for finite values with too many integer digits: every unit a nine but the
// sign, the point and the terminator. Built by appending (GCC 12 misreads "-" + string at -O3).
std::string widestRun(bool negative)
{
    std::string s = negative ? "-" : "";
    s.append(negative ? 123 : 124, '9');
    s.append(".99");
    return s;
}

} // namespace

TEST(ValueText, TruncatedDigitsOfPlainValues)
{
    struct Case
    {
        double plain;
        const char* text;
        const char* what;
    };
    // The plain values are the mapped doubles (100 x normalized), printed with 17 digits.
    const Case cases[] = {
        {0.0, "0.00", "zero"},
        {-0.0, "0.00", "negative zero is not below 0: no sign"},
        {50.0, "50.00", "default Tone"},
        {100.0, "100.00", "top of the range"},
        {150.0, "150.00", "out of range is shown as mapped"},
        {12.300000000000001, "12.30", "100 x 0.123"},
        {12.345000000000001, "12.34", "truncated, not rounded"},
        {28.999999999999996, "28.99", "100 x 0.29 lies below 29"},
        {0.29999999999999999, "0.29", "0.3 / 0.1 is 2.9999999999999996"},
        {0.050000000000000003, "0.04", "0.05 / 0.010000000000000002 is 4.999999999999999"},
        {0.01, "0.00", "the second constant lies above 0.01"},
        {0.02, "0.01", "likewise for two hundredths"},
        {0.1, "0.10", "a tenth divides exactly"},
        {99.999000000000009, "99.99", "100 x 0.99999"},
        {-3.25, "-3.24", "100 x -0.0325: sign, then truncation of 3.25"},
        {1.0, "1.00", "smallest value with an integer digit"},
        {0.99999999999999989, "0.99", "largest value below 1"},
        {9.99, "9.99", "one integer digit"},
        {10.0, "10.00", "place search stops above v, not at it"},
        {123456789.125, "123456789.12", "long integer part"},
        {4503599627370495.5, "4503599627370495.50", "2^52 - 0.5: digits still exact"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(textOf(c.plain), c.text) << "plain " << c.plain;
    }
}

TEST(ValueText, ValuesWithoutADigitTextStillFit)
{
    struct Case
    {
        double plain;
        const char* text;
        const char* what;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {nan, "nan", "not a number"},
        {-nan, "nan", "a NaN with its sign bit set is still not below 0"},
        {inf, "inf", "the place search alone would never end"},
        {-inf, "-inf", "negative infinity keeps its sign"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(textOf(c.plain), c.text);
    }

    // Too many integer digits: the widest run of nines the 128 units hold, sign kept.
    EXPECT_EQ(textOf(1e125), widestRun(false));
    EXPECT_EQ(textOf(std::numeric_limits<double>::max()), widestRun(false));
    EXPECT_EQ(textOf(-1e124), widestRun(true));
    EXPECT_EQ(textOf(-std::numeric_limits<double>::max()), widestRun(true));
}

// At the width limit the digit algorithm itself still runs and fills the units exactly: 124
// integer digits (123 after a sign), ".dd" and the terminator in the last unit. Which digits
// come out that far beyond 2^53 is not the point; the length, and that it is not the run of
// nines kept for wider values, are.
TEST(ValueText, WidestTextsThatTheAlgorithmWrites)
{
    struct Case
    {
        double plain;
        size_t length;
        const char* what;
    };
    const Case cases[] = {
        {9.9e123, 127, "124 integer digits"},
        {1e124, 127, "1e124 lies below the 124th computed place"},
        {2e123, 127, "124 digits"},
        {9.9e122, 126, "123 digits"},
        {-9e122, 127, "123 digits after a minus sign"},
        {-2e122, 127, "123 digits after a minus sign"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string text = textOf(c.plain);
        ASSERT_EQ(text.size(), c.length) << text;
        EXPECT_EQ(text[text.size() - 3], '.') << text;
        EXPECT_NE(text, widestRun(false));
        EXPECT_NE(text, widestRun(true));
    }
}

TEST(ValueText, ReaderTable)
{
    struct Case
    {
        const char16_t* text;
        double value;
        const char* what;
    };
    const Case cases[] = {
        {u"50", 50.0, "integer"},
        {u"50.00", 50.0, "integer with zero decimals"},
        {u"12.5 %", 12.5, "the rest of the text is ignored"},
        {u"150", 150.0, "out of range passes"},
        {u"-5", -5.0, "minus sign"},
        {u"7.", 7.0, "a point without a digit behind it ends the number"},
        {u".25", 0.25, "no integer digits"},
        {u"1,5", 1.0, "a comma is not a decimal point"},
        {u" 50", 0.0, "no skipping of spaces"},
        {u"abc", 0.0, "no digits"},
        {u"", 0.0, "empty text"},
        {u"+5", 0.0, "no plus sign"},
        {u"--5", -0.0, "only one minus sign"},
        {u"1e3", 1.0, "no exponent"},
        {u"1.2.3", 1.2, "a second point ends the number"},
        {u"12abc", 12.0, "letters end the number"},
        {u"-0.5", -0.5, "negative fraction"},
        // The fraction is summed with scales of 0.1, 0.1 x 0.1, ...: 0.2 + 9 x
        // 0.010000000000000002, one unit in the last place above the double nearest 0.29.
        {u"0.29", 0.29000000000000004, "the sum of scaled digits, not the nearest double"},
        {u"99.99", 99.990000000000009, "likewise above 99.99"},
        {u"0.3", 0.30000000000000004, "3 x 0.1 is not the double nearest 0.3"},
        {u"0.007", 0.0070000000000000019, "the third scale is 0.1 x 0.1 x 0.1, not 0.001"},
        // Whole code units are compared: these read as digits or points in their low byte.
        {u"\u0135", 0.0, "U+0135 is not the digit 5"},
        {u"\u012D5", 0.0, "U+012D is not a minus sign"},
        {u"1\u012E5", 1.0, "U+012E is not a point"},
        {u"\uFF15", 0.0, "a fullwidth digit is not a digit"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        double got = 12345.0;
        TCharToD(c.text, &got);
        EXPECT_EQ(bitsOf(got), bitsOf(c.value)) << "got " << got << ", want " << c.value;
    }
}

TEST(ValueText, ReaderSignOfZero)
{
    double got = 1.0;
    TCharToD(u"-", &got);
    EXPECT_EQ(bitsOf(got), bitsOf(-0.0)) << "a lone minus reads as negative zero";
    TCharToD(u"-abc", &got);
    EXPECT_EQ(bitsOf(got), bitsOf(-0.0));
    TCharToD(u"0", &got);
    EXPECT_EQ(bitsOf(got), bitsOf(0.0));
}

// Digits beyond what a double holds run to infinity without trouble, and the longest text the
// writer makes reads back.
TEST(ValueText, ReaderLongDigitRuns)
{
    double got = 0.0;
    TCharToD(utf16(std::string(400, '9').c_str()).c_str(), &got);
    EXPECT_TRUE(std::isinf(got) && got > 0.0);

    GuardedText t;
    valueTextFromPlain(-1e300, t.units);
    TCharToD(t.units, &got);
    EXPECT_NEAR(got / -1e123, 1.0, 1e-12) << "123 nines after the sign read as about -1e123";
}
