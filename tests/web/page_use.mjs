// The page in headless Chromium as a person uses it: the controls by keyboard and by setting
// their values, presets, bypass, the demo phrase playing, a file through the file input and its
// download read back (bit for bit vdhost's render of the same file, first channel), a dropped
// file, a 16-bit file, the width of a phone; then the inputs a person gets wrong or a machine
// refuses, each of which must give one line on the page, hang nothing and leave the controls
// working. A screenshot of the playing page is kept as WORK_DIR/page.png (and one at a phone's
// width, page-phone.png). Console errors fail the run.
//
//   node page_use.mjs URL VDSIGNAL VDHOST BUNDLE PRESET_DIR WORK_DIR
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { readWav } from '../../web/wav.js';
import { openPage } from './browser.mjs';
import { check, report } from './check.mjs';

const [url, vdsignal, vdhost, bundle, presetDir, workDir] = process.argv.slice(2);
mkdirSync(workDir, { recursive: true });

const session = await openPage(url, { downloads: true, mediaDevice: true });
const { page } = session;
const text = (selector) => page.locator(selector).textContent();
const status = () => text('#status');
const attribute = (selector, name) => page.locator(selector).getAttribute(name);

// --- the controls, by keyboard and by value -----------------------------------------------------

check(await text('#drive-text') === '0.00 %' && await text('#tone-text') === '50.00 %' &&
      await text('#volume-text') === '100.00 %' &&
      await page.locator('#preset option:checked').textContent() === '(custom settings)',
      'the defaults with their value texts; no preset has them');

const keys = [
    { key: 'End', text: '100.00 %' },
    { key: 'PageDown', text: '90.00 %' },
    { key: 'ArrowLeft', text: '89.00 %' },
    { key: 'Shift+ArrowUp', text: '89.01 %' },
    { key: 'ArrowRight', text: '90.01 %' },
    { key: 'Home', text: '0.00 %' },
    { key: 'ArrowDown', text: '0.00 %' },
];
await page.locator('#drive').focus();
for (const k of keys) {
    await page.keyboard.press(k.key);
    check(await text('#drive-text') === k.text && await attribute('#drive', 'aria-valuetext') === k.text,
          `Drive after ${k.key}: "${k.text}", shown and as aria-valuetext`);
}
await page.keyboard.press('Tab');
check(await page.evaluate(() => document.activeElement.id) === 'tone', 'Tab goes on to Tone');

async function setRange(selector, value) {
    await page.locator(selector).evaluate((el, v) => {
        el.value = v;
        el.dispatchEvent(new Event('input', { bubbles: true }));
    }, value);
}
const settings = [
    { selector: '#tone', value: '33.3', text: '33.29 %' },
    { selector: '#volume', value: '72.5', text: '72.50 %' },
];
for (const s of settings) {
    await setRange(s.selector, s.value);
    check(await text(`${s.selector}-text`) === s.text, `${s.selector} set to ${s.value}: "${s.text}"`);
}

// --- presets and bypass ---------------------------------------------------------------------------

const presets = JSON.parse(await page.evaluate(() => JSON.stringify(window.vdPage.page.presets)));
for (const p of presets) {
    await page.locator('#preset').selectOption({ label: p.name });
    const shown = [await text('#drive-text'), await text('#tone-text'), await text('#volume-text')];
    check(shown.join() === p.values.map((v) => `${v.toFixed(2)} %`).join(),
          `preset ${p.name}: ${shown.join(', ')}`);
}
await page.locator('#volume').focus();
await page.keyboard.press('ArrowDown');
check(await page.locator('#preset option:checked').textContent() === '(custom settings)',
      'moving a control away from the preset shows custom settings');
await page.locator('#preset').selectOption({ label: 'Crunch' });

await page.locator('#bypass').click();
check(await attribute('#bypass', 'aria-pressed') === 'true' && (await status()).startsWith('Bypassed'),
      `bypass on: "${await status()}"`);
await page.locator('#bypass').focus();
await page.keyboard.press('Space');
check(await attribute('#bypass', 'aria-pressed') === 'false', 'bypass off again by keyboard');

// --- the demo phrase playing, and the screenshot --------------------------------------------------

