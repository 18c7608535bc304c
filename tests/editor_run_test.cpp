// The editor as a level designer meets it, driven with real X events: select a
// brush by clicking it, drag it along X, save, duplicate, delete, undo, and find
// the camera where it was left after a restart.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "entity/brush_geometry.h"
#include "editor/editor_camera.h"
#include "editor/editor_overlays.h"
#include "editor/editor_state.h"
#include "assets/entity_text.h"
#include "entity/world.h"
#include "platform/file_system.h"
#include "program_run.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr f32 WIDTH = 640, HEIGHT = 360;
constexpr u64 RAMP = 11;  // a brush of "testing" that stands free in the default view

struct Level {
    std::vector<Slot> slots;
    std::vector<std::string> file_of;  // by id
};

Level read_testing_level() {
    Level level;
    std::vector<std::string> texts, names;
    for (const auto& entry : fs::directory_iterator(std::string(QM_SOURCE_DIR) + "/root/resource/levels/testing")) {
        names.push_back(entry.path().filename().string());
        texts.push_back(read_file_or_empty(entry.path()));
    }
    std::vector<Serialized_Entity> files;
    for (size_t i = 0; i < texts.size(); i += 1) files.push_back({"levels/testing/" + names[i], texts[i]});
    level.slots = read_entities(files);
    level.file_of.resize(level.slots.size());
    for (const std::string& name : names) level.file_of[std::stoul(name.substr(0, name.find('_')))] = name;
    return level;
}

// The middle of a brush of the level in world space (its corners' average; the
// brushes of "testing" are not turned).
Vector3 brush_centre(Level* level, u64 id) {
    Brush_Entity& entity = level->slots[id].data.data.brush;
    Vector3 origin = level->slots[entity.transform.id].data.data.transform.position;
    rebuild_brush(&entity.brush);
    Vector3 centre;
    for (const Vector3& corner : entity.brush.cache.vertices) centre += corner;
    return origin + centre / f32(entity.brush.cache.vertices.count);
}


// Window pixels of a world point seen by the default editor camera.
Vector2 on_screen(Vector3 point) {
    Editor_Persisted_State camera;
    Matrix4 view_projection = editor_projection_matrix(camera, WIDTH / HEIGHT) * editor_view_matrix(camera);
    Vector4 clip = view_projection * Vector4{point.x, point.y, point.z, 1};
    return {(clip.x / clip.w + 1) * 0.5f * WIDTH, (1 - clip.y / clip.w) * 0.5f * HEIGHT};
}

std::string pixel_arguments(Vector2 at) { return std::to_string(int(std::lround(at.x))) + " " + std::to_string(int(std::lround(at.y))); }

// Where the ramp and its X arrow stand in the default view, and where a drag of the
// arrow 1.6 m along X goes.
struct Ramp_View {
    std::string transform_file;  // its entity file in the level
    Vector3 origin;
    Vector2 body, label, arrow, dragged_to;
    f32 expected_x = 0;  // the ramp's x after that drag, on the 0.25 grid
};

bool view_ramp(Ramp_View* view) {
    Level level = read_testing_level();
    struct Release_Level {
        Level* level;
        ~Release_Level() { free_slots(&level->slots); }
    } release_level{&level};
    if (level.slots.size() <= RAMP || level.slots[RAMP].data.type != &TYPE_Brush_Entity) return false;
    Slot& ramp = level.slots[RAMP];
    u64 transform_id = ramp.data.data.brush.transform.id;
    view->transform_file = level.file_of[transform_id];
    Vector3 origin = view->origin = level.slots[transform_id].data.data.transform.position;
    view->body = on_screen(brush_centre(&level, RAMP));
    view->label = on_screen(origin);
    f32 s = 0.07f * length(origin - Editor_Persisted_State{}.camera_position);
    view->arrow = on_screen(origin + Vector3{s, 0, 0});
    view->dragged_to = on_screen(origin + Vector3{s + 1.6f, 0, 0});
    view->expected_x = std::trunc((origin.x + 1.6f) * 4) / 4;
    return true;
}

// The brightest pixels of a rectangle of the window, the label's text where it
// stands over its dark box, and how much redder than blue they are: the selected
// colour (1, 1, 0.8) raises that above the white of the others. The gizmo's red,
// green and blue lines are left out.
struct Label_Pixels {
    int count = 0;
    f64 mean_red_over_blue = 0;
    s64 brightness = 0;  // sum over the whole rectangle
};

