// Network play with real processes: a headless server and two client windows on
// loopback, driven by key and button events in one window.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "driver_leak_suppressions.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "program_process.h"
#include "test_support.h"

namespace {

struct Report {
    bool found = false;
    f32 x = 0, y = 0, z = 0, knock_back = 0;
};

// Every "Player report" line for the player with `id` in a log, oldest first.
std::vector<Report> reports(const std::string& log, int id) {
    std::vector<Report> found;
    std::string needle = "Player report: id " + std::to_string(id) + " ";
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) {
        std::istringstream line(log.substr(at + needle.size(), log.find('\n', at) - at - needle.size()));
        std::string word;
        Report report;
        f32 own = 0, vx, vy, vz, ex, ey, ez;
        line >> word >> own >> word >> report.x >> report.y >> report.z >> word >> vx >> vy >> vz >> word >> ex >> ey >> ez;
        if (line.fail()) continue;
        report.found = true;
        report.knock_back = std::sqrt(ex * ex + ey * ey + ez * ez);
        found.push_back(report);
    }
    return found;
}

Report latest_report(const std::string& log, int id) {
    std::vector<Report> all = reports(log, id);
    return all.empty() ? Report{} : all.back();
}

// Whether any report shows the player knocked back: the push itself (it decays
// within a second, which a slow frame may skip) or the metres it carried the
// player, who otherwise stands at the spawn point.
bool was_knocked_back(const std::string& log, int id) {
    for (const Report& r : reports(log, id))
        if (r.knock_back > 5 || std::fabs(r.z) > 1 || std::fabs(r.x) > 1) return true;
    return false;
}

// Several programs share a software renderer here: a frame may take seconds.
template <typename Done>
bool patiently(Done done) {
    return eventually(done, 12000);
}

struct Instance {
    Temporary_Directory directory;
    pid_t pid = -1;
    std::string log() const { return read_file_or_empty(directory.path + "/log.txt"); }
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
};

// The environment of a program: a window on the test's display, or (null) none.
std::string environment(const Instance& instance, const Own_Display* display) {
    write_file_replacing(instance.directory.path + "/leaks.txt", driver_leak_suppressions());
    // The dedicated server needs no display.
    std::string settings = std::string(display ? "" : "-u DISPLAY ") + "LSAN_OPTIONS=suppressions=" + instance.directory.path + "/leaks.txt ";
    if (display)
        settings += null_audio_device_setting(instance.directory.path) +
                    "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation SDL_VIDEODRIVER=x11 DISPLAY=" + display->name;
    return settings;
}

// The game window of the program with `pid`; empty while it has none.
std::string game_window(const std::string& x, pid_t pid) {
    return shell(x + "search --all --pid " + std::to_string(pid) + " --name '^Quillmere - Game$' 2>/dev/null | head -n 1");
}

// Two windows side by side, the pointer over the first. A game window holds the
// pointer while it has the focus, and the second may take the focus when it maps:
// move the second away, focus and raise the first, and move the pointer until it
// is over the first window, or the clicks land on the second.
bool pointer_over_first_window(const std::string& x, const std::string& window, pid_t second_pid) {
    std::string second;
    return eventually([&] {
        if (second.empty()) second = game_window(x, second_pid);
        if (second.empty()) return false;
        shell(x + "windowmove " + second + " 500 400 && " + x + "windowfocus --sync " + window + " && " + x + "windowraise " + window +
              " && " + x + "mousemove --window " + window + " 160 100");
        return shell(x + "getmouselocation --shell | sed -n 's/^WINDOW=//p'") == window;
    }, 600);
}

