#!/usr/bin/env bash
# The WebAssembly module's speed beside the native engine's, in one run: the baseline copy of
# the block frame (what the module is compiled from; no AVX) built with clang++ in Release
# (build/bench, as scripts/bench.sh builds it), and vd_overdrive.wasm under node (the wasm
# preset), both on bench/signals.h's guitar signal at 48 kHz in blocks of 128, steady and
# automated, five runs each, the fastest kept. Prints both figures, their ratio, and the
# module's share of one 128-frame quantum at 48 kHz (2.67 ms) on one core.
#
#   bash bench/wasm/bench.sh        (taskset -c K bash bench/wasm/bench.sh steadies the figures)
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/setup.sh web
echo "== build the native benchmarks (ci-clang, Release) in build/bench"
cmake --preset ci-clang -B build/bench -DVD_WERROR=OFF -DVD_BUILD_TESTS=OFF -DVD_BUILD_BENCH=ON >/dev/null
cmake --build build/bench --target vd_bench
echo "== build the module (preset wasm)"
cmake --preset wasm >/dev/null
cmake --build --preset wasm

echo "== native baseline copy"
build/bench/bench/vd_bench --benchmark_filter='^engine-baseline/48000/128/guitar/' \
    --benchmark_min_time=0.5 --benchmark_repetitions=5 \
    --benchmark_out=build/bench/wasm-native.json --benchmark_out_format=json >/dev/null
echo "== the module under node $(node --version)"
node bench/wasm/bench_wasm.mjs build/wasm/vd_overdrive.wasm 5 1 | tee build/bench/wasm-node.jsonl

node - build/bench/wasm-native.json build/bench/wasm-node.jsonl <<'JS'
const fs = require('fs');
const native = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const wasm = fs.readFileSync(process.argv[3], 'utf8').trim().split('\n').map((l) => JSON.parse(l));
const fastest = (mode) => Math.min(...native.benchmarks
    .filter((b) => b.run_type === 'iteration' &&
                   b.name.startsWith(`engine-baseline/48000/128/guitar/${mode}`))
    .map((b) => b.ns_per_sample));
console.log(`\n${native.context.num_cpus} CPUs at ` +
            `${native.context.mhz_per_cpu} MHz`);
console.log('48 kHz, blocks of 128, guitar   native ns/sample  wasm ns/sample  ratio  ' +
            'share of a quantum');
for (const mode of ['steady', 'automated']) {
    const n = fastest(mode);
    const w = wasm.find((r) => r.case.endsWith(mode));
    console.log(`${mode.padEnd(32)} ${n.toFixed(2).padStart(16)} ${w.ns_per_sample.toFixed(2)
        .padStart(15)} ${(w.ns_per_sample / n).toFixed(2).padStart(6)}  ` +
        `${w.quantum_share_percent.toFixed(3)} %`);
}
JS
