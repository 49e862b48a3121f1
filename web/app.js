// The page: controls, presets, inputs, bypass, meter, spectra and the offline render, around
// the AudioWorklet processor in worklet.js. Everything it loads comes from its own folder.
//
// The page keeps one engine of its own (engine.js) for the value texts and the rate check; the
// audio runs in the worklet's engine, which gets every setting as a message.
import { Engine } from './engine.js';
import { isWav, readWav, writeWav } from './wav.js';

const QUANTUM = 128;
const NAMES = ['Drive', 'Tone', 'Volume'];
const IDS = ['drive', 'tone', 'volume'];
// The rates an OfflineAudioContext renders at in every browser that runs this page.
const CONTEXT_RATES = [3000, 768000];

const $ = (id) => document.getElementById(id);

const page = {
    wasmBytes: null,
    wasmModule: null,
    texts: null,    // the page's own engine: value texts and the rate check
    presets: [],
    values: [0, 50, 100],
    bypass: false,
    source: 'demo',
    demo: null,     // {name, rate, samples, note}
    file: null,     // the same for the user's file
    live: null,     // {context, node, source, stream, analysers, stop}
};

// --- status -------------------------------------------------------------------------------------

function say(text, error = false) {
    const status = $('status');
    status.textContent = text;
    status.classList.toggle('error', error);
}

// --- the engine ---------------------------------------------------------------------------------

function rateSupported(rate) {
    return page.texts.setRate(rate);
}

function workletNode(context, outputs, values = page.values) {
    return new AudioWorkletNode(context, 'vd-overdrive', {
        numberOfInputs: 1,
        numberOfOutputs: 1,
        outputChannelCount: [outputs],
        channelCount: 1,
        channelCountMode: 'explicit',
        channelInterpretation: 'discrete',
        processorOptions: { wasmBytes: page.wasmBytes, values: values.slice(),
                            bypass: page.bypass },
    });
}

// Resolves once the processor has taken every message posted before.
function settled(node) {
    return new Promise((resolve) => {
        const id = Math.random();
        const listen = (event) => {
            if (event.data.type === 'pong' && event.data.id === id) {
                node.port.removeEventListener('message', listen);
                resolve();
            }
        };
        node.port.addEventListener('message', listen);
        node.port.start();
        node.port.postMessage({ type: 'ping', id });
    });
}

// The clip through the worklet in an OfflineAudioContext at the clip's rate, with the given
// values from the first sample and each change {quantum, index, value} from the start of that
// quantum on (the render stops there, the page posts the change as it does for a control, and
// the render goes on once the processor has it), bypassed if the page is. Answers the output
// samples.
async function renderOffline(clip, values = page.values, changes = []) {
    const context = new OfflineAudioContext({ numberOfChannels: 1, length: clip.samples.length,
                                              sampleRate: clip.rate });
    await context.audioWorklet.addModule('worklet.js');
    const buffer = context.createBuffer(1, clip.samples.length, clip.rate);
    buffer.copyToChannel(clip.samples, 0);
    const source = new AudioBufferSourceNode(context, { buffer });
    const node = workletNode(context, 1, values);
    source.connect(node).connect(context.destination);
    for (const change of changes) {
        // Half a sample in, so that rounding cannot move the stop to the quantum before.
        const when = (change.quantum * QUANTUM + 0.5) / clip.rate;
        context.suspend(when).then(async () => {
            node.port.postMessage({ type: 'parameter', index: change.index, value: change.value });
            await settled(node);
            context.resume();
        });
    }
    source.start(0);
    const rendered = await context.startRendering();
    return rendered.getChannelData(0);
}

// --- clips --------------------------------------------------------------------------------------

