/*
 * Puts saved files back over the ones a processing run left, first through RestoreFile on two bare
 * paths, then through CMenuProcessor::Restore on temporary DVD folders. The engine tests take a
 * snapshot of the folder, move originals into the backup folder by hand or by running Process, and
 * compare the folder with the snapshot after Restore. A DVD has to be loaded with FindDvd first,
 * as Restore fails without one or while a job is marked as running. Besides the files, the tests
 * check that the per-titleset records are scanned again and which messages appear.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "menu_processor.h"
#include "support/fixture.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;

TEST(RestoreFile, ReplacesTheTargetOrDoesNothingWithoutABackup) {
    TempDir dir;
    const std::string saved = dir.path() + "/saved", target = dir.path() + "/target";
    WriteFileBytes(target, {7});
    // No saved file is not an error: the call succeeds and the target keeps its byte.
    EXPECT_EQ(RestoreFile(saved, target), Status::kOk);
    EXPECT_EQ(ReadFileBytes(target), (std::vector<unsigned char>{7}));
    WriteFileBytes(saved, {1, 2});
    EXPECT_EQ(RestoreFile(saved, target), Status::kOk);
    EXPECT_EQ(ReadFileBytes(target), (std::vector<unsigned char>{1, 2}));
    // The backup is moved, not copied, so a second restore would find nothing to put back.
    EXPECT_FALSE(fs::exists(saved));
}

TEST(RestoreFile, AFailedMoveKeepsBothFilesAndSaysWhich) {
    TempDir dir;
    const std::string saved = dir.path() + "/saved", target = dir.path() + "/target";
    WriteFileBytes(saved, {1});
    fs::create_directories(target + "/not-empty");  // rename cannot replace it
    LogCapture capture(kEnglish);
    EXPECT_EQ(RestoreFile(saved, target), Status::kFailed);
    EXPECT_EQ(capture.errors(), "Couldn't restore file " + saved + "\n");
    // After the failure the saved copy must still be there, since it is the only original left.
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_TRUE(fs::exists(target + "/not-empty"));
}

TEST(Restore, PutsBackEveryFamilyFileAndRescans) {
    TempDvd dvd("ntsc_multi");
    const auto original = TreeContents(dvd.videoTs());
    const std::string v = dvd.videoTs() + "/";
    fs::create_directory(dvd.backup());
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.VOB", "VIDEO_TS.BUP", "VTS_03_0.IFO",
                             "VTS_03_0.VOB", "VTS_03_0.BUP"}) {
        // Renamed rather than copied, so the originals exist in the backup folder alone and only a
        // real restore can bring back the snapshot.
        fs::rename(v + name, dvd.backup() + "/" + name);
        WriteFileBytes(v + name, {0xEE});  // what a processing run left
    }
    CMenuProcessor engine;
    // The engine is loaded while the one-byte files are in place, so what it first records about
    // these files does not describe the originals.
    ASSERT_EQ(engine.FindDvd(v.c_str(), true), Status::kOk);
    // Values planted as a finished job or a user's choice would leave them. Titleset 1 has no
    // saved file, which shows that the rescan resets records beyond those of the restored files.
    engine.m_VobInfo[3].newSectors = 5;
    engine.m_VobInfo[1].deselected = 1;
    LogCapture capture(kEnglish);
    EXPECT_EQ(engine.Restore(), Status::kOk);
    // This form of remove throws when the folder has contents, but only returns false when the
    // folder is already gone, so it passes whether or not Restore deleted it.
    fs::remove(dvd.backup());  // empty now: this fails if anything was left in it
    EXPECT_EQ(TreeContents(dvd.videoTs()), original);
    EXPECT_EQ(engine.m_VobInfo[3].newSectors, 0);
    EXPECT_EQ(engine.m_VobInfo[1].deselected, 0) << "Restore clears every record";
    // The size must come from the restored VOB, in 2048-byte sectors, and not from the one-byte
    // file seen at loading.
    EXPECT_EQ(engine.m_VobInfo[3].origSectors,
              static_cast<int>(FileSize(v + "VTS_03_0.VOB") / 2048));
    EXPECT_NE(capture.info().find("Backup files restored\n"), std::string::npos);
    EXPECT_NE(capture.info().find("Overall DVD Size"), std::string::npos);
}

TEST(Restore, ASingleSavedFileIsRestoredAndReported) {
    TempDvd dvd("ntsc_multi");
    const std::string v = dvd.videoTs() + "/";
    const auto original = ReadFileBytes(v + "VTS_01_0.VOB");
    fs::create_directory(dvd.backup());
    fs::rename(v + "VTS_01_0.VOB", dvd.backup() + "/VTS_01_0.VOB");
    // A one-sector file in the VOB's place, so that a record not scanned again would still say one
    // sector.
    WriteFileBytes(v + "VTS_01_0.VOB", std::vector<unsigned char>(2048, 0));
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(v.c_str(), true), Status::kOk);
    // Created after FindDvd, so it holds the messages of Restore alone, here in French.
    LogCapture capture(kFrench);
    EXPECT_EQ(engine.Restore(), Status::kOk);
    EXPECT_EQ(ReadFileBytes(v + "VTS_01_0.VOB"), original);
    EXPECT_EQ(engine.m_VobInfo[1].origSectors, static_cast<int>(original.size() / 2048));
    EXPECT_NE(capture.info().find("Sauvegardes restaurées\n"), std::string::npos);
}

// A job killed inside an IFO or BUP write leaves that write's temporary file;
// loading the DVD removes it, and nothing else that is not the DVD's.
TEST(Restore, RemovesTheTemporaryFileOfAnUnfinishedIfoWrite) {
    TempDvd dvd("vmg_only");
    const std::string v = dvd.videoTs() + "/";
    const auto original = TreeContents(dvd.videoTs());
    fs::create_directory(dvd.backup());
    // The IFO is left only in the backup folder, with a temporary file beside its place: the state
    // of a job stopped after the original was moved away and before the new file was complete.
    fs::rename(v + "VIDEO_TS.IFO", dvd.backup() + "/VIDEO_TS.IFO");
    WriteFileBytes(v + "VIDEO_TS.IFO.quorvane-tmp", {1, 2});
    WriteFileBytes(v + "VIDEO_TS.BUP.quorvane-tmp", {3});
    WriteFileBytes(v + "VIDEO_TS.VOB.quorvane-tmp", {4});  // never one of ours
    CMenuProcessor engine;
    // The capture has to exist before FindDvd, because the removal happens while the DVD loads.
    LogCapture capture(kEnglish);
    ASSERT_EQ(engine.FindDvd(v.c_str(), true), Status::kOk);
    EXPECT_EQ(engine.Restore(), Status::kOk);
    auto after = TreeContents(dvd.videoTs());
    // The VOB's temporary file must have survived. It is taken out of the listing here so that the
    // rest can be compared with the snapshot, which was taken before it was made.
    EXPECT_EQ(after.erase("VIDEO_TS.VOB.quorvane-tmp"), 1u);
    EXPECT_EQ(after, original);
    EXPECT_NE(capture.info().find("NOTE: Removed " + v +
                                  "VIDEO_TS.IFO.quorvane-tmp, left "
                                  "unfinished by an interrupted job\n"),
              std::string::npos)
        << capture.info();
}

TEST(Restore, RefusesOrSaysNothingToDoWithoutABackup) {
    LogCapture capture(kEnglish);
    CMenuProcessor idle;
    EXPECT_EQ(idle.Restore(), Status::kFailed) << "no DVD loaded";
    TempDvd dvd("vmg_only");
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    engine.m_bBusy = 1;
    EXPECT_EQ(engine.Restore(), Status::kFailed) << "a job is running";
    // Both refusals are silent; the failed status is all the caller gets.
    EXPECT_EQ(capture.all(), "");
    engine.m_bBusy = 0;
    int before = engine.m_VobInfo[0].origSectors;
    // An absent backup counts as success with a message, and the records are left alone.
    EXPECT_EQ(engine.Restore(), Status::kOk);
    EXPECT_EQ(capture.all(), "Nothing to restore\n");
    EXPECT_EQ(engine.m_VobInfo[0].origSectors, before);
}

// A DVD that had lost a BUP gets one from processing; Restore takes it away
// again, so the folder is exactly as it was, and the backup folder goes.
TEST(Restore, RemovesTheFilesProcessingMadeWhereTheDvdHadNone) {
    TempDvd dvd("ntsc_multi");
    fs::remove(dvd.videoTs() + "/VTS_01_0.BUP");
    const auto original = TreeContents(dvd.videoTs());
    CMenuProcessor engine;
    LogCapture capture(kEnglish);
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    // A real run, so that the record of which files were added comes from the engine itself and
    // not from the test.
    ASSERT_EQ(engine.Process(), Status::kOk) << capture.all();
    ASSERT_TRUE(fs::exists(dvd.videoTs() + "/VTS_01_0.BUP"));
    capture.Clear();
    EXPECT_EQ(engine.Restore(), Status::kOk);
    EXPECT_NE(capture.info().find("Removed VTS_01_0.BUP, which the DVD did not have before "
                                  "processing\n"),
              std::string::npos)
        << capture.info();
    EXPECT_NE(capture.info().find("Restored VTS_01_0.VOB\n"), std::string::npos);
    EXPECT_EQ(TreeContents(dvd.videoTs()), original);
    EXPECT_FALSE(fs::exists(dvd.backup()));
    capture.Clear();
    // The first Restore must leave no trace behind that a second one would act on, such as the
    // note about the added BUP.
    EXPECT_EQ(engine.Restore(), Status::kOk);
    EXPECT_EQ(capture.all(), "Nothing to restore\n");
}
