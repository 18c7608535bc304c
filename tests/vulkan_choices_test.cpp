// The choices made while bringing Vulkan up, checked on made-up device answers.
#include <gtest/gtest.h>

#include "render/vulkan_context.h"

// Pairs of minimum image count and expected result: below three the count is raised to three, and
// from three on the minimum is used as it is.
TEST(Vulkan_Choices, SwapchainImageCount) {
    const std::pair<u32, u32> cases[] = {{1, 3}, {2, 3}, {3, 3}, {4, 4}, {5, 5}};
    for (auto [minimum, expected] : cases) {
        VkSurfaceCapabilitiesKHR capabilities = {};
        capabilities.minImageCount = minimum;
        EXPECT_EQ(swapchain_image_count(capabilities), expected) << "minimum " << minimum;
    }
}

// A UNORM format wins over an SRGB one wherever it stands in the list. Between two UNORM formats,
// the one listed first is kept.
TEST(Vulkan_Choices, SurfaceFormatPrefersAUnormFormat) {
    const VkColorSpaceKHR srgb = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    EXPECT_EQ(choose_surface_format({{VK_FORMAT_B8G8R8A8_SRGB, srgb}, {VK_FORMAT_B8G8R8A8_UNORM, srgb}}).format, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(choose_surface_format({{VK_FORMAT_R8G8B8A8_UNORM, srgb}, {VK_FORMAT_B8G8R8A8_UNORM, srgb}}).format, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(choose_surface_format({{VK_FORMAT_A2B10G10R10_UNORM_PACK32, srgb}, {VK_FORMAT_B8G8R8A8_SRGB, srgb}}).format,
              VK_FORMAT_A2B10G10R10_UNORM_PACK32);
}

// The counts are bit masks, and the result is the highest bit set in both masks that is not above
// the wish. 0x0f and 0x07 share 1, 2 and 4, giving 4; 0x0a and 0x0c share only 8, giving 8.
TEST(Vulkan_Choices, SampleCountIsTheLargestBothAttachmentsSupportUpToTheWish) {
    struct Case {
        VkSampleCountFlags color, depth;
        VkSampleCountFlagBits expected;
    };
    const Case cases[] = {
        {VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT, VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT, VK_SAMPLE_COUNT_4_BIT},  // lavapipe
        {0x7f, 0x7f, VK_SAMPLE_COUNT_8_BIT},  // never more than asked for
        {0x0f, 0x07, VK_SAMPLE_COUNT_4_BIT},  // depth allows less than colour
        {0x0a, 0x0c, VK_SAMPLE_COUNT_8_BIT},  // only the common counts count
        {0x01, 0x01, VK_SAMPLE_COUNT_1_BIT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_sample_count(c.color, c.depth, VK_SAMPLE_COUNT_8_BIT), c.expected) << c.color << " " << c.depth;
}

// The arguments after the table are the wanted flags, flags a type must not have, and fallback
// flags. exact reports whether the wanted flags were met.
TEST(Vulkan_Choices, MemoryTypeFallsBackOnlyToTypesTheBlockCanUse) {
    const VkMemoryPropertyFlags LOCAL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, VISIBLE = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                                COHERENT = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, CACHED = VK_MEMORY_PROPERTY_HOST_CACHED_BIT,
                                PROTECTED = VK_MEMORY_PROPERTY_PROTECTED_BIT;
    // Builds a property table whose types appear in the given order, numbered from 0.
    auto properties = [](std::initializer_list<VkMemoryPropertyFlags> types) {
        VkPhysicalDeviceMemoryProperties p = {};
        for (VkMemoryPropertyFlags flags : types) p.memoryTypes[p.memoryTypeCount++].propertyFlags = flags;
        return p;
    };
    u32 index = 99;
    bool exact = false;
    // The lowest exact match wins; protected memory is never taken for the cpu block.
    auto discrete = properties({LOCAL, LOCAL | PROTECTED, VISIBLE | COHERENT, VISIBLE | COHERENT | CACHED, VISIBLE | COHERENT | CACHED});
    ASSERT_TRUE(choose_memory_type(discrete, VISIBLE | COHERENT | CACHED, PROTECTED, VISIBLE | COHERENT, &index, &exact));
    // Types 3 and 4 both carry exactly the wanted flags; the lower index is chosen.
    EXPECT_EQ(index, 3u);
    EXPECT_TRUE(exact);
    ASSERT_TRUE(choose_memory_type(discrete, LOCAL, 0, 0, &index, &exact));
    // Type 1 also has LOCAL, but index 0 comes first.
    EXPECT_EQ(index, 0u);
    // No type is device-local and visible: fall back to a visible one, never a device-only one.
    ASSERT_TRUE(choose_memory_type(discrete, LOCAL | VISIBLE | COHERENT, 0, VISIBLE | COHERENT, &index, &exact));
    EXPECT_FALSE(exact);
    // Type 2 is the lowest with VISIBLE and COHERENT; types 0 and 1 lack them and are passed over.
    EXPECT_EQ(index, 2u);
    // No visible type at all: the mapped block has nowhere to go.
    auto device_only = properties({LOCAL});
    EXPECT_FALSE(choose_memory_type(device_only, VISIBLE | COHERENT | CACHED, PROTECTED, VISIBLE | COHERENT, &index, &exact));
    // An empty list gives no index.
    EXPECT_FALSE(choose_memory_type(properties({}), LOCAL, 0, 0, &index, &exact));
}

// Each of the three modes must come back after exactly three steps and not sooner, so
// next_present_mode walks one cycle through all three.
TEST(Vulkan_Choices, PresentModeCycleReturnsToItsStartAfterThreeSteps) {
    for (VkPresentModeKHR start : {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_KHR}) {
        VkPresentModeKHR mode = start;
        for (int i = 0; i < 3; i += 1) {
            mode = next_present_mode(mode);
            if (i < 2) {
                EXPECT_NE(mode, start);
            }
        }
        EXPECT_EQ(mode, start);
    }
    // Two links of that cycle pinned down: immediate leads to mailbox, and fifo leads to
    // immediate.
    EXPECT_EQ(next_present_mode(VK_PRESENT_MODE_IMMEDIATE_KHR), VK_PRESENT_MODE_MAILBOX_KHR);
    EXPECT_EQ(next_present_mode(VK_PRESENT_MODE_FIFO_KHR), VK_PRESENT_MODE_IMMEDIATE_KHR);
}
