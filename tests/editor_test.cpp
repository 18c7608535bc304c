// The editor's logic without a window: gizmo drags and snapping, group duplicate
// and delete, labels, the camera's wheel, undo and redo, autosave; and picking
// on the device.
#include <gtest/gtest.h>

#include <filesystem>

#include "editor/autosave.h"
#include "editor/drag_guard.h"
#include "editor/face_handles.h"
#include "editor/editor_startup.h"
#include "editor/hand_over.h"
#include "entity/brush_geometry.h"
#include "editor/editor.h"
#include "editor/editor_camera.h"
#include "editor/editor_overlays.h"
#include "editor/editor_state.h"
#include "editor/entity_groups.h"
#include "editor/group_gizmo.h"
#include "editor/group_text.h"
#include "editor/picking.h"
#include "editor/selection_groups.h"
#include "editor/undo.h"
#include "assets/entity_text.h"
#include "editor/level_files.h"
#include "platform/file_system.h"
#include "render/camera_math.h"
#include "render/frame_renderer.h"
#include "render/render_commands.h"
#include "renderer_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

struct Editor_World : testing::Test {
    void SetUp() override {
        replace_world({});
        clear_undo_history();
        editor = Editor{};
        editor_state = Editor_Persisted_State{};
    }
    void TearDown() override {
        clear_undo_history();
        replace_world({});
    }

    Entity_Reference<Brush_Entity> place_box(Vector3 position, Entity_Reference<Transform> shared = {}) {
        auto transform = shared;
        if (!get_entity(transform)) {
            transform = create_entity<Transform>();
            get_entity(transform)->position = position;
        }
        auto entity = create_entity<Brush_Entity>();
        get_entity(entity)->transform = transform;
        get_entity(entity)->brush = make_box_brush(1);
        apply_pending_creations();
        return entity;
    }

    // A frame of the gizmo with the ray from `camera` towards `target`.
    Gizmo_Result gizmo_frame(Generic_Entity_Reference primary, Vector3 camera, Vector3 target, u64 button, bool control = false) {
        Gizmo_Input in;
        in.ray = {camera, normalize(target - camera)};
        in.camera_position = camera;
        in.camera_forward = normalize(target - camera);
        in.left_button = button;
        in.control_held = control;
        return gizmo_update(&editor.gizmo, primary, in, false);
    }

    std::string records_text() {
        std::string text;
        for (u64 id = 0; id < world.slots.size(); id += 1)
            if (world.slots[id].occupied) text += write_entity_text(id, world.slots[id]);
        return text;
    }
};

constexpr u64 PRESS = Pressed | This_Frame, HOLD = Pressed, RELEASE = This_Frame;

}  // namespace

TEST_F(Editor_World, TranslateDragSnapsToTheQuarterGridUnlessControlIsHeld) {
    auto brush = place_box({0.1f, 0, 0});
    Transform* transform = get_entity(get_entity(brush)->transform);
    // Looking straight down from 10 above: s = 0.7, the X arrow spans x 0.1..1.5.
    Vector3 camera{0.1f, 10, 0};
    Gizmo_Result pressed = gizmo_frame(brush, camera, {1.0f, 0, 0}, PRESS);
    EXPECT_TRUE(pressed.using_gizmo && pressed.click_handled && pressed.dragging);
    EXPECT_EQ(editor.gizmo.active_axes, u64(Axis_X));
    EXPECT_EQ(transform->position, (Vector3{0, 0, 0}));  // 0.1 truncates to 0 at once

    struct Case { f32 mouse_x; bool control; f32 expected_x; };
    for (Case c : {Case{1.0f + 0.6f, false, 0.5f}, Case{1.0f + 0.7f, false, 0.75f}, Case{0.7f, false, -0.2f},
                   Case{1.0f + 0.33f, true, 0.43f}}) {
        gizmo_frame(brush, camera, {c.mouse_x, 0, 0.2f}, HOLD, c.control);
        f32 expected = c.control ? c.expected_x : snap_to_grid(c.expected_x);
        EXPECT_NEAR(transform->position.x, expected, 1e-4f) << c.mouse_x;
        EXPECT_EQ(transform->position.y, 0);
        EXPECT_EQ(transform->position.z, 0);
    }
    EXPECT_FALSE(gizmo_frame(brush, camera, {1, 0, 0}, RELEASE).dragging);
    EXPECT_EQ(editor.gizmo.active_axes, 0u);
}

