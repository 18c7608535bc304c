/*
 * Collects the frame's draw commands: each schedule_* function appends one command to the current
 * layer of a camera, which is the world camera unless one is passed in. submit_entities walks
 * every occupied world slot and schedules meshes, brushes or particles for the entity kinds it
 * knows, interpolating positions by alpha between ticks. clear_render_commands empties every layer
 * of the three cameras between frames, while the layer vectors keep their storage.
 */
#include "render/render_commands.h"

#include "assets/asset_registry.h"
#include "assets/default_assets.h"
#include "core/temporary_storage.h"
#include "entity/world.h"
#include "core/tick.h"
#include "render/camera_math.h"

Render_Commands render_commands;

namespace {

// Looked up on first use and then cached; while the lookup still gives a None type it is retried
// on the next call, so calls made before the lit pipeline is registered do not pin an empty
// handle.
Generic_Asset lit_pipeline() {
    static Generic_Asset lit;
    if (lit.type == Asset_Type::None) lit = find_asset("pipeline:lit");
    return lit;
}

// Translation times rotation, with no scale.
Matrix4 placement(const Transform& t) { return matrix_translation(t.position) * matrix_rotation(t.rotation); }

}  // namespace

// clear_render_commands does not reset the flag, so once set it stays set.
void set_world_camera(const Matrix4& view, const Matrix4& projection) {
    render_commands.camera_world.view_matrix = view;
    render_commands.camera_world.projection_matrix = projection;
    render_commands.world_camera_from_game = true;
}

// Layers are made on demand: with one layer and index 2 the vector grows to 3, and the new layers
// start empty. A later resize of the same camera's layers can move them, invalidating the returned
// pointer.
Render_Layer* current_layer(Camera* camera) {
    u8 index = render_commands.current_render_layer;
    if (camera->layers.size() <= index) camera->layers.resize(size_t(index) + 1);
    return &camera->layers[index];
}

void clear_render_commands() {
    for (Camera* camera : render_commands.all_cameras)
        for (Render_Layer& layer : camera->layers) {
            layer.render_meshes.clear();
            layer.render_meshes_instanced.clear();
            layer.render_brushes.clear();
            layer.render_sprites.clear();
            layer.render_sprite_batches.clear();
            layer.render_shaped_texts.clear();
            layer.render_particles.clear();
        }
    // Later commands go to layer 0 until current_render_layer is changed.
    render_commands.current_render_layer = 0;
}

void schedule_mesh(Camera* camera, const Matrix4& transform, Generic_Asset mesh, Generic_Asset texture, Color color, bool only_shadow) {
    Render_Mesh command;
    command.color = color;
    command.transform = transform;
    command.mesh = mesh;
    command.texture = texture;
    // Every mesh scheduled here uses the lit pipeline and its given colour.
    command.pipeline = lit_pipeline();
    command.only_shadow = only_shadow;
    current_layer(camera)->render_meshes.push_back(command);
}

// Always goes to the world camera; colour stays at its default white and the texture empty.
void schedule_mesh_material(const Matrix4& transform, Generic_Asset mesh, Generic_Asset material, bool transparent, bool only_shadow) {
    Render_Mesh command;
    command.transform = transform;
    command.mesh = mesh;
    command.material = material;
    command.pipeline = lit_pipeline();
    command.transparent = transparent;
    command.only_shadow = only_shadow;
    current_layer(&render_commands.camera_world)->render_meshes.push_back(command);
}

// No texture or material, and the caller's pipeline is stored as given instead of the lit one.
void schedule_mesh_pipeline(const Matrix4& transform, Generic_Asset mesh, Generic_Asset pipeline) {
    Render_Mesh command;
    command.transform = transform;
    command.mesh = mesh;
    command.pipeline = pipeline;
    current_layer(&render_commands.camera_world)->render_meshes.push_back(command);
}

void schedule_brush(const Matrix4& transform, Entity_Reference<Brush_Entity> brush, Generic_Asset pipeline) {
    current_layer(&render_commands.camera_world)->render_brushes.push_back({transform, brush, pipeline, 0});
}

void schedule_mesh_instanced(std::vector<Matrix4> instances, Generic_Asset mesh, Generic_Asset texture) {
    current_layer(&render_commands.camera_world)->render_meshes_instanced.push_back({std::move(instances), mesh, texture, 0});
}

void schedule_particles(const Matrix4& transform, Array_View<Particle> particles, Generic_Asset texture) {
    current_layer(&render_commands.camera_world)->render_particles.push_back({transform, particles, texture, 0, 0});
}

