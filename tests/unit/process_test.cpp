// The Process job's outer loop: which menus it takes, in which order, what it
// moves aside, and how it ends.
#include <gtest/gtest.h>

#include <filesystem>

#include "menu_processor.h"
#include "support/fixture.h"
#include "support/log_capture.h"
#include "vob/cell.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> ShrinkingOrder(const std::string& log) {
    std::vector<std::string> names;
    for (std::size_t p = log.find("Shrinking "); p != std::string::npos;
         p = log.find("Shrinking ", p + 1))
        names.push_back(log.substr(p + 10, 12));
    return names;
}

CMenuProcessor* g_engine = nullptr;
int g_calls = 0;

// A frame-selection handler that asks to stop at its first call and keeps the
// automatic choice.
int AbortAtFirstCall(int, int, int, int, int automatic, int, int) {
    ++g_calls;
    g_engine->m_bAbort = 1;
    return automatic;
}

}  // namespace

TEST(Process, TakesTheTitlesetMenusFromTheHighestDownAndTheVideoManagerLast) {
    TempDvd dvd("ntsc_multi");
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    ASSERT_EQ(engine.Process(), 0) << capture.all();
    EXPECT_EQ(ShrinkingOrder(capture.info()),
              (std::vector<std::string>{"VTS_03_0.VOB", "VTS_01_0.VOB", "VIDEO_TS.VOB"}));
    EXPECT_EQ(
        capture.info().rfind("Processing " + dvd.videoTs() + " -- Quorvane Version 2.4\n\n", 0),
        0u);
    EXPECT_NE(capture.info().find("Shrinking VTS_03_0.VOB, not keeping audio\nSelecting the "
                                  "I-frame 85% into the menu.\n"),
              std::string::npos);
    EXPECT_EQ(engine.m_nSectorsToDo, 317 + 396 + 717);
    EXPECT_EQ(engine.m_nSectorsDone, engine.m_nSectorsToDo) << "every sector read once";
    EXPECT_EQ(engine.m_bBusy, 0);
    int final = engine.m_VobInfo[0].newSectors + engine.m_VobInfo[1].newSectors +
                engine.m_VobInfo[3].newSectors;
    EXPECT_EQ(engine.m_nMenuSizeFinal, final);
    char expected[200];
    std::snprintf(expected, sizeof expected, "Final overall menu size %.2fMB -- Savings: %.2fMB\n",
                  final / 512.0, (317 + 396 + 717) / 512.0 - final / 512.0);
    EXPECT_NE(capture.info().find(expected), std::string::npos) << capture.info();
    for (const char* name :
         {"VTS_03_0.VOB", "VTS_03_0.IFO", "VTS_03_0.BUP", "VTS_01_0.VOB", "VIDEO_TS.IFO"})
        EXPECT_TRUE(fs::exists(dvd.backup() + "/" + name)) << name;
}

TEST(Process, DeselectedMenusStayAsTheyAreAndTheVideoManagerIfoIsStillSaved) {
    TempDvd dvd("ntsc_multi");
    const auto vmgVob = ReadFileBytes(dvd.videoTs() + "/VIDEO_TS.VOB");
    const auto vts3 = ReadFileBytes(dvd.videoTs() + "/VTS_03_0.VOB");
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    engine.m_VobInfo[0].deselected = 1;
    engine.m_VobInfo[3].deselected = 1;
    ASSERT_EQ(engine.Process(), 0) << capture.all();
    EXPECT_EQ(ShrinkingOrder(capture.info()), (std::vector<std::string>{"VTS_01_0.VOB"}));
    EXPECT_EQ(engine.m_nSectorsToDo, 396);
    EXPECT_EQ(ReadFileBytes(dvd.videoTs() + "/VIDEO_TS.VOB"), vmgVob);
    EXPECT_EQ(ReadFileBytes(dvd.videoTs() + "/VTS_03_0.VOB"), vts3);
    EXPECT_TRUE(fs::exists(dvd.backup() + "/VIDEO_TS.IFO"));
    EXPECT_TRUE(fs::exists(dvd.backup() + "/VIDEO_TS.BUP"));
    EXPECT_FALSE(fs::exists(dvd.backup() + "/VIDEO_TS.VOB"));
    EXPECT_EQ(engine.m_nMenuSizeFinal, 317 + engine.m_VobInfo[1].newSectors + 717);
}

