// The persistent state: a 12-byte image of the three plain values (little-endian 32-bit
// floats in data order, no header). How the image travels (a host stream, a preset file, a
// plug-in format's own state calls) is the binding's business.
#pragma once

#include <cstdint>

inline constexpr int64_t STATE_IMAGE_SIZE = 12;

// A whole image as read by a binding. data is null when length is 0 or less; otherwise the
// reader's owner releases it.
struct stateBuffer
{
    uint8_t* data;
    int64_t length;
};

// The three values of an image of exactly STATE_IMAGE_SIZE bytes, or false for any other
// length or when a value is not a number (infinities are accepted).
bool stateImageDecode(const stateBuffer* buffer, float values[3]);

void stateImageEncode(const float values[3], uint8_t image[STATE_IMAGE_SIZE]);