// Player 1 (the `thrower` window under the pointer) throws until the server
// throws too. A throw counts on the server only when its input arrives before
// the server's tick; while the window's frames take longer than its lead (a
// loaded software renderer) it may not, so it throws again.
bool throw_until_the_server_throws(const std::string& x, const Instance& thrower, const Instance& server) {
    int throws_seen = 0;
    for (int attempt = 0; attempt < 40; attempt += 1) {
        shell(x + "mousedown 1");
        // A click that did not reach the game (the window was still taking the focus)
        // is simply made again: twenty seconds cover a slow frame.
        bool thrown = eventually([&] { return count_of(thrower.log(), "Player 1 is throwing snowball!") > throws_seen; }, 400);
        shell(x + "mouseup 1");
        throws_seen = count_of(thrower.log(), "Player 1 is throwing snowball!");
        if (thrown && eventually([&] { return server.logged("Player 1 is throwing snowball!"); }, 100)) return true;
    }
    return false;
}

// The last thing a client logged its scoreboard showed.
std::string last_scoreboard(const std::string& log) {
    std::string needle = "Scoreboard drawn: ";
    size_t at = log.rfind(needle);
    if (at == std::string::npos) return "";
    at += needle.size();
    return log.substr(at, log.find('\n', at) - at);
}

pid_t start_server(Instance& server, const std::string& port) {
    return start_program(server.directory.path, environment(server, nullptr),
                         "--headless --level editor_default --server 127.0.0.1 " + port + " --report-players 100");
}


// A dedicated server and one client window connected to it.
struct One_Client_Play {
    Brush_Port_Turn port_turn;  // the client window runs the brush geometry service too
    Own_Display display;
    std::string port;
    Instance server, client;
    Program_Guard server_guard{0}, client_guard{0};
    std::string x;       // xdotool on the test's display
    std::string window;  // the client's game window
    // True once the client is connected and its window found.
    bool start(int port_salt) {
        if (!display.ready) return false;
        port = std::to_string(20000 + (getpid() + port_salt) % 20000);
        server_guard.pid = server.pid = start_server(server, port);
        if (!patiently([&] { return server.logged("Listening for connections on"); })) return false;
        client_guard.pid = client.pid = start_program(client.directory.path, environment(client, &display),
                                                      "--width 320 --height 200 --client 127.0.0.1 " + port + " --report-players 100");
        if (!patiently([&] { return client.logged("Connected to server on tick"); })) return false;
        x = "DISPLAY=" + display.name + " xdotool ";
        return patiently([&] { return !(window = game_window(x, client.pid)).empty(); });
    }
};

}  // namespace

