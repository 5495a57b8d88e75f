// The Process job's outer loop: which menus it takes, in which order, what it
// moves aside, and how it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame_select_hook.h"
#include "menu_processor.h"
#include "scan_report.h"
#include "support/fixture.h"
#include "support/log_capture.h"
#include "vob/cell.h"

namespace fs = std::filesystem;

namespace {

// Gives the VOB names in the order the log mentions them. "Shrinking " is 10 characters long, and
// VTS_03_0.VOB and VIDEO_TS.VOB are both 12, so the cut at p + 10 yields the whole name without
// parsing. A name of another length would come out wrong.
std::vector<std::string> ShrinkingOrder(const std::string& log) {
    std::vector<std::string> names;
    for (std::size_t p = log.find("Shrinking "); p != std::string::npos;
         p = log.find("Shrinking ", p + 1))
        names.push_back(log.substr(p + 10, 12));
    return names;
}

// The frame-selection hook is a plain function and can't carry an object, so the handlers below
// reach the engine through this pointer. A test sets it before it installs a handler.
CMenuProcessor* g_engine = nullptr;
int g_calls = 0;

// A frame-selection handler that asks to stop at its first call and keeps the
// automatic choice.
int AbortAtFirstCall(int, int, int, int, int automatic, int, int) {
    ++g_calls;
    g_engine->RequestAbort();
    return automatic;
}

std::vector<JobProgress> g_seen;

// A frame-selection handler that notes the job's progress at each call and
// keeps the automatic choice.
int NoteProgress(int, int, int, int, int automatic, int, int) {
    g_seen.push_back(g_engine->Progress());
    return automatic;
}

}  // namespace

// The whole job with default options on a DVD with menus 0, 1 and 3. The sector counts 317, 396
// and 717 belong to these three; menu 1 has 396, as the tests with deselected menus show.
TEST(Process, TakesTheTitlesetMenusFromTheHighestDownAndTheVideoManagerLast) {
    TempDvd dvd("ntsc_multi");
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    ASSERT_EQ(engine.Process(), Status::kOk) << capture.all();
    EXPECT_EQ(ShrinkingOrder(capture.info()),
              (std::vector<std::string>{"VTS_03_0.VOB", "VTS_01_0.VOB", "VIDEO_TS.VOB"}));
    // rfind with position 0 can match only at the start, so a result of 0 means the log opens with
    // this text. It also means that FindDvd, run under the same capture, logged no info line
    // before it.
    EXPECT_EQ(
        capture.info().rfind("Processing " + dvd.videoTs() + " -- Quorvane Version 2.4\n\n", 0),
        0u);
    EXPECT_NE(capture.info().find("Shrinking VTS_03_0.VOB, not keeping audio\nSelecting the "
                                  "I-frame 85% into the menu.\n"),
              std::string::npos);
    const JobProgress progress = engine.Progress();
    // The work is counted in old sectors, 317 + 396 + 717 = 1430, so the total doesn't depend on
    // how small the menus become.
    EXPECT_EQ(progress.sectorsToDo, 317 + 396 + 717);
    EXPECT_EQ(progress.sectorsDone, progress.sectorsToDo) << "every sector read once";
    EXPECT_FALSE(progress.busy);
    EXPECT_EQ(progress.currentVobPath, "") << "no menu VOB is in hand after the job";
    int final =
        engine.VobInfo(0).newSectors + engine.VobInfo(1).newSectors + engine.VobInfo(3).newSectors;
    EXPECT_EQ(engine.LastResult().menuSectorsAfter, final);
    EXPECT_EQ(engine.LastResult().menuSectorsBefore, 317 + 396 + 717);
    char expected[200];
    // A DVD sector holds 2048 bytes, so 512 sectors make one MB: 1430 / 512.0 prints as 2.79. The
    // saving is the difference of the unrounded sizes and is rounded once, so it can differ by
    // 0.01 from what the printed sizes suggest.
    std::snprintf(expected, sizeof expected, "Final overall menu size %.2fMB -- Savings: %.2fMB\n",
                  final / 512.0, (317 + 396 + 717) / 512.0 - final / 512.0);
    EXPECT_NE(capture.info().find(expected), std::string::npos) << capture.info();
    for (const char* name :
         {"VTS_03_0.VOB", "VTS_03_0.IFO", "VTS_03_0.BUP", "VTS_01_0.VOB", "VIDEO_TS.IFO"})
        EXPECT_TRUE(fs::exists(dvd.backup() + "/" + name)) << name;
}

