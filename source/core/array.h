/*
 * Array owns a realloc'd buffer with count of capacity slots in use; Array_View points at data
 * owned elsewhere. All growth goes through array_reserve, which aborts instead of returning on
 * failure.
 */
#pragma once
// Growable arrays and views of plain data. Records that hold them stay trivially
// copyable, so entity slots can be copied byte-wise; whoever owns an array frees it.
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/types.h"

template <typename T>
struct Array_View {
    s64 count = 0;
    T* data = nullptr;

    T& operator[](s64 i) const { return data[i]; }
    T* begin() const { return data; }
    T* end() const { return data + count; }
};

template <typename T>
struct Array {
    s64 count = 0;
    T* data = nullptr;
    s64 capacity = 0;

    T& operator[](s64 i) const { return data[i]; }
    T* begin() const { return data; }
    T* end() const { return data + count; }
};

template <typename T>
void array_reserve(Array<T>* array, s64 capacity) {
    // realloc moves elements byte-wise without constructors, which is sound only for trivially
    // copyable types.
    static_assert(std::is_trivially_copyable_v<T>, "arrays hold plain data only");
    // Never shrinks.
    if (capacity <= array->capacity) return;
    T* grown = static_cast<T*>(std::realloc(array->data, sizeof(T) * size_t(capacity)));
    if (!grown) std::abort();  // out of memory is not a condition the program can recover from
    array->data = grown;
    array->capacity = capacity;
}

template <typename T>
T* array_add(Array<T>* array, const T& value) {
    // Capacity goes 0, 8, 16, 32, so adds stay amortised constant.
    if (array->count == array->capacity) array_reserve(array, array->capacity < 8 ? 8 : array->capacity * 2);
    array->data[array->count] = value;
    return &array->data[array->count++];
}

template <typename T>
void array_resize(Array<T>* array, s64 count) {
    if (count > array->capacity) array_reserve(array, count);
    // New elements are zeroed, not constructed; shrinking keeps the storage.
    if (count > array->count) std::memset(static_cast<void*>(array->data + array->count), 0, sizeof(T) * size_t(count - array->count));
    array->count = count;
}

template <typename T>
void array_free(Array<T>* array) {
    std::free(array->data);
    *array = {};
}

template <typename T>
Array<T> array_copy(const Array<T>& source) {
    Array<T> copy;
    // An empty source gives an array with no buffer rather than a zero-sized allocation.
    if (source.count == 0) return copy;
    array_reserve(&copy, source.count);
    std::memcpy(static_cast<void*>(copy.data), source.data, sizeof(T) * size_t(source.count));
    copy.count = source.count;
    return copy;
}

template <typename T>
void array_remove_unordered(Array<T>* array, s64 index) {
    // The last element fills the hole, so order is not kept; removing the last one copies it onto
    // itself. The array must not be empty.
    array->data[index] = array->data[array->count - 1];
    array->count -= 1;
}
