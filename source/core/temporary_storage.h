#pragma once
// Per-thread temporary storage: a bump allocator that the main loop resets once
// per frame. Nothing allocated here is freed on its own.
#include <cstring>
#include <type_traits>

#include "core/array.h"

void* temporary_allocate(u64 size, u64 alignment);
void reset_temporary_storage();
u64 temporary_storage_used();

template <typename T>
Array_View<T> temporary_copy(const T* data, s64 count) {
    static_assert(std::is_trivially_copyable_v<T>);
    Array_View<T> view;
    if (count <= 0) return view;
    view.data = static_cast<T*>(temporary_allocate(sizeof(T) * u64(count), alignof(T)));
    std::memcpy(static_cast<void*>(view.data), data, sizeof(T) * size_t(count));
    view.count = count;
    return view;
}
