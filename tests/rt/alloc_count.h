// Counts the heap operations of the calling thread between allocCountStart and allocCountStop:
// every malloc, calloc, realloc, free, aligned allocation and operator new or delete, whoever
// makes it (the test itself, the module, the C library on their behalf).
//
// How it sees them: in a plain build the test executable defines the allocation functions
// itself and passes them on to the C library's own (__libc_malloc and friends); the dynamic
// linker binds the module's calls to the executable's definitions first, so nothing escapes.
// Under a sanitizer, whose runtime owns the allocator and must keep it, the runtime's
// allocation hooks do the counting instead.
#pragma once

#include <cstdint>

void allocCountStart();
// The heap operations since allocCountStart on this thread.
uint64_t allocCountStop();