Label_Pixels label_pixels(const std::string& display_name, const std::string& window, Vector2 top_left, Vector2 size) {
    Label_Pixels result;
    std::vector<std::array<int, 3>> pixels;
    for (u32 p : window_pixels(display_name, window, int(top_left.x), int(top_left.y), int(size.x), int(size.y))) {
        int r = int((p >> 16) & 255), g = int((p >> 8) & 255), b = int(p & 255);
        result.brightness += r + g + b;
        if (std::abs(r - g) < 30 && b - r < 40) pixels.push_back({r, g, b});
    }
    std::sort(pixels.begin(), pixels.end(), [](const auto& a, const auto& b) { return a[0] + a[1] > b[0] + b[1]; });
    size_t brightest = std::min<size_t>(pixels.size(), 15);
    for (size_t i = 0; i < brightest; i += 1) result.mean_red_over_blue += pixels[i][0] - pixels[i][2];
    result.count = int(brightest);
    if (brightest) result.mean_red_over_blue /= f64(brightest);
    return result;
}

std::vector<Snapshot_Brush> brushes_now() {
    std::vector<Snapshot_Brush> brushes;
    parse_brush_snapshot(fetch_brush_snapshot(), &brushes);
    return brushes;
}

// What a run of the program about the ramp needs: the brush service's turn, a display,
// a copy of the program in a folder of its own, and the ramp's place on the screen.
struct Ramp_Run : Program_Copy_Run {
    Ramp_View ramp;
    bool ramp_found = view_ramp(&ramp);
};

// The state file's line for one field.
std::string state_line(const std::string& state, const std::string& field) {
    size_t at = state.find(field + " = ");
    return at == std::string::npos ? "" : state.substr(at, state.find('\n', at) - at);
}

}  // namespace

