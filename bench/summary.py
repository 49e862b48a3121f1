#!/usr/bin/env python3
"""Summary of a benchmark run beside the limit estimate.

usage: summary.py RESULTS.json [MCA_OUTPUT.txt] [--gcc GCC_RESULTS.json]

Prints the goal figures (whole process call through the module, engine alone, parameter
automation, block sizes), the limit estimate derived from the operation count of the
algorithm and its longest dependency chain, and, when given, llvm-mca's figures for the
compiled inner loop, and with --gcc, the g++ build's figures beside the clang++ ones. Each figure is the fastest of the repetitions of its case: the run that
other work on the machine disturbed least.
"""
import json
import re
import sys

# Single-precision operations per host sample, steady parameters, as the algorithm prescribes
# them: stage -> (multiplications, additions and subtractions, comparisons, bit operations).
# Per internal sample unless the stage name says host sample.
PER_INTERNAL = [
    ("input pad", 1, 0, 0, 0),
    ("input high-pass, svf tick", 7, 6, 0, 0),
    ("high shelf: lp1 tick and mix", 5, 4, 0, 0),
    ("peak: svf tick and 4-gain mix", 11, 9, 0, 0),
    ("boost p - h", 0, 1, 0, 0),
    ("soft clipper (quotient branch, recip 2 Newton steps)", 12, 10, 2, 2),
    ("clean + clipped h + c", 0, 1, 0, 0),
    ("tone low-pass, lp1 tick", 3, 3, 0, 0),
    ("volume", 1, 0, 0, 0),
]
PER_HOST = [
    ("upsampler, 1 in -> 2 out", 13, 11, 0, 0),
    ("downsampler, 2 in -> 1 out", 11, 12, 0, 0),
]
# The per-sample updates the algorithm prescribes even when nothing moves (two prewarp targets,
# five one-pole steps, five comparisons per internal sample): work a steady block can skip.
STEADY_UPDATES_PER_INTERNAL = (7, 14, 5, 0)

# Longest recurrence: the state-variable filter's band-pass/low-pass loop per internal sample,
# g*hp + bp_acc, g*bp + lp_acc, gz*bp + lp, the two subtractions and the scaling of the next
# hp: 7 dependent operations.
CHAIN_OPS_PER_INTERNAL = 7

# This CPU family (AMD Zen 3, and most x86-64 cores since Haswell): two pipes that multiply,
# two that add, 3 cycles latency for either; one scalar operation per instruction.
MUL_PIPES = 2
ADD_PIPES = 2
FP_PIPES = 4
LATENCY = 3


def load(path):
    with open(path) as f:
        data = json.load(f)
    rows = {}
    for b in data.get("benchmarks", []):
        name = b.get("run_name", b["name"])
        if b.get("run_type") == "aggregate" or b.get("error_occurred"):
            continue
        if "ns_per_sample" not in b:
            continue
        best = rows.get(name)
        if best is None or float(b["ns_per_sample"]) < float(best["ns_per_sample"]):
            rows[name] = b
    return data.get("context", {}), rows


def fig(rows, name, key="ns_per_sample"):
    b = rows.get(name)
    return None if b is None else float(b[key])


def fmt(x, digits=1):
    return "n/a" if x is None else f"{x:.{digits}f}"


