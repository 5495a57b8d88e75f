// Opening documents, starting programs and resolving shortcuts, without a shell.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Asks the desktop to open a file, folder or URL: starts `xdg-open` (looked up on PATH) with
// `pathOrUrl` as its one argument, no shell involved. A path that begins with '-' is passed as
// "./" + path so that it cannot be taken for an option. The child runs in a session of its own
// with standard input and output on /dev/null (standard error is inherited) and is reaped in
// the background. True when xdg-open was started; whether it managed to open the item is not
// known. False for an empty text or one holding a NUL.
bool OpenDocument(const std::string& pathOrUrl);

// The states of a watched child.
constexpr int kChildRunning = 0;
constexpr int kChildSucceeded = 1;
constexpr int kChildFailed = 2;

// As OpenDocument, and says how the opener ended: the value turns from
// kChildRunning to kChildSucceeded when it exited with status 0, else to
// kChildFailed (xdg-open ends with a failure when no program can open the
// item). Null when it could not be started.
std::shared_ptr<const std::atomic<int>> OpenDocumentWatched(const std::string& pathOrUrl);

// Starts `program` with the arguments `args` (argv[0] is `program` itself, `args` follow), in
// `workingDirectory` (the current one when empty). A program name without '/' is looked up on
// PATH; a relative path with a '/' is taken against the current working directory, not the new
// one. Standard input is /dev/null, output and error are inherited, the child runs in a session
// of its own and is reaped in the background. False when the program cannot be started
// (missing, not executable, the working directory missing) or a text holds a NUL.
bool LaunchProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workingDirectory);

// `name` as the shell would find it: `name` itself when it holds a '/' and is an executable
// regular file, else the first executable regular file of that name in a folder of PATH (an
// empty PATH entry meaning the working directory is skipped). Empty when there is none.
std::string FindProgram(const std::string& name);

// A program to run to its end (RunProgramToEnd).
struct ProgramRun {
    std::string program;            // looked up on PATH when it holds no '/'
    std::vector<std::string> args;  // after argv[0], which is `program`
    // The child's standard output: this descriptor, or, when -1, the same pipe as its standard
    // error.
    int outputFd = -1;
    // Each line the child writes on its standard error (and output, see above), without its
    // line feed; a last line without one is handed on at the end. A line longer than
    // kProgramLineLimit bytes is handed on in pieces of that size.
    std::function<void(const std::string& line)> onLine;
    // Asked while the child runs (at least every tenth of a second, and at once after a signal
    // interrupts the wait): true has the child sent SIGTERM, then SIGKILL if it is still there
    // two seconds later.
    std::function<bool()> stopRequested;
};

constexpr std::size_t kProgramLineLimit = 4096;

// How a program run by RunProgramToEnd ended.
struct ProgramOutcome {
    int startError = 0;   // the errno value when it could not be started (ENOENT: not found)
    bool exited = false;  // it ended by exiting, with `exitStatus`
    int exitStatus = -1;
    int signal = 0;        // the signal that ended it, else 0
    bool stopped = false;  // stopRequested asked for its end
    bool started() const { return startError == 0; }
    bool succeeded() const { return started() && !stopped && exited && exitStatus == 0; }
};

// Starts `run.program` without a shell, as LaunchProgram does (standard input on /dev/null, a
// session of its own, no other inherited descriptors), and waits for its end, handing on its
// messages as they come.
ProgramOutcome RunProgramToEnd(const ProgramRun& run);

// The target of a shortcut, or `path` unchanged when it names none:
// - a symbolic link gives its final target (relative targets taken against the folder of the
//   link that holds them), as an absolute path without links; a dangling link or a loop gives
//   `path` unchanged;
// - a file named "*.desktop" whose [Desktop Entry] group has Type=Link gives its URL when that
//   is a file:// URL (on no host or "localhost") or a path (a relative one taken against the
//   .desktop file's folder), provided the target exists, as an absolute path without links;
// - anything else, including a missing path, is returned unchanged.
std::string ResolveShortcut(const std::string& path);
