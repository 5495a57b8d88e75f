#include "platform/shell.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/paths.h"

extern char** environ;

namespace {

bool HasNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

// Waits for the child on a thread of its own, so that no zombie is left behind and the caller
// does not wait. (A double fork would need fork() in a process that may run other threads,
// where the intermediate child could only call async-signal-safe functions.)
void ReapInBackground(pid_t pid, std::shared_ptr<std::atomic<int>> outcome = nullptr) {
    try {
        std::thread([pid, outcome] {
            int status = 0;
            pid_t r = -1;
            while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
            }
            if (outcome == nullptr) return;
            const bool success = r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            outcome->store(success ? kChildSucceeded : kChildFailed);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: take the child now if it has already ended; otherwise it stays
        // a zombie until this process ends.
        int status = 0;
        ::waitpid(pid, &status, WNOHANG);
    }
}

// File actions and attributes of one spawn, released on every path.
class SpawnSetup {
public:
    SpawnSetup() {
        actionsOk_ = ::posix_spawn_file_actions_init(&actions_) == 0;
        attrOk_ = ::posix_spawnattr_init(&attr_) == 0;
    }
    ~SpawnSetup() {
        if (actionsOk_) ::posix_spawn_file_actions_destroy(&actions_);
        if (attrOk_) ::posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Standard input (and, when asked, output) on /dev/null, the working directory, no other
    // inherited descriptors, default signal handling, an empty signal mask, a new session.
    // `outputFd` and `errorFd`, when not -1, become the child's standard output and error.
    bool Prepare(bool nullOutput, const std::string& workingDirectory, int outputFd = -1,
                 int errorFd = -1) {
        if (!actionsOk_ || !attrOk_) return false;
        if (::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0) !=
            0)
            return false;
        if (nullOutput && ::posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null",
                                                             O_WRONLY, 0) != 0)
            return false;
        if (outputFd >= 0 &&
            ::posix_spawn_file_actions_adddup2(&actions_, outputFd, STDOUT_FILENO) != 0)
            return false;
        if (errorFd >= 0 &&
            ::posix_spawn_file_actions_adddup2(&actions_, errorFd, STDERR_FILENO) != 0)
            return false;
        if (!workingDirectory.empty() &&
            ::posix_spawn_file_actions_addchdir_np(&actions_, workingDirectory.c_str()) != 0)
            return false;
        if (::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1) != 0)
            return false;

        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int sig : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1,
                        SIGUSR2, SIGTSTP, SIGTTIN, SIGTTOU})
            sigaddset(&defaults, sig);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID;
        return ::posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
               ::posix_spawnattr_setsigdefault(&attr_, &defaults) == 0 &&
               ::posix_spawnattr_setflags(&attr_, flags) == 0;
    }

    // Starts `file` (looked up on PATH when it holds no '/') with `argv`;
    // `outcome`, when given, gets the child's end.
    bool Spawn(const std::string& file, const std::vector<std::string>& argv,
               std::shared_ptr<std::atomic<int>> outcome = nullptr) {
        pid_t pid = -1;
        if (Start(file, argv, &pid) != 0) return false;
        ReapInBackground(pid, std::move(outcome));
        return true;
    }

    // Starts `file` as Spawn does, leaving the child to the caller: 0 with its id in *pid, or
    // the errno value that kept it from starting.
    int Start(const std::string& file, const std::vector<std::string>& argv, pid_t* pid) {
        std::vector<char*> pointers;
        pointers.reserve(argv.size() + 1);
        for (const std::string& a : argv)
            pointers.push_back(const_cast<char*>(a.c_str()));
        pointers.push_back(nullptr);
        return ::posix_spawnp(pid, file.c_str(), &actions_, &attr_, pointers.data(), environ);
    }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attr_{};
    bool actionsOk_ = false;
    bool attrOk_ = false;
};