await page.locator('#play').click();
await page.waitForFunction(() => document.getElementById('play').textContent === 'Stop');
check((await status()).startsWith('Playing'), `play: "${await status()}"`);
await page.locator('#bypass').click();
await page.waitForTimeout(300);
await page.locator('#bypass').click();
// The meter moves once the worklet has played a while.
await page.waitForFunction(() => document.getElementById('level-text').textContent !== 'silence',
                           null, { timeout: 60000 });
check(/dBFS$/.test(await text('#level-text')), `the meter reads ${await text('#level-text')}`);
await page.waitForTimeout(1500);
await page.screenshot({ path: join(workDir, 'page.png'), fullPage: true });
await page.locator('#play').click();
check(await text('#play') === 'Play', 'stop');

// --- a file, and its download -----------------------------------------------------------------------

function signal(name, args) {
    const path = join(workDir, name);
    execFileSync(vdsignal, ['generate', ...args, path], { stdio: ['ignore', 'ignore', 'inherit'] });
    return path;
}
function vdhostRender(input, name, preset) {
    const out = join(workDir, name);
    execFileSync(vdhost, ['render', bundle, input, out, '--block', '128', '--quiet', '--preset',
                          join(presetDir, `${preset}.vstpreset`)],
                 { stdio: ['ignore', 'inherit', 'inherit'] });
    return readWav(readFileSync(out).buffer);
}
const sameBits = (a, b) => a.length === b.length && a.length > 0 &&
    new Uint32Array(a.buffer, a.byteOffset, a.length)
        .every((v, i) => v === new Uint32Array(b.buffer, b.byteOffset, b.length)[i]);

async function choose(path) {
    await page.locator('#file').setInputFiles(path);
    await page.waitForFunction(() => !/^Loading/.test(document.getElementById('status').textContent));
    return status();
}

async function downloadAndCompare(path, what) {
    const [download] = await Promise.all([page.waitForEvent('download'),
                                          page.locator('#download').click()]);
    const saved = join(workDir, `download-${download.suggestedFilename()}`);
    await download.saveAs(saved);
    await page.waitForFunction(() => document.getElementById('status').textContent
        .startsWith('Rendered'));
    const got = readWav(readFileSync(saved).buffer);
    const input = readWav(readFileSync(path).buffer);
    const want = vdhostRender(path, `vdhost-${download.suggestedFilename()}`, 'Crunch');
    check(got.channels.length === 1 && got.rate === input.rate &&
          sameBits(got.channels[0], want.channels[0]),
          `${what}: the download (${got.channels[0].length} samples at ${got.rate} Hz, mono) ` +
          'equals vdhost\'s render of the first channel');
}

const stereo = signal('noise-stereo.wav', ['noise', '--channels', '2', '--seconds', '1.5']);
check((await choose(stereo)).includes('2 channels: the overdrive is mono, the first channel is used'),
      `stereo file: "${await status()}"`);
await downloadAndCompare(stereo, 'stereo noise, preset Crunch');

// A file dropped on the page, as a file manager drops it.
{
    const bytes = readFileSync(stereo).toString('base64');
    await page.evaluate((data) => {
        const raw = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
        const transfer = new DataTransfer();
        transfer.items.add(new File([raw], 'dropped.wav', { type: 'audio/wav' }));
        const drop = document.getElementById('drop');
        drop.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true,
                                                        cancelable: true }));
        drop.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true,
                                                    cancelable: true }));
    }, bytes);
    await page.waitForFunction(() => !/^Loading|^Rendered/.test(
        document.getElementById('status').textContent));
    check((await status()).startsWith('Loaded "dropped.wav": 1.5 s at 48000 Hz, 2 channels'),
          `a dropped file: "${await status()}"`);
}

