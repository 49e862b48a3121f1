// The floating-point control register of the calling thread, for every test host (the binding
// tests' host, the real-time tests, the fuzz targets): read and written by the test itself,
// never through the module's own code, so that what the module does to it can be checked.
//
//     const uint64_t saved = fpControlRead();
//     fpControlWrite(saved & ~kFpFlushBits);        // the caller's modes: no flushing
//     ... the module runs ...
//     fpControlWrite(saved);
//
// x86-64 (and x86 with SSE): MXCSR, bit 15 flush to zero, bit 6 denormals are zero, bits 13-14
// rounding, bits 0-5 the sticky exception flags. aarch64: FPCR, bit 24 FZ (operands and
// results), bits 22-23 rounding; the flags are in FPSR. Elsewhere kFpControlKnown is false and
// the register reads as 0.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__SSE__)
#include <xmmintrin.h>

inline constexpr bool kFpControlKnown = true;
inline constexpr uint64_t kFpFlushBits = (1u << 15) | (1u << 6); // MXCSR FTZ, DAZ
inline constexpr uint64_t kFpFlagBits = 0x3F;                    // sticky exception flags
inline constexpr uint64_t kFpRoundingShift = 13;                 // MXCSR RC, two bits
inline uint64_t fpControlRead()
{
    return _mm_getcsr();
}
inline void fpControlWrite(uint64_t v)
{
    _mm_setcsr(static_cast<unsigned>(v));
}
#elif defined(__aarch64__)
inline constexpr bool kFpControlKnown = true;
inline constexpr uint64_t kFpFlushBits = 1ull << 24; // FPCR FZ
inline constexpr uint64_t kFpFlagBits = 0;           // FPCR holds no flags (FPSR does)
inline constexpr uint64_t kFpRoundingShift = 22;     // FPCR RMode, two bits
inline uint64_t fpControlRead()
{
    uint64_t v;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(v) : : "memory");
    return v;
}
inline void fpControlWrite(uint64_t v)
{
    __asm__ __volatile__("msr fpcr, %0" : : "r"(v) : "memory");
}
#else
inline constexpr bool kFpControlKnown = false;
inline constexpr uint64_t kFpFlushBits = 0;
inline constexpr uint64_t kFpFlagBits = 0;
inline constexpr uint64_t kFpRoundingShift = 0;
inline uint64_t fpControlRead()
{
    return 0;
}
inline void fpControlWrite(uint64_t) {}
#endif

// Whether the calling thread runs with denormals flushed (every flush bit set), as the module's
// process must run and make its host calls. Always true where the register is not known.
inline bool fpFlushModesSet()
{
    return (fpControlRead() & kFpFlushBits) == kFpFlushBits;
}

// Runs its scope with denormals flushed, as the module's process does.
class fpFlushScope
{
  public:
    fpFlushScope() : saved_(fpControlRead()) { fpControlWrite(saved_ | kFpFlushBits); }
    ~fpFlushScope() { fpControlWrite(saved_); }
    fpFlushScope(const fpFlushScope&) = delete;
    fpFlushScope& operator=(const fpFlushScope&) = delete;

  private:
    uint64_t saved_;
};
