#include "batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "log.h"
#include "support/fixture.h"

namespace fs = std::filesystem;

// The DVDs below a folder: VIDEO_TS folders in any case that hold a DVD, at
// any depth, sorted; not inside a VIDEO_TS folder or a backup folder, not
// through a link that leads back up, and not an empty VIDEO_TS.
TEST(CliBatch, FindsEveryDvdBelowAFolderAndNothingElse) {
    TempDir top;
    const std::string root = top.path();
    auto dvd = [&](const std::string& videoTs, const char* ifo) {
        fs::create_directories(root + "/" + videoTs);
        WriteFileText(root + "/" + videoTs + "/" + ifo, "x");
    };
    dvd("b/deep/er/VIDEO_TS", "VIDEO_TS.IFO");
    dvd("a/VIDEO_TS", "VIDEO_TS.IFO");
    dvd("c/video_ts", "video_ts.ifo");
    fs::create_directories(root + "/d/VIDEO_TS");  // empty: no DVD
    dvd("a/VIDEO_TS/QuorvaneBackup/x/VIDEO_TS", "VIDEO_TS.IFO");
    dvd("e/VIDEO_TS/QuorvaneBackup", "VIDEO_TS.IFO");  // a processed DVD's backup only
    fs::remove(root + "/e/VIDEO_TS/QuorvaneBackup/../VIDEO_TS.IFO");
    fs::create_directory_symlink(root, root + "/loop");
    dvd("f/QuorvaneBackup/VIDEO_TS", "VIDEO_TS.IFO");  // inside a backup folder

    const std::vector<std::string> want = {root + "/a/VIDEO_TS", root + "/b/deep/er/VIDEO_TS",
                                           root + "/c/video_ts", root + "/e/VIDEO_TS"};
    EXPECT_EQ(FindDvdsBelow(root), want);
    EXPECT_EQ(FindDvdsBelow(root + "/a/VIDEO_TS"), std::vector<std::string>{root + "/a/VIDEO_TS"});
    EXPECT_TRUE(FindDvdsBelow(root + "/d").empty());
    EXPECT_TRUE(FindDvdsBelow(root + "/nowhere").empty());
}

// The table after a run: a row per DVD with its result (and, for process,
// its savings), then the counts, in either language.
TEST(CliBatch, TheTableGivesEachDvdsResultAndTheTotals) {
    const std::vector<DvdOutcome> outcomes = {
        {"/m/film/VIDEO_TS", 0, 100 * 1048576LL, 4 * 1048576LL},
        {"/m/gone", 1, -1, -1},
        {"/m/other/VIDEO_TS", 130, 50 * 1048576LL, 50 * 1048576LL},
        {"/m/last", -1, -1, -1},
    };
    EXPECT_EQ(OutcomeTable(outcomes, "process", kEnglish),
              "DVD                result       menus before        after        saved\n"
              "/m/film/VIDEO_TS   done             100.0 MB       4.0 MB      96.0 MB\n"
              "/m/gone            failed\n"
              "/m/other/VIDEO_TS  stopped           50.0 MB      50.0 MB       0.0 MB\n"
              "/m/last            not run\n"
              "4 DVDs: 1 succeeded, 3 did not; saved 96.0 MB.\n");
    EXPECT_EQ(OutcomeTable({outcomes[0], outcomes[1]}, "verify", kFrench),
              "DVD               résultat\n"
              "/m/film/VIDEO_TS  cohérent\n"
              "/m/gone           non cohérent\n"
              "2 DVD: 1 cohérent, 1 non cohérent.\n");
    EXPECT_EQ(OutcomeTable({outcomes[0]}, "process", kFrench),
              "DVD               résultat      menus avant        après        gagné\n"
              "/m/film/VIDEO_TS  fait             100.0 MB       4.0 MB      96.0 MB\n"
              "1 DVD: 1 réussi, 0 non réussi; gagné 96.0 MB.\n");
    EXPECT_EQ(OutcomeTable({outcomes[0]}, "restore", kEnglish),
              "DVD               result\n"
              "/m/film/VIDEO_TS  restored\n"
              "1 DVD: 1 succeeded, 0 did not.\n");
}

TEST(CliBatch, TheRunsStatusIsZeroOnlyWhenEveryDvdSucceeded) {
    const struct {
        std::vector<int> statuses;
        int want;
    } cases[] = {
        {{0, 0}, 0}, {{0, 1, 0}, 1}, {{1, 130, -1}, 130}, {{0, 143}, 143}, {{2, 0}, 1}, {{}, 0},
    };
    for (const auto& c : cases) {
        std::vector<DvdOutcome> outcomes;
        for (int s : c.statuses)
            outcomes.push_back({"d", s, -1, -1});
        EXPECT_EQ(RunStatus(outcomes), c.want) << testing::PrintToString(c.statuses);
    }
}
