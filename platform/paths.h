// Paths and the working directory.
#pragma once

#include <string>

// The process's working directory, or an empty text when it cannot be read.
std::string CurrentDirectory();

// `path` made absolute against the working directory and cleaned of "." and
// ".." parts and repeated separators, without resolving links. An empty path
// stays empty.
std::string AbsolutePath(const std::string& path);

// True when `path` names a directory.
bool IsDirectory(const std::string& path);
