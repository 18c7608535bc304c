// The editor's brush and clip tools and the snap grid without a window: the grid
// step and its keeping, a box drawn on a surface of any facing, the ray into one
// brush, cuts through brushes, and each tool's edit as one undo step.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/brush_tool.h"
#include "editor/clip_tool.h"
#include "editor/editor.h"
#include "editor/editor_overlays.h"
#include "editor/editor_state.h"
#include "editor/grid.h"
#include "editor/undo.h"
#include "entity/brush_geometry.h"
#include "entity/brush_raycast.h"
#include "game/input.h"

namespace {

// Tolerance for positions and plane distances; corner_count also treats two corners closer than
// this as one.
constexpr f32 CLOSE = 1e-4f;
// PRESS sets both bits (down, and changed this frame), HOLD is down with no change, and RELEASE is
// the change bit alone, meaning the button went up this frame.
constexpr u64 PRESS = Pressed | This_Frame, HOLD = Pressed, RELEASE = This_Frame;

// Each axis is checked on its own, so a failure names the component that is off.
void expect_near(Vector3 a, Vector3 b, f32 within = CLOSE) {
    EXPECT_NEAR(a.x, b.x, within);
    EXPECT_NEAR(a.y, b.y, within);
    EXPECT_NEAR(a.z, b.z, within);
}

// The direction is normalized, so distances along the ray are in world units.
Ray ray_towards(Vector3 from, Vector3 to) { return {from, normalize(to - from)}; }

// The defaults, without leaking the selection's array.
void reset_editor_state() {
    array_free(&editor_state.selected_entities);
    // Assigning a fresh state leaves the selection empty and the grid step at its default of 0.25,
    // which the grid test relies on when it halves from there.
    editor_state = Editor_Persisted_State{};
}

// The distinct corners of a built brush (its cache may hold one twice).
s64 corner_count(const Brush& brush) {
    // This is a quadratic scan: a vertex is added only if no kept one lies within CLOSE, so a box
    // whose cache repeats shared corners still counts 8.
    std::vector<Vector3> seen;
    for (Vector3 v : brush.cache.vertices) {
        bool known = false;
        for (Vector3 s : seen) known = known || length(s - v) < CLOSE;
        if (!known) seen.push_back(v);
    }
    return s64(seen.size());
}

// Each test starts with an empty world, no undo steps, a fresh Editor and default editor state,
// and TearDown clears them again, so no brush or undo step carries over into the next test.
struct Tools_World : testing::Test {
    void SetUp() override {
        replace_world({});
        clear_undo_history();
        editor = Editor{};
        reset_editor_state();
    }
    void TearDown() override {
        clear_undo_history();
        replace_world({});
        reset_editor_state();
    }

    // The Transform and the Brush_Entity are linked through the entity's transform reference.
    // apply_pending_creations runs before returning, so entities_of_type lists both when the test
    // queries the world.
    Entity_Reference<Brush_Entity> place_box(Vector3 position, Vector3 size, Quaternion rotation = {}) {
        auto transform = create_entity<Transform>();
        *get_entity(transform) = {position, rotation};
        auto entity = create_entity<Brush_Entity>();
        get_entity(entity)->transform = transform;
        get_entity(entity)->brush = make_sized_box_brush(size);
        apply_pending_creations();
        return entity;
    }

    // The brush's corners in the world, after a rebuild.
    std::vector<Vector3> world_corners(Entity_Reference<Brush_Entity> reference) {
        Brush_Entity* entity = get_entity(reference);
        const Transform* transform = get_entity(entity->transform);
        rebuild_brush(&entity->brush);
        // Translation times rotation turns each corner about the brush's origin and then moves it,
        // the same order the box test uses.
        Matrix4 m = matrix_translation(transform->position) * matrix_rotation(transform->rotation);
        std::vector<Vector3> corners;
        for (Vector3 corner : entity->brush.cache.vertices) corners.push_back(transform_point(m, corner));
        return corners;
    }
};

}  // namespace

