// The floating-point mode that process runs in: denormal results flushed to zero and denormal
// operands read as zero, so that decaying filter tails never hit the slow denormal path. The
// mode is per-thread state of the host's audio thread: it is set on entry to process and put
// back on the way out, each bit to the state it had on entry, leaving every other bit of the
// control register (rounding, exception masks, sticky flags) as it then stands.
//
// Reading the register is cheap; writing it is not (the processor orders it against the
// floating-point operations around it). Many hosts run their audio threads with both modes
// already set, so each side writes only when the bits differ from the ones it wants.
//
// x86-64 (and 32-bit x86 with SSE): MXCSR bit 15 (flush to zero) and bit 6 (denormals are
// zero). aarch64: FPCR bit 24 (FZ), which covers both. Elsewhere nothing is changed.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE__) ||                                  \
    (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>

inline constexpr uint32_t FPMODE_MASK = (1u << 15) | (1u << 6); // FTZ, DAZ

// Sets the modes and answers their previous states, for fpModeRestore.
inline uint32_t fpModeEnter()
{
    const uint32_t csr = _mm_getcsr();
    if ((csr & FPMODE_MASK) != FPMODE_MASK)
    {
        _mm_setcsr(csr | FPMODE_MASK);
    }
    return csr & FPMODE_MASK;
}

inline void fpModeRestore(uint32_t saved)
{
    const uint32_t csr = _mm_getcsr();
    if ((csr & FPMODE_MASK) != (saved & FPMODE_MASK))
    {
        _mm_setcsr((csr & ~FPMODE_MASK) | (saved & FPMODE_MASK));
    }
}

#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))

inline constexpr uint64_t FPMODE_MASK = 1ull << 24; // FZ

inline uint64_t fpModeReadFpcr()
{
    uint64_t fpcr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr) : : "memory");
    return fpcr;
}

inline void fpModeWriteFpcr(uint64_t fpcr)
{
    __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr) : "memory");
}

inline uint64_t fpModeEnter()
{
    const uint64_t fpcr = fpModeReadFpcr();
    if ((fpcr & FPMODE_MASK) != FPMODE_MASK)
    {
        fpModeWriteFpcr(fpcr | FPMODE_MASK);
    }
    return fpcr & FPMODE_MASK;
}

inline void fpModeRestore(uint64_t saved)
{
    const uint64_t fpcr = fpModeReadFpcr();
    if ((fpcr & FPMODE_MASK) != (saved & FPMODE_MASK))
    {
        fpModeWriteFpcr((fpcr & ~FPMODE_MASK) | (saved & FPMODE_MASK));
    }
}

#else

// No known control register: processing runs in whatever mode the host thread has.
inline uint32_t fpModeEnter()
{
    return 0;
}

inline void fpModeRestore(uint32_t saved)
{
    (void)saved;
}

#endif
