/*
 * Wraps std::filesystem in its error_code forms, so that a failed lookup comes back as an empty,
 * unchanged or false result rather than a filesystem_error.
 */
#include "platform/paths.h"

#include <filesystem>
#include <system_error>

std::string CurrentDirectory() {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::current_path(ec);
    return ec ? std::string() : p.string();
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec) return path;
    // Works on the text alone: "/a/link/../b" becomes "/a/b" wherever link points.
    std::string out = p.lexically_normal().string();
    // lexically_normal keeps a trailing separator ("/dvd/" stays "/dvd/").
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}
