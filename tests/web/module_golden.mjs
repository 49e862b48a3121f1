// vd_overdrive.wasm under node: the engine's golden cases (tests/golden/engine_cases.h, the
// same inputs, settings, block lengths and mid-render changes) rendered through the module
// must give the committed rows of tests/golden/engine_golden.h, which the native engine
// reproduces in IEEE mode in every build: the FNV-1a hash of every output bit pattern, the
// sampled bit patterns, the peak and the RMS. Both tables are read from the headers, so there
// is one list of cases.
//
//   node module_golden.mjs MODULE.wasm SOURCE_DIR
import { readFileSync } from 'node:fs';
import { Engine } from '../../web/engine.js';
import { check, report } from './check.mjs';

const [wasmPath, sourceDir] = process.argv.slice(2);
const wasmModule = new WebAssembly.Module(readFileSync(wasmPath));
const LENGTH = 8192;

// --- the tables, from the headers --------------------------------------------------------------

const casesText = readFileSync(`${sourceDir}/tests/golden/engine_cases.h`, 'utf8');
const goldenText = readFileSync(`${sourceDir}/tests/golden/engine_golden.h`, 'utf8');

const number = (s) => Number(s.replace(/f$/, ''));
const cases = [];
const caseRow =
    /\{"(\w+)",\s*Signal::(\w+),\s*([\d.]+)f,\s*(\d+),\s*([\d.]+)f,\s*([\d.]+)f,\s*([\d.]+)f,\s*(NO_CHANGE|\d+),\s*(\d+),\s*([\d.]+)f\}/g;
for (const m of casesText.matchAll(caseRow)) {
    cases.push({
        name: m[1], signal: m[2], rate: number(m[3]), block: number(m[4]),
        values: [number(m[5]), number(m[6]), number(m[7])],
        changeAt: m[8] === 'NO_CHANGE' ? -1 : number(m[8]), changeIndex: number(m[9]),
        changeValue: number(m[10]),
    });
}
const positions = casesText.match(/POSITIONS\[POSITION_COUNT\] = \{([^}]*)\}/)[1]
    .split(',').map((s) => number(s.trim()));
const golden = new Map();
const goldenRow =
    /\{"(\w+)",\s*0x([0-9A-F]+)u,\s*\{([^}]*)\},\s*([\d.e+-]+),\s*([\d.e+-]+)f\}/g;
for (const m of goldenText.matchAll(goldenRow)) {
    golden.set(m[1], {
        hash: BigInt(`0x${m[2]}`),
        samples: m[3].split(',').map((s) => Number.parseInt(s.trim().replace(/u$/, ''), 16)),
        rms: Number(m[4]), peak: Math.fround(Number(m[5])),
    });
}
check(cases.length >= 12 && cases.length === golden.size,
      `${cases.length} cases and ${golden.size} golden rows read from the headers`);

// --- the inputs, as engine_cases.h makes them (double arithmetic, one rounding to float) ------

function sinTurns(t) {
    let x = t;
    if (t >= 0.75) {
        x = t - 1.0;
    } else if (t >= 0.25) {
        x = 0.5 - t;
    }
    const z = x * 6.283185307179586;
    const z2 = z * z;
    let sum = 1.0;
    for (let k = 23; k > 1; k -= 2) {
        sum = 1.0 - sum * z2 / (k * (k - 1));
    }
    return sum * z;
}

function expSmall(x) {
    let sum = 1.0;
    for (let k = 12; k > 0; --k) {
        sum = 1.0 + sum * x / k;
    }
    return sum;
}

function makeInput(signal, rate) {
    const x = new Float32Array(LENGTH);
    if (signal === 'sine' || signal === 'sine_dc') {
        const offset = signal === 'sine_dc' ? 0.25 : 0.0;
        for (let k = 0; k < LENGTH; ++k) {
            const t = ((k * 220) % rate) / rate;
            x[k] = 0.5 * sinTurns(t) + offset;
        }
    } else if (signal === 'sweep') {
        const ratio = expSmall(10.0 * 0.6931471805599453 / LENGTH);
        let freq = 20.0;
        let t = 0.0;
        for (let k = 0; k < LENGTH; ++k) {
            x[k] = 0.5 * sinTurns(t);
            t += freq / rate;
            if (t >= 1.0) {
                t -= 1.0;
            }
            freq *= ratio;
        }
    } else if (signal === 'noise') {
        let s = 0x9E3779B9;
        for (let k = 0; k < LENGTH; ++k) {
            s = (s ^ (s << 13)) >>> 0;
            s = (s ^ (s >>> 17)) >>> 0;
            s = (s ^ (s << 5)) >>> 0;
            x[k] = (s | 0) * 2 ** -32;
        }
    } else {
        throw new Error(`unknown signal ${signal}`);
    }
    return x;
}

// --- the render, as engine_cases.h drives the engine ------------------------------------------

function render(c) {
    const x = makeInput(c.signal, c.rate);
    const y = new Float32Array(LENGTH);
    const engine = new Engine(wasmModule, 512);
    c.values.forEach((v, i) => engine.setParameter(i, v));
    engine.setRate(c.rate);
    for (let i = 0; i < LENGTH;) {
        if (i === c.changeAt) {
            engine.setParameter(c.changeIndex, c.changeValue);
        }
        let end = Math.min(i + c.block, LENGTH);
        if (i < c.changeAt && c.changeAt < end) {
            end = c.changeAt;
        }
        engine.block.set(x.subarray(i, end));
        engine.process(end - i);
        y.set(engine.block.subarray(0, end - i), i);
        i = end;
    }
    return y;
}

function fnv1a64(bits) {
    const mask = (1n << 64n) - 1n;
    let h = 0xCBF29CE484222325n;
    for (const b of bits) {
        for (let shift = 0; shift < 32; shift += 8) {
            h ^= BigInt((b >>> shift) & 0xFF);
            h = (h * 0x100000001B3n) & mask;
        }
    }
    return h;
}

const hex = (v) => `0x${v.toString(16).toUpperCase().padStart(16, "0")}`;
for (const c of cases) {
    const want = golden.get(c.name);
    const y = render(c);
    const bits = new Uint32Array(y.buffer);
    let bad = 0;
    let sum2 = 0;
    let peak = 0;
    for (let i = 0; i < y.length; ++i) {
        const e = (bits[i] >>> 23) & 0xFF;
        bad += e === 0xFF || (e === 0 && (bits[i] & 0x7FFFFF) !== 0) ? 1 : 0;
        sum2 += y[i] * y[i];
        peak = Math.max(peak, Math.abs(y[i]));
    }
    const hash = fnv1a64(bits);
    check(want !== undefined && hash === want.hash,
          `${c.name}: hash of all ${LENGTH} output bit patterns ${hex(hash)}` +
          (want && hash !== want.hash ? ` (native ${hex(want.hash)})` : ''));
    const sampled = positions.map((p) => bits[p]);
    check(want !== undefined && sampled.every((b, k) => b === want.samples[k]),
          `${c.name}: bit patterns at ${positions.join(' ')}`);
    check(bad === 0, `${c.name}: no NaN, infinite or subnormal output (${bad})`);
    check(want !== undefined && Math.fround(peak) === want.peak &&
          Math.abs(Math.sqrt(sum2 / LENGTH) - want.rms) <= 1e-8 * want.rms,
          `${c.name}: peak ${peak} and RMS ${Math.sqrt(sum2 / LENGTH)}`);
}
report();
