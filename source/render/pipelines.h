#pragma once
// Graphics pipelines and descriptor set layouts, built once at start-up from the
// packed SPIR-V shaders and registered by name ("pipeline:…", "dsl:…").
#include <string>
#include <string_view>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "assets/asset_registry.h"
#include "core/types.h"

struct Vulkan_Context;
struct Render_Context;

struct Pipeline {
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    // What the layout was made from, so that draw code and checks can see its shape.
    u32 set_layout_count = 0;
    std::vector<VkPushConstantRange> push_constant_ranges;
};

struct Shader_Stage {
    std::string resource_path;  // e.g. "shaders/lit.vertex"
    VkShaderStageFlagBits stage = VK_SHADER_STAGE_VERTEX_BIT;
};

struct Vertex_Attribute {
    u32 location = 0;
    u32 offset = 0;
    VkFormat format = VK_FORMAT_UNDEFINED;
};

struct Vertex_Binding {
    u32 input_rate = VK_VERTEX_INPUT_RATE_VERTEX;
    u32 stride = 0;
    std::vector<Vertex_Attribute> attributes;
};

struct Pipeline_Description {
    VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkCullModeFlags cull_mode = VK_CULL_MODE_NONE;
    std::vector<Shader_Stage> stages;            // vertex first, then fragment
    std::vector<Vertex_Binding> vertex_bindings; // binding index = position
    std::vector<VkDescriptorSetLayout> set_layouts;
    std::vector<VkPushConstantRange> push_constant_ranges;
    VkRenderPass render_pass = VK_NULL_HANDLE;
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    VkPolygonMode polygon_mode = VK_POLYGON_MODE_FILL;
    bool blend = false;
    std::vector<VkDynamicState> dynamic_states;
    u32 color_attachment_count = 1;  // 0 for depth-only passes
    // The pipeline draws into the window's image, where no composition pass
    // follows: its fragment shader applies the tone curve itself (constant 0), and
    // blending adds alpha instead of subtracting it (the window's alpha is never
    // shown, and the software rasteriser drops the colour blend on a window image
    // whose alpha is subtracted).
    bool draws_into_window = false;
};

// The one sampler every texture is read with.
extern VkSampler default_sampler;

// The stored pipeline, or null for an unknown or stale handle.
Pipeline* get_pipeline(Generic_Asset handle);
Pipeline* find_pipeline(std::string_view name);  // name with its "pipeline:" prefix
VkDescriptorSetLayout find_descriptor_set_layout(std::string_view name);  // "dsl:…"

// A missing package file is logged and gives a non-zero result and no module.
VkResult load_shader_module(Vulkan_Context* vk, std::string_view name, VkShaderModule* module);
Pipeline create_pipeline(Vulkan_Context* vk, const Pipeline_Description& description);
// Sampler, the six layouts, the composition set and every pipeline but picking.
void create_pipelines(Vulkan_Context* vk, Render_Context* render);
void create_picking_pipeline(Vulkan_Context* vk, VkRenderPass picking_render_pass);
