// Bots for load tests against a dedicated server, both real processes: they join,
// walk and throw on their scripts, and end cleanly on a signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <set>
#include <sstream>

#include "platform/file_system.h"
#include "program_process.h"
#include "test_support.h"

namespace {

// Every position the server reported for player `id`, oldest first.
std::vector<Vector3> reported_positions(const std::string& log, int id) {
    std::vector<Vector3> found;
    std::string needle = "Player report: id " + std::to_string(id) + " own 0 position ";
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) {
        std::istringstream line(log.substr(at + needle.size(), 100));
        Vector3 p;
        line >> p.x >> p.y >> p.z;
        if (!line.fail()) found.push_back(p);
    }
    return found;
}

}  // namespace

TEST(Network_Bots_Run, BotsJoinWalkThrowAndEndOnASignal) {
    Temporary_Directory server_directory, bots_directory;
    u16 port = u16(20000 + (getpid() + 3571) % 20000);
    pid_t server = start_test_server(server_directory.path, port, " --report-players 250");
    Program_Guard server_guard{server};
    ASSERT_TRUE(server_listens(server_directory.path));
    std::string server_log_path = server_directory.path + "/log.txt", bots_log_path = bots_directory.path + "/log.txt";

    pid_t bots = start_program(bots_directory.path, "-u DISPLAY", "--headless --client 127.0.0.1 " + std::to_string(port) + " --bots 3 --bot-seed 7");
    Program_Guard bots_guard{bots};
    ASSERT_TRUE(eventually([&] {
        std::string log = read_file_or_empty(bots_log_path);
        return count_of(log, " joined as player ") == 3;
    })) << read_file_or_empty(bots_log_path);

    // Each bot's player moves about on the server, and they throw.
    ASSERT_TRUE(eventually([&] {
        std::string log = read_file_or_empty(server_log_path);
        for (int id = 1; id <= 3; id += 1) {
            std::vector<Vector3> positions = reported_positions(log, id);
            std::set<std::pair<int, int>> places;
            for (Vector3 p : positions) places.insert({int(p.x * 2), int(p.z * 2)});
            if (places.size() < 4) return false;
        }
        return count_of(log, "is throwing snowball!") >= 3;
    })) << read_file_or_empty(server_log_path);

    kill(bots, SIGTERM);
    int status = -1;
    ASSERT_TRUE(wait_for_exit(bots, &status));
    bots_guard.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string bots_log = read_file_or_empty(bots_log_path);
    EXPECT_NE(bots_log.find("Bots stopped after"), std::string::npos);
    EXPECT_EQ(bots_log.find("lost its connection"), std::string::npos) << bots_log;
    EXPECT_TRUE(eventually([&] { return count_of(read_file_or_empty(server_log_path), "Client disconnected") == 3; }));

    // A headless client without bots is refused with a word on what to add.
    pid_t plain = start_program(bots_directory.path, "-u DISPLAY", "--headless --client 127.0.0.1 " + std::to_string(port));
    ASSERT_TRUE(wait_for_exit(plain, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    EXPECT_NE(read_file_or_empty(bots_log_path).find("add --bot, or --bots N"), std::string::npos);

    kill(server, SIGTERM);
    ASSERT_TRUE(wait_for_exit(server, &status));
    server_guard.pid = 0;
}