TEST_F(Editor_World, RotationDragSnapsToNineDegreeSteps) {
    auto brush = place_box({0, 0, 0});
    Transform* transform = get_entity(get_entity(brush)->transform);
    editor.gizmo.mode = Gizmo_Mode::Rotate;
    Vector3 camera{0, 10, 0};  // s = 0.7, ring radius 1.4 about Y in the ground plane
    auto ring_at = [](f32 degrees) { return Vector3{1.4f * std::cos(to_radians(degrees)), 0, -1.4f * std::sin(to_radians(degrees))}; };
    struct Case { f32 degrees; bool control; f32 applied; };
    for (Case c : {Case{20, false, 18}, Case{-20, false, -18}, Case{20, true, 20}}) {
        transform->rotation = {};
        ASSERT_TRUE(gizmo_frame(brush, camera, ring_at(0), PRESS).click_handled);
        ASSERT_EQ(editor.gizmo.active_axes, u64(Axis_Y));
        gizmo_frame(brush, camera, ring_at(c.degrees * 0.5f), HOLD, c.control);
        gizmo_frame(brush, camera, ring_at(c.degrees), HOLD, c.control);
        Quaternion expected = quaternion_from_axis_angle({0, 1, 0}, c.applied);
        EXPECT_NEAR(transform->rotation.y, expected.y, 1e-4f) << c.degrees;
        EXPECT_NEAR(transform->rotation.w, expected.w, 1e-4f) << c.degrees;
        gizmo_frame(brush, camera, ring_at(c.degrees), RELEASE);
    }
}

TEST_F(Editor_World, LocalSpaceMovesAlongTheTurnedAxis) {
    auto brush = place_box({0, 0, 0});
    Transform* transform = get_entity(get_entity(brush)->transform);
    transform->rotation = quaternion_from_axis_angle({0, 1, 0}, 90);  // its X axis now points along -Z
    editor.gizmo.space = Gizmo_Space::Local;
    Vector3 camera{0, 10, 0};
    ASSERT_TRUE(gizmo_frame(brush, camera, {0, 0, -0.7f}, PRESS).dragging);
    EXPECT_EQ(editor.gizmo.active_axes, u64(Axis_X));
    gizmo_frame(brush, camera, {0.6f, 0, -2.8f}, HOLD);
    EXPECT_NEAR(transform->position.z, -2.0f, 1e-4f);
    EXPECT_EQ(transform->position.x, 0);
}

TEST_F(Editor_World, NothingSelectedOrNoTransformLeavesTheGizmoOut) {
    auto brush = place_box({0, 0, 0});
    gizmo_frame(brush, {0, 10, 0}, {0.7f, 0, 0}, PRESS);
    gizmo_frame(brush, {0, 10, 0}, {0.7f, 0, 0}, RELEASE);
    // With nothing selected a click where the gizmo stood is not the gizmo's.
    Gizmo_Result empty = gizmo_frame({}, {0, 10, 0}, {0.7f, 0, 0}, PRESS);
    EXPECT_FALSE(empty.using_gizmo || empty.click_handled);
    auto sound = create_entity<Audio_Source_2D>();
    apply_pending_creations();
    EXPECT_TRUE(gizmo_frame(sound, {0, 10, 0}, {0.7f, 0, 0}, PRESS).hidden);
    EXPECT_TRUE(editor.gizmo.flags & Gizmo_Hidden);
}

TEST_F(Editor_World, PullingAFaceGrowsTheBoxAndCameraPlaneIsAppended) {
    auto brush = place_box({0, 0, 0});
    Brush& shape = get_entity(brush)->brush;
    editor.gizmo.mode = Gizmo_Mode::Brush;
    Vector3 camera{5, 0.5f, 0.5f};  // facing the +X face
    EXPECT_TRUE(gizmo_frame(brush, camera, {1, 0.5f, 0.5f}, 0).using_gizmo);  // hovered before the press
    ASSERT_TRUE(gizmo_frame(brush, camera, {1, 0.5f, 0.5f}, PRESS).click_handled);
    ASSERT_EQ(editor.gizmo.dragged_plane, 0);
    // At the face centre's distance (4) the ray is at x = 2.05, which snaps to 2.
    f32 rise = 4 * std::sqrt(1 - 0.7375f * 0.7375f);
    gizmo_frame(brush, camera, {2.05f, 0.5f + rise, 0.5f}, HOLD);
    rebuild_brush(&shape);
    EXPECT_EQ(shape.aabb.max.x, 2.0f);
    EXPECT_EQ(shape.planes[0].position.x, 2.0f);
    gizmo_frame(brush, camera, {2, 0.5f, 0.5f}, RELEASE);

    editor.gizmo.mode = Gizmo_Mode::Brush_Planes;
    Gizmo_Input in;
    in.ray = {camera, {-1, 0, 0}};
    in.camera_position = camera;
    in.camera_forward = {-1, 0, 0};
    in.space_pressed = true;
    gizmo_update(&editor.gizmo, brush, in, false);
    ASSERT_EQ(shape.planes.count, 7);
    EXPECT_EQ(shape.colors.count, 7);
    EXPECT_EQ(shape.planes[6].position, camera);
    EXPECT_TRUE(shape.is_dirty);
}

