#pragma once
// Files and directories on disk.
#include <string>
#include <string_view>

#include "core/types.h"

bool read_entire_file(const std::string& path, std::string* contents);
// Replaces the file through a temporary sibling and a rename, so a crash never
// leaves it half written.
bool write_file_replacing(const std::string& path, std::string_view contents);
// The directory of the running executable, ending in "/".
std::string executable_directory();
bool directory_exists(const std::string& path);
// Removes a directory tree; a missing one is not an error.
bool remove_directory_tree(const std::string& path);
bool create_directories(const std::string& path);
