// Renders every case of tests/golden/engine_cases.h through the engine and writes the golden
// table that tests/golden/test_engine_golden.cpp checks.
//
//   make_engine_golden [output file]   (default: standard output)
//
// The table only pins what the engine does today: review a changed row before committing it.
#include "tests/golden/engine_cases.h"

#include <cinttypes>
#include <cstdio>

namespace
{

using namespace engine_golden;

void write_table(std::FILE* out)
{
    std::fputs("// Golden rows of the engine, one per case of tests/golden/engine_cases.h, in the "
               "same order.\n"
               "// Written by tools/golden/make_engine_golden; do not edit by hand. Regenerate "
               "with:\n"
               "//   cmake --build --preset dev --target make_engine_golden &&\n"
               "//   build/dev/tools/golden/make_engine_golden tests/golden/engine_golden.h\n"
               "#pragma once\n"
               "\n"
               "#include \"tests/golden/engine_cases.h\"\n"
               "\n"
               "namespace engine_golden\n"
               "{\n"
               "\n"
               "// name, FNV-1a 64 of the output, output bit patterns at POSITIONS, RMS, peak\n"
               "inline constexpr GoldenRow GOLDEN[] = {\n",
               out);
    for (const GoldenCase& c : CASES)
    {
        const GoldenRow row = summarize(c.name, render(c));
        std::fprintf(out, "    {\"%s\",\n     0x%016" PRIX64 "u,\n     {", row.name, row.hash);
        // Seven patterns fill a line of 100 columns; breaking there keeps clang-format quiet.
        for (size_t k = 0; k < POSITION_COUNT; ++k)
        {
            const char* sep = k == 0 ? "" : k % 7 == 0 ? ",\n      " : ", ";
            std::fprintf(out, "%s0x%08" PRIX32 "u", sep, row.samples[k]);
        }
        std::fprintf(out, "},\n     %.9g,\n     %.9gf},\n", row.rms, static_cast<double>(row.peak));
    }
    std::fputs("};\n"
               "\n"
               "} // namespace engine_golden\n",
               out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2)
    {
        std::fputs("usage: make_engine_golden [output file]\n", stderr);
        return 2;
    }
    std::FILE* out = argc == 2 ? std::fopen(argv[1], "w") : stdout;
    if (out == nullptr)
    {
        std::perror(argv[1]);
        return 1;
    }
    write_table(out);
    if (out != stdout && std::fclose(out) != 0)
    {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
