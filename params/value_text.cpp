#include "params/value_text.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace
{

// The double nearest to 0.1, and its square in double arithmetic (one unit in the last place
// above the double nearest to 0.01). Every digit depends on these exact values: 0.3 / tenth is
// 2.9999999999999996, so 0.3 shows as "0.29".
constexpr double kTenth = std::bit_cast<double>(UINT64_C(0x3FB999999999999A));
constexpr double kHundredth = std::bit_cast<double>(UINT64_C(0x3F847AE147AE147C));
static_assert(kTenth * kTenth == kHundredth);

// Units for the integer digits: the terminator and ".dd" take the other four.
constexpr int kIntegerRoom = VALUE_TEXT_UNITS - 4;

constexpr char16_t kMinus = u'-';
constexpr char16_t kPoint = u'.';
constexpr char16_t kZero = u'0';
constexpr char16_t kNine = u'9';

bool isDigit(char16_t c)
{
    return c >= kZero && c <= kNine;
}

// The digit of v at a place, truncated toward zero. v is what is left below the previous place,
// so the quotient stays within -10..10 and the conversion is always defined. It leaves 0..9
// only for integer parts well beyond 2^53, where the running remainder has lost its low bits.
int digitAt(double v, double place)
{
    return static_cast<int>(v / place);
}

char16_t digitUnit(int d)
{
    return static_cast<char16_t>(kZero + d);
}

int writeAscii(char16_t* text, int at, const char* s)
{
    for (; *s != '\0'; ++s)
    {
        text[at++] = static_cast<char16_t>(*s);
    }
    return at;
}

} // namespace

void valueTextFromPlain(double plain, char16_t text[VALUE_TEXT_UNITS])
{
    double v = plain;
    int at = 0;
    if (std::isnan(v))
    {
        text[writeAscii(text, at, "nan")] = 0;
        return;
    }
    // Negative zero is not below 0 and gets no sign.
    if (v < 0.0)
    {
        text[at++] = kMinus;
        v = -v;
    }
    if (std::isinf(v))
    {
        text[writeAscii(text, at, "inf")] = 0;
        return;
    }
    if (v < 1.0)
    {
        text[at++] = kZero;
    }
    else
    {
        // Find the first power of ten above v. The places do not depend on v, and stepping down
        // from the k-th one by tenths passes exactly k places of at least 1 for every k that
        // fits, so k is also the number of integer digits written.
        const int room = kIntegerRoom - at;
        double place = 1.0;
        int digits = 0;
        while (v >= place)
        {
            if (++digits > room)
            {
                // Too many digits for the text: show the widest run it can hold.
                while (at < VALUE_TEXT_UNITS - 4)
                {
                    text[at++] = kNine;
                }
                text[at++] = kPoint;
                text[at++] = kNine;
                text[at++] = kNine;
                text[at] = 0;
                return;
            }
            place *= 10.0;
        }
        place *= kTenth;
        while (place >= 1.0)
        {
            const int d = digitAt(v, place);
            text[at++] = digitUnit(d);
            v -= static_cast<double>(d) * place;
            place *= kTenth;
        }
    }
    text[at++] = kPoint;
    const int d1 = digitAt(v, kTenth);
    text[at++] = digitUnit(d1);
    v -= static_cast<double>(d1) * kTenth;
    const int d2 = digitAt(v, kHundredth);
    text[at++] = digitUnit(d2);
    text[at] = 0;
}

extern "C" void TCharToD(const char16_t* text, double* result)
{
    const char16_t* p = text;
    const bool negative = *p == kMinus;
    if (negative)
    {
        ++p;
    }
    double value = 0.0;
    for (; isDigit(*p); ++p)
    {
        value = value * 10.0 + static_cast<double>(*p - kZero);
    }
    // A "." counts only with a digit behind it: "7." reads as 7 and stops at the ".".
    if (*p == kPoint && isDigit(p[1]))
    {
        double scale = 1.0;
        for (++p; isDigit(*p); ++p)
        {
            scale *= kTenth;
            value += static_cast<double>(*p - kZero) * scale;
        }
    }
    *result = negative ? -value : value;
}
