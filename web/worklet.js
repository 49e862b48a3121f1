// The overdrive as an AudioWorklet processor: the context's rate is the engine's rate, and each
// 128-frame quantum is one block. The first channel of the first input is processed (silence
// when nothing is connected); the result goes to every output channel.
//
// Settings arrive from the page as messages, which the audio thread takes between quanta, so a
// change takes effect at the start of the next quantum, as a host's does at a block boundary.
// Messages: {type: 'parameter', index, value}, {type: 'bypass', on}, {type: 'ping', id} (answered
// with {type: 'pong', id} once every earlier message is in force). The processor posts
// {type: 'level', peak} about 20 times a second, and {type: 'refused', rate} once if the engine
// does not run at the context's rate (it then passes the input through).
//
// Bypass crossfades between the engine's output and the dry input over 10 ms; the engine keeps
// running meanwhile, so switching back is as smooth. Outside a fade the output is the engine's
// samples unchanged, or the input unchanged.
import { Engine } from './engine.js';

const QUANTUM = 128;
const FADE_SECONDS = 0.01;
const LEVEL_SECONDS = 0.05;

class OverdriveProcessor extends AudioWorkletProcessor {
    constructor(options) {
        super();
        const { wasmBytes, values, bypass } = options.processorOptions;
        this.engine = new Engine(new WebAssembly.Module(wasmBytes), QUANTUM);
        values.forEach((v, i) => this.engine.setParameter(i, v));
        this.running = this.engine.setRate(sampleRate);
        this.dry = new Float32Array(QUANTUM);
        this.wetGain = bypass ? 0 : 1;
        this.wetTarget = this.wetGain;
        this.fadeStep = 1 / Math.max(1, Math.round(FADE_SECONDS * sampleRate));
        this.levelQuanta = Math.max(1, Math.round(LEVEL_SECONDS * sampleRate / QUANTUM));
        this.quanta = 0;
        this.peak = 0;
        this.port.onmessage = (event) => this.take(event.data);
        if (!this.running) {
            this.port.postMessage({ type: 'refused', rate: sampleRate });
        }
    }

    take(message) {
        if (message.type === 'parameter') {
            this.engine.setParameter(message.index, message.value);
        } else if (message.type === 'bypass') {
            this.wetTarget = message.on ? 0 : 1;
        } else if (message.type === 'ping') {
            this.port.postMessage({ type: 'pong', id: message.id });
        }
    }

    process(inputs, outputs) {
        const output = outputs[0];
        if (output.length === 0) {
            return true;
        }
        const n = output[0].length;
        const input = inputs[0].length > 0 ? inputs[0][0] : null;
        const block = this.engine.block;
        if (input) {
            this.dry.set(input);
        } else {
            this.dry.fill(0);
        }
        const out = output[0];
        if (!this.running) {
            out.set(this.dry.subarray(0, n));
        } else {
            block.set(this.dry.subarray(0, n));
            this.engine.process(n);
            if (this.wetGain === 1 && this.wetTarget === 1) {
                out.set(block.subarray(0, n));
            } else if (this.wetGain === 0 && this.wetTarget === 0) {
                out.set(this.dry.subarray(0, n));
            } else {
                this.fade(out, n);
            }
        }
        for (let c = 1; c < output.length; ++c) {
            output[c].set(out);
        }
        this.meter(out, n);
        return true;
    }

    // One quantum of the crossfade, the gain moving by fadeStep per sample towards its target.
    fade(out, n) {
        const block = this.engine.block;
        let g = this.wetGain;
        for (let i = 0; i < n; ++i) {
            g = this.wetTarget > g ? Math.min(1, g + this.fadeStep) : Math.max(0, g - this.fadeStep);
            out[i] = block[i] * g + this.dry[i] * (1 - g);
        }
        this.wetGain = g;
    }

    meter(out, n) {
        for (let i = 0; i < n; ++i) {
            const a = Math.abs(out[i]);
            this.peak = a > this.peak ? a : this.peak;
        }
        if (++this.quanta >= this.levelQuanta) {
            this.port.postMessage({ type: 'level', peak: this.peak });
            this.quanta = 0;
            this.peak = 0;
        }
    }
}

registerProcessor('vd-overdrive', OverdriveProcessor);
