// engine/fpmode.h on the processor the tests run on: x86-64 natively (MXCSR), aarch64 under
// qemu-aarch64 (FPCR). The register bits are written here from the architecture manuals, not
// taken from the header, so that a wrong mask there fails. The probes multiply volatile
// operands into a volatile result, so that neither the product nor its rounding can be folded
// at compile time or moved across the register writes.
#include "bits.h"
#include "engine/fpmode.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#if defined(__x86_64__) || defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{

#if defined(__x86_64__) || defined(__SSE__)
using controlWord = uint32_t;
constexpr controlWord kFlushModes = 0x8040u;       // MXCSR FTZ (bit 15) and DAZ (bit 6)
constexpr controlWord kRoundTowardZero = 0x6000u;  // MXCSR RC (bits 13-14) = 11
constexpr controlWord kOneFlushMode[] = {0x8000u,  // FTZ alone
                                         0x0040u}; // DAZ alone
controlWord readControl()
{
    return _mm_getcsr();
}
void writeControl(controlWord w)
{
    _mm_setcsr(w);
}
#elif defined(__aarch64__)
using controlWord = uint64_t;
constexpr controlWord kFlushModes = 0x01000000u;      // FPCR FZ (bit 24): inputs and results
constexpr controlWord kRoundTowardZero = 0x00C00000u; // FPCR RMode (bits 22-23) = 11
constexpr controlWord kOneFlushMode[] = {0x01000000u};
controlWord readControl()
{
    controlWord w;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(w) : : "memory");
    return w;
}
void writeControl(controlWord w)
{
    __asm__ __volatile__("msr fpcr, %0" : : "r"(w) : "memory");
}
#else
#error "no floating-point control register known for this processor"
#endif

// x86 detects tininess after rounding, ARM before it: a product just below the smallest normal
// that rounds up to it stays normal under FTZ but is flushed under FZ.
#if defined(__aarch64__)
constexpr uint32_t kRoundsUpToNormalInside = 0x00000000u;
#else
constexpr uint32_t kRoundsUpToNormalInside = 0x00800000u;
#endif

[[gnu::noinline]] uint32_t product(uint32_t a, uint32_t b)
{
    volatile float x = float_of(a);
    volatile float y = float_of(b);
    volatile float r = x * y;
    return bits_of(r);
}

struct Probe
{
    uint32_t a, b;
    uint32_t outside; // without the modes: IEEE gradual underflow
    uint32_t inside;  // between fpModeEnter and fpModeRestore
    const char* what;
};

constexpr Probe kProbes[] = {
    {0x1E3CE508u, 0x1E3CE508u, 0x000116C2u, 0x00000000u, "1e-20 * 1e-20: denormal result"},
    {0x3F000000u, 0x00800000u, 0x00400000u, 0x00000000u, "0.5 * 2^-126: denormal result"},
    {0x3F000000u, 0x01000000u, 0x00800000u, 0x00800000u, "0.5 * 2^-125: smallest normal kept"},
    {0x00400000u, 0x7F000000u, 0x3F800000u, 0x00000000u, "2^-127 * 2^127: denormal operand"},
    {0x80400000u, 0x7F000000u, 0xBF800000u, 0x80000000u, "-2^-127 * 2^127: sign kept"},
    {0x3F7FFFFEu, 0x00800001u, 0x00800000u, kRoundsUpToNormalInside,
     "(1 - 2^-23) * (1 + 2^-23) 2^-126: rounds up to the smallest normal"},
    {0x3FC00000u, 0x40000000u, 0x40400000u, 0x40400000u, "1.5 * 2: normal operands untouched"},
};

// Puts the register back as the test found it, whatever the test did.
class FpMode : public ::testing::Test
{
  protected:
    void SetUp() override { original = readControl(); }
    void TearDown() override { writeControl(original); }
    controlWord original = 0;
};

TEST_F(FpMode, SetsTheModesAndRestoresEveryBit)
{
    struct Case
    {
        controlWord set, clear;
        const char* what;
    };
    std::vector<Case> cases = {
        {0, kFlushModes, "modes clear"},
        {kFlushModes, 0, "modes already set"},
        {kRoundTowardZero, kFlushModes, "modes clear, rounding toward zero"},
    };
    for (controlWord one : kOneFlushMode)
    {
        cases.push_back({one, kFlushModes & ~one, "one mode set"});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const controlWord entry = (original | c.set) & ~c.clear;
        writeControl(entry);
        const auto saved = fpModeEnter();
        const controlWord inside = readControl();
        fpModeRestore(saved);
        const controlWord after = readControl();
        writeControl(original);

        EXPECT_EQ(inside, entry | kFlushModes);
        EXPECT_EQ(after, entry);
    }
}

TEST_F(FpMode, RestoreKeepsWhatChangedInsideExceptTheModes)
{
    // A bit that the processed block changed (here the rounding mode) is not undone.
    writeControl(original & ~kFlushModes & ~kRoundTowardZero);
    const auto saved = fpModeEnter();
    writeControl(readControl() | kRoundTowardZero);
    fpModeRestore(saved);
    const controlWord after = readControl();
    writeControl(original);
    EXPECT_EQ(after, (original & ~kFlushModes) | kRoundTowardZero);
}

TEST_F(FpMode, RestorePutsBackAModeThatWasSetOnEntryAndClearedInside)
{
    // A thread that entered with the modes set (nothing to write on entry) still leaves with
    // them set when something inside the call (a host callback) cleared them; and one that
    // entered with them clear leaves with them clear after something inside set them again.
    for (const controlWord entry : {original | kFlushModes, original & ~kFlushModes})
    {
        SCOPED_TRACE(entry & kFlushModes ? "entered set" : "entered clear");
        writeControl(entry);
        const auto saved = fpModeEnter();
        writeControl(readControl() & ~kFlushModes);
        fpModeRestore(saved);
        const controlWord cleared = readControl();
        writeControl(entry);
        const auto saved2 = fpModeEnter();
        writeControl(readControl() | kFlushModes);
        fpModeRestore(saved2);
        const controlWord set = readControl();
        writeControl(original);
        EXPECT_EQ(cleared, entry);
        EXPECT_EQ(set, entry);
    }
}

TEST_F(FpMode, FlushesInsideAndNotOutside)
{
    writeControl(original & ~kFlushModes & ~kRoundTowardZero); // round to nearest, modes clear
    for (const Probe& p : kProbes)
    {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(product(p.a, p.b), p.outside) << "before";
        const auto saved = fpModeEnter();
        const uint32_t inside = product(p.a, p.b);
        fpModeRestore(saved);
        EXPECT_EQ(inside, p.inside) << "inside";
        EXPECT_EQ(product(p.a, p.b), p.outside) << "after";
    }
}

TEST_F(FpMode, NestedCallsRestoreTheOuterState)
{
    // A host that calls process from inside another plug-in's process (or twice on one
    // thread) gets the modes back as the outer call left them.
    writeControl(original & ~kFlushModes);
    const auto outer = fpModeEnter();
    const auto inner = fpModeEnter();
    fpModeRestore(inner);
    const controlWord between = readControl();
    fpModeRestore(outer);
    const controlWord after = readControl();
    writeControl(original);
    EXPECT_EQ(between & kFlushModes, kFlushModes);
    EXPECT_EQ(after, original & ~kFlushModes);
}

} // namespace
