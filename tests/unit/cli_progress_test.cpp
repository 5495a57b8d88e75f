// The command-line program's progress bar: its text in both languages, its
// first drawing at 0 % when the job starts, and how it shares the terminal
// with the messages.
#include "progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <atomic>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "log.h"
#include "menu_processor.h"
#include "support/fixture.h"

namespace {

const std::string kClear = "\r\033[K";

// `text` with each run of the same drawing of `bar` made one: the bar's timer
// may draw it again at any time.
std::string OneDrawing(std::string text, const std::string& bar) {
    const std::string drawn = kClear + bar;
    for (std::size_t at = text.find(drawn + drawn); at != std::string::npos;
         at = text.find(drawn + drawn))
        text.erase(at, drawn.size());
    return text;
}

// Collects what the process writes to standard error.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StderrCapture() { Restore(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    std::string Text() {
        Restore();
        return ReadFileText(path_);
    }

private:
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    TempDir dir_;
    std::string path_ = dir_.path() + "/stderr";
    int saved_ = -1;
};

class ScopedLanguage {
public:
    explicit ScopedLanguage(int language) : saved_(DisplayLanguage) { DisplayLanguage = language; }
    ~ScopedLanguage() { DisplayLanguage = saved_; }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

private:
    int saved_;
};

// Runs quorvane-cli with standard output and standard error on one terminal
// (a pseudo-terminal in raw mode, so that line feeds come out as written).
CliRun RunCliOnTerminal(const std::vector<std::string>& args) {
    int master = -1, slave = -1;
    CliRun run;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    TempDir config;
    std::vector<std::string> argv = {QUORVANE_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(slave, STDOUT_FILENO) < 0 ||
            dup2(slave, STDERR_FILENO) < 0)
            _exit(126);
        unsetenv("QUORVANE_LANG");
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        std::vector<char*> pointers;
        for (std::string& a : argv)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    close(slave);
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
        run.out.append(buffer, static_cast<std::size_t>(n));
    close(master);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

std::string EmptyBar(int toDo, const char* unit) {
    return "[" + std::string(30, ' ') + "]   0%  0/" + std::to_string(toDo) + " " + unit + "  ";
}

}  // namespace