TEST(Editor_Grid, StepStaysAPowerOfTwoWithinItsBoundsAndOldStateFilesReadAsAQuarter) {
    struct Case {
        f32 kept, step;
    } cases[] = {{0.25f, 0.25f}, {0.3f, 0.25f}, {1, 1}, {100, 8}, {0.01f, 1.0f / 16}, {0, 0.25f}, {-2, 0.25f}, {NAN, 0.25f}};
    // Values between powers of two fall to a power of two (0.3 gives 0.25), values above 8 clamp
    // to 8 and values below 1/16 clamp to 1/16. Zero, negative and NaN values read as the 0.25
    // default.
    for (const Case& c : cases) EXPECT_EQ(grid_step_from(c.kept), c.step) << c.kept;

    reset_editor_state();
    // From 0.25 each step down halves the step until the 1/16 floor, where the third step stays
    // put.
    for (f32 expected : {0.125f, 0.0625f, 0.0625f}) EXPECT_EQ(change_grid_step(-1), expected);
    // Seven doublings take 1/16 to 8; the remaining three steps stay clamped at 8.
    for (int i = 0; i < 10; i += 1) change_grid_step(1);
    EXPECT_EQ(editor_grid_step(), 8);

    Editor_Persisted_State kept;
    kept.grid_step = 2;
    Editor_Persisted_State read;
    parse_editor_state(editor_state_text(kept), &read);
    EXPECT_EQ(read.grid_step, 2);
    // A file written before the grid was kept.
    Editor_Persisted_State old;
    // With no grid_step line the default 0.25 stays, while the camera_fov line is still read.
    parse_editor_state("camera_fov = 70\nloaded_level = \"testing\"\n", &old);
    EXPECT_EQ(old.camera_fov, 70);
    EXPECT_EQ(old.grid_step, 0.25f);
    reset_editor_state();
}

// Surfaces facing any way get a right-handed frame whose rotation turns the new
// brush's axes onto it; floors and walls get the world's own grid lines.
TEST(Editor_Grid, PlaneAxesAreRightHandedAndTheBoxRotationFollowsThem) {
    for (Vector3 normal : {Vector3{0, 1, 0}, Vector3{0, -1, 0}, Vector3{1, 0, 0}, Vector3{-1, 0, 0}, Vector3{0, 0, 1}, Vector3{0, 0, -1},
                           normalize(Vector3{1, 2, 0.5f}), normalize(Vector3{-0.3f, -0.2f, 1})}) {
        Plane_Axes axes = plane_axes(normal);
        // cross(u, normal) = w means the frame maps like x, y, z: a right-handed frame whose
        // height axis is the surface normal.
        expect_near(cross(axes.u, axes.normal), axes.w);
        EXPECT_NEAR(dot(axes.u, normal), 0, CLOSE);
        // The quaternion turns local x, y and z onto u, normal and w. That is why a box built
        // along local y rises along the surface's normal.
        Quaternion q = rotation_from_axes(axes.u, axes.normal, axes.w);
        expect_near(rotate(q, {1, 0, 0}), axes.u);
        expect_near(rotate(q, {0, 1, 0}), axes.normal);
        expect_near(rotate(q, {0, 0, 1}), axes.w);
    }
    // The floor's u is world x and the +x wall's u is world z, so both line up with the world
    // grid.
    EXPECT_EQ(plane_axes({0, 1, 0}).u, (Vector3{1, 0, 0}));
    EXPECT_EQ(plane_axes({1, 0, 0}).u, (Vector3{0, 0, 1}));
    Plane_Axes floor = plane_axes({0, 1, 0});
    // Only u and w are rounded to the 0.25 grid: 0.37 goes to 0.25 and -0.13 goes to -0.25. The
    // 2.3 along the normal is kept.
    expect_near(snap_on_plane({0.37f, 2.3f, -0.13f}, floor, 0.25f), {0.25f, 2.3f, -0.25f});
}

