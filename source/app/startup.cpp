/*
 * Runs the program from its command line to its exit status. A crash handler goes in first, then
 * the logger, and then the parsed launch settings are checked; each rejected setting closes the
 * log and returns 2. Headless runs branch either to the bot runner or to the dedicated server.
 * Otherwise the windowed records are checked and installed into modules before the window, Vulkan,
 * the render context and the other subsystems start, and then the main loop runs. Every exit path
 * closes the log file last.
 */
#include "app/startup.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "app/launch_settings.h"
#include "app/program_logger.h"
#include "app/main_loop.h"
#include "app/program_modules.h"
#include "app/startup_hooks.h"
#include "net/opponent_relay.h"
#include "core/tick.h"
#include "core/stack_trace.h"

namespace {

// Reports a crash with the stack, then lets the default action end the process.
void crash_handler(int signal_number) {
    std::string text = format("Crash: signal %\nStack trace:\n", signal_number);
    text += capture_stack_trace(1);
    // The report goes to stderr through write, and its result is dropped. The default action is
    // then restored and the signal raised again, so the process ends as it would have without this
    // handler.
    ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

void install_crash_handler() {
    // SIGABRT is included, so aborts also print a stack trace.
    for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(signal_number, crash_handler);
}

}  // namespace

int run_program(int argument_count, char** arguments) {
    // Installed before anything else, so a crash during start-up is reported too.
    install_crash_handler();
    // The terminal interprets the ANSI colour codes itself; nothing to switch on.
    install_program_logger();
    log_message("%, v0.1\n", "Quillmere");

    std::vector<std::string_view> argument_list(arguments, arguments + argument_count);
    launch_settings = parse_command_line(argument_list);
    instance_is_server = launch_settings.is_server;
    // Help is answered before any value is validated, and it exits with status 0.
    if (launch_settings.show_help) {
        std::fputs(command_line_help().c_str(), stdout);
        close_log_file();
        return 0;
    }

    // Status 2 marks a rejected command line; status 1 below marks a start-up failure.
    if (launch_settings.client_rate < CLIENT_RATE_MIN || launch_settings.client_rate > CLIENT_RATE_MAX) {
        log_error("--client-rate takes bytes a second from % to %.", CLIENT_RATE_MIN, CLIENT_RATE_MAX);
        close_log_file();
        return 2;
    }
    if (!launch_settings.render_scale_valid) {
        log_error("--render-scale takes a number from 0.5 to 1, not \"%\".", launch_settings.render_scale_text);
        close_log_file();
        return 2;
    }

    if (launch_settings.headless && !launch_settings.is_server) {
        int status = 2;
        // The bot count must be from 1 to 4096. For example, a count of 0 or 5000 logs the error
        // and keeps status 2.
        if (launch_settings.bot_count > 0 && launch_settings.bot_count <= 4096) status = run_bots();
        else log_error("A headless client is a bot for load tests: add --bot, or --bots N with N from 1 to 4096.");
        close_log_file();
        return status;
    }
    if (launch_settings.headless) {
        int status = run_headless();
        close_log_file();
        return status;
    }

    // The records are checked before they replace the idle ones, so the loop never calls an unset
    // procedure. A missing procedure ends the program with status 1.
    Program_Modules windowed = windowed_program_modules();
    if (!check_program_modules(windowed)) {
        close_log_file();
        return 1;
    }
    modules = windowed;
    bool ok = startup_window_and_input();
    (void)ok;  // a missing window shows up as a Vulkan failure
    if (!startup_vulkan()) {
        close_log_file();
        return 0;
    }
    startup_render_context();
    if (!startup_init()) {
        shutdown_on_exit();
        close_log_file();
        return 1;
    }
    run_main_loop();
    // The server learns at once that this player is gone.
    modules.network.network_stop();
    shutdown_on_exit();
    close_log_file();
    return 0;
}