TEST(Network_Play_Run, WalkingAndAHitShowOnTheServerAndTheOtherClient) {
    // The client windows run the brush geometry service too: take the port's turn.
    Brush_Port_Turn port_turn;
    Own_Display display;
    ASSERT_TRUE(display.ready) << "the test's X server did not start";
    std::string port = std::to_string(20000 + getpid() % 20000);
    Instance server, a, b;
    // One spawn point on a small floor: both players start in one place.
    server.pid = start_server(server, port);
    Program_Guard server_guard{server.pid};
    ASSERT_TRUE(patiently([&] { return server.logged("Listening for connections on"); })) << server.log();

    std::string client_arguments = "--width 320 --height 200 --client 127.0.0.1 " + port + " --report-players 100";
    a.pid = start_program(a.directory.path, environment(a, &display), client_arguments);
    Program_Guard a_guard{a.pid};
    ASSERT_TRUE(patiently([&] { return a.logged("Connected to server on tick"); })) << a.log();
    b.pid = start_program(b.directory.path, environment(b, &display), client_arguments);
    Program_Guard b_guard{b.pid};
    ASSERT_TRUE(patiently([&] { return b.logged("Spawned opponent with id 1") && a.logged("Spawned opponent with id 2"); }))
        << a.log() << b.log();

    std::string x = "DISPLAY=" + display.name + " xdotool ";
    std::string window;
    ASSERT_TRUE(patiently([&] { return !(window = game_window(x, a.pid)).empty(); }));
    ASSERT_TRUE(pointer_over_first_window(x, window, b.pid)) << "the pointer never came over A's window";

    // A throws: the snowball starts inside B's body and knocks B back, which the
    // server, B itself and A all show.
    bool server_threw = throw_until_the_server_throws(x, a, server);
    EXPECT_TRUE(server_threw) << "no throw of A's reached the server in time";
    if (server_threw) {
        EXPECT_TRUE(patiently([&] { return was_knocked_back(server.log(), 2); })) << server.log();
        EXPECT_TRUE(patiently([&] { return was_knocked_back(b.log(), 2); })) << b.log();
        EXPECT_TRUE(patiently([&] { return was_knocked_back(a.log(), 2); })) << a.log();
    }

    // A holds W: it walks along its view (+Z at the spawn's yaw 0) on the server and on B.
    Report start = latest_report(server.log(), 1);
    ASSERT_TRUE(start.found);
    auto walked = [&](const Report& r) { return r.found && r.z > start.z + 1 && std::fabs(r.x - start.x) < 0.2f; };
    shell(x + "windowfocus --sync " + window + " && " + x + "keydown w");
    bool on_server = patiently([&] { return walked(latest_report(server.log(), 1)); });
    bool on_b = patiently([&] { return walked(latest_report(b.log(), 1)); });
    shell(x + "keyup w");
    EXPECT_TRUE(on_server) << server.log();
    EXPECT_TRUE(on_b) << b.log();

    // The windows close; the server ends on SIGTERM; nobody logged an error.
    for (Instance* client : {&a, &b}) {
        std::string id = shell(x + "search --all --pid " + std::to_string(client->pid) + " --name '^Quillmere' 2>/dev/null | head -n 1");
        if (!id.empty()) request_close(display.name, std::stoul(id));
        int status = -1;
        ASSERT_TRUE(wait_for_exit(client->pid, &status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file_or_empty(client->directory.path + "/output.txt");
        EXPECT_TRUE(unexpected_error_lines(client->log()).empty()) << client->log();
    }
    a_guard.pid = b_guard.pid = 0;
    ASSERT_TRUE(patiently([&] { return count_of(server.log(), "Client disconnected") == 2; })) << server.log();
    kill(server.pid, SIGTERM);
    int status = -1;
    ASSERT_TRUE(wait_for_exit(server.pid, &status));
    server_guard.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(server.logged("Headless server stopped."));
    EXPECT_TRUE(unexpected_error_lines(server.log()).empty()) << server.log();
}

// The server ends and starts again on the same port: the client window says so and
// plays on by itself with a fresh player, without a restart.
TEST(Network_Play_Run, AClientPlaysOnAfterItsServerRestarts) {
    One_Client_Play play;
    ASSERT_TRUE(play.start(4999)) << play.server.log() << play.client.log();
    Instance &server = play.server, &client = play.client;
    std::string x = play.x, window = play.window;

    kill(server.pid, SIGTERM);
    int status = -1;
    ASSERT_TRUE(wait_for_exit(server.pid, &status));
    ASSERT_TRUE(patiently([&] { return client.logged("Connection to the server was lost."); })) << client.log();
    // Nobody answers for a few attempts.
    ASSERT_TRUE(patiently([&] { return count_of(client.log(), "Trying to reach the server again") >= 2; })) << client.log();

    Instance restarted;
    restarted.pid = start_server(restarted, play.port);
    play.server_guard.pid = restarted.pid;
    ASSERT_TRUE(patiently([&] { return restarted.logged("Client connected."); })) << restarted.log();
    ASSERT_TRUE(patiently([&] { return client.logged("Back on the server after"); })) << client.log();
    EXPECT_EQ(count_of(client.log(), "Connected to server on tick"), 2);

    // It plays: held W walks the fresh player on the restarted server.
    Report start;
    ASSERT_TRUE(patiently([&] { return (start = latest_report(restarted.log(), 1)).found; })) << restarted.log();
    shell(x + "windowfocus --sync " + window + " && " + x + "keydown w");
    bool walked = patiently([&] {
        Report now = latest_report(restarted.log(), 1);
        return now.found && std::fabs(now.z - start.z) + std::fabs(now.x - start.x) > 1;
    });
    shell(x + "keyup w");
    EXPECT_TRUE(walked) << restarted.log();

    request_close(play.display.name, std::stoul(window));
    ASSERT_TRUE(wait_for_exit(client.pid, &status));
    play.client_guard.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file_or_empty(client.directory.path + "/output.txt");
    kill(restarted.pid, SIGTERM);
    ASSERT_TRUE(wait_for_exit(restarted.pid, &status));
    play.server_guard.pid = 0;
}

// The server stalls for three seconds (a stopped process, as a paused machine or a
// long frame do): the client walking in its window is taken again as soon as the
// server runs, and its lead settles where it was.
TEST(Network_Play_Run, PlayResumesByItselfAfterTheServerStalls) {
    One_Client_Play play;
    ASSERT_TRUE(play.start(9973)) << play.server.log() << play.client.log();
    Instance &server = play.server, &client = play.client;
    std::string x = play.x, window = play.window;
    auto lead = [&] {
        std::string log = client.log();
        size_t at = log.rfind("lead ");
        return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + 5);
    };
    // Walks with W held until the server's reports show the player a metre further.
    auto walk_a_metre = [&] {
        Report start;
        patiently([&] { return (start = latest_report(server.log(), 1)).found; });
        shell(x + "windowfocus --sync " + window + " && " + x + "keydown w");
        bool walked = patiently([&] {
            Report now = latest_report(server.log(), 1);
            return now.found && std::fabs(now.z - start.z) + std::fabs(now.x - start.x) > 1;
        });
        shell(x + "keyup w");
        return walked;
    };
    ASSERT_TRUE(walk_a_metre()) << server.log();
    // The lead the client's frame rate needs (slow frames send their inputs in
    // bursts): the first value that holds for three seconds, or the one after a minute.
    int lead_before = -1, unchanged_polls = 0;
    eventually(
        [&] {
            int now = lead();
            unchanged_polls = now == lead_before ? unchanged_polls + 1 : 0;
            lead_before = now;
            return now > 0 && unchanged_polls >= 60;
        },
        1200);
    ASSERT_GT(lead_before, 0) << client.log();

    kill(server.pid, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::seconds(3));  // the stall itself is the thing tested
    kill(server.pid, SIGCONT);

    u64 walking_again = clock_now_ns();
    EXPECT_TRUE(walk_a_metre()) << server.log();
    f64 taken = seconds_between(walking_again, clock_now_ns());
    std::printf("after the stall, the server saw the player walk a metre within %.2f s\n", taken);
    // The lead is corrected from what the server measures; give it a few seconds of play.
    bool settled = eventually([&] { return lead() > 0 && lead() <= lead_before + 2; }, 600);
    EXPECT_TRUE(settled) << "lead " << lead() << " after the stall, " << lead_before << " before";
    std::printf("lead %d ticks before the stall, %d after\n", lead_before, lead());
    if (!settled) std::printf("%s\n%s\n", client.log().c_str(), server.log().c_str());
    EXPECT_FALSE(client.logged("Connection to the server was lost.")) << client.log();

    request_close(play.display.name, std::stoul(window));
    int status = -1;
    ASSERT_TRUE(wait_for_exit(client.pid, &status));
    play.client_guard.pid = 0;
    kill(server.pid, SIGTERM);
    ASSERT_TRUE(wait_for_exit(server.pid, &status));
    play.server_guard.pid = 0;
}

// Two named players: Red's snowball hits Blue. The server logs the hit, Blue's
// screen shows the hit line and the scoreboard with Red's hit, F3 hides Red's
// debug lines, and when Blue leaves, Red's scoreboard drops Blue's line.
TEST(Network_Play_Run, NamesHitsAndTheScoreboardShowOnTheScreens) {
    Brush_Port_Turn port_turn;
    Own_Display display;
    ASSERT_TRUE(display.ready) << "the test's X server did not start";
    std::string port = std::to_string(20000 + (getpid() + 7919) % 20000);
    Instance server, red, blue;
    server.pid = start_server(server, port);
    Program_Guard server_guard{server.pid};
    ASSERT_TRUE(patiently([&] { return server.logged("Listening for connections on"); })) << server.log();
    std::string arguments = "--width 320 --height 200 --client 127.0.0.1 " + port + " --report-players 100 --name ";
    red.pid = start_program(red.directory.path, environment(red, &display), arguments + "Red");
    Program_Guard red_guard{red.pid};
    ASSERT_TRUE(patiently([&] { return red.logged("Player 1 is called Red"); })) << red.log();
    blue.pid = start_program(blue.directory.path, environment(blue, &display), arguments + "Blue");
    Program_Guard blue_guard{blue.pid};
    ASSERT_TRUE(patiently([&] { return blue.logged("Player 1 is called Red") && red.logged("Player 2 is called Blue"); }))
        << red.log() << blue.log();
    EXPECT_TRUE(server.logged("Player 1 is now called Red") && server.logged("Player 2 is now called Blue")) << server.log();

    std::string x = "DISPLAY=" + display.name + " xdotool ";
    std::string window;
    ASSERT_TRUE(patiently([&] { return !(window = game_window(x, red.pid)).empty(); }));
    ASSERT_TRUE(pointer_over_first_window(x, window, blue.pid)) << "the pointer never came over Red's window";
    ASSERT_TRUE(patiently([&] { return last_scoreboard(red.log()) == "Red 0 | Blue 0"; })) << red.log();

    // Both stand on the one spawn point: Red's snowball starts inside Blue.
    ASSERT_TRUE(throw_until_the_server_throws(x, red, server)) << "no throw of Red's reached the server in time";
    EXPECT_TRUE(patiently([&] { return server.logged("Red hit Blue (Red: 1 hits)"); })) << server.log();
    EXPECT_TRUE(patiently([&] { return blue.logged("Hit line drawn: Red hit Blue"); })) << blue.log();
    EXPECT_TRUE(patiently([&] { return last_scoreboard(blue.log()) == "Red 1 | Blue 0"; })) << blue.log();
    EXPECT_TRUE(patiently([&] { return last_scoreboard(red.log()) == "Red 1 | Blue 0"; })) << red.log();
    EXPECT_FALSE(server.logged("Blue hit Red")) << server.log();  // a snowball never counts for its own thrower

    // Held, the grave key shows every player with hits taken and round trips.
    shell(x + "windowfocus --sync " + window + " keydown grave");
    bool full = patiently([&] {
        std::string log = red.log();
        size_t at = log.rfind("Full scoreboard drawn: Red 1 0 ");
        return at != std::string::npos && log.find(" | Blue 0 1 ", at) != std::string::npos;
    });
    shell(x + "keyup grave");
    EXPECT_TRUE(full) << red.log();

    // F3 hides the debug lines; the overlay of the match stays.
    shell(x + "windowfocus --sync " + window + " key F3");
    EXPECT_TRUE(patiently([&] { return red.logged("Debug lines hidden"); })) << red.log();

    std::string blue_window = game_window(x, blue.pid);
    ASSERT_FALSE(blue_window.empty());
    request_close(display.name, std::stoul(blue_window));
    int status = -1;
    ASSERT_TRUE(wait_for_exit(blue.pid, &status));
    blue_guard.pid = 0;
    EXPECT_TRUE(patiently([&] { return last_scoreboard(red.log()) == "Red 1"; })) << red.log();

    request_close(display.name, std::stoul(window));
    ASSERT_TRUE(wait_for_exit(red.pid, &status));
    red_guard.pid = 0;
    EXPECT_TRUE(unexpected_error_lines(red.log()).empty()) << red.log();
    kill(server.pid, SIGTERM);
    ASSERT_TRUE(wait_for_exit(server.pid, &status));
    server_guard.pid = 0;
    EXPECT_TRUE(unexpected_error_lines(server.log()).empty()) << server.log();
}
