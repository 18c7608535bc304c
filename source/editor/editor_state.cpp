/*
 * Describes Editor_Persisted_State to the type-descriptor system, so the generic record text
 * reader and writer can turn it into text and back. The member table names each persisted field
 * with its type; selected_entities carries NOTES_DONT_SERIALIZE so it is never written. The file
 * helpers only wrap the text functions: reading parses into an existing state rather than a fresh
 * one, and writing replaces the whole file.
 */
#include "editor/editor_state.h"

#include "entity/descriptor_macros.h"
#include "assets/entity_text.h"
#include "platform/file_system.h"

Editor_Persisted_State editor_state;

namespace {

// A descriptor for Array<u64> exists only so the selection member has a type in the table.
constinit const Type_Descriptor TYPE_Array_u64_selection{.name = "[..] u64", .kind = Type_Kind::Array, .size = sizeof(Array<u64>), .target = &TYPE_u64};

constexpr Type_Member editor_state_members[] = {
    QM_MEMBER(Editor_Persisted_State, camera_pitch, TYPE_f32),
    QM_MEMBER(Editor_Persisted_State, camera_yaw, TYPE_f32),
    QM_MEMBER(Editor_Persisted_State, camera_position, TYPE_Vector3),
    QM_MEMBER(Editor_Persisted_State, camera_position_target, TYPE_Vector3),
    QM_MEMBER(Editor_Persisted_State, camera_position_velocity, TYPE_Vector3),
    QM_MEMBER(Editor_Persisted_State, camera_fov, TYPE_f32),
    QM_MEMBER(Editor_Persisted_State, camera_multiplier, TYPE_f32),
    QM_MEMBER(Editor_Persisted_State, loaded_level, TYPE_string),
    QM_MEMBER(Editor_Persisted_State, primary_selected_entity, TYPE_u64),
    QM_MEMBER(Editor_Persisted_State, grid_step, TYPE_f32),
    QM_MEMBER_NOTED(Editor_Persisted_State, selected_entities, TYPE_Array_u64_selection, NOTES_DONT_SERIALIZE),
};

// Builds a default record in raw memory with placement new, giving the field defaults from the
// struct.
void construct_editor_state(void* record) { new (record) Editor_Persisted_State{}; }

}  // namespace

constinit const Type_Descriptor TYPE_Editor_Persisted_State{
    .name = "Editor_Persisted_State", .kind = Type_Kind::Struct, .size = sizeof(Editor_Persisted_State),
    .members = editor_state_members, .initializer = construct_editor_state};

void parse_editor_state(std::string_view text, Editor_Persisted_State* state) {
    read_record_text(text, &TYPE_Editor_Persisted_State, state);
}

std::string editor_state_text(const Editor_Persisted_State& state) {
    return write_record_text(&TYPE_Editor_Persisted_State, &state);
}

bool read_editor_state_file(const std::string& path, Editor_Persisted_State* state) {
    std::string text;
    // A missing or unreadable file returns false and leaves the state as it was.
    if (!read_entire_file(path, &text)) return false;
    parse_editor_state(text, state);
    return true;
}

bool write_editor_state_file(const std::string& path, const Editor_Persisted_State& state) {
    // The whole state is rendered to text first, then written in a single replacing call.
    return write_file_replacing(path, editor_state_text(state));
}
