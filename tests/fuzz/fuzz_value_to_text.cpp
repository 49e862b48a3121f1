// Any double into the controller's getParamStringByValue.
//
// Input: a selector u8 (modulo 4: Drive, Tone, Volume, or an id that is not in the table, the
// next four bytes), then the normalized value as the 8 bytes of a double, little-endian: NaNs,
// infinities, huge and subnormal values and negative zero all come from the bytes.
//
// The String128 lies at the start of a heap block of 128 units plus 32 guard units, every unit
// set to a pattern first. Properties: an unknown id gives kResultFalse and leaves every unit as
// it was; a known id gives kResultOk and a text of printable ASCII ended by a 0 unit inside the
// 128 units, with every unit behind that terminator, guards included, as it was. For a finite
// plain value of at most 1e6 in size the text is "-"?digits "." digit digit, with the sign
// exactly for values below 0, and reads back (TCharToD) as the value with its digits after the
// second decimal cut off: at most 0.01 below it in size, never above.
#include "fuzz_common.h"
#include "params/parameters.h"
#include "params/value_text.h"

#include <cmath>
#include <memory>

namespace
{

constexpr size_t kUnits = 128;
constexpr size_t kGuardUnits = 32;
constexpr Vst3_TChar kPattern = 0xA5C3;

bool isDigit(Vst3_TChar c)
{
    return c >= u'0' && c <= u'9';
}

// -?[0-9]+\.[0-9][0-9]
bool hasTwoDecimalShape(const Vst3_TChar* text, size_t length)
{
    size_t i = text[0] == u'-' ? 1 : 0;
    const size_t integerStart = i;
    while (i < length && isDigit(text[i]))
    {
        ++i;
    }
    return i > integerStart && i + 3 == length && text[i] == u'.' && isDigit(text[i + 1]) &&
           isDigit(text[i + 2]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzInput in(data, size);
    const uint8_t selector = in.u8() % 4u;
    Vst3_ParamID id = selector == 0   ? PARAMETER_ID_DRIVE
                      : selector == 1 ? PARAMETER_ID_TONE
                      : selector == 2 ? PARAMETER_ID_VOLUME
                                      : in.u32();
    const double normalized = in.f64Bits();
    const size_t position = parameterFind(id);

    std::unique_ptr<Vst3_TChar[]> block(new Vst3_TChar[kUnits + kGuardUnits]);
    for (size_t i = 0; i < kUnits + kGuardUnits; ++i)
    {
        block[i] = kPattern;
    }

    Vst3_IEditController* controller = fuzzCreateController();
    FUZZ_CHECK(controller->vtbl->initialize(controller, nullptr) == Vst3_kResultOk);
    const Vst3_tresult result =
        controller->vtbl->getParamStringByValue(controller, id, normalized, block.get());
    FUZZ_CHECK(controller->vtbl->terminate(controller) == Vst3_kResultOk);
    FUZZ_CHECK(controller->vtbl->release(controller) == 0);

    if (position == PARAMETER_NOT_FOUND)
    {
        FUZZ_CHECK(result == Vst3_kResultFalse);
        for (size_t i = 0; i < kUnits + kGuardUnits; ++i)
        {
            FUZZ_CHECK(block[i] == kPattern);
        }
        return 0;
    }
    FUZZ_CHECK(result == Vst3_kResultOk);

    size_t length = 0;
    while (length < kUnits && block[length] != 0)
    {
        FUZZ_CHECK(block[length] >= 0x20 && block[length] <= 0x7E);
        ++length;
    }
    FUZZ_CHECK(length < kUnits);
    for (size_t i = length + 1; i < kUnits + kGuardUnits; ++i)
    {
        FUZZ_CHECK(block[i] == kPattern);
    }

    const double plain = parameterPlainFromNormalized(parameterRecordAt(position), normalized);
    if (std::isfinite(plain) && std::fabs(plain) <= 1e6)
    {
        FUZZ_CHECK(hasTwoDecimalShape(block.get(), length));
        FUZZ_CHECK((block[0] == u'-') == (plain < 0.0));
        double back = 0.0;
        TCharToD(block.get(), &back);
        const double magnitude = std::fabs(plain);
        // The digit arithmetic runs in double: allow its rounding, a few units in the last
        // place of the value, on both sides of the cut.
        const double slack = 8.0 * magnitude * 0x1p-52;
        FUZZ_CHECK(std::fabs(back) <= magnitude + slack);
        FUZZ_CHECK(magnitude - std::fabs(back) <= 0.01 + slack);
    }
    return 0;
}
