/*
 * Tests saving, loading and listing levels, with every save sent to a fresh temporary root and the
 * world emptied before and after each test. Each test loads the packed or given level files,
 * creates or destroys entities, saves, and then compares the files on disk, the log and the screen
 * notice with what a save must produce. One test caps the file size so writes fail like a full
 * disk and checks that the old level is kept. Another checks that a folder saved under the root
 * wins over the packed copy of the same name, and that the packed copy is the fallback.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "core/screen_messages.h"
#include "assets/asset_registry.h"
#include "platform/package.h"
#include "editor/editor_state.h"
#include "editor/level_files.h"
#include "entity/world.h"
#include "platform/file_system.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

struct Level_Test : testing::Test {
    Temporary_Directory directory;
    void SetUp() override {
        // Every save made during a test lands under this temporary root; TearDown clears it again.
        level_save_root = directory.path + "/resource/";
        replace_world({});
    }
    void TearDown() override {
        level_save_root.clear();
        replace_world({});
        // Tests set the current level to other and even refused names, so the name is put back
        // here.
        editor_state.loaded_level = "testing";
    }
    // Returns plain entry names sorted, so tests can compare whole vectors; a missing directory
    // sets error instead of throwing and yields an empty list.
    std::vector<std::string> files_in(const std::string& path) {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(path, error)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Registers every asset a level names, so its values resolve to handles whichever
// loaders this build has.
void register_level_assets(const std::string& prefix) {
    // Each newly registered asset takes the next id from here, so no two share one.
    u64 next_id = 1000;
    for (const std::string& name : list_packed_files(prefix)) {
        bool found = false;
        std::string_view text = find_packed_file(name, &found);
        // For each "A(" the name runs to the next ')': in "A(rock.glb)" with at 0 the ')' is at
        // 10, so substr(2, 8) gives "rock.glb"; the search then resumes at at + 2.
        for (size_t at = text.find("A("); at != std::string_view::npos; at = text.find("A(", at + 2)) {
            std::string asset(text.substr(at + 2, text.find(')', at) - at - 2));
            // The name "missing" and names already registered are skipped, so an asset named in
            // several files is registered once.
            if (asset == "missing" || find_asset(asset).type != Asset_Type::None) continue;
            // The suffix picks the type: .glb a mesh, .mat a material, anything else an audio
            // clip.
            Asset_Type type = ends_with(asset, ".glb") ? Asset_Type::Mesh : ends_with(asset, ".mat") ? Asset_Type::Material : Asset_Type::Audio_Clip;
            register_asset(asset, Generic_Asset{type, next_id++, 0});
        }
    }
}

}  // namespace

// Round trip: saving the loaded packed level must write one file per packed file, with the same
// name and bytes, and post the save notice.
TEST_F(Level_Test, ShippedLevelSavesBackWithIdenticalNamesAndBytes) {
    std::vector<std::string> listed = list_levels();
    for (const char* name : {"editor_default", "testing", "testing_backup", "testing_backup_2"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;

    // Done before the load so the level's asset values resolve.
    register_level_assets("levels/testing/");
    ASSERT_TRUE(load_level("testing"));
    ASSERT_TRUE(save_level());
    std::string saved = level_save_directory("testing");
    auto packed = list_packed_files("levels/testing/");
    ASSERT_FALSE(packed.empty());
    EXPECT_EQ(files_in(saved).size(), packed.size());
    for (const std::string& name : packed) {
        bool found = false;
        std::string_view bytes = find_packed_file(name, &found);
        // The saved path is the packed name with the "levels/testing/" prefix removed, placed
        // under the save directory.
        std::string file = saved + "/" + name.substr(std::string("levels/testing/").size());
        EXPECT_EQ(read_file_or_empty(file), bytes) << name;
    }
    ASSERT_FALSE(screen_messages.display_messages.empty());
    const Display_Message& notice = screen_messages.display_messages.back();
    // rfind at position 0 only checks that the text starts with this prefix, since the time that
    // follows varies.
    EXPECT_EQ(notice.text.rfind("level saved, took ", 0), 0u);
    EXPECT_EQ(notice.show_for, 2.0f);
    EXPECT_EQ(notice.color, (Color{0, 0, 0.9f, 1}));
}

TEST_F(Level_Test, LoadPicksOnlyItsOwnDirectory) {
    std::vector<std::pair<std::string, std::string_view>> files = {
        {"levels/testing/0_0.txt", "0|0\nTYPE(Transform)\n"},
        {"levels/testing_backup/1_0.txt", "1|0\nTYPE(Transform)\n"},
    };
    // Only files under levels/testing/ may load; levels/testing_backup/ also begins with "testing"
    // but must be ignored, which leaves one slot.
    ASSERT_TRUE(load_level_from_files("testing", files));
    EXPECT_EQ(world.slots.size(), 1u);
    EXPECT_EQ(editor_state.loaded_level, "testing");
}

TEST_F(Level_Test, SaveReplacesTheDirectorySoDestroyedEntitiesLeaveNoFile) {
    ASSERT_TRUE(load_level("no_such_level"));  // empty world, name made current
    EXPECT_TRUE(world.slots.empty());
    for (int i = 0; i < 5; i += 1) create_entity<Transform>();
    apply_pending_creations();
    ASSERT_TRUE(save_level());
    std::string saved = level_save_directory("no_such_level");
    EXPECT_EQ(files_in(saved).size(), 5u);

    // Destroying id 3 and creating again reuses id 3 with generation 1, so the save must write
    // 3_1.txt and leave no 3_0.txt, which needs the whole directory replaced.
    destroy_entity(Entity_Reference<Transform>{TYPE_OF<Transform>, 3, 0});
    auto reused = create_entity<Transform>();
    apply_pending_creations();
    EXPECT_EQ(reused.id, 3u);
    ASSERT_TRUE(save_level());
    EXPECT_EQ(files_in(saved), (std::vector<std::string>{"0_0.txt", "1_0.txt", "2_0.txt", "3_1.txt", "4_0.txt"}));
    // Nothing is left beside the level: no staging or previous copy.
    EXPECT_EQ(files_in(saved + "/.."), (std::vector<std::string>{"no_such_level"}));
}

TEST_F(Level_Test, UnsafeLevelNamesAreRefusedAndNothingIsTouched) {
    std::string outside = directory.path + "/precious";
    fs::create_directories(outside);
    write_file_replacing(outside + "/keep.txt", "keep");
    // Empty and dot names, path separators, a ".." inside a name and leading-dot names must all be
    // refused by both save and load, each with a log line.
    for (const char* name : {"", ".", "..", "../../precious", "a/b", "a\\b", "x..y", ".autosave", ".testing.saving"}) {
        Log_Recorder log;
        editor_state.loaded_level = name;
        EXPECT_FALSE(save_level()) << name;
        EXPECT_FALSE(load_level(name)) << name;
        EXPECT_FALSE(log.messages.empty());
    }
    // The explicit length keeps the embedded NUL, which a C string literal alone would end at.
    editor_state.loaded_level = std::string("nul\0name", 8);
    EXPECT_FALSE(save_level());
    EXPECT_EQ(read_file_or_empty(outside + "/keep.txt"), "keep");
    // No refused name may create even the save root.
    EXPECT_FALSE(fs::exists(directory.path + "/resource"));
}

TEST_F(Level_Test, FailedWriteKeepsTheOldLevel) {
    std::string path = directory.path + "/levels/kept";
    for (int i = 0; i < 2; i += 1) create_entity<Transform>();
    apply_pending_creations();
    // A first good save with both entities at default transforms; entity 1 is then moved so that a
    // second save would change 1_0.txt.
    ASSERT_TRUE(write_entities(path, world.slots));
    get_entity(Entity_Reference<Transform>{TYPE_OF<Transform>, 1, 0})->position = {1, 2, 3};

    // A file-size limit makes every write fail the way a full disk does.
    Log_Recorder log;
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; ignored, the write
    // fails with an error instead.
    signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = previous;
    // Eight bytes is less than any saved entity file, so every write fails.
    tiny.rlim_cur = 8;
    setrlimit(RLIMIT_FSIZE, &tiny);
    bool saved = write_entities(path, world.slots);
    // Restored straight after the write so the checks below and later tests can write files.
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, SIG_DFL);

    EXPECT_FALSE(saved);
    EXPECT_TRUE(log.contains("was left as it was"));
    EXPECT_EQ(files_in(path), (std::vector<std::string>{"0_0.txt", "1_0.txt"}));
    // Entity 1 still shows the first save's zero position, not 1 2 3.
    EXPECT_EQ(read_file_or_empty(path + "/1_0.txt"), "1|0\nTYPE(Transform)\nposition = 0 0 0\nrotation = 0 0 0 1\n");
    // No staging or previous copy may be left beside "kept".
    EXPECT_EQ(files_in(directory.path + "/levels"), (std::vector<std::string>{"kept"}));
}

// A level saved beside the executable is what loads and what the list offers, newer
// than the packed copy; the packed copy is the fallback; the log says which it was.
TEST_F(Level_Test, SavedFolderWinsOverThePackedCopyAndIsListed) {
    Log_Recorder log;
    ASSERT_TRUE(load_level("testing"));
    // Kept to check the fallback to the packed copy at the end.
    size_t packed_slots = world.slots.size();
    EXPECT_TRUE(log.contains("Level \"testing\" came from the package"));
    replace_world({});
    for (int i = 0; i < 2; i += 1) create_entity<Transform>();
    apply_pending_creations();
    ASSERT_TRUE(save_level());
    editor_state.loaded_level = "newly_made";
    ASSERT_TRUE(save_level());
    fs::create_directories(directory.path + "/resource/levels/_editor_temp_hotreload");  // a hand-over in progress

    ASSERT_TRUE(load_level("testing"));
    EXPECT_EQ(world.slots.size(), 2u);
    // After the save, the same name loads from the saved folder with its two slots, not from the
    // package.
    EXPECT_TRUE(log.contains("Level \"testing\" came from the folder \"" + directory.path + "/resource/levels/testing\""));
    ASSERT_TRUE(load_level("newly_made"));
    EXPECT_EQ(world.slots.size(), 2u);
    std::vector<std::string> listed = list_levels();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "testing"), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "newly_made"), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "_editor_temp_hotreload"), 0);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));

    // With the saved folder gone, loading falls back to the packed copy and its slot count.
    remove_directory_tree(directory.path + "/resource/levels/testing");
    ASSERT_TRUE(load_level("testing"));
    EXPECT_EQ(world.slots.size(), packed_slots);
}
