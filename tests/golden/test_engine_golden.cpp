// Renders every golden case again and compares it with its committed row: the hash and the
// sampled bit patterns exactly, the RMS to the printed digits, the peak as the same float.
#include "bits.h"
#include "tests/golden/engine_cases.h"
#include "tests/golden/engine_golden.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{

using namespace engine_golden;

TEST(EngineGolden, OneRowPerCase)
{
    ASSERT_EQ(sizeof GOLDEN / sizeof GOLDEN[0], CASE_COUNT);
    for (size_t i = 0; i < CASE_COUNT; ++i)
    {
        EXPECT_STREQ(GOLDEN[i].name, CASES[i].name);
    }
}

// Through each copy of the block frame that this build has and this processor runs; the others
// are skipped, and said so.
class EngineGoldenCopy : public testing::TestWithParam<plugin_isa>
{
  protected:
    void SetUp() override
    {
        if (!plugin_isa_available(GetParam()))
        {
            GTEST_SKIP()
                << "the " << plugin_isa_name(GetParam())
                << " copy of the block frame is not in this build, or this processor (or its "
                   "operating system) cannot run it";
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Isa,
                         EngineGoldenCopy,
                         testing::Values(PLUGIN_ISA_BASELINE, PLUGIN_ISA_AVX2, PLUGIN_ISA_AVX512),
                         [](const testing::TestParamInfo<plugin_isa>& param_info)
                         { return plugin_isa_name(param_info.param); });

TEST_P(EngineGoldenCopy, OutputsMatchTheCommittedRows)
{
    const size_t rows = std::min(sizeof GOLDEN / sizeof GOLDEN[0], CASE_COUNT);
    for (size_t i = 0; i < rows; ++i)
    {
        const GoldenCase& c = CASES[i];
        const GoldenRow& want = GOLDEN[i];
        SCOPED_TRACE(c.name);
        const std::vector<float> y = render(c, GetParam());

        size_t not_finite = 0;
        size_t subnormal = 0;
        for (const float v : y)
        {
            not_finite += std::isfinite(v) ? 0u : 1u;
            subnormal += std::fpclassify(v) == FP_SUBNORMAL ? 1u : 0u;
        }
        EXPECT_EQ(not_finite, 0u);
        EXPECT_EQ(subnormal, 0u);

        const GoldenRow got = summarize(c.name, y);
        EXPECT_EQ(got.hash, want.hash) << std::hex << "got 0x" << got.hash;
        for (size_t k = 0; k < POSITION_COUNT; ++k)
        {
            SCOPED_TRACE(testing::Message() << "sample " << POSITIONS[k]);
            EXPECT_BITS(y[POSITIONS[k]], want.samples[k]);
        }
        EXPECT_NEAR(got.rms, want.rms, 1e-8 * want.rms);
        EXPECT_BITS(got.peak, bits_of(want.peak));
    }
}

} // namespace