TEST(Editor_Run, SelectDragSaveDuplicateDeleteUndoAndRestart) {
    Ramp_Run run;
    ASSERT_TRUE(run.display.ready && run.ramp_found);
    const Own_Display& display = run.display;
    const Temporary_Directory& directory = run.directory;
    const std::string& executable = run.executable;
    const Ramp_View& ramp = run.ramp;
    Vector3 origin = ramp.origin;
    Vector2 ramp_on_screen = ramp.body, label = ramp.label, arrow = ramp.arrow, dragged_to = ramp.dragged_to;
    f32 expected_x = ramp.expected_x;

    Vector3 camera_after;
    std::string first_state;
    {
        Program_Run program(directory.path, display.name, "--width 640 --height 360", executable);
        ASSERT_TRUE(program.find_window("^Quillmere - Game$")) << program.output();
        ASSERT_TRUE(eventually([&] { return program.log().find("Brush geometry service: listening on port 6001") != std::string::npos; }));
        ASSERT_TRUE(program.press_until("F5", [&] { return program.log().find("Changed to editor") != std::string::npos; }));
        Vector2 label_box{label.x, label.y - 11};
        Vector2 label_size{84, 13};
        Label_Pixels before = label_pixels(display.name, program.window, label_box, label_size);

        program.xdotool("mousemove --window " + program.window + " " + pixel_arguments(ramp_on_screen) + " click 1");
        ASSERT_TRUE(eventually([&] { return program.log().find("Selected Brush_Entity " + std::to_string(RAMP)) != std::string::npos; }))
            << program.log();
        // The label takes the selected colour: warmer than the white it had.
        Label_Pixels after;
        EXPECT_TRUE(eventually([&] {
            after = label_pixels(display.name, program.window, label_box, label_size);
            return after.count > 0 && after.mean_red_over_blue > before.mean_red_over_blue + 6;
        })) << before.mean_red_over_blue << " / " << after.mean_red_over_blue;

        // Drag the X arrow: press on it, move once the drag runs, release once the brush is there.
        program.xdotool("mousemove --window " + program.window + " " + pixel_arguments(arrow) + " mousedown 1");
        EXPECT_TRUE(eventually([&] { return program.log().find("Gizmo drag started") != std::string::npos; })) << program.log();
        program.xdotool("mousemove --window " + program.window + " " + pixel_arguments(dragged_to));
        Vector3 moved;
        EXPECT_TRUE(eventually([&] {
            std::vector<Snapshot_Brush> brushes = brushes_now();
            for (const Snapshot_Brush& b : brushes)
                if (b.position.y == origin.y && b.position.z == origin.z && b.position.x != origin.x) moved = b.position;
            return moved.x == expected_x;
        })) << moved.x << " expected " << expected_x;
        program.xdotool("mouseup 1");
        EXPECT_TRUE(eventually([&] { return program.log().find("Edit: gizmo drag") != std::string::npos; }));
        EXPECT_EQ(std::fmod(moved.x * 4, 1.0f), 0.0f);  // on the 0.25 grid

        program.xdotool("key ctrl+s");
        EXPECT_TRUE(eventually([&] { return program.log().find("level saved, took ") != std::string::npos; })) << program.log();
        std::string saved = read_file_or_empty(directory.path + "/resource/levels/testing/" + ramp.transform_file);
        EXPECT_NE(saved.find(format("position = % % %", expected_x, origin.y, origin.z)), std::string::npos) << saved;

        size_t brush_count = brushes_now().size();
        program.xdotool("key ctrl+d");
        EXPECT_TRUE(eventually([&] { return brushes_now().size() == brush_count + 1; }));
        program.xdotool("key Delete");
        EXPECT_TRUE(eventually([&] { return brushes_now().size() == brush_count; }));
        program.xdotool("key ctrl+z");
        EXPECT_TRUE(eventually([&] { return brushes_now().size() == brush_count + 1; }));

        // Fly: right button and W held until the view has changed.
        program.xdotool("mousemove --window " + program.window + " 20 60 mousedown 3 keydown w");
        Label_Pixels still = label_pixels(display.name, program.window, {0, 60}, {640, 240});
        EXPECT_TRUE(eventually([&] {
            Label_Pixels now = label_pixels(display.name, program.window, {0, 60}, {640, 240});
            return now.brightness != still.brightness;
        }));
        program.xdotool("keyup w mouseup 3");
        int status = program.close_and_wait();
        ASSERT_NE(status, -1);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program.output();
        first_state = read_file_or_empty(directory.path + "/editor_state.txt");
        Editor_Persisted_State left;
        parse_editor_state(first_state, &left);
        camera_after = left.camera_position;
        // On a fast machine the view changes within a few centimetres of flight.
        EXPECT_GT(length(camera_after - Editor_Persisted_State{}.camera_position), 0.01f) << first_state;
        EXPECT_TRUE(unexpected_error_lines(program.log()).empty()) << program.log();
    }
    {
        // The next run starts with the camera where it was left; it goes no further
        // until the editor runs, so it writes the same state back.
        Program_Run program(directory.path, display.name, "--width 640 --height 360", executable);
        ASSERT_TRUE(program.find_window("^Quillmere - Game$")) << program.output();
        ASSERT_TRUE(eventually([&] { return program.log().find("Changed to game") != std::string::npos; }));
        ASSERT_NE(program.close_and_wait(), -1);
        std::string state = read_file_or_empty(directory.path + "/editor_state.txt");
        EXPECT_EQ(state_line(state, "camera_position"), state_line(first_state, "camera_position"));
        EXPECT_EQ(state_line(state, "camera_yaw"), state_line(first_state, "camera_yaw"));
    }
}

