/*
 * Runs the built program as a child process in a fresh temporary directory and checks what it
 * leaves there. It checks the first log line, an error entry when Vulkan cannot start, and the
 * timestamped log name used while log.txt is locked. It also checks the options printed by --help.
 */
#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "test_support.h"

// Without a display or a Vulkan driver the program greets, logs why it cannot
// render, writes no editor state and ends with status 0.
TEST(Startup, GreetsAndEndsCleanlyWhenVulkanIsUnavailable) {
    Temporary_Directory directory;
    std::string output;
    // An ICD path to a file that does not exist and an empty DISPLAY leave the program with
    // neither a Vulkan driver nor an X display.
    int status = run_command(std::string("VK_ICD_FILENAMES=/nonexistent.json DISPLAY= ") + QM_EXECUTABLE, directory.path, &output);
    EXPECT_EQ(status, 0) << output;
    std::string log = read_file_or_empty(directory.path + "/log.txt");
    EXPECT_EQ(log.substr(0, log.find('\n')), "Quillmere, v0.1");
    EXPECT_NE(log.find("ERROR: "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(directory.path + "/editor_state.txt"));
}

TEST(Startup, SecondInstanceLogsToATimeStampedFile) {
    Temporary_Directory directory;
    int held = ::open((directory.path + "/log.txt").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(held, 0);
    // Holds an exclusive non-blocking lock on log.txt for the whole run, so the program has to log
    // elsewhere. The lock is released only after the run has ended.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    std::string output;
    run_command(std::string("VK_ICD_FILENAMES=/nonexistent.json DISPLAY= ") + QM_EXECUTABLE, directory.path, &output);
    ::close(held);
    EXPECT_NE(output.find("Using alternative log filename...\n"), std::string::npos);
    std::string alternative;
    // The directory was empty before the run, so any entry other than log.txt is taken as the
    // alternative log.
    for (const auto& entry : std::filesystem::directory_iterator(directory.path))
        if (entry.path().filename() != "log.txt") alternative = entry.path().filename().string();
    // log_YEAR_MONTH_DAY_HOUR_MINUTE_SECOND.txt, fields without leading zeros.
    EXPECT_TRUE(std::regex_match(alternative, std::regex("log_[0-9]{4}_([1-9]|1[0-2])_([1-9]|[12][0-9]|3[01])_([0-9]|1[0-9]|2[0-3])_([0-9]|[1-5][0-9])_([0-9]|[1-5][0-9])\\.txt"))) << alternative;
    std::string log = read_file_or_empty(directory.path + "/" + alternative);
    EXPECT_EQ(log.substr(0, log.find('\n')), "Quillmere, v0.1");
}

TEST(Startup, HelpListsTheOptions) {
    Temporary_Directory directory;
    std::string output;
    EXPECT_EQ(run_command(std::string(QM_EXECUTABLE) + " --help", directory.path, &output), 0);
    for (const char* option : {"--width", "--height", "--server", "--client", "--windowed", "--fullscreen", "--exit-after-frames", "--screenshot"})
        EXPECT_NE(output.find(option), std::string::npos) << option;
}
