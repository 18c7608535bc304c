/*
 * Creates, fills and registers sampled GPU textures. create_texture_image makes an image, binds
 * its memory and makes a view covering every level. upload_texture must follow it: it copies
 * four-byte pixels into level 0 through a staging buffer and then allocates the texture's
 * descriptor set. generate_mipmaps expects the layout that upload left and fills the remaining
 * levels by blitting. Loaded textures go into texture_storage and are registered by name, so
 * loading a name again returns the registered handle; per-name configs supply the path prefix,
 * format and mipmapping, and decoded pixels are kept for the whole run.
 */
#include "render/texture.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <stb_image.h>

#include "core/log.h"
#include "platform/package.h"
#include "core/assert.h"
#include "render/gpu_buffer.h"
#include "render/descriptor_pools.h"
#include "render/descriptor_writes.h"
#include "render/image_barrier.h"
#include "render/pipelines.h"
#include "render/vulkan_context.h"

// Slots filled by load_texture_from_bytes and create_white_texture; handles are made from a slot's
// index.
Asset_Storage_Array<Texture> texture_storage;
// Counts every call into the decoder, successful or not; empty or oversized input is not counted.
u64 texture_decode_count = 0;
// Copied into the result when create_texture_image finds no usable memory for the image.
Texture default_texture;

