// The key map's one table against what is built from it: the README's key table
// row for row, the overlay's rows in each mode, the overlay's layout and when it
// shows, the palette command "keys", and the editor's status line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "app/key_map.h"
#include "app/palette.h"
#include "app/palette_commands.h"
#include "editor/editor_overlays.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// The rows of the README's key table: the lines after its header and separator,
// up to the first line that is not a table line.
std::vector<std::string> readme_key_rows(const std::string& readme, bool* found) {
    std::vector<std::string> lines = lines_of(readme);
    std::vector<std::string> header = lines_of(key_map_readme_table());
    std::vector<std::string> rows;
    *found = false;
    for (size_t i = 0; i + 1 < lines.size(); i += 1) {
        if (lines[i] != header[0]) continue;
        *found = lines[i + 1] == header[1];
        for (size_t j = i + 2; j < lines.size() && starts_with(lines[j], "|"); j += 1) rows.push_back(lines[j]);
        break;
    }
    return rows;
}

Editor_Status status(Gizmo_Mode mode, bool selection = true, bool brush = false) {
    Editor_Status s;
    s.mode = mode;
    s.has_selection = s.has_transform = selection;
    s.is_brush = brush;
    return s;
}

}  // namespace

TEST(Key_Map, EveryRowIsWholeAndNoKeyIsListedTwiceInOnePlace) {
    std::set<std::pair<Key_Where, std::string_view>> seen;
    for (const Key_Binding& binding : key_bindings()) {
        EXPECT_FALSE(binding.keys.empty());
        EXPECT_FALSE(binding.action.empty()) << binding.keys;
        // A "|" would split the README's table cell.
        EXPECT_EQ(binding.keys.find('|'), std::string_view::npos) << binding.keys;
        EXPECT_EQ(binding.action.find('|'), std::string_view::npos) << binding.action;
        EXPECT_TRUE(seen.insert({binding.where, binding.keys}).second) << binding.keys << " twice in " << key_where_name(binding.where);
    }
}

// The README shows the table of the code: every row of the table, in its order,
// and no row the code does not have. A key added to the table without its README
// line fails here, with the table to paste.
TEST(Key_Map, ReadmeKeyTableIsTheCodesTable) {
    std::string readme = read_file_or_empty(std::string(QM_SOURCE_DIR) + "/README.md");
    ASSERT_FALSE(readme.empty());
    bool found = false;
    std::vector<std::string> rows = readme_key_rows(readme, &found);
    ASSERT_TRUE(found) << "README.md has no key table; it should read:\n" << key_map_readme_table();
    std::vector<std::string> expected;
    for (const Key_Binding& binding : key_bindings()) expected.push_back(key_map_readme_row(binding));
    for (const std::string& row : expected)
        EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << "README.md lacks the key row: " << row;
    for (const std::string& row : rows)
        EXPECT_NE(std::find(expected.begin(), expected.end(), row), expected.end()) << "README.md has a key row the code does not: " << row;
    EXPECT_EQ(rows, expected) << "README.md's key table should read:\n" << key_map_readme_table();
    // The palette command and the key that show the map are named in the README.
    EXPECT_NE(readme.find("F2"), std::string::npos);
    EXPECT_NE(readme.find("`keys`"), std::string::npos);
}

