/*
 * These tests check the entity text format, which read_entities turns into slots and
 * write_entity_text turns back into text. A header line "id|generation" picks the slot and its
 * generation, a TYPE line names the record type, and "name = value" lines fill members, with
 * defaults for members not named. Bad lines are logged and skipped, while bad headers or types
 * skip the whole file. The tests also cover round trips, byte for byte, for mesh, player and brush
 * entities, reading files cut short, and the editor state's key-value text.
 */
#include <gtest/gtest.h>

#include "assets/asset_registry.h"
#include "editor/editor_state.h"
#include "assets/entity_text.h"
#include "entity/world.h"
#include "test_support.h"

namespace {

// The text is the only file read, and the returned slots are indexed by the id in its header.
std::vector<Slot> read_one(std::string_view name, std::string_view text) {
    return read_entities({Serialized_Entity{std::string(name), text}});
}

template <typename T>
T& data_of(Slot& slot) {
    return *reinterpret_cast<T*>(&slot.data.data);
}

// This text matches what the writer emits, so reading and writing it back must give the same
// bytes. Its header puts it in slot 14 with generation 0, and its material names an asset that is
// not registered.
const char* const MESH_FILE =
    "14|0\n"
    "TYPE(Mesh_Entity)\n"
    "transform = E(15,0)\n"
    "local_position = 0 0 0\n"
    "local_rotation = 0 0 0\n"
    "mesh = A(meshes/bus_stop.glb)\n"
    "material = A(missing)\n"
    "transparent = \n"
    "color = 0 0 0\n";

}  // namespace

TEST(Entity_Text, HeaderAndFieldsWithDefaultsForUnnamedMembers) {
    auto slots = read_one("levels/x/7_2.txt", "7|2\nTYPE(Transform)\nposition = 1 2 3\n");
    // Id 7 grows the slots to 8, leaving 0 to 6 unoccupied, and the rotation, which is not named,
    // gets the identity.
    ASSERT_EQ(slots.size(), 8u);
    EXPECT_TRUE(slots[7].occupied);
    EXPECT_EQ(slots[7].gen, 2u);
    EXPECT_EQ(slots[7].data.type, &TYPE_Transform);
    EXPECT_EQ(data_of<Transform>(slots[7]).position, (Vector3{1, 2, 3}));
    EXPECT_EQ(data_of<Transform>(slots[7]).rotation, (Quaternion{0, 0, 0, 1}));
    for (int i = 0; i < 7; i += 1) EXPECT_FALSE(slots[i].occupied);
}

TEST(Entity_Text, ValueRules) {
    auto zero_rotation = read_one("a", "0|0\nTYPE(Transform)\nrotation = 0 0 0 0\n");
    // An all-zero quaternion becomes the identity, a unit one such as 0 1 0 0 is kept, and a NaN
    // component also gives the identity.
    EXPECT_EQ(data_of<Transform>(zero_rotation[0]).rotation, (Quaternion{0, 0, 0, 1}));
    auto half_turn = read_one("a", "0|0\nTYPE(Transform)\nrotation = 0 1 0 0\n");
    EXPECT_EQ(data_of<Transform>(half_turn[0]).rotation, (Quaternion{0, 1, 0, 0}));
    auto not_a_number = read_one("a", "0|0\nTYPE(Transform)\nrotation = 0 1 0 nan\n");
    EXPECT_EQ(data_of<Transform>(not_a_number[0]).rotation, (Quaternion{0, 0, 0, 1}));

    auto empty_bool = read_one("a", "0|0\nTYPE(Mesh_Entity)\ntransparent = \n");
    EXPECT_FALSE(data_of<Mesh_Entity>(empty_bool[0]).transparent);
    auto true_bool = read_one("a", "0|0\nTYPE(Mesh_Entity)\ntransparent = true\n");
    EXPECT_TRUE(data_of<Mesh_Entity>(true_bool[0]).transparent);

    // Numbers beyond a member's range are clamped; unreadable numbers store 0.
    auto ball = read_one("a", "0|0\nTYPE(Snow_Ball)\nthrown_by_player_id = 70000\nsnowball_id = x\nlast_position = 1 abc 3\n");
    // 70000 clamps to 65535, an unreadable id stores 0, and a vector with one bad component still
    // keeps its readable x.
    EXPECT_EQ(data_of<Snow_Ball>(ball[0]).thrown_by_player_id, 65535);
    EXPECT_EQ(data_of<Snow_Ball>(ball[0]).snowball_id, 0u);
    EXPECT_EQ(data_of<Snow_Ball>(ball[0]).last_position.x, 1.0f);
}

