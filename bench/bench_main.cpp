// The benchmark program: engine, DSP modules and (where the bundle was built) the module
// through its binary interface. Run it through scripts/bench.sh, which picks the cases.
#include "bench/bench_common.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 1;
    }
    vd_bench_add_context();
    vd_bench_register_engine();
    vd_bench_register_dsp();
    vd_bench_register_module();
    vd_bench_register_clap();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