// The overlay of a mode shows that mode's rows, then those of both modes, then the
// palette's, all from the table; between the two modes every row is shown.
TEST(Key_Map, OverlayRowsComeFromTheTable) {
    std::vector<Key_Binding> editor = key_map_rows(Key_Where::Editor), game = key_map_rows(Key_Where::Game);
    auto rows_where = [](Key_Where where) {
        std::vector<std::string> rows;
        for (const Key_Binding& binding : key_bindings())
            if (binding.where == where) rows.push_back(key_map_row_text(binding));
        return rows;
    };
    auto texts = [](const std::vector<Key_Binding>& rows) {
        std::vector<std::string> out;
        for (const Key_Binding& row : rows) out.push_back(key_map_row_text(row));
        return out;
    };
    for (Key_Where mode : {Key_Where::Editor, Key_Where::Game}) {
        std::vector<std::string> expected = rows_where(mode);
        for (Key_Where shared : {Key_Where::Both, Key_Where::Palette})
            for (const std::string& row : rows_where(shared)) expected.push_back(row);
        EXPECT_EQ(texts(key_map_rows(mode)), expected) << key_where_name(mode);
    }
    for (const Key_Binding& binding : key_bindings()) {
        std::string text = key_map_row_text(binding);
        std::vector<std::string> e = texts(editor), g = texts(game);
        bool shown = std::find(e.begin(), e.end(), text) != e.end() || std::find(g.begin(), g.end(), text) != g.end();
        EXPECT_TRUE(shown) << text;
    }
    // The overlay's lines: the same rows, each group under its heading.
    for (Key_Where mode : {Key_Where::Editor, Key_Where::Game}) {
        std::vector<std::string> rows, headings;
        for (const Key_Map_Item& item : key_map_items(mode)) {
            if (item.heading) headings.push_back(std::string(item.keys));
            else rows.push_back(key_map_row_text({item.where, item.keys, item.action}));
        }
        EXPECT_EQ(rows, texts(key_map_rows(mode)));
        std::vector<std::string> expected_headings;
        for (Key_Where where : {mode, Key_Where::Both, Key_Where::Palette}) expected_headings.push_back(std::string(key_where_heading(where)));
        EXPECT_EQ(headings, expected_headings);
        EXPECT_TRUE(key_map_items(mode).front().heading);
    }
    EXPECT_EQ(key_map_row_text({Key_Where::Both, "F5", "switch between the game and the editor"}), "F5 : switch between the game and the editor");
    EXPECT_NE(key_map_title(Key_Where::Editor).find("editor"), std::string::npos);
    EXPECT_NE(key_map_title(Key_Where::Game).find("game"), std::string::npos);
}

// F2 is read by the key map alone: no other source names it.
TEST(Key_Map, TheKeyMapKeyIsUsedByNothingElse) {
    EXPECT_EQ(KEY_MAP_KEY, u32(Key_F2));
    std::vector<std::string> users;
    for (const auto& entry : fs::recursive_directory_iterator(std::string(QM_SOURCE_DIR) + "/source")) {
        if (!entry.is_regular_file()) continue;
        std::string text = read_file_or_empty(entry.path().string());
        if (text.find("Key_F2") != std::string::npos || text.find("KEY_MAP_KEY") != std::string::npos)
            users.push_back(fs::relative(entry.path(), std::string(QM_SOURCE_DIR) + "/source").string());
    }
    std::sort(users.begin(), users.end());
    EXPECT_EQ(users, (std::vector<std::string>{"app/key_map.h", "app/key_map_overlay.cpp", "platform/input_events.h"}));
}

TEST(Key_Map, LayoutFitsTheWindowWithTheLargestTextThatFits) {
    // Widths per pixel of text as the monospaced font gives them (about half a pixel a character).
    f32 keys = 12, action = 25, title = 33;
    Key_Map_Layout big = layout_key_map(24, keys, action, title, 1920, 1080);
    EXPECT_TRUE(big.fits);
    EXPECT_EQ(big.text_size, 18);
    EXPECT_EQ(big.columns, 1);
    EXPECT_EQ(big.rows_per_column, 24);
    EXPECT_LE(big.left + big.width, 1920);
    EXPECT_GE(big.left, 0);

    Key_Map_Layout small = layout_key_map(24, keys, action, title, 800, 600);
    EXPECT_TRUE(small.fits);
    EXPECT_LT(small.text_size, 18);
    EXPECT_GE(small.columns * small.rows_per_column, 24);
    EXPECT_LE(small.width, 800 - 32);
    EXPECT_LE(small.height, 600 - 32);
    EXPECT_GE(small.left, 16);
    EXPECT_GE(small.top, 16);

    // Nothing fits a stamp: the smallest text in the most columns, said so.
    Key_Map_Layout stamp = layout_key_map(24, keys, action, title, 100, 80);
    EXPECT_FALSE(stamp.fits);
    EXPECT_EQ(stamp.text_size, 8);
    EXPECT_EQ(stamp.columns, 3);
}

