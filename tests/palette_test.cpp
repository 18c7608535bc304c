// The command palette without a window: ranking, selection wrap, the level
// keyword, typing and Backspace over UTF-8, and the commands run against the world
// (creation and recolouring go into the undo history, save as, restore autosave).
#include <gtest/gtest.h>

#include <filesystem>

#include "app/main_loop.h"
#include "app/palette.h"
#include "app/palette_commands.h"
#include "editor/autosave.h"
#include "entity/brush_geometry.h"
#include "editor/editor_camera.h"
#include "editor/editor_state.h"
#include "editor/undo.h"
#include "editor/level_files.h"
#include "editor/editor.h"
#include "editor/level_names.h"
#include "render/render_commands.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Defaults to a plain press; tests add Key_Repeat to check which keys honour held-down repeats.
Input_Event key_event(u32 key, u64 flags = Key_Pressed) {
    Input_Event event;
    event.type = Input_Event_Type::Key;
    event.key = {key, flags};
    return event;
}

// One Text event per UTF-8 character, bytes packed little-endian as the input module does.
std::vector<Input_Event> typed(std::string_view utf8) {
    std::vector<Input_Event> events;
    for (size_t at = 0; at < utf8.size();) {
        // A character runs from its lead byte through every following continuation byte (top bits
        // 10). For example, the two bytes 0xC3 0xA9 become one event with utf8_char 0xA9C3 and
        // utf8_count 2.
        size_t end = at + 1;
        while (end < utf8.size() && (u8(utf8[end]) & 0xC0) == 0x80) end += 1;
        Input_Event event;
        event.type = Input_Event_Type::Text;
        // Cleared so the OR below starts from zero for each character.
        event.text = {};
        for (size_t i = at; i < end; i += 1) event.text.utf8_char |= u32(u8(utf8[i])) << (8 * (i - at));
        event.text.utf8_count = u8(end - at);
        events.push_back(event);
        at = end;
    }
    return events;
}

// Commands carrying only a display name and a null action, enough for ranking and selection tests
// that never run them.
std::vector<Command> named(std::initializer_list<const char*> names) {
    std::vector<Command> list;
    for (const char* name : names) list.push_back({name, nullptr, {}});
    return list;
}

bool has_entry(const std::vector<Command>& list, std::string_view name) {
    for (const Command& command : list)
        if (command.display_name == name) return true;
    return false;
}

}  // namespace

TEST(Palette_Score, SubsequenceBonusesAndCompleteMatch) {
    struct Case {
        const char* name;
        const char* text;
        s64 score;
    } cases[] = {
        {"exit", "exit", -39},            // 11 + 6 + 6 + 6, complete
        {"exit", "ex", -27},              // 11 + 6, complete
        {"make box brush", "mbb", -23},   // 11 + 1 + 1, complete
        {"save level", "sl", -22},        // 11 + 1, complete
        {"exit", "xt", -12},              // 1 + 1: the i between ends the run
        {"exit", "EX", 0},                // case-sensitive
        {"exit", "exits", -29},           // the s is never found: no completion bonus
    };
    // Lower scores rank first. By these cases, matching the name's first character is worth 11, a
    // match right after the previous one 6, and any other match 1. Finding every typed character
    // adds 10, so "xt" gives -(1+1+10) = -12, while "exits" stays at -(11+6+6+6) = -29.
    for (const Case& c : cases) EXPECT_EQ(palette_score(c.name, c.text), c.score) << c.name << " / " << c.text;
}

TEST(Palette_Score, ExRanksExitFirstAndEveryCommandStays) {
    std::vector<Command> list = named({"make player spawn", "make box brush", "level", "save level", "save as",
                                       "switch game/editor", "toggle fullscreen", "toggle vsync (FIFO)", "exit"});
    // Sorting only reorders: commands scoring 0 are kept, so all nine remain.
    sort_commands(&list, "ex");
    EXPECT_EQ(list.front().display_name, "exit");
    EXPECT_EQ(list.size(), 9u);
    for (size_t i = 1; i < list.size(); i += 1) EXPECT_LE(palette_score(list[i - 1].display_name, "ex"), palette_score(list[i].display_name, "ex"));
}

