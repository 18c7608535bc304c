#pragma once
// The editor's free camera: mouse look and flying while the right button is held,
// a spring that smooths the position, and the camera's matrices and mouse ray.
#include <vector>

#include "editor/editor_state.h"
#include "game/input.h"

// Side (+ is the camera's left), up and forward in camera space, and the speed factor.
struct Camera_Motion {
    Vector3 movement;
    f32 speed_factor = 1;
};

// Each wheel notch adds 0.1 to the flying speed factor; it never drops to 0 or below.
void apply_mouse_wheel(Editor_Persisted_State* state, const std::vector<Input_Event>& events);
// Turns the camera by the mouse motion and reads W, S, A, D, E, Q and Shift.
Camera_Motion camera_look_and_movement(Editor_Persisted_State* state, const Keyboard& keyboard, Vector2 mouse_delta);
// Moves the target by the motion and lets the position follow it.
void update_editor_camera(Editor_Persisted_State* state, Camera_Motion motion, f32 dt);

Quaternion editor_camera_orientation(const Editor_Persisted_State& state);
Vector3 editor_camera_forward(const Editor_Persisted_State& state);
Matrix4 editor_view_matrix(const Editor_Persisted_State& state);
Matrix4 editor_projection_matrix(const Editor_Persisted_State& state, f32 aspect);
// The ray from the camera through a point given in normalised device coordinates.
Ray camera_ray(const Matrix4& view, const Matrix4& projection, Vector2 ndc);
// Pixels (origin top left) to normalised device coordinates.
Vector2 pixels_to_ndc(Vector2 pixels, f32 width, f32 height);
