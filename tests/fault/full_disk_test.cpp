// A disk that fills up while the job writes: a small tmpfs with a chosen
// number of bytes left, or (where no tmpfs can be mounted, and in any case as
// a second check) a file size limit. The job must fail with the reason and
// the advice to restore, exit with status 1, and leave the originals where
// restore gives them back byte for byte; with room again, process gives the
// same files as a run that never met a full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fault/mounts.h"
#include "support/fixture.h"

namespace fs = std::filesystem;

namespace {

using Tree = std::map<std::string, std::vector<unsigned char>>;

const char* const kFixture = "ntsc_multi";

// What a failed process run says on standard error: each failed write with
// its reason, then which menus failed (none: the job did not complete) and how
// to get the originals back. "{dvd}" in a file name stands for the VIDEO_TS
// folder.
std::string ExpectedErrors(const std::vector<std::string>& files, const std::string& reason,
                           const std::string& failedMenus, const std::string& root) {
    std::string out;
    for (std::string file : files) {
        if (file.rfind("{dvd}", 0) == 0) file = root + "/VIDEO_TS" + file.substr(5);
        out += "Couldn't write " + file + ": " + reason + "\n";
    }
    std::string restore = "quorvane-cli restore \"" + root + "\" puts them back.\n";
    if (failedMenus.empty())
        return out +
               "Processing did not complete. The original menu files are kept in the backup "
               "folder: " +
               restore;
    return out + "Processing failed for " + failedMenus +
           ". The original menu files are kept in the backup folder: " + restore;
}

Tree ProcessedReference() {
    TempDvd dvd(kFixture);
    EXPECT_EQ(RunCli({"process", dvd.root()}).status, 0);
    return TreeContents(dvd.videoTs());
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
    const char* menus;               // the menu VOBs named as failed
};

// The menus are taken from VTS_03 down to the video manager; a menu whose IFO
// cannot be written is reported and the job goes on with the next menu, until
// a VOB cannot be written. The last case fills the disk only at the title
// table update of VIDEO_TS.IFO, after every menu.
TEST(FullDisk, TheJobFailsWithTheReasonAndRestoreGivesBackTheOriginals) {
    const Tree processed = ProcessedReference();
    const FullDiskCase cases[] = {
        {24, {"VTS_03_0.VOB"}, "VTS_03_0.VOB"},
        {60, {"VTS_03_0.IFO", "VTS_03_0.BUP", "VTS_01_0.VOB"}, "VTS_03_0.VOB, VTS_01_0.VOB"},
        {80, {"VTS_03_0.BUP", "VTS_01_0.VOB"}, "VTS_03_0.VOB, VTS_01_0.VOB"},
        {128, {"VTS_01_0.VOB"}, "VTS_01_0.VOB"},
        {172, {"VTS_01_0.IFO", "VTS_01_0.BUP", "VIDEO_TS.VOB"}, "VTS_01_0.VOB, VIDEO_TS.VOB"},
        {192, {"VTS_01_0.BUP", "VIDEO_TS.VOB"}, "VTS_01_0.VOB, VIDEO_TS.VOB"},
        {216, {"VIDEO_TS.VOB"}, "VIDEO_TS.VOB"},
        {236, {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "{dvd}/VIDEO_TS.IFO"}, "VIDEO_TS.VOB"},
        {252, {"VIDEO_TS.BUP", "{dvd}/VIDEO_TS.IFO"}, "VIDEO_TS.VOB"},
        {268, {"{dvd}/VIDEO_TS.IFO"}, ""},
    };
    for (const FullDiskCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.freeKb) + " KB free");
        ScopedMount disk = ScopedMount::Tmpfs(16 << 20);
        if (!disk.ok()) GTEST_SKIP() << disk.error() << " (needs root or CAP_SYS_ADMIN)";
        const std::string root = disk.path() + "/dvd";
        fs::copy(FixtureDir(kFixture), root, fs::copy_options::recursive);
        const Tree original = TreeContents(root + "/VIDEO_TS");
        const std::string filler = disk.path() + "/filler";
        ASSERT_TRUE(LeaveFree(disk.path(), filler, c.freeKb << 10));

        CliRun run = RunCli({"process", "--lang", "en", root});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, ExpectedErrors(c.files, "the disk is full", c.menus, root));
        CliRun restore = RunCli({"restore", "--lang", "en", root});
        EXPECT_EQ(restore.status, 0) << restore.err;
        EXPECT_EQ(TreeContents(root + "/VIDEO_TS"), original);

        fs::remove(filler);
        EXPECT_EQ(RunCli({"process", root}).status, 0);
        EXPECT_EQ(TreeContents(root + "/VIDEO_TS"), processed);
    }
}

struct SizeLimitCase {
    long long limit;  // RLIMIT_FSIZE of the job, above what it prints
    std::vector<std::string> files;
    const char* menus;
};

// Needs no privilege: a write past the limit fails with EFBIG, as a write to
// a full disk fails with ENOSPC, and the job takes the same way out. The
// VTS_03 menu VOB is the first file written and passes 32 KB; VTS_01's passes
// 64 KB.
TEST(FileSizeLimit, TheJobFailsWithTheReasonAndRestoreGivesBackTheOriginals) {
    const Tree processed = ProcessedReference();
    const SizeLimitCase cases[] = {
        {4 << 10, {"VTS_03_0.VOB"}, "VTS_03_0.VOB"},
        {32 << 10, {"VTS_03_0.VOB"}, "VTS_03_0.VOB"},
        {64 << 10, {"VTS_01_0.VOB"}, "VTS_01_0.VOB"},
    };
    for (const SizeLimitCase& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        TempDvd dvd(kFixture);
        const Tree original = TreeContents(dvd.videoTs());
        ChildSetup limited;
        limited.fileSizeLimit = c.limit;
        CliRun run = RunCli({"process", "--lang", "en", dvd.root()}, limited);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, ExpectedErrors(c.files, "the file would pass the size allowed", c.menus,
                                          dvd.root()));
        CliRun restore = RunCli({"restore", "--lang", "en", dvd.root()}, limited);
        EXPECT_EQ(restore.status, 0) << restore.err;
        EXPECT_EQ(TreeContents(dvd.videoTs()), original);
        EXPECT_EQ(RunCli({"process", dvd.root()}).status, 0);
        EXPECT_EQ(TreeContents(dvd.videoTs()), processed);
    }
}

}  // namespace
