/*
 * Builds every graphics pipeline and descriptor set layout the renderer uses, once at start-up,
 * and files each in asset storage under a prefixed name so later code can find it by name or
 * handle. create_pipelines first makes the shared sampler and six named layouts. It then turns a
 * short per-pipeline description (shader stem, render pass, topology, cull, blend, vertex kinds,
 * sets, push ranges) into a Pipeline_Description through a local lambda. create_pipeline converts
 * that description into Vulkan create-info structs, loads each shader module from the package,
 * makes the layout and pipeline, then destroys the modules. create_picking_pipeline must run after
 * create_pipelines, because it looks up the "dsl:frame" layout by name.
 */
#include "render/pipelines.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "platform/package.h"
#include "render/descriptor_pools.h"
#include "render/descriptor_writes.h"
#include "render/render_context.h"
#include "render/vulkan_context.h"

// Stays VK_NULL_HANDLE until create_pipelines makes it; the composition descriptor written there
// points at it.
VkSampler default_sampler = VK_NULL_HANDLE;

namespace {

// Own the stored values; each handle from register_asset names a slot here, which get_pipeline and
// find_descriptor_set_layout read back.
Asset_Storage_Array<Pipeline> pipeline_storage;
Asset_Storage_Array<VkDescriptorSetLayout> descriptor_set_layout_storage;

// Stores the pipeline under "pipeline:" + name and registers that full name, so find_pipeline must
// be given the prefixed form, e.g. "pipeline:lit" for name "lit".
void register_pipeline(const std::string& name, Pipeline pipeline) {
    std::string full = "pipeline:" + name;
    u64 index = store_asset(&pipeline_storage, std::move(pipeline), full);
    register_asset(full, handle_of_slot(pipeline_storage, Asset_Type::Pipeline, index));
}

// Creates the layout, names it for debugging tools, then stores and registers it under name
// exactly as given (callers pass the "dsl:" prefix themselves). bindings.begin() points into the
// caller's initializer list, which lives until this call returns, so the pointer holds for the
// create call.
VkDescriptorSetLayout create_layout(Vulkan_Context* vk, std::string_view name, std::initializer_list<VkDescriptorSetLayoutBinding> bindings) {
    VkDescriptorSetLayoutCreateInfo info = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    info.bindingCount = u32(bindings.size());
    info.pBindings = bindings.begin();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    vkd.vkCreateDescriptorSetLayout(vk->device, &info, &vk->vk_allocator, &layout);
    set_object_name(vk, VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT, layout, name);
    u64 index = store_asset(&descriptor_set_layout_storage, layout, name);
    register_asset(name, handle_of_slot(descriptor_set_layout_storage, Asset_Type::Descriptor_Set_Layout, index));
    return layout;
}

// One descriptor per binding (count 1) and no immutable samplers.
VkDescriptorSetLayoutBinding binding(u32 index, VkDescriptorType type, VkShaderStageFlags stages) {
    return {index, type, 1, stages, nullptr};
}

// Vertex layouts of the three vertex kinds.
Vertex_Binding mesh_full() {
    // 48-byte vertex: vec3 at 0, float at 12, vec3 at 16, float at 28 and vec4 at 32, which ends
    // exactly at byte 48.
    return {VK_VERTEX_INPUT_RATE_VERTEX, 48,
            {{0, 0, VK_FORMAT_R32G32B32_SFLOAT}, {1, 12, VK_FORMAT_R32_SFLOAT}, {2, 16, VK_FORMAT_R32G32B32_SFLOAT},
             {3, 28, VK_FORMAT_R32_SFLOAT}, {4, 32, VK_FORMAT_R32G32B32A32_SFLOAT}}};
}
// Same 48-byte stride as mesh_full, but reads only three attributes at offsets 0, 16 and 32; the
// vec4 at 32 again ends at 48.
Vertex_Binding mesh_graybox() {
    return {VK_VERTEX_INPUT_RATE_VERTEX, 48,
            {{0, 0, VK_FORMAT_R32G32B32_SFLOAT}, {1, 16, VK_FORMAT_R32G32B32_SFLOAT}, {2, 32, VK_FORMAT_R32G32B32A32_SFLOAT}}};
}
// Steps over 48-byte vertices and reads only the vec3 at offset 0 of each.
Vertex_Binding mesh_position_only() { return {VK_VERTEX_INPUT_RATE_VERTEX, 48, {{0, 0, VK_FORMAT_R32G32B32_SFLOAT}}}; }
// Two vec2 values and four bytes of normalised colour: 8 + 8 + 4 = 20 bytes.
Vertex_Binding sprite_vertex() {
    return {VK_VERTEX_INPUT_RATE_VERTEX, 20,
            {{0, 0, VK_FORMAT_R32G32_SFLOAT}, {1, 8, VK_FORMAT_R32G32_SFLOAT}, {2, 16, VK_FORMAT_R8G8B8A8_UNORM}}};
}
// Two vec2 values, 8 + 8 = 16 bytes.
Vertex_Binding text_vertex() {
    return {VK_VERTEX_INPUT_RATE_VERTEX, 16, {{0, 0, VK_FORMAT_R32G32_SFLOAT}, {1, 8, VK_FORMAT_R32G32_SFLOAT}}};
}

// Vertex stage first, fragment second; the upscale pipeline relies on this order when it replaces
// element 1.
std::vector<Shader_Stage> stages_of(const std::string& stem) {
    return {{"shaders/" + stem + ".vertex", VK_SHADER_STAGE_VERTEX_BIT}, {"shaders/" + stem + ".fragment", VK_SHADER_STAGE_FRAGMENT_BIT}};
}

// Every pipeline built here gets these states, so viewport, scissor, depth compare, depth write
// and topology must be set while recording; the static values create_pipeline gives for them are
// ignored by Vulkan.
const std::vector<VkDynamicState> DYNAMIC_STATES = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_DEPTH_COMPARE_OP_EXT,
                                                    VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE_EXT, VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY_EXT};

}  // namespace

