// Stand-in when the plug-in module is not part of the build: no module benchmarks.
#include "bench/bench_common.h"

void vd_bench_register_module() {}
