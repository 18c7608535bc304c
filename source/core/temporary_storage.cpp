/*
 * A per-thread bump allocator over 1 MiB blocks taken from malloc. Allocation moves forward
 * through the blocks, skipping to the next block when a request does not fit. Reset rewinds to the
 * first block, keeping every block for reuse, so steady frames stop calling malloc. Blocks are
 * freed only when the thread's storage is destroyed.
 */
#include "core/temporary_storage.h"

#include <cstdlib>
#include <vector>

namespace {

struct Block {
    u8* data = nullptr;
    u64 size = 0;
};

struct Temporary_Storage {
    std::vector<Block> blocks;
    u64 block = 0;    // the block being filled
    u64 offset = 0;   // within it
    u64 used = 0;

    ~Temporary_Storage() {
        for (Block& b : blocks) std::free(b.data);
    }
};

thread_local Temporary_Storage storage;

}  // namespace

void* temporary_allocate(u64 size, u64 alignment) {
    while (true) {
        if (storage.block < storage.blocks.size()) {
            Block& b = storage.blocks[storage.block];
            // Rounds up to the alignment, which must be a power of two. The alignment is taken
            // relative to the block start.
            u64 start = (storage.offset + alignment - 1) & ~(alignment - 1);
            if (start + size <= b.size) {
                storage.offset = start + size;
                // used counts requested bytes only; alignment padding and skipped block tails are
                // not included.
                storage.used += size;
                return b.data + start;
            }
            // The rest of this block is left unused until the next reset.
            storage.block += 1;
            storage.offset = 0;
            continue;
        }
        // A request larger than 1 MiB gets a block of its own, sized to fit the request plus its
        // alignment.
        u64 block_size = size + alignment > (u64(1) << 20) ? size + alignment : (u64(1) << 20);
        u8* data = static_cast<u8*>(std::malloc(block_size));
        if (!data) std::abort();
        storage.blocks.push_back({data, block_size});
    }
}

// Nothing is freed: later allocations refill the same blocks from the first.
void reset_temporary_storage() {
    storage.block = 0;
    storage.offset = 0;
    storage.used = 0;
}

u64 temporary_storage_used() { return storage.used; }