TEST(CliProgress, FormatInBothLanguages) {
    struct Case {
        int done, toDo;
        const char* vob;
        int width;
        int language;
        const char* expected;
    };
    const Case cases[] = {
        {0, 717, "", 10, kEnglish, "[          ]   0%  0/717 sectors  "},
        {0, 717, "", 10, kFrench, "[          ]   0%  0/717 secteurs  "},
        {439, 717, "VTS_03_0.VOB", 10, kFrench,
         "[######    ]  61%  439/717 secteurs  VTS_03_0.VOB"},
        {439, 717, "VTS_03_0.VOB", 10, kEnglish,
         "[######    ]  61%  439/717 sectors  VTS_03_0.VOB"},
        {717, 717, "VIDEO_TS.VOB", 10, kEnglish,
         "[##########] 100%  717/717 sectors  VIDEO_TS.VOB"},
        // Counts out of range are held to it.
        {900, 717, "", 4, kFrench, "[####] 100%  717/717 secteurs  "},
        {-3, 717, "", 4, kEnglish, "[    ]   0%  0/717 sectors  "},
        // A job with nothing to read.
        {0, 0, "", 4, kFrench, "[    ]   0%  0/0 secteurs  "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatProgress(c.done, c.toDo, c.vob, c.width, c.language), c.expected)
            << c.done << "/" << c.toDo << " language " << c.language;
}

TEST(CliProgress, DrawnAtOnceAndAgainAfterEachFinishedLine) {
    for (int language : {kEnglish, kFrench}) {
        SCOPED_TRACE(language);
        ScopedLanguage chosen(language);
        const char* unit = language == kEnglish ? "sectors" : "secteurs";
        std::atomic<int> done{0};
        auto progress = [&done] {
            JobProgress p;
            p.sectorsDone = done.load();
            return p;
        };
        StderrCapture capture;
        {
            ProgressBar bar(progress, 717, true);
            ProgressBar::Write(stderr, "one\n");
            // An unfinished line is not wiped by the bar.
            ProgressBar::Write(stderr, "two");
            done = 100;
            ProgressBar::Write(stderr, " three\n");
        }
        const std::string empty = EmptyBar(717, unit);
        const std::string later =
            "[" + std::string(4, '#') + std::string(26, ' ') + "]  13%  100/717 " + unit + "  ";
        EXPECT_EQ(OneDrawing(OneDrawing(capture.Text(), empty), later),
                  kClear + empty + kClear + "one\n" + kClear + empty + kClear + "two" + " three\n" +
                      kClear + later + kClear);
    }
}

TEST(CliProgress, NothingWhenDisabled) {
    StderrCapture capture;
    {
        ProgressBar bar([] { return JobProgress{}; }, 717, false);
        ProgressBar::Write(stderr, "one\n");
    }
    EXPECT_EQ(capture.Text(), "one\n");
}

// The real program on a terminal: the bar is there before the job's first
// message, each message clears it first, and it is gone at the end; --quiet
// and scan have none.
TEST(CliProgress, OnATerminalFromTheJobsStart) {
    struct Case {
        std::vector<std::string> options;
        const char* firstMessage;  // nullptr: no bar at all
        const char* unit;
    };
    const Case cases[] = {
        {{"process", "--only", "3"}, "Traitement de ", "secteurs"},
        {{"process", "--only", "3", "--lang", "en"}, "Processing ", "sectors"},
        {{"process", "--only", "3", "--quiet"}, nullptr, nullptr},
        {{"scan"}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        TempDvd dvd("ntsc_multi");
        std::vector<std::string> args = c.options;
        args.push_back(dvd.root());
        CliRun run = RunCliOnTerminal(args);
        ASSERT_EQ(run.status, 0) << run.out;
        if (c.firstMessage == nullptr) {
            EXPECT_EQ(run.out.find("\033["), std::string::npos) << run.out;
            continue;
        }
        const std::string first = kClear + EmptyBar(717, c.unit) + kClear + c.firstMessage;
        const std::size_t at = run.out.find(first);
        ASSERT_NE(at, std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(kClear + "["), at) << "the first bar is the empty one";
        EXPECT_EQ(run.out.find(c.firstMessage), at + first.size() - std::strlen(c.firstMessage))
            << "the bar is there before the job's first message";
        const char* otherUnit = std::string(c.unit) == "sectors" ? "secteurs" : "sectors";
        EXPECT_EQ(run.out.find(otherUnit), std::string::npos);
        EXPECT_EQ(run.out.substr(run.out.size() - kClear.size()), kClear) << "the bar is cleared";
    }
    // Not on a terminal: no bar.
    TempDvd dvd("ntsc_multi");
    CliRun piped = RunCli({"process", "--only", "3", dvd.root()});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err.find("\033["), std::string::npos) << piped.err;
}

// In a run over several DVDs the bar says which DVD is in hand.
TEST(CliProgress, ARunOverSeveralDvdsShowsTheDvdCountBeforeTheBar) {
    TempDvd first("ntsc_multi");
    TempDvd second("pal_mplex");
    CliRun run = RunCliOnTerminal({"process", "--lang", "en", first.root(), second.root()});
    ASSERT_EQ(run.status, 0) << run.out;
    const std::size_t one = run.out.find(kClear + "DVD 1/2 [");
    const std::size_t two = run.out.find(kClear + "DVD 2/2 [");
    EXPECT_NE(one, std::string::npos) << run.out;
    EXPECT_NE(two, std::string::npos) << run.out;
    EXPECT_LT(one, two);
    EXPECT_LT(run.out.find("== DVD 2/2: "), two) << "each DVD is named before its bar";
}