// The final target of a symbolic link, or nothing when `path` is not a link or its target
// cannot be reached (dangling, a loop, no permission).
std::optional<std::string> LinkTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return std::nullopt;
    std::string out(real);
    std::free(real);
    return out;
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A desktop entry string value with its escapes (\s \n \t \r \\) undone; nothing when it holds
// a bad escape.
std::optional<std::string> Unescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == value.size()) return std::nullopt;
        switch (value[i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The local path of a file:// URL; nothing for another host, a bad escape or an encoded NUL.
std::optional<std::string> FileUrlPath(std::string_view url) {
    constexpr std::string_view kScheme = "file://";
    url.remove_prefix(kScheme.size());
    std::size_t slash = url.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view host = url.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    url.remove_prefix(slash);
    std::size_t cut = url.find_first_of("?#");
    if (cut != std::string_view::npos) url = url.substr(0, cut);
    std::string out;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] != '%') {
            out += url[i];
            continue;
        }
        if (i + 2 >= url.size()) return std::nullopt;
        int hi = HexDigit(url[i + 1]), lo = HexDigit(url[i + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// True when `text` begins with a URL scheme ("name:" with letters, digits, '+', '-', '.').
bool HasScheme(std::string_view text) {
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(text[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        char c = text[i];
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

constexpr long kMaxDesktopFileSize = 64 * 1024;

// The target of a Type=Link desktop entry, or nothing.
std::optional<std::string> DesktopLinkTarget(const std::string& path) {
    if (!EndsWith(path, ".desktop")) return std::nullopt;
    std::string text;
    if (!ReadWholeFile(path, static_cast<std::size_t>(kMaxDesktopFileSize), &text).ok() ||
        text.find('\0') != std::string::npos)
        return std::nullopt;

    // Only the [Desktop Entry] group counts, and it must be the first group.
    bool inEntry = false;
    bool sawGroup = false;
    std::optional<std::string_view> type, url;
    std::string_view rest(text);
    while (!rest.empty()) {
        std::size_t lf = rest.find('\n');
        std::string_view line = TrimBlanks(rest.substr(0, lf));
        rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (sawGroup) break;
            sawGroup = true;
            inEntry = line == "[Desktop Entry]";
            if (!inEntry) return std::nullopt;
            continue;
        }
        if (!inEntry) return std::nullopt;  // a key before any group
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = TrimBlanks(line.substr(0, eq));
        std::string_view value = TrimBlanks(line.substr(eq + 1));
        if (key == "Type" && !type) type = value;
        if (key == "URL" && !url) url = value;
    }
    if (!type || *type != "Link" || !url) return std::nullopt;
    std::optional<std::string> target = Unescape(*url);
    if (!target || target->empty()) return std::nullopt;
    if (target->rfind("file://", 0) == 0) {
        target = FileUrlPath(*target);
        if (!target) return std::nullopt;
    } else if (HasScheme(*target)) {
        return std::nullopt;  // a web address or another scheme: not a file
    } else if (target->front() != '/') {
        std::size_t slash = path.find_last_of('/');
        std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
        if (folder.empty()) folder.push_back('/');
        folder.push_back('/');
        folder.append(*target);
        target = std::move(folder);
    }
    // The target must exist; it is given without links, "." or "..".
    char* real = ::realpath(target->c_str(), nullptr);
    if (real == nullptr) return std::nullopt;
    std::string out(real);
    std::free(real);
    return out;
}

}  // namespace

namespace {

bool SpawnOpener(const std::string& pathOrUrl, std::shared_ptr<std::atomic<int>> outcome) {
    if (pathOrUrl.empty() || HasNul(pathOrUrl)) return false;
    std::string argument = pathOrUrl.front() == '-' ? "./" + pathOrUrl : pathOrUrl;
    SpawnSetup setup;
    if (!setup.Prepare(true, std::string())) return false;
    return setup.Spawn("xdg-open", {"xdg-open", argument}, std::move(outcome));
}

}  // namespace

bool OpenDocument(const std::string& pathOrUrl) {
    return SpawnOpener(pathOrUrl, nullptr);
}

std::shared_ptr<const std::atomic<int>> OpenDocumentWatched(const std::string& pathOrUrl) {
    auto outcome = std::make_shared<std::atomic<int>>(kChildRunning);
    if (!SpawnOpener(pathOrUrl, outcome)) return nullptr;
    return outcome;
}

bool LaunchProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workingDirectory) {
    if (program.empty() || HasNul(program) || HasNul(workingDirectory)) return false;
    for (const std::string& a : args)
        if (HasNul(a)) return false;
    // The chdir comes before the program is looked up, so a relative path is fixed now.
    std::string file = program;
    if (file.find('/') != std::string::npos && file.front() != '/') {
        std::string cwd = CurrentDirectory();
        if (cwd.empty()) return false;
        file = cwd + "/" + file;
    }
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    SpawnSetup setup;
    if (!setup.Prepare(false, workingDirectory)) return false;
    return setup.Spawn(file, argv);
}

namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// A child's standard error read line by line.
class LineSplitter {
public:
    explicit LineSplitter(const std::function<void(const std::string&)>& onLine)
        : onLine_(onLine) {}
    void Take(const char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] == '\n') {
                Hand();
                continue;
            }
            line_.push_back(data[i]);
            if (line_.size() == kProgramLineLimit) Hand();
        }
    }
    void Finish() {
        if (!line_.empty()) Hand();
    }

private:
    void Hand() {
        if (onLine_) onLine_(line_);
        line_.clear();
    }
    const std::function<void(const std::string&)>& onLine_;
    std::string line_;
};

