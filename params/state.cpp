/*
 * Copies the three values to and from raw bytes; decoding works on a local copy, so a refused
 * image leaves the caller's values alone.
 */
#include "params/state.h"

#include <cstring>

bool stateImageDecode(const stateBuffer* buffer, float values[3])
{
    if (buffer->length != STATE_IMAGE_SIZE || buffer->data == nullptr)
    {
        return false;
    }
    float v[3];
    std::memcpy(v, buffer->data, sizeof v);
    for (float x : v)
    {
        // Only a NaN differs from itself.
        if (x != x)
        {
            return false;
        }
    }
    std::memcpy(values, v, sizeof v);
    return true;
}

void stateImageEncode(const float values[3], uint8_t image[STATE_IMAGE_SIZE])
{
    std::memcpy(image, values, static_cast<size_t>(STATE_IMAGE_SIZE));
}
