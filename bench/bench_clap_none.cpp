// Stand-in when the CLAP module is not part of the build: no CLAP benchmarks.
#include "bench/bench_common.h"

void vd_bench_register_clap() {}
