/*
 * Turns mouse and keyboard input into the editor camera's yaw, pitch and flying motion, and builds
 * the view and projection matrices and the mouse ray from the persisted camera state. The
 * orientation is a turn by yaw about world Y followed by pitch about X, and forward is camera +Z
 * under that turn. camera_look_and_movement changes the angles that update_editor_camera then
 * reads to turn the motion into world space. The motion moves only camera_position_target, and
 * camera_position springs after it, so the view trails the keys a little.
 */
#include "editor/editor_camera.h"

#include "core/spring.h"
#include "render/camera_math.h"

namespace {
bool held(const Keyboard& keyboard, u32 key) { return (keyboard.key[key] & Pressed) != 0; }
}  // namespace

void apply_mouse_wheel(Editor_Persisted_State* state, const std::vector<Input_Event>& events) {
    for (const Input_Event& event : events) {
        if (event.type != Input_Event_Type::Mouse_Wheel) continue;
        state->camera_multiplier += 0.1f * event.mouse_wheel.y;
        // Each notch changes the factor by 0.1 times the wheel amount; a result of zero or below
        // becomes 0.01, for example 0.05 minus one notch gives 0.01 rather than -0.05.
        if (state->camera_multiplier <= 0) state->camera_multiplier = 0.01f;
    }
}

Camera_Motion camera_look_and_movement(Editor_Persisted_State* state, const Keyboard& keyboard, Vector2 mouse_delta) {
    // The mouse delta is scaled by 500 before it changes the angles; moving right lowers the yaw
    // and moving down raises the pitch.
    state->camera_yaw -= mouse_delta.x * 500;
    state->camera_pitch += mouse_delta.y * 500;
    Camera_Motion motion;
    f32 forward = held(keyboard, 'W') ? 1 : 0;
    // When both keys of a pair are held, the second one checked wins: S over W, Q over E, D over
    // A.
    if (held(keyboard, 'S')) forward = -1;
    f32 up = held(keyboard, 'E') ? 1 : 0;
    if (held(keyboard, 'Q')) up = -1;
    f32 side = held(keyboard, 'A') ? 1 : 0;
    if (held(keyboard, 'D')) side = -1;
    motion.movement = {side, up, forward};
    motion.speed_factor = held(keyboard, Key_Shift) ? 2 : 1;
    return motion;
}

Quaternion editor_camera_orientation(const Editor_Persisted_State& state) {
    return quaternion_from_axis_angle({0, 1, 0}, state.camera_yaw) * quaternion_from_axis_angle({1, 0, 0}, state.camera_pitch);
}

Vector3 editor_camera_forward(const Editor_Persisted_State& state) { return rotate(editor_camera_orientation(state), {0, 0, 1}); }

void update_editor_camera(Editor_Persisted_State* state, Camera_Motion motion, f32 dt) {
    Quaternion q = editor_camera_orientation(*state);
    // Speed is multiplier times speed factor times 10 units per second; with the multiplier at 1
    // and Shift held the target moves 20 units per second.
    state->camera_position_target += rotate(q, motion.movement) * (state->camera_multiplier * motion.speed_factor * 10 * dt);
    // Only the spring moves the real position, pulling it toward the target with the constant 20,
    // so the camera keeps gliding briefly after the keys are released.
    spring_update(&state->camera_position, &state->camera_position_velocity, state->camera_position_target, 20, dt);
}

Matrix4 editor_view_matrix(const Editor_Persisted_State& state) {
    return look_at(state.camera_position, state.camera_position + editor_camera_forward(state), {0, 1, 0});
}

Matrix4 editor_projection_matrix(const Editor_Persisted_State& state, f32 aspect) { return perspective(state.camera_fov, aspect, 0.1f, 150.0f); }

Ray camera_ray(const Matrix4& view, const Matrix4& projection, Vector2 ndc) {
    // From the eye rather than the near plane: a gizmo closer than the plane is still hit.
    Ray ray = unproject_ray(view, projection, ndc);
    Matrix4 inverse_view = matrix_inverse(view);
    // The inverse of the view matrix is the camera's world transform, so its translation column is
    // the eye position.
    ray.origin = {inverse_view._14, inverse_view._24, inverse_view._34};
    return ray;
}

Vector2 pixels_to_ndc(Vector2 pixels, f32 width, f32 height) {
    // Y is flipped because pixels grow downward: in an 800 by 600 area, pixel (400, 0) gives (0,
    // 1) and pixel (0, 600) gives (-1, -1).
    return {pixels.x / width * 2 - 1, (1 - pixels.y / height) * 2 - 1};
}
