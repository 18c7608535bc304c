#pragma once
// Files and directories on disk.
#include <string>
#include <string_view>

#include "core/types.h"

bool read_entire_file(const std::string& path, std::string* contents);
// Writes every byte, continuing after partial writes; false on an error.
bool write_all(int fd, std::string_view bytes);
// Creates or truncates the file, writes it and flushes it to the disk.
bool write_file_synced(const std::string& path, std::string_view contents);
// Replaces the file through a temporary sibling and a rename, so a crash never
// leaves it half written.
bool write_file_replacing(const std::string& path, std::string_view contents);
// The directory of the running executable, ending in "/".
std::string executable_directory();
bool directory_exists(const std::string& path);
// Removes a directory tree; a missing one is not an error.
bool remove_directory_tree(const std::string& path);
bool create_directories(const std::string& path);
// Removes a file; a missing one is not an error.
bool remove_file(const std::string& path);
