// The reference count that the processor and the controller share across their interfaces.
// Hosts add and release references from more than one thread (the UI thread, a loader, the
// audio engine's own threads), so both operations are atomic read-modify-writes on an unsigned
// 32-bit count, which wraps instead of overflowing. An addRef needs no ordering of its own
// (relaxed); the release that may free the record orders every earlier use of it, on every
// thread, before the free (acquire-release).
#pragma once

#include <cstdint>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

// Adds one reference; answers the new count.
inline uint32_t refCountAdd(uint32_t* count)
{
#if defined(_MSC_VER) && !defined(__clang__)
    return static_cast<uint32_t>(_InterlockedIncrement(reinterpret_cast<volatile long*>(count)));
#else
    return __atomic_add_fetch(count, 1u, __ATOMIC_RELAXED);
#endif
}

// Drops one reference; answers the new count. The caller frees the record when it is 0.
inline uint32_t refCountRelease(uint32_t* count)
{
#if defined(_MSC_VER) && !defined(__clang__)
    return static_cast<uint32_t>(_InterlockedDecrement(reinterpret_cast<volatile long*>(count)));
#else
    return __atomic_sub_fetch(count, 1u, __ATOMIC_ACQ_REL);
#endif
}