// A drag that lost its release (F5 in the middle of it, the button let go elsewhere)
// or whose selection changed under it ends with its step; the next entity does not
// take over the old grab. Undo waits for the drag's end instead of cutting into it.
TEST_F(Editor_World, DragEndsWithoutItsButtonOrSelectionAndUndoWaitsForIt) {
    auto first = place_box({0, 0, 0});
    auto second = place_box({5, 0, 0});
    Transform* moved = get_entity(get_entity(first)->transform);
    Transform* other = get_entity(get_entity(second)->transform);
    Vector3 camera{0, 10, 0};
    // What the editor's frame does around the gizmo: the guard first, a drag's records from its press to its end.
    auto frame = [&](Generic_Entity_Reference primary, Vector3 mouse, u64 button) {
        guard_drag(button);
        std::vector<Entity_Record> before;
        if (!editor.drag_recording && button == PRESS) before = capture_entity_records(std::vector<Generic_Entity_Reference>{primary, transform_reference_of(primary)});
        bool dragging = gizmo_frame(primary, camera, mouse, button).dragging;
        if (dragging && !editor.drag_recording) {
            editor.drag_recording = true;
            editor.drag_before = std::move(before);
            return;
        }
        free_entity_records(&before);
        if (editor.drag_recording && !dragging) {
            editor.drag_recording = false;
            record_edit("gizmo drag", std::move(editor.drag_before));
            editor.drag_before.clear();
        }
    };
    struct Case { const char* name; bool lose_button; };
    for (Case c : {Case{"button lost", true}, Case{"selection changed", false}}) {
        drag_guard = {};
        moved->position = {};
        other->position = {5, 0, 0};
        clear_undo_history();
        select_only(first.id);
        frame(first, {1, 0, 0}, PRESS);
        frame(first, {1.8f, 0, 0}, HOLD);
        ASSERT_EQ(moved->position.x, 0.75f) << c.name;
        if (c.lose_button) frame(first, {1.8f, 0, 0}, 0);  // back from play: the button is up, no release was seen
        select_only(second.id);
        frame(second, {2.9f, 0, 0.3f}, HOLD);  // the click that picked it, still held
        EXPECT_FALSE(editor.drag_recording) << c.name;
        ASSERT_EQ(editor.undo_history.steps.size(), 1u) << c.name;
        EXPECT_EQ(editor.undo_history.steps[0].name, "gizmo drag");
        frame(second, {3.9f, 0, 0.3f}, HOLD);
        EXPECT_EQ(other->position, (Vector3{5, 0, 0})) << c.name;
        ASSERT_TRUE(undo_step());
        EXPECT_EQ(moved->position.x, 0.0f) << c.name;
        EXPECT_EQ(other->position, (Vector3{5, 0, 0})) << c.name;
    }

    // Control+Z and Delete in the middle of a drag run once it has ended, in order.
    drag_guard = {};
    clear_undo_history();
    select_only(first.id);
    frame(first, {1, 0, 0}, PRESS);
    frame(first, {1.8f, 0, 0}, HOLD);
    after_drag([] { undo_step(); });
    EXPECT_EQ(moved->position.x, 0.75f);  // still dragging: nothing undone yet
    EXPECT_TRUE(editor.undo_history.steps.empty());
    frame(first, {1.8f, 0, 0}, RELEASE);
    EXPECT_EQ(moved->position.x, 0.0f);  // the drag's step, undone
    ASSERT_TRUE(redo_step());
    EXPECT_EQ(moved->position.x, 0.75f);
    after_drag([] { redo_step(); });  // no drag: at once
    EXPECT_TRUE(drag_guard.waiting.empty());
}

