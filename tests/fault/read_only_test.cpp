// A DVD folder on a read-only mount: process must say so before anything is
// written, exit with status 1 and leave every file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fault/mounts.h"
#include "support/fixture.h"

namespace fs = std::filesystem;

// Runs process in English, then in French, on a read-only bind mount of a temporary DVD, then
// restore on the same mount, and compares the files under the DVD's original path with a snapshot
// taken before mounting.
TEST(ReadOnlyDvd, ProcessSaysSoBeforeAnythingMoves) {
    TempDvd dvd("ntsc_multi");
    const auto original = TreeContents(dvd.videoTs());
    // Declared after `dvd`, so destroyed before it: the mount is detached while its source still
    // exists.
    ScopedMount readOnly = ScopedMount::ReadOnlyBind(dvd.root());
    // A bind whose read-only remount failed skips too, since process could write through it to the
    // DVD.
    if (!readOnly.ok()) GTEST_SKIP() << readOnly.error() << " (needs root or CAP_SYS_ADMIN)";
    const std::string videoTs = readOnly.path() + "/VIDEO_TS";
    struct Case {
        const char* language;
        std::string errors;
    };
    const Case cases[] = {
        {"en", "The DVD folder " + videoTs +
                   " can't be written (the disk is read-only): nothing was changed\n"
                   "Nothing on the DVD was changed.\n"},
        {"fr", "Le dossier du DVD " + videoTs +
                   " ne peut pas être modifié (le disque est en lecture seule): rien n'a été "
                   "changé\nRien n'a été changé sur le DVD.\n"},
    };
    for (const Case& c : cases) {
        CliRun run = RunCli({"process", "--lang", c.language, readOnly.path()});
        EXPECT_EQ(run.status, 1);
        // The whole text must match, so one extra message fails the test.
        EXPECT_EQ(run.err, c.errors);
    }
    // The refused runs must leave no backup, and restore counts finding none as success.
    CliRun restore = RunCli({"restore", "--lang", "en", readOnly.path()});
    EXPECT_EQ(restore.status, 0) << restore.err;
    EXPECT_NE(restore.out.find("Nothing to restore\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(dvd.backup()));
    EXPECT_EQ(TreeContents(dvd.videoTs()), original);
}
