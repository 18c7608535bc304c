#pragma once
// The GPU meshes of brushes: uploaded from a brush's rebuilt triangles, kept in
// the mesh storage and released only once no frame in flight draws them.
#include "entity/brush.h"
#include "render/gpu_types.h"

// Uploads the brush's triangles when its mesh is outdated, releasing the old mesh.
// A brush without triangles, or a failed upload, is left without a mesh.
void update_brush_mesh(Brush* brush);
// The brush's mesh when it has one to draw, or null.
const Mesh* brush_mesh(const Brush& brush);
// Releases the meshes that freed brushes handed back.
void release_handed_back_brush_meshes();