void schedule_shaped_text(Camera* camera, const GPU_Shaped_Text& text, Vector2 position, Color color) {
    current_layer(camera)->render_shaped_texts.push_back({text, color, position, 0});
}

void schedule_sprite_batch(Camera* camera, Sprite_Batch* batch) { current_layer(camera)->render_sprite_batches.push_back({batch}); }

void submit_entities(f32 alpha) {
    // The slot's position is the entity id, used below to build the brush's reference together
    // with the slot's generation.
    for (u64 id = 0; id < world.slots.size(); id += 1) {
        Slot& slot = world.slots[id];
        if (!slot.occupied) continue;
        const Type_Descriptor* type = slot.data.type;
        if (type == &TYPE_Brush_Entity) {
            const Transform* t = get_entity(slot.data.data.brush.transform);
            // Brushes are scheduled with an empty pipeline handle.
            if (t) schedule_brush(placement(*t), Entity_Reference<Brush_Entity>{&TYPE_Brush_Entity, id, slot.gen}, {});
        } else if (type == &TYPE_Mesh_Entity) {
            const Mesh_Entity& mesh = slot.data.data.mesh;
            const Transform* t = get_entity(mesh.transform);
            // An entity whose transform no longer resolves is skipped for this frame.
            if (!t) continue;
            Matrix4 transform = matrix_translation(t->position) * matrix_translation(mesh.local_position) * matrix_rotation(t->rotation) *
                                matrix_rotation(quaternion_from_euler(mesh.local_rotation));
            schedule_mesh_material(transform, mesh.mesh, mesh.material, mesh.transparent, false);
        } else if (type == &TYPE_Player_Ride) {
            const Transform* t = get_entity(slot.data.data.player_ride.transform);
            if (t) schedule_mesh_material(placement(*t), default_assets.blockout_sledge, {}, false, false);
        } else if (type == &TYPE_Player_1st_Person) {
            const Player_1st_Person& player = slot.data.data.player_1st_person;
            const Transform* t = get_entity(player.transform);
            if (!t) continue;
            const Player_Interpolation_Frame& from = player.interpolation_frame;
            // alpha runs from the position saved in the interpolation frame (0) to the current
            // transform (1); drawn_offset is added afterwards.
            Vector3 at = lerp(from.position, t->position, alpha) + player.drawn_offset;
            // The own body only casts its shadow.
            schedule_mesh_material(matrix_translation(at) * matrix_rotation(t->rotation), default_assets.player, {}, false,
                                   player.is_controlled_by_this_instance);
            // The snowball in hand is drawn only once more than 15 ticks have passed since the
            // last throw.
            if (current_tick - player.last_throw_tick > 15) {
                // Horizontal vector at 90 degrees to the facing direction: for direction (0, 0, 1)
                // it is (-1, 0, 0).
                Vector3 right{-player.direction.z, 0, player.direction.x};
                // 1.5 up, 0.25 along right and 0.2 along the interpolated facing direction from
                // the drawn body position.
                Vector3 hand = at + Vector3{0, 1.5f, 0} + right * 0.25f + lerp(from.direction, player.direction, alpha) * 0.2f;
                schedule_mesh_material(matrix_translation(hand), default_assets.snowball, {}, false, false);
            }
        } else if (type == &TYPE_Snow_Ball) {
            const Snow_Ball& ball = slot.data.data.snow_ball;
            const Transform* t = get_entity(ball.transform);
            if (!t) continue;
            Vector3 at = lerp(ball.last_position, t->position, alpha);
            // Drawn at 1.2 times its mesh size.
            Matrix4 transform = matrix_translation(at) * matrix_rotation(t->rotation) * matrix_scale({1.2f, 1.2f, 1.2f});
            schedule_mesh_material(transform, ball.mesh, {}, false, false);
        } else if (type == &TYPE_Particle_Emitter) {
            const Particle_Emitter& emitter = slot.data.data.particle_emitter;
            const Transform* t = get_entity(emitter.transform);
            if (!t || emitter.state.particles.count == 0) continue;
            // Particles move once a tick; drawn between their last two ticks like players.
            Array_View<Particle> drawn = temporary_copy(emitter.state.particles.data, emitter.state.particles.count);
            Vector3 pull = rotate(t->rotation, PARTICLE_PULL);
            for (Particle& particle : drawn) particle = particle_between_ticks(particle, pull, TICK_SECONDS, alpha);
            schedule_particles(placement(*t), drawn, default_assets.particle);
        }
    }
}
