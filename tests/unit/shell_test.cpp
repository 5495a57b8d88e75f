/*
 * Starts real programs and checks what reaches them and what comes back. LaunchProgram and
 * OpenDocument return while the program runs, so their tests have a script leave files and wait
 * for a marker written last. RunProgramToEnd waits for its child, hands on output lines and
 * reports the exit status, signal or start error. Arguments must arrive whole without a shell
 * reading them, which is tested with texts that would create a file "pwned". The rest covers
 * ResolveShortcut, for links and desktop entries, and the PATH search of FindProgram.
 */
#include "platform/shell.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/fixture.h"

namespace {

// Uses lstat, so a dangling link counts as existing.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Polls for a file that a started program writes last; gives up after a generous bound.
bool WaitForFile(const std::string& path) {
    // 3000 tries 10 ms apart allow about 30 seconds, enough for a loaded machine, while a quick
    // program costs one or two sleeps.
    for (int i = 0; i < 3000; ++i) {
        if (Exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The children of this process that have ended but not been waited for.
int ZombieChildren() {
    int count = 0;
    DIR* proc = opendir("/proc");
    // -1 cannot be mistaken for "no zombies", so a system without /proc fails the tests that
    // expect 0.
    if (proc == nullptr) return -1;
    while (dirent* e = readdir(proc)) {
        // Folders with numeric names are processes, and the other entries of /proc are skipped.
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::string stat = ReadFileText(std::string("/proc/") + e->d_name + "/stat");
        // The second field is the command name in parentheses, which may itself hold blanks and
        // parentheses, so the search is for the last one. In "12 (a) b) Z 34 ..." the state Z
        // stands two places after it and the parent's ID starts four places after it.
        std::size_t close = stat.rfind(')');
        // Keeps both reads inside the text. A process can end between the directory listing and
        // the read, which leaves nothing to parse.
        if (close == std::string::npos || close + 4 > stat.size()) continue;
        char state = stat[close + 2];
        long ppid = std::strtol(stat.c_str() + close + 4, nullptr, 10);
        // Only direct children in state Z count: they have ended, and this process has not
        // collected their status yet.
        if (ppid == getpid() && state == 'Z') ++count;
    }
    closedir(proc);
    return count;
}

// Scripts print their folder with pwd -P, which resolves links, so expected paths must be resolved
// too. The path has to exist, because canonical throws otherwise.
std::string RealPath(const std::string& path) {
    return std::filesystem::canonical(path).string();
}

// Runs the test body in `dir` as the working directory, then goes back.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& dir) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~ScopedCwd() {
        // The error_code form does not throw for a failed change of folder, which in a destructor
        // would end the test program.
        std::error_code ec;
        std::filesystem::current_path(saved_, ec);
    }
    // A copy would go back to the saved folder a second time, at a moment the test does not
    // expect.
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    std::filesystem::path saved_;
};

// Replaces PATH for one scope and puts the old state back, including the state of having no PATH
// at all, which is not the same as an empty one.
class ScopedPath {
public:
    explicit ScopedPath(const std::string& value) {
        // The value is copied before setenv runs, because the pointer from getenv may no longer be
        // valid after the variable changes.
        if (const char* old = std::getenv("PATH")) saved_ = old;
        setenv("PATH", value.c_str(), 1);
    }
    ~ScopedPath() {
        if (saved_)
            setenv("PATH", saved_->c_str(), 1);
        else
            unsetenv("PATH");
    }
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;
    const std::string& saved() const { return *saved_; }

private:
    std::optional<std::string> saved_;
};

// Writes an executable shell script. ASSERT_EQ needs a function returning void, and on failure it
// leaves only this helper, so the calling test goes on.
void WriteScript(const std::string& path, const std::string& body) {
    WriteFileText(path, "#!/bin/sh\n" + body);
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

// Texts that a shell would split, expand or run.
const char* const kHostileTexts[] = {
    "a b'\"; touch pwned",
    "$(touch pwned)",
    "`touch pwned`",
    "x && touch pwned || touch pwned",
    "first line\ntouch pwned",
    "> pwned",
    "*",
    "  leading and trailing blanks  ",
    "--help",
    "",
};

}  // namespace

TEST(Shell, LaunchProgramPassesEachArgumentWhole) {
    for (const char* text : kHostileTexts) {
        TempDir dir;
        // After -c and the script, "sh" becomes $0 and the text becomes $1. A text split into
        // words would raise the count above 1, and one that was run would leave "pwned" in the
        // working directory.
        ASSERT_TRUE(LaunchProgram(
            "/bin/sh",
            {"-c", "printf '%s' \"$1\" > arg; printf '%s' \"$#\" > count; : > done", "sh", text},
            dir.path()))
            << text;
        // The call returns before the script is through. The marker is written after the two
        // result files, so once it exists they are complete.
        ASSERT_TRUE(WaitForFile(dir.path() + "/done")) << text;
        EXPECT_EQ(ReadFileText(dir.path() + "/arg"), text);
        EXPECT_EQ(ReadFileText(dir.path() + "/count"), "1") << text;
        EXPECT_FALSE(Exists(dir.path() + "/pwned")) << text;
    }
}

TEST(Shell, LaunchProgramArgumentVector) {
    struct Case {
        std::vector<std::string> args;
        const char* expected;  // the arguments after $0, one a line
    };
    const Case cases[] = {
        {{}, ""},
        {{"one"}, "one\n"},
        {{"two words", "", "three"}, "two words\n\nthree\n"},
    };
    TempDir dir;
    // Prints one argument a line, which keeps an empty argument visible as an empty line. With no
    // arguments the loop does nothing, but its redirection still creates an empty "out".
    WriteScript(dir.path() + "/args",
                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > out\n"
                ": > done\n");
    for (const Case& c : cases) {
        // The marker of the case before would end the wait at once, and the test would read the
        // old "out".
        std::filesystem::remove(dir.path() + "/done");
        ASSERT_TRUE(LaunchProgram(dir.path() + "/args", c.args, dir.path()));
        ASSERT_TRUE(WaitForFile(dir.path() + "/done"));
        EXPECT_EQ(ReadFileText(dir.path() + "/out"), c.expected);
    }
}

TEST(Shell, LaunchProgramWorkingDirectory) {
    TempDir dir;
    // The blank in the name shows that the folder is handed over whole as well.
    const std::string work = dir.path() + "/work dir";
    const std::string other = dir.path() + "/other";
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(other);
    std::filesystem::create_directories(dir.path() + "/bin");
    WriteScript(dir.path() + "/bin/where", "pwd -P > where; : > done\n");

    struct Case {
        const char* name;
        std::string program;
        std::string workingDirectory;
        std::string expectedFolder;  // where the program runs, and writes its file
    };
    const Case cases[] = {
        {"given folder", "/bin/sh", work, work},
        {"empty: the current one", "/bin/sh", "", other},
        // A relative program path is found from the caller's folder, not the new one.
        {"relative program", "../bin/where", work, work},
    };
    // Puts the caller in a folder other than "work dir", so the empty working directory of the
    // second case can be told from the given one.
    ScopedCwd cwd(other);
    for (const Case& c : cases) {
        std::filesystem::remove(c.expectedFolder + "/done");
        std::vector<std::string> args;
        // The shell needs the commands as an argument, while the "where" script holds the same
        // commands in its own file.
        if (c.program == "/bin/sh") args = {"-c", "pwd -P > where; : > done"};
        ASSERT_TRUE(LaunchProgram(c.program, args, c.workingDirectory)) << c.name;
        ASSERT_TRUE(WaitForFile(c.expectedFolder + "/done")) << c.name;
        EXPECT_EQ(ReadFileText(c.expectedFolder + "/where"), RealPath(c.expectedFolder) + "\n")
            << c.name;
    }
}

TEST(Shell, LaunchProgramFailures) {
    TempDir dir;
    const std::string plain = dir.path() + "/plain";
    // The script would leave a file "ran" if it were started despite its missing execute
    // permission.
    WriteFileText(plain, "#!/bin/sh\n: > ran\n");
    ASSERT_EQ(chmod(plain.c_str(), 0644), 0);
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        std::string workingDirectory;
    };
    // The explicit lengths keep the NUL inside the strings: ": > ran" is 7 characters, then the
    // NUL and an x make 9. Cut at the NUL, the argument would be a valid command that creates
    // "ran", so such a string must be refused and not shortened.
    const Case cases[] = {
        {"missing absolute program", dir.path() + "/missing", {}, ""},
        {"missing program on PATH", "quorvane-no-such-program", {}, ""},
        {"not executable", plain, {}, ""},
        {"a folder", dir.path(), {}, ""},
        {"empty name", "", {}, ""},
        {"missing working directory", "/bin/sh", {"-c", ": > ran"}, dir.path() + "/nowhere"},
        {"NUL in an argument", "/bin/sh", {"-c", std::string(": > ran\0x", 9)}, dir.path()},
        {"NUL in the program", std::string("/bin/sh\0x", 9), {"-c", ": > ran"}, dir.path()},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(LaunchProgram(c.program, c.args, c.workingDirectory)) << c.name;
    EXPECT_FALSE(Exists(dir.path() + "/ran"));
}

TEST(Shell, StartedProgramsAreReaped) {
    TempDir dir;
    ASSERT_TRUE(LaunchProgram("/bin/sh", {"-c", ": > done"}, dir.path()));
    ASSERT_TRUE(WaitForFile(dir.path() + "/done"));
    int zombies = -1;
    // The marker appears while the shell is still ending, and its status is collected some time
    // later, so the count is polled for about 10 seconds. The start value of -1 makes the check
    // fail if no count was ever taken.
    for (int i = 0; i < 1000 && (zombies = ZombieChildren()) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(zombies, 0);
}

TEST(Shell, OpenDocumentPassesOneArgumentToXdgOpen) {
    TempDir dir;
    const std::string bin = dir.path() + "/bin";
    const std::string rec = dir.path() + "/rec";
    const std::string work = dir.path() + "/work";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(rec);
    std::filesystem::create_directories(work);
    WriteScript(bin + "/xdg-open",
                "printf '%s' \"$#\" > '" + rec +
                    "/count'\n"
                    "printf '%s' \"$1\" > '" +
                    rec +
                    "/arg'\n"
                    // Read before any redirection, so that they name this shell's own descriptors.
                    "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1)\n"
                    "printf '%s\\n' \"$in\" > '" +
                    rec +
                    "/stdin'\n"
                    "printf '%s\\n' \"$out\" > '" +
                    rec +
                    "/stdout'\n"
                    ": > '" +
                    rec + "/done'\n");
    // The folder goes in front, so the script is found before an installed xdg-open. The old PATH
    // stays behind it because the script needs readlink.
    ScopedPath path(bin + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : ""));
    // An item that got run as a command would leave its "pwned" here, where the loop looks for it.
    ScopedCwd cwd(work);

    struct Case {
        std::string item;
        std::string expected;
    };
    const Case cases[] = {
        {"/media/My DVD/it's \"quoted\"; $(touch pwned) `touch pwned`",
         "/media/My DVD/it's \"quoted\"; $(touch pwned) `touch pwned`"},
        {"/tmp/new\nline; touch pwned", "/tmp/new\nline; touch pwned"},
        {"https://example.org/?a=1&b=$(touch pwned)", "https://example.org/?a=1&b=$(touch pwned)"},
        {"relative folder", "relative folder"},
        // Not to be taken for an option.
        {"-v", "./-v"},
        {"--manual", "./--manual"},
    };
    for (const Case& c : cases) {
        // Empties the records, the marker among them, so that the checks read what this case
        // wrote.
        std::filesystem::remove_all(rec);
        std::filesystem::create_directories(rec);
        ASSERT_TRUE(OpenDocument(c.item)) << c.item;
        ASSERT_TRUE(WaitForFile(rec + "/done")) << c.item;
        EXPECT_EQ(ReadFileText(rec + "/count"), "1") << c.item;
        EXPECT_EQ(ReadFileText(rec + "/arg"), c.expected);
        // The opened program must not read the caller's input or write into its output, so both
        // descriptors have to lead to /dev/null.
        EXPECT_EQ(ReadFileText(rec + "/stdin"), "/dev/null\n") << c.item;
        EXPECT_EQ(ReadFileText(rec + "/stdout"), "/dev/null\n") << c.item;
        EXPECT_FALSE(Exists(work + "/pwned")) << c.item;
        EXPECT_FALSE(Exists(rec + "/pwned")) << c.item;
    }
}

TEST(Shell, OpenDocumentFailures) {
    TempDir dir;
    ScopedPath path(dir.path());  // no xdg-open on PATH
    struct Case {
        const char* name;
        std::string item;
    };
    const Case cases[] = {
        {"no xdg-open", "/tmp"},
        {"empty", ""},
        {"NUL", std::string("/tmp\0x", 6)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(OpenDocument(c.item)) << c.name;
}

// How the opener ended: xdg-open exits 3 when no program can open the item,
// 4 when the one it found failed.
TEST(Shell, OpenDocumentWatchedReportsTheOpenersEnd) {
    TempDir dir;
    const std::string bin = dir.path() + "/bin";
    std::filesystem::create_directories(bin);
    // PATH holds nothing but this folder. That is enough, since exit and kill are built into the
    // shell and the scripts name /bin/sh by its full path.
    ScopedPath path(bin);
    struct Case {
        const char* script;
        int expected;
    };
    // A non-zero exit status and death by a signal both count as kChildFailed; the two are not
    // told apart here.
    const Case cases[] = {
        {"exit 0", kChildSucceeded},
        {"exit 3", kChildFailed},
        {"exit 4", kChildFailed},
        {"kill -9 $$", kChildFailed},
    };
    for (const Case& c : cases) {
        WriteScript(bin + "/xdg-open", c.script);
        auto outcome = OpenDocumentWatched("/tmp/manual.pdf");
        // A null result means that the opener could not be started. Otherwise the value behind the
        // pointer begins as kChildRunning and changes when the opener ends, so it is polled for up
        // to about 5 seconds.
        ASSERT_NE(outcome, nullptr) << c.script;
        for (int i = 0; i < 500 && outcome->load() == kChildRunning; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(outcome->load(), c.expected) << c.script;
    }
    // With the script gone there is nothing to start, and an empty item is refused too. Both give
    // null and not a failed outcome.
    std::filesystem::remove(bin + "/xdg-open");
    EXPECT_EQ(OpenDocumentWatched("/tmp/manual.pdf"), nullptr);
    EXPECT_EQ(OpenDocumentWatched(""), nullptr);
}

TEST(Shell, ResolveShortcut) {
    TempDir tmp;
    // Resolved first, so that a link in the path of the temporary directory does not make the
    // results differ from the expected texts.
    const std::string d = RealPath(tmp.path());
    std::filesystem::create_directories(d + "/dvd/VIDEO_TS");
    std::filesystem::create_directories(d + "/links/sub");
    WriteFileText(d + "/dvd/VIDEO_TS/VIDEO_TS.IFO", "ifo");
    WriteFileText(d + "/plain.txt", "x");
    WriteFileText(d + "/My DVD.txt", "x");
    // The target is stored as written. A relative one is read from the folder that holds the link,
    // so "../rel" in links/sub means links/rel.
    auto link = [](const std::string& target, const std::string& at) {
        ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at;
    };
    link(d + "/dvd", d + "/links/abs");
    link("../dvd/VIDEO_TS", d + "/links/rel");
    link("../rel", d + "/links/sub/chain");  // -> links/rel -> dvd/VIDEO_TS
    link("sub/chain", d + "/links/chain2");  // -> links/sub/chain -> ...
    link("VIDEO_TS.IFO", d + "/dvd/VIDEO_TS/ifo-link");
    link("nowhere", d + "/links/dangling");
    link("dangling", d + "/links/to-dangling");
    // Two links that point at each other, and below one that points at itself. Neither has an end,
    // so ResolveShortcut must notice this and hand the path back.
    link("loop-b", d + "/links/loop-a");
    link("loop-a", d + "/links/loop-b");
    link("self", d + "/links/self");

    auto desktop = [](const std::string& at, const std::string& body) { WriteFileText(at, body); };
    desktop(d + "/links/url.desktop",
            "[Desktop Entry]\nType=Link\nName=My DVD\nURL=file://" + d + "/dvd\n");
    // Checks the reading of the file: a comment, blank lines, CR LF line ends, Type after URL,
    // "localhost" as the host and %20 for a blank. The URL in the later group must not replace the
    // one from [Desktop Entry].
    desktop(d + "/links/encoded.desktop",
            "# made by hand\r\n\r\n[Desktop Entry]\r\nName=x\r\nURL=file://localhost" + d +
                "/My%20DVD.txt\r\nType=Link\r\n[Other Group]\r\nURL=file:///etc\r\n");
    desktop(d + "/links/plain-path.desktop",
            "[Desktop Entry]\nType=Link\nURL=" + d + "/My\\sDVD.txt\n");
    // A relative path is taken from the entry's own folder, so from links it leads to plain.txt
    // one level up.
    desktop(d + "/links/relative.desktop", "[Desktop Entry]\nType=Link\nURL=../plain.txt\n");
    // The target is itself a link and has to be followed on to dvd/VIDEO_TS.
    desktop(d + "/links/via-link.desktop",
            "[Desktop Entry]\nType=Link\nURL=file://" + d + "/links/rel\n");
    desktop(d + "/links/web.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.org/\n");
    desktop(d + "/links/other-host.desktop",
            "[Desktop Entry]\nType=Link\nURL=file://server" + d + "/dvd\n");
    // Has a usable URL, but its type is Application, so neither the URL may be followed nor the
    // Exec line run.
    desktop(d + "/links/app.desktop",
            "[Desktop Entry]\nType=Application\nExec=touch pwned\nURL=file://" + d + "/dvd\n");
    desktop(d + "/links/missing-target.desktop",
            "[Desktop Entry]\nType=Link\nURL=file://" + d + "/nowhere\n");
    // %00 decodes to a NUL. Cut there, the path would be the existing dvd folder, so the entry
    // must be refused as a whole.
    desktop(d + "/links/nul.desktop",
            "[Desktop Entry]\nType=Link\nURL=file://" + d + "/dvd%00/x\n");
    // The escape %2 lacks its second digit, which makes the URL malformed.
    desktop(d + "/links/bad-escape.desktop",
            "[Desktop Entry]\nType=Link\nURL=file://" + d + "/dvd%2\n");
    desktop(d + "/links/wrong-group.desktop", "[Other]\nType=Link\nURL=file://" + d + "/dvd\n");
    // The length is given because the text starts with a NUL: 2 bytes, 15 for the group header, a
    // line feed and one more byte make 19.
    desktop(d + "/links/junk.desktop", std::string("\x00\xff[Desktop Entry]\n\x01", 19));
    // The same content as url.desktop under another ending. The name decides whether a file is
    // read as a desktop entry, so this path comes back unchanged.
    desktop(d + "/links/url.txt", "[Desktop Entry]\nType=Link\nURL=file://" + d + "/dvd\n");
    link("url.desktop", d + "/links/to-desktop");

    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {d + "/links/abs", d + "/dvd"},
        {d + "/links/rel", d + "/dvd/VIDEO_TS"},
        {d + "/links/sub/chain", d + "/dvd/VIDEO_TS"},
        {d + "/links/chain2", d + "/dvd/VIDEO_TS"},
        {d + "/dvd/VIDEO_TS/ifo-link", d + "/dvd/VIDEO_TS/VIDEO_TS.IFO"},
        // Unchanged: dangling links and loops.
        {d + "/links/dangling", d + "/links/dangling"},
        {d + "/links/to-dangling", d + "/links/to-dangling"},
        {d + "/links/loop-a", d + "/links/loop-a"},
        {d + "/links/self", d + "/links/self"},
        // Desktop entries of type Link.
        {d + "/links/url.desktop", d + "/dvd"},
        {d + "/links/encoded.desktop", d + "/My DVD.txt"},
        {d + "/links/plain-path.desktop", d + "/My DVD.txt"},
        {d + "/links/relative.desktop", d + "/plain.txt"},
        {d + "/links/via-link.desktop", d + "/dvd/VIDEO_TS"},
        {d + "/links/to-desktop", d + "/dvd"},
        // Unchanged: anything else.
        {d + "/links/web.desktop", d + "/links/web.desktop"},
        {d + "/links/other-host.desktop", d + "/links/other-host.desktop"},
        {d + "/links/app.desktop", d + "/links/app.desktop"},
        {d + "/links/missing-target.desktop", d + "/links/missing-target.desktop"},
        {d + "/links/nul.desktop", d + "/links/nul.desktop"},
        {d + "/links/bad-escape.desktop", d + "/links/bad-escape.desktop"},
        {d + "/links/wrong-group.desktop", d + "/links/wrong-group.desktop"},
        {d + "/links/junk.desktop", d + "/links/junk.desktop"},
        {d + "/links/url.txt", d + "/links/url.txt"},
        {d + "/plain.txt", d + "/plain.txt"},
        {d + "/dvd", d + "/dvd"},
        {d + "/missing", d + "/missing"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveShortcut(c.path), c.expected) << c.path;
    // Neither the Exec line of app.desktop nor anything else may have been run while resolving.
    EXPECT_FALSE(Exists(d + "/links/pwned"));
}

namespace {

// A RunProgramToEnd run with its lines collected.
struct Collected {
    ProgramOutcome outcome;
    std::vector<std::string> lines;
};

Collected RunCollecting(const std::string& program, const std::vector<std::string>& args,
                        std::function<bool()> stop = {}, int outputFd = -1) {
    Collected c;
    ProgramRun run;
    run.program = program;
    run.args = args;
    // With -1 the program's standard output joins its standard error in the lines. A descriptor
    // given here receives the output in its place.
    run.outputFd = outputFd;
    // Refers to the local result, which works because RunProgramToEnd calls it before returning
    // and the run object ends with this function.
    run.onLine = [&c](const std::string& line) { c.lines.push_back(line); };
    run.stopRequested = std::move(stop);
    c.outcome = RunProgramToEnd(run);
    return c;
}

}  // namespace

TEST(Shell, RunProgramToEndHandsOnEachLineAndTheExitStatus) {
    // Ten characters over the limit, so the line must arrive as one piece of kProgramLineLimit and
    // one of 10, with nothing lost between them.
    const std::string longLine(kProgramLineLimit + 10, 'x');
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> lines;
        int exitStatus;
    };
    const Case cases[] = {
        {"error and output, in order",
         "echo one >&2; echo two; echo three >&2",
         {"one", "two", "three"},
         0},
        {"a last line without a line feed", "printf 'a\\nb' >&2", {"a", "b"}, 0},
        {"empty lines kept", "printf '\\n\\nc\\n' >&2", {"", "", "c"}, 0},
        {"no output, a failure", "exit 3", {}, 3},
        {"a long line in pieces",
         "head -c " + std::to_string(longLine.size()) + " /dev/zero | tr '\\0' x >&2",
         {std::string(kProgramLineLimit, 'x'), std::string(10, 'x')},
         0},
    };
    for (const Case& c : cases) {
        Collected run = RunCollecting("/bin/sh", {"-c", c.script});
        EXPECT_TRUE(run.outcome.started()) << c.name;
        EXPECT_TRUE(run.outcome.exited) << c.name;
        EXPECT_EQ(run.outcome.exitStatus, c.exitStatus) << c.name;
        // Having exited is not enough for success: the case that ends with status 3 has exited but
        // not succeeded.
        EXPECT_EQ(run.outcome.succeeded(), c.exitStatus == 0) << c.name;
        EXPECT_EQ(run.lines, c.lines) << c.name;
    }
}

TEST(Shell, RunProgramToEndPassesEachArgumentWhole) {
    for (const char* text : kHostileTexts) {
        TempDir dir;
        // A command hidden in the text would run in this folder, where "pwned" is looked for. The
        // script itself writes through $2, which holds the full path.
        ScopedCwd cwd(dir.path());
        Collected run = RunCollecting(
            "/bin/sh", {"-c", "printf '%s' \"$1\" > \"$2/arg\"; printf '%s' \"$#\" > \"$2/count\"",
                        "sh", text, dir.path()});
        ASSERT_TRUE(run.outcome.succeeded()) << text;
        EXPECT_EQ(ReadFileText(dir.path() + "/arg"), text);
        // Two arguments follow $0 here, the text and the folder. A split text would raise the
        // number.
        EXPECT_EQ(ReadFileText(dir.path() + "/count"), "2") << text;
        EXPECT_FALSE(Exists(dir.path() + "/pwned")) << text;
    }
}

// Standard output to a file of the caller's, standard error to the lines.
TEST(Shell, RunProgramToEndSendsTheOutputToTheDescriptorGiven) {
    TempDir dir;
    const std::string path = dir.path() + "/out";
    // O_CLOEXEC closes this descriptor in the started program, which gets the file as its standard
    // output only. Without it the list of open descriptors below could show one more number.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    Collected run = RunCollecting(
        "/bin/sh", {"-c", "echo data; echo message >&2; ls /proc/self/fd >&2"}, {}, fd);
    ::close(fd);
    ASSERT_TRUE(run.outcome.succeeded());
    EXPECT_EQ(ReadFileText(path), "data\n");
    ASSERT_GE(run.lines.size(), 1u);
    EXPECT_EQ(run.lines[0], "message");
    // Standard input, output and error, and the descriptor ls reads /proc with: nothing else
    // of the caller's.
    std::vector<std::string> fds(run.lines.begin() + 1, run.lines.end());
    EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2", "3"}));
}

TEST(Shell, RunProgramToEndTellsWhatKeptAProgramFromStartingOrEndedIt) {
    TempDir dir;
    const std::string plain = dir.path() + "/plain";
    WriteFileText(plain, "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(chmod(plain.c_str(), 0644), 0);
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        int startError;
        int signal;
    };
    // A failed start sets startError and leaves signal at 0, and a program killed by a signal does
    // the reverse. In neither case has the program exited, so exitStatus says nothing and is not
    // checked.
    const Case cases[] = {
        {"missing on PATH", "quorvane-no-such-program", {}, ENOENT, 0},
        {"missing absolute path", dir.path() + "/missing", {}, ENOENT, 0},
        {"not executable", plain, {}, EACCES, 0},
        {"NUL in an argument", "/bin/sh", {std::string("-c\0x", 4)}, EINVAL, 0},
        {"ended by a signal", "/bin/sh", {"-c", "kill -KILL $$"}, 0, SIGKILL},
    };
    for (const Case& c : cases) {
        Collected run = RunCollecting(c.program, c.args);
        EXPECT_EQ(run.outcome.startError, c.startError) << c.name;
        EXPECT_EQ(run.outcome.signal, c.signal) << c.name;
        EXPECT_FALSE(run.outcome.exited) << c.name;
        EXPECT_FALSE(run.outcome.succeeded()) << c.name;
    }
}

// A stop request ends the child with SIGTERM, or with SIGKILL when it ignores that.
TEST(Shell, RunProgramToEndStopsTheChildWhenAsked) {
    struct Case {
        const char* name;
        const char* script;
        int signal;
    };
    // The second script sets its trap before it prints "started", so SIGTERM cannot arrive before
    // it is ignored. In the first, exec puts sleep in the shell's place, and the signal hits the
    // sleeping program itself.
    const Case cases[] = {
        {"ends on SIGTERM", "echo started >&2; exec sleep 60", SIGTERM},
        {"ignores SIGTERM", "trap '' TERM; echo started >&2; while :; do sleep 1; done", SIGKILL},
    };
    for (const Case& c : cases) {
        Collected run;
        bool started = false;
        ProgramRun sh;
        sh.program = "/bin/sh";
        sh.args = {"-c", c.script};
        sh.onLine = [&](const std::string& line) {
            run.lines.push_back(line);
            started = started || line == "started";
        };
        // Asks for the stop only after the first line has come in, which proves that the script is
        // running and, in the second case, that its trap is set.
        sh.stopRequested = [&started] { return started; };
        run.outcome = RunProgramToEnd(sh);
        EXPECT_TRUE(run.outcome.stopped) << c.name;
        EXPECT_EQ(run.outcome.signal, c.signal) << c.name;
        EXPECT_FALSE(run.outcome.succeeded()) << c.name;
        EXPECT_EQ(run.lines, std::vector<std::string>{"started"}) << c.name;
    }
    // The killed children must have been waited for before the calls returned, so the count is
    // taken once, without polling.
    EXPECT_EQ(ZombieChildren(), 0);
}

// A child that leaves something running with its standard error open does not keep the
// caller waiting once it has ended itself: the call returns while what it left still runs.
TEST(Shell, RunProgramToEndReturnsWhenTheChildEndsThoughItsPipeStaysOpen) {
    // The sleep in the background inherits the error pipe and holds it open. A caller that waited
    // for the pipe to close would hang for up to 60 seconds after the shell's exit with 4.
    Collected run = RunCollecting("/bin/sh", {"-c", "sleep 60 & echo $! >&2; exit 4"});
    EXPECT_TRUE(run.outcome.exited);
    EXPECT_EQ(run.outcome.exitStatus, 4);
    ASSERT_EQ(run.lines.size(), 1u);
    const auto left = static_cast<pid_t>(std::stol(run.lines[0]));
    // Signal 0 sends nothing and only checks that the process exists. The real signal after it
    // ends the sleep, so that it does not outlive the test.
    EXPECT_EQ(::kill(left, 0), 0) << "what the child left is still running";
    ::kill(left, SIGKILL);
}

TEST(Shell, FindProgramLooksOnPathAsTheShellDoes) {
    TempDir dir;
    const std::string first = dir.path() + "/first", second = dir.path() + "/second";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    WriteScript(second + "/tool", "exit 0\n");
    WriteScript(first + "/tool", "exit 0\n");
    // Written without execute permission, so the search must go past it to the script of the same
    // name in the second folder.
    WriteFileText(first + "/plain", "not a program\n");
    WriteScript(second + "/plain", "exit 0\n");
    std::filesystem::create_directories(first + "/folder");
    struct Case {
        const char* name;
        std::string path;
        std::string program;
        std::string found;
    };
    // A name with a slash is checked directly and not looked up, so it is found even with an empty
    // PATH. Such a path must still be executable: first/plain gives an empty result although
    // second holds a "plain" that runs.
    const Case cases[] = {
        {"the first folder that has it", first + ":" + second, "tool", first + "/tool"},
        {"a file that cannot run is passed over", first + ":" + second, "plain", second + "/plain"},
        {"a folder of that name is passed over", first, "folder", ""},
        {"empty entries skipped", "::" + second, "tool", second + "/tool"},
        {"not on PATH", first, "missing", ""},
        {"a path is taken as it is", "", second + "/tool", second + "/tool"},
        {"a path that cannot run", first + ":" + second, first + "/plain", ""},
        {"an empty name", first, "", ""},
    };
    for (const Case& c : cases) {
        ScopedPath path(c.path);
        EXPECT_EQ(FindProgram(c.program), c.found) << c.name;
    }
}