constexpr int kPollMilliseconds = 100;
constexpr auto kKillGrace = std::chrono::seconds(2);

// Notes how the child ended from its wait status.
void NoteEnd(int status, ProgramOutcome* outcome) {
    if (WIFEXITED(status)) {
        outcome->exited = true;
        outcome->exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome->signal = WTERMSIG(status);
    }
}

// Waits for the child: at once (`block`) or only when it has ended. True once it is reaped.
bool Reap(pid_t pid, bool block, ProgramOutcome* outcome) {
    int status = 0;
    pid_t r = -1;
    while ((r = ::waitpid(pid, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    if (r == pid) NoteEnd(status, outcome);
    return r == pid || r < 0;
}

// Reads the child's messages from `fd` until the child closes its end (or ends while something
// it started keeps the pipe open), asking `stop` on the way and ending the child when it says
// so; then waits for the child.
void FollowChild(pid_t pid, int fd, const ProgramRun& run, ProgramOutcome* outcome) {
    LineSplitter lines(run.onLine);
    std::optional<std::chrono::steady_clock::time_point> termSent;
    bool killed = false;
    bool reaped = false;
    char buffer[4096];
    while (!reaped) {
        if (!outcome->stopped && run.stopRequested && run.stopRequested()) {
            outcome->stopped = true;
            ::kill(pid, SIGTERM);
            termSent = std::chrono::steady_clock::now();
        }
        if (termSent && !killed && std::chrono::steady_clock::now() - *termSent > kKillGrace) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, kPollMilliseconds);
        if (ready < 0 && errno != EINTR) break;
        if (ready == 0) reaped = Reap(pid, false, outcome);
        if (ready <= 0) continue;
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        lines.Take(buffer, static_cast<std::size_t>(n));
    }
    lines.Finish();
    if (!reaped) Reap(pid, true, outcome);
}

}  // namespace

std::string FindProgram(const std::string& name) {
    if (name.empty() || HasNul(name)) return std::string();
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (dir.empty()) continue;
        std::string candidate = std::string(dir) + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
    }
    return std::string();
}

ProgramOutcome RunProgramToEnd(const ProgramRun& run) {
    ProgramOutcome outcome;
    bool textsOk = !run.program.empty() && !HasNul(run.program);
    for (const std::string& a : run.args)
        textsOk = textsOk && !HasNul(a);
    if (!textsOk) {
        outcome.startError = EINVAL;
        return outcome;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        outcome.startError = errno;
        return outcome;
    }
    std::vector<std::string> argv;
    argv.reserve(run.args.size() + 1);
    argv.push_back(run.program);
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    pid_t pid = -1;
    {
        SpawnSetup setup;
        const int output = run.outputFd >= 0 ? run.outputFd : pipeFds[1];
        outcome.startError = setup.Prepare(false, std::string(), output, pipeFds[1])
                                 ? setup.Start(run.program, argv, &pid)
                                 : EINVAL;
    }
    ::close(pipeFds[1]);  // the child holds its end: the reading ends when the child's does
    if (outcome.startError == 0) {
        FollowChild(pid, pipeFds[0], run, &outcome);
    }
    ::close(pipeFds[0]);
    return outcome;
}

std::string ResolveShortcut(const std::string& path) {
    if (path.empty() || HasNul(path)) return path;
    std::string resolved = LinkTarget(path).value_or(path);
    return DesktopLinkTarget(resolved).value_or(resolved);
}
