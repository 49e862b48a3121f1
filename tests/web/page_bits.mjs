// The page in headless Chromium renders the demo phrase through its own AudioWorklet in an
// OfflineAudioContext, with each factory preset, and once more with Crunch and Drive raised to
// 90 from the block at 1 s on; each render must equal, bit for bit, vdhost's render of the same
// file with the same .vstpreset (and the same change at the same block, as automation), in
// blocks of 128 as the worklet's quanta. Bypassed, the render is the input itself.
//
//   node page_bits.mjs URL WEB_DIR VDHOST BUNDLE PRESET_DIR WORK_DIR
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { readWav } from '../../web/wav.js';
import { openPage } from './browser.mjs';
import { check, report } from './check.mjs';

const [url, webDir, vdhost, bundle, presetDir, workDir] = process.argv.slice(2);
mkdirSync(workDir, { recursive: true });
const presets = JSON.parse(readFileSync(join(webDir, 'factory_presets.json'), 'utf8'));
const phrase = join(webDir, 'pluck.wav');
const QUANTUM = 128;

function vdhostRender(name, extra) {
    const out = join(workDir, `${name}.wav`);
    execFileSync(vdhost, ['render', bundle, phrase, out, '--block', String(QUANTUM), '--quiet',
                          ...extra], { stdio: ['ignore', 'inherit', 'inherit'] });
    return new Uint32Array(readWav(readFileSync(out).buffer).channels[0].buffer);
}

function compare(what, got, want, source = 'vdhost') {
    let first = -1;
    let count = 0;
    for (let i = 0; i < Math.max(got.length, want.length); ++i) {
        if (got[i] !== want[i]) {
            first = first < 0 ? i : first;
            ++count;
        }
    }
    check(got.length === want.length && count === 0 && got.length > 0,
          `${what}: ${got.length} samples from the page, ${want.length} from ${source}` +
          (count > 0 ? `, ${count} differ from sample ${first} on` : ', every bit equal'));
}

const session = await openPage(url);
const { page } = session;
async function pageRender(values, changes) {
    const base64 = await page.evaluate(async ([v, c]) => {
        const out = await window.vdPage.renderOffline(window.vdPage.page.demo, v, c);
        const bytes = new Uint8Array(out.buffer, out.byteOffset, out.byteLength);
        let s = '';
        for (let i = 0; i < bytes.length; i += 0x8000) {
            s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        }
        return btoa(s);
    }, [values, changes]);
    const bytes = Buffer.from(base64, 'base64');
    return new Uint32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
}

const rate = await page.evaluate(() => window.vdPage.page.demo.rate);
check(presets.length === 5, `${presets.length} factory presets in the page's table`);
for (const preset of presets) {
    const got = await pageRender(preset.values, []);
    const want = vdhostRender(preset.name, ['--preset', join(presetDir, `${preset.name}.vstpreset`)]);
    compare(`preset ${preset.name}`, got, want);
}

// Drive from 50 to 90 at the start of the quantum at 1 s (a jump: two points at one time).
const quantum = Math.round(rate / QUANTUM);
const seconds = quantum * QUANTUM / rate;
const crunch = presets.find((p) => p.name === 'Crunch');
const automation = join(workDir, 'drive-jump.txt');
writeFileSync(automation, `0 Drive ${crunch.values[0]}\n${seconds} Drive ${crunch.values[0]}\n` +
                          `${seconds} Drive 90\n`);
const moved = await pageRender(crunch.values, [{ quantum, index: 0, value: 90 }]);
const unmoved = await pageRender(crunch.values, []);
compare(`Crunch, Drive to 90 at sample ${quantum * QUANTUM}`, moved,
        vdhostRender('crunch-drive-jump', ['--preset', join(presetDir, 'Crunch.vstpreset'),
                                           '--automation', automation]));
const firstChange = moved.findIndex((v, i) => v !== unmoved[i]);
check(firstChange >= quantum * QUANTUM && firstChange < (quantum + 1) * QUANTUM,
      `the change shows from the block it was made in on (first differing sample ${firstChange})`);

// Bypassed from the start: the dry input, bit for bit.
await page.evaluate(() => { window.vdPage.page.bypass = true; });
const bypassed = await pageRender(crunch.values, []);
await page.evaluate(() => { window.vdPage.page.bypass = false; });
compare('bypassed, the input itself', bypassed,
        new Uint32Array(readWav(readFileSync(phrase).buffer).channels[0].buffer), 'the file');

check(session.errors.length === 0, `no console errors (${session.errors.join('; ')})`);
await session.close();
report();
