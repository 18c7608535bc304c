/*
 * Wraps POSIX calls for reading, writing and replacing files, and std::filesystem calls that
 * report failure through the result instead of throwing. write_file_replacing builds on
 * write_file_synced, which builds on write_all.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <cerrno>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

bool read_entire_file(const std::string& path, std::string* contents) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Cleared only once the open succeeds, so a file that cannot be opened leaves contents
    // untouched; a read error leaves part of the file in it.
    contents->clear();
    char buffer[65536];
    while (true) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        contents->append(buffer, size_t(got));
    }
    ::close(fd);
    return true;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // A write of zero bytes counts as failure, so the loop cannot spin; an interrupted write
        // fails as well.
        if (written <= 0) return false;
        bytes.remove_prefix(size_t(written));
    }
    return true;
}

bool write_file_synced(const std::string& path, std::string_view contents) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = write_all(fd, contents) && ::fsync(fd) == 0;
    // Close runs even after a failed write, and its own result counts, since close can report a
    // delayed write error.
    return (::close(fd) == 0) && ok;
}

bool write_file_replacing(const std::string& path, std::string_view contents) {
    std::string temporary = path + ".tmp";
    // Any failure removes the temporary; the rename replaces the target in one step.
    if (!write_file_synced(temporary, contents) || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string executable_directory() {
    char buffer[4096];
    // readlink adds no terminator, so the path is built from the returned length; a failure falls
    // back to "./".
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return "./";
    std::string path(buffer, size_t(length));
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

bool directory_exists(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool remove_directory_tree(const std::string& path) {
    std::error_code error;
    fs::remove_all(path, error);
    return !error;
}

bool create_directories(const std::string& path) {
    std::error_code error;
    fs::create_directories(path, error);
    // A directory that already exists counts as success.
    return !error && fs::is_directory(path, error);
}

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }
