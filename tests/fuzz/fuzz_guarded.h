// Host sample memory for the fuzz targets: a buffer of floats with guard zones on both sides.
// The guards hold a signalling NaN that nothing writes; under AddressSanitizer they are also
// poisoned, so a stray access stops at once, and without it guardsIntact() still tells.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_ASAN 1
#endif
#endif
#ifdef FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#endif

inline constexpr size_t kGuard = 16;
inline constexpr uint32_t kGuardBits = 0x7FA5A5A5u;     // a signalling NaN nobody writes
inline constexpr uint32_t kUntouchedBits = 0x7FC0BEEFu; // a quiet NaN: a sample not written

class guardedBuffer
{
  public:
    // n samples, each holding the pattern fill.
    explicit guardedBuffer(size_t n, uint32_t fill = kUntouchedBits)
        : store_(new float[n + 2 * kGuard]), n_(n)
    {
        for (size_t i = 0; i < n + 2 * kGuard; ++i)
        {
            store_[i] = std::bit_cast<float>(i < kGuard || i >= kGuard + n ? kGuardBits : fill);
        }
        poison(true);
    }
    ~guardedBuffer() { poison(false); }
    guardedBuffer(const guardedBuffer&) = delete;
    guardedBuffer& operator=(const guardedBuffer&) = delete;

    float* data() { return store_.get() + kGuard; }
    size_t size() const { return n_; }

    bool guardsIntact()
    {
        poison(false);
        bool intact = true;
        for (size_t i = 0; i < kGuard; ++i)
        {
            intact = intact && std::bit_cast<uint32_t>(store_[i]) == kGuardBits &&
                     std::bit_cast<uint32_t>(store_[kGuard + n_ + i]) == kGuardBits;
        }
        poison(true);
        return intact;
    }

  private:
    void poison(bool on)
    {
#ifdef FUZZ_ASAN
        const size_t bytes = kGuard * sizeof(float);
        if (on)
        {
            ASAN_POISON_MEMORY_REGION(store_.get(), bytes);
            ASAN_POISON_MEMORY_REGION(store_.get() + kGuard + n_, bytes);
        }
        else
        {
            ASAN_UNPOISON_MEMORY_REGION(store_.get(), bytes);
            ASAN_UNPOISON_MEMORY_REGION(store_.get() + kGuard + n_, bytes);
        }
#else
        (void)on;
#endif
    }

    std::unique_ptr<float[]> store_;
    size_t n_;
};
