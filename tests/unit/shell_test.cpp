#include "platform/shell.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/fixture.h"

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Polls for a file that a started program writes last; gives up after a generous bound.
bool WaitForFile(const std::string& path) {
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
    if (proc == nullptr) return -1;
    while (dirent* e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::string stat = ReadFileText(std::string("/proc/") + e->d_name + "/stat");
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 4 > stat.size()) continue;
        char state = stat[close + 2];
        long ppid = std::strtol(stat.c_str() + close + 4, nullptr, 10);
        if (ppid == getpid() && state == 'Z') ++count;
    }
    closedir(proc);
    return count;
}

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
        std::error_code ec;
        std::filesystem::current_path(saved_, ec);
    }
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    std::filesystem::path saved_;
};

class ScopedPath {
public:
    explicit ScopedPath(const std::string& value) {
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
        ASSERT_TRUE(LaunchProgram(
            "/bin/sh",
            {"-c", "printf '%s' \"$1\" > arg; printf '%s' \"$#\" > count; : > done", "sh", text},
            dir.path()))
            << text;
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
    WriteScript(dir.path() + "/args",
                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > out\n"
                ": > done\n");
    for (const Case& c : cases) {
        std::filesystem::remove(dir.path() + "/done");
        ASSERT_TRUE(LaunchProgram(dir.path() + "/args", c.args, dir.path()));
        ASSERT_TRUE(WaitForFile(dir.path() + "/done"));
        EXPECT_EQ(ReadFileText(dir.path() + "/out"), c.expected);
    }
}

TEST(Shell, LaunchProgramWorkingDirectory) {
    TempDir dir;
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
    ScopedCwd cwd(other);
    for (const Case& c : cases) {
        std::filesystem::remove(c.expectedFolder + "/done");
        std::vector<std::string> args;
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
    WriteFileText(plain, "#!/bin/sh\n: > ran\n");
    ASSERT_EQ(chmod(plain.c_str(), 0644), 0);
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        std::string workingDirectory;
    };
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
    ScopedPath path(bin + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : ""));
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
        std::filesystem::remove_all(rec);
        std::filesystem::create_directories(rec);
        ASSERT_TRUE(OpenDocument(c.item)) << c.item;
        ASSERT_TRUE(WaitForFile(rec + "/done")) << c.item;
        EXPECT_EQ(ReadFileText(rec + "/count"), "1") << c.item;
        EXPECT_EQ(ReadFileText(rec + "/arg"), c.expected);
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
    ScopedPath path(bin);
    struct Case {
        const char* script;
        int expected;
    };
    const Case cases[] = {
        {"exit 0", kChildSucceeded},
        {"exit 3", kChildFailed},
        {"exit 4", kChildFailed},
        {"kill -9 $$", kChildFailed},
    };
    for (const Case& c : cases) {
        WriteScript(bin + "/xdg-open", c.script);
        auto outcome = OpenDocumentWatched("/tmp/manual.pdf");
        ASSERT_NE(outcome, nullptr) << c.script;
        for (int i = 0; i < 500 && outcome->load() == kChildRunning; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(outcome->load(), c.expected) << c.script;
    }
    std::filesystem::remove(bin + "/xdg-open");
    EXPECT_EQ(OpenDocumentWatched("/tmp/manual.pdf"), nullptr);
    EXPECT_EQ(OpenDocumentWatched(""), nullptr);
}

TEST(Shell, ResolveShortcut) {
    TempDir tmp;
    const std::string d = RealPath(tmp.path());
    std::filesystem::create_directories(d + "/dvd/VIDEO_TS");
    std::filesystem::create_directories(d + "/links/sub");
    WriteFileText(d + "/dvd/VIDEO_TS/VIDEO_TS.IFO", "ifo");
    WriteFileText(d + "/plain.txt", "x");
    WriteFileText(d + "/My DVD.txt", "x");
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
    link("loop-b", d + "/links/loop-a");
    link("loop-a", d + "/links/loop-b");
    link("self", d + "/links/self");

    auto desktop = [](const std::string& at, const std::string& body) { WriteFileText(at, body); };
    desktop(d + "/links/url.desktop",
            "[Desktop Entry]\nType=Link\nName=My DVD\nURL=file://" + d + "/dvd\n");
    desktop(d + "/links/encoded.desktop",
            "# made by hand\r\n\r\n[Desktop Entry]\r\nName=x\r\nURL=file://localhost" + d +
                "/My%20DVD.txt\r\nType=Link\r\n[Other Group]\r\nURL=file:///etc\r\n");
    desktop(d + "/links/plain-path.desktop",
            "[Desktop Entry]\nType=Link\nURL=" + d + "/My\\sDVD.txt\n");
    desktop(d + "/links/relative.desktop", "[Desktop Entry]\nType=Link\nURL=../plain.txt\n");
    desktop(d + "/links/via-link.desktop",
            "[Desktop Entry]\nType=Link\nURL=file://" + d + "/links/rel\n");
    desktop(d + "/links/web.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.org/\n");
    desktop(d + "/links/other-host.desktop",
            "[Desktop Entry]\nType=Link\nURL=file://server" + d + "/dvd\n");
    desktop(d + "/links/app.desktop",
            "[Desktop Entry]\nType=Application\nExec=touch pwned\nURL=file://" + d + "/dvd\n");
    desktop(d + "/links/missing-target.desktop",
            "[Desktop Entry]\nType=Link\nURL=file://" + d + "/nowhere\n");
    desktop(d + "/links/nul.desktop",
            "[Desktop Entry]\nType=Link\nURL=file://" + d + "/dvd%00/x\n");
    desktop(d + "/links/bad-escape.desktop",
            "[Desktop Entry]\nType=Link\nURL=file://" + d + "/dvd%2\n");
    desktop(d + "/links/wrong-group.desktop", "[Other]\nType=Link\nURL=file://" + d + "/dvd\n");
    desktop(d + "/links/junk.desktop", std::string("\x00\xff[Desktop Entry]\n\x01", 19));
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
    EXPECT_FALSE(Exists(d + "/links/pwned"));
}
