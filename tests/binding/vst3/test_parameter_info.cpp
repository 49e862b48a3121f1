// The parameter table as the VST 3 records that getParameterInfo copies out.
#include "binding/vst3/parameter_info.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

std::u16string text(const Vst3_String128 s)
{
    return std::u16string(s);
}

bool zeroFilledBehind(const Vst3_String128 s)
{
    size_t n = std::char_traits<char16_t>::length(s);
    for (; n < 128; ++n)
    {
        if (s[n] != 0)
        {
            return false;
        }
    }
    return true;
}

} // namespace

// Each record carries its description: id, the three texts zero-filled behind them, the
// default; every parameter is continuous, in the root unit and automatable.
TEST(ParameterInfo, RecordsCarryTheDescriptions)
{
    for (size_t i = 0; i < PARAMETER_COUNT; ++i)
    {
        const Vst3_ParameterInfo& p = parameterInfo[i];
        const parameterDescription& d = parameterDescriptions[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.id, d.id);
        EXPECT_EQ(text(p.title), d.title);
        EXPECT_EQ(text(p.shortTitle), d.shortTitle);
        EXPECT_EQ(text(p.units), u"%");
        EXPECT_TRUE(zeroFilledBehind(p.title));
        EXPECT_TRUE(zeroFilledBehind(p.shortTitle));
        EXPECT_TRUE(zeroFilledBehind(p.units));
        EXPECT_EQ(p.stepCount, 0) << "continuous";
        EXPECT_EQ(p.defaultNormalizedValue, d.defaultNormalized);
        EXPECT_EQ(p.unitId, 0);
        EXPECT_EQ(p.flags, 1) << "kCanAutomate";
    }
}