TEST(Palette_Selection, WrapsBothWays) {
    struct Case {
        s64 selection, count, wrapped;
    } cases[] = {{0, 5, 0}, {-1, 5, 4}, {5, 5, 0}, {6, 5, 1}, {-3, 5, 4}, {3, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(wrap_selection(c.selection, c.count), c.wrapped) << c.selection << " of " << c.count;

    Palette p;
    p.open = true;
    std::vector<Command> list = named({"a", "b", "c"});
    // palette_input only moves the selection to -1; rank_commands wraps it once the list size is
    // known.
    palette_input(&p, {key_event(Key_Arrow_Up)});
    rank_commands(&p, &list);
    EXPECT_EQ(p.selection, 2);  // Up on the first entry selects the last
    palette_input(&p, {key_event(Key_Arrow_Down, Key_Pressed | Key_Repeat)});
    rank_commands(&p, &list);
    EXPECT_EQ(p.selection, 0);  // Down on the last selects the first, repeats included
}

TEST(Palette_Level, KeywordRules) {
    struct Case {
        const char* text;
        const char* keyword;
        bool offers_levels;
    } cases[] = {
        {"lvl te", "lvl", true}, {"lvl", "lvl", true},     {"level", "level", true}, {"lvlx", "level", true},
        {"level a b", "level", true}, {"le", "level", false}, {"save level", "save", false},
    };
    // The keyword alone does not decide whether levels are offered: "lvlx" and "le" both report
    // "level", but only "lvlx" offers level entries.
    for (const Case& c : cases) {
        EXPECT_EQ(level_keyword(c.text), c.keyword) << c.text;
        EXPECT_EQ(offers_level_entries(c.text), c.offers_levels) << c.text;
    }
}

TEST(Palette_Input, OpensClosesAndEditsUtf8Text) {
    Palette p;
    // Text typed while the palette is closed is discarded, not buffered for later.
    palette_input(&p, typed("ignored while closed"));
    EXPECT_EQ(p.text_length, 0);
    palette_input(&p, {key_event(Key_Tab, Key_Pressed | Key_Repeat)});
    EXPECT_FALSE(p.open);  // a repeat never toggles
    palette_input(&p, {key_event(Key_Tab)});
    ASSERT_TRUE(p.open);

    palette_input(&p, typed("aé€😀"));
    EXPECT_EQ(palette_text(p), "aé€😀");
    // Five expectations for four characters: the last Backspace on empty text must leave it empty.
    // Each step removes a whole character of 4, 3 or 2 bytes, even though every press is a repeat.
    const char* after_each[] = {"aé€", "aé", "a", "", ""};
    for (const char* expected : after_each) {
        palette_input(&p, {key_event(Key_Backspace, Key_Pressed | Key_Repeat)});
        EXPECT_EQ(palette_text(p), expected);
    }

    palette_input(&p, {key_event(Key_Return)});
    EXPECT_TRUE(p.execute_requested);
    palette_input(&p, {key_event(Key_Escape, Key_Pressed | Key_Repeat)});
    EXPECT_FALSE(p.open);  // a held Escape closes
    // Escape on a closed palette opens it; only the repeat was refused that toggle just above.
    palette_input(&p, {key_event(Key_Escape)});
    EXPECT_TRUE(p.open);
    palette_input(&p, {key_event(Key_Escape)});
    EXPECT_FALSE(p.open);
}

TEST(Palette_Input, TextBeyondTheBufferIsDroppedWithoutSplittingACharacter) {
    Palette p;
    p.open = true;
    set_palette_text(&p, std::string(PALETTE_TEXT_CAPACITY - 1, 'a'));
    palette_input(&p, typed("é"));  // two bytes, one free
    EXPECT_EQ(p.text_length, PALETTE_TEXT_CAPACITY - 1);
    // 'b' fills the last free byte and 'c' is dropped, so the text uses the full capacity with no
    // room kept for a terminator.
    palette_input(&p, typed("bc"));
    EXPECT_EQ(p.text_length, PALETTE_TEXT_CAPACITY);
    EXPECT_EQ(p.text[PALETTE_TEXT_CAPACITY - 1], 'b');
}

TEST(Palette_Commands, GroundPointMeetsTheFloorInHalfSteps) {
    // The ray is followed to y = 0. These cases fit snapping x and z toward zero to a multiple of
    // 0.5: 1.7 becomes 1.5 and -1.7 becomes -1.5.
    EXPECT_EQ(ground_point({{1.7f, 2, -1.7f}, {0, -1, 0}}), (Vector3{1.5f, 0, -1.5f}));
    // Along (1, -1, 2) the ray drops 4 after moving 4 in x and 8 in z, already whole half steps.
    EXPECT_EQ(ground_point({{0, 4, 0}, normalize(Vector3{1, -1, 2})}), (Vector3{4, 0, 8}));
    // A level ray never meets the floor, so the origin is kept with its y of 3, and only x and z
    // are snapped (0.2 becomes 0).
    EXPECT_EQ(ground_point({{1.7f, 3, 0.2f}, {1, 0, 0}}), (Vector3{1.5f, 3, 0}));  // level ray: the origin
}

namespace {

// The editor with a level save root of its own, looking straight down at (2.3, 0, -0.7).
struct Palette_World : testing::Test {
    Temporary_Directory directory;
    void SetUp() override {
        // Saves go under the test's temporary directory, so the checks on directory.path below see
        // exactly what the commands wrote.
        level_save_root = directory.path + "/resource/";
        replace_world({});
        clear_undo_history();
        editor_state = Editor_Persisted_State{};
        editor_state.loaded_level = "palette_test";
        app_mode = App_Mode::Editor;
        palette = {};
        // The commands place new entities from the camera in render_commands, so the fixture puts
        // its own straight-down camera there.
        render_commands.camera_world.view_matrix = editor_view_matrix(looking_down());
        render_commands.camera_world.projection_matrix = editor_projection_matrix(looking_down(), 1);
    }
    void TearDown() override {
        clear_undo_history();
        replace_world({});
        level_save_root.clear();
        // Tests array_add into the selection, so its storage is freed before the state is reset
        // for the next test.
        array_free(&editor_state.selected_entities);
        editor_state = Editor_Persisted_State{};
        palette = {};
    }
    static Editor_Persisted_State looking_down() {
        Editor_Persisted_State camera;
        camera.camera_pitch = 89.5f;  // straight down would leave the view without a side direction
        camera.camera_position = {2.3f, 5, -0.7f};
        return camera;
    }
    // Types the text, presses Enter and lets the frame take and the next one run
    // the top-ranked command.
    void run(std::string_view text) {
        palette.open = true;
        // Selection 0 means Enter runs the top-ranked entry for the text.
        palette.selection = 0;
        set_palette_text(&palette, text);
        palette.execute_requested = true;
        palette_update_and_draw();
        palette_run_chosen_command();
        // Flushes creations the command queued, as place_box does, so the entity queries that
        // follow see them.
        apply_pending_creations();
    }
    Entity_Reference<Brush_Entity> place_box() {
        auto transform = create_entity<Transform>();
        auto brush = create_entity<Brush_Entity>();
        get_entity(brush)->transform = transform;
        // make_box_brush's colours start as (0.5, 0.5, 1, 1), the values the recolour test expects
        // after undo.
        get_entity(brush)->brush = make_box_brush(1);
        apply_pending_creations();
        return brush;
    }
};

}  // namespace

TEST_F(Palette_World, MakeBoxBrushAtTheGroundPointIsOneUndoStep) {
    run("make box brush");
    EXPECT_FALSE(palette.open);
    std::vector<Entity_Reference<Brush_Entity>> brushes = entities_of_type<Brush_Entity>();
    ASSERT_EQ(brushes.size(), 1u);
    const Transform* transform = get_entity(get_entity(brushes[0])->transform);
    ASSERT_NE(transform, nullptr);
    // The camera at (2.3, -0.7) looks nearly straight down, so the hit point snaps to (2, 0,
    // -0.5).
    EXPECT_EQ(transform->position, (Vector3{2, 0, -0.5f}));
    EXPECT_EQ(get_entity(brushes[0])->brush.planes.count, 6);

    // A single undo removes both the brush and the Transform it owns, so creating them is one
    // step.
    ASSERT_TRUE(undo_step());
    EXPECT_TRUE(entities_of_type<Brush_Entity>().empty());
    EXPECT_TRUE(entities_of_type<Transform>().empty());
    ASSERT_TRUE(redo_step());
    EXPECT_EQ(entities_of_type<Brush_Entity>().size(), 1u);

    run("make player spawn");
    EXPECT_EQ(entities_of_type<Player_Spawn_Point>().size(), 1u);
}

TEST_F(Palette_World, RedOnABrushAndAMeshRecoloursOnlyTheBrushAndUndoes) {
    auto brush = place_box();
    auto mesh = create_entity<Mesh_Entity>();
    get_entity(mesh)->color = {0.2f, 0.3f, 0.4f};
    apply_pending_creations();
    // A mesh and a brush are both selected, so the command must pick out the brush and leave the
    // mesh colour untouched.
    array_add(&editor_state.selected_entities, mesh.id);
    array_add(&editor_state.selected_entities, brush.id);
    EXPECT_TRUE(has_entry(gather_commands(""), "set brush color red"));

    run("set brush color red");
    for (const Color& c : get_entity(brush)->brush.colors) EXPECT_EQ(c, (Color{1, 0.1f, 0.1f, 1}));
    // The colour change marks the brush dirty.
    EXPECT_TRUE(get_entity(brush)->brush.is_dirty);
    EXPECT_EQ(get_entity(mesh)->color, (Vector3{0.2f, 0.3f, 0.4f}));
    ASSERT_TRUE(undo_step());
    for (const Color& c : get_entity(brush)->brush.colors) EXPECT_EQ(c, (Color{0.5f, 0.5f, 1, 1}));

    // Setting the count to zero empties the selection without freeing it; TearDown frees it.
    editor_state.selected_entities.count = 0;
    // The recolour command is offered only while something is selected.
    EXPECT_FALSE(has_entry(gather_commands(""), "set brush color red"));
}

TEST_F(Palette_World, LevelCommandsOnlyInTheEditorAndLevelListsTheLevels) {
    EXPECT_TRUE(has_entry(gather_commands(""), "save level"));
    EXPECT_TRUE(has_entry(gather_commands(""), "exit"));
    app_mode = App_Mode::Game;
    std::vector<Command> in_game = gather_commands("");
    // Game mode drops every level command but keeps the creation commands.
    EXPECT_FALSE(has_entry(in_game, "save level") || has_entry(in_game, "level") || has_entry(in_game, "save as"));
    EXPECT_TRUE(has_entry(in_game, "make box brush"));
    app_mode = App_Mode::Editor;

    // "lev" completes to the keyword instead of running a command. The palette stays open and
    // lists levels in place of the other commands.
    run("lev");
    EXPECT_TRUE(palette.open);
    EXPECT_EQ(palette_text(palette), "level");
    std::vector<Command> entries = gather_commands(palette_text(palette));
    EXPECT_TRUE(has_entry(entries, "level testing"));
    EXPECT_FALSE(has_entry(entries, "save level"));

    run("lvl te");
    EXPECT_FALSE(palette.open);
    EXPECT_EQ(editor_state.loaded_level, "testing");
    EXPECT_FALSE(entities_of_type<Brush_Entity>().empty());
}

TEST_F(Palette_World, SaveAsSavesUnderTheNewNameAndMakesItTheLoadedLevel) {
    place_box();
    run("save as");
    // With no name given, the palette is refilled with "save as " and stays open for typing.
    EXPECT_TRUE(palette.open);  // asks for the name
    EXPECT_EQ(palette_text(palette), "save as ");

    // A name that climbs out of the levels directory is refused: the loaded level stays as it was
    // and nothing is written.
    run("save as ../outside");
    EXPECT_EQ(editor_state.loaded_level, "palette_test");
    EXPECT_FALSE(fs::exists(directory.path + "/resource/outside"));

    run("save as copy");
    EXPECT_EQ(editor_state.loaded_level, "copy");
    // The new level directory holds two entries, and nothing is saved under the old name.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path + "/resource/levels/copy"), fs::directory_iterator()), 2);
    EXPECT_FALSE(fs::exists(directory.path + "/resource/levels/palette_test"));
}

TEST_F(Palette_World, RestoreAutosaveLoadsItWithoutTouchingTheSavedLevel) {
    auto brush = place_box();
    ASSERT_TRUE(write_autosave("palette_test"));
    std::string autosave = fs::path(list_autosaves("palette_test").back()).filename().string();
    destroy_entity(brush);
    EXPECT_TRUE(entities_of_type<Brush_Entity>().empty());
    ASSERT_TRUE(has_entry(gather_commands(""), "restore autosave " + autosave));

    run("restore autosave " + autosave);
    EXPECT_EQ(entities_of_type<Brush_Entity>().size(), 1u);
    EXPECT_EQ(editor_state.loaded_level, "palette_test");
    // Restoring loads the autosave into the world but never saves the level itself.
    EXPECT_FALSE(fs::exists(directory.path + "/resource/levels/palette_test"));
}

// Names are trimmed; the hand-over's name is refused; another existing level (packed
// or saved) is replaced only from the entry that says so.
TEST_F(Palette_World, SaveAsTrimsRefusesTheHandOverNameAndAsksBeforeReplacing) {
    place_box();
    struct Case { std::string_view name; bool replace; bool refused; };
    for (Case c : {Case{"fresh", false, false}, Case{"palette_test", false, false}, Case{"testing", false, true},
                   Case{"testing", true, false}, Case{"_editor_temp_hotreload", true, true}, Case{"a/b", true, true}})
        EXPECT_EQ(!save_as_refusal(c.name, c.replace).empty(), c.refused) << c.name << " " << c.replace;
    EXPECT_EQ(trimmed_level_name(" \t padded  "), "padded");

    run("save as   padded  ");
    EXPECT_EQ(editor_state.loaded_level, "padded");
    EXPECT_TRUE(fs::exists(directory.path + "/resource/levels/padded"));
    run("save as _editor_temp_hotreload");
    EXPECT_EQ(editor_state.loaded_level, "padded");
    EXPECT_FALSE(fs::exists(directory.path + "/resource/levels/_editor_temp_hotreload"));

    std::vector<Command> entries = gather_commands("save as testing");
    // For an existing level only the "(replace)" entry is offered, so a plain Enter cannot
    // overwrite it.
    EXPECT_TRUE(has_entry(entries, "save as testing (replace)"));
    EXPECT_FALSE(has_entry(entries, "save as testing"));
    EXPECT_TRUE(has_entry(gather_commands("save as padded"), "save as padded"));  // the loaded level: a plain save
    editor_state.loaded_level = "other";
    // The trailing space is trimmed. Since "padded" is no longer the loaded level, replacing it
    // now needs the entry.
    EXPECT_TRUE(has_entry(gather_commands("save as padded "), "save as padded (replace)"));
    run("save as padded (replace)");
    EXPECT_EQ(editor_state.loaded_level, "padded");
    // The "(replace)" suffix is read as a flag, not as part of the saved name.
    EXPECT_FALSE(fs::exists(directory.path + "/resource/levels/padded (replace)"));
}

// Loading over unsaved edits keeps them in an autosave first and says so; the
// selection is cleared so the gizmo does not land on what sits at the old index.
TEST_F(Palette_World, LoadingOverUnsavedEditsAutosavesThemAndClearsTheSelection) {
    editor.autosave = {};
    autosave_check_level(0);
    run("make box brush");  // an unsaved edit
    std::vector<Entity_Reference<Brush_Entity>> made = entities_of_type<Brush_Entity>();
    ASSERT_EQ(made.size(), 1u);
    select_only(made[0].id);
    editor.drag_recording = true;  // a drag runs as the level changes: its records are of the old world
    editor.drag_before = capture_entity_records(std::vector<Generic_Entity_Reference>{made[0]});
    Log_Recorder log;
    run("lvl testing");
    EXPECT_EQ(editor_state.loaded_level, "testing");
    EXPECT_EQ(editor_state.selected_entities.count, 0u);
    EXPECT_FALSE(editor.drag_recording);
    // Loading another level empties the undo history along with the selection.
    EXPECT_TRUE(editor.undo_history.steps.empty());
    std::vector<std::string> kept = list_autosaves("palette_test");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(log.contains("unsaved edits of \"palette_test\" kept in the autosave " + kept[0])) << log.all();

    run("lvl testing");  // nothing unsaved now: no autosave of "testing"
    EXPECT_TRUE(list_autosaves("testing").empty());
    editor_state.loaded_level = "palette_test";
    run("restore autosave " + fs::path(kept[0]).filename().string());
    EXPECT_EQ(entities_of_type<Brush_Entity>().size(), 1u);
    EXPECT_TRUE(has_unsaved_edits());  // restored, not saved
    run("lvl testing");
    // The restored edits are unsaved again, so loading over them writes a second autosave.
    EXPECT_EQ(list_autosaves("palette_test").size(), 2u);
}
