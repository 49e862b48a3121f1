// WAV files, read and written without the browser's decoder, so that a file's samples reach the
// engine exactly as they are stored and at the file's own rate (the browser's decoder resamples
// to its context's rate). Reads PCM (8, 16, 24 and 32 bits) and IEEE float (32 and 64 bits),
// plain or in the extensible format; writes mono 32-bit float.

const FORMAT_PCM = 1;
const FORMAT_FLOAT = 3;
const FORMAT_EXTENSIBLE = 0xFFFE;

function fourCC(view, at) {
    return String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2),
                               view.getUint8(at + 3));
}

// True when the bytes start as a RIFF WAVE file does.
export function isWav(bytes) {
    if (bytes.byteLength < 12) {
        return false;
    }
    const view = new DataView(bytes);
    return fourCC(view, 0) === 'RIFF' && fourCC(view, 8) === 'WAVE';
}

// {rate, channels: [Float32Array, ...]} of a WAV file's ArrayBuffer; throws an Error whose
// message is one line for the page when the file is not one it can read.
export function readWav(bytes) {
    if (!isWav(bytes)) {
        throw new Error('not a WAV file');
    }
    const view = new DataView(bytes);
    let fmt = null;
    let data = null;
    for (let at = 12; at + 8 <= bytes.byteLength;) {
        const id = fourCC(view, at);
        const size = view.getUint32(at + 4, true);
        const body = at + 8;
        if (id === 'fmt ' && size >= 16 && body + 16 <= bytes.byteLength) {
            fmt = {
                format: view.getUint16(body, true),
                channels: view.getUint16(body + 2, true),
                rate: view.getUint32(body + 4, true),
                blockAlign: view.getUint16(body + 12, true),
                bits: view.getUint16(body + 14, true),
            };
            if (fmt.format === FORMAT_EXTENSIBLE && size >= 26 && body + 26 <= bytes.byteLength) {
                fmt.format = view.getUint16(body + 24, true);
            }
        } else if (id === 'data') {
            data = { at: body, size: Math.min(size, bytes.byteLength - body) };
            break;
        }
        at = body + size + (size & 1);
    }
    if (fmt === null || data === null) {
        throw new Error('the WAV file has no format or no data chunk');
    }
    const width = fmt.bits / 8;
    const readable = (fmt.format === FORMAT_PCM && [1, 2, 3, 4].includes(width)) ||
                     (fmt.format === FORMAT_FLOAT && (width === 4 || width === 8));
    if (!readable || fmt.channels === 0 || fmt.blockAlign !== width * fmt.channels) {
        throw new Error(`a WAV encoding this page cannot read (format ${fmt.format}, ` +
                        `${fmt.bits} bits, ${fmt.channels} channels)`);
    }
    const frames = Math.floor(data.size / fmt.blockAlign);
    const channels = [];
    for (let c = 0; c < fmt.channels; ++c) {
        channels.push(new Float32Array(frames));
    }
    const sample = {
        [`${FORMAT_PCM}/1`]: (at) => (view.getUint8(at) - 128) / 128,
        [`${FORMAT_PCM}/2`]: (at) => view.getInt16(at, true) / 32768,
        [`${FORMAT_PCM}/3`]: (at) =>
            ((view.getInt8(at + 2) << 16) | view.getUint16(at, true)) / 8388608,
        [`${FORMAT_PCM}/4`]: (at) => view.getInt32(at, true) / 2147483648,
        [`${FORMAT_FLOAT}/4`]: (at) => view.getFloat32(at, true),
        [`${FORMAT_FLOAT}/8`]: (at) => view.getFloat64(at, true),
    }[`${fmt.format}/${width}`];
    for (let i = 0; i < frames; ++i) {
        const frame = data.at + i * fmt.blockAlign;
        for (let c = 0; c < fmt.channels; ++c) {
            channels[c][i] = sample(frame + c * width);
        }
    }
    return { rate: fmt.rate, channels };
}

// A mono 32-bit float WAV file of the samples at this rate, as an ArrayBuffer. The header is 56
// bytes, so the samples start on a 4-byte boundary and are copied as they are, bit for bit.
export function writeWav(rate, samples) {
    const dataBytes = samples.length * 4;
    const bytes = new ArrayBuffer(56 + dataBytes);
    const view = new DataView(bytes);
    const text = (at, s) => [...s].forEach((ch, i) => view.setUint8(at + i, ch.charCodeAt(0)));
    text(0, 'RIFF');
    view.setUint32(4, 48 + dataBytes, true);
    text(8, 'WAVE');
    text(12, 'fmt ');
    view.setUint32(16, 16, true);
    view.setUint16(20, FORMAT_FLOAT, true);
    view.setUint16(22, 1, true);
    view.setUint32(24, rate, true);
    view.setUint32(28, rate * 4, true);
    view.setUint16(32, 4, true);
    view.setUint16(34, 32, true);
    text(36, 'fact');
    view.setUint32(40, 4, true);
    view.setUint32(44, samples.length, true);
    text(48, 'data');
    view.setUint32(52, dataBytes, true);
    new Float32Array(bytes, 56, samples.length).set(samples);
    return bytes;
}