// A face pushed through the opposite one stops a grid step short of it: the brush
// keeps its volume and can still be picked.
TEST_F(Editor_World, FaceStopsAGridStepShortOfTheOppositeFace) {
    auto brush = place_box({0, 0, 0});
    Brush& shape = get_entity(brush)->brush;
    editor.gizmo.mode = Gizmo_Mode::Brush;
    // From above and to the side, the ray's point at the face centre's distance can lie inside the box.
    Vector3 camera{5, 5, 0.5f};
    gizmo_frame(brush, camera, {1, 0.5f, 0.5f}, 0);
    ASSERT_TRUE(gizmo_frame(brush, camera, {1, 0.5f, 0.5f}, PRESS).click_handled);
    ASSERT_EQ(editor.gizmo.dragged_plane, 0);
    for (f32 x : {0.5f, -0.5f, -1.0f}) {
        f32 reach = length(face_centre(shape, 0) - camera);
        Vector3 mouse{x, 5 - std::sqrt(reach * reach - (x - 5) * (x - 5)), 0.5f};
        gizmo_frame(brush, camera, mouse, HOLD);
        rebuild_brush(&shape);
        ASSERT_GT(shape.cache.vertices.count, 0) << x;
        EXPECT_EQ(shape.aabb.min.x, 0.0f) << x;
        EXPECT_NEAR(shape.aabb.max.x, std::max(x, 0.25f), 1e-5f) << x;
    }
    gizmo_frame(brush, camera, {0, 0.5f, 0.5f}, RELEASE);
}

// On a moved and turned brush: each handle is grabbed where it is drawn, and Space
// cuts through the point the camera stands at, keeping what lies ahead of it.
TEST_F(Editor_World, HandlesAndTheCameraPlaneFollowAMovedAndTurnedBrush) {
    auto brush = place_box({10, 0, 3});
    Brush& shape = get_entity(brush)->brush;
    Transform* transform = get_entity(get_entity(brush)->transform);
    transform->rotation = quaternion_from_axis_angle({0, 1, 0}, 90);  // local (x, y, z) lies at world (z, y, -x)
    shape.planes[0].position = {1, 0.5f, 1.3f};  // the +X plane's own point, off its face's centre
    Vector3 camera{16, 6, 0};
    for (Gizmo_Mode mode : {Gizmo_Mode::Brush, Gizmo_Mode::Brush_Planes}) {
        editor.gizmo.mode = mode;
        gizmo_frame(brush, camera, {10, 0, 3}, 0);
        gizmo_draw_list(editor.gizmo, brush, camera, editor.gizmo_meshes, &editor.gizmo_draws);
        ASSERT_EQ(editor.gizmo_draws.size(), 6u);
        int grabbed = 0;
        for (s32 j = 0; j < 6; j += 1) {
            Vector3 handle = transform_point(editor.gizmo_draws[size_t(j)].transform, {});
            Vector3 inward = normalize(rotate(transform->rotation, shape.planes[j].normal));
            if (dot(normalize(handle - camera), inward) < 0.3f) continue;  // only the faces turned to the camera
            gizmo_frame(brush, camera, handle, 0);
            EXPECT_EQ(editor.gizmo.hovered_plane, j) << gizmo_mode_name(mode);
            grabbed += 1;
        }
        EXPECT_GE(grabbed, 2) << gizmo_mode_name(mode);
    }

    Vector3 eye = transform_point(editor.gizmo.local_matrix, {0.5f, 0.5f, 0.5f});  // the box's centre
    Gizmo_Input in;
    in.ray = {eye, {1, 0, 0}};
    in.camera_position = eye;
    in.camera_forward = {1, 0, 0};
    in.space_pressed = true;
    gizmo_update(&editor.gizmo, brush, in, false);
    ASSERT_EQ(shape.planes.count, 7);
    rebuild_brush(&shape);
    ASSERT_GT(shape.cache.vertices.count, 0);
    f32 nearest = INFINITY;
    for (const Vector3& corner : shape.cache.vertices) {
        Vector3 world_corner = transform_point(editor.gizmo.local_matrix, corner);
        EXPECT_GE(world_corner.x, eye.x - 1e-4f);
        nearest = std::min(nearest, world_corner.x);
    }
    EXPECT_NEAR(nearest, eye.x, 1e-4f);
}

TEST_F(Editor_World, DuplicateGivesAGroupOfItsOwnAndDeleteTakesEveryBrushOfTheTransform) {
    auto first = place_box({3, 0, 0});
    auto root = get_entity(first)->transform;
    auto second = place_box({}, root);  // shares the transform
    auto sound = create_entity<Audio_Source_3D>();
    get_entity(sound)->transform = root;
    apply_pending_creations();

    std::vector<Generic_Entity_Reference> made;
    Entity_Reference<Transform> copy = duplicate_entity_group(root, &made);
    apply_pending_creations();
    ASSERT_TRUE(get_entity(copy));
    EXPECT_EQ(made.size(), 4u);
    EXPECT_EQ(get_entity(copy)->position, (Vector3{3, 0, 0}));
    auto copies = group_referrers(copy);
    ASSERT_EQ(copies.size(), 3u);
    Brush_Entity* copied = static_cast<Brush_Entity*>(get_entity(copies[0]));
    copied->brush.planes[0].position.x = 7;
    EXPECT_EQ(get_entity(first)->brush.planes[0].position.x, 1.0f);  // planes of its own
    EXPECT_TRUE(copied->brush.is_dirty);

    delete_entity_group(root);
    EXPECT_FALSE(get_entity(first) || get_entity(second) || get_entity(sound) || get_entity(root));
    EXPECT_EQ(group_referrers(copy).size(), 3u);
    // An entity without a transform member has no group.
    auto flat = create_entity<Audio_Source_2D>();
    apply_pending_creations();
    EXPECT_FALSE(get_entity(transform_reference_of(flat)));
}

