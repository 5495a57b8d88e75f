// The playing time AddCell records for a cell from the PTMs of its nav packs,
// with PTMs anywhere in their 32-bit range (found by fuzzing the rewrite: the
// difference used to overflow int).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "menu_processor.h"
#include "support/fixture.h"
#include "support/log_capture.h"
#include "support/sector_builder.h"

namespace {

// A one-VOBU cell with the given start and end PTM, rewritten; the recorded
// duration of its cell.
std::int32_t RecordedDuration(std::uint32_t sPtm, std::uint32_t ePtm) {
    std::vector<Sector> sectors;
    sectors.push_back(
        MakeNavPack({.scr = 1000, .vobId = 1, .cellId = 1, .sPtm = sPtm, .ePtm = ePtm}));
    TempVob in(sectors);
    TempDir dir;
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    engine.ResetVobState();
    std::string out = dir.path() + "/out.VOB";
    Result<int> rewritten = engine.RewriteVob(in.path().c_str(), out.c_str(), 0, 85);
    EXPECT_EQ(rewritten.status(), Status::kOk) << capture.all();
    EXPECT_GE(rewritten.value(), 0) << capture.all();
    EXPECT_EQ(engine.cellTables.Cells(), 1);
    return engine.cellTables.Cells() == 1 ? engine.cellTables.info[0].duration : 0;
}

TEST(CellDuration, IsTheEndPtmLessTheStartPtm) {
    EXPECT_EQ(RecordedDuration(100, 9100), 9000);
}

TEST(CellDuration, PtmsPastTwoToTheThirtyFirstStillGiveTheirDifference) {
    // Both PTMs read as negative ints; the start one as a positive int.
    EXPECT_EQ(RecordedDuration(0x80000000u, 0x80002328u), 9000);
    EXPECT_EQ(RecordedDuration(1624244233u, 2470304577u), 846060344);
}

TEST(CellDuration, AnEndFarBeforeTheStartIsNoPositiveTime) {
    // The end PTM lies 0xEFFFFFF0 ticks before the start: a broken nav pack,
    // which must not wrap round to a playing time of minutes.
    EXPECT_LE(RecordedDuration(0xF0000000u, 0x10u), 0);
}

TEST(CellDuration, AnEndFarAfterTheStartIsTheLongestTime) {
    // More ticks than an int holds: the longest time, not a negative one.
    EXPECT_EQ(RecordedDuration(0x10u, 0xF0000000u), INT32_MAX);
}

}  // namespace