// Two groups taken at once: Shift+click adds the second, one Control+D copies both
// and one Control+Z takes the copies back, the arrow moves both, and Control+C
// carries them to a second running instance, where Control+V places them and
// Control+S saves them into its level.
TEST(Editor_Run, ShiftClickTwoGroupsDuplicateMoveAndPasteThemIntoAnotherInstance) {
    Brush_Port_Turn turn;
    Own_Display display;
    ASSERT_TRUE(display.ready);
    Temporary_Directory first_directory, second_directory;
    std::string first_executable = copy_of_program(first_directory.path);
    std::string second_executable = copy_of_program(second_directory.path);
    Level level = read_testing_level();
    struct Release_Level {
        Level* level;
        ~Release_Level() { free_slots(&level->slots); }
    } release_level{&level};
    constexpr u64 BOX = 21;  // a box of "testing" that stands free to the right
    ASSERT_GT(level.slots.size(), BOX);
    ASSERT_EQ(level.slots[BOX].data.type, &TYPE_Brush_Entity);
    Vector3 ramp_place = level.slots[level.slots[RAMP].data.data.brush.transform.id].data.data.transform.position;
    Vector3 box_place = level.slots[level.slots[BOX].data.data.brush.transform.id].data.data.transform.position;
    Vector3 middle = (ramp_place + box_place) * 0.5f;
    f32 s = 0.07f * length(middle - Editor_Persisted_State{}.camera_position);
    int level_brushes = brush_files_in(std::string(QM_SOURCE_DIR) + "/root/resource/levels/testing");

    Program_Run first(first_directory.path, display.name, "--width 640 --height 360", first_executable);
    ASSERT_TRUE(first.find_window("^Quillmere - Game$")) << first.output();
    ASSERT_TRUE(eventually([&] { return first.log().find("Brush geometry service: listening on port 6001") != std::string::npos; }));
    ASSERT_TRUE(first.press_until("F5", [&] { return first.log().find("Changed to editor") != std::string::npos; }));
    first.xdotool("mousemove --window " + first.window + " " + pixel_arguments(on_screen(brush_centre(&level, RAMP))) + " click 1");
    ASSERT_TRUE(eventually([&] { return first.log().find("Selected Brush_Entity " + std::to_string(RAMP)) != std::string::npos; }));
    first.xdotool("mousemove --window " + first.window + " " + pixel_arguments(on_screen(brush_centre(&level, BOX))) +
                  " keydown shift click 1 keyup shift");
    ASSERT_TRUE(eventually([&] { return first.log().find("Selected Brush_Entity 21, 2 selected") != std::string::npos; })) << first.log();

    size_t brush_count = brushes_now().size();
    first.xdotool("key ctrl+d");
    EXPECT_TRUE(eventually([&] { return brushes_now().size() == brush_count + 2; }));
    EXPECT_EQ(count_of(first.log(), "Edit: duplicate"), 1);
    first.xdotool("key ctrl+z");
    EXPECT_TRUE(eventually([&] { return brushes_now().size() == brush_count; }));

    // The X arrow stands at the two groups' middle; both follow it by the same snapped step.
    auto placed_at = [&](Vector3 place) {
        std::vector<Snapshot_Brush> brushes = brushes_now();
        return std::any_of(brushes.begin(), brushes.end(), [&](const Snapshot_Brush& brush) { return brush.position == place; });
    };
    first.xdotool("mousemove --window " + first.window + " " + pixel_arguments(on_screen(middle + Vector3{s, 0, 0})) + " mousedown 1");
    EXPECT_TRUE(eventually([&] { return first.log().find("Gizmo drag started") != std::string::npos; })) << first.log();
    first.xdotool("mousemove --window " + first.window + " " + pixel_arguments(on_screen(middle + Vector3{s + 1.6f, 0, 0})));
    Vector3 step{1.5f, 0, 0};  // 1.6 on the quarter grid
    EXPECT_TRUE(eventually([&] { return placed_at(ramp_place + step) && placed_at(box_place + step); }));
    first.xdotool("mouseup 1");
    EXPECT_TRUE(eventually([&] { return first.log().find("Edit: gizmo drag") != std::string::npos; }));

    // The second instance, below the first on the same display.
    Program_Run second(second_directory.path, display.name, "--width 640 --height 360", second_executable);
    ASSERT_TRUE(eventually([&] {
        std::string found = second.xdotool("search --name '^Quillmere - ' 2>/dev/null | grep -v '^" + first.window + "$' | head -n 1");
        second.window = found;
        return !found.empty();
    }));
    second.xdotool("windowmove " + second.window + " 32 400");
    ASSERT_TRUE(second.press_until("F5", [&] { return second.log().find("Changed to editor") != std::string::npos; }));
    // The owner of the clipboard answers from its own frames; should a slow frame
    // miss the moment, the copy is made again.
    EXPECT_TRUE(eventually(
        [&] {
            first.xdotool("windowfocus --sync " + first.window + " key ctrl+c");
            if (!eventually([&] { return first.log().find("in 2 groups to the clipboard") != std::string::npos; })) return false;
            second.xdotool("windowfocus --sync " + second.window + " mousemove --window " + second.window + " " +
                           pixel_arguments(on_screen({0, 0, 0})) + " key ctrl+v");
            return eventually([&] { return second.log().find("Pasted ") != std::string::npos || second.log().find("Nothing pasted") != std::string::npos; }) &&
                   second.log().find("Pasted ") != std::string::npos;
        },
        5))
        << second.log();
    EXPECT_NE(second.log().find("Pasted 4 entities in 2 groups"), std::string::npos) << second.log();
    second.xdotool("key ctrl+s");
    EXPECT_TRUE(eventually([&] { return second.log().find("level saved, took ") != std::string::npos; })) << second.log();
    EXPECT_EQ(brush_files_in(second_directory.path + "/resource/levels/testing"), level_brushes + 2);

    for (Program_Run* program : {&second, &first}) {
        int status = program->close_and_wait();
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << program->output();
        EXPECT_TRUE(unexpected_error_lines(program->log()).empty()) << program->log();
    }
}