TEST(Entity_Text, BadLinesAreLoggedAndSkipped) {
    Log_Recorder log;
    auto slots = read_one("a", "0|0\nTYPE(Transform)\nspeed = 4\nposition = 1 2 3\n");
    EXPECT_TRUE(log.contains("   -> skipping field \"speed\" because is not present in the struct!"));
    // An unknown field is skipped and the lines after it are still read.
    EXPECT_EQ(data_of<Transform>(slots[0]).position, (Vector3{1, 2, 3}));

    auto mesh = read_one("a", "0|0\nTYPE(Mesh_Entity)\ntransform = E(15)\n");
    // E(15) lacks its second number, so the reference stays invalid.
    EXPECT_TRUE(log.contains("   -> could not parse Entity_Reference"));
    EXPECT_EQ(data_of<Mesh_Entity>(mesh[0]).transform.id, INVALID_HANDLE_ID);

    read_one("a", "0|0\nTYPE(Transform)\nposition : 1\n");
    EXPECT_TRUE(log.contains("   -> expected \"=\" as a separating character in field list"));
    // Every message from these bad lines carries the ERROR flag.
    for (const Logged_Message& m : log.messages) EXPECT_EQ(m.flags & ERROR, ERROR) << m.text;
}

TEST(Entity_Text, BadFilesAreSkippedWhole) {
    Log_Recorder log;
    auto slots = read_entities({
        {"levels/t/0_0.txt", "0|0\nTYPE(Transform)\n"},
        {"levels/t/5_0.txt", "5|0\nTYPE(Transform)\n"},
        {"levels/t/9_0.txt", "9|0\nTYPE(Player)\n"},
        {"levels/t/bad.txt", "x|0\nTYPE(Transform)\n"},
        {"levels/t/neg.txt", "-3|0\nTYPE(Transform)\n"},
        {"levels/t/huge.txt", "99999999999|0\nTYPE(Transform)\n"},
        {"levels/t/8_0.txt", "8|0\nKIND(Transform)\n"},
    });
    // Only ids 0 and 5 are read, so there are 6 slots. The unknown type, the non-numeric, negative
    // and overflowing ids, and the file without TYPE neither fill nor add slots.
    ASSERT_EQ(slots.size(), 6u);
    EXPECT_TRUE(slots[0].occupied && slots[5].occupied);
    for (int i = 1; i < 5; i += 1) EXPECT_TRUE(!slots[i].occupied && slots[i].gen == 0);
    EXPECT_TRUE(log.contains(" - unknown entity type \"Player\"!"));
    EXPECT_TRUE(log.contains(" - invalid entity file \"bad\"!"));
    EXPECT_TRUE(log.contains(" - invalid entity file \"neg\"!"));
    EXPECT_TRUE(log.contains(" - invalid entity file \"huge\"!"));
    EXPECT_TRUE(log.contains(" - invalid entity file \"8_0\"!"));
}

TEST(Entity_Text, EntityFileRoundTripsByteForByte) {
    // Registering the name makes A(meshes/bus_stop.glb) resolve to id 0.
    register_asset("meshes/bus_stop.glb", Generic_Asset{Asset_Type::Mesh, 0, 0});
    auto slots = read_one("levels/x/14_0.txt", MESH_FILE);
    const Mesh_Entity& mesh = data_of<Mesh_Entity>(slots[14]);
    EXPECT_EQ(mesh.transform.id, 15u);
    EXPECT_EQ(mesh.transform.type, &TYPE_Transform);
    EXPECT_EQ(mesh.mesh.id, 0u);
    EXPECT_EQ(mesh.material.id, INVALID_HANDLE_ID);
    EXPECT_EQ(write_entity_text(14, slots[14]), MESH_FILE);
    // Once the name is gone from the registry, the writer emits A(missing) for it.
    asset_registry.by_name.erase("meshes/bus_stop.glb");
    EXPECT_NE(write_entity_text(14, slots[14]).find("mesh = A(missing)\n"), std::string::npos);
}