def main():
    args = sys.argv[1:]
    gcc_rows = None
    if "--gcc" in args:
        i = args.index("--gcc")
        _, gcc_rows = load(args[i + 1])
        del args[i:i + 2]
    if not args:
        sys.stderr.write(__doc__)
        return 2
    ctx, rows = load(args[0])
    mhz = float(ctx.get("cpu_mhz_measured", "0") or 0)
    ghz = mhz / 1000.0 if mhz > 0 else None

    mul = 2 * sum(r[1] for r in PER_INTERNAL) + sum(r[1] for r in PER_HOST)
    add = 2 * sum(r[2] for r in PER_INTERNAL) + sum(r[2] for r in PER_HOST)
    cmp_ = 2 * sum(r[3] for r in PER_INTERNAL) + sum(r[3] for r in PER_HOST)
    bit = 2 * sum(r[4] for r in PER_INTERNAL) + sum(r[4] for r in PER_HOST)
    total = mul + add + cmp_ + bit
    upd = 2 * sum(STEADY_UPDATES_PER_INTERNAL)
    chain = 2 * CHAIN_OPS_PER_INTERNAL * LATENCY
    floor_tp = max(mul / MUL_PIPES, add / ADD_PIPES, total / FP_PIPES)
    floor = max(floor_tp, chain)

    print(f"machine: {ctx.get('cpu_model', '?')}, {ctx.get('num_cpus', '?')} cpus, "
          f"measured clock {fmt(mhz, 0)} MHz (cpuinfo {ctx.get('cpu_mhz_cpuinfo', '?')} MHz)")
    print(f"build: {ctx.get('compiler', '?')}; block frame copy: {ctx.get('frame_copy', '?')}")
    print()
    print("limit estimate (steady parameters, per host sample)")
    print(f"  operations on the signal path: {total} "
          f"({mul} mul, {add} add/sub, {cmp_} compare, {bit} bit-level); "
          f"the prescribed per-sample updates add {upd} more that a steady block skips")
    print(f"  throughput floor: max({mul}/{MUL_PIPES} mul pipes, {add}/{ADD_PIPES} add pipes, "
          f"{total}/{FP_PIPES} FP pipes) = {floor_tp:.1f} cycles")
    print(f"  dependency floor: {CHAIN_OPS_PER_INTERNAL} dependent operations x {LATENCY} cycles "
          f"per internal sample (state-variable filter loop) x 2 = {chain} cycles")
    line = f"  floor: {floor:.1f} cycles"
    if ghz:
        line += f" = {floor / ghz:.1f} ns at {fmt(mhz, 0)} MHz"
    print(line)
    if len(args) > 1:
        try:
            txt = open(args[1]).read()
        except OSError:
            txt = ""
        m_it = re.search(r"Iterations:\s+(\d+)", txt)
        m_cy = re.search(r"Total Cycles:\s+(\d+)", txt)
        m_in = re.search(r"Instructions:\s+(\d+)", txt)
        m_rt = re.search(r"Block RThroughput:\s+([\d.]+)", txt)
        if m_it and m_cy and m_in:
            it = int(m_it.group(1))
            print(f"  llvm-mca on the compiled steady loop (one trip = one host sample): "
                  f"{int(m_in.group(1)) / it:.0f} instructions, "
                  f"{int(m_cy.group(1)) / it:.1f} cycles per trip "
                  f"(resource bound {m_rt.group(1) if m_rt else '?'})")
    print()

    def both(name):
        ns = fig(rows, name)
        cy = fig(rows, name, "cycles_per_sample")
        rt = fig(rows, name, "rt_factor")
        return ns, cy, rt

    print(f"{'figure':64} {'goal':>10} {'measured':>34}")

    def row(label, goal, value):
        print(f"{label:64} {goal:>10} {value:>34}")

    def ratio(a, b):
        return a / b if a and b else None

    key = "48000/256/guitar"
    ns_m, cy_m, rt_m = both(f"module/{key}/steady")
    ns_e, cy_e, rt_e = both(f"engine/{key}/steady")
    row("process call, 48 kHz, 256, guitar, steady: cycles/sample", "<= 63",
        f"{fmt(cy_m, 0)} cycles ({fmt(ns_m)} ns)")
    row("  real-time factor", "", fmt(rt_m, 0))
    row("  measured / floor", "", fmt(ratio(cy_m, floor), 2))
    if gcc_rows is not None:
        ns_g = fig(gcc_rows, f"module/{key}/steady")
        row("  the same built with g++, over clang++", "<= 1.05",
            fmt(ratio(ns_g, ns_m), 2) + f"  ({fmt(ns_g)} ns)")
    ns_16, _, _ = both("module/48000/16/guitar/steady")
    row("blocks of 16 / blocks of 256, per sample", "<= 1.15",
        fmt(ratio(ns_16, ns_m), 2) + f"  ({fmt(ns_16)} ns)")
    ns_1, _, _ = both("module/48000/1/guitar/steady")
    row("blocks of 1, steady: ns/sample", "<= 64", fmt(ns_1))
    ns_a, _, _ = both(f"module/{key}/automated")
    row("all three parameters automated every block / steady", "<= 1.4",
        fmt(ratio(ns_a, ns_m), 2) + f"  ({fmt(ns_a)} ns)")
    ns_64, _, _ = both("module/48000/64/guitar/steady")
    ns_x, _, _ = both("module-x64/48000/64/guitar/steady")
    row("64 instances in turn, blocks of 64 / one instance, per sample", "<= 1.1",
        fmt(ratio(ns_x, ns_64), 2) + f"  ({fmt(ns_x)} ns; one {fmt(ns_64)} ns)")
    row("process call / engine alone, blocks of 256", "<= 1.05",
        fmt(ratio(ns_m, ns_e), 2) + f"  (engine {fmt(ns_e)} ns)")
    if gcc_rows is not None:
        print()
        print(f"{'g++ build, case (ns per host sample)':40} {'g++':>10} {'clang++':>10} {'ratio':>8}")
        for n in sorted(k for k in gcc_rows if k.startswith(("engine", "module"))):
            g = fig(gcc_rows, n)
            c = fig(rows, n)
            print(f"{n:40} {fmt(g):>10} {fmt(c):>10} {fmt(ratio(g, c), 2):>8}")
    print()
    print(f"{'case (ns per host sample)':40} {'engine':>10} {'module':>10} {'rt factor':>10}")
    names = sorted({n.split("/", 1)[1] for n in rows if n.startswith(("engine/", "module/"))},
                   key=lambda s: (int(s.split("/")[0]), int(s.split("/")[1]), s))
    for n in names:
        e = fig(rows, "engine/" + n)
        m = fig(rows, "module/" + n)
        r = fig(rows, "module/" + n, "rt_factor") or fig(rows, "engine/" + n, "rt_factor")
        print(f"{n:40} {fmt(e):>10} {fmt(m):>10} {fmt(r, 0):>10}")
    # Each copy of the block frame that ran, side by side (the engine alone, 48 kHz, guitar).
    best = ctx.get("frame_copy", "?")
    copies = []
    for copy in ("baseline", "avx2", "avx512"):
        prefix = "engine/" if copy == best else f"engine-{copy}/"
        if fig(rows, prefix + "48000/256/guitar/steady") is not None:
            copies.append((copy, prefix))
    if len(copies) > 1:
        print()
        print("copies of the block frame, engine alone, 48 kHz, guitar, ns per host sample "
              f"(plugin_process runs {best})")
        print(f"{'copy':10} {'256 steady':>11} {'256 autom.':>11} {'autom./st.':>11} "
              f"{'16 steady':>11} {'16 autom.':>11} {'16/256 st.':>11}")
        for copy, prefix in copies:
            st = fig(rows, prefix + "48000/256/guitar/steady")
            au = fig(rows, prefix + "48000/256/guitar/automated")
            st16 = fig(rows, prefix + "48000/16/guitar/steady")
            au16 = fig(rows, prefix + "48000/16/guitar/automated")
            print(f"{copy:10} {fmt(st):>11} {fmt(au):>11} "
                  f"{fmt(au / st if au and st else None, 2):>11} {fmt(st16):>11} {fmt(au16):>11} "
                  f"{fmt(st16 / st if st16 and st else None, 2):>11}")
    # Host blocks of 256 as a binding with sample-accurate events hands them over: 16 pieces of
    # 16, a parameter change before each (bench/bench_engine.cpp), over the whole blocks.
    pieces = f"engine-pieces/{best}/48000/256/guitar/"
    whole = fig(rows, pieces + "whole")
    if whole:
        print()
        print(f"host blocks of 256 in pieces, engine alone ({best}), ns per host sample; "
              "over whole blocks")
        for mode in ("whole", "same16", "moving16", "moving256"):
            v = fig(rows, pieces + mode)
            print(f"  {mode:10} {fmt(v):>8} {fmt(ratio(v, whole), 2):>6}")

    # vdlive's process callback, one JACK period per iteration, beside the engine's blocks of
    # the same length (engine/48000/<period>/guitar/steady, where the run has them).
    live = sorted((n for n in rows if n.startswith("live/")),
                  key=lambda s: (int(s.split("/")[2]), s))
    if live:
        print()
        print(f"{'vdlive callback, 48 kHz, guitar':40} {'us/period':>10} {'ns/sample':>10} "
              f"{'engine':>10}")
        for n in live:
            period = int(n.split("/")[2])
            ns = fig(rows, n)
            e = fig(rows, f"engine/48000/{period}/guitar/steady")
            print(f"{n:40} {fmt(ns * period / 1000.0 if ns else None, 2):>10} {fmt(ns):>10} "
                  f"{fmt(e):>10}")
    dsp = [n for n in rows if n.startswith("dsp/")]
    if dsp:
        print()
        print(f"{'module (96 kHz internal; src per host sample)':52} {'ns':>8} {'cycles':>8}")
        for n in dsp:
            print(f"{n:52} {fmt(fig(rows, n), 2):>8} {fmt(fig(rows, n, 'cycles_per_sample')):>8}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
