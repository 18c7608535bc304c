// Brush ownership: copies own their planes and colours; freeing lets go of the
// cache and hands the GPU mesh back to the renderer.
#include <cstdlib>
#include <mutex>

#include "entity/brush.h"

namespace {

// Brushes are freed wherever a world lets go of its entities, on any thread.
std::mutex handed_back_lock;
Array<Asset<Asset_Type::Mesh>> handed_back;

void hand_back_brush_mesh(Asset<Asset_Type::Mesh> mesh) {
    if (mesh.type == Asset_Type::None) return;
    std::lock_guard<std::mutex> lock(handed_back_lock);
    array_add(&handed_back, mesh);
}

}  // namespace

void take_handed_back_brush_meshes(Array<Asset<Asset_Type::Mesh>>* meshes) {
    std::lock_guard<std::mutex> lock(handed_back_lock);
    for (const Asset<Asset_Type::Mesh>& mesh : handed_back) array_add(meshes, mesh);
    handed_back.count = 0;
}

void brush_free_cache(Brush_Cache* cache) {
    array_free(&cache->vertices);
    array_free(&cache->indices);
    for (Array_View<u32>& list : cache->plane_vertices) std::free(list.data);
    array_free(&cache->plane_vertices);
    array_free(&cache->temp_vertex_buffer);
    array_free(&cache->temp_index_buffer);
    hand_back_brush_mesh(cache->mesh);
    cache->mesh = {};
    cache->mesh_outdated = false;
}

void brush_free(Brush* brush) {
    array_free(&brush->planes);
    array_free(&brush->colors);
    brush_free_cache(&brush->cache);
    brush->is_dirty = true;
}

Brush brush_copy(const Brush& source) {
    Brush copy;
    copy.planes = array_copy(source.planes);
    copy.colors = array_copy(source.colors);
    copy.mode = source.mode;
    copy.aabb = source.aabb;
    copy.is_dirty = true;
    return copy;
}