// Nothing to shrink: not a byte of the DVD changes, and no backup folder
// appears, whether nothing is selected or the DVD has no menu at all.
TEST(Process, NothingSelectedChangesNothing) {
    TempDvd dvd("vmg_only");
    const auto before = TreeContents(dvd.videoTs());
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    engine.m_VobInfo[0].deselected = 1;
    EXPECT_EQ(engine.Process(), 0);
    EXPECT_NE(capture.info().find("Nothing to process: no menu VOB is selected. No file was "
                                  "changed.\n"),
              std::string::npos);
    EXPECT_EQ(capture.errors(), "");
    EXPECT_EQ(engine.m_bBusy, 0);
    EXPECT_FALSE(engine.m_bDvdChanged);
    EXPECT_FALSE(fs::exists(dvd.backup()));
    EXPECT_EQ(TreeContents(dvd.videoTs()), before);
}

TEST(Process, ABusyEngineOrNoDvdRefusesWithoutAWord) {
    LogCapture capture(kEnglish);
    CMenuProcessor none;
    EXPECT_EQ(none.Process(), -1);
    TempDvd dvd("vmg_only");
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    engine.m_bBusy = 1;
    EXPECT_EQ(engine.Process(), -1);
    EXPECT_EQ(capture.all(), "");
    EXPECT_FALSE(fs::exists(dvd.backup()));
}

TEST(Process, AnUnusableBackupFolderStopsTheJobBeforeAnythingMoves) {
    TempDvd dvd("ntsc_multi");
    WriteFileBytes(dvd.backup(), {1});  // a file where the folder should be
    const auto before = TreeContents(dvd.videoTs());
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    EXPECT_EQ(engine.Process(), -1);
    EXPECT_EQ(capture.errors(), "Current directory is " + dvd.videoTs() +
                                    "\nCan't access or create backup folder " + dvd.backup() +
                                    "\n");
    EXPECT_EQ(TreeContents(dvd.videoTs()), before);
    EXPECT_EQ(engine.m_bBusy, 0);
}

// An abort leaves the menu in hand as it was, files and all; nothing was done
// before it here, so the DVD is as it was.
TEST(Process, AnAbortFromTheFrameChoiceLeavesTheMenuInHandAsItWas) {
    TempDvd dvd("ntsc_multi");
    const auto before = TreeContents(dvd.videoTs());
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    g_engine = &engine;
    g_calls = 0;
    FrameSelectCallback = AbortAtFirstCall;
    int result = engine.Process();
    FrameSelectCallback = nullptr;
    EXPECT_EQ(result, -1);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(ShrinkingOrder(capture.info()), (std::vector<std::string>{"VTS_03_0.VOB"}));
    EXPECT_NE(capture.info().find("VTS_03_0.VOB is left as it was.\n"), std::string::npos);
    EXPECT_EQ(capture.info().find("Done...\n\n\n"), std::string::npos);
    EXPECT_EQ(capture.errors(), "Process aborted by user\n");
    EXPECT_TRUE(engine.m_bAborted);
    EXPECT_FALSE(engine.m_bDvdChanged);
    EXPECT_EQ(TreeContents(dvd.videoTs()), before);
    EXPECT_EQ(engine.m_bBusy, 0);
}

TEST(Process, RunningTwiceGivesTheSameFiles) {
    TempDvd dvd("pal_mplex");
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    ASSERT_EQ(engine.Process(), 0);
    const auto first = TreeContents(dvd.videoTs());
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    ASSERT_EQ(engine.Process(), 0);
    EXPECT_EQ(TreeContents(dvd.videoTs()), first);
}

TEST(Process, AnInvalidIndexIsRefused) {
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    EXPECT_EQ(engine.ShrinkVobIndex(100, 0, 85), -1);
    EXPECT_EQ(engine.ShrinkVobIndex(-1, 0, 85), -1);
    EXPECT_EQ(capture.errors(), std::string("Vob number must be between 0 (for VMG) and 99\n") +
                                    "Vob number must be between 0 (for VMG) and 99\n");
}
