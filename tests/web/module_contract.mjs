// vd_overdrive.wasm's boundary under node: what it imports and exports, its size, and what each
// export does with good and bad arguments.
//
//   node module_contract.mjs MODULE.wasm
import { readFileSync } from 'node:fs';
import { Engine, STATE_IMAGE_SIZE } from '../../web/engine.js';
import { check, report } from './check.mjs';

const bytes = readFileSync(process.argv[2]);
const wasmModule = new WebAssembly.Module(bytes);
console.log(`module size: ${bytes.length} bytes`);

// --- imports and exports ------------------------------------------------------------------------

const imports = WebAssembly.Module.imports(wasmModule);
check(imports.length === 0, `imports nothing (${imports.map((i) => `${i.module}.${i.name}`)})`);
const exported = WebAssembly.Module.exports(wasmModule).map((e) => `${e.kind} ${e.name}`).sort();
const expected = ['memory memory', 'function vd_create', 'function vd_set_rate',
                  'function vd_set_parameter', 'function vd_get_parameter', 'function vd_process',
                  'function vd_state_save', 'function vd_state_load', 'function vd_value_text']
    .sort();
check(JSON.stringify(exported) === JSON.stringify(expected), `exports ${exported.join(', ')}`);

// --- handles --------------------------------------------------------------------------------------

{
    const x = new WebAssembly.Instance(wasmModule, {}).exports;
    const handles = [x.vd_create(), x.vd_create(), x.vd_create(), x.vd_create(), x.vd_create()];
    check(JSON.stringify(handles) === '[1,2,3,4,0]', `four engines per module, then 0 (${handles})`);
    check(x.vd_set_rate(0, 48000) === 0 && x.vd_set_rate(5, 48000) === 0 &&
          x.vd_set_parameter(9, 0, 50) === 0 && x.vd_value_text(0, 0, 1024) === -1 &&
          Number.isNaN(x.vd_get_parameter(7, 0)) && x.vd_state_save(0, 1024) === 0,
          'unknown handles are refused');
}

// --- rates, values and their texts ----------------------------------------------------------------

const engine = new Engine(wasmModule, 256);
const defaults = [0, 1, 2].map((i) => engine.valueText(i));
check(JSON.stringify(defaults) === '["0.00","50.00","100.00"]', `defaults ${defaults}`);

const rates = [
    {rate: 48000, ok: true}, {rate: 8000, ok: true}, {rate: 192000, ok: true},
    {rate: 768000, ok: true}, {rate: 5000, ok: true}, {rate: 160, ok: true},
    {rate: 159.99, ok: false}, {rate: 0, ok: false},
    {rate: -44100, ok: false}, {rate: NaN, ok: false}, {rate: Infinity, ok: false},
];
for (const r of rates) {
    check(engine.setRate(r.rate) === r.ok, `rate ${r.rate} ${r.ok ? 'taken' : 'refused'}`);
}

const values = [
    {index: 0, plain: 12.345, taken: true, text: '12.34'},
    {index: 0, plain: 150, taken: true, text: '100.00'},
    {index: 1, plain: -3, taken: true, text: '0.00'},
    {index: 1, plain: NaN, taken: false, text: '0.00'},
    {index: 2, plain: 33.3, taken: true, text: '33.29'},
    {index: 2, plain: Infinity, taken: false, text: '33.29'},
    {index: 3, plain: 10, taken: false, text: ''},
];
for (const v of values) {
    const taken = engine.setParameter(v.index, v.plain);
    const text = engine.valueText(v.index);
    check(taken === v.taken && text === v.text,
          `parameter ${v.index} = ${v.plain}: ${taken ? 'taken' : 'refused'}, text "${text}"`);
}

// --- the state image ----------------------------------------------------------------------------

{
    engine.setParameter(0, 25);
    engine.setParameter(1, 55);
    engine.setParameter(2, 95);
    const image = engine.saveState();
    const floats = new Float32Array(image.buffer.slice(0));
    check(image.length === STATE_IMAGE_SIZE && floats.join() === '25,55,95',
          `state image ${Array.from(image, (b) => b.toString(16).padStart(2, '0')).join('')}`);
    const other = new Engine(wasmModule);
    check(other.loadState(image) && [0, 1, 2].map((i) => other.parameter(i)).join() === '25,55,95',
          'a saved image loads into another engine');
    const nan = new Uint8Array(image);
    new DataView(nan.buffer).setUint32(4, 0x7FC00000, true);
    const refused = [new Uint8Array(0), image.subarray(0, 11), new Uint8Array(13), nan];
    for (const bad of refused) {
        check(!other.loadState(bad) && other.parameter(1) === 55,
              `an image of ${bad.length} bytes${bad === nan ? ' with a NaN' : ''} is refused`);
    }
    const inf = new Uint8Array(image);
    new DataView(inf.buffer).setFloat32(8, Infinity, true);
    check(other.loadState(inf) && other.parameter(2) === 100, 'an infinite value loads clamped');
}

// --- processing: in place, and the bad-input rule -----------------------------------------------

function renderWith(poke) {
    const e = new Engine(wasmModule, 256);
    e.setParameter(0, 80);
    e.setRate(44100);
    const out = new Float32Array(1024);
    for (let i = 0; i < out.length; i += 256) {
        for (let k = 0; k < 256; ++k) {
            e.block[k] = 0.4 * Math.sin((i + k) * 0.05);
        }
        poke(e.block, i);
        e.process(256);
        out.set(e.block, i);
    }
    return new Uint32Array(out.buffer);
}

const same = (a, b) => a.every((v, i) => v === b[i]);
const zeroAt300 = renderWith((b, i) => { if (i === 256) b[300 - 256] = 0; });
const plain = renderWith(() => {});
check(!same(plain, zeroAt300), 'the input reaches the output (a zeroed sample changes it)');
const badInputs = [
    {what: 'NaN', value: NaN, like: zeroAt300},
    {what: '+inf', value: Infinity, like: zeroAt300},
    {what: '-inf', value: -Infinity, like: zeroAt300},
    {what: '3e9', value: 3e9, like: renderWith((b, i) => { if (i === 256) b[44] = 1e8; })},
];
for (const c of badInputs) {
    const got = renderWith((b, i) => { if (i === 256) b[44] = c.value; });
    check(same(got, c.like), `a ${c.what} sample gives the bits of the engine's replacement`);
}
{
    const e = new Engine(wasmModule, 16);
    e.block.fill(0.5);
    e.process(0);
    check(e.block.every((v) => v === 0.5), 'a block of 0 samples leaves the buffer alone');
}
report();
