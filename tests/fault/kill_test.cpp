// SIGKILL at every step by which quorvane-cli changes files (with the writing
// of a menu VOB sampled): the preloaded kill shim stops the job just before
// the chosen call. Whatever the job left, `restore` must give back the
// original folder byte for byte and a new `process` the same files as an
// uninterrupted run; a `process` run straight after the kill must finish the
// job with those files too.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/families.h"
#include "support/fixture.h"
#include "support/playback.h"

namespace fs = std::filesystem;

namespace {

using Tree = std::map<std::string, std::vector<unsigned char>>;

struct Call {
    long number = 0;
    std::string kind;
    std::string what;
};

constexpr int kKilled = 128 + SIGKILL;
// How many of a job's stream writes (one per sector, or one per buffer) are
// taken as kill points, spread evenly; every other counted call is one.
constexpr std::size_t kStreamWritePoints = 12;

ChildSetup Shim(const std::vector<std::pair<std::string, std::string>>& extra) {
    ChildSetup setup;
    // A sanitizer runtime loaded after the shim is fine here; the options the
    // run was given stay.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
    setup.env = {{"LD_PRELOAD", QUORVANE_KILL_SHIM_PATH},
                 {"ASAN_OPTIONS", options + "verify_asan_link_order=0"}};
    setup.env.insert(setup.env.end(), extra.begin(), extra.end());
    return setup;
}

std::vector<Call> RecordCalls(const std::vector<std::string>& args, const std::string& logPath,
                              int* status,
                              std::vector<std::pair<std::string, std::string>> extra = {}) {
    extra.emplace_back("QUORVANE_FAULT_LOG", logPath);
    CliRun run = RunCli(args, Shim(extra));
    *status = run.status;
    std::vector<Call> calls;
    std::istringstream in(ReadFileText(logPath));
    Call c;
    while (in >> c.number >> c.kind >> c.what)
        calls.push_back(c);
    return calls;
}

// Every call but stream writes, and kStreamWritePoints of those spread over
// the job.
std::vector<Call> KillPoints(const std::vector<Call>& calls) {
    std::vector<Call> writes, points;
    for (const Call& c : calls)
        (c.kind == "fwrite" ? writes : points).push_back(c);
    for (std::size_t k = 0; k < kStreamWritePoints && !writes.empty(); ++k)
        points.push_back(writes[(writes.size() - 1) * k / (kStreamWritePoints - 1)]);
    std::sort(points.begin(), points.end(),
              [](const Call& a, const Call& b) { return a.number < b.number; });
    points.erase(std::unique(points.begin(), points.end(),
                             [](const Call& a, const Call& b) { return a.number == b.number; }),
                 points.end());
    return points;
}

std::string Describe(const Call& c) {
    return "killed before call " + std::to_string(c.number) + " (" + c.kind + " " + c.what + ")";
}

// A fixture, and whether its copies are named in lower case (folder and
// files, as some copying programs leave a disc): the job, its recovery and
// Restore then work under those names.
struct KillCase {
    const char* fixture;
    bool lowerCase;
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.fixture << (c.lowerCase ? " in lower case" : "");
}

std::string Lower(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// The copy's VIDEO_TS folder, renamed with its files as `c` asks.
std::string Prepare(const TempDvd& dvd, const KillCase& c) {
    if (!c.lowerCase) return dvd.videoTs();
    for (const auto& entry : fs::directory_iterator(dvd.videoTs()))
        fs::rename(entry.path(), dvd.videoTs() + "/" + Lower(entry.path().filename().string()));
    fs::rename(dvd.videoTs(), dvd.root() + "/video_ts");
    return dvd.root() + "/video_ts";
}

class KillDuringProcess : public ::testing::TestWithParam<KillCase> {};

TEST_P(KillDuringProcess, RestoreGivesBackTheOriginalsAndProcessFinishesTheJob) {
    const std::string fixture = GetParam().fixture;
    const std::string folder = GetParam().lowerCase ? "/video_ts" : "/VIDEO_TS";
    TempDvd reference(fixture);
    const Tree original = TreeContents(Prepare(reference, GetParam()));
    TempDir logs;
    int status = -1;
    std::vector<Call> calls =
        RecordCalls({"process", reference.root()}, logs.path() + "/calls", &status);
    ASSERT_EQ(status, 0);
    const Tree processed = TreeContents(reference.root() + folder);
    // The shim saw the job: without these the kill points would test nothing.
    for (const char* kind : {"mkdir", "rename", "link", "fopen", "write", "open", "fsync"})
        ASSERT_TRUE(
            std::any_of(calls.begin(), calls.end(), [&](const Call& c) { return c.kind == kind; }))
            << "no " << kind << " call was counted";

    for (const Call& point : KillPoints(calls)) {
        SCOPED_TRACE(fixture + ": " + Describe(point));
        TempDvd dvd(fixture);
        const std::string videoTs = Prepare(dvd, GetParam());
        CliRun killed = RunCli({"process", dvd.root()},
                               Shim({{"QUORVANE_FAULT_KILL_AT", std::to_string(point.number)}}));
        ASSERT_EQ(killed.status, kKilled) << killed.err;
        TempDir resumed;
        fs::copy(dvd.root(), resumed.path(), fs::copy_options::recursive);

        CliRun restore = RunCli({"restore", dvd.root()});
        EXPECT_EQ(restore.status, 0) << restore.err;
        EXPECT_EQ(TreeDifferences(TreeContents(videoTs), original), "") << "after restore";
        CliRun again = RunCli({"process", dvd.root()});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(TreeDifferences(TreeContents(videoTs), processed), "") << "process after restore";

        CliRun resume = RunCli({"process", resumed.path()});
        EXPECT_EQ(resume.status, 0) << resume.err;
        EXPECT_EQ(TreeDifferences(TreeContents(resumed.path() + folder), processed), "")
            << "process straight after the kill";
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, KillDuringProcess,
                         ::testing::Values(KillCase{"pal_mplex", false},
                                           KillCase{"ntsc_multi", false},
                                           KillCase{"pal_mplex", true}),
                         [](const ::testing::TestParamInfo<KillCase>& param) {
                             return std::string(param.param.fixture) +
                                    (param.param.lowerCase ? "_lower_case" : "");
                         });

// Besides every link and rename (the commit's steps), this many points of a
// job, spread evenly, are played through: each costs several runs of the CLI
// and of the playback checker.
constexpr std::size_t kPlayedPoints = 30;

// `points` thinned to at most `count`, spread evenly, the first and last kept.
std::vector<Call> Spread(const std::vector<Call>& points, std::size_t count) {
    if (points.size() <= count) return points;
    std::vector<Call> out;
    for (std::size_t k = 0; k < count; ++k)
        out.push_back(points[(points.size() - 1) * k / (count - 1)]);
    return out;
}

struct Interruption {
    const char* signal;  // QUORVANE_FAULT_SIGNAL
    int status;          // of the interrupted job
};

class InterruptedJob : public ::testing::TestWithParam<Interruption> {};

// Whether `point` is the rename of a family's IFO right after that of its menu
// VOB: the one moment of a commit when a family's new VOB stands beside its
// old IFO. A SIGKILL there leaves a folder that plays once the next run has
// finished the commit from its journal.
bool BetweenMenuVobAndIfo(const std::vector<Call>& calls, const Call& point) {
    auto it = std::find_if(calls.begin(), calls.end(),
                           [&point](const Call& c) { return c.number == point.number; });
    if (it == calls.begin() || it == calls.end() || it->kind != "rename") return false;
    const Call& before = *(it - 1);
    const std::string& ifo = it->what;
    return before.kind == "rename" && ifo.size() > 4 &&
           ifo.compare(ifo.size() - 4, 4, ".IFO") == 0 &&
           before.what == ifo.substr(0, ifo.size() - 4) + ".VOB";
}

// A SIGKILL or a Ctrl-C at a spread of the job's steps on ntsc_multi (three
// menu families). After a SIGKILL the folder as it stands must play as the
// original does (but between a family's VOB and IFO renames, see above); a
// scan then finishes or drops the unfinished change, leaving no staged file,
// every family wholly original or wholly processed. After a
// Ctrl-C the job ends with 130 and all that holds at once, and standard error
// names the menus shrunk (or says that nothing changed) and the restore
// command. Either way restore gives every file back and removes the backup
// folder.
TEST_P(InterruptedJob, TheDvdPlaysEachFamilyIsAllOrNothingAndRestoreGivesBackTheOriginals) {
    const Interruption mode = GetParam();
    const std::string fixture = "ntsc_multi";
    ProcessedReferences refs([&fixture](const std::string& root) {
        fs::copy(FixtureDir(fixture), root, fs::copy_options::recursive);
    });
    const std::vector<std::string> walk =
        MenusButtonsAndTitles(Play(FixtureDir(fixture), kNtscMultiWalk));
    TempDvd reference(fixture);
    TempDir logs;
    int status = -1;
    std::vector<Call> calls =
        RecordCalls({"process", reference.root()}, logs.path() + "/calls", &status);
    ASSERT_EQ(status, 0);
    for (const char* kind : {"link", "rename", "fsync"})
        ASSERT_TRUE(
            std::any_of(calls.begin(), calls.end(), [&](const Call& c) { return c.kind == kind; }))
            << "no " << kind << " call was counted";

    std::vector<Call> commitSteps, others;
    for (const Call& c : KillPoints(calls))
        (c.kind == "link" || c.kind == "rename" ? commitSteps : others).push_back(c);
    std::vector<Call> points = Spread(others, kPlayedPoints);
    points.insert(points.end(), commitSteps.begin(), commitSteps.end());
    for (const Call& point : points) {
        SCOPED_TRACE(std::string(mode.signal) + " " + Describe(point));
        TempDvd dvd(fixture);
        CliRun job = RunCli({"process", "--lang", "en", dvd.root()},
                            Shim({{"QUORVANE_FAULT_KILL_AT", std::to_string(point.number)},
                                  {"QUORVANE_FAULT_SIGNAL", mode.signal}}));
        ASSERT_EQ(job.status, mode.status) << job.err;
        if (mode.status != kKilled || !BetweenMenuVobAndIfo(calls, point)) {
            EXPECT_EQ(PlaysAsBefore(dvd.root(), kNtscMultiWalk, walk), "") << "as the job left it";
        }
        if (mode.status == kKilled) {
            CliRun scan = RunCli({"scan", "--lang", "en", dvd.root()});
            EXPECT_EQ(scan.status, 0) << scan.err;
        } else {
            const DvdTree now = TreeContents(dvd.videoTs());
            std::set<int> shrunk = ShrunkFamilies(DvdFiles(now), refs.Original());
            std::string restore = "quorvane-cli restore \"" + dvd.root() + "\" puts them back.\n";
            std::string last = job.err.substr(job.err.rfind('\n', job.err.size() - 2) + 1);
            EXPECT_EQ(last, shrunk.empty()
                                ? std::string("Nothing on the DVD was changed.\n")
                                : "Shrunk: " + MenuNames(shrunk) +
                                      ". The original menu files are kept in the backup folder: " +
                                      restore)
                << job.err;
        }
        const DvdTree after = TreeContents(dvd.videoTs());
        EXPECT_EQ(StagedOrTemporary(after), "");
        EXPECT_EQ(refs.AllOrNothing(after), "");
        EXPECT_EQ(PlaysAsBefore(dvd.root(), kNtscMultiWalk, walk), "") << "after the scan";

        CliRun restore = RunCli({"restore", dvd.root()});
        EXPECT_EQ(restore.status, 0) << restore.err;
        EXPECT_EQ(TreeDifferences(TreeContents(dvd.videoTs()), refs.Original()), "")
            << "after restore";
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedJob,
                         ::testing::Values(Interruption{"KILL", kKilled},
                                           Interruption{"INT", 128 + SIGINT}),
                         [](const ::testing::TestParamInfo<Interruption>& param) {
                             return std::string(param.param.signal);
                         });

// On a file system without hard links the originals go into the backup folder
// as flushed copies. A kill at any step from the first copy on leaves nothing
// half-copied once a scan has looked at the folder, every family all or
// nothing, and restore gives every file back.
TEST(NoHardLinks, TheBackupTakesCopiesAndAKillDuringThemLosesNothing) {
    const std::string fixture = "ntsc_multi";
    ProcessedReferences refs([&fixture](const std::string& root) {
        fs::copy(FixtureDir(fixture), root, fs::copy_options::recursive);
    });
    TempDvd reference(fixture);
    TempDir logs;
    int status = -1;
    std::vector<Call> calls = RecordCalls({"process", reference.root()}, logs.path() + "/calls",
                                          &status, {{"QUORVANE_FAULT_NO_LINKS", "1"}});
    ASSERT_EQ(status, 0);
    const Tree processed = TreeContents(reference.videoTs());
    EXPECT_EQ(refs.AllOrNothing(processed), "");
    EXPECT_EQ(StagedOrTemporary(processed), "");
    for (const auto& [name, bytes] : refs.Original()) {
        if (processed.at(name) == bytes) continue;  // unchanged, so not saved
        const std::string saved = reference.videoTs() + "/QuorvaneBackup/" + name;
        ASSERT_TRUE(fs::exists(saved)) << name;
        EXPECT_EQ(ReadFileBytes(saved), bytes) << name;
        EXPECT_EQ(fs::hard_link_count(saved), 1u) << name << " is a copy, not a link";
    }

    auto firstLink =
        std::find_if(calls.begin(), calls.end(), [](const Call& c) { return c.kind == "link"; });
    ASSERT_NE(firstLink, calls.end());
    for (auto it = firstLink; it != calls.end(); ++it) {
        SCOPED_TRACE(Describe(*it));
        TempDvd dvd(fixture);
        CliRun killed = RunCli({"process", dvd.root()},
                               Shim({{"QUORVANE_FAULT_NO_LINKS", "1"},
                                     {"QUORVANE_FAULT_KILL_AT", std::to_string(it->number)}}));
        ASSERT_EQ(killed.status, kKilled) << killed.err;
        CliRun scan = RunCli({"scan", dvd.root()});
        EXPECT_EQ(scan.status, 0) << scan.err;
        const Tree after = TreeContents(dvd.videoTs());
        EXPECT_EQ(StagedOrTemporary(after), "");
        EXPECT_EQ(refs.AllOrNothing(after), "");
        CliRun restore = RunCli({"restore", dvd.root()});
        EXPECT_EQ(restore.status, 0) << restore.err;
        EXPECT_EQ(TreeDifferences(TreeContents(dvd.videoTs()), refs.Original()), "")
            << "after restore";
    }
}

// A restore stopped at any of its steps is finished by the next restore.
TEST(KillDuringRestore, TheNextRestoreGivesBackTheOriginals) {
    TempDvd reference("ntsc_multi");
    const Tree original = TreeContents(reference.videoTs());
    ASSERT_EQ(RunCli({"process", reference.root()}).status, 0);
    TempDir logs;
    int status = -1;
    std::vector<Call> calls =
        RecordCalls({"restore", reference.root()}, logs.path() + "/calls", &status);
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(calls.empty());
    for (const Call& point : KillPoints(calls)) {
        SCOPED_TRACE(Describe(point));
        TempDvd dvd("ntsc_multi");
        ASSERT_EQ(RunCli({"process", dvd.root()}).status, 0);
        CliRun killed = RunCli({"restore", dvd.root()},
                               Shim({{"QUORVANE_FAULT_KILL_AT", std::to_string(point.number)}}));
        ASSERT_EQ(killed.status, kKilled) << killed.err;
        CliRun restore = RunCli({"restore", dvd.root()});
        EXPECT_EQ(restore.status, 0) << restore.err;
        EXPECT_EQ(TreeDifferences(TreeContents(dvd.videoTs()), original), "");
    }
}

}  // namespace
