// Sub-allocation is a pointer bump or a list walk under a mutex, never a driver call.
#include <benchmark/benchmark.h>

#include <vector>

#include "render/gpu_allocator.h"

static void BM_LinearAllocAligned(benchmark::State& state) {
    GPU_LinearAllocator allocator;
    linear_init(&allocator, VK_NULL_HANDLE, 1ull << 40, nullptr, "Bench");
    GPU_Allocation allocation;
    for (auto _ : state) {
        if (!linear_alloc_aligned(&allocator, 200, 256, &allocation)) linear_reset(&allocator);
        benchmark::DoNotOptimize(allocation);
    }
}
BENCHMARK(BM_LinearAllocAligned);

// Allocate and free a batch among `range(0)` live ranges, the way per-frame text
// and sprite buffers come and go in the shared block.
static void BM_FreeListChurn(benchmark::State& state) {
    GPU_FreeListAllocator allocator;
    freelist_init(&allocator, VK_NULL_HANDLE, 128ull << 20, nullptr, "Bench");
    std::vector<GPU_Allocation> live(size_t(state.range(0)));
    for (GPU_Allocation& a : live) freelist_alloc(&allocator, 4096, 256, &a);
    size_t next = 0;
    for (auto _ : state) {
        GPU_Allocation& a = live[next];
        freelist_free(&allocator, a);
        freelist_alloc(&allocator, 4096, 256, &a);
        next = (next + 1) % live.size();
    }
    freelist_destroy(&allocator);
}
BENCHMARK(BM_FreeListChurn)->Arg(16)->Arg(256)->Arg(4096);
