// The text form of parameter values: the plain value as a bare decimal number with exactly two
// decimals, digits truncated, never rounded ("12.34" for 12.345, "0.29" for 0.3, whose double
// lies just below it), and the reader that turns typed text back into a number. The unit "%"
// is not part of the text; the host takes it from the parameter's ParameterInfo.
#pragma once

// The Linux and macOS modules export TCharToD by name; the Windows module exports only its
// entry and factory, and a symbol without dllexport stays private there.
#if defined(_WIN32)
#define VD_VALUE_TEXT_EXPORT
#else
#define VD_VALUE_TEXT_EXPORT __attribute__((visibility("default")))
#endif

inline constexpr int VALUE_TEXT_UNITS = 128; // a String128, terminator included

// Writes the text of a plain value from text[0] on, ended by a 0 unit; the units behind the
// terminator are left as they were. Finite values whose integer part fits (at most 124 digits,
// 123 after a minus sign) follow the truncating digit algorithm. Every other value gets a text
// that fits too: "nan", "inf", "-inf", or, for a finite value with too many integer digits, the
// widest digit run the units can hold (all nines, two decimals, its sign kept).
void valueTextFromPlain(double plain, char16_t text[VALUE_TEXT_UNITS]);

// Reads a decimal number from the start of a 0-terminated UTF-16 text: an optional "-", digits,
// and a fraction when a "." is followed by a digit. Reading stops at the first unit that fits
// none of these; no spaces, "+" or exponent are taken, and a text without digits reads as 0
// (negative zero after a lone "-"). Always writes *result.
extern "C" VD_VALUE_TEXT_EXPORT void TCharToD(const char16_t* text, double* result);