// With menus 0 and 3 deselected only titleset 1 is shrunk. The VOBs of the other two are read
// before the job, as they are compared byte by byte afterwards.
TEST(Process, DeselectedMenusStayAsTheyAreAndTheVideoManagerIfoIsStillSaved) {
    TempDvd dvd("ntsc_multi");
    const auto vmgVob = ReadFileBytes(dvd.videoTs() + "/VIDEO_TS.VOB");
    const auto vts3 = ReadFileBytes(dvd.videoTs() + "/VTS_03_0.VOB");
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    engine.SetDeselected(0, true);
    engine.SetDeselected(3, true);
    ASSERT_EQ(engine.Process(), Status::kOk) << capture.all();
    EXPECT_EQ(ShrinkingOrder(capture.info()), (std::vector<std::string>{"VTS_01_0.VOB"}));
    EXPECT_EQ(engine.Progress().sectorsToDo, 396);
    EXPECT_EQ(ReadFileBytes(dvd.videoTs() + "/VIDEO_TS.VOB"), vmgVob);
    EXPECT_EQ(ReadFileBytes(dvd.videoTs() + "/VTS_03_0.VOB"), vts3);
    // The video manager's IFO and BUP are backed up although its own VOB is not touched, so that
    // VOB must be absent from the backup folder.
    EXPECT_TRUE(fs::exists(dvd.backup() + "/VIDEO_TS.IFO"));
    EXPECT_TRUE(fs::exists(dvd.backup() + "/VIDEO_TS.BUP"));
    EXPECT_FALSE(fs::exists(dvd.backup() + "/VIDEO_TS.VOB"));
    // A deselected menu counts with its old size in the total after the job, so 317 and 717 go in
    // unchanged and only menu 1 brings a new size.
    EXPECT_EQ(engine.LastResult().menuSectorsAfter, 317 + engine.VobInfo(1).newSectors + 717);
}

// Nothing to shrink: not a byte of the DVD changes, and no backup folder
// appears, whether nothing is selected or the DVD has no menu at all.
TEST(Process, NothingSelectedChangesNothing) {
    TempDvd dvd("vmg_only");
    const auto before = TreeContents(dvd.videoTs());
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    engine.SetDeselected(0, true);
    // An empty job is a success, not a failure: it says why in the info log and leaves the error
    // log empty.
    EXPECT_EQ(engine.Process(), Status::kOk);
    EXPECT_NE(capture.info().find("Nothing to process: no menu VOB is selected. No file was "
                                  "changed.\n"),
              std::string::npos);
    EXPECT_EQ(capture.errors(), "");
    EXPECT_FALSE(engine.Progress().busy);
    EXPECT_FALSE(engine.LastResult().dvdChanged);
    EXPECT_FALSE(fs::exists(dvd.backup()));
    EXPECT_EQ(TreeContents(dvd.videoTs()), before);
}

