// Helpers shared by the fuzz targets: silenced log sinks and scratch files on
// tmpfs, named after the process so parallel workers never share one.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "log.h"

namespace fuzz {

inline void Silent(const char* /*text*/, int /*language*/) {}

inline void SilenceLogs() {
    InfoSink = Silent;
    ErrorSink = Silent;
}

// A path on tmpfs (or /tmp when /dev/shm is missing) unique to this process.
inline std::string ScratchPath(const char* name) {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/quorvane_fuzz_" + std::to_string(getpid()) + "_" + name;
}

// Removes the given scratch paths when it goes out of scope, so that the many
// processes of a fork-mode run leave nothing behind.
class ScratchCleanup {
public:
    explicit ScratchCleanup(std::initializer_list<std::string> paths) : paths_(paths) {}
    ~ScratchCleanup() {
        std::error_code ec;
        for (const std::string& p : paths_)
            std::filesystem::remove_all(p, ec);
    }
    ScratchCleanup(const ScratchCleanup&) = delete;
    ScratchCleanup& operator=(const ScratchCleanup&) = delete;

private:
    std::vector<std::string> paths_;
};

inline bool WriteWhole(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

inline std::vector<std::uint8_t> ReadWhole(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

inline long long FileSize(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return -1;
    std::fseek(f, 0, SEEK_END);
    long long size = std::ftell(f);
    std::fclose(f);
    return size;
}

// Stops the run with a message libFuzzer records as a crash.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fflush(stderr);
    __builtin_trap();
}

}  // namespace fuzz
