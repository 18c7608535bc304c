#pragma once
// Meshes on the GPU: device-local vertex and index buffers filled through the
// staging memory, stored and registered under the name they were loaded by.
#include <span>
#include <string_view>

#include "assets/asset_registry.h"
#include "assets/mesh_file.h"
#include "render/gpu_types.h"

struct Vulkan_Context;

extern Asset_Storage_Array<Mesh> mesh_storage;

// Copies the arrays into new `gpu` buffers named "<name>: vertex buffer" and
// "<name>: index buffer". An empty mesh gets no buffers and succeeds.
// Meshes uploaded so far: what was drawn from mesh buffers may have changed when
// it moves (the shadow map is kept while it does not).
extern u64 mesh_uploads;

bool upload_mesh(const CPU_Mesh& mesh, std::string_view name, Mesh* result);
bool upload_mesh_arrays(Vulkan_Context* vk, std::span<const Vertex> vertices, std::span<const u32> indices, std::string_view name,
                        Mesh* result);
