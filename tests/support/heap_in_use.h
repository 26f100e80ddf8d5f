// Memory this process holds from the allocator, for checks that something repeated many times
// keeps nothing: unlike the kernel's resident-set figures it moves with each allocation and
// free, and not with pages of code faulted in or freed memory the allocator keeps.
#pragma once

#include <cstddef>

// Bytes allocated and not freed (glibc's mallinfo2: the arena's chunks in use and the chunks
// mapped on their own). Under AddressSanitizer, whose allocator glibc does not see, it stands
// still; leaks there are LeakSanitizer's.
std::size_t HeapInUseBytes();
