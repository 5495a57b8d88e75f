/*
 * Gives tests private temporary folders, whole-file and whole-tree reading, and child processes
 * whose output is captured. Environment changes and temporary folders are undone by destructors,
 * so they last exactly as long as the object that made them. RunCli puts the CLI's path in front
 * of the arguments and hands over to RunProgram, which keeps the child's output in a TempDir of
 * its own and reads it back once the child has ended.
 */
#include "support/fixture.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned. An
    // empty `saved_` means the variable was unset, which differs from set to "".
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (saved_)
        setenv(name_.c_str(), saved_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

std::string FixtureDir(const std::string& name) {
    return std::string(QUORVANE_FIXTURES_DIR) + "/" + name;
}

namespace {

std::string MakeTempDir() {
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char name[] = "/tmp/quorvane-dvd-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    return name;
}

}  // namespace

TempDvd::TempDvd(const std::string& fixture)
    : root_(MakeTempDir()), savedCwd_(fs::current_path().string()) {
    fs::copy(FixtureDir(fixture), root_, fs::copy_options::recursive);
}

TempDvd::~TempDvd() {
    std::error_code ec;
    // Leaves the folder before deleting it, in case the test had moved into it. The `ec` overloads
    // keep the destructor from throwing.
    fs::current_path(savedCwd_, ec);
    fs::remove_all(root_, ec);
}

TempDir::TempDir() : path_(MakeTempDir()) {}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// Whole files are read in blocks: the trees compared by the tests hold
// megabytes, and a character iterator is slow in an unoptimised build.
std::vector<unsigned char> ReadFileBytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened reads as empty; FileSize tells the two apart, with -1 for the
    // missing one.
    if (f == nullptr) return bytes;
    unsigned char chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileText(const std::string& path) {
    std::vector<unsigned char> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteFileText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

long long FileSize(const std::string& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    return ec ? -1 : static_cast<long long>(size);
}

// Keys are relative to `dir`, with subfolders in them, as in "QuorvaneBackup/VIDEO_TS.IFO". Empty
// folders leave no trace in the map, and a missing `dir` throws.
std::map<std::string, std::vector<unsigned char>> TreeContents(const std::string& dir) {
    std::map<std::string, std::vector<unsigned char>> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            out[fs::relative(entry.path(), dir).string()] = ReadFileBytes(entry.path().string());
    return out;
}

CliRun RunProgram(const std::vector<std::string>& argv) {
    return RunProgram(argv, ChildSetup{});
}

// Output goes to files, not pipes, so the parent can simply wait: a child that writes a lot never
// blocks on a full pipe. Failures before the program starts show as exit statuses: 126 for
// redirection, 125 for the size limit, 127 for exec.
CliRun RunProgram(const std::vector<std::string>& argv, const ChildSetup& setup) {
    TempDir io;
    std::string outPath = io.path() + "/out", errPath = io.path() + "/err";
    std::vector<std::string> copy = argv;
    pid_t pid = fork();
    if (pid == 0) {
        if (std::freopen(outPath.c_str(), "w", stdout) == nullptr ||
            std::freopen(errPath.c_str(), "w", stderr) == nullptr ||
            std::freopen("/dev/null", "r", stdin) == nullptr)
            _exit(126);
        // The language comes from the arguments or from `setup`, never from
        // the environment the tests run in or the user's saved settings.
        unsetenv("QUORVANE_LANG");
        setenv("XDG_CONFIG_HOME", (io.path() + "/config").c_str(), 1);
        // Applied after the two defaults above, so `setup` can override either of them.
        for (const auto& [name, value] : setup.env)
            setenv(name.c_str(), value.c_str(), 1);
        if (setup.fileSizeLimit >= 0) {
            // An ignored signal stays ignored across exec, so a write past the limit fails with
            // EFBIG instead of killing the program. The limit also covers the files that capture
            // its output.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit),
                         static_cast<rlim_t>(setup.fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
        }
        std::vector<char*> args;
        for (std::string& a : copy)
            args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    CliRun run;
    int status = 0;
    // A failed fork or wait leaves the status at -1, which no child can produce.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return run;
    // Death by a signal is mapped as a shell does it: signal 9 gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadFileText(outPath);
    run.err = ReadFileText(errPath);
    return run;
}

CliRun RunCli(const std::vector<std::string>& args) {
    return RunCli(args, ChildSetup{});
}

CliRun RunCli(const std::vector<std::string>& args, const ChildSetup& setup) {
    std::vector<std::string> argv = {QUORVANE_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, setup);
}
