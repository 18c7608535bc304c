/*
 * Tests the program logger and the on-screen message store. The logger runs with the working
 * directory moved into a temporary directory, so log.txt can be read back there while stdout and
 * stderr are captured for the coloured console output. The message test checks that debug lines
 * are kept one per call site and that notices expire by their display time.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "app/program_logger.h"
#include "core/screen_messages.h"
#include "test_support.h"

namespace {

// Runs the real logger with the working directory in a fresh temporary directory.
struct Logger_In_Directory {
    Temporary_Directory directory;
    std::string previous;
    // The log file is closed before moving into the temporary directory and again on destruction
    // before moving back.
    Logger_In_Directory() {
        char buffer[4096];
        // getcwd returns null when the path does not fit the buffer; "." is used then.
        previous = getcwd(buffer, sizeof buffer) ? buffer : ".";
        close_log_file();
        EXPECT_EQ(chdir(directory.path.c_str()), 0);
    }
    ~Logger_In_Directory() {
        close_log_file();
        EXPECT_EQ(chdir(previous.c_str()), 0);
    }
    std::string file() { return read_file_or_empty(directory.path + "/log.txt"); }
};

}  // namespace

TEST(Logger, FileLinesCarryErrorAndSectionButNoColours) {
    Logger_In_Directory logger;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // An empty error writes nothing to the file; on the console it shows only as a bare pair of
    // colour codes on stdout.
    program_logger("", Log_Info{.common_flags = ERROR});
    program_logger("plain", Log_Info{});
    // A message that already ends in a newline gets no second one.
    program_logger("ends in newline\n", Log_Info{});
    program_logger("device lost", Log_Info{.common_flags = ERROR, .section = &LOG_SECTION_VULKAN});
    program_logger("mixing", Log_Info{.section = &LOG_SECTION_AUDIO});
    program_logger("peer", Log_Info{.section = &LOG_SECTION_NETWORK});
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(logger.file(), "plain\nends in newline\nERROR: [Vulkan] device lost\n[Audio] mixing\n[Network] peer\n");
    // Only the Vulkan error reaches stderr, with its section tag coloured and no "ERROR: " prefix.
    EXPECT_EQ(err, "\x1b[35m[Vulkan] \x1b[0mdevice lost\n");
    EXPECT_EQ(out, "plain\nends in newline\n\x1b[31m\x1b[0m\x1b[34m[Audio] \x1b[0mmixing\n\x1b[32m[Network] \x1b[0mpeer\n");
}

TEST(Screen_Messages, DebugLinePerCallSiteAndNoticesExpire) {
    screen_messages = {};
    Source_Code_Location here{"/a/b/main_loop.cpp", 10, 5};
    Source_Code_Location same_file_elsewhere{"/c/b/main_loop.cpp", 10, 5};
    debug_message("first", Color{1, 1, 1, 1}, here);
    debug_message("second", Color{1, 0, 0, 1}, here);
    // This location differs from here only in its directory, and the expected count of 2 shows it
    // gets its own line, while both calls at here share one line holding the latest text.
    debug_message("other directory", Color{1, 1, 1, 1}, same_file_elsewhere);
    ASSERT_EQ(screen_messages.debug_messages.size(), 2u);
    EXPECT_EQ(screen_messages.debug_messages[0].content, "second");

    display_message("a", 2.0f, {});
    display_message("", 5.0f, {});
    display_message("c", 10.0f, {});
    // Expiring with 1 removes only the empty notice; with 3 it also removes "a", shown for 2,
    // while "c", shown for 10, stays.
    expire_display_messages(1.0f);
    ASSERT_EQ(screen_messages.display_messages.size(), 2u);  // the empty one is gone
    expire_display_messages(3.0f);
    ASSERT_EQ(screen_messages.display_messages.size(), 1u);
    EXPECT_EQ(screen_messages.display_messages[0].text, "c");
    // Cleared again so later tests start with no messages.
    screen_messages = {};
}
