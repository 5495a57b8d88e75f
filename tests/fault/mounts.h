// Mounts made by the fault tests (a small tmpfs, a read-only bind mount),
// undone on destruction. Mounting needs root or CAP_SYS_ADMIN: where it is
// refused, `error()` says why and the test skips.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "support/fixture.h"

class ScopedMount {
public:
    // A tmpfs of `bytes` on a fresh folder.
    static ScopedMount Tmpfs(long long bytes) {
        ScopedMount m;
        std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", m.point(), "tmpfs", 0, options.c_str()) == 0)
            m.mounted_ = true;
        else
            m.error_ = std::string("mounting a tmpfs failed: ") + std::strerror(errno);
        return m;
    }
    // `source` again, read-only, on a fresh folder.
    static ScopedMount ReadOnlyBind(const std::string& source) {
        ScopedMount m;
        if (::mount(source.c_str(), m.point(), nullptr, MS_BIND, nullptr) != 0) {
            m.error_ = std::string("a bind mount failed: ") + std::strerror(errno);
            return m;
        }
        m.mounted_ = true;
        if (::mount(nullptr, m.point(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            m.error_ = std::string("remounting read-only failed: ") + std::strerror(errno);
        return m;
    }
    ScopedMount(ScopedMount&& other) noexcept
        : dir_(std::move(other.dir_)), mounted_(other.mounted_), error_(std::move(other.error_)) {
        other.mounted_ = false;
    }
    ~ScopedMount() {
        if (mounted_) ::umount2(point(), MNT_DETACH);
    }
    ScopedMount& operator=(ScopedMount&&) = delete;

    bool ok() const { return mounted_ && error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& path() const { return dir_->path(); }

private:
    ScopedMount() : dir_(std::make_unique<TempDir>()) {}
    const char* point() const { return dir_->path().c_str(); }

    std::unique_ptr<TempDir> dir_;  // removed after the unmount
    bool mounted_ = false;
    std::string error_;
};
