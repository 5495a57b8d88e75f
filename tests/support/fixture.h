// Authored DVD fixtures copied to a fresh temporary folder, and whole-tree
// comparisons.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Sets (or, for a null value, unsets) an environment variable for the life of
// the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// The committed fixture folder `name` (which holds VIDEO_TS).
std::string FixtureDir(const std::string& name);

// A private copy of a fixture, removed with everything in it on destruction.
// The working directory is put back to what it was at construction.
class TempDvd {
public:
    explicit TempDvd(const std::string& fixture);
    ~TempDvd();
    TempDvd(const TempDvd&) = delete;
    TempDvd& operator=(const TempDvd&) = delete;
    const std::string& root() const { return root_; }  // holds VIDEO_TS
    std::string videoTs() const { return root_ + "/VIDEO_TS"; }
    std::string backup() const { return videoTs() + "/QuorvaneBackup"; }

private:
    std::string root_;
    std::string savedCwd_;
};

// An empty temporary folder, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::vector<unsigned char> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);
long long FileSize(const std::string& path);
std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);

// Every regular file below `dir`, by its relative path, with its contents.
std::map<std::string, std::vector<unsigned char>> TreeContents(const std::string& dir);

// Runs quorvane-cli with the given arguments; returns its exit status and
// collects standard output and standard error.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};
CliRun RunCli(const std::vector<std::string>& args);
// Runs `argv[0]` with `argv` (no shell), standard input from /dev/null,
// without QUORVANE_LANG and with XDG_CONFIG_HOME naming a folder that does not
// exist, unless `setup` below sets them.
CliRun RunProgram(const std::vector<std::string>& argv);

// What the child is given besides its arguments.
struct ChildSetup {
    std::vector<std::pair<std::string, std::string>> env;  // variables set (or replaced)
    long long fileSizeLimit = -1;  // RLIMIT_FSIZE in bytes, SIGXFSZ ignored; -1 = none
};
CliRun RunCli(const std::vector<std::string>& args, const ChildSetup& setup);
CliRun RunProgram(const std::vector<std::string>& argv, const ChildSetup& setup);
