// Brush ownership: copies own their planes and colours; freeing lets go of the
// cache and hands the GPU mesh to the renderer.
#include <cstdlib>

#include "editor/brush.h"

void (*release_brush_mesh)(Mesh* mesh) = nullptr;

void brush_free_cache(Brush_Cache* cache) {
    array_free(&cache->vertices);
    array_free(&cache->indices);
    for (Array_View<u32>& list : cache->plane_vertices) std::free(list.data);
    array_free(&cache->plane_vertices);
    array_free(&cache->temp_vertex_buffer);
    array_free(&cache->temp_index_buffer);
    if (release_brush_mesh && (cache->mesh.vertex_buffer.handle || cache->mesh.index_buffer.handle)) release_brush_mesh(&cache->mesh);
    cache->mesh = {};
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
