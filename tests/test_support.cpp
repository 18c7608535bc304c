/*
 * Implements the shared test helpers. A temporary directory is removed with its contents on
 * destruction. A log recorder replaces the process logger for its lifetime and guards its messages
 * with a mutex. Other helpers run a shell command in a directory, read files, split log text into
 * lines, and build environment prefixes and arguments for child runs.
 */
#include "test_support.h"

#include "network_test_client.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/file_system.h"

Temporary_Directory::Temporary_Directory() {
    // mkdtemp replaces the six X's in place, so the pattern must be a writable array rather than a
    // string literal.
    char pattern[] = "/tmp/quillmere_test_XXXXXX";
    char* made = mkdtemp(pattern);
    path = made ? made : "/tmp";
}

Temporary_Directory::~Temporary_Directory() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
}

namespace {
void record(std::string_view message, const Log_Info& info, void* user_data) {
    auto* recorder = static_cast<Log_Recorder*>(user_data);
    std::lock_guard<std::mutex> guard(recorder->mutex);
    // This runs on whichever thread logs, and the lock keeps these pushes from racing contains and
    // all. A message without a section records an empty section name.
    recorder->messages.push_back({std::string(message), info.common_flags, info.section ? std::string(info.section->name) : ""});
}
}  // namespace

Log_Recorder::Log_Recorder() { set_process_logger(record, this); }
Log_Recorder::~Log_Recorder() { reset_process_logger(); }

bool Log_Recorder::contains(std::string_view text) const {
    std::lock_guard<std::mutex> guard(mutex);
    for (const Logged_Message& m : messages)
        if (m.text.find(text) != std::string::npos) return true;
    return false;
}

std::string Log_Recorder::all() const {
    std::lock_guard<std::mutex> guard(mutex);
    std::string text;
    for (const Logged_Message& m : messages) text += m.text + "\n";
    return text;
}

std::string read_file_or_empty(const std::string& path) {
    std::string text;
    read_entire_file(path, &text);
    return text;
}

int run_command(const std::string& command, const std::string& directory, std::string* output) {
    // The cd makes the directory the command's working directory, and 2>&1 folds stderr into the
    // captured output.
    std::string full = "cd '" + directory + "' && " + command + " 2>&1";
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t got;
    output->clear();
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, got);
    int status = pclose(pipe);
    // A child ended by a signal yields -1, just like a failed popen, instead of an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string null_audio_device_setting(const std::string& directory) {
    std::string path = directory + "/asound.conf";
    write_file_replacing(path, "pcm.!default {\n  type null\n}\nctl.!default {\n  type hw\n  card 0\n}\n");
    // Ends in a space so it can be put directly in front of a command line.
    return "ALSA_CONFIG_PATH=" + path + " ";
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A trailing newline adds no empty last line and empty text gives no lines, while a, blank
    // line, b gives three lines with an empty middle one.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> unexpected_error_lines(const std::string& log) {
    std::vector<std::string> lines;
    for (std::string& line : lines_of(log))
        if (line.rfind("ERROR:", 0) == 0) lines.push_back(std::move(line));
    return lines;
}

std::string own_server_port_arguments() { return " --server 127.0.0.1 " + std::to_string(free_udp_port()) + " "; }