// Checks the handle's kind before the lookup, so a handle of another asset kind gives null instead
// of being read as a pipeline slot.
Pipeline* get_pipeline(Generic_Asset handle) {
    if (handle.type != Asset_Type::Pipeline) return nullptr;
    return get_asset(&pipeline_storage, handle);
}

Pipeline* find_pipeline(std::string_view name) { return get_pipeline(find_asset(name)); }

// VK_NULL_HANDLE when the name is registered for another kind of asset or its slot lookup gives
// null.
VkDescriptorSetLayout find_descriptor_set_layout(std::string_view name) {
    Generic_Asset handle = find_asset(name);
    if (handle.type != Asset_Type::Descriptor_Set_Layout) return VK_NULL_HANDLE;
    VkDescriptorSetLayout* layout = get_asset(&descriptor_set_layout_storage, handle);
    return layout ? *layout : VK_NULL_HANDLE;
}

VkResult load_shader_module(Vulkan_Context* vk, std::string_view name, VkShaderModule* module) {
    *module = VK_NULL_HANDLE;
    bool found = false;
    std::string_view bytes = find_packed_file(name, &found);
    if (!found) {
        log_error("Could not load shader module %.", name);
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    // Packed files have no alignment; SPIR-V wants whole 4-byte words.
    std::vector<u32> words((bytes.size() + 3) / 4, 0);
    // The zero-filled u32 vector gives word-aligned storage; e.g. a 10-byte file becomes 3 words
    // whose last 2 bytes stay zero.
    std::memcpy(words.data(), bytes.data(), bytes.size());
    VkShaderModuleCreateInfo info = {VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // codeSize is the byte count of the file, not the size of the padded vector.
    info.codeSize = bytes.size();
    info.pCode = words.data();
    return vkd.vkCreateShaderModule(vk->device, &info, &vk->vk_allocator, module);
}

// The layout is made first and is made even when a shader is missing, so a result can have a
// layout but no pipeline; the returned Pipeline also records the set count and push ranges it was
// built from. Every create-info struct below is a local whose address goes into info, so all must
// stay alive until vkCreateGraphicsPipelines returns.
Pipeline create_pipeline(Vulkan_Context* vk, const Pipeline_Description& d) {
    Pipeline result;
    result.set_layout_count = u32(d.set_layouts.size());
    result.push_constant_ranges = d.push_constant_ranges;

    VkPipelineLayoutCreateInfo layout_info = {VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layout_info.setLayoutCount = u32(d.set_layouts.size());
    layout_info.pSetLayouts = d.set_layouts.data();
    layout_info.pushConstantRangeCount = u32(d.push_constant_ranges.size());
    layout_info.pPushConstantRanges = d.push_constant_ranges.data();
    vkd.vkCreatePipelineLayout(vk->device, &layout_info, &vk->vk_allocator, &result.layout);

    std::vector<VkPipelineShaderStageCreateInfo> stages;
    std::vector<VkShaderModule> modules;
    // Fragment shaders see this as specialization constant 0: a 4-byte VkBool32 read from offset 0
    // of tone_map_here.
    const VkBool32 tone_map_here = d.draws_into_window ? VK_TRUE : VK_FALSE;
    const VkSpecializationMapEntry tone_map_entry = {0, 0, sizeof tone_map_here};
    const VkSpecializationInfo fragment_constants = {1, &tone_map_entry, sizeof tone_map_here, &tone_map_here};
    // A failed stage is skipped but remembered here, so the pipeline is never created from a
    // partial stage list.
    bool all_modules = true;
    for (const Shader_Stage& stage : d.stages) {
        VkShaderModule module = VK_NULL_HANDLE;
        if (load_shader_module(vk, stage.resource_path, &module) != VK_SUCCESS || !module) {
            all_modules = false;
            continue;
        }
        modules.push_back(module);
        VkPipelineShaderStageCreateInfo info = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
        info.stage = stage.stage;
        info.module = module;
        info.pName = "main";
        // Only the fragment stage of a window-drawing pipeline gets the constant; all other
        // shaders keep their compiled default.
        if (stage.stage == VK_SHADER_STAGE_FRAGMENT_BIT && d.draws_into_window) info.pSpecializationInfo = &fragment_constants;
        stages.push_back(info);
    }

    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    // Binding numbers are positions in vertex_bindings, and each attribute is tied to the binding
    // it was listed under; no bindings gives empty vertex input.
    for (u32 b = 0; b < d.vertex_bindings.size(); b += 1) {
        const Vertex_Binding& vb = d.vertex_bindings[b];
        bindings.push_back({b, vb.stride, VkVertexInputRate(vb.input_rate)});
        for (const Vertex_Attribute& a : vb.attributes) attributes.push_back({a.location, b, a.format, a.offset});
    }
    VkPipelineVertexInputStateCreateInfo vertex_input = {VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vertex_input.vertexBindingDescriptionCount = u32(bindings.size());
    vertex_input.pVertexBindingDescriptions = bindings.data();
    vertex_input.vertexAttributeDescriptionCount = u32(attributes.size());
    vertex_input.pVertexAttributeDescriptions = attributes.data();

    VkPipelineInputAssemblyStateCreateInfo input_assembly = {VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    input_assembly.topology = d.topology;

    VkPipelineViewportStateCreateInfo viewport = {VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // Counts only; the rectangles themselves are dynamic state.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    VkPipelineRasterizationStateCreateInfo raster = {VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.polygonMode = d.polygon_mode;
    raster.cullMode = d.cull_mode;
    // Counter-clockwise triangles are front faces, which decides what BACK_BIT and FRONT_BIT
    // remove.
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;

    VkPipelineMultisampleStateCreateInfo multisample = {VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = d.samples;

    VkPipelineDepthStencilStateCreateInfo depth = {VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    // Depth testing is always on; the compare op and write enable set here are replaced by the
    // dynamic state values at draw time.
    depth.depthTestEnable = VK_TRUE;
    depth.depthWriteEnable = VK_TRUE;
    depth.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;

    VkPipelineColorBlendAttachmentState blend = {};
    // The factors below give src * a + dst * (1 - a) colour blending and are filled in every time;
    // blendEnable alone decides whether they apply.
    blend.blendEnable = d.blend ? VK_TRUE : VK_FALSE;
    blend.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
    blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend.colorBlendOp = VK_BLEND_OP_ADD;
    blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
    blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend.alphaBlendOp = d.draws_into_window ? VK_BLEND_OP_ADD : VK_BLEND_OP_SUBTRACT;
    blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendStateCreateInfo color_blend = {VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    // Zero for the shadow pass, so the single blend state is then not read.
    color_blend.attachmentCount = d.color_attachment_count;
    color_blend.pAttachments = &blend;
    for (f32& constant : color_blend.blendConstants) constant = 1.0f;

    VkPipelineDynamicStateCreateInfo dynamic = {VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = u32(d.dynamic_states.size());
    dynamic.pDynamicStates = d.dynamic_states.data();

    VkGraphicsPipelineCreateInfo info = {VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    info.stageCount = u32(stages.size());
    info.pStages = stages.data();
    info.pVertexInputState = &vertex_input;
    info.pInputAssemblyState = &input_assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &color_blend;
    info.pDynamicState = &dynamic;
    info.layout = result.layout;
    info.renderPass = d.render_pass;
    info.subpass = 0;
    // With a shader missing the pipeline cannot be made; it stays null and draws with it are skipped.
    if (all_modules) vkd.vkCreateGraphicsPipelines(vk->device, VK_NULL_HANDLE, 1, &info, &vk->vk_allocator, &result.pipeline);
    // Modules are needed only while the pipeline is created, so each one loaded is destroyed
    // whether or not creation took place.
    for (VkShaderModule module : modules) vkd.vkDestroyShaderModule(vk->device, module, &vk->vk_allocator);
    return result;
}

// Order matters: the sampler exists before the composition set is written, and the layouts exist
// before any description lists them.
void create_pipelines(Vulkan_Context* vk, Render_Context* render) {
    VkSamplerCreateInfo sampler = {VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    sampler.magFilter = VK_FILTER_LINEAR;
    sampler.minFilter = VK_FILTER_LINEAR;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    sampler.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    sampler.addressModeV = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    // Clamped to the device limit and enabled only above 1: a setting of 16 on a device limit of 8
    // gives 8 with anisotropy on, while a setting of 1 leaves it off.
    sampler.maxAnisotropy = std::min(vk->graphics.max_anisotropy, vk->physical_device_props.limits.maxSamplerAnisotropy);
    sampler.anisotropyEnable = sampler.maxAnisotropy > 1 ? VK_TRUE : VK_FALSE;
    sampler.minLod = 0.0f;
    sampler.maxLod = vk->physical_device_props.limits.maxSamplerLodBias;
    vkd.vkCreateSampler(vk->device, &sampler, &vk->vk_allocator, &default_sampler);

    const VkShaderStageFlags VF = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    const VkShaderStageFlags F = VK_SHADER_STAGE_FRAGMENT_BIT;
    const VkShaderStageFlags V = VK_SHADER_STAGE_VERTEX_BIT;
    VkDescriptorSetLayout image = create_layout(vk, "dsl:image", {binding(0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, F)});
    VkDescriptorSetLayout frame = create_layout(
        vk, "dsl:frame", {binding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, VF), binding(1, VK_DESCRIPTOR_TYPE_SAMPLER, F)});
    VkDescriptorSetLayout object = create_layout(vk, "dsl:object", {binding(0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC, VF)});
    VkDescriptorSetLayout composition =
        create_layout(vk, "dsl:composition", {binding(0, VK_DESCRIPTOR_TYPE_SAMPLER, F), binding(1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, F)});
    // Registered for lookup by name only; the handle is not kept here.
    create_layout(vk, "dsl:instance", {binding(0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, V)});
    VkDescriptorSetLayout particles = create_layout(vk, "dsl:particles", {binding(0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, V)});

    VkDescriptorPool composition_pool = VK_NULL_HANDLE;
    // The composition set is allocated once; only its sampler at binding 0 is written here, and
    // binding 1, the sampled image, is not written in this function.
    if (allocate_lasting_set(vk, composition, &render->composition_descriptor, &composition_pool))
        write_image_descriptor(vk, render->composition_descriptor, 0, VK_DESCRIPTOR_TYPE_SAMPLER, default_sampler, VK_NULL_HANDLE);

    const VkSampleCountFlagBits many = vk->sample_count;
    // Fills the fields every pipeline sets. Colour attachment count and draws_into_window follow
    // from the pass: the shadow pass gets 0 attachments, and only the geometry pass with
    // draw_into_swapchain set draws into the window.
    auto describe = [&](const char* stem, VkRenderPass pass, VkSampleCountFlagBits samples, VkPrimitiveTopology topology, VkCullModeFlags cull,
                        VkPolygonMode polygon, bool blend, std::vector<Vertex_Binding> vertex, std::vector<VkDescriptorSetLayout> sets,
                        std::vector<VkPushConstantRange> push) {
        Pipeline_Description d;
        d.topology = topology;
        d.cull_mode = cull;
        d.stages = stages_of(stem);
        d.vertex_bindings = std::move(vertex);
        d.set_layouts = std::move(sets);
        d.push_constant_ranges = std::move(push);
        d.render_pass = pass;
        d.samples = samples;
        d.polygon_mode = polygon;
        d.blend = blend;
        d.dynamic_states = DYNAMIC_STATES;
        d.color_attachment_count = pass == vk->shadow_render_pass ? 0 : 1;
        d.draws_into_window = pass == vk->geometry_render_pass && vk->graphics.draw_into_swapchain;
        return d;
    };
    const VkPrimitiveTopology triangles = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    const VkPolygonMode fill = VK_POLYGON_MODE_FILL;
    VkRenderPass geometry = vk->geometry_render_pass;

    // Set lists are in set-number order; lit binds frame at sets 0 and 5 and image at 2, 3 and 4,
    // plus a 4-byte push range for both stages.
    register_pipeline("lit", create_pipeline(vk, describe("lit", geometry, many, triangles, VK_CULL_MODE_NONE, fill, true, {mesh_full()},
                                                          {frame, object, image, image, image, frame}, {{VF, 0, 4}})));
    // Two push ranges: 8 bytes at offset 0 for the vertex stage and 20 bytes at offset 32 for the
    // fragment stage.
    register_pipeline("font", create_pipeline(vk, describe("font", geometry, many, triangles, VK_CULL_MODE_BACK_BIT, fill, true, {text_vertex()},
                                                           {frame, image}, {{V, 0, 8}, {F, 32, 20}})));
    register_pipeline("sprite-batch", create_pipeline(vk, describe("sprite-batch", geometry, many, triangles, VK_CULL_MODE_NONE, fill, true,
                                                                   {sprite_vertex()}, {frame, image}, {})));
    // Single-sampled, no vertex attributes, no blending, and not the geometry pass, so describe
    // gives it draws_into_window false.
    register_pipeline("composition", create_pipeline(vk, describe("composition", vk->composition_render_pass, VK_SAMPLE_COUNT_1_BIT, triangles,
                                                                  VK_CULL_MODE_NONE, fill, false, {}, {composition}, {})));
    if (vk->graphics.render_scale < 1) {
        // The scaled scene stretched over the geometry target: the composition's
        // full-screen quad with a plain filtered copy.
        Pipeline_Description upscale = describe("composition", geometry, many, triangles, VK_CULL_MODE_NONE, fill, false, {}, {composition}, {});
        // Index 1 is the fragment stage from stages_of; the vertex stage stays the composition
        // one.
        upscale.stages[1].resource_path = "shaders/upscale.fragment";
        // The scene it stretches has the curve already; it does not blend.
        upscale.draws_into_window = false;
        register_pipeline("upscale", create_pipeline(vk, upscale));
    }
    // Culls front faces and reads no vertex attributes; the particles layout at set 3 is a
    // vertex-stage storage buffer.
    register_pipeline("particles", create_pipeline(vk, describe("particles", geometry, many, triangles, VK_CULL_MODE_FRONT_BIT, fill, true, {},
                                                                {frame, object, image, particles}, {})));
    // Line-list topology with no vertex attributes and only the frame set.
    register_pipeline("grid", create_pipeline(vk, describe("grid", geometry, many, VK_PRIMITIVE_TOPOLOGY_LINE_LIST, VK_CULL_MODE_NONE, fill,
                                                           true, {}, {frame}, {})));
    register_pipeline("gizmo", create_pipeline(vk, describe("gizmo", geometry, many, triangles, VK_CULL_MODE_BACK_BIT, fill, true,
                                                            {mesh_position_only()}, {frame}, {{VF, 0, 80}})));
    // Uses the "unlit_color" shaders drawn as wireframe through VK_POLYGON_MODE_LINE, with 16
    // bytes of fragment push constants.
    register_pipeline("unlit_color_line", create_pipeline(vk, describe("unlit_color", geometry, many, triangles, VK_CULL_MODE_NONE,
                                                                       VK_POLYGON_MODE_LINE, true, {mesh_position_only()}, {frame, object},
                                                                       {{F, 0, 16}})));
    register_pipeline("graybox", create_pipeline(vk, describe("graybox", geometry, many, triangles, VK_CULL_MODE_BACK_BIT, fill, false,
                                                              {mesh_graybox()}, {frame, object, image, image, frame}, {})));
    // Depth-only and single-sampled in the shadow pass: zero colour attachments, so its blend
    // state is not read.
    register_pipeline("shadows", create_pipeline(vk, describe("shadows", vk->shadow_render_pass, VK_SAMPLE_COUNT_1_BIT, triangles,
                                                              VK_CULL_MODE_NONE, fill, false, {mesh_position_only()}, {frame, object}, {})));
}

// Must follow create_pipelines: before that the "dsl:frame" lookup gives VK_NULL_HANDLE. Fields
// not set keep their defaults: no blending, fill mode, one colour attachment and draws_into_window
// false.
void create_picking_pipeline(Vulkan_Context* vk, VkRenderPass picking_render_pass) {
    Pipeline_Description d;
    d.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    d.cull_mode = VK_CULL_MODE_BACK_BIT;
    d.stages = stages_of("picking");
    d.vertex_bindings = {mesh_position_only()};
    d.set_layouts = {find_descriptor_set_layout("dsl:frame")};
    d.push_constant_ranges = {{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 72}};
    d.render_pass = picking_render_pass;
    d.samples = VK_SAMPLE_COUNT_1_BIT;
    d.dynamic_states = DYNAMIC_STATES;
    register_pipeline("picking", create_pipeline(vk, d));
}
