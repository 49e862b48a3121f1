// tools/vdhost/signals.h: test and demo signals the project makes itself, mono, in floats.
//
// All are deterministic (the noise comes from a fixed-seed generator), so that every render of
// the demo and every benchmark run sees the same samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vdsignal
{

// A short plucked-string phrase: an electric-guitar-like riff of single notes and a closing
// two-note chord, synthesised with Karplus-Strong strings (a noise burst circulating in a
// tuned, slightly damped delay line). Peak at `peak` (linear, e.g. 0.5). About 6 s of phrase;
// `seconds` cuts it or pads it with silence.
std::vector<float> pluckPhrase(double rate, double seconds, double peak);

// A sine of `frequency` Hz and linear `amplitude`, starting at phase 0.
std::vector<float> sine(double rate, double seconds, double frequency, double amplitude);

// White noise, uniform in [-amplitude, amplitude).
std::vector<float> noise(double rate, double seconds, double amplitude, uint32_t seed);

// A single sample of `amplitude` at `atSeconds`, zeros elsewhere.
std::vector<float> impulse(double rate, double seconds, double atSeconds, double amplitude);

// An exponential sine sweep from f0 to f1 Hz over the whole length.
std::vector<float> sweep(double rate, double seconds, double f0, double f1, double amplitude);

// The signal named `kind` (pluck, sine, noise, impulse, sweep, silence) with default settings
// for the optional values; false for an unknown name.
bool byName(const std::string& kind, double rate, double seconds, std::vector<float>* out);

} // namespace vdsignal
