// UTF-16 text into the controller's getParamValueByString and the exported TCharToD.
//
// Input: a selector u8 (modulo 4: Drive, Tone, Volume, or an id that is not in the table, the
// next four bytes), then the text as little-endian UTF-16 units. The text is handed over in a
// heap block of exactly its units plus the terminator, so that AddressSanitizer sees any read
// past the terminator; a 0 unit inside the input ends the text early, as it would for a host.
//
// Properties: TCharToD gives, bit for bit, what the documented reading gives (an optional "-",
// digits, a fraction only when a digit follows the "."; everything from the first other unit
// on is ignored); getParamValueByString answers kResultOk with the normalized form of that
// number for a known id, and kResultFalse with its output untouched for any other; neither
// writes to the text.
#include "fuzz_common.h"
#include "params/parameters.h"
#include "params/value_text.h"

#include <bit>
#include <cstring>
#include <memory>

namespace
{

constexpr double kTenth = 0.1;

bool isDigit(Vst3_TChar c)
{
    return c >= u'0' && c <= u'9';
}

// The reading, step by step as documented: value = value * 10 + digit over the integer part;
// then, for each fraction digit, scale = scale * 0.1 and value = value + digit * scale.
double referenceRead(const Vst3_TChar* text)
{
    size_t i = 0;
    const bool negative = text[0] == u'-';
    if (negative)
    {
        ++i;
    }
    double value = 0.0;
    while (isDigit(text[i]))
    {
        value = value * 10.0 + static_cast<double>(text[i] - u'0');
        ++i;
    }
    if (text[i] == u'.' && isDigit(text[i + 1]))
    {
        ++i;
        double scale = 1.0;
        while (isDigit(text[i]))
        {
            scale = scale * kTenth;
            value = value + static_cast<double>(text[i] - u'0') * scale;
            ++i;
        }
    }
    return negative ? -value : value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzInput in(data, size);
    const uint8_t selector = in.u8() % 4u;
    Vst3_ParamID id = 0;
    switch (selector)
    {
    case 0:
        id = PARAMETER_ID_DRIVE;
        break;
    case 1:
        id = PARAMETER_ID_TONE;
        break;
    case 2:
        id = PARAMETER_ID_VOLUME;
        break;
    default:
        id = in.u32();
        break;
    }
    const bool known = parameterFind(id) != PARAMETER_NOT_FOUND;

    const size_t units = in.remaining() / 2;
    std::unique_ptr<Vst3_TChar[]> text(new Vst3_TChar[units + 1]);
    for (size_t i = 0; i < units; ++i)
    {
        text[i] = static_cast<Vst3_TChar>(in.u16());
    }
    text[units] = 0;
    std::unique_ptr<Vst3_TChar[]> copy(new Vst3_TChar[units + 1]);
    std::memcpy(copy.get(), text.get(), (units + 1) * sizeof(Vst3_TChar));

    const double expected = referenceRead(text.get());
    double read = std::bit_cast<double>(0x7FF8DEADBEEF0001ull);
    TCharToD(text.get(), &read);
    FUZZ_CHECK(std::bit_cast<uint64_t>(read) == std::bit_cast<uint64_t>(expected));
    FUZZ_CHECK(std::memcmp(copy.get(), text.get(), (units + 1) * sizeof(Vst3_TChar)) == 0);

    Vst3_IEditController* controller = fuzzCreateController();
    FUZZ_CHECK(controller->vtbl->initialize(controller, nullptr) == Vst3_kResultOk);
    const uint64_t untouched = 0x7FF8DEADBEEF0002ull;
    double normalized = std::bit_cast<double>(untouched);
    const Vst3_tresult result =
        controller->vtbl->getParamValueByString(controller, id, text.get(), &normalized);
    if (known)
    {
        FUZZ_CHECK(result == Vst3_kResultOk);
        const parameterData* record = parameterRecordAt(parameterFind(id));
        FUZZ_CHECK(std::bit_cast<uint64_t>(normalized) ==
                   std::bit_cast<uint64_t>(parameterNormalizedFromPlain(record, expected)));
    }
    else
    {
        FUZZ_CHECK(result == Vst3_kResultFalse);
        FUZZ_CHECK(std::bit_cast<uint64_t>(normalized) == untouched);
    }
    FUZZ_CHECK(std::memcmp(copy.get(), text.get(), (units + 1) * sizeof(Vst3_TChar)) == 0);
    FUZZ_CHECK(controller->vtbl->terminate(controller) == Vst3_kResultOk);
    FUZZ_CHECK(controller->vtbl->release(controller) == 0);
    return 0;
}
