/*
 * Loads a host stream into one malloc'd block, which the caller owns until stateBufferRelease
 * frees it; a failed stateRead leaves *out untouched.
 */
#include "binding/vst3/state_stream.h"

#include <cstdlib>
#include <cstring>

namespace
{

constexpr int64_t kMaxReadChunk = 2147483647;

} // namespace

bool stateRead(Vst3_IBStream* stream, int64_t expectedLength, stateBuffer* out)
{
    if (stream->vtbl->seek(stream, 0, Vst3_IBStream_kIBSeekEnd, nullptr) != Vst3_kResultOk)
    {
        return false;
    }
    int64_t length = 0;
    if (stream->vtbl->tell(stream, &length) != Vst3_kResultOk)
    {
        return false;
    }
    if (stream->vtbl->seek(stream, 0, Vst3_IBStream_kIBSeekSet, nullptr) != Vst3_kResultOk)
    {
        return false;
    }
    if (length <= 0)
    {
        out->data = nullptr;
        // Keeps the length as the stream told it, so it can be negative here.
        out->length = length;
        return true;
    }
    // The SIZE_MAX test matters where size_t is 32 bits: the cast for malloc would otherwise cut
    // the length short.
    if (length != expectedLength || static_cast<uint64_t>(length) > SIZE_MAX)
    {
        return false;
    }
    auto* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
    if (data == nullptr)
    {
        return false;
    }
    int64_t have = 0;
    while (have < length)
    {
        const int64_t left = length - have;
        // A read takes an int32 count, so 3000000000 bytes go as 2147483647, then 852516353.
        const int32_t want = static_cast<int32_t>(left < kMaxReadChunk ? left : kMaxReadChunk);
        // Pre-set to a count that cannot match, so that a stream that reports nothing fails.
        int32_t got = -1;
        stream->vtbl->read(stream, data + have, want, &got);
        if (got != want)
        {
            std::free(data);
            return false;
        }
        have += want;
    }
    out->data = data;
    out->length = length;
    return true;
}

void stateBufferRelease(stateBuffer* buffer)
{
    // free ignores null, so releasing an empty or already released buffer does nothing.
    std::free(buffer->data);
    buffer->data = nullptr;
    buffer->length = 0;
}
