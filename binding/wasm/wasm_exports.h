// The WebAssembly binding: the engine and the parameter layer behind a handful of exported C
// functions, for a page's AudioWorklet (web/) and for node.
//
// The module imports nothing and allocates nothing: every instance lives in a fixed table in
// the module's data, and the audio a caller processes lies in memory the caller owns (pages it
// adds to the module's memory itself, past everything the module uses). Addresses are byte
// offsets into that memory.
//
// Each instance keeps the plain values it was given, after parameterSnapAndClamp, by data index
// (0 Drive, 1 Tone, 2 Volume); the state image and the value texts are made from them. No
// function runs with denormals flushed: WebAssembly has no such mode, so the engine runs in
// IEEE arithmetic (the mode its golden data is made in).
#pragma once

#include <cstdint>

// Instances one module can hold: an AudioWorklet node needs one, a page's controls one more.
inline constexpr uint32_t WASM_INSTANCE_COUNT = 4;
// The longest text vd_value_text writes, terminator included.
inline constexpr uint32_t WASM_VALUE_TEXT_BYTES = 128;

#define VD_WASM_EXPORT(name) __attribute__((export_name(#name)))

extern "C"
{

    // A new instance at the defaults, at 48 kHz, reset; 0 when every instance is taken.
    VD_WASM_EXPORT(vd_create) uint32_t vd_create(void);
    // Sets the host rate in Hz and resets the engine (as a host's activation does, with the
    // values given so far in force from the next sample). 1 when the engine runs at this rate;
    // 0 (and nothing changed) for a rate it does not run at, or an unknown handle.
    VD_WASM_EXPORT(vd_set_rate) int32_t vd_set_rate(uint32_t handle, double rate);
    // Sets the parameter with this data index to a plain value (0 to 100, snapped and clamped);
    // the engine glides to it from the next block on. 1 when taken; 0 for an unknown index or
    // handle, or a value that is not finite (the last good value stays).
    VD_WASM_EXPORT(vd_set_parameter)
    int32_t vd_set_parameter(uint32_t handle, uint32_t index, double plain);
    // The stored plain value of the parameter with this data index (NaN for an unknown one).
    VD_WASM_EXPORT(vd_get_parameter) double vd_get_parameter(uint32_t handle, uint32_t index);
    // Processes n samples at address samples in place (n 0 does nothing). Bad samples get the
    // engine's rule: NaN and infinities enter as 0, beyond +-1e8 as +-1e8.
    VD_WASM_EXPORT(vd_process) void vd_process(uint32_t handle, uint32_t samples, uint32_t n);
    // Writes the 12-byte state image (the three plain values as little-endian floats) at image.
    VD_WASM_EXPORT(vd_state_save) int32_t vd_state_save(uint32_t handle, uint32_t image);
    // Loads a state image of length bytes from image: 1 when taken (the values become the new
    // targets, as a host's state load does while running); 0 for any other length, a value that
    // is not a number, or an unknown handle, and nothing changes.
    VD_WASM_EXPORT(vd_state_load)
    int32_t vd_state_load(uint32_t handle, uint32_t image, uint32_t length);
    // Writes the text a host shows for the parameter's stored value ("50.00") as ASCII from text
    // on, 0-terminated, at most WASM_VALUE_TEXT_BYTES bytes; answers its length without the
    // terminator, or -1 (nothing written) for an unknown index or handle.
    VD_WASM_EXPORT(vd_value_text)
    int32_t vd_value_text(uint32_t handle, uint32_t index, uint32_t text);
}
