// The sub-allocators work on plain numbers, so they are checked without a device.
#include <gtest/gtest.h>

#include <vector>

#include "render/gpu_allocator.h"
#include "test_support.h"

namespace {

struct Range {
    u64 offset, size;
    bool operator==(const Range&) const = default;
};

std::vector<Range> free_ranges(const GPU_FreeListAllocator& allocator) {
    std::vector<Range> ranges;
    for (Free_Node* node = allocator.blocks; node; node = node->next) ranges.push_back({node->offset, node->size});
    return ranges;
}

std::ostream& operator<<(std::ostream& out, const Range& r) { return out << "{" << r.offset << ", " << r.size << "}"; }

// A free list that gives its nodes back when the test ends.
struct Test_Free_List : GPU_FreeListAllocator {
    ~Test_Free_List() { freelist_destroy(this); }
};

}  // namespace

TEST(Linear_Allocator, FillsExactlyAndRefusesOneByteMoreWithoutMoving) {
    GPU_LinearAllocator allocator;
    u8 block[1024];
    linear_init(&allocator, VK_NULL_HANDLE, 1000, block, "Test");
    GPU_Allocation a;
    ASSERT_TRUE(linear_alloc(&allocator, 400, &a));
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(a.ptr, block);
    ASSERT_TRUE(linear_alloc(&allocator, 600, &a));
    EXPECT_EQ(a.offset, 400u);
    EXPECT_EQ(a.unaligned_offset, 400u);
    EXPECT_EQ(a.ptr, block + 400);
    EXPECT_EQ(allocator.current_offset, 1000u);

    Log_Recorder log;
    EXPECT_FALSE(linear_alloc(&allocator, 1, &a));
    EXPECT_EQ(allocator.current_offset, 1000u);
    EXPECT_EQ(a.size, 0u);
    EXPECT_EQ(a.ptr, nullptr);
    EXPECT_TRUE(log.contains("[gpu_linear_alloc] out of memory allocation"));
    EXPECT_TRUE(log.contains(" -> with allocator Test"));

    linear_reset(&allocator);
    EXPECT_TRUE(linear_alloc(&allocator, 1000, &a));
}

TEST(Linear_Allocator, AlignedAllocationPadsTheStart) {
    struct Case {
        u64 used, size, alignment;
        bool ok;
        u64 offset, unaligned, after;
    };
    const Case cases[] = {
        {10, 20, 16, true, 16, 10, 36},      // padded up to the alignment
        {32, 20, 16, true, 32, 32, 52},      // already aligned
        {10, 20, 0, true, 10, 10, 30},       // alignment 0 means none
        {90, 10, 64, false, 0, 0, 90},       // aligned start 128 lies past the end
        {40, 37, 64, false, 0, 0, 40},       // aligned 64 + 37 ends past 100
        {40, 36, 64, true, 64, 40, 100},     // ends exactly at the end
        {0, ~0ull - 8, 16, false, 0, 0, 0},  // a size so large that the sum would wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "used " << c.used << " size " << c.size << " alignment " << c.alignment);
        GPU_LinearAllocator allocator;
        linear_init(&allocator, VK_NULL_HANDLE, 100, nullptr, "Test");
        allocator.current_offset = c.used;
        Log_Recorder log;
        GPU_Allocation a;
        EXPECT_EQ(linear_alloc_aligned(&allocator, c.size, c.alignment, &a), c.ok);
        EXPECT_EQ(a.offset, c.offset);
        EXPECT_EQ(a.unaligned_offset, c.unaligned);
        EXPECT_EQ(allocator.current_offset, c.after);
        EXPECT_EQ(a.ptr, nullptr);  // the block is not mapped
        EXPECT_EQ(log.contains("[gpu_linear_alloc] out of memory allocation"), !c.ok);
    }
}

