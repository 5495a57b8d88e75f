// A preloaded library for the fault-injection tests: it counts the calls by
// which a program changes files (opening for writing, writing, flushing,
// syncing, renaming, linking, removing, making folders) and kills the program
// with SIGKILL just before the Nth of them, so a test can stop a job at a
// chosen step and look at what it left; or sends it SIGINT there and lets the
// call go on, as a Ctrl-C at that step would.
//
// Environment:
//   QUORVANE_FAULT_LOG      file to which one line per counted call is
//                           appended: its number, kind and path (or stream)
//   QUORVANE_FAULT_KILL_AT  N: SIGKILL instead of the Nth counted call
//   QUORVANE_FAULT_SIGNAL   INT: SIGINT just before the Nth call instead, which
//                           then proceeds
//   QUORVANE_FAULT_NO_LINKS 1: every link and linkat fails with EXDEV, as on a
//                           file system without hard links (still counted)
//
// Writes to the standard streams are not counted: only file changes are.
// Built for the tests only, never linked into the programs.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Counted calls come from the job's thread and from its writer and sync
// threads: each takes its own number.
std::atomic<long> g_calls{0};
long g_killAt = -1;
int g_signal = SIGKILL;
bool g_noLinks = false;
int g_logFd = -2;  // -2: not opened yet, -1: no log

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void InitOnce() {
    if (const char* at = std::getenv("QUORVANE_FAULT_KILL_AT")) g_killAt = std::atol(at);
    if (const char* sig = std::getenv("QUORVANE_FAULT_SIGNAL"))
        g_signal = std::strcmp(sig, "INT") == 0 ? SIGINT : SIGKILL;
    if (const char* noLinks = std::getenv("QUORVANE_FAULT_NO_LINKS"))
        g_noLinks = std::strcmp(noLinks, "1") == 0;
    g_logFd = -1;
    if (const char* log = std::getenv("QUORVANE_FAULT_LOG")) {
        using OpenFn = int (*)(const char*, int, ...);
        static OpenFn realOpen = Next<OpenFn>("open");
        if (realOpen != nullptr) g_logFd = realOpen(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
    }
}

void Init() {
    // Once, whichever thread counts first.
    static const bool done = (InitOnce(), true);
    (void)done;
}

void Log(long number, const char* kind, const char* what) {
    if (g_logFd < 0) return;
    using WriteFn = ssize_t (*)(int, const void*, size_t);
    static WriteFn realWrite = Next<WriteFn>("write");
    char line[1024];
    int n = std::snprintf(line, sizeof line, "%ld %s %s\n", number, kind, what ? what : "-");
    if (n <= 0 || realWrite == nullptr) return;
    size_t length = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
    (void)realWrite(g_logFd, line, length);
}

// One counted call: killed here when it is the chosen one.
void Count(const char* kind, const char* what) {
    Init();
    long number = g_calls.fetch_add(1) + 1;
    if (number == g_killAt) kill(getpid(), g_signal);
    Log(number, kind, what);
}

bool WritesFlags(int flags) {
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
}

bool WritesMode(const char* mode) {
    return mode != nullptr && std::strpbrk(mode, "wa+") != nullptr;
}

bool StandardStream(FILE* f) {
    return f == stdout || f == stderr || f == stdin;
}

}  // namespace

extern "C" {

FILE* fopen(const char* path, const char* mode) {
    if (WritesMode(mode)) Count("fopen", path);
    using Fn = FILE* (*)(const char*, const char*);
    static Fn real = Next<Fn>("fopen");
    return real(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    if (WritesMode(mode)) Count("fopen", path);
    using Fn = FILE* (*)(const char*, const char*);
    static Fn real = Next<Fn>("fopen64");
    return real(path, mode);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* f) {
    if (!StandardStream(f)) Count("fwrite", "stream");
    using Fn = size_t (*)(const void*, size_t, size_t, FILE*);
    static Fn real = Next<Fn>("fwrite");
    return real(data, size, count, f);
}

int fflush(FILE* f) {
    if (f != nullptr && !StandardStream(f)) Count("fflush", "stream");
    using Fn = int (*)(FILE*);
    static Fn real = Next<Fn>("fflush");
    return real(f);
}

ssize_t write(int fd, const void* data, size_t size) {
    if (fd > 2) Count("write", "fd");
    using Fn = ssize_t (*)(int, const void*, size_t);
    static Fn real = Next<Fn>("write");
    return real(fd, data, size);
}

static int OpenWith(const char* name, const char* path, int flags, va_list args) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        mode = static_cast<mode_t>(va_arg(args, int));
    if (WritesFlags(flags)) Count("open", path);
    using Fn = int (*)(const char*, int, ...);
    Fn real = Next<Fn>(name);
    return real(path, flags, mode);
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int fd = OpenWith("open", path, flags, args);
    va_end(args);
    return fd;
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int fd = OpenWith("open64", path, flags, args);
    va_end(args);
    return fd;
}

int fsync(int fd) {
    Count("fsync", "fd");
    using Fn = int (*)(int);
    static Fn real = Next<Fn>("fsync");
    return real(fd);
}

int fdatasync(int fd) {
    Count("fdatasync", "fd");
    using Fn = int (*)(int);
    static Fn real = Next<Fn>("fdatasync");
    return real(fd);
}

int link(const char* from, const char* to) noexcept {
    Count("link", to);
    if (g_noLinks) {
        errno = EXDEV;
        return -1;
    }
    using Fn = int (*)(const char*, const char*);
    static Fn real = Next<Fn>("link");
    return real(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept {
    Count("link", to);
    if (g_noLinks) {
        errno = EXDEV;
        return -1;
    }
    using Fn = int (*)(int, const char*, int, const char*, int);
    static Fn real = Next<Fn>("linkat");
    return real(fromDir, from, toDir, to, flags);
}

int rename(const char* from, const char* to) noexcept {
    Count("rename", to);
    using Fn = int (*)(const char*, const char*);
    static Fn real = Next<Fn>("rename");
    return real(from, to);
}

int unlink(const char* path) noexcept {
    Count("unlink", path);
    using Fn = int (*)(const char*);
    static Fn real = Next<Fn>("unlink");
    return real(path);
}

int rmdir(const char* path) noexcept {
    Count("rmdir", path);
    using Fn = int (*)(const char*);
    static Fn real = Next<Fn>("rmdir");
    return real(path);
}

int mkdir(const char* path, mode_t mode) noexcept {
    Count("mkdir", path);
    using Fn = int (*)(const char*, mode_t);
    static Fn real = Next<Fn>("mkdir");
    return real(path, mode);
}

}  // extern "C"