// A clip from a file's bytes: WAV files read as stored (at their own rate); any other format
// through the browser's decoder (at the rate it decodes to). Throws an Error with one line.
async function clipFrom(name, bytes) {
    if (bytes.byteLength === 0) {
        throw new Error(`"${name}" is empty`);
    }
    let rate;
    let channels;
    if (isWav(bytes)) {
        try {
            ({ rate, channels } = readWav(bytes));
        } catch (error) {
            throw new Error(`"${name}" cannot be read: ${error.message}`);
        }
    } else {
        const context = new OfflineAudioContext(1, 1, 48000);
        let decoded;
        try {
            decoded = await context.decodeAudioData(bytes.slice(0));
        } catch {
            throw new Error(`"${name}" is not an audio file this browser can decode`);
        }
        rate = decoded.sampleRate;
        channels = [];
        for (let c = 0; c < decoded.numberOfChannels; ++c) {
            channels.push(decoded.getChannelData(c));
        }
    }
    if (channels.length === 0 || channels[0].length === 0) {
        throw new Error(`"${name}" holds no samples`);
    }
    if (!rateSupported(rate) || rate < CONTEXT_RATES[0] || rate > CONTEXT_RATES[1]) {
        throw new Error(`"${name}" is at ${rate} Hz, a rate the overdrive does not run at ` +
                        `(it runs from ${Math.max(CONTEXT_RATES[0], 5011)} to ` +
                        `${CONTEXT_RATES[1]} Hz)`);
    }
    const seconds = (channels[0].length / rate).toFixed(1);
    let note = `"${name}": ${seconds} s at ${rate} Hz`;
    if (channels.length > 1) {
        note += `, ${channels.length} channels: the overdrive is mono, the first channel is used`;
    }
    if (rate !== 44100 && rate !== 48000) {
        note += '; it plays resampled to the output\'s rate, the download keeps its own';
    }
    return { name, rate, samples: channels[0], note };
}

function currentClip() {
    return page.source === 'file' ? page.file : page.demo;
}

function showClip() {
    const clip = currentClip();
    $('clip').textContent = page.source === 'live' ? 'Live input at the output device\'s rate.'
        : clip ? `${clip.note}.` : 'No file chosen yet.';
}

async function takeFile(file) {
    stop();
    say(`Loading "${file.name}"…`);
    try {
        page.file = await clipFrom(file.name, await file.arrayBuffer());
        selectSource('file');
        say(`Loaded ${page.file.note}.`);
    } catch (error) {
        page.file = null;
        say(`${error.message}. Choose another file; the controls keep working.`, true);
    }
    showClip();
}

function selectSource(value) {
    page.source = value;
    for (const radio of document.querySelectorAll('input[name="source"]')) {
        radio.checked = radio.value === value;
    }
    $('live-warning').hidden = value !== 'live';
}

// --- controls -----------------------------------------------------------------------------------

function showValue(index) {
    const input = $(IDS[index]);
    const text = `${page.texts.valueText(index)} %`;
    input.value = String(page.values[index]);
    input.setAttribute('aria-valuetext', text);
    $(`${IDS[index]}-text`).textContent = text;
}

function showPreset() {
    const select = $('preset');
    const match = page.presets.findIndex((p) => p.values.every((v, i) => v === page.values[i]));
    select.value = match >= 0 ? String(match) : 'custom';
}

function setValue(index, plain) {
    page.texts.setParameter(index, plain);
    page.values[index] = page.texts.parameter(index);
    showValue(index);
    if (page.live) {
        page.live.node.port.postMessage({ type: 'parameter', index, value: page.values[index] });
    }
}

function stepKey(event) {
    const index = Number(event.target.dataset.index);
    const v = page.values[index];
    const small = event.shiftKey ? 0.01 : 1;
    const moves = {
        ArrowUp: v + small, ArrowRight: v + small, ArrowDown: v - small, ArrowLeft: v - small,
        PageUp: v + 10, PageDown: v - 10, Home: 0, End: 100,
    };
    if (event.key in moves) {
        event.preventDefault();
        // Steps land on hundredths, as the text shows them.
        setValue(index, Math.round(moves[event.key] * 100) / 100);
        showPreset();
    }
}

function setBypass(on) {
    page.bypass = on;
    $('bypass').setAttribute('aria-pressed', String(on));
    if (page.live) {
        page.live.node.port.postMessage({ type: 'bypass', on });
    }
    say(on ? 'Bypassed: you hear the input as it is.' : 'The overdrive is on.');
}

