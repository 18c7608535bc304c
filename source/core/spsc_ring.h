#pragma once
// A fixed ring of plain records from one producer thread to one consumer thread,
// without a lock: neither side ever waits for the other, and nothing allocates
// after it is made.
#include <atomic>

#include "core/types.h"

template <typename T, s64 CAPACITY>
struct Spsc_Ring {
    static_assert((CAPACITY & (CAPACITY - 1)) == 0, "the capacity is a power of two");
    T items[CAPACITY];
    // Counts ever pushed and ever popped; each is written by one side only.
    alignas(64) std::atomic<u64> pushed{0};
    alignas(64) std::atomic<u64> popped{0};
};

// Producer side. False when the ring is full; nothing is pushed then.
template <typename T, s64 CAPACITY>
bool ring_push(Spsc_Ring<T, CAPACITY>* ring, const T& item) {
    u64 in = ring->pushed.load(std::memory_order_relaxed);
    if (in - ring->popped.load(std::memory_order_acquire) >= u64(CAPACITY)) return false;
    ring->items[in & u64(CAPACITY - 1)] = item;
    ring->pushed.store(in + 1, std::memory_order_release);
    return true;
}

// Consumer side. False when the ring is empty.
template <typename T, s64 CAPACITY>
bool ring_pop(Spsc_Ring<T, CAPACITY>* ring, T* item) {
    u64 out = ring->popped.load(std::memory_order_relaxed);
    if (out == ring->pushed.load(std::memory_order_acquire)) return false;
    *item = ring->items[out & u64(CAPACITY - 1)];
    ring->popped.store(out + 1, std::memory_order_release);
    return true;
}

// Producer side: writes every free slot once. A ring in a static record lies in
// pages the system maps on their first touch, and each such fault costs as much
// as dozens of pushes; touching them when the ring is set up keeps that off the
// calls that must not wait. The consumer never reads a free slot, so this is safe
// whenever the producer may push.
template <typename T, s64 CAPACITY>
void ring_touch_free_slots(Spsc_Ring<T, CAPACITY>* ring) {
    u64 in = ring->pushed.load(std::memory_order_relaxed);
    u64 free_slots = u64(CAPACITY) - (in - ring->popped.load(std::memory_order_acquire));
    for (u64 i = 0; i < free_slots; i += 1) ring->items[(in + i) & u64(CAPACITY - 1)] = T{};
}
