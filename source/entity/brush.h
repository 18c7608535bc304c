#pragma once
// Brushes: convex solids given by inward-facing planes, each with its own colour.
#include <string>
#include <string_view>

#include "core/array.h"
#include "core/asset_handle.h"
#include "core/math.h"
#include "entity/vertex.h"

// Planes one brush may hold. Building a brush costs the square of its plane
// count; past this a brush is refused (logged) and left without geometry.
constexpr s64 MAX_BRUSH_PLANES = 256;

enum class Brush_Mode : u64 { Add = 0, Subtract = 1 };

// Derived from the planes; never stored.
struct Brush_Cache {
    Array<Vector3> vertices;
    Array<u32> indices;
    Array<Array_View<u32>> plane_vertices;
    // The triangles of the last rebuild, what the renderer uploads.
    Array<Vertex> temp_vertex_buffer;
    Array<u32> temp_index_buffer;
    // The GPU mesh: made and owned by the renderer, which uploads the triangles
    // again while `mesh_outdated` is set.
    Asset<Asset_Type::Mesh> mesh;
    bool mesh_outdated = false;
};

struct Brush {
    Array<Plane> planes;
    Array<Color> colors;  // one per plane
    Brush_Cache cache;
    Brush_Mode mode = Brush_Mode::Add;
    AABB aabb;
    bool is_dirty = true;
};

// A brush freed with a GPU mesh hands the mesh back to a list, from any thread;
// the renderer takes them and releases each once no frame in flight draws it.
// Empties that list into `meshes`.
void take_handed_back_brush_meshes(Array<Asset<Asset_Type::Mesh>>* meshes);

// A copy that owns its own planes and colours; its cache is empty and it is dirty.
Brush brush_copy(const Brush& source);
// Releases the planes, colours and cache of a brush and leaves it empty.
void brush_free(Brush* brush);
void brush_free_cache(Brush_Cache* cache);

// Text form: P(position) N(normal) C(colour) per plane, one blank between planes.
void write_brush_text(std::string* builder, const Brush& brush);
void read_brush_text(std::string_view text, Brush* brush);