TEST_F(Editor_World, SelectedGroupsMoveAndTurnAboutTheirCommonCentre) {
    auto a = place_box({0, 0, 0});
    auto b = place_box({4, 0, 2});
    auto b_shared = place_box({}, get_entity(b)->transform);  // a second brush of b's group
    toggle_group_in_selection(a.id);
    toggle_group_in_selection(b.id);
    toggle_group_in_selection(b_shared.id);  // the same group again: it leaves
    EXPECT_EQ(selected_group_roots().size(), 1u);
    toggle_group_in_selection(b_shared.id);
    std::vector<Entity_Reference<Transform>> roots = selected_group_roots();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(editor_state.primary_selected_entity, b_shared.id);

    // Translate: the gizmo stands at (2, 0, 1); a drag of 1.1 along X moves both by 1 (snapped as a whole).
    auto frame = [&](Vector3 target, u64 button) {
        Gizmo_Input in;
        in.camera_position = {2, 10, 1};
        in.ray = {in.camera_position, normalize(target - in.camera_position)};
        in.camera_forward = in.ray.direction;
        in.left_button = button;
        return group_gizmo_update(&editor.gizmo, &editor.group_pivot, roots, Quaternion{}, in, false);
    };
    ASSERT_TRUE(frame({2.9f, 0, 1}, PRESS).dragging);
    frame({4.0f, 0, 1.2f}, HOLD);
    frame({4.0f, 0, 1.2f}, RELEASE);
    EXPECT_EQ(get_entity(roots[0])->position, (Vector3{1, 0, 0}));
    EXPECT_EQ(get_entity(roots[1])->position, (Vector3{5, 0, 2}));

    // Rotate by 90 degrees about Y (Control: unsnapped) about the centre (3, 0, 1).
    editor.gizmo.mode = Gizmo_Mode::Rotate;
    Gizmo_Input in;
    in.camera_position = {3, 10, 1};
    auto ring = [&](f32 degrees) { return Vector3{3 + 1.4f * std::cos(to_radians(degrees)), 0, 1 - 1.4f * std::sin(to_radians(degrees))}; };
    for (auto [degrees, button] : {std::pair{0.0f, PRESS}, {45.0f, HOLD}, {90.0f, HOLD}, {90.0f, RELEASE}}) {
        in.ray = {in.camera_position, normalize(ring(degrees) - in.camera_position)};
        in.left_button = button;
        in.control_held = true;
        group_gizmo_update(&editor.gizmo, &editor.group_pivot, roots, Quaternion{}, in, false);
    }
    EXPECT_NEAR(get_entity(roots[0])->position.x, 2, 1e-3f);
    EXPECT_NEAR(get_entity(roots[0])->position.z, 3, 1e-3f);
    EXPECT_NEAR(get_entity(roots[1])->position.x, 4, 1e-3f);
    EXPECT_NEAR(get_entity(roots[1])->position.z, -1, 1e-3f);
    Quaternion quarter = quaternion_from_axis_angle({0, 1, 0}, 90);
    Quaternion turned = get_entity(roots[1])->rotation;
    EXPECT_NEAR(std::fabs(turned.x * quarter.x + turned.y * quarter.y + turned.z * quarter.z + turned.w * quarter.w), 1, 1e-4f);
}

