// A disk that fills up while the job writes: a small tmpfs with a chosen
// number of bytes left, or (where no tmpfs can be mounted, and in any case as
// a second check) a file size limit. The job must fail with the reason, say
// which menus were left as they were and which were shrunk, exit with status
// 1, and leave each menu family wholly original or wholly processed in a DVD
// that plays as before; restore gives every file back byte for byte, and with
// room again process gives the same files as a run that never met a full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fault/mounts.h"
#include "support/families.h"
#include "support/fixture.h"
#include "support/playback.h"

namespace fs = std::filesystem;

namespace {

const char* const kFixture = "ntsc_multi";

// What a failed process run says on standard error: each failed write with
// its reason, the menus left as they were, then either that nothing changed or
// which menus were shrunk and how to get their originals back. "{dvd}" in a
// file name stands for the VIDEO_TS folder.
std::string ExpectedErrors(const std::vector<std::string>& files, const std::string& reason,
                           const std::set<int>& failed, const std::set<int>& shrunk,
                           const std::string& root, bool startsFailed = false) {
    std::string out;
    for (std::string file : files) {
        if (file.rfind("{dvd}", 0) == 0) file = root + "/VIDEO_TS" + file.substr(5);
        out += "Couldn't write " + file + ": " + reason + "\n";
    }
    if (startsFailed)
        out +=
            "The titleset start sectors of VIDEO_TS.IFO could not be written: no menu was put "
            "in place\n";
    if (!failed.empty())
        out += "Processing failed for " + MenuNames(failed) + ": left as it was.\n";
    if (shrunk.empty()) return out + "Nothing on the DVD was changed.\n";
    // The menus the job did not reach, beside those that went into place.
    std::set<int> untouched;
    for (int menu : {0, 1, 3})
        if (failed.count(menu) == 0 && shrunk.count(menu) == 0) untouched.insert(menu);
    if (!untouched.empty()) out += "Not processed: " + MenuNames(untouched) + ", left as it was.\n";
    return out + "Shrunk: " + MenuNames(shrunk) +
           ". The original menu files are kept in the backup folder: quorvane-cli restore \"" +
           root + "\" puts them back.\n";
}

ProcessedReferences& References() {
    static ProcessedReferences refs([](const std::string& root) {
        fs::copy(FixtureDir(kFixture), root, fs::copy_options::recursive);
    });
    return refs;
}

// What a failed job must leave: each family wholly original or wholly
// processed (the shrunk ones as a run on just them leaves them, the title
// start sectors of VIDEO_TS.IFO included), exactly `shrunk` shrunk, no staged
// or temporary file, no backup folder when nothing changed, a DVD that plays as
// before; then a restore that gives back every file and removes the backup
// folder.
void CheckAfterFailure(const std::string& root, const std::set<int>& shrunk,
                       const ChildSetup& setup) {
    ProcessedReferences& refs = References();
    const std::string videoTs = root + "/VIDEO_TS";
    const DvdTree after = TreeContents(videoTs);
    EXPECT_EQ(refs.AllOrNothing(after), "");
    EXPECT_EQ(MenuNames(ShrunkFamilies(DvdFiles(after), refs.Original())), MenuNames(shrunk));
    for (const auto& entry : after)
        EXPECT_EQ(entry.first.find(".quorvane-"), std::string::npos) << entry.first << " is left";
    if (shrunk.empty()) {
        EXPECT_FALSE(fs::exists(videoTs + "/QuorvaneBackup"))
            << "nothing changed, nothing saved: " << NonDvdFiles(after);
    }
    static const std::vector<std::string> walk =
        MenusButtonsAndTitles(Play(FixtureDir(kFixture), kNtscMultiWalk));
    EXPECT_EQ(PlaysAsBefore(root, kNtscMultiWalk, walk), "");
    CliRun restore = RunCli({"restore", "--lang", "en", root}, setup);
    EXPECT_EQ(restore.status, 0) << restore.err;
    EXPECT_EQ(TreeDifferences(TreeContents(videoTs), refs.Original()), "") << "after restore";
    EXPECT_FALSE(fs::exists(videoTs + "/QuorvaneBackup"));
}

// Leaves `bytes` free on the file system of `dir` by reserving the rest in
// `filler`.
bool LeaveFree(const std::string& dir, const std::string& filler, long long bytes) {
    struct statvfs st {};
    if (::statvfs(dir.c_str(), &st) != 0) return false;
    long long avail = static_cast<long long>(st.f_bavail) * static_cast<long long>(st.f_frsize);
    if (avail < bytes) return false;
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = avail == bytes || ::posix_fallocate(fd, 0, avail - bytes) == 0;
    return ::close(fd) == 0 && ok;
}

struct FullDiskCase {
    long long freeKb;                // left on the tmpfs when the job starts
    std::vector<std::string> files;  // the writes that fail, in order
    std::set<int> failed;            // the menus named as left as they were
    std::set<int> shrunk;            // the menus named as shrunk (and shrunk)
    bool startsFailed = false;       // the titleset start sectors could not be staged
};

// The menus are shrunk into staged files from VTS_03 down to the video
// manager, and every staged file stays until the commit: a menu whose IFO or
// BUP cannot be written is left out (its staged files go, giving their room
// back) and the job goes on with the next menu, until a menu VOB cannot be
// written. The title start sectors of VIDEO_TS.IFO are staged with the video
// manager's menu, its IFO and BUP written once (or, where that menu is left
// out, into the DVD folder's VIDEO_TS.IFO after every menu), and the journal
// last: a full disk there changes nothing at all.
TEST(FullDisk, TheJobSaysWhatFailedAndWhatWasShrunkAndRestoreGivesBackTheOriginals) {
    const DvdTree& processed = References().Processed({0, 1, 3});
    const FullDiskCase cases[] = {
        {24, {"VTS_03_0.VOB"}, {3}, {}},
        {60, {"VTS_03_0.IFO", "VTS_01_0.VOB"}, {3, 1}, {}},
        {80, {"VTS_03_0.BUP", "VTS_01_0.IFO"}, {3, 1}, {0}},
        {128, {"VTS_01_0.VOB"}, {1}, {3}},
        {172, {"VTS_01_0.IFO"}, {1}, {3, 0}},
        {192, {"VTS_01_0.BUP"}, {1}, {3, 0}},
        {216, {"VIDEO_TS.VOB", "VIDEO_TS.IFO"}, {0}, {}, true},
        {236, {"VIDEO_TS.IFO", "{dvd}/QuorvaneBackup/commit.journal"}, {0}, {}},
        {252, {"VIDEO_TS.BUP"}, {0}, {3, 1}},
        {260, {"{dvd}/QuorvaneBackup/commit.journal"}, {}, {}},
    };
    for (const FullDiskCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.freeKb) + " KB free");
        ScopedMount disk = ScopedMount::Tmpfs(16 << 20);
        if (!disk.ok()) GTEST_SKIP() << disk.error() << " (needs root or CAP_SYS_ADMIN)";
        const std::string root = disk.path() + "/dvd";
        fs::copy(FixtureDir(kFixture), root, fs::copy_options::recursive);
        const std::string filler = disk.path() + "/filler";
        ASSERT_TRUE(LeaveFree(disk.path(), filler, c.freeKb << 10));

