/*
 * Makes a uniquely named folder on disk and ties its life to one object, whose path_ is the only
 * record of ownership. An empty path_ means nothing is owned, so moves hand the path over and
 * leave the source empty, and its destructor then deletes nothing.
 */
#include "platform/scratch_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

ScratchFolder::~ScratchFolder() {
    static_cast<void>(Remove());
}

ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept
    : path_(std::exchange(other.path_, std::string())) {}

ScratchFolder& ScratchFolder::operator=(ScratchFolder&& other) noexcept {
    if (this != &other) {
        // The folder held so far is deleted first, since overwriting path_ would lose track of it.
        static_cast<void>(Remove());
        path_ = std::exchange(other.path_, std::string());
    }
    return *this;
}

FileResult ScratchFolder::Create(const std::string& stem, ScratchFolder* out) {
    if (stem.empty() || stem.find('\0') != std::string::npos) return FileResult::Failed(EINVAL);
    std::string pattern = stem + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkdtemp rewrites the six X characters in place, so it needs a writable, NUL-terminated
    // buffer.
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) return FileResult::Failed(errno);
    ScratchFolder made;
    // Set before canonical() so that on its failure the destructor of made deletes the new folder.
    made.path_ = name.data();
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(made.path_, ec);
    if (ec) return FileResult::Failed(ec.value());
    made.path_ = real.string();
    *out = std::move(made);
    return FileResult();
}

bool ScratchFolder::Remove() {
    if (path_.empty()) return true;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    if (ec) return false;
    // Cleared only after success, so a failed removal can be tried again.
    path_.clear();
    return true;
}

std::string TemporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/tmp");
}
