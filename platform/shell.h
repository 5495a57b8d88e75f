// Opening documents, starting programs and resolving shortcuts, without a shell.
#pragma once

#include <atomic>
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

// The target of a shortcut, or `path` unchanged when it names none:
// - a symbolic link gives its final target (relative targets taken against the folder of the
//   link that holds them), as an absolute path without links; a dangling link or a loop gives
//   `path` unchanged;
// - a file named "*.desktop" whose [Desktop Entry] group has Type=Link gives its URL when that
//   is a file:// URL (on no host or "localhost") or a path (a relative one taken against the
//   .desktop file's folder), provided the target exists, as an absolute path without links;
// - anything else, including a missing path, is returned unchanged.
std::string ResolveShortcut(const std::string& path);
