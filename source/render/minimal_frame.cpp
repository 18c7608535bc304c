/*
 * Draws a frame whose command lists are empty, and reads the last composed frame back from the GPU
 * to save it as a PNG. The screenshot waits for the device and copies the composition target into
 * a staging buffer through immediate commands. It then copies the pixels to host memory before the
 * staging range is released.
 */
#include "render/minimal_frame.h"

#include <cstring>
#include <vector>

#include "core/log.h"
#include "render/frame_renderer.h"
#include "render/pipelines.h"
#include "render/render_context.h"

// Private copy of the writer, so that no other file's copy can clash with it.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop


bool draw_clear_frame(Vulkan_Context* vk, Render_Context* render) {
    (void)vk;
    (void)render;
    // The frame is built from the global command lists, which are emptied here.
    clear_render_commands();
    return draw_frame();
}

bool write_last_frame_png(Vulkan_Context* vk, Render_Context* render, const std::string& path) {
    vkd.vkDeviceWaitIdle(vk->device);
    // Adding MAX_FRAMES_IN_FLIGHT before subtracting one keeps the unsigned index from wrapping
    // when the current frame is 0; it then picks the last slot.
    u32 last = (render->gpu_frame_current + Render_Context::MAX_FRAMES_IN_FLIGHT - 1) % Render_Context::MAX_FRAMES_IN_FLIGHT;
    GPU_Frame& frame = render->gpu_frames[last];
    if (!frame.prepared) {
        log_error("No frame was composed; % not written.\n", path);
        return false;
    }
    if (vk->graphics.draw_into_swapchain && !render->keep_frames_for_screenshot) {
        log_error("The frames went straight to the window without a kept copy; % not written.\n", path);
        return false;
    }
    VkExtent2D extent = frame.rt_composition.extent;
    // Four bytes per texel, so a 1920 by 1080 frame needs 8,294,400 bytes.
    u64 size = u64(extent.width) * extent.height * 4;
    GPU_Buffer readback;
    if (!create_buffer_linear(vk, &vk->allocators.staging, size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, "Screenshot readback", &readback)) return false;

    VkCommandBuffer cb = begin_immediate_commands(vk);
    VkBufferImageCopy copy = {};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {extent.width, extent.height, 1};
    // After the copy the composition target stays in the transfer-source layout.
    vkd.vkCmdCopyImageToBuffer(cb, frame.rt_composition.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.handle, 1, &copy);
    submit_immediately(vk, cb);

    std::vector<u8> pixels(size);
    // The pixels are copied out before linear_reset, which lets the next staging user overwrite
    // that memory.
    std::memcpy(pixels.data(), readback.allocation.ptr, size);
    // The window is opaque: a frame drawn straight into it keeps whatever alpha its
    // blending left, which the window never shows.
    for (u64 i = 3; i < size; i += 4) pixels[i] = 255;
    destroy_buffer(vk, &readback, &vk->allocators.staging, GPU_Allocator_Type::Linear);
    linear_reset(&vk->allocators.staging);
    // The row stride is the width in texels times four bytes, as the rows are packed.
    if (!stbi_write_png(path.c_str(), int(extent.width), int(extent.height), 4, pixels.data(), int(extent.width * 4))) {
        log_error("Could not write the screenshot %.\n", path);
        return false;
    }
    log_message("Wrote the last composed frame to %.\n", path);
    return true;
}
