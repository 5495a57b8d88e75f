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
#include <sstream>
#include <string>
#include <vector>

#include "support/fixture.h"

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
                              int* status) {
    CliRun run = RunCli(args, Shim({{"QUORVANE_FAULT_LOG", logPath}}));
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

// Names of the files in `tree` that `expected` lacks or holds otherwise.
std::string Differences(const Tree& tree, const Tree& expected) {
    std::string out;
    for (const auto& [name, bytes] : expected) {
        auto it = tree.find(name);
        if (it == tree.end())
            out += " missing " + name;
        else if (it->second != bytes)
            out += " changed " + name;
    }
    for (const auto& entry : tree)
        if (expected.count(entry.first) == 0) out += " extra " + entry.first;
    return out;
}

class KillDuringProcess : public ::testing::TestWithParam<const char*> {};

TEST_P(KillDuringProcess, RestoreGivesBackTheOriginalsAndProcessFinishesTheJob) {
    const std::string fixture = GetParam();
    TempDvd reference(fixture);
    const Tree original = TreeContents(reference.videoTs());
    TempDir logs;
    int status = -1;
    std::vector<Call> calls =
        RecordCalls({"process", reference.root()}, logs.path() + "/calls", &status);
    ASSERT_EQ(status, 0);
    const Tree processed = TreeContents(reference.videoTs());
    // The shim saw the job: without these the kill points would test nothing.
    for (const char* kind : {"mkdir", "rename", "fopen", "fwrite", "open", "fsync"})
        ASSERT_TRUE(
            std::any_of(calls.begin(), calls.end(), [&](const Call& c) { return c.kind == kind; }))
            << "no " << kind << " call was counted";

    for (const Call& point : KillPoints(calls)) {
        SCOPED_TRACE(fixture + ": " + Describe(point));
        TempDvd dvd(fixture);
        CliRun killed = RunCli({"process", dvd.root()},
                               Shim({{"QUORVANE_FAULT_KILL_AT", std::to_string(point.number)}}));
        ASSERT_EQ(killed.status, kKilled) << killed.err;
        TempDir resumed;
        fs::copy(dvd.root(), resumed.path(), fs::copy_options::recursive);

        CliRun restore = RunCli({"restore", dvd.root()});
        EXPECT_EQ(restore.status, 0) << restore.err;
        EXPECT_EQ(Differences(TreeContents(dvd.videoTs()), original), "") << "after restore";
        CliRun again = RunCli({"process", dvd.root()});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(Differences(TreeContents(dvd.videoTs()), processed), "")
            << "process after restore";

        CliRun resume = RunCli({"process", resumed.path()});
        EXPECT_EQ(resume.status, 0) << resume.err;
        EXPECT_EQ(Differences(TreeContents(resumed.path() + "/VIDEO_TS"), processed), "")
            << "process straight after the kill";
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, KillDuringProcess, ::testing::Values("pal_mplex", "ntsc_multi"));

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
        EXPECT_EQ(Differences(TreeContents(dvd.videoTs()), original), "");
    }
}

}  // namespace