// --- live playback ------------------------------------------------------------------------------

async function play() {
    if (page.live) {
        stop();
        return;
    }
    const clip = currentClip();
    if (page.source !== 'live' && !clip) {
        say('Choose an audio file first, or play the demo phrase.', true);
        return;
    }
    const context = new AudioContext({ latencyHint: 'interactive' });
    let source;
    let stream = null;
    try {
        if (page.source === 'live') {
            stream = await navigator.mediaDevices.getUserMedia({
                audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false },
            });
            source = new MediaStreamAudioSourceNode(context, { mediaStream: stream });
        } else {
            const buffer = context.createBuffer(1, clip.samples.length, clip.rate);
            buffer.copyToChannel(clip.samples, 0);
            source = new AudioBufferSourceNode(context, { buffer });
        }
        if (!rateSupported(context.sampleRate)) {
            throw new Error(`the output runs at ${context.sampleRate} Hz, where the overdrive ` +
                            'does not');
        }
        await context.audioWorklet.addModule('worklet.js');
    } catch (error) {
        context.close();
        const denied = error && (error.name === 'NotAllowedError' || error.name === 'SecurityError');
        const missing = error && (error.name === 'NotFoundError' || error.name === 'OverconstrainedError');
        say(denied ? 'Live input was refused: allow the microphone for this page, or play a file.'
            : missing ? 'No audio input was found: connect one, or play a file.'
            : `Cannot play: ${error.message}.`, true);
        return;
    }
    const node = workletNode(context, 2);
    const dry = new AnalyserNode(context, { fftSize: 4096, smoothingTimeConstant: 0.6 });
    const wet = new AnalyserNode(context, { fftSize: 4096, smoothingTimeConstant: 0.6 });
    source.connect(node).connect(context.destination);
    source.connect(dry);
    node.connect(wet);
    node.port.onmessage = (event) => {
        if (event.data.type === 'level') {
            showLevel(event.data.peak);
        }
    };
    page.live = { context, node, source, stream, dry, wet };
    if (source instanceof AudioBufferSourceNode) {
        source.onended = () => { if (page.live && page.live.source === source) stop(); };
        source.start();
    }
    await context.resume();
    $('play').textContent = 'Stop';
    say(page.source === 'live' ? 'Playing the live input through the overdrive.'
        : `Playing ${clip.name} through the overdrive.`);
    draw();
}

function stop() {
    const live = page.live;
    if (!live) {
        return;
    }
    page.live = null;
    if (live.stream) {
        live.stream.getTracks().forEach((t) => t.stop());
    }
    live.context.close();
    $('play').textContent = 'Play';
    showLevel(0);
}

function showLevel(peak) {
    const db = peak > 0 ? 20 * Math.log10(peak) : -Infinity;
    const shown = Math.max(-60, db);
    const text = db > -60 ? `${db.toFixed(1)} dBFS` : 'silence';
    $('level').value = shown;
    $('level').setAttribute('aria-valuetext', text);
    $('level-text').textContent = text;
}

// The two spectra, 20 Hz to 20 kHz on a logarithmic axis, -100 to 0 dB.
function draw() {
    const live = page.live;
    const canvas = $('spectrum');
    const g = canvas.getContext('2d');
    g.clearRect(0, 0, canvas.width, canvas.height);
    g.strokeStyle = 'rgba(255, 255, 255, 0.15)';
    g.fillStyle = 'rgba(255, 255, 255, 0.5)';
    g.font = '11px system-ui, sans-serif';
    const x = (f) => Math.log(f / 20) / Math.log(1000) * canvas.width;
    for (const f of [100, 1000, 10000]) {
        g.beginPath();
        g.moveTo(x(f), 0);
        g.lineTo(x(f), canvas.height);
        g.stroke();
        g.fillText(f >= 1000 ? `${f / 1000} kHz` : `${f} Hz`, x(f) + 3, canvas.height - 4);
    }
    if (!live) {
        return;
    }
    for (const [analyser, colour] of [[live.dry, '#9ca3af'], [live.wet, '#fb923c']]) {
        const bins = new Float32Array(analyser.frequencyBinCount);
        analyser.getFloatFrequencyData(bins);
        const hz = live.context.sampleRate / analyser.fftSize;
        g.strokeStyle = colour;
        g.lineWidth = 1.5;
        g.beginPath();
        for (let i = 1; i < bins.length; ++i) {
            const f = i * hz;
            if (f < 20 || f > 20000) {
                continue;
            }
            const y = Math.min(1, Math.max(0, -bins[i] / 100)) * canvas.height;
            g.lineTo(x(f), y);
        }
        g.stroke();
    }
    requestAnimationFrame(draw);
}

