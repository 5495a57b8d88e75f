// The pieces of quorvane-cli's JSON output that do not need a job: the
// throttle of the progress lines and the names of the statuses.
#include <gtest/gtest.h>

#include <cstdint>

#include "json_report.h"

// A progress line is due once both 1 % more of the sectors are done and
// 250 ms have passed since the last line (or the start).
TEST(ProgressThrottle, LetsALineThroughOnlyAfterOnePercentAnd250Ms) {
    const struct {
        std::int64_t done;
        std::int64_t ms;
        bool due;
    } steps[] = {
        {5, 300, false},      // half a percent
        {10, 100, false},     // one percent, but too soon
        {10, 250, true},      // both
        {19, 900, false},     // 0.9 % since the last line
        {20, 499, false},     // one percent, 249 ms since the last line
        {20, 500, true},      //
        {1000, 500, false},   // done, but at once
        {1000, 750, true},    //
        {1000, 5000, false},  // nothing more done
    };
    ProgressThrottle throttle(1000, 0);
    for (const auto& step : steps)
        EXPECT_EQ(throttle.Due(step.done, step.ms), step.due)
            << step.done << " sectors at " << step.ms << " ms";
}

TEST(ProgressThrottle, ASmallJobTakesEverySectorAndAnEmptyOneNone) {
    ProgressThrottle small(50, 0);
    EXPECT_TRUE(small.Due(1, 250)) << "one sector is 2 % of 50";
    ProgressThrottle none(0, 0);
    EXPECT_FALSE(none.Due(0, 10000));
}

TEST(JsonNames, TheResultStatusFollowsTheExitStatus) {
    const struct {
        int exitStatus;
        const char* status;
    } cases[] = {
        {0, "ok"},        {1, "failed"},    {2, "failed"},
        {129, "stopped"}, {130, "stopped"}, {143, "stopped"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(JobStatusName(c.exitStatus), c.status) << c.exitStatus;
    EXPECT_STREQ(StandardName(TvStandard::kNtsc), "ntsc");
    EXPECT_STREQ(StandardName(TvStandard::kPal), "pal");
    EXPECT_STREQ(StandardName(TvStandard::kUnknown), "unknown");
    EXPECT_STREQ(MenuStatusName(MenuJobStatus::kOk), "ok");
    EXPECT_STREQ(MenuStatusName(MenuJobStatus::kFailed), "failed");
    EXPECT_STREQ(MenuStatusName(MenuJobStatus::kSkipped), "skipped");
}