TEST(Process, ABusyEngineOrNoDvdRefusesWithoutAWord) {
    LogCapture capture(kEnglish);
    CMenuProcessor none;
    EXPECT_EQ(none.Process(), Status::kFailed);
    TempDvd dvd("vmg_only");
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    // Set by hand to stand for a job already running; Process must then turn back before it logs
    // or creates the backup folder.
    engine.m_bBusy = 1;
    EXPECT_EQ(engine.Process(), Status::kFailed);
    // The capture is open from the start, so this covers both refusals and the scan between them.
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
    EXPECT_EQ(engine.Process(), Status::kFailed);
    EXPECT_EQ(capture.errors(), "Current directory is " + dvd.videoTs() +
                                    "\nCan't access or create backup folder " + dvd.backup() +
                                    "\n");
    EXPECT_EQ(TreeContents(dvd.videoTs()), before);
    EXPECT_FALSE(engine.Progress().busy);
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
    Status result = engine.Process();
    // The hook is global and outlives this test. It is cleared straight after the job, because the
    // engine is destroyed at the end of the test and a later job would call a handler that still
    // points to it.
    FrameSelectCallback = nullptr;
    EXPECT_EQ(result, Status::kAborted);
    // One call shows that the job stopped before another frame was chosen, and the log below names
    // no menu after VTS_03_0.VOB.
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(ShrinkingOrder(capture.info()), (std::vector<std::string>{"VTS_03_0.VOB"}));
    EXPECT_NE(capture.info().find("VTS_03_0.VOB is left as it was.\n"), std::string::npos);
    EXPECT_EQ(capture.info().find("Done...\n\n\n"), std::string::npos);
    EXPECT_EQ(capture.errors(), "Process aborted by user\n");
    EXPECT_TRUE(engine.LastResult().aborted);
    EXPECT_FALSE(engine.LastResult().dvdChanged);
    EXPECT_EQ(TreeContents(dvd.videoTs()), before);
    EXPECT_FALSE(engine.Progress().busy);
}

// What a front end polls while the job runs: the menu in hand, rewritten from
// its file in the DVD folder (no backup copy yet), and a count that only grows.
TEST(Process, TheProgressNamesTheMenuInHandAndCountsItsSectors) {
    TempDvd dvd("ntsc_multi");
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    g_engine = &engine;
    g_seen.clear();
    FrameSelectCallback = NoteProgress;
    Status result = engine.Process();
    // Cleared before the ASSERT below, which leaves the function on failure and would otherwise
    // keep the handler installed.
    FrameSelectCallback = nullptr;
    ASSERT_EQ(result, Status::kOk) << capture.all();
    ASSERT_FALSE(g_seen.empty());
    std::vector<int> menus;
    int done = 0;
    for (const JobProgress& p : g_seen) {
        EXPECT_TRUE(p.busy);
        EXPECT_EQ(p.sectorsToDo, 317 + 396 + 717);
        // done holds the count from the previous call, so equal counts pass and only a step back
        // fails.
        EXPECT_GE(p.sectorsDone, done);
        EXPECT_LE(p.sectorsDone, p.sectorsToDo);
        done = p.sectorsDone;
        EXPECT_EQ(p.currentVobPath, dvd.videoTs() + "/" + MenuVobFileName(p.currentVob));
        // Runs of calls for one menu are folded into one entry: 3, 3, 1, 0, 0 becomes 3, 1, 0. A
        // return to an earlier menu would add its number again and break the falling order checked
        // below.
        if (menus.empty() || menus.back() != p.currentVob) menus.push_back(p.currentVob);
    }
    EXPECT_EQ(menus.front(), 3) << "the highest titleset first";
    for (std::size_t k = 1; k < menus.size(); ++k)
        EXPECT_LT(menus[k], menus[k - 1]);
    const JobProgress after = engine.Progress();
    EXPECT_FALSE(after.busy);
    EXPECT_EQ(after.currentVobPath, "");
}

// The last job's result: the menus it put in place, none failed; then what a
// restore of them left undone.
TEST(Process, TheResultNamesTheMenusPutInPlaceAndRestoreFailures) {
    TempDvd dvd("ntsc_multi");
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    engine.SetDeselected(1, true);
    ASSERT_EQ(engine.Process(), Status::kOk) << capture.all();
    JobResult result = engine.LastResult();
    EXPECT_TRUE(result.dvdChanged);
    EXPECT_FALSE(result.aborted);
    for (int i = 0; i < kMenuVobCount; ++i) {
        // Each index is checked, also those with no menu on this DVD. Only 0 and 3 may be marked
        // as shrunk; 1 was deselected.
        EXPECT_EQ(result.vobShrunk[i], i == 0 || i == 3) << i;
        EXPECT_FALSE(result.vobFailed[i]) << i;
    }
    EXPECT_EQ(result.menuSectorsBefore, 317 + 396 + 717);
    EXPECT_EQ(result.menuSectorsAfter,
              engine.VobInfo(0).newSectors + 396 + engine.VobInfo(3).newSectors);
    ASSERT_EQ(engine.Restore(), Status::kOk) << capture.all();
    EXPECT_EQ(engine.LastResult().restoreFailures, 0);
    EXPECT_EQ(engine.VobInfo(1).deselected, 0) << "the rescan selects every menu again";
}