namespace {

// Keyed by texture name; a name that was never set yields a default-constructed Texture_Config.
std::unordered_map<std::string, Texture_Config> texture_configs;

constexpr std::string_view ADHOC_COMMAND_BUFFER_NAME = "Adhoc unknown command buffer";

// Without a device (tools, tests of other subsystems) nothing can be uploaded.
bool device_ready(const Vulkan_Context* vk) { return vk->device != VK_NULL_HANDLE && vk_thread != nullptr; }

// Each use in this file records one buffer and hands it to submit_immediately before returning.
VkCommandBuffer begin_adhoc_commands(Vulkan_Context* vk) {
    VkCommandBuffer command_buffer = begin_immediate_commands(vk);
    set_object_name(vk, VK_OBJECT_TYPE_COMMAND_BUFFER, command_buffer, ADHOC_COMMAND_BUFFER_NAME);
    return command_buffer;
}

// A single colour-aspect image barrier over `level_count` levels starting at `first_level`, with
// no memory or buffer barriers.
void image_barrier(VkCommandBuffer command_buffer, VkImage image, u32 first_level, u32 level_count, VkImageLayout from, VkImageLayout to,
                   VkAccessFlags source_access, VkAccessFlags destination_access, VkPipelineStageFlags source_stage,
                   VkPipelineStageFlags destination_stage) {
    VkImageMemoryBarrier barrier = make_image_barrier(image, VK_IMAGE_ASPECT_COLOR_BIT, first_level, level_count, from, to, source_access,
                                                      destination_access);
    vkd.vkCmdPipelineBarrier(command_buffer, source_stage, destination_stage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

// The memory type of the block an allocator manages.
bool allocator_memory_type(const Vulkan_Context& vk, const GPU_FreeListAllocator* allocator, u32* type) {
    // Matches the allocator's block against the three known blocks; any other block returns false,
    // which create_texture_image treats as unusable memory.
    if (allocator->base.memory == vk.memory.gpu_memory) *type = vk.memory_types.gpu_memory;
    else if (allocator->base.memory == vk.memory.shared_memory) *type = vk.memory_types.shared_memory;
    else if (allocator->base.memory == vk.memory.cpu_memory) *type = vk.memory_types.cpu_memory;
    else return false;
    return true;
}

// Needs the texture's view, so it can only run after create_texture_image. Binding 0 gets the
// sampled image with no sampler; it fails if the "dsl:image" layout is unknown or no lasting set
// is available.
bool allocate_descriptor_set(Vulkan_Context* vk, Texture* texture) {
    VkDescriptorSetLayout layout = find_descriptor_set_layout("dsl:image");
    if (!layout) return false;
    if (!allocate_lasting_set(vk, layout, &texture->descriptor_set, &texture->source_descriptor_pool)) return false;
    write_image_descriptor(vk, texture->descriptor_set, 0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_NULL_HANDLE, texture->view_handle);
    return true;
}

// Pixels stay for the whole run. The list is never destroyed, so they are still
// reachable when the storages have been torn down at exit.
std::vector<void*>* kept_pixels = new std::vector<void*>;

// For example, round_up(5000, 4096) is 8192; an alignment of zero returns the value unchanged.
u64 round_up(u64 value, u64 alignment) { return alignment ? (value + alignment - 1) / alignment * alignment : value; }

}  // namespace

// A later call for the same name replaces the earlier config.
void set_texture_config(std::string_view name, const Texture_Config& config) { texture_configs[std::string(name)] = config; }

Texture_Config get_texture_config(std::string_view name) {
    auto found = texture_configs.find(std::string(name));
    return found == texture_configs.end() ? Texture_Config{} : found->second;
}

// One level per halving down to 1 x 1, taken from the larger side: 256 x 128 gives bit_width(256)
// = 9 levels. A zero size still counts as 1.
u32 full_mip_count(u32 width, u32 height) { return u32(std::bit_width(std::max({width, height, 1u}))); }

// On every failure the result is left empty, except when no usable memory is found, where it
// receives default_texture. On success the layout is recorded as undefined and nothing has been
// uploaded.
bool create_texture_image(Vulkan_Context* vk, GPU_FreeListAllocator* allocator, u32 width, u32 height, VkFormat format, u32 mip_count,
                          u32 layer_count, VkImageUsageFlags usage, Texture* texture) {
    *texture = {};
    if (!device_ready(vk)) return false;
    // With no allocator given, the shared block is used.
    if (!allocator) allocator = &vk->allocators.shared;
    const VkPhysicalDeviceLimits& limits = vk->physical_device_props.limits;
    // Sizes the device cannot hold are refused here rather than handed to the driver.
    if (width == 0 || height == 0 || width > limits.maxImageDimension2D || height > limits.maxImageDimension2D || mip_count == 0 ||
        mip_count > full_mip_count(width, height) || layer_count == 0 || layer_count > limits.maxImageArrayLayers)
        return false;

    VkImageCreateInfo info = {VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {width, height, 1};
    info.mipLevels = mip_count;
    info.arrayLayers = layer_count;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // Starting undefined means the first barrier of upload_texture may discard the contents.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImage image = VK_NULL_HANDLE;
    if (vkd.vkCreateImage(vk->device, &info, &vk->vk_allocator, &image) != VK_SUCCESS) return false;

    VkMemoryRequirements requirements = {};
    vkd.vkGetImageMemoryRequirements(vk->device, image, &requirements);
    // Buffers share the block: keep the image on pages of its own.
    u64 granularity = std::max<u64>(limits.bufferImageGranularity, 1);
    u64 alignment = std::max<u64>(requirements.alignment, granularity);
    // For example, with a granularity of 1024, a requirement of 5000 bytes at alignment 256
    // becomes 5120 bytes at alignment 1024.
    u64 size = round_up(requirements.size, granularity);
    u32 memory_type = 0;
    GPU_Allocation allocation;
    // The allocator's memory type must be allowed by the image: type 2 needs bit 0b100 in
    // memoryTypeBits.
    bool usable = allocator_memory_type(*vk, allocator, &memory_type) && (requirements.memoryTypeBits & (1u << memory_type));
    if (!usable || !freelist_alloc(allocator, size, alignment, &allocation)) {
        vkd.vkDestroyImage(vk->device, image, &vk->vk_allocator);
        *texture = default_texture;
        return false;
    }
    // On a failed bind, both the allocation and the image are given back before returning.
    if (vkd.vkBindImageMemory(vk->device, image, allocation.memory, allocation.offset) != VK_SUCCESS) {
        freelist_free(allocator, allocation);
        vkd.vkDestroyImage(vk->device, image, &vk->vk_allocator);
        return false;
    }

    VkImageViewCreateInfo view = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    view.image = image;
    // More than one layer gets an array view.
    view.viewType = layer_count > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    view.format = format;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, mip_count, 0, layer_count};
    VkImageView view_handle = VK_NULL_HANDLE;
    if (vkd.vkCreateImageView(vk->device, &view, &vk->vk_allocator, &view_handle) != VK_SUCCESS) {
        freelist_free(allocator, allocation);
        vkd.vkDestroyImage(vk->device, image, &vk->vk_allocator);
        return false;
    }
    // The texture is only filled once the image, memory and view have all been made.
    texture->width = width;
    texture->height = height;
    texture->handle = image;
    texture->view_handle = view_handle;
    texture->allocation = allocation;
    texture->mip_count = mip_count;
    texture->format = format;
    texture->layout = VK_IMAGE_LAYOUT_UNDEFINED;
    return true;
}

// Copies only level 0 of layer 0; other levels stay undefined until generate_mipmaps. The staging
// buffer is sized by the image's memory requirements and is destroyed once submit_immediately
// returns.
bool upload_texture(Vulkan_Context* vk, Texture* texture, VkImageLayout final_layout) {
    if (!device_ready(vk) || !texture->handle) return false;
    // Only whole RGBA8 pixels of level 0 are copied; a short buffer would be read past its end.
    if (texture->cpu_data.data == nullptr || u64(texture->cpu_data.count) < u64(texture->width) * texture->height * 4) return false;
    VkMemoryRequirements requirements = {};
    vkd.vkGetImageMemoryRequirements(vk->device, texture->handle, &requirements);
    GPU_Buffer staging;
    if (!create_buffer_linear(vk, &vk->allocators.staging, requirements.size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, "Texture staging buffer",
                              &staging))
        return false;
    // A staging buffer without a mapped pointer cannot be written from the CPU, so it is destroyed
    // and the upload gives up.
    if (!staging.allocation.ptr) {
        destroy_buffer(vk, &staging, &vk->allocators.staging, GPU_Allocator_Type::Linear);
        // The whole staging allocator is reset, not just this buffer.
        linear_reset(&vk->allocators.staging);
        return false;
    }
    // Exactly width × height × 4 bytes; 64 x 32 gives 8192.
    std::memcpy(staging.allocation.ptr, texture->cpu_data.data, size_t(u64(texture->width) * texture->height * 4));

    VkCommandBuffer commands = begin_adhoc_commands(vk);
    image_barrier(commands, texture->handle, 0, 1, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                  VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    VkBufferImageCopy copy = {};
    // Row length and image height are left at 0 in the copy, which in Vulkan means the rows are
    // tightly packed.
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {texture->width, texture->height, 1};
    vkd.vkCmdCopyBufferToImage(commands, staging.handle, texture->handle, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    // Makes the copy visible to fragment shaders, in the layout the caller asked for.
    image_barrier(commands, texture->handle, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, final_layout, VK_ACCESS_TRANSFER_WRITE_BIT,
                  VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    submit_immediately(vk, commands);
    texture->layout = final_layout;

    // A missing descriptor set makes the call return false even though the pixels are on the GPU
    // and the layout is already updated.
    bool described = allocate_descriptor_set(vk, texture);
    if (!described) log_in_section(LOG_SECTION_VULKAN, ERROR, "could not allocate the descriptor set of a texture\n");
    destroy_buffer(vk, &staging, &vk->allocators.staging, GPU_Allocator_Type::Linear);
    linear_reset(&vk->allocators.staging);
    return described;
}

// Each level is a linear blit of the one before it, halved and clamped to 1; for example, 100 x 60
// with four levels gives 50 x 30, 25 x 15 and 12 x 7.
void generate_mipmaps(Vulkan_Context* vk, Texture* texture, u32 mip_count) {
    // With fewer than two levels there is nothing to generate.
    if (!device_ready(vk) || !texture->handle || mip_count < 2) return;
    VkCommandBuffer commands = begin_adhoc_commands(vk);
    // Level 0 keeps its pixels: it comes from the layout the upload left it in; the
    // other levels have nothing worth keeping yet.
    image_barrier(commands, texture->handle, 0, 1, texture->layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
                  VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    image_barrier(commands, texture->handle, 1, mip_count - 1, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                  VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    s32 width = s32(texture->width), height = s32(texture->height);
    for (u32 level = 1; level < mip_count; level += 1) {
        // The previous level has just been written, by the upload or by the last blit, and now
        // becomes the blit source.
        image_barrier(commands, texture->handle, level - 1, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                      VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                      VK_PIPELINE_STAGE_TRANSFER_BIT);
        s32 next_width = std::max(width / 2, 1), next_height = std::max(height / 2, 1);
        VkImageBlit blit = {};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level - 1, 0, 1};
        blit.srcOffsets[1] = {width, height, 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
        blit.dstOffsets[1] = {next_width, next_height, 1};
        vkd.vkCmdBlitImage(commands, texture->handle, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, texture->handle,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
        width = next_width;
        height = next_height;
    }
    // After the loop, levels 0 to mip_count − 2 were sources, while the last level was only ever a
    // destination; hence the two different closing barriers.
    image_barrier(commands, texture->handle, 0, mip_count - 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_READ_BIT,
                  VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    image_barrier(commands, texture->handle, mip_count - 1, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
                  VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    submit_immediately(vk, commands);
    texture->layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
}

// The decoder is always asked for four channels, whatever the image holds. When auto_mipmap is
// set, the full chain replaces mip_count. The global context and its GPU block are used, and on
// success the pixels stay alive for the rest of the run.
bool load_texture_bytes(std::string_view bytes, std::string_view path, VkFormat format, VkImageLayout final_layout, u32 mip_count,
                        bool auto_mipmap, Texture* texture) {
    *texture = {};
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = nullptr;
    // The decoder takes an int length. Empty or larger input is not decoded and is logged like a
    // decode failure.
    if (!bytes.empty() && bytes.size() <= size_t(INT_MAX)) {
        pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &width, &height, &channels, 4);
        texture_decode_count += 1;
    }
    if (!pixels) {
        log_in_section(LOG_SECTION_STBI, ERROR, "returned null pointer for image '%'", path);
        return false;
    }
    Vulkan_Context* vk = &vulkan_context;
    u32 levels = auto_mipmap ? full_mip_count(u32(width), u32(height)) : mip_count;
    Texture made;
    if (!create_texture_image(vk, &vk->allocators.gpu, u32(width), u32(height), format, levels, 1,
                              VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, &made)) {
        log_error("could not create texture");
        stbi_image_free(pixels);
        return false;
    }
    // cpu_data points at the decoded pixels, so they must outlive the upload.
    made.cpu_data = {s64(width) * height * 4, pixels};
    if (!upload_texture(vk, &made, final_layout)) {
        log_error("could not upload texture");
        // The image stays bound to its memory; only the pixels are given back.
        stbi_image_free(pixels);
        return false;
    }
    kept_pixels->push_back(pixels);
    // Mipmaps come after the upload, because generate_mipmaps reads level 0.
    if (auto_mipmap) generate_mipmaps(vk, &made, levels);
    set_object_name(vk, VK_OBJECT_TYPE_IMAGE, made.handle, path);
    *texture = made;
    return true;
}

// A file missing from the package is passed on as empty bytes, so it ends in the same logged
// failure.
bool load_texture_file(std::string_view path, VkFormat format, VkImageLayout final_layout, u32 mip_count, bool auto_mipmap,
                       Texture* texture) {
    bool found = false;
    std::string_view bytes = find_packed_file(path, &found);
    return load_texture_bytes(found ? bytes : std::string_view{}, path, format, final_layout, mip_count, auto_mipmap, texture);
}

// A registered name returns its handle without decoding. A failed load returns an empty handle and
// registers nothing, so a later call tries again.
Generic_Asset load_texture_from_bytes(std::string_view name, std::string_view bytes) {
    Generic_Asset registered = find_asset(name);
    if (registered.type != Asset_Type::None) return registered;
    Texture_Config config = get_texture_config(name);
    // The path is only used for log messages and the image's debug name; the bytes come from the
    // caller.
    std::string path = config.path_prefix + std::string(name);
    Texture texture;
    // Without automatic mipmaps nothing would fill the levels above 0, so there is one.
    if (!load_texture_bytes(bytes, path, config.format, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 1,
                            config.auto_mipmap, &texture))
        return {};
    // The texture is stored first, then its handle is made from the slot and registered under the
    // name.
    u64 index = store_asset(&texture_storage, texture, name);
    Generic_Asset handle = handle_of_slot(texture_storage, Asset_Type::Texture, index);
    register_asset(name, handle);
    return handle;
}

Generic_Asset load_texture(std::string_view name) {
    // While graphics assets are disabled, every load yields an empty handle.
    if (graphics_assets_disabled) return {};
    Generic_Asset registered = find_asset(name);
    // Checking the registry first avoids a package lookup for textures already loaded.
    if (registered.type != Asset_Type::None) return registered;
    std::string path = get_texture_config(name).path_prefix + std::string(name);
    bool found = false;
    std::string_view bytes = find_packed_file(path, &found);
    return load_texture_from_bytes(name, found ? bytes : std::string_view{});
}

// Four opaque white sRGB pixels in a 2 x 2 image. A failed upload is only logged: the handle is
// still stored and registered.
Generic_Asset create_white_texture(Vulkan_Context* vk) {
    Texture white;
    bool ok = create_texture_image(vk, &vk->allocators.gpu, 2, 2, VK_FORMAT_R8G8B8A8_SRGB, 1, 1,
                                   VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, &white);
    qm_assert(ok, "Could not create default 'white' texture. The program would not work.");
    u8* pixels = static_cast<u8*>(std::malloc(16));
    // 16 bytes set to 255: four RGBA pixels with every channel at its maximum.
    std::memset(pixels, 255, 16);
    // The pixels are kept before the upload, so they stay kept even if it fails.
    kept_pixels->push_back(pixels);
    white.cpu_data = {16, pixels};
    if (!upload_texture(vk, &white, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)) log_error("could not upload texture");
    set_object_name(vk, VK_OBJECT_TYPE_IMAGE, white.handle, "texture:white");
    u64 index = store_asset(&texture_storage, white, "texture:white");
    Generic_Asset handle = handle_of_slot(texture_storage, Asset_Type::Texture, index);
    register_asset("texture:white", handle);
    return handle;
}
