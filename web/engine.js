// The overdrive engine in JavaScript's hands: one instance of vd_overdrive.wasm and the handle
// of the one engine it holds. Used by the page (for value texts), by the AudioWorklet
// processor (for the audio) and by the tests under node.
//
// The module allocates nothing: the block buffer, the text buffer and the state buffer lie in
// one page that this wrapper adds to the module's memory when it is made, past everything the
// module uses. Nothing grows the memory again, so the views stay valid.

export const PARAMETER_COUNT = 3;
export const STATE_IMAGE_SIZE = 12;
const PAGE = 65536;
const TEXT_BYTES = 128;

export class Engine {
    // wasmModule: a compiled WebAssembly.Module of vd_overdrive.wasm; capacity: the longest
    // block process() takes, in samples.
    constructor(wasmModule, capacity = 128) {
        const instance = new WebAssembly.Instance(wasmModule, {});
        this.exports = instance.exports;
        this.handle = this.exports.vd_create();
        if (this.handle === 0) {
            throw new Error('the module has no free engine');
        }
        const bytes = capacity * 4 + TEXT_BYTES + 16;
        const memory = this.exports.memory;
        const base = memory.grow(Math.ceil(bytes / PAGE)) * PAGE;
        this.capacity = capacity;
        this.blockAddress = base;
        this.textAddress = base + capacity * 4;
        this.stateAddress = this.textAddress + TEXT_BYTES;
        this.block = new Float32Array(memory.buffer, this.blockAddress, capacity);
        this.bytes = new Uint8Array(memory.buffer);
    }

    // Sets the rate in Hz and resets the engine; false for a rate it does not run at.
    setRate(rate) {
        return this.exports.vd_set_rate(this.handle, rate) === 1;
    }

    // Data index 0 Drive, 1 Tone, 2 Volume; plain value 0 to 100 (snapped and clamped).
    setParameter(index, plain) {
        return this.exports.vd_set_parameter(this.handle, index, plain) === 1;
    }

    parameter(index) {
        return this.exports.vd_get_parameter(this.handle, index);
    }

    // The text a host shows for the stored value, e.g. "50.00".
    valueText(index) {
        const n = this.exports.vd_value_text(this.handle, index, this.textAddress);
        if (n < 0) {
            return '';
        }
        let s = '';
        for (let i = 0; i < n; ++i) {
            s += String.fromCharCode(this.bytes[this.textAddress + i]);
        }
        return s;
    }

    // Processes this.block[0 .. n-1] in place.
    process(n) {
        this.exports.vd_process(this.handle, this.blockAddress, n);
    }

    // The 12-byte state image.
    saveState() {
        this.exports.vd_state_save(this.handle, this.stateAddress);
        return this.bytes.slice(this.stateAddress, this.stateAddress + STATE_IMAGE_SIZE);
    }

    // Loads a state image (a Uint8Array); false, and nothing changed, unless it is a valid one.
    loadState(image) {
        const n = Math.min(image.length, 16);
        this.bytes.set(image.subarray(0, n), this.stateAddress);
        // A longer image is refused by its length; only its first bytes need copying.
        return this.exports.vd_state_load(this.handle, this.stateAddress, image.length) === 1;
    }
}