TEST(Free_List_Allocator, AlignmentPaddingIsTakenAndGivenBackWhole) {
    Test_Free_List allocator;
    freelist_init(&allocator, VK_NULL_HANDLE, 4096, nullptr, "Test");
    GPU_Allocation first;
    ASSERT_TRUE(freelist_alloc(&allocator, 100, 0, &first));
    EXPECT_EQ(free_ranges(allocator), (std::vector<Range>{{100, 3996}}));

    GPU_Allocation a;
    ASSERT_TRUE(freelist_alloc(&allocator, 1000, 256, &a));
    EXPECT_EQ(a.unaligned_offset, 100u);
    EXPECT_EQ(a.offset, 256u);
    EXPECT_EQ(a.size, 1156u);
    EXPECT_EQ(free_ranges(allocator), (std::vector<Range>{{1256, 2840}}));

    freelist_free(&allocator, a);
    EXPECT_EQ(free_ranges(allocator), (std::vector<Range>{{100, 1156}, {1256, 2840}}));
}

TEST(Free_List_Allocator, UsedUpNodeIsRemovedAndNeighboursAreNotMerged) {
    Test_Free_List allocator;
    u8 block[300];
    freelist_init(&allocator, VK_NULL_HANDLE, 300, block, "Test");
    GPU_Allocation a, b, c;
    ASSERT_TRUE(freelist_alloc(&allocator, 100, 0, &a));
    ASSERT_TRUE(freelist_alloc(&allocator, 100, 0, &b));
    ASSERT_TRUE(freelist_alloc(&allocator, 100, 0, &c));
    EXPECT_EQ(c.ptr, block + 200);
    EXPECT_TRUE(free_ranges(allocator).empty());

    // Freed out of order: the list stays sorted, one node per range.
    freelist_free(&allocator, b);
    freelist_free(&allocator, a);
    EXPECT_EQ(free_ranges(allocator), (std::vector<Range>{{0, 100}, {100, 100}}));

    // Beyond the last node: appended at the end.
    freelist_free(&allocator, c);
    EXPECT_EQ(free_ranges(allocator), (std::vector<Range>{{0, 100}, {100, 100}, {200, 100}}));

    // Taking a whole node removes it; the next request starts at the following node.
    GPU_Allocation d;
    ASSERT_TRUE(freelist_alloc(&allocator, 100, 0, &d));
    EXPECT_EQ(d.offset, 0u);
    EXPECT_EQ(free_ranges(allocator), (std::vector<Range>{{100, 100}, {200, 100}}));
    ASSERT_TRUE(freelist_alloc(&allocator, 50, 0, &d));
    EXPECT_EQ(d.offset, 100u);

    // Since nothing merges, a request larger than any single node fails.
    Log_Recorder log;
    EXPECT_FALSE(freelist_alloc(&allocator, 150, 0, &d));
    EXPECT_EQ(free_ranges(allocator), (std::vector<Range>{{150, 50}, {200, 100}}));
}

TEST(Free_List_Allocator, FullAllocatorReportsOutOfMemoryAndChangesNothing) {
    Test_Free_List allocator;
    freelist_init(&allocator, VK_NULL_HANDLE, 1024, nullptr, "Shared");
    GPU_Allocation all;
    ASSERT_TRUE(freelist_alloc(&allocator, 1024, 0, &all));

    Log_Recorder log;
    GPU_Allocation a;
    a.offset = 77;
    EXPECT_FALSE(freelist_alloc(&allocator, 16, 8, &a));
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(a.size, 0u);
    EXPECT_TRUE(log.contains("[gpu_freelist_alloc] out of memory allocation of size 16 and alignment 8"));
    EXPECT_TRUE(log.contains(" -> with allocator Shared"));
    for (const Logged_Message& m : log.messages) EXPECT_TRUE(m.flags & ERROR);

    // Freeing a failed (empty) allocation must not add a zero-sized range.
    freelist_free(&allocator, a);
    EXPECT_TRUE(free_ranges(allocator).empty());
    freelist_free(&allocator, all);
    EXPECT_EQ(free_ranges(allocator), (std::vector<Range>{{0, 1024}}));
}