TEST_F(Editor_World, CopiedGroupsPasteWithNewIdsWhereTheCursorIs) {
    auto a = place_box({1, 0, 1});
    auto b = place_box({3, 0.5f, 1});
    auto b_second = place_box({}, get_entity(b)->transform);
    auto sound = create_entity<Audio_Source_3D>();  // refers to a's transform
    get_entity(sound)->transform = get_entity(a)->transform;
    apply_pending_creations();
    Entity_Reference<Transform> roots[] = {get_entity(a)->transform, get_entity(b)->transform};
    u64 entities = 0;
    std::string text = write_groups_text(roots, &entities);
    EXPECT_EQ(entities, 6u);

    size_t before = world.slots.size();
    Pasted_Groups pasted;
    std::string why;
    ASSERT_TRUE(paste_groups_text(text, {10.1f, 0, -4}, 0.25f, &pasted, &why)) << why;
    apply_pending_creations();
    EXPECT_EQ(pasted.made.size(), 6u);
    ASSERT_EQ(pasted.roots.size(), 2u);
    for (const Generic_Entity_Reference& made : pasted.made) EXPECT_GE(made.id, before);
    // The centre (2, 0.25, 1) moved to the cursor, the move on the grid.
    EXPECT_EQ(get_entity(pasted.roots[0])->position, (Vector3{9, -0.25f, -4}));
    EXPECT_EQ(get_entity(pasted.roots[1])->position, (Vector3{11, 0.25f, -4}));
    EXPECT_EQ(group_referrers(pasted.roots[0]).size(), 2u);  // the brush and the sound
    EXPECT_EQ(group_referrers(pasted.roots[1]).size(), 2u);
    ASSERT_EQ(pasted.representatives.size(), 2u);  // one member of each group stands for it in the selection
    for (size_t i = 0; i < 2; i += 1) EXPECT_EQ(transform_reference_of(pasted.representatives[i]).id, pasted.roots[i].id);
    EXPECT_EQ(group_referrers(get_entity(a)->transform).size(), 2u);  // the sources keep theirs

    // Text that is not a set of whole groups creates nothing.
    std::string brush_alone = write_entity_text(b_second.id, world.slots[b_second.id]);
    for (std::string bad : {std::string(""), std::string("hello"), std::string("note\n") + text, std::string("4|0\nTYPE(Nothing_Like_It)\n"),
                            std::string("4|0\nposition = 1 2 3\n"), brush_alone, text + text}) {
        size_t pending = world.pending_creations.size(), slots = world.slots.size();
        EXPECT_FALSE(paste_groups_text(bad, {}, 0.25f, &pasted, &why)) << bad;
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(world.pending_creations.size(), pending);
        EXPECT_EQ(world.slots.size(), slots);
    }
    // Ids from a big level are only names: the paste takes no room for them.
    size_t slots = world.slots.size();
    ASSERT_TRUE(paste_groups_text("1048000|3\nTYPE(Transform)\nposition = 0 0 0\nrotation = 0 0 0 1\n", {}, 0.25f, &pasted, &why)) << why;
    apply_pending_creations();
    EXPECT_EQ(world.slots.size(), slots + 1);
}

TEST_F(Editor_World, UndoAndRedoRestoreTheExactRecords) {
    auto brush = place_box({1, 0, 0});
    auto root = get_entity(brush)->transform;
    get_entity(root)->rotation = quaternion_from_axis_angle({0, 1, 0}, 30);
    std::string start = records_text();

    // A drag from press to release is one step.
    select_only(brush.id);
    Transform* transform = get_entity(root);
    std::vector<Generic_Entity_Reference> touched = {brush, root};
    std::vector<Entity_Record> before = capture_entity_records(touched);
    transform->position = {2.5f, 0, 0};
    transform->position = {3.0f, 0, 0};
    record_edit("move", std::move(before));
    std::string moved = records_text();

    std::vector<Generic_Entity_Reference> made;
    duplicate_entity_group(root, &made);
    record_edit("duplicate", not_live_records(made));
    apply_pending_creations();
    std::string duplicated = records_text();

    std::vector<Generic_Entity_Reference> members = entity_group_members(root);
    before = capture_entity_records(members);
    delete_entity_group(root);
    record_edit("delete", std::move(before));
    std::string deleted = records_text();
    EXPECT_EQ(editor.undo_history.steps.size(), 3u);

    for (const std::string* expected : {&duplicated, &moved, &start}) {
        ASSERT_TRUE(undo_step());
        EXPECT_EQ(records_text(), *expected);
    }
    EXPECT_FALSE(undo_step());
    EXPECT_TRUE(get_entity(brush));  // the original handles name the restored entities
    for (const std::string* expected : {&moved, &duplicated, &deleted}) {
        ASSERT_TRUE(redo_step());
        EXPECT_EQ(records_text(), *expected);
    }
    EXPECT_FALSE(redo_step());

    // A new edit after an undo drops what could have been redone; an unchanged one is no step.
    undo_step();
    before = capture_entity_records(touched);
    record_edit("nothing", std::move(before));
    EXPECT_EQ(editor.undo_history.steps.size(), 3u);
    before = capture_entity_records(std::vector<Generic_Entity_Reference>{root});
    get_entity(root)->position = {9, 9, 9};
    record_edit("move", std::move(before));
    EXPECT_EQ(editor.undo_history.steps.size(), 3u);
    EXPECT_FALSE(redo_step());
}

