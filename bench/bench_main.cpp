// The benchmark program: engine, DSP modules, (where the bundle was built) the module through
// its binary interface, and (where vdlive is built) vdlive's process callback. Run it through
// scripts/bench.sh, which picks the cases.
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
#ifdef VD_BENCH_LIVE
    vd_bench_register_live();
#endif
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