// A drag whose release is lost in play (F5 with the button held) ends when the editor
// is back, as one undo step; Delete and Control+Z in the middle of a drag wait for
// its release and then apply in order.
TEST(Editor_Run, DragAcrossF5AndDeleteOrUndoDuringADrag) {
    Ramp_Run run;
    ASSERT_TRUE(run.display.ready && run.ramp_found);
    const Ramp_View& ramp = run.ramp;
    auto ramp_x = [&](f32* x) {
        for (const Snapshot_Brush& b : brushes_now())
            if (b.position.y == ramp.origin.y && b.position.z == ramp.origin.z && (b.position.x == ramp.origin.x || b.position.x == ramp.expected_x)) {
                *x = b.position.x;
                return true;
            }
        return false;
    };
    auto ramp_at = [&](f32 expected) {
        f32 x = NAN;
        return ramp_x(&x) && x == expected;
    };

    Program_Run program(run.directory.path, run.display.name, "--width 640 --height 360", run.executable);
    auto log_count = [&](const std::string& text) { return count_of(program.log(), text); };
    auto start_drag = [&](int drags) {
        program.xdotool("mousemove --window " + program.window + " " + pixel_arguments(ramp.arrow) + " mousedown 1");
        EXPECT_TRUE(eventually([&] { return log_count("Gizmo drag started") == drags; })) << program.log();
        program.xdotool("mousemove --window " + program.window + " " + pixel_arguments(ramp.dragged_to));
        EXPECT_TRUE(eventually([&] { return ramp_at(ramp.expected_x); }));
    };
    ASSERT_TRUE(program.find_window("^Quillmere - Game$")) << program.output();
    ASSERT_TRUE(eventually([&] { return log_count("Brush geometry service: listening on port 6001") > 0; }));
    ASSERT_TRUE(program.press_until("F5", [&] { return log_count("Changed to editor") == 1; }));
    size_t brush_count = brushes_now().size();
    program.xdotool("mousemove --window " + program.window + " " + pixel_arguments(ramp.body) + " click 1");
    ASSERT_TRUE(eventually([&] { return log_count("Selected Brush_Entity " + std::to_string(RAMP)) > 0; })) << program.log();

    // F5 in the middle of the drag; the button goes up in play.
    start_drag(1);
    ASSERT_TRUE(program.press_until("F5", [&] { return log_count("Changed to game") == 2; }));
    program.xdotool("mouseup 1");
    ASSERT_TRUE(program.press_until("F5", [&] { return log_count("Changed to editor") == 2; }));
    EXPECT_TRUE(eventually([&] { return log_count("Gizmo drag ended: the button is up") == 1; })) << program.log();
    EXPECT_EQ(log_count("Edit: gizmo drag"), 1);
    program.xdotool("mousemove --window " + program.window + " 20 60 key ctrl+z");
    EXPECT_TRUE(eventually([&] { return log_count("Undo: gizmo drag") == 1; })) << program.log();
    EXPECT_TRUE(eventually([&] { return ramp_at(ramp.origin.x); }));

    // Delete, then Control+Z, while the button is held: nothing happens until the release.
    start_drag(2);
    program.xdotool("key Delete");
    program.xdotool("key ctrl+z");
    EXPECT_EQ(brushes_now().size(), brush_count);
    EXPECT_EQ(log_count("Edit: delete"), 0);
    program.xdotool("mouseup 1");
    EXPECT_TRUE(eventually([&] { return log_count("Undo: delete") == 1; })) << program.log();
    std::string log = program.log();
    size_t dragged = log.rfind("Edit: gizmo drag"), deleted = log.find("Edit: delete"), undone = log.find("Undo: delete");
    EXPECT_TRUE(dragged < deleted && deleted < undone) << log;
    EXPECT_EQ(log_count("Undo: gizmo drag"), 1);
    f32 ramp_now = NAN;
    EXPECT_TRUE(eventually([&] { return brushes_now().size() == brush_count && ramp_x(&ramp_now) && ramp_now == ramp.expected_x; }))
        << brushes_now().size() << " brushes of " << brush_count << ", the ramp at x " << ramp_now << " (expected " << ramp.expected_x << ")\n"
        << program.log();
    ASSERT_NE(program.close_and_wait(), -1);
    EXPECT_TRUE(unexpected_error_lines(program.log()).empty()) << program.log();
}
