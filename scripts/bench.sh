#!/usr/bin/env bash
# The benchmark command: installs what is missing, builds the benchmarks and the module
# (Release) with clang++, the compiler of the shipped module (build/bench), and with g++
# (build/bench-gcc), runs them and prints the goal figures beside the limit estimate.
#
#   bash scripts/bench.sh            the main cases with clang++ (48 kHz: every block size,
#                                    signal and parameter mode; 44.1 and 96 kHz at blocks of
#                                    256; 64 instances in turn; the DSP modules one by one; the
#                                    CLAP module at 48 kHz, with events every 16 frames too), the
#                                    48 kHz guitar cases with g++, and the instruction counts
#                                    (callgrind) of the goal cases with both; about eight minutes
#   bash scripts/bench.sh --full     every rate, block size, signal and mode
#   bash scripts/bench.sh --gcc      g++ runs the same cases as clang++
#   bash scripts/bench.sh --filter REGEX   only the benchmarks whose names match
#   bash scripts/bench.sh --no-count       without the instruction counts
#
# Pinning the runs to one processor (taskset -c K bash scripts/bench.sh) steadies them on a
# shared machine.
#
# Each case runs 5 times; the summary takes the fastest run, the figure least disturbed by other
# work on the machine (a quiet machine still gives the most trustworthy figures).
# Results: build/bench[-gcc]/results.json (Google Benchmark's JSON, every run) and mca.txt
# (llvm-mca's analysis of the compiled steady loop of the copy of the block frame that
# plugin_process runs here: AVX-512, AVX2 or baseline). Beside the engine/ cases of the copy it
# runs, the engine-<copy>/ cases time every other copy this processor runs, side by side.
set -euo pipefail
cd "$(dirname "$0")/.."

full=0
gcc_all=0
filter=""
counts=1
while [ "$#" -gt 0 ]; do
    case "$1" in
    --full) full=1 ;;
    --gcc) gcc_all=1 ;;
    --no-count) counts=0 ;;
    --filter)
        filter="$2"
        shift
        ;;
    *)
        echo "usage: bash scripts/bench.sh [--full] [--gcc] [--filter REGEX] [--no-count]" >&2
        exit 2
        ;;
    esac
    shift
done

# llvm-14 brings llvm-mca for the loop analysis; valgrind counts the instructions.
bash scripts/setup.sh llvm-14 valgrind

dir=build/bench
gcc_dir=build/bench-gcc
for build in "ci-clang $dir" "ci $gcc_dir"; do
    set -- $build
    echo "== build ($1, Release) in $2"
    cmake --preset "$1" -B "$2" --fresh -DVD_WERROR=OFF -DVD_BUILD_TESTS=OFF -DVD_BUILD_BENCH=ON >/dev/null
    cmake --build "$2" --target vd_bench
done

if [ -z "$filter" ]; then
    if [ "$full" = 1 ]; then
        filter='.'
    else
        filter='^(engine|module)/48000/|^(engine|module)/(44100|96000)/256/|^engine-|^module-x64/|^dsp/|^live/|^clap/48000/[0-9]+/guitar/|^clap-events16/'
    fi
fi
gcc_filter="$filter"
if [ "$gcc_all" = 0 ] && [ "$full" = 0 ]; then
    gcc_filter="^(engine|module)/48000/[0-9]+/guitar/|^module-x64/"
fi

run() {
    "$1/bench/vd_bench" \
        --benchmark_filter="$2" \
        --benchmark_min_time=0.2 \
        --benchmark_repetitions=5 \
        --benchmark_display_aggregates_only=true \
        --benchmark_out="$1/results.json" \
        --benchmark_out_format=json \
        --benchmark_counters_tabular=true
}
echo "== run (clang++)"
run "$dir" "$filter"
echo "== run (g++)"
run "$gcc_dir" "$gcc_filter"

# The copy of the frame that plugin_process runs here.
frame_source=engine/plugin.cpp
if grep -qw avx512vl /proc/cpuinfo 2>/dev/null && grep -qw avx512f /proc/cpuinfo &&
    grep -qw avx2 /proc/cpuinfo && [ -f engine/plugin_frame_avx512.cpp ]; then
    frame_source=engine/plugin_frame_avx512.cpp
elif grep -qw avx2 /proc/cpuinfo 2>/dev/null && [ -f engine/plugin_frame_avx2.cpp ]; then
    frame_source=engine/plugin_frame_avx2.cpp
fi
echo "== llvm-mca on the steady loop ($frame_source as built, marked with VD_MCA_MARKERS)"
mca_out="$dir/mca.txt"
: >"$mca_out"
if command -v llvm-mca-14 >/dev/null; then
    # The compile command of the engine in this build, turned into one that writes assembly.
    cmd=$(python3 - "$dir/compile_commands.json" "$frame_source" <<'PY'
import json, shlex, sys
for e in json.load(open(sys.argv[1])):
    if e["file"].endswith(sys.argv[2]):
        args = shlex.split(e["command"])
        out = []
        skip = False
        for a in args:
            if skip:
                skip = False
                continue
            if a in ("-o", "-MF", "-MT"):
                skip = True
                continue
            if a in ("-c", "-MD"):
                continue
            out.append(a)
        print(shlex.join(out))
        break
PY
)
    if [ -n "$cmd" ]; then
        eval "$cmd -DVD_MCA_MARKERS -S -o $dir/plugin_mca.s"
        if python3 bench/mca/extract_loop.py "$dir/plugin_mca.s" >"$dir/steady_loop.s"; then
            cpu=$(llc-14 --version 2>/dev/null | sed -n 's/.*Host CPU: *//p')
            # LLVM 14 knows no processor after Zen 3 (it names Zen 4 and 5 "(unknown)"): model
            # the loop on Zen 3 there, the nearest it has.
            if [ -z "$cpu" ] || [ "$cpu" = "(unknown)" ]; then
                cpu=znver3
                echo "llc-14 does not know this processor; llvm-mca models it as $cpu"
            fi
            llvm-mca-14 ${cpu:+-mcpu=$cpu} -iterations=300 -bottleneck-analysis \
                "$dir/steady_loop.s" >"$mca_out" 2>&1 || true
            sed -n '1,14p' "$mca_out"
        else
            echo "the marked loop was not found in the assembly; llvm-mca skipped"
        fi
    fi
else
    echo "llvm-mca-14 not found; skipped"
fi

if [ "$counts" = 1 ]; then
    for d in "$dir" "$gcc_dir"; do
        echo "== instructions per host sample, counted by callgrind ($d)"
        python3 bench/count.py "$d/bench/vd_bench" | tee "$d/counts.txt"
    done
fi

echo "== summary"
python3 bench/summary.py "$dir/results.json" "$mca_out" --gcc "$gcc_dir/results.json"
