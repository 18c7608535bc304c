#pragma once
// Shared test fixtures: a temporary directory and a recorder of log messages.
#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"

struct Temporary_Directory {
    std::string path;
    Temporary_Directory();
    ~Temporary_Directory();
};

struct Logged_Message {
    std::string text;
    u32 flags = 0;
    std::string section;
};

// Records every message logged while it lives instead of printing it. Network
// threads log too: `contains` and `all` may run beside them.
struct Log_Recorder {
    mutable std::mutex mutex;
    std::vector<Logged_Message> messages;
    Log_Recorder();
    ~Log_Recorder();
    bool contains(std::string_view text) const;
    std::string all() const;
};

std::string read_file_or_empty(const std::string& path);
// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

// The log's error lines.
std::vector<std::string> unexpected_error_lines(const std::string& log);
// Environment settings for running the program as a process: an ALSA
// configuration in `directory` whose default output is a null device, so the
// run has a sound device on machines without sound hardware.
std::string null_audio_device_setting(const std::string& directory);
// Runs a command with /bin/sh in `directory`; returns its exit status and output.
int run_command(const std::string& command, const std::string& directory, std::string* output);

// " --server 127.0.0.1 PORT" with a free port, so that programs a test runs in the
// server role never contend for the default port with other tests.
std::string own_server_port_arguments();