// The box stands on the rectangle and rises along the surface's outward normal
// (or sinks, with a negative height), whichever way the surface faces.
TEST(Editor_Brush_Tool, TheBoxFillsTheRectangleAndHeightOnAnySurface) {
    struct Case {
        Vector3 normal, start, end;
        f32 height;
    } cases[] = {
        {{0, 1, 0}, {0.5f, 0, 0.5f}, {1, 0, 1.5f}, 1.25f},
        {{0, 1, 0}, {2, 3, 2}, {1, 3, 1}, -0.5f},
        {{0, -1, 0}, {0, 4, 0}, {2, 4, 1}, 1},
        {{1, 0, 0}, {3, 0, 0}, {3, 2, -1}, 0.5f},
        {{0, 0, -1}, {0, 0, -2}, {1, 1, -2}, 2},
        {normalize(Vector3{1, 1, 0}), {0, 0, 0}, {-0.7071068f, 0.7071068f, 1}, 0.75f},
    };
    // The cases include an end that lies before its start with a negative height, a
    // downward-facing ceiling, and a tilted 45 degree surface.
    for (const Case& c : cases) {
        Brush_Tool tool;
        tool.axes = plane_axes(c.normal);
        tool.start = c.start;
        tool.end = c.end;
        tool.height = c.height;
        Drawn_Box box = brush_tool_box(tool);
        Brush brush = make_sized_box_brush(box.size);
        rebuild_brush(&brush);
        // Eight distinct corners means a full box; a flat or collapsed result would have fewer.
        ASSERT_EQ(corner_count(brush), 8);
        Matrix4 m = matrix_translation(box.transform.position) * matrix_rotation(box.transform.rotation);
        const Plane_Axes& a = tool.axes;
        f32 surface = dot(c.start, a.normal);
        for (Vector3 local : brush.cache.vertices) {
            Vector3 p = transform_point(m, local);
            f32 h = dot(p, a.normal) - surface;
            // Every corner must sit on the surface or exactly the height away along the normal,
            // and its u and w must match the start or the end.
            EXPECT_TRUE(std::fabs(h) < CLOSE || std::fabs(h - c.height) < CLOSE) << h;
            f32 u = dot(p, a.u), w = dot(p, a.w);
            EXPECT_TRUE(std::fabs(u - dot(c.start, a.u)) < CLOSE || std::fabs(u - dot(c.end, a.u)) < CLOSE) << u;
            EXPECT_TRUE(std::fabs(w - dot(c.start, a.w)) < CLOSE || std::fabs(w - dot(c.end, a.w)) < CLOSE) << w;
        }
        brush_free(&brush);
    }
}

