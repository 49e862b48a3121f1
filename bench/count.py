#!/usr/bin/env python3
"""Instructions per host sample of the process call, counted by callgrind: noise-free beside
the timings of a shared or virtual machine.

usage: count.py VD_BENCH [CASE ...]     (CASE: a module benchmark name, without the leading
                                         "module/", an engine-pieces/... name in full, or a
                                         CLAP one with its leading "clap/" or "clap-events16/";
                                         default: the cases of the goal table)

Each case runs twice under callgrind, with N and 2N timed iterations (VD_BENCH_ITERATIONS),
counting only inside the module's process call; the difference of the two counts over N
blocks leaves out the set-up and the warm-up. Cases whose name starts with "x64/" are the
64-instance case (module-x64/...), counted per sample of one instance. Cases whose name starts
with "engine-pieces/" are the engine alone on host blocks of 256 (bench/bench_engine.cpp),
counted inside plugin_process_isa, and separately inside plugin_set_parameter.
"""
import os
import subprocess
import sys
import tempfile

DEFAULT = [
    "48000/256/guitar/steady",
    "48000/256/guitar/automated",
    "48000/64/guitar/steady",
    "48000/16/guitar/steady",
    "48000/1/guitar/steady",
    "x64/48000/64/guitar/steady",
    "clap/48000/256/guitar/steady",
    "clap-events16/48000/256/guitar/steady",
    "clap-events16/48000/256/guitar/automated",
]


def count(bench, name, iterations, toggle=None):
    # The VST 3 module's process call, or the CLAP module's (cases named clap...).
    if toggle is None:
        toggle = "*clapProcess*" if name.startswith("clap") else "*pluginProcess*"
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "cg.out")
        env = dict(os.environ, VD_BENCH_ITERATIONS=str(iterations))
        subprocess.run(
            ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
             f"--toggle-collect={toggle}", bench,
             f"--benchmark_filter=^{name}(/iterations:[0-9]+)?$", "--benchmark_repetitions=1"],
            env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out) as f:
            for line in f:
                if line.startswith("totals:"):
                    return int(line.split()[1])
    raise RuntimeError(f"no totals for {name}")


def main():
    if len(sys.argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    bench = sys.argv[1]
    cases = sys.argv[2:] or DEFAULT
    n = 200
    print(f"{'case':36} {'instructions per host sample':>30}")
    for case in cases:
        if case.startswith("engine-pieces/"):
            for what, toggle in (("", "plugin_process_isa*"),
                                 (" (set_parameter)", "plugin_set_parameter*")):
                per = (count(bench, case, 2 * n, toggle) - count(bench, case, n, toggle)) / (n * 256)
                print(f"{case + what:36} {per:>30.1f}")
            continue
        many = case.startswith("x64/")
        clap = case.startswith("clap")
        name = case if clap else ("module-x64/" + case[4:]) if many else ("module/" + case)
        block = int(case.split("/")[2 if many or clap else 1])
        samples = n * block * (64 if many else 1)
        per = (count(bench, name, 2 * n) - count(bench, name, n)) / samples
        print(f"{case:36} {per:>30.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
