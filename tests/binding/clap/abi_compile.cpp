// binding/clap/clap.h on its own as C++20: the test is that it compiles without a warning.
#include "binding/clap/clap.h"

int clapAbiCompileCxx();
int clapAbiCompileCxx()
{
    const Clap_Version v = CLAP_VERSION_INIT;
    return static_cast<int>(v.major);
}