TEST_F(Editor_World, HistoryKeepsWithinItsMemoryLimitAndEmptiesOnLevelLoad) {
    auto brush = place_box({0, 0, 0});
    auto root = get_entity(brush)->transform;
    editor.undo_history.memory_limit = 4096;
    for (int i = 0; i < 100; i += 1) {
        std::vector<Generic_Entity_Reference> touched = {brush, root};
        std::vector<Entity_Record> before = capture_entity_records(touched);
        get_entity(root)->position.x = f32(i + 1);
        record_edit("move", std::move(before));
        EXPECT_LE(editor.undo_history.bytes, editor.undo_history.memory_limit);
    }
    EXPECT_GT(editor.undo_history.steps.size(), 0u);
    EXPECT_LT(editor.undo_history.steps.size(), 100u);
    while (undo_step()) {}
    EXPECT_GT(get_entity(root)->position.x, 1.0f);  // the oldest steps are gone
    editor.undo_history.memory_limit = DEFAULT_UNDO_MEMORY_LIMIT;

    autosave_check_level(0);
    ASSERT_TRUE(load_level("testing"));
    autosave_check_level(0);
    EXPECT_TRUE(editor.undo_history.steps.empty());
}

TEST(Editor_Labels, FadeWithDepthAndStopAtForty) {
    Matrix4 view = look_at({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    Matrix4 projection = perspective(85, 1, 0.1f, 150);
    Matrix4 view_projection = projection * view;
    Vector2 at;
    f32 alpha = 0;
    // Clip z is the depth in front of the camera (less a small constant).
    f32 depth_for_z20 = (20 + 0.20013343f) / 1.0013343f;
    ASSERT_TRUE(label_placement(view_projection, {0, 0, -depth_for_z20}, 800, 600, &at, &alpha));
    EXPECT_NEAR(alpha, 0.25f, 1e-4f);
    EXPECT_NEAR(at.x, 400, 1e-3f);
    EXPECT_NEAR(at.y, 300, 1e-3f);
    EXPECT_FALSE(label_placement(view_projection, {0, 0, -41}, 800, 600, &at, &alpha));
    EXPECT_FALSE(label_placement(view_projection, {0, 0, 5}, 800, 600, &at, &alpha));  // behind
    EXPECT_FALSE(label_placement(view_projection, {100, 0, -10}, 800, 600, &at, &alpha));  // off the screen
}

TEST(Editor_Camera, WheelNeverTakesTheSpeedToZeroAndDefaultsLookDownTheLevel) {
    Editor_Persisted_State state;
    std::vector<Input_Event> events(1);
    events[0].type = Input_Event_Type::Mouse_Wheel;
    events[0].mouse_wheel = {0, -20};
    apply_mouse_wheel(&state, events);
    EXPECT_FLOAT_EQ(state.camera_multiplier, 0.01f);
    // Held still, the camera settles on its target.
    state.camera_position_target = {0, 0, 0};
    for (int i = 0; i < 200; i += 1) update_editor_camera(&state, {}, 1.0f / 60);
    EXPECT_NEAR(length(state.camera_position), 0, 1e-3f);
    Editor_Persisted_State defaults;
    Vector3 forward = editor_camera_forward(defaults);
    EXPECT_LT(forward.y, 0);  // pitch 35 looks down
    EXPECT_GT(forward.x, 0);
    EXPECT_GT(forward.z, 0);
}

TEST(Editor_Autosave, KeepsTheNewestTenBesideTheLevelAndComesEveryTwoMinutesOfUnsavedEdits) {
    Temporary_Directory directory;
    level_save_root = directory.path + "/resource/";
    replace_world({});
    clear_undo_history();
    editor_state.loaded_level = "autotest";
    for (int i = 0; i < 12; i += 1) ASSERT_TRUE(write_autosave("autotest"));
    std::vector<std::string> kept = list_autosaves("autotest");
    EXPECT_EQ(kept.size(), AUTOSAVES_KEPT);
    EXPECT_EQ(fs::path(kept[0]).parent_path().string(), directory.path + "/resource/levels/.autosave/autotest");
    EXPECT_FALSE(fs::exists(directory.path + "/resource/levels/autotest"));
    for (const std::string& path : kept) remove_directory_tree(path);

    editor.autosave = {};
    autosave_check_level(0);
    autosave_tick(1);
    editor.undo_history.edits += 1;  // an unsaved edit
    autosave_tick(10);
    autosave_tick(129);
    EXPECT_TRUE(list_autosaves("autotest").empty());
    autosave_tick(130);
    EXPECT_EQ(list_autosaves("autotest").size(), 1u);
    autosave_tick(400);  // nothing new since
    EXPECT_EQ(list_autosaves("autotest").size(), 1u);
    editor.undo_history.edits += 1;
    autosave_level_saved();
    autosave_tick(1000);
    EXPECT_EQ(list_autosaves("autotest").size(), 1u);
    level_save_root.clear();
    editor_state = Editor_Persisted_State{};
}

// A hot reload's hand-over becomes an autosave of its level as it is taken, so an
// instance that fails early loses nothing: read, it is the world (unsaved); unreadable,
// it stays as that autosave and the level loads as saved.
TEST(Editor_Hand_Over, IsKeptAsAnAutosaveWhetherOrNotItLoads) {
    Temporary_Directory directory;
    level_save_root = directory.path + "/resource/";
    std::string previous_directory = fs::current_path().string();
    fs::current_path(directory.path);  // the state file goes to the working directory
    std::string folder = level_save_directory(HOT_RELOAD_LEVEL);
    struct Case { const char* name; bool readable; };
    for (Case c : {Case{"readable", true}, Case{"unreadable", false}}) {
        replace_world({});
        clear_undo_history();
        editor.autosave = {};
        ASSERT_TRUE(create_directories(folder));
        write_file_replacing(folder + "/0_0.txt", "0|0\nTYPE(Transform)\n");
        // As root nothing is unreadable for want of permission; this file fails its read.
        if (!c.readable) fs::create_symlink("/proc/self/mem", folder + "/1_0.txt");
        write_file_replacing(std::string(HOT_RELOAD_STATE_FILE), "loaded_level = handed\ncamera_fov = 70\n");
        Log_Recorder log;
        Hand_Over result = resume_hand_over();
        EXPECT_EQ(result, c.readable ? Hand_Over::Resumed : Hand_Over::Failed) << c.name;
        EXPECT_FALSE(fs::exists(folder)) << c.name;  // the old instance waits for it to go
        EXPECT_FALSE(fs::exists(std::string(HOT_RELOAD_STATE_FILE))) << c.name;
        EXPECT_EQ(editor_state.loaded_level, "handed");
        EXPECT_EQ(editor_state.camera_fov, 70.0f);
        std::vector<std::string> autosaves = list_autosaves("handed");
        ASSERT_EQ(autosaves.size(), 1u) << c.name;
        EXPECT_EQ(read_file_or_empty(autosaves[0] + "/0_0.txt"), "0|0\nTYPE(Transform)\n");
        EXPECT_EQ(world.slots.size(), c.readable ? 1u : 0u) << c.name;  // no level "handed" was ever saved
        EXPECT_EQ(log.contains("it is kept in"), !c.readable) << log.all();
        remove_directory_tree(autosaves[0]);
    }
    fs::current_path(previous_directory);
    level_save_root.clear();
    editor_state = Editor_Persisted_State{};
    replace_world({});
}

TEST(Editor_Picking, EntityIndexZeroIsPickedAsIdOne) {
    ASSERT_TRUE(bring_up_assets());
    ASSERT_TRUE(create_picking_resources(&vulkan_context));
    replace_world({});
    auto entity = create_entity<Brush_Entity>();  // index 0
    auto transform = create_entity<Transform>();
    get_entity(entity)->transform = transform;
    get_entity(entity)->brush = make_box_brush(2);
    get_entity(transform)->position = {-1, -1, -6};
    apply_pending_creations();
    ASSERT_EQ(entity.id, 0u);

    VkExtent2D extent = vulkan_context.swapchain.extent;
    editor = Editor{};
    editor.mouse = {f32(extent.width) / 2, f32(extent.height) / 2};
    u32 id_1 = 9, id_2 = 9;
    picking_ids(0, &id_1, &id_2);
    EXPECT_EQ(id_1, 0u);
    EXPECT_EQ(id_2, 1u);
    auto record = [](VkCommandBuffer cb, VkDescriptorSet set, u32 offset) {
        if (record_picking(cb, set, offset, editor.mouse)) editor.flags |= Handle_Picking;
    };
    Frame_Extras saved_extras = frame_extras;
    frame_extras.record_picking_pass = record;
    for (int attempt = 0; attempt < 5 && !(editor.flags & Handle_Picking); attempt += 1) {
        begin_frame();
        render_commands.camera_world.view_matrix = look_at({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
        render_commands.camera_world.projection_matrix = perspective(85, f32(extent.width) / f32(extent.height), 0.1f, 150);
        submit_entities(0);
        draw_frame();
    }
    frame_extras = saved_extras;
    ASSERT_TRUE(editor.flags & Handle_Picking);
    EXPECT_EQ(read_picked_id(&vulkan_context), 1u);
    // Outside the image nothing is recorded.
    EXPECT_FALSE(record_picking(VK_NULL_HANDLE, VK_NULL_HANDLE, 0, {-1, 5}));
    replace_world({});
}