TEST(Key_Map, ShownWhileHeldOrPinnedNeverUnderThePalette) {
    Key_Map_Overlay overlay;
    EXPECT_FALSE(key_map_visible(&overlay, false, false));
    EXPECT_TRUE(key_map_visible(&overlay, true, false));
    EXPECT_TRUE(key_map_visible(&overlay, true, false));
    EXPECT_FALSE(key_map_visible(&overlay, false, false));
    overlay.pinned = true;  // "keys"
    EXPECT_TRUE(key_map_visible(&overlay, false, false));
    EXPECT_FALSE(key_map_visible(&overlay, false, true));  // the palette is open
    EXPECT_TRUE(key_map_visible(&overlay, false, false));
    // A new press of F2 ends the pin: shown while held, gone on release.
    EXPECT_TRUE(key_map_visible(&overlay, true, false));
    EXPECT_FALSE(overlay.pinned);
    EXPECT_FALSE(key_map_visible(&overlay, false, false));
}

TEST(Key_Map, PaletteCommandKeysPinsAndUnpins) {
    std::vector<Command> list = global_commands();
    auto keys = std::find_if(list.begin(), list.end(), [](const Command& c) { return c.display_name == "keys"; });
    ASSERT_NE(keys, list.end());
    sort_commands(&list, "keys");
    EXPECT_EQ(list.front().display_name, "keys");
    key_map_overlay = {};
    bool close = false;
    list.front().handler(list.front(), &close);
    EXPECT_TRUE(close);
    EXPECT_TRUE(key_map_overlay.pinned);
    list.front().handler(list.front(), &close);
    EXPECT_FALSE(key_map_overlay.pinned);
    key_map_overlay = {};
}

TEST(Editor_Status_Line, NamesTheToolAndItsNextStep) {
    EXPECT_EQ(editor_status_text(status(Gizmo_Mode::Translate)),
              "Translate | Global | Move: drag an arrow to move the selection; E/T/Z choose the gizmo, U the axes");
    Editor_Status local = status(Gizmo_Mode::Rotate);
    local.space = Gizmo_Space::Local;
    EXPECT_EQ(editor_status_text(local), "Rotate | Local | Rotate: drag a ring to turn the selection; W/T/Z choose the gizmo, U the axes");
    EXPECT_EQ(editor_status_text(status(Gizmo_Mode::Translate, false)),
              "Translate | Global | Move: click an entity or its label to select it; hold F2 for the keys");
    EXPECT_NE(editor_status_text(status(Gizmo_Mode::Brush, true, true)).find("Faces: drag a face's cube"), std::string::npos);
    EXPECT_NE(editor_status_text(status(Gizmo_Mode::Brush, true, false)).find("Faces: select a brush"), std::string::npos);
    EXPECT_NE(editor_status_text(status(Gizmo_Mode::Brush_Planes, true, true)).find("Planes: drag a face's middle to move its plane, Space adds a plane"),
              std::string::npos);
    Editor_Status dragging = status(Gizmo_Mode::Translate);
    dragging.dragging = true;
    EXPECT_NE(editor_status_text(dragging).find("Move: release to drop the selection"), std::string::npos);
    Editor_Status flying = status(Gizmo_Mode::Rotate);
    flying.flying = true;
    EXPECT_NE(editor_status_text(flying).find("| Fly: W A S D fly"), std::string::npos);
    Editor_Status no_transform = status(Gizmo_Mode::Translate);
    no_transform.has_transform = false;
    EXPECT_NE(editor_status_text(no_transform).find("no transform"), std::string::npos);
    // Every tool is named the way the key map names its gizmo.
    for (Gizmo_Mode mode : {Gizmo_Mode::Translate, Gizmo_Mode::Rotate, Gizmo_Mode::Brush, Gizmo_Mode::Brush_Planes}) {
        bool named = false;
        for (const Key_Binding& binding : key_bindings())
            named = named || starts_with(binding.action, format("% gizmo", gizmo_tool_name(mode)));
        EXPECT_TRUE(named) << gizmo_tool_name(mode);
    }
}