TEST(Entity_Text, PlayerKeepsSavedMembersOnly) {
    Slot slot;
    slot.occupied = true;
    slot.data.type = &TYPE_Player_1st_Person;
    // The defaults are set first, so members left untouched match what a read fills in.
    initialize_record(slot.data.type, &slot.data.data);
    Player_1st_Person& player = data_of<Player_1st_Person>(slot);
    player.direction = {0.5f, 0, -0.25f};
    player.movement = {1, 2, 3};
    player.pitch = -12.5f;
    player.yaw = 270;
    player.velocity = {9, 9, 9};
    player.max_speed = 3;

    std::string text = write_entity_text(3, slot);
    auto back = read_one("p", text);
    const Player_1st_Person& read = data_of<Player_1st_Person>(back[3]);
    EXPECT_EQ(read.direction, player.direction);
    EXPECT_EQ(read.movement, player.movement);
    EXPECT_EQ(read.pitch, -12.5f);
    EXPECT_EQ(read.yaw, 270.0f);
    // velocity and max_speed are not written, so they read back as 0 and the default of 10.
    EXPECT_EQ(read.velocity, (Vector3{0, 0, 0}));
    EXPECT_EQ(read.max_speed, 10.0f);
    EXPECT_EQ(text.find("max_speed"), std::string::npos);
}

TEST(Entity_Text, SlotWithoutTypeIsNotWritten) {
    Log_Recorder log;
    Slot slot;
    slot.occupied = true;
    std::string out;
    // A slot with no type makes the writer return false, write nothing and log an error.
    EXPECT_FALSE(write_entity_text(&out, 0, slot));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(log.contains("Trying to write entity with no type, this is not supported."));
}

TEST(Entity_Text, BrushFieldUsesTheBrushForm) {
    // Each plane is written as P, N and C. Reading marks the brush dirty so it gets rebuilt, and
    // the writer keeps "-0" as it was read.
    auto slots = read_one("b", "2|1\nTYPE(Brush_Entity)\ntransform = E(1,0)\nbrush = P(0 0 0) N(0 1 0) C(1 1 1 1) P(1 2 3) N(-1 -0 -0) C(0.5 0.5 1 1)\n");
    Brush_Entity& entity = data_of<Brush_Entity>(slots[2]);
    ASSERT_EQ(entity.brush.planes.count, 2);
    EXPECT_EQ(entity.brush.colors.count, 2);
    EXPECT_TRUE(entity.brush.is_dirty);
    EXPECT_EQ(write_entity_text(2, slots[2]),
              "2|1\nTYPE(Brush_Entity)\ntransform = E(1,0)\nbrush = P(0 0 0) N(0 1 0) C(1 1 1 1) P(1 2 3) N(-1 -0 -0) C(0.5 0.5 1 1)\n");
    // This frees the brush's arrays held in the slots.
    free_slots(&slots);
}

// Whatever the bytes, the reader stays inside its text (AddressSanitizer checks).
TEST(Entity_Text, FilesCutAtEveryByteReadSafely) {
    Log_Recorder quiet;
    std::string text = std::string(MESH_FILE) + "brush = P(1 2 3) N(0 1 0) C(1 1 1 1)\n";
    // Every prefix is read, from the empty text to the full one.
    for (size_t cut = 0; cut <= text.size(); cut += 1) {
        std::string piece = text.substr(0, cut);  // its own allocation, so reading past it is caught
        auto slots = read_one("cut", piece);
        free_slots(&slots);
    }
}

// The default state writes these ten lines in this order, ending with the grid step of 0.25.
TEST(Record_Text, EditorStateDefaultsWriteTheTenLines) {
    Editor_Persisted_State state;
    EXPECT_EQ(editor_state_text(state),
              "camera_pitch = 35\n"
              "camera_yaw = 40\n"
              "camera_position = -10 10 -10\n"
              "camera_position_target = -10 10 -10\n"
              "camera_position_velocity = 0 0 0\n"
              "camera_fov = 85\n"
              "camera_multiplier = 1\n"
              "loaded_level = testing\n"
              "primary_selected_entity = 0\n"
              "grid_step = 0.25\n");
    Editor_Persisted_State read;
    parse_editor_state("camera_fov = 60\nloaded_level = editor_default\n", &read);
    EXPECT_EQ(read.camera_fov, 60.0f);
    EXPECT_EQ(read.loaded_level, "editor_default");
    EXPECT_EQ(read.camera_yaw, 40.0f);  // absent fields keep their values
}
