#pragma once
// The editor's state kept between runs in "editor_state.txt".
#include <string>

#include "core/array.h"
#include "core/math.h"
#include "entity/type_descriptor.h"

struct Editor_Persisted_State {
    f32 camera_pitch = 35;
    f32 camera_yaw = 40;
    Vector3 camera_position{-10, 10, -10};
    Vector3 camera_position_target{-10, 10, -10};
    Vector3 camera_position_velocity{0, 0, 0};
    f32 camera_fov = 85;
    f32 camera_multiplier = 1;
    std::string loaded_level = "testing";
    u64 primary_selected_entity = 0;
    f32 grid_step = 0.25f;  // snap size in metres; files from before it read as 0.25
    Array<u64> selected_entities;  // not written to the file
};

extern const Type_Descriptor TYPE_Editor_Persisted_State;
extern Editor_Persisted_State editor_state;

// Fields absent from the text keep their current values.
void parse_editor_state(std::string_view text, Editor_Persisted_State* state);
std::string editor_state_text(const Editor_Persisted_State& state);
// Reads "editor_state.txt" from the working directory if it exists.
bool read_editor_state_file(const std::string& path, Editor_Persisted_State* state);
bool write_editor_state_file(const std::string& path, const Editor_Persisted_State& state);
