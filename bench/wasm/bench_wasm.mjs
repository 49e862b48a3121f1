// vd_overdrive.wasm under node, timed as bench/bench_engine.cpp times the native engine: the
// guitar signal of bench/signals.h at 48 kHz in blocks of 128 (the worklet's quantum), steady
// (Drive 60, Tone 40, Volume 70) and automated (all three set before every block, the triangle
// sweeps of bench_common.cpp), after 2 s of warm-up. Each block is copied into the module's
// memory and processed there, as the worklet does. Prints one JSON line per case: the fastest
// of the runs, in CPU time per host sample, and its share of one quantum.
//
//   node bench_wasm.mjs MODULE.wasm [RUNS] [SECONDS_PER_RUN]
import { readFileSync } from 'node:fs';
import { Engine } from '../../web/engine.js';

const [wasmPath, runsArg, secondsArg] = process.argv.slice(2);
const runs = Number(runsArg || 5);
const secondsPerRun = Number(secondsArg || 1);
const wasmModule = new WebAssembly.Module(readFileSync(wasmPath));
const RATE = 48000;
const BLOCK = 128;
const LENGTH = 65536;
const f = Math.fround;

// bench/signals.h's guitar: Karplus-Strong plucks, in the same single-precision steps.
function guitar(rate, n) {
    const riff = [82.41, 110.00, 146.83, 196.00, 246.94, 329.63, 98.00, 123.47, 164.81, 220.00,
                  130.81, 174.61, 196.00, 146.83, 110.00, 82.41];
    const accents = [1.0, 0.6, 0.8, 0.6].map(f);
    let rng = 0x5EED1234;
    const centered = () => {
        rng = (rng ^ (rng << 13)) >>> 0;
        rng = (rng ^ (rng >>> 17)) >>> 0;
        rng = (rng ^ (rng << 5)) >>> 0;
        return f(f((rng >>> 8) * (1 / 16777216)) - 0.5);
    };
    const out = new Float32Array(n);
    const period = Math.floor(rate * 0.25);
    const line = new Float32Array(Math.floor(rate / 60.0) + 2);
    let delay = 1;
    let pos = 0;
    let note = 0;
    let loss = 1;
    for (let i = 0; i < n; ++i) {
        if (i % period === 0) {
            const hz = riff[note % riff.length];
            const velocity = accents[note % accents.length];
            ++note;
            delay = Math.floor(rate / hz + 0.5);
            loss = f(1.0 - 2.3 / hz);
            let prev = 0;
            for (let k = 0; k < delay; ++k) {
                const r = f(f(centered() * 2) * velocity);
                line[k] = f(0.5 * f(r + prev));
                prev = r;
            }
            pos = 0;
        }
        const next = pos + 1 < delay ? pos + 1 : 0;
        const y = line[pos];
        line[pos] = f(f(loss * 0.5) * f(line[pos] + line[next]));
        pos = next;
        out[i] = f(0.5 * y);
    }
    return out;
}

function triangle(seconds, period, lo, hi) {
    let phase = seconds / period;
    phase -= Math.trunc(phase);
    const t = phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
    return f(lo + t * (hi - lo));
}

const input = guitar(RATE, LENGTH);
const blocks = LENGTH / BLOCK;
const automation = new Float32Array(blocks * 3);
for (let b = 0; b < blocks; ++b) {
    const s = (b * BLOCK) / RATE;
    automation.set([triangle(s, 1.1, 10, 90), triangle(s, 1.7, 10, 90), triangle(s, 2.3, 40, 90)],
                   b * 3);
}

function bench(automated) {
    const engine = new Engine(wasmModule, BLOCK);
    [60, 40, 70].forEach((v, i) => engine.setParameter(i, v));
    engine.setRate(RATE);
    let b = 0;
    const runBlock = () => {
        if (automated) {
            engine.setParameter(0, automation[b * 3]);
            engine.setParameter(1, automation[b * 3 + 1]);
            engine.setParameter(2, automation[b * 3 + 2]);
        }
        engine.block.set(input.subarray(b * BLOCK, (b + 1) * BLOCK));
        engine.process(BLOCK);
        b = b + 1 === blocks ? 0 : b + 1;
    };
    const warmup = Math.floor(2.0 * RATE) / BLOCK + 1;
    for (let k = 0; k < warmup; ++k) {
        runBlock();
    }
    let best = Infinity;
    let bestWall = Infinity;
    for (let r = 0; r < runs; ++r) {
        const cpu0 = process.cpuUsage();
        const wall0 = process.hrtime.bigint();
        let n = 0;
        do {
            for (let k = 0; k < 256; ++k) {
                runBlock();
            }
            n += 256;
        } while (Number(process.hrtime.bigint() - wall0) < secondsPerRun * 1e9);
        const cpu = process.cpuUsage(cpu0);
        const wallNs = Number(process.hrtime.bigint() - wall0);
        best = Math.min(best, (cpu.user + cpu.system) * 1000 / (n * BLOCK));
        bestWall = Math.min(bestWall, wallNs / (n * BLOCK));
    }
    const quantumNs = (BLOCK / RATE) * 1e9;
    return { case: `wasm/${RATE}/${BLOCK}/guitar/${automated ? 'automated' : 'steady'}`,
             ns_per_sample: best, wall_ns_per_sample: bestWall,
             quantum_share_percent: (best * BLOCK) / quantumNs * 100 };
}

for (const automated of [false, true]) {
    console.log(JSON.stringify(bench(automated)));
}