        CliRun run = RunCli({"process", "--lang", "en", root});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, ExpectedErrors(c.files, "the disk is full", c.failed, c.shrunk, root,
                                          c.startsFailed));
        CheckAfterFailure(root, c.shrunk, ChildSetup{});

        fs::remove(filler);
        EXPECT_EQ(RunCli({"process", root}).status, 0);
        EXPECT_EQ(TreeDifferences(DvdFiles(TreeContents(root + "/VIDEO_TS")), processed), "")
            << "with room again";
    }
}

struct SizeLimitCase {
    long long limit;  // RLIMIT_FSIZE of the job, above what it prints
    std::vector<std::string> files;
    std::set<int> failed;
    std::set<int> shrunk;
};

// Needs no privilege: a write past the limit fails with EFBIG, as a write to
// a full disk fails with ENOSPC, and the job takes the same way out. The
// VTS_03 menu VOB is the first file written and passes 32 KB; VTS_01's passes
// 64 KB.
TEST(FileSizeLimit, TheJobSaysWhatFailedAndWhatWasShrunkAndRestoreGivesBackTheOriginals) {
    const DvdTree& processed = References().Processed({0, 1, 3});
    const SizeLimitCase cases[] = {
        {4 << 10, {"VTS_03_0.VOB"}, {3}, {}},
        {32 << 10, {"VTS_03_0.VOB"}, {3}, {}},
        {64 << 10, {"VTS_01_0.VOB"}, {1}, {3}},
    };
    for (const SizeLimitCase& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        TempDvd dvd(kFixture);
        ChildSetup limited;
        limited.fileSizeLimit = c.limit;
        CliRun run = RunCli({"process", "--lang", "en", dvd.root()}, limited);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, ExpectedErrors(c.files, "the file would pass the size allowed", c.failed,
                                          c.shrunk, dvd.root()));
        CheckAfterFailure(dvd.root(), c.shrunk, limited);
        EXPECT_EQ(RunCli({"process", dvd.root()}).status, 0);
        EXPECT_EQ(TreeDifferences(DvdFiles(TreeContents(dvd.videoTs())), processed), "")
            << "without the limit";
    }
}

}  // namespace