// Press on the floor, drag, release, lift, click: one new brush with its own
// transform, selected, one undo step; Escape's cancel leaves the world alone.
TEST_F(Tools_World, DrawingABrushOnAFloorMakesOneSelectedBrushAndOneUndoStep) {
    // The slab's top is the plane y = 0, where the tool's rays land, as the start's y of 0 shows.
    place_box({-4, -1, -4}, {8, 1, 8});
    Vector3 camera{0.3f, 6, 0.2f};
    Brush_Tool tool;
    // Each call is one editor frame: a ray from the camera toward the target, the button bits and
    // a grid of 0.25. It returns true only on the frame that makes a brush.
    auto frame = [&](Vector3 target, u64 button) { return brush_tool_frame(&tool, {ray_towards(camera, target), button, true, 0.25f}); };
    // The press at 0.6, 0.4 snaps the start to 0.5, 0.5 and begins the base.
    EXPECT_FALSE(frame({0.6f, 0, 0.4f}, PRESS));
    EXPECT_EQ(tool.stage, Brush_Tool_Stage::Base);
    expect_near(tool.start, {0.5f, 0, 0.5f});
    EXPECT_FALSE(frame({1.1f, 0, 1.6f}, HOLD));
    // The release ends the base and moves the tool to the height stage, with the end snapped from
    // 1.1, 1.6 to 1, 1.5.
    EXPECT_FALSE(frame({1.1f, 0, 1.6f}, RELEASE));
    EXPECT_EQ(tool.stage, Brush_Tool_Stage::Height);
    expect_near(tool.end, {1, 0, 1.5f});
    // From the side, level with 1.2 m over the far corner: the nearest step is 1.25.
    camera = {6, 1.2f, 1.5f};
    // Button 0 is hovering with no bits set, which only updates the height from the side ray.
    EXPECT_FALSE(frame({1, 1.2f, 1.5f}, 0));
    EXPECT_EQ(tool.height, 1.25f);
    // The second press commits the box and returns the tool to Idle.
    EXPECT_TRUE(frame({1, 1.2f, 1.5f}, PRESS));
    EXPECT_EQ(tool.stage, Brush_Tool_Stage::Idle);
    // The new entities are created here; the test applies the pending creations before it lists
    // brushes.
    apply_pending_creations();

    std::vector<Entity_Reference<Brush_Entity>> brushes = entities_of_type<Brush_Entity>();
    ASSERT_EQ(brushes.size(), 2u);
    // The slab was created first, so the drawn brush comes second.
    Entity_Reference<Brush_Entity> drawn = brushes[1];
    EXPECT_EQ(primary_selection(), Generic_Entity_Reference(drawn));
    AABB bounds{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
    for (Vector3 corner : world_corners(drawn)) aabb_extend(&bounds, corner);
    expect_near(bounds.min, {0.5f, 0, 0.5f});
    expect_near(bounds.max, {1, 1.25f, 1.5f});
    // The drawn brush gets its own transform instead of sharing the slab's.
    EXPECT_NE(get_entity(drawn)->transform.id, get_entity(brushes[0])->transform.id);
    ASSERT_EQ(editor.undo_history.steps.size(), 1u);
    EXPECT_EQ(editor.undo_history.steps[0].name, "draw brush");
    // One undo removes both the brush and its transform, leaving only the slab's.
    ASSERT_TRUE(undo_step());
    apply_pending_creations();
    EXPECT_EQ(entities_of_type<Brush_Entity>().size(), 1u);
    EXPECT_EQ(entities_of_type<Transform>().size(), 1u);

    // A click without a drag makes a base of one step; Escape drops it.
    camera = {0.3f, 6, 0.2f};
    frame({-2.1f, 0, -2.1f}, PRESS);
    frame({-2.1f, 0, -2.1f}, RELEASE);
    // A click without a drag still gives a base of one grid step along u and w.
    expect_near(tool.end - tool.start, {0.25f, 0, 0.25f});
    // Cancelling drops the base without creating anything.
    brush_tool_cancel(&tool);
    EXPECT_EQ(tool.stage, Brush_Tool_Stage::Idle);
    EXPECT_EQ(entities_of_type<Brush_Entity>().size(), 1u);
}

// The ray into one brush agrees with the world's ray query on a turned brush.
TEST_F(Tools_World, RayIntoOneBrushMeetsTheWorldQueryOnATurnedBrush) {
    // The box is turned about a tilted axis, so this compares against the world query off the grid
    // axes.
    auto brush = place_box({1, 0, 2}, {2, 1, 3}, quaternion_from_axis_angle(normalize(Vector3{0.2f, 1, 0.1f}), 37));
    Brush_Entity* entity = get_entity(brush);
    const Transform& transform = *get_entity(entity->transform);
    rebuild_brush(&entity->brush);
    int hits = 0;
    for (Vector3 from : {Vector3{0, 6, 0}, Vector3{-4, 1, 3}, Vector3{5, 2, 6}, Vector3{2, -3, 1}})
        for (Vector3 to : {Vector3{1, 0.5f, 2}, Vector3{2, 0.5f, 3}, Vector3{0.5f, 0.2f, 3.5f}, Vector3{8, 0, 8}}) {
            Ray ray = ray_towards(from, to);
            const Raycast_Result* nearest = nullptr;
            for (const Raycast_Result& r : raycast_brushes(ray, 100).results)
                if (!nearest || r.distance_along_ray < nearest->distance_along_ray) nearest = &r;
            Vector3 point, normal;
            bool entered = ray_enters_brush(entity->brush, transform, ray, &point, &normal);
            // Both must agree on hit or miss, including rays aimed past the brush toward 8, 0, 8.
            ASSERT_EQ(entered, nearest != nullptr) << from.x << " " << to.x;
            if (!entered) continue;
            hits += 1;
            expect_near(point, nearest->position, 1e-3f);
            // The two normals come back with opposite signs.
            expect_near(normal, -nearest->normal, 1e-3f);
        }
    // At least 8 of the 16 rays must hit, so the agreement is not met by misses alone.
    EXPECT_GE(hits, 8);
    Vector3 point, normal;
    EXPECT_FALSE(ray_enters_brush(entity->brush, transform, {transform.position + rotate(transform.rotation, {1, 0.5f, 1}), {0, 1, 0}}, &point, &normal))
        << "a ray from inside";
}

TEST(Editor_Clip_Tool, PlaneThroughPointsAndSplitsKeepThicknessOnBothSides) {
    Plane plane;
    Vector3 two[2] = {{1, 2, 0}, {1, 2, 2}};
    // Two points on a level line give an upright plane through them. Here that is x = 1 with
    // normal -x.
    ASSERT_TRUE(clip_plane_through(two, 2, &plane));
    expect_near(plane.normal, {-1, 0, 0});
    Vector3 three[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}};
    ASSERT_TRUE(clip_plane_through(three, 3, &plane));
    expect_near(plane.normal, normalize(Vector3{0, -1, 1}));
    Vector3 upright[2] = {{1, 0, 1}, {1, 3, 1}};
    // Two points stacked vertically leave the upright plane's facing undefined, so the call fails.
    // Three points in a line, or a single point, also fail.
    EXPECT_FALSE(clip_plane_through(upright, 2, &plane));
    Vector3 in_line[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    EXPECT_FALSE(clip_plane_through(in_line, 3, &plane));
    EXPECT_FALSE(clip_plane_through(two, 1, &plane));

    Brush cube = make_sized_box_brush({2, 2, 2});
    struct Case {
        Plane cut;
        bool splits;
        s64 front_corners, back_corners;
    } cases[] = {
        {{{1, 0, 0}, {1, 0, 0}}, true, 8, 8},
        {{{1, 1, 1}, normalize(Vector3{1, 0, 1})}, true, 6, 6},  // the diagonal: two prisms
        {{{2, 0, 0}, {1, 0, 0}}, false, 0, 0},                   // along a face
        {{{3, 0, 0}, {1, 0, 0}}, false, 0, 0},                   // past the brush
    };
    for (const Case& c : cases) {
        Brush front, back;
        // The 2 m cube is cut at its middle into two boxes, or along its diagonal into two
        // triangular prisms. A plane lying on a face or past the brush does not split it.
        ASSERT_EQ(split_brush(cube, c.cut, &front, &back), c.splits) << c.cut.position.x;
        if (!c.splits) continue;
        rebuild_brush(&front);
        rebuild_brush(&back);
        EXPECT_EQ(corner_count(front), c.front_corners);
        EXPECT_EQ(corner_count(back), c.back_corners);
        // Front corners lie on the side the normal points to and back corners on the other side,
        // each within CLOSE.
        for (Vector3 v : front.cache.vertices) EXPECT_GE(dot(v - c.cut.position, c.cut.normal), -CLOSE);
        for (Vector3 v : back.cache.vertices) EXPECT_LE(dot(v - c.cut.position, c.cut.normal), CLOSE);
        brush_free(&front);
        brush_free(&back);
    }
    brush_free(&cube);
}

// Both halves as two brushes, or the camera's half alone, each one undo step
// that brings the whole brush back; a plane that misses changes nothing.
TEST_F(Tools_World, ClipKeepsBothHalvesOrTheCamerasSideAsOneUndoStep) {
    // A quarter turn about y puts the box over x 0 to 2 and z -2 to 0, which is where the clicks
    // land.
    auto brush = place_box({0, 0, 0}, {2, 2, 2}, quaternion_from_axis_angle({0, 1, 0}, 90));
    select_only(brush.id);
    Clip_Tool tool;
    tool.brush = brush;
    Vector3 camera{0.5f, 6, -1.4f};
    // Two clicks on the top face: x = 0.5 (snapped from 0.55) across the brush.
    for (Vector3 target : {Vector3{0.55f, 2, -1.9f}, Vector3{0.55f, 2, -0.1f}})
        clip_tool_frame(&tool, {ray_towards(camera, target), PRESS, true, 0.25f});
    // Each press on the top face adds a point snapped to the 0.25 grid, so the two points span the
    // brush along z at x = 0.5.
    ASSERT_EQ(tool.count, 2);
    expect_near(tool.points[0], {0.5f, 2, -2});
    expect_near(tool.points[1], {0.5f, 2, 0});

    ASSERT_TRUE(clip_tool_apply(&tool, Clip_Keep::Both, camera));
    apply_pending_creations();
    std::vector<Entity_Reference<Brush_Entity>> halves = entities_of_type<Brush_Entity>();
    ASSERT_EQ(halves.size(), 2u);
    // Each half gets its own transform.
    EXPECT_NE(get_entity(halves[0])->transform.id, get_entity(halves[1])->transform.id);
    f32 lowest[2] = {INFINITY, INFINITY}, highest[2] = {-INFINITY, -INFINITY};
    for (int i = 0; i < 2; i += 1)
        for (Vector3 corner : world_corners(halves[i])) {
            lowest[i] = std::fmin(lowest[i], corner.x);
            highest[i] = std::fmax(highest[i], corner.x);
        }
    // One half ends at x = 0.5 and the other begins there, so the halves meet at the cut without a
    // gap or an overlap.
    EXPECT_NEAR(std::fmin(highest[0], highest[1]), 0.5f, CLOSE);
    EXPECT_NEAR(std::fmax(lowest[0], lowest[1]), 0.5f, CLOSE);
    ASSERT_EQ(editor.undo_history.steps.size(), 1u);
    EXPECT_EQ(editor.undo_history.steps[0].name, "clip");
    // The single undo step brings back the original brush with its 6 planes and removes the second
    // half and its transform.
    ASSERT_TRUE(undo_step());
    apply_pending_creations();
    ASSERT_EQ(entities_of_type<Brush_Entity>().size(), 1u);
    EXPECT_EQ(entities_of_type<Transform>().size(), 1u);
    EXPECT_EQ(get_entity(brush)->brush.planes.count, 6);

    // The camera stands at x = 0.5 over the cut's plane... move it to the high side.
    tool.count = 2;
    camera = {1.5f, 6, -1};
    // With the camera at x = 1.5, only the half with x from 0.5 up is kept, in the original
    // entity.
    ASSERT_TRUE(clip_tool_apply(&tool, Clip_Keep::Camera_Side, camera));
    apply_pending_creations();
    ASSERT_EQ(entities_of_type<Brush_Entity>().size(), 1u);
    for (Vector3 corner : world_corners(brush)) EXPECT_GE(corner.x, 0.5f - CLOSE);

    // A cut beside the brush is refused and records nothing.
    tool.points[0] = {5, 2, -2};
    tool.points[1] = {5, 2, 0};
    tool.count = 2;
    size_t steps = editor.undo_history.steps.size();
    // A plane at x = 5 misses the brush, so apply returns false and adds no undo step.
    EXPECT_FALSE(clip_tool_apply(&tool, Clip_Keep::Both, camera));
    EXPECT_EQ(editor.undo_history.steps.size(), steps);
}

TEST(Editor_Status_Line, NamesAToolThatIsOnAndEndsWithTheGrid) {
    Editor_Status status;
    status.has_selection = status.has_transform = true;
    status.tool = "Draw brush";
    status.tool_step = "drag on a surface";
    status.grid_step = 0.5f;
    // Segments are joined by " | ": mode, space, the tool with its step after a colon, and the
    // grid last.
    EXPECT_EQ(editor_status_text(status), "Translate | Global | Draw brush: drag on a surface | Grid 0.5 m");
    status.flying = true;
    // Flying adds a Fly segment with its own keys.
    EXPECT_NE(editor_status_text(status).find("| Fly: W A S D fly"), std::string::npos);
}
