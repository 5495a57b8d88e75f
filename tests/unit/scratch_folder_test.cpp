/*
 * Creates scratch folders below a temporary directory and checks their whole life: a fresh private
 * name, removal with their contents, and the errors when creation fails. A ScratchFolder owns its
 * folder, so ownership passes by move and the folder goes when the last owner ends or calls
 * Remove. The final test covers where temporary folders are placed, which depends on TMPDIR.
 */
#include "platform/scratch_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "support/fixture.h"

namespace fs = std::filesystem;

// The folder is new, private, named from the stem, and goes with everything
// in it; a link in it goes without its target.
TEST(ScratchFolder, IsMadeFreshAndTakesItsFilesWithItButNotWhatTheyLinkTo) {
    TempDir dir;
    const std::string kept = dir.path() + "/kept";
    fs::create_directories(kept);
    WriteFileText(kept + "/file", "stays");
    std::string path;
    {
        ScratchFolder scratch;
        ASSERT_TRUE(ScratchFolder::Create(dir.path() + "/new.iso.work-", &scratch).ok());
        path = scratch.path();
        // Compared with the canonical form, because the temporary directory may itself be reached
        // through a link and path() holds the resolved name.
        EXPECT_EQ(path.rfind(fs::canonical(dir.path()).string() + "/new.iso.work-", 0), 0u) << path;
        // 20 is the 14 characters of "/new.iso.work-" plus a unique ending of 6.
        EXPECT_EQ(path.size(), fs::canonical(dir.path()).string().size() + 20);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        fs::create_directories(path + "/VIDEO_TS/QuorvaneBackup");
        WriteFileText(path + "/VIDEO_TS/VIDEO_TS.IFO", "x");
        fs::create_directory_symlink(kept, path + "/link");
        ScratchFolder other;
        // The same stem is used while the first folder still exists, so the two names must differ
        // in their endings.
        ASSERT_TRUE(ScratchFolder::Create(dir.path() + "/new.iso.work-", &other).ok());
        EXPECT_NE(other.path(), path);
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(ReadFileText(kept + "/file"), "stays");
    // Only "kept" remains. Removal must delete the link itself and not walk through it, or the
    // file under "kept" would be lost.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "both folders gone";
}

TEST(ScratchFolder, AMovedFolderGoesOnceWithItsLastOwner) {
    TempDir dir;
    ScratchFolder outer;
    std::string path;
    {
        ScratchFolder first;
        ASSERT_TRUE(ScratchFolder::Create(dir.path() + "/s-", &first).ok());
        path = first.path();
        ScratchFolder second(std::move(first));
        EXPECT_TRUE(first.empty());
        // Ownership goes from first to second to outer. Both inner objects are destroyed at the
        // end of this block, and as they no longer own the folder it must still exist afterwards.
        outer = std::move(second);
    }
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(outer.path(), path);
    // Removes the folder ahead of the destructor and leaves the object empty, so the destructor
    // finds nothing more to delete.
    EXPECT_TRUE(outer.Remove());
    EXPECT_TRUE(outer.empty());
    EXPECT_FALSE(fs::exists(path));
}

TEST(ScratchFolder, AFolderThatCannotBeMadeSaysWhy) {
    TempDir dir;
    ScratchFolder scratch;
    // The parent folder does not exist and is not created on the way. The failure is reported as a
    // missing path, while an empty stem below gives EINVAL.
    FileResult missing = ScratchFolder::Create(dir.path() + "/missing/s-", &scratch);
    EXPECT_TRUE(missing.missing());
    EXPECT_TRUE(scratch.empty());
    EXPECT_EQ(ScratchFolder::Create("", &scratch).error(), EINVAL);
}

TEST(ScratchFolder, TemporaryFolderIsTmpdirElseTmp) {
    const struct {
        const char* tmpdir;
        const char* expected;
    } cases[] = {{"/var/scratch", "/var/scratch"}, {"", "/tmp"}, {nullptr, "/tmp"}};
    // An empty TMPDIR counts the same as an unset one, and both fall back to /tmp.
    for (const auto& c : cases) {
        ScopedEnv env("TMPDIR", c.tmpdir);
        EXPECT_EQ(TemporaryFolder(), c.expected) << (c.tmpdir ? c.tmpdir : "(unset)");
    }
}