// The options set before a job are the job's: what it says of each menu
// follows them.
TEST(Process, TheJobFollowsTheOptionsSetBeforeIt) {
    // Each text shows both options at once: the audio choice in the first line, the frame choice
    // in the second. The default stands for 85%, and the largest-frame choice has wording of its
    // own with no percentage.
    const struct {
        bool keepAudio;
        int frameSelect;
        const char* said;
    } cases[] = {
        {false, kDefaultFrameSelect,
         "Shrinking VTS_03_0.VOB, not keeping audio\nSelecting the I-frame 85% into the menu.\n"},
        {true, 30,
         "Shrinking VTS_03_0.VOB, keeping audio\nSelecting the I-frame 30% into the menu.\n"},
        {false, kFrameSelectLargest,
         "Shrinking VTS_03_0.VOB, not keeping audio,\nselecting the largest I-frame.\n"},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh DVD, as a job rewrites the files it works on.
        TempDvd dvd("ntsc_multi");
        LogCapture capture(kEnglish);
        CMenuProcessor engine;
        ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
        ShrinkOptions options;
        options.keepAudio = c.keepAudio;
        options.frameSelect = c.frameSelect;
        engine.SetOptions(options);
        for (int i : {0, 1})
            engine.SetDeselected(i, true);
        ASSERT_EQ(engine.Process(), Status::kOk) << capture.all();
        EXPECT_NE(capture.info().find(c.said), std::string::npos) << capture.info();
        EXPECT_TRUE(engine.Options() == options) << "the job keeps them";
    }
}

// The second run starts from menus that are already shrunk and must give the same folder contents
// again.
TEST(Process, RunningTwiceGivesTheSameFiles) {
    TempDvd dvd("pal_mplex");
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    ASSERT_EQ(engine.Process(), Status::kOk);
    const auto first = TreeContents(dvd.videoTs());
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    ASSERT_EQ(engine.Process(), Status::kOk);
    EXPECT_EQ(TreeContents(dvd.videoTs()), first);
}

TEST(Process, AnInvalidIndexIsRefused) {
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    // 100 and -1 are the nearest values outside 0 to 99. No DVD was opened, yet the error is about
    // the index, so the index is checked first.
    EXPECT_EQ(engine.ShrinkVobIndex(100, 0, 85).status(), Status::kFailed);
    EXPECT_EQ(engine.ShrinkVobIndex(-1, 0, 85).status(), Status::kFailed);
    EXPECT_EQ(capture.errors(), std::string("Vob number must be between 0 (for VMG) and 99\n") +
                                    "Vob number must be between 0 (for VMG) and 99\n");
}

// The note on where the originals are kept is given unless the front end says
// the folder is a working copy that goes after the job; the job is the same.
TEST(Process, TheBackupNoteIsLeftOutForAWorkingCopy) {
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "left out");
        TempDvd dvd("pal_mplex");
        LogCapture capture(kEnglish);
        CMenuProcessor engine;
        ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
        engine.SetBackupNoteShown(shown);
        ASSERT_EQ(engine.Process(), Status::kOk);
        const bool noted =
            capture.info().find("NOTE: The original menu files are kept in " + dvd.backup() +
                                ". Leave that folder out when you "
                                "master") != std::string::npos;
        EXPECT_EQ(noted, shown) << capture.info();
        // The note is the only difference asked for: the summary and the changed DVD are expected
        // in both rounds.
        EXPECT_NE(capture.info().find("Done: Original overall menu size"), std::string::npos);
        EXPECT_TRUE(engine.LastResult().dvdChanged);
    }
}