// --- download -----------------------------------------------------------------------------------

async function download() {
    const clip = currentClip();
    if (page.source === 'live' || !clip) {
        say('The download renders a file: choose the demo phrase or an audio file.', true);
        return;
    }
    say(`Rendering ${clip.name}…`);
    const samples = await renderOffline(clip);
    const blob = new Blob([writeWav(clip.rate, samples)], { type: 'audio/wav' });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = `${clip.name.replace(/\.[^.]*$/, '')}-overdrive.wav`;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    say(`Rendered ${(samples.length / clip.rate).toFixed(1)} s at ${clip.rate} Hz with ` +
        `${NAMES.map((n, i) => `${n} ${page.texts.valueText(i)}`).join(', ')}: ${link.download}.`);
}

// --- start --------------------------------------------------------------------------------------

async function start() {
    page.wasmBytes = await (await fetch('vd_overdrive.wasm')).arrayBuffer();
    page.wasmModule = await WebAssembly.compile(page.wasmBytes);
    page.texts = new Engine(page.wasmModule, QUANTUM);
    page.values = [0, 1, 2].map((i) => page.texts.parameter(i));
    page.presets = await (await fetch('factory_presets.json')).json();

    const select = $('preset');
    page.presets.forEach((p, i) => select.add(new Option(p.name, String(i))));
    select.add(new Option('(custom settings)', 'custom'));
    select.addEventListener('change', () => {
        const preset = page.presets[Number(select.value)];
        if (preset) {
            preset.values.forEach((v, i) => setValue(i, v));
            say(`Preset ${preset.name}.`);
        }
        showPreset();
    });
    IDS.forEach((id, index) => {
        const input = $(id);
        input.addEventListener('input', () => { setValue(index, Number(input.value)); showPreset(); });
        input.addEventListener('keydown', stepKey);
        showValue(index);
    });
    showPreset();

    for (const radio of document.querySelectorAll('input[name="source"]')) {
        radio.addEventListener('change', () => { stop(); selectSource(radio.value); showClip(); });
    }
    $('file').addEventListener('change', () => {
        if ($('file').files.length > 0) {
            takeFile($('file').files[0]);
        }
    });
    const drop = $('drop');
    drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
    drop.addEventListener('dragleave', () => drop.classList.remove('over'));
    drop.addEventListener('drop', (e) => {
        e.preventDefault();
        drop.classList.remove('over');
        if (e.dataTransfer.files.length > 0) {
            takeFile(e.dataTransfer.files[0]);
        }
    });
    $('play').addEventListener('click', play);
    $('bypass').addEventListener('click', () => setBypass(!page.bypass));
    $('download').addEventListener('click', download);

    const demo = await fetch('pluck.wav');
    page.demo = await clipFrom('pluck.wav', await demo.arrayBuffer());
    page.demo.note = `The demo phrase: ${(page.demo.samples.length / page.demo.rate).toFixed(1)} s ` +
        `of plucked strings at ${page.demo.rate} Hz`;
    showClip();
    draw();
    say('Ready: press Play.');
}

// For the tests, and for anyone at the console: the page's own render and state.
window.vdPage = {
    ready: start().catch((error) => {
        say(`The page could not start: ${error.message}.`, true);
        throw error;
    }),
    page,
    renderOffline,
    clipFrom,
};
