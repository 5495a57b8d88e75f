/*
 * Works out where the user's settings live and creates that folder on request. SettingsFolder
 * derives the path from the environment, or failing that the user database, and an empty string
 * means no answer at each stage. EnsureSettingsFolder recomputes the path and builds the missing
 * folders from the top down.
 */
#include "platform/settings_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

// The variable's value when it is an absolute path, else empty.
std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return std::string();
    return value;
}

std::string HomeFolder() {
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty()) return home;
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may return -1 for no fixed limit; the loop below then starts at 16384 bytes and
    // doubles on ERANGE, reaching 2 MiB on its eighth and last try.
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct passwd pw {};
        struct passwd* found = nullptr;
        int rc = ::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A return of 0 with found null means the user has no entry, which is not an error code.
        if (rc != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
            return std::string();
        // pw_dir points into buffer, so it is copied into the returned string before buffer is
        // destroyed.
        return found->pw_dir;
    }
    return std::string();
}

std::string WithoutTrailingSlashes(std::string path) {
    // The size check keeps a lone "/" from becoming empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string Join(const std::string& folder, const char* name) {
    std::string base = WithoutTrailingSlashes(folder);
    if (base != "/") base += '/';
    return base + name;
}

bool MakeFolders(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (errno != ENOENT) return false;
    std::size_t slash = path.find_last_of('/');
    // Parents come first: "/a/b/c" recurses with "/a/b", then "/a". A slash at index 0 ends the
    // recursion, as the root needs no creating.
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash)))
        return false;
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    // Someone else may have created it meanwhile.
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string SettingsFolder() {
    std::string config = AbsoluteEnv("XDG_CONFIG_HOME");
    if (config.empty()) {
        std::string home = HomeFolder();
        if (home.empty()) return std::string();
        config = Join(home, ".config");
    }
    return Join(config, "Quorvane");
}

bool EnsureSettingsFolder() {
    std::string folder = SettingsFolder();
    return !folder.empty() && MakeFolders(folder);
}
