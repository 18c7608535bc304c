#pragma once
// What game and editor code ask to be drawn: commands appended to the layers of
// three cameras between begin_frame and draw_frame.
#include <vector>

#include "core/asset_handle.h"
#include "core/math.h"
#include "entity/entity_types.h"
#include "entity/particle_types.h"
#include "render/draw_requests.h"
#include "render/font.h"
#include "render/gpu_types.h"

struct Sprite_Batch;

struct Render_Mesh {
    Color color{1, 1, 1, 1};
    Matrix4 transform;
    Generic_Asset mesh, texture, material, pipeline;
    bool transparent = false;
    bool only_shadow = false;
    u64 gpu_index = 0;
};

struct Render_Mesh_Instanced {
    std::vector<Matrix4> instances;
    Generic_Asset mesh, texture;
    u64 gpu_index = 0;
};

struct Render_Brush {
    Matrix4 transform;
    Entity_Reference<Brush_Entity> brush;
    Generic_Asset pipeline;
    u64 gpu_index = 0;
};

struct Render_Sprite {
    s64 order = 0;
    Generic_Asset sprite;
    u64 gpu_index = 0;
};

struct Render_Sprite_Batch {
    Sprite_Batch* batch = nullptr;
};

struct Render_Shaped_Text {
    GPU_Shaped_Text gpu_text;
    Color color;
    Vector2 position;
    u64 gpu_index = 0;
};

struct Render_Particles {
    Matrix4 transform;
    Array_View<Particle> particles;
    Generic_Asset texture;
    u64 gpu_object = 0;
    u64 gpu_start = 0;
};

struct Render_Layer {
    std::vector<Render_Mesh> render_meshes;
    std::vector<Render_Mesh_Instanced> render_meshes_instanced;
    std::vector<Render_Brush> render_brushes;
    std::vector<Render_Sprite> render_sprites;
    std::vector<Render_Sprite_Batch> render_sprite_batches;
    std::vector<Render_Shaped_Text> render_shaped_texts;
    std::vector<Render_Particles> render_particles;
};

struct Camera {
    Matrix4 view_matrix;
    Matrix4 projection_matrix;
    std::vector<Render_Layer> layers;  // indexed by layer number
    u64 gpu_index = 0;
};

struct Render_Commands {
    // The program's clock for this frame: seconds since start and since the last frame.
    f32 time_seconds = 0, delta_seconds = 0;
    Camera camera_world, camera_screen, camera_fixed;
    u8 current_render_layer = 0;
    // The game placed the world camera (its player's eyes); otherwise the frame
    // looks through the editor's camera.
    bool world_camera_from_game = false;
    Camera* all_cameras[3] = {&camera_world, &camera_screen, &camera_fixed};
};

extern Render_Commands render_commands;

// The layer of `camera` that new commands go to, grown as needed.
Render_Layer* current_layer(Camera* camera);
// Empties every camera's layers (keeping their storage) and resets the layer index.
void clear_render_commands();

void schedule_mesh(Camera* camera, const Matrix4& transform, Generic_Asset mesh, Generic_Asset texture, Color color, bool only_shadow);
void schedule_mesh_material(const Matrix4& transform, Generic_Asset mesh, Generic_Asset material, bool transparent, bool only_shadow);
void schedule_mesh_pipeline(const Matrix4& transform, Generic_Asset mesh, Generic_Asset pipeline);
void schedule_brush(const Matrix4& transform, Entity_Reference<Brush_Entity> brush, Generic_Asset pipeline);
// One mesh at every placement, in the world camera's current layer.
void schedule_mesh_instanced(std::vector<Matrix4> instances, Generic_Asset mesh, Generic_Asset texture);
void schedule_particles(const Matrix4& transform, Array_View<Particle> particles, Generic_Asset texture);
void schedule_shaped_text(Camera* camera, const GPU_Shaped_Text& text, Vector2 position, Color color);
void schedule_sprite_batch(Camera* camera, Sprite_Batch* batch);
