// The driver of the fuzz targets where libFuzzer is not linked (every build but the fuzz
// build): runs the target's entry once on every file named on the command line, or on every
// file in a named folder, in name order. A broken property aborts, which fails the test; so
// does an argument that names nothing, or no input at all.
//
//     fuzz_state tests/fuzz/corpus/fuzz_state
#include "fuzz_common.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

bool runFile(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
    {
        std::fprintf(stderr, "replay: cannot read %s\n", file.string().c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(stream)),
                                  std::istreambuf_iterator<char>());
    std::vector<uint8_t> input(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(input.data(), input.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    size_t inputs = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path arg(argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(arg))
        {
            for (const auto& entry : std::filesystem::directory_iterator(arg))
            {
                if (entry.is_regular_file())
                {
                    files.push_back(entry.path());
                }
            }
            std::sort(files.begin(), files.end());
        }
        else
        {
            files.push_back(arg);
        }
        for (const auto& file : files)
        {
            if (!runFile(file))
            {
                return 1;
            }
            ++inputs;
        }
    }
    std::printf("replay: %zu inputs, every property held\n", inputs);
    return inputs > 0 ? 0 : 1;
}
