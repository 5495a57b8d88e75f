/*
 * Loads small DVD folders into a CMenuProcessor through FindDvd and checks the model that results:
 * the resolved paths, the sector counts per VOB and the totals. Expected sizes are measured from
 * the files on disk, so the fixtures can change without new numbers here. The second argument of
 * FindDvd decides whether menu deselections survive a reload, and a load that fails must leave the
 * model empty. The last test fills the model by hand and checks the overall size and how it is
 * printed.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "menu_processor.h"
#include "support/fixture.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;

namespace {

// Whole 2048-byte sectors in a file. The division drops a partial sector at the end, so 6144 bytes
// give 3 and 6145 give 3 as well.
int Sectors(const std::string& path) {
    return static_cast<int>(FileSize(path) / 2048);
}

}  // namespace

TEST(FindDvd, AcceptsTheFolderAFileInItOrTheFolderHoldingIt) {
    TempDvd dvd("ntsc_multi");
    const std::string expected = dvd.videoTs();
    // Different ways to point at one DVD: the folder with or without a trailing slash, a file
    // inside it, and its parent. They must end in the same m_szDvdPath, without the slash, since
    // the backup path is built on it.
    const std::string given[] = {
        dvd.videoTs(),
        dvd.videoTs() + "/",
        dvd.videoTs() + "/VTS_01_0.VOB",
        dvd.videoTs() + "/VIDEO_TS.IFO",
        dvd.root(),
    };
    for (const std::string& path : given) {
        CMenuProcessor engine;
        ASSERT_EQ(engine.FindDvd(path.c_str(), true), Status::kOk) << path;
        EXPECT_EQ(engine.m_szDvdPath, expected) << path;
        EXPECT_EQ(engine.m_szBackupPath, expected + "/QuorvaneBackup") << path;
    }
}

TEST(FindDvd, FindsAFolderWhoseNameHasADot) {
    TempDvd dvd("vmg_only");
    // The dot makes the last part of the path look like a file name with an extension. The path
    // must still be taken as a folder and searched for VIDEO_TS.
    std::string dotted = dvd.root() + "/My.Movie";
    fs::create_directory(dotted);
    fs::rename(dvd.videoTs(), dotted + "/VIDEO_TS");
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dotted.c_str(), true), Status::kOk);
    EXPECT_EQ(engine.m_szDvdPath, dotted + "/VIDEO_TS");
}

TEST(FindDvd, ResolvesARelativePathAgainstWhereTheCallerStands) {
    TempDvd dvd("vmg_only");
    // The relative names below mean something only from this folder. The engine must turn them
    // into absolute paths and leave the working directory alone, or the second load with "." would
    // look in another place.
    fs::current_path(dvd.root());
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd("VIDEO_TS", true), Status::kOk);
    EXPECT_EQ(engine.m_szDvdPath, dvd.videoTs());
    EXPECT_EQ(fs::current_path().string(), dvd.root()) << "the engine stays where it was started";
    // A second relative load from the same place still means the same DVD.
    ASSERT_EQ(engine.FindDvd(".", true), Status::kOk);
    EXPECT_EQ(engine.m_szDvdPath, dvd.videoTs());
}

TEST(FindDvd, FailsOnAFolderWithoutADvdAndLeavesAnEmptyModel) {
    TempDir empty;
    CMenuProcessor engine;
    TempDvd dvd("vmg_only");
    // A successful load comes first, so that the failed one has old values to clear. Without it
    // the checks below would pass on a freshly built engine.
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    EXPECT_EQ(engine.FindDvd(empty.path().c_str(), true), Status::kFailed);
    // -1 marks a model without a DVD, because 0 already stands for a disc that has a video manager
    // and no titlesets.
    EXPECT_EQ(engine.m_nLastVob, -1);
    EXPECT_EQ(engine.m_szDvdPath, "");
    EXPECT_EQ(engine.m_szBackupPath, "");
    EXPECT_EQ(engine.m_nSectorsToDo, 0);
    EXPECT_EQ(engine.FindDvd((empty.path() + "/missing").c_str(), true), Status::kFailed);
}

TEST(ScanDvd, MeasuresEveryMenuAndTitleVob) {
    TempDvd dvd("ntsc_multi");
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    const std::string v = dvd.videoTs() + "/";
    EXPECT_EQ(engine.m_nLastVob, 3);
    // Index 0 is the video manager and index n is titleset n. The missing menu of titleset 2
    // leaves a zero in its slot and does not shift the later ones.
    EXPECT_EQ(engine.m_VobInfo[0].origSectors, Sectors(v + "VIDEO_TS.VOB"));
    EXPECT_EQ(engine.m_VobInfo[1].origSectors, Sectors(v + "VTS_01_0.VOB"));
    EXPECT_EQ(engine.m_VobInfo[2].origSectors, 0) << "titleset 2 has no menu";
    EXPECT_EQ(engine.m_VobInfo[3].origSectors, Sectors(v + "VTS_03_0.VOB"));
    EXPECT_EQ(engine.m_VobInfo[2].titleSectors, Sectors(v + "VTS_02_1.VOB"));
    EXPECT_EQ(engine.m_VobInfo[0].titleSectors, 0);
    // Title VOBs stay out of this sum. With nothing deselected, the work to do equals the full
    // menu size.
    int menus = engine.m_VobInfo[0].origSectors + engine.m_VobInfo[1].origSectors +
                engine.m_VobInfo[3].origSectors;
    EXPECT_EQ(engine.m_nMenuSizeOrig, menus);
    EXPECT_EQ(engine.m_nSectorsToDo, menus);
}

TEST(ScanDvd, PrefersTheBackupCopiesAndKeepsOrClearsDeselection) {
    TempDvd dvd("ntsc_multi");
    const std::string v = dvd.videoTs() + "/";
    int original = Sectors(v + "VTS_01_0.VOB");
    fs::create_directory(dvd.backup());
    fs::copy_file(v + "VTS_01_0.VOB", dvd.backup() + "/VTS_01_0.VOB");
    // The copy in the backup folder keeps the old length while the file in VIDEO_TS shrinks to 3
    // sectors. A scan that measured the wrong one would report 3 in place of the original count.
    fs::resize_file(v + "VTS_01_0.VOB", 2048 * 3);  // a processed, smaller menu
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(v.c_str(), true), Status::kOk);
    EXPECT_EQ(engine.m_VobInfo[1].origSectors, original);

    engine.m_VobInfo[3].deselected = 1;
    // With false the reload keeps the deselection, and with true, further down, it resets it. A
    // deselected menu still counts in m_nMenuSizeOrig but is taken out of m_nSectorsToDo.
    ASSERT_EQ(engine.FindDvd(v.c_str(), false), Status::kOk);
    EXPECT_EQ(engine.m_VobInfo[3].deselected, 1);
    EXPECT_EQ(engine.m_nSectorsToDo, engine.m_nMenuSizeOrig - engine.m_VobInfo[3].origSectors);
    ASSERT_EQ(engine.FindDvd(v.c_str(), true), Status::kOk);
    EXPECT_EQ(engine.m_VobInfo[3].deselected, 0);
    EXPECT_EQ(engine.m_nSectorsToDo, engine.m_nMenuSizeOrig);
}

TEST(ScanDvd, RecognisesADvdWhoseVideoManagerIfoIsInTheBackupOnly) {
    TempDvd dvd("vmg_only");
    fs::create_directory(dvd.backup());
    // Moved, not copied, so VIDEO_TS itself holds no VIDEO_TS.IFO and the folder can be recognised
    // only through its backup.
    fs::rename(dvd.videoTs() + "/VIDEO_TS.IFO", dvd.backup() + "/VIDEO_TS.IFO");
    CMenuProcessor engine;
    EXPECT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    EXPECT_EQ(engine.m_nLastVob, 0);
}

TEST(ReportDvdSize, CountsNewSizesWhereKnownAndFormatsMegabytes) {
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    engine.m_VobInfo[0].origSectors = 1000000;
    engine.m_VobInfo[1].origSectors = 500000;
    engine.m_VobInfo[1].newSectors = 100;  // processed: the new size counts
    engine.m_VobInfo[1].titleSectors = 999900;
    engine.ReportDvdSize();
    // 1000000 + 100 + 999900 sectors. The 500000 original sectors of entry 1 are replaced by its
    // new size, while entry 0 has no new size and counts with its original one. Divided by 512
    // this is 3906MB, and by 1024 again 3.81GB.
    EXPECT_EQ(engine.m_nDvdSize, 2000000);
    EXPECT_EQ(capture.info(), "Overall DVD Size 3906MB (3.81GB)\n");
}
