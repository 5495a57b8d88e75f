// A disk that fills up while quorvane-cli copies an image out or masters the
// new one (a small tmpfs holding the target): the run fails with the reason
// and exit status 1, and leaves nothing on that disk, neither a part of the
// image nor the working folder. The input, image or folder, is elsewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "fault/mounts.h"
#include "support/disc_image.h"
#include "support/families.h"
#include "support/fixture.h"

namespace fs = std::filesystem;

namespace {

const char* const kFixture = "ntsc_multi";

// `text` as a regular expression that matches it alone.
std::string Escaped(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

}  // namespace

TEST(ImageFullDisk, NoPartOfTheImageNorTheWorkingFolderIsLeft) {
    QUORVANE_NEED_GENISOIMAGE();
    TempDir dir;
    const std::string in = dir.path() + "/in.iso";
    ASSERT_EQ(MakeDvdImage(FixtureDir(kFixture), in).status, 0);
    const std::vector<unsigned char> inBytes = ReadFileBytes(in);
    // The DVD's files take 3.7 MB, the new image 1.8 MB; the working copy of
    // an image, processed, 3.9 MB.
    const struct {
        const char* name;
        bool fromImage;
        long long tmpfsKb;
        const char* error;  // the pattern of standard error, "{out}" for the new image's path
    } cases[] = {
        {"mastering a folder", false, 1024,
         "Couldn't write the image \\{out\\}: genisoimage ended with status [0-9]+ "
         "\\(.*No space left on device.*\\)\n"},
        {"mastering an image's copy", true, 4500,
         "Couldn't write the image \\{out\\}: genisoimage ended with status [0-9]+ "
         "\\(.*No space left on device.*\\)\n"},
        {"copying an image out", true, 2048,
         "Couldn't write \\{out\\}\\.quorvane-[A-Za-z0-9]{6}/VIDEO_TS/VTS_[0-9]{2}_[01]\\.VOB: "
         "the disk is full\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedMount disk = ScopedMount::Tmpfs(c.tmpfsKb << 10);
        if (!disk.ok()) GTEST_SKIP() << disk.error() << " (needs root or CAP_SYS_ADMIN)";
        const std::string out = disk.path() + "/new.iso";
        TempDvd dvd(kFixture);
        const std::string input = c.fromImage ? in : dvd.root();
        CliRun run = RunCli({"process", "--lang", "en", "-q", input, "--output", out});
        EXPECT_EQ(run.status, 1);
        std::string pattern = c.error;
        const std::string mark = "\\{out\\}";
        pattern.replace(pattern.find(mark), mark.size(), Escaped(out));
        EXPECT_TRUE(std::regex_match(run.err, std::regex(pattern))) << run.err;
        EXPECT_EQ(FolderEntries(disk.path()), std::vector<std::string>{});
        EXPECT_TRUE(ReadFileBytes(in) == inBytes);
        if (!c.fromImage) {
            // The folder's own job went as without --output.
            TempDvd plain(kFixture);
            ASSERT_EQ(RunCli({"process", plain.root()}).status, 0);
            EXPECT_EQ(TreeDifferences(TreeContents(dvd.videoTs()), TreeContents(plain.videoTs())),
                      "");
        }
    }
}

// A read-only disk for the new image: refused before the job, the DVD folder
// as it was.
TEST(ImageReadOnlyDisk, TheJobIsRefusedBeforeItStarts) {
    QUORVANE_NEED_GENISOIMAGE();
    TempDir target;
    ScopedMount readOnly = ScopedMount::ReadOnlyBind(target.path());
    if (!readOnly.ok()) GTEST_SKIP() << readOnly.error() << " (needs root or CAP_SYS_ADMIN)";
    TempDvd dvd(kFixture);
    const DvdTree before = TreeContents(dvd.root());
    const std::string out = readOnly.path() + "/new.iso";
    CliRun run = RunCli({"process", "--lang", "en", dvd.root(), "--output", out});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Couldn't write " + out + ": the disk is read-only\n");
    EXPECT_EQ(TreeDifferences(TreeContents(dvd.root()), before), "");
    EXPECT_EQ(FolderEntries(target.path()), std::vector<std::string>{});
}
