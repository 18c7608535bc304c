#pragma once
// Textures: PNG files decoded on the CPU, copied into device-local images through
// the staging memory, given a mip chain by blits, and bound through one "dsl:image"
// descriptor set each.
#include <string>
#include <string_view>

#include <vulkan/vulkan_core.h>

#include "assets/asset_registry.h"
#include "core/array.h"
#include "render/gpu_types.h"

struct Vulkan_Context;
struct GPU_FreeListAllocator;

struct Texture {
    // Set by no loading path here; kept for code that streams or substitutes textures.
    enum Flags : u32 { None = 0, IsLoading = 1, IsSubstitute = 2 };

    Array_View<u8> cpu_data;  // the RGBA8 pixels that were uploaded; kept for the whole run
    u32 width = 0;
    u32 height = 0;
    VkImage handle = VK_NULL_HANDLE;
    VkImageView view_handle = VK_NULL_HANDLE;  // whole image, all mip levels
    VkDescriptorSet descriptor_set = VK_NULL_HANDLE;
    u32 flags = None;
    VkDescriptorPool source_descriptor_pool = VK_NULL_HANDLE;
    GPU_Allocation allocation;
    // What the image was made with, and the layout its levels are in now.
    u32 mip_count = 0;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
};

// Loading options of one texture, looked up by the texture's name.
struct Texture_Config {
    bool auto_mipmap = true;
    u32 mip_count = 1;  // used when auto_mipmap is false
    VkFormat format = VK_FORMAT_R8G8B8A8_SRGB;
    std::string path_prefix = "textures/";
    bool async_load = false;  // no behaviour: every load is synchronous
};

extern Asset_Storage_Array<Texture> texture_storage;
// Textures decoded since start, so that callers can see that a texture is decoded once.
extern u64 texture_decode_count;
// The texture loaded from "textures/default_texture.png" at start-up; all zero before.
extern Texture default_texture;

void set_texture_config(std::string_view name, const Texture_Config& config);
// The entry for the name, or the defaults.
Texture_Config get_texture_config(std::string_view name);

// floor(log2(max(width, height))) + 1.
u32 full_mip_count(u32 width, u32 height);

// Decodes a packed file and uploads it; `auto_mipmap` overrides `mip_count` with the
// full chain. False (and an all-zero texture) when the file is missing or unreadable
// or the image cannot be made.
bool load_texture_file(std::string_view path, VkFormat format, VkImageLayout final_layout, u32 mip_count, bool auto_mipmap,
                       Texture* texture);
// The same from bytes already in memory; `path` only names the texture in messages.
bool load_texture_bytes(std::string_view bytes, std::string_view path, VkFormat format, VkImageLayout final_layout, u32 mip_count,
                        bool auto_mipmap, Texture* texture);
// The by-name loader over given bytes: the registered handle when the name is known,
// otherwise decode with the name's configuration, store and register.
Generic_Asset load_texture_from_bytes(std::string_view name, std::string_view bytes);

// An image with memory and a view over all levels, but no contents. A null allocator
// means `shared`. When the memory cannot be had the result is a copy of the default
// texture and false.
bool create_texture_image(Vulkan_Context* vk, GPU_FreeListAllocator* allocator, u32 width, u32 height, VkFormat format, u32 mip_count,
                          u32 layer_count, VkImageUsageFlags usage, Texture* texture);
// Copies `cpu_data` into mip level 0, leaves the level in `final_layout` and gives the
// texture its descriptor set.
bool upload_texture(Vulkan_Context* vk, Texture* texture, VkImageLayout final_layout);
// Fills levels 1..mip_count-1 from level 0 by blits; every level ends shader-read-only.
void generate_mipmaps(Vulkan_Context* vk, Texture* texture, u32 mip_count);

// The 2 x 2 all-white texture, stored and registered as "texture:white". Ends the
// program through the assertion handler when its image cannot be made.
Generic_Asset create_white_texture(Vulkan_Context* vk);
