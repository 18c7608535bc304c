#pragma once
// Fresh memory from the system is mapped page by page on its first touch, and
// each such fault stalls the touching thread. Memory a thread that must not
// stall will write is touched once where it is made.
#include <cstddef>

#include "core/types.h"

// Reads and writes back one byte of every page in the `bytes` at `data`. Zeroing
// instead would not do: the compiler may drop a memset of memory calloc made.
inline void touch_pages(void* data, size_t bytes) {
    constexpr size_t SMALLEST_PAGE = 4096;
    volatile u8* at = static_cast<volatile u8*>(data);
    for (size_t i = 0; i < bytes; i += SMALLEST_PAGE) at[i] = at[i];
    if (bytes > 0) at[bytes - 1] = at[bytes - 1];
}
