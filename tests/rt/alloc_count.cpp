/*
 * Keeps a per-thread tally of heap operations that runs only between a start and a stop call.
 * Without a sanitizer, the allocation functions here call note() before passing the request on, so
 * a request that then fails is counted too. Flag and tally are thread-local: start and stop must
 * be called on the same thread, and other threads' work does not show up.
 */
#include "alloc_count.h"

#include "rt_host.h"

#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace
{

// Initial-exec TLS of the executable: reading it allocates nothing, even inside malloc.
thread_local bool counting = false;
thread_local uint64_t operations = 0;

inline void note()
{
    if (counting)
    {
        ++operations;
    }
}

} // namespace

void allocCountStart()
{
    // A second start without a stop discards the tally so far.
    operations = 0;
    counting = true;
}

uint64_t allocCountStop()
{
    counting = false;
    // The tally stays until the next start, so a repeated stop returns the same number.
    return operations;
}

#ifdef RT_SANITIZED

// The sanitizer runtimes' hook interface (clang ships its header, g++ only the runtime).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            size_t),
                                                         void (*freeHook)(const volatile void*));

namespace
{

void mallocHook(const volatile void* ptr, size_t size)
{
    (void)ptr;
    (void)size;
    note();
}

void freeHook(const volatile void* ptr)
{
    (void)ptr;
    note();
}

// Exists for its initialiser, which registers the hooks during static initialisation.
[[maybe_unused]] const int installed =
    __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook);

} // namespace

#else

// C linkage gives these the C library's symbol names; forwarding to malloc instead of
// __libc_malloc would recurse.
extern "C"
{
    void* __libc_malloc(size_t size);
    void* __libc_calloc(size_t count, size_t size);
    void* __libc_realloc(void* ptr, size_t size);
    void* __libc_memalign(size_t alignment, size_t size);
    void __libc_free(void* ptr);

    void* malloc(size_t size)
    {
        note();
        return __libc_malloc(size);
    }

    void* calloc(size_t count, size_t size)
    {
        note();
        return __libc_calloc(count, size);
    }

    void* realloc(void* ptr, size_t size)
    {
        // One operation, even when the block has to move.
        note();
        return __libc_realloc(ptr, size);
    }

    void free(void* ptr)
    {
        // Freeing null touches no heap block, so it adds nothing.
        if (ptr != nullptr)
        {
            note();
        }
        __libc_free(ptr);
    }

    void* aligned_alloc(size_t alignment, size_t size)
    {
        note();
        return __libc_memalign(alignment, size);
    }

    void* memalign(size_t alignment, size_t size)
    {
        note();
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** out, size_t alignment, size_t size)
    {
        note();
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
        {
            return size == 0 ? 0 : 12; // ENOMEM
        }
        *out = p;
        return 0;
    }
}

// operator new and delete: through the counted functions above, so that a C++ allocation is
// counted once and freed by the matching allocator.
void* operator new(size_t size)
{
    // A zero size becomes 1, because malloc(0) may return null, which would be taken for
    // exhaustion here.
    void* p = malloc(size != 0 ? size : 1);
    if (p == nullptr)
    {
        std::abort();
    }
    return p;
}

void* operator new[](size_t size)
{
    // Reaches malloc once: new int[4] and its delete[] add 2 in total.
    return operator new(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    // Null passes through to the caller instead of aborting.
    return malloc(size != 0 ? size : 1);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return malloc(size != 0 ? size : 1);
}

void operator delete(void* ptr) noexcept
{
    free(ptr);
}

void operator delete[](void* ptr) noexcept
{
    free(ptr);
}

void operator delete(void* ptr, size_t) noexcept
{
    free(ptr);
}

void operator delete[](void* ptr, size_t) noexcept
{
    free(ptr);
}

#endif