// 16-bit PCM, as recorders write it: read as libsndfile reads it (x / 32768), so the same bits.
const pcm16 = join(workDir, 'riff-pcm16.wav');
{
    const frames = 44100;
    const bytes = Buffer.alloc(44 + frames * 2);
    bytes.write('RIFF', 0);
    bytes.writeUInt32LE(36 + frames * 2, 4);
    bytes.write('WAVEfmt ', 8);
    bytes.writeUInt32LE(16, 16);
    bytes.writeUInt16LE(1, 20);
    bytes.writeUInt16LE(1, 22);
    bytes.writeUInt32LE(44100, 24);
    bytes.writeUInt32LE(88200, 28);
    bytes.writeUInt16LE(2, 32);
    bytes.writeUInt16LE(16, 34);
    bytes.write('data', 36);
    bytes.writeUInt32LE(frames * 2, 40);
    for (let i = 0; i < frames; ++i) {
        bytes.writeInt16LE(Math.round(20000 * Math.sin(i * 0.0314) * Math.exp(-i / 20000)), 44 + i * 2);
    }
    writeFileSync(pcm16, bytes);
}
check((await choose(pcm16)).includes('1.0 s at 44100 Hz'), `16-bit file: "${await status()}"`);
await downloadAndCompare(pcm16, '16-bit PCM at 44.1 kHz, preset Crunch');

// --- what goes wrong: one line each, nothing hangs, the controls keep working ----------------------

const notAudio = join(workDir, 'notes.txt');
writeFileSync(notAudio, 'Set list: 1. Crunch riff 2. Lead break\n');
const fakeWav = join(workDir, 'fake.wav');
writeFileSync(fakeWav, 'RIFF\u0004\u0000\u0000\u0000WAVEjunk');
const empty = join(workDir, 'empty.wav');
writeFileSync(empty, '');
const bad = [
    { path: notAudio, line: /"notes.txt" is not an audio file this browser can decode/, error: true },
    { path: fakeWav, line: /"fake.wav" cannot be read: the WAV file has no format or no data chunk/, error: true },
    { path: empty, line: /"empty.wav" is empty/, error: true },
    { path: signal('sine-8k.wav', ['sine', '--rate', '8000', '--seconds', '1']),
      line: /1\.0 s at 8000 Hz; it plays resampled/, error: false, download: true },
    { path: signal('sine-192k.wav', ['sine', '--rate', '192000', '--seconds', '1']),
      line: /1\.0 s at 192000 Hz; it plays resampled/, error: false, download: true },
    { path: signal('noise-6ch.wav', ['noise', '--channels', '6', '--seconds', '1']),
      line: /6 channels: the overdrive is mono, the first channel is used/, error: false,
      download: true },
];
let volume = 88;
for (const b of bad) {
    const line = await choose(b.path);
    const isError = await page.locator('#status').evaluate((el) => el.classList.contains('error'));
    check(b.line.test(line) && isError === b.error && !line.includes('\n'),
          `${b.path.split('/').pop()}: "${line}"`);
    await page.locator('#volume').focus();
    await page.keyboard.press('ArrowDown');
    volume -= 1;
    check(await text('#volume-text') === `${volume.toFixed(2)} %`,
          `the controls keep working after ${b.path.split('/').pop()}`);
    if (b.download) {
        await page.locator('#preset').selectOption({ label: 'Crunch' });
        volume = 88;
        await downloadAndCompare(b.path, b.path.split('/').pop());
    }
}

// Live input, refused: no permission is granted to the page.
await page.locator('input[name="source"][value="live"]').check();
check(await page.locator('#live-warning').isVisible(), 'live input shows the feedback warning');
await page.locator('#play').click();
await page.waitForFunction(() => /refused|found/.test(document.getElementById('status').textContent));
check(/^Live input was refused/.test(await status()) && await text('#play') === 'Play',
      `denied microphone: "${await status()}"`);
await page.locator('#drive').focus();
await page.keyboard.press('End');
check(await text('#drive-text') === '100.00 %', 'the controls keep working after the refusal');
await page.locator('#download').click();
check(/choose the demo phrase or an audio file/.test(await status()),
      `download with live input: "${await status()}"`);

// --- a phone's width --------------------------------------------------------------------------------

await page.setViewportSize({ width: 360, height: 800 });
const widths = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
check(widths[0] <= widths[1], `at 360 px nothing scrolls sideways (${widths[0]} <= ${widths[1]})`);
await page.screenshot({ path: join(workDir, 'page-phone.png'), fullPage: true });

check(session.errors.length === 0, `no console errors (${session.errors.join('; ')})`);
await session.close();
report();
