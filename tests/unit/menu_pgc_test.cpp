// The menu PGCs patched from the rewritten VOB's cell tables: sectors, still
// and playing times, skipped clips, PGC times, audio tables, notes, and IFOs
// whose menu tables cannot be trusted.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "ifo/ifo_image.h"
#include "menu_processor.h"
#include "support/ifo_builder.h"
#include "support/log_capture.h"
#include "vob/cell.h"

using namespace ifo_test;

namespace {

using Bcd = std::array<std::uint8_t, 4>;
using Bytes = std::vector<std::uint8_t>;

// A still with buttons that lost its audio; its sectors tell it apart.
VobCell MenuStill(std::uint16_t vob, std::uint8_t cell, std::uint32_t first) {
    // The aggregate order is VOB id, cell id, playback patch, info. MenuPgcTest passes these
    // through SetVobCells to the engine.
    VobCell c{vob, cell, {}, {}};
    // The five values are still flag 255, fixed-time flag 1, first sector, start of the last VOBU
    // and last sector. With `first` = 10 the test reads back 10, 11 and 17.
    c.playback = CellPlaybackPatch{255, 1, first, first + 1, first + 7};
    // Three seconds in 90 kHz ticks. Because fixedTime is set, the patch must write its fixed
    // short time instead, so a result of 3 s would show that the measured duration was used by
    // mistake.
    c.info.duration = 90000 * 3;
    return c;
}

// A still without buttons (an intro clip).
VobCell Intro(std::uint16_t vob, std::uint8_t cell, std::uint32_t first) {
    VobCell c = MenuStill(vob, cell, first);
    // Only the still flag is cleared; fixedTime stays 1, so an intro that is not skipped still
    // gets the fixed 18 frames (NTSC).
    c.playback.stillFlag = 0;
    c.info.skippable = 1;
    return c;
}

// A cell left animated, with its audio and measured time.
VobCell Animated(std::uint16_t vob, std::uint8_t cell, std::uint32_t first, int ticks) {
    // Still flag and fixedTime are both 0, so the cell's time comes from `ticks`, counted at 90
    // kHz. One audio stream is enough for the PGC to keep its audio table.
    VobCell c{vob, cell, {0, 0, first, first + 50, first + 99}, {}};
    c.info.duration = ticks;
    c.info.audioStreams = 1;
    return c;
}

// The time is BCD hours, minutes, seconds and frames, with the frame rate in the top two bits of
// the last byte: 11 is 30 frames per second, 01 is 25. The default is therefore 0:03 coded as
// NTSC, which draws a wrong-format note if it is left in place under PAL.
CellSpec Cell(std::uint16_t vob, std::uint8_t cell, Bcd time = {0x00, 0x00, 0x03, 0xC0}) {
    CellSpec c;
    c.vobId = vob;
    c.cellId = cell;
    c.time = time;
    return c;
}

// googletest builds a new fixture for each test, so engine options start from their defaults every
// time. Inside one test they persist, so loops over cases must set again each option they vary.
class MenuPgcTest : public ::testing::Test {
protected:
    void SetUp() override { engine_.videoStandard = TvStandard::kNtsc; }

    // Builds a titleset IFO with one LU of these PGCs, patches it, keeps the
    // bytes in `out_` and answers the patch's result.
    int Patch(const std::vector<PgcSpec>& pgcs, const std::vector<VobCell>& cells) {
        IfoBuilder b = IfoBuilder::Titleset();
        b.Lu(pgcs);
        return PatchBuilt(b, cells);
    }
    // Keeps the layout of exactly the bytes that get patched, because Pgc and Pbi take their
    // offsets from `layout_`. PatchBytes does not refresh it, so a test calling that directly must
    // set `layout_` itself before using those helpers.
    int PatchBuilt(IfoBuilder& b, const std::vector<VobCell>& cells) {
        Bytes bytes = b.Build();
        layout_ = b.layout();
        return PatchBytes(bytes, cells);
    }
    int PatchBytes(const Bytes& bytes, const std::vector<VobCell>& cells, bool vmg = false) {
        // The tables must be filled before the call, which is given pointers into the engine's own
        // arrays. Playback, keys and info are parallel, with Cells() as their common length.
        SetVobCells(&engine_, cells);
        IfoImage image(bytes, "VTS_01_0.IFO");
        int r = engine_.PatchMenuPgcs(
            image, engine_.cellTables.Cells(), engine_.cellTables.playback.data(),
            engine_.cellTables.keys.data(), vmg, engine_.cellTables.info.data());
        // The image dies with this call, so its bytes are copied out. This happens whatever the
        // result, which lets the damage tests prove that a refused IFO is unchanged.
        out_.assign(image.contents().begin(), image.contents().end());
        return r;
    }
    // Indices here are zero-based while the logged LU and PGC numbers start at 1: Pgc(0, 1) is "LU
    // 1 PGC 2".
    std::size_t Pgc(int lu, int pgc) const { return layout_.pgcs[lu][pgc]; }
    std::size_t Pbi(int d, int lu = 0, int pgc = 0) const { return CpbiAt(out_, Pgc(lu, pgc), d); }
    Bcd TimeAt(std::size_t pos) const {
        return {out_[pos], out_[pos + 1], out_[pos + 2], out_[pos + 3]};
    }
    // A cell's playback entry is 24 bytes: flags at +0, still time at +2, command number at +3,
    // playing time at +4 and sectors from +8 to +23. The PGC happens to hold its own time at +4 as
    // well.
    Bcd CellTimeOf(int d) const { return TimeAt(Pbi(d) + 4); }
    Bcd PgcTime(int lu = 0, int pgc = 0) const { return TimeAt(Pgc(lu, pgc) + 4); }
    int Still(int d) const { return out_[Pbi(d) + 2]; }

    LogCapture log_{kEnglish};
    CMenuProcessor engine_;
    IfoLayout layout_;
    Bytes out_;
};

TEST_F(MenuPgcTest, PatchedCellTakesTheNewSectorsAndKeepsItsIlvuEnd) {
    ASSERT_EQ(Patch({{{Cell(1, 1), Cell(2, 1)}}}, {MenuStill(1, 1, 10), MenuStill(2, 1, 20)}), 0);
    for (int d = 0; d < 2; ++d) {
        std::uint32_t first = d == 0 ? 10 : 20;
        EXPECT_EQ(Be32(out_, Pbi(d) + 8), first);
        // The value the entry had before patching. The four sector fields are adjacent, so writing
        // them as one block would destroy the interleaved unit end between the first sector and
        // the last VOBU.
        EXPECT_EQ(Be32(out_, Pbi(d) + 12), 0x11111111u);
        EXPECT_EQ(Be32(out_, Pbi(d) + 16), first + 1);
        EXPECT_EQ(Be32(out_, Pbi(d) + 20), first + 7);
        EXPECT_EQ(out_[Pbi(d)], 0x02) << "only the STC-discontinuity flag";
    }
    // The patch marks each VOB cell that a PGC uses; a cell left unmarked is reported as
    // unreferenced at the end, so both marks are needed for the empty log below.
    EXPECT_EQ(engine_.cellTables.info[0].referenced, 1);
    EXPECT_EQ(engine_.cellTables.info[1].referenced, 1);
    EXPECT_EQ(log_.all(), "");
}

TEST_F(MenuPgcTest, ButtonlessIntroBecomesACopyOfTheNextCell) {
    ASSERT_EQ(Patch({{{Cell(1, 1), Cell(2, 1)}}}, {Intro(1, 1, 0), MenuStill(2, 1, 8)}), 0);
    EXPECT_EQ(0, std::memcmp(&out_[Pbi(0)], &out_[Pbi(1)], 24));
    // The 4-byte position entry, which holds the VOB and cell ids, must be copied along with the
    // playback entry, or the ids would disagree with the sectors.
    std::size_t posi = CposiAt(out_, Pgc(0, 0), 0);
    EXPECT_EQ(0, std::memcmp(&out_[posi], &out_[posi + 4], 4));
    // Sector 8 is the next cell's new position, so the copy was taken after that cell had been
    // patched.
    EXPECT_EQ(Be32(out_, Pbi(0) + 8), 8u);
    EXPECT_EQ(log_.info(), "Skipping LU 1 PGC 1 cell 1/1\n");
    EXPECT_EQ(out_[Pgc(0, 0) + 3], 2) << "the PGC keeps its number of cells";
    // Two copies of the 18-frame still: 36 frames = 1 s 6 frames.
    EXPECT_EQ(CellTimeOf(1), (Bcd{0x00, 0x00, 0x00, 0xD8}));
    EXPECT_EQ(PgcTime(), (Bcd{0x00, 0x00, 0x01, 0xC6}));
}

TEST_F(MenuPgcTest, ARunOfSkippedCellsAllCopyTheFirstKeptCellAfterThem) {
    ASSERT_EQ(Patch({{{Cell(1, 1), Cell(1, 2), Cell(1, 3), Cell(2, 1)}}},
                    {Intro(1, 1, 0), Intro(1, 2, 8), Intro(1, 3, 16), MenuStill(2, 1, 24)}),
              0);
    for (int d = 0; d < 3; ++d)
        EXPECT_EQ(0, std::memcmp(&out_[Pbi(d)], &out_[Pbi(3)], 24)) << d;
    // The log runs backwards because cells are handled from last to first. Cell 3 copies the
    // patched cell 4, cell 2 then copies cell 3, and cell 1 copies cell 2; going forwards, cell 1
    // would copy an intro that had yet to be replaced.
    EXPECT_EQ(log_.info(),
              "Skipping LU 1 PGC 1 cell 1/3\nSkipping LU 1 PGC 1 cell 1/2\n"
              "Skipping LU 1 PGC 1 cell 1/1\n");
    EXPECT_EQ(PgcTime(), (Bcd{0x00, 0x00, 0x02, 0xD2}));  // 4 x 18 frames = 2 s 12
}

TEST_F(MenuPgcTest, NextCellWithLinkButtonsPreventsTheSkip) {
    VobCell menu = MenuStill(2, 1, 8);
    menu.info.nextLinkButton = 1;
    ASSERT_EQ(Patch({{{Cell(1, 1), Cell(2, 1)}}}, {Intro(1, 1, 0), menu}), 0);
    EXPECT_EQ(log_.info(), "NOTE: Can't skip LU 1 PGC 1 cell 1. Next one has link commands\n");
    EXPECT_EQ(Be32(out_, Pbi(0) + 8), 0u) << "patched as itself";
    EXPECT_EQ(Still(0), 0);
    EXPECT_EQ(CellTimeOf(0), (Bcd{0x00, 0x00, 0x00, 0xD8}));
}

TEST_F(MenuPgcTest, ACellCommandPreventsTheSkipWithoutANote) {
    CellSpec intro = Cell(1, 1);
    // The command number sits at +3 of the playback entry, so copying the next cell over this one
    // would overwrite it.
    intro.command = 1;
    ASSERT_EQ(Patch({{{intro, Cell(2, 1)}}}, {Intro(1, 1, 0), MenuStill(2, 1, 8)}), 0);
    EXPECT_EQ(log_.all(), "");
    EXPECT_EQ(Be32(out_, Pbi(0) + 8), 0u);
    EXPECT_EQ(out_[Pbi(0) + 3], 1) << "the command stays";
}

// A skipped cell becomes a copy of its successor, and neither of these intros has one: the first
// is alone in its PGC, the other closes the second PGC. Both must be patched as themselves, at
// sectors 0 and 16.
TEST_F(MenuPgcTest, LastCellAndSingleCellAreNeverSkipped) {
    ASSERT_EQ(Patch({{{Cell(1, 1)}}, {{Cell(2, 1), Cell(3, 1)}}},
                    {Intro(1, 1, 0), MenuStill(2, 1, 8), Intro(3, 1, 16)}),
              0);
    EXPECT_EQ(log_.all(), "");
    EXPECT_EQ(Be32(out_, Pbi(0, 0, 0) + 8), 0u);
    EXPECT_EQ(Be32(out_, Pbi(1, 0, 1) + 8), 16u);
}

TEST_F(MenuPgcTest, WithoutSkippingAnIntroGetsTheOneSecondOptionAndTheFixedTime) {
    // Pairs of option value and expected still seconds. Only 1 adds a still to the intro; 2 leaves
    // it at 0 just as 0 does.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 0}};
    for (auto [oneSecond, still] : cases) {
        // Skipping is on by default, as the tests above rely on, and would replace the intro
        // before the one-second option could show.
        engine_.m_nSkipButtonlessClips = 0;
        engine_.m_nOneSecondStill = oneSecond;
        log_.Clear();
        ASSERT_EQ(Patch({{{Cell(1, 1), Cell(2, 1)}}}, {Intro(1, 1, 0), MenuStill(2, 1, 8)}), 0);
        EXPECT_EQ(log_.all(), "");
        EXPECT_EQ(Still(0), still) << oneSecond;
        EXPECT_EQ(CellTimeOf(0), (Bcd{0x00, 0x00, 0x00, 0xD8}));
        EXPECT_EQ(out_[Pbi(1)], 0x02);
    }
}

struct StillCase {
    const char* name;
    Bcd oldTime;
    std::uint8_t oldStill;
    bool infinite;
    std::uint8_t stillFlag;
    int expected;
};

TEST_F(MenuPgcTest, StillTimeFollowsTheOldPlayingTime) {
    // The new still is the old minutes and seconds, held between 5 and 60: 1:30 is 90 s and
    // becomes 60, while 1:00:10 counts as 10. An existing cell still wins even over the infinite
    // option, and a still flag of 0 leaves the byte alone.
    const StillCase cases[] = {
        {"0:03 raised to 5", {0x00, 0x00, 0x03, 0xC0}, 0, false, 255, 5},
        {"0:20 kept", {0x00, 0x00, 0x20, 0xC0}, 0, false, 255, 20},
        {"1:30 lowered to 60", {0x00, 0x01, 0x30, 0xC0}, 0, false, 255, 60},
        {"hours ignored", {0x01, 0x00, 0x10, 0xC0}, 0, false, 255, 10},
        {"infinite", {0x00, 0x00, 0x20, 0xC0}, 0, true, 255, 255},
        {"old still kept", {0x00, 0x00, 0x20, 0xC0}, 7, true, 255, 7},
        {"audio kept: unchanged", {0x00, 0x00, 0x20, 0xC0}, 0, false, 0, 0},
    };
    for (const StillCase& c : cases) {
        engine_.m_bInfiniteStills = c.infinite;
        CellSpec cell = Cell(1, 1, c.oldTime);
        cell.still = c.oldStill;
        VobCell vob = MenuStill(1, 1, 0);
        vob.playback.stillFlag = c.stillFlag;
        ASSERT_EQ(Patch({{{cell}}}, {vob}), 0);
        EXPECT_EQ(Still(0), c.expected) << c.name;
    }
}

TEST_F(MenuPgcTest, APgcStillTimeHoldsTheLastCellWithoutACellStillOnTop) {
    // Last cell of a PGC held 5 s by the PGC itself: the cell still stays 0,
    // so the menu is held as long as before. An earlier cell is not concerned.
    PgcSpec held{{Cell(1, 1), Cell(2, 1)}};
    held.still = 5;
    ASSERT_EQ(Patch({held}, {MenuStill(1, 1, 0), MenuStill(2, 1, 10)}), 0);
    EXPECT_EQ(Still(0), 5) << "old playing time 0:03 raised to 5";
    // The still flag of this cell is 255 like the first one's, so only its place at the end of a
    // held PGC keeps it at 0.
    EXPECT_EQ(Still(1), 0);
    EXPECT_EQ(out_[Pgc(0, 0) + 0xA3], 5) << "the PGC keeps its own still time";
}

TEST_F(MenuPgcTest, PlayingTimeIsFixedForStillsAndMeasuredForTheRest) {
    struct Case {
        TvStandard standard;
        bool fixed;
        int ticks;
        Bcd expected;
    };
    // A PAL frame is 3600 ticks, so 62 s and 5 frames give 0:01:02 and 0x40 + 05 = 0x45. An NTSC
    // frame is 3003 ticks, so 91 frames give 3 s and 1 frame, 0xC1. The fixed times are 12 frames
    // for PAL and 18 for NTSC; their ticks are 0, so a measured time could not pass for them.
    const Case cases[] = {
        {TvStandard::kPal, true, 0, {0x00, 0x00, 0x00, 0x52}},
        {TvStandard::kNtsc, true, 0, {0x00, 0x00, 0x00, 0xD8}},
        {TvStandard::kPal, false, 90000 * 62 + 3600 * 5, {0x00, 0x01, 0x02, 0x45}},
        {TvStandard::kNtsc, false, 3003 * 91, {0x00, 0x00, 0x03, 0xC1}},
    };
    // The IFO comes with another time of the same frame rate (7 min 7 s 7
    // frames): the time read back is the one the patch wrote.
    const Bcd seedPal = {0x00, 0x07, 0x07, 0x47};
    const Bcd seedNtsc = {0x00, 0x07, 0x07, 0xC7};
    for (const Case& c : cases) {
        engine_.videoStandard = c.standard;
        VobCell vob = Animated(1, 1, 0, c.ticks);
        vob.playback.fixedTime = c.fixed ? 1 : 0;
        Bcd seed = c.standard == TvStandard::kPal ? seedPal : seedNtsc;
        ASSERT_EQ(Patch({{{Cell(1, 1, seed)}}}, {vob}), 0);
        EXPECT_EQ(CellTimeOf(0), c.expected) << c.ticks;
        EXPECT_EQ(PgcTime(), c.expected);
    }
}

TEST_F(MenuPgcTest, UnknownVideoStandardCountsNtscAndNotesEveryCell) {
    engine_.videoStandard = TvStandard::kUnknown;
    ASSERT_EQ(
        Patch({{{Cell(1, 1), Cell(2, 1)}}}, {Animated(1, 1, 0, 3003 * 45), MenuStill(2, 1, 8)}), 0);
    // 45 frames at 30 per second are 1 s 15 frames, and 0xC0 + 0x15 = 0xD5. The notes appear
    // although both times are coded as NTSC, since no rate can match an unknown standard.
    EXPECT_EQ(CellTimeOf(0), (Bcd{0x00, 0x00, 0x01, 0xD5}));
    EXPECT_EQ(CellTimeOf(1), (Bcd{0x00, 0x00, 0x00, 0xD8}));
    EXPECT_EQ(log_.info(),
              "NOTE: LU 1 PGC 1 Cell 2 has a cell time indicating the wrong video format!\n"
              "NOTE: LU 1 PGC 1 Cell 1 has a cell time indicating the wrong video format!\n");
}

TEST_F(MenuPgcTest, CellMissingFromTheVobIsNotedAndLeftAsItWas) {
    engine_.videoStandard = TvStandard::kPal;
    ASSERT_EQ(Patch({{{Cell(1, 1)}}, {{Cell(5, 9), Cell(1, 1)}}},
                    {MenuStill(1, 1, 0), MenuStill(3, 1, 8)}),
              0);
    // The first sector the entry came with. A cell with no match in the VOB keeps its whole entry,
    // including its NTSC-coded time, which is why it alone gets the format note under PAL.
    EXPECT_EQ(Be32(out_, Pbi(0, 0, 1) + 8), 0x0F000000u);
    // VOB cell 1/1 serves both PGCs and is no cause for a note. Cell 3/1 is reported last, because
    // only after all PGCs have been visited is it known that none uses it.
    EXPECT_EQ(log_.info(),
              "NOTE: LU 1 PGC 2 uses a cell (5/9) that was not found in the VOB!\n"
              "NOTE: LU 1 PGC 2 Cell 1 has a cell time indicating the wrong video format!\n"
              "NOTE: Cell 3/1 was unreferenced in the original DVD\n");
    // 3 s (NTSC-coded, kept) + 12 frames, added at 25 frames per second.
    EXPECT_EQ(PgcTime(0, 1), (Bcd{0x00, 0x00, 0x03, 0x52}));
}

TEST_F(MenuPgcTest, AudioTableIsKeptOnlyWhenACellKeptItsAudio) {
    const PgcSpec pgc{{Cell(1, 1), Cell(2, 1)}};
    ASSERT_EQ(Patch({{pgc}}, {MenuStill(1, 1, 0), Animated(2, 1, 8, 90000)}), 0);
    // The table is eight 16-bit entries from 0x0C. The animated cell alone is enough to keep it,
    // even though the still beside it lost its audio.
    EXPECT_EQ(Be16(out_, Pgc(0, 0) + 0x0C), 0x8000);
    EXPECT_EQ(Be16(out_, Pgc(0, 0) + 0x0E), 0x8100);
    ASSERT_EQ(Patch({{pgc}}, {MenuStill(1, 1, 0), MenuStill(2, 1, 8)}), 0);
    for (std::size_t a = 0; a < 16; ++a)
        EXPECT_EQ(out_[Pgc(0, 0) + 0x0C + a], 0) << a;
}

TEST_F(MenuPgcTest, PgcWithoutCellsLosesItsAudioAndPlaysForNoTime) {
    // Even a zero time must carry the frame rate bits of the standard, so the last byte is 0x40 or
    // 0xC0 and not 0.
    const std::pair<TvStandard, Bcd> cases[] = {{TvStandard::kPal, {0, 0, 0, 0x40}},
                                                {TvStandard::kNtsc, {0, 0, 0, 0xC0}}};
    for (const auto& [standard, time] : cases) {
        engine_.videoStandard = standard;
        ASSERT_EQ(Patch({{{Cell(1, 1)}}, PgcSpec{}}, {Animated(1, 1, 0, 90000)}), 0);
        EXPECT_EQ(PgcTime(0, 1), time);
        for (std::size_t a = 0; a < 16; ++a)
            EXPECT_EQ(out_[Pgc(0, 1) + 0x0C + a], 0);
        EXPECT_EQ(Be16(out_, Pgc(0, 0) + 0x0C), 0x8000) << "the other PGC keeps its audio";
    }
}

TEST_F(MenuPgcTest, MessagesNameTheLanguageUnitAndPgc) {
    IfoBuilder b = IfoBuilder::Titleset();
    // The empty PGC only pads LU 2, so that the missing cell is in PGC 2 and both numbers in the
    // message differ from 1.
    b.Lu({{{Cell(1, 1)}}}).Lu({PgcSpec{}, {{Cell(4, 4)}}});
    ASSERT_EQ(PatchBuilt(b, {MenuStill(1, 1, 0)}), 0);
    EXPECT_EQ(log_.info(), "NOTE: LU 2 PGC 2 uses a cell (4/4) that was not found in the VOB!\n");
}

TEST_F(MenuPgcTest, NoMenuTableChangesNothingAndNotesNothing) {
    IfoBuilder b = IfoBuilder::Titleset();
    Bytes bytes = b.Build();
    // A zero pointer at 0xD0 means there is no menu table. That is a valid IFO, so the result is 0
    // and not the -1 of a damaged one, and the two unused cells are not reported as unreferenced.
    ASSERT_EQ(Be32(bytes, 0xD0), 0u);
    ASSERT_EQ(PatchBytes(bytes, {MenuStill(1, 1, 0), MenuStill(2, 1, 8)}), 0);
    EXPECT_EQ(out_, bytes);
    EXPECT_EQ(log_.all(), "");
}

TEST_F(MenuPgcTest, VideoManagerMenusAreFoundAtTheirOwnPointer) {
    IfoBuilder b = IfoBuilder::Vmg();
    b.Lu({{{Cell(1, 1)}}});
    Bytes bytes = b.Build();
    layout_ = b.layout();
    // PatchBytes names every image VTS_01_0.IFO, so it is the flag that tells the patch to look at
    // the video manager's pointer.
    ASSERT_EQ(PatchBytes(bytes, {MenuStill(1, 1, 40)}, true), 0);
    EXPECT_EQ(Be32(out_, Pbi(0) + 8), 40u);
}

// --- IFOs whose menu tables cannot be trusted --------------------------------

struct DamageCase {
    const char* name;
    void (*damage)(Bytes*, const IfoLayout&);
    const char* message;
};

// The layout holds a sector number, so it is multiplied by the 2048-byte sector size.
std::size_t Ut(const IfoLayout& l) {
    return l.pgciUt * 2048;
}
// The first LU entry follows the table's 8-byte header, and its last four bytes, at +12, hold the
// LU's offset from the start of the table.
std::size_t Lu1(const Bytes& b, const IfoLayout& l) {
    return Ut(l) + Be32(b, Ut(l) + 12);
}

// Each case breaks one field of an otherwise valid IFO whose PGC 1 has two cells and PGC 2 one.
// The PGC offset at LU + 20 is that of PGC 2: an 8-byte header, one 8-byte entry, then 4 bytes.
// 0xE8 and 0xEA hold the offsets of the cell playback and position tables from the start of the
// PGC; 0x0010 lies inside the file, but patching there would overwrite the PGC's own header.
const DamageCase kDamage[] = {
    {"table pointer past the end", [](Bytes* b, const IfoLayout&) { PutBe32(b, 0xD0, 1000); },
     "VTS_01_0.IFO is damaged: its menu PGC table at sector 1000 lies outside the file\n"},
    {"huge LU count", [](Bytes* b, const IfoLayout& l) { PutBe16(b, Ut(l), 0xFFFF); },
     "VTS_01_0.IFO is damaged: its menu PGC table declares 65535 language units that do not fit "
     "in it\n"},
    {"LU offset outside", [](Bytes* b, const IfoLayout& l) { PutBe32(b, Ut(l) + 12, 0x00FFFFF0); },
     "VTS_01_0.IFO is damaged: its menu language unit 1 lies outside the menu PGC table\n"},
    {"huge PGC count", [](Bytes* b, const IfoLayout& l) { PutBe16(b, Lu1(*b, l), 0x4000); },
     "VTS_01_0.IFO is damaged: its menu language unit 1 declares 16384 PGCs that do not fit in "
     "the menu PGC table\n"},
    {"PGC offset outside",
     [](Bytes* b, const IfoLayout& l) { PutBe32(b, Lu1(*b, l) + 20, 0x7FFFFFFF); },
     "VTS_01_0.IFO is damaged: its menu LU 1 PGC 2 lies outside the menu PGC table\n"},
    {"C_PBIT outside the PGC",
     [](Bytes* b, const IfoLayout& l) { PutBe16(b, l.pgcs[0][0] + 0xE8, 0xFFF0); },
     "VTS_01_0.IFO is damaged: the cell playback table of its menu LU 1 PGC 1 (2 cells) lies "
     "outside the menu PGC table\n"},
    {"C_PBIT over the PGC header",
     [](Bytes* b, const IfoLayout& l) { PutBe16(b, l.pgcs[0][0] + 0xE8, 0x0010); },
     "VTS_01_0.IFO is damaged: the cell playback table of its menu LU 1 PGC 1 (2 cells) lies "
     "outside the menu PGC table\n"},
    {"C_POSIT outside the PGC",
     [](Bytes* b, const IfoLayout& l) { PutBe16(b, l.pgcs[0][1] + 0xEA, 0xFFFF); },
     "VTS_01_0.IFO is damaged: the cell position table of its menu LU 1 PGC 2 (1 cells) lies "
     "outside the menu PGC table\n"},
    {"PGC claiming 255 cells", [](Bytes* b, const IfoLayout& l) { (*b)[l.pgcs[0][1] + 3] = 255; },
     "VTS_01_0.IFO is damaged: the cell playback table of its menu LU 1 PGC 2 (255 cells) lies "
     "outside the menu PGC table\n"},
};

TEST_F(MenuPgcTest, DamagedMenuTablesAreRefusedBeforeAnythingChanges) {
    for (const DamageCase& c : kDamage) {
        IfoBuilder b = IfoBuilder::Titleset();
        b.Lu({{{Cell(1, 1), Cell(2, 1)}}, {{Cell(1, 1)}}});
        Bytes bytes = b.Build();
        c.damage(&bytes, b.layout());
        log_.Clear();
        EXPECT_EQ(PatchBytes(bytes, {MenuStill(1, 1, 0), MenuStill(2, 1, 8)}), -1) << c.name;
        EXPECT_EQ(log_.errors(), c.message) << c.name;
        EXPECT_EQ(log_.info(), "") << c.name;
        // Several cases damage only PGC 2, with a sound PGC 1 before it. Equality with the damaged
        // input therefore requires that all tables are checked before the first byte is written.
        EXPECT_EQ(out_, bytes) << c.name;
    }
}

TEST_F(MenuPgcTest, DamageMessagesHaveAFrenchText) {
    Bytes bytes = IfoBuilder::Titleset().Lu({{{Cell(1, 1)}}}).Build();
    PutBe32(&bytes, 0xD0, 1000);
    // Created after the fixture's English capture, so while it lives the messages are French and
    // arrive here. No VOB cells are needed, as the table pointer is rejected first.
    LogCapture french(kFrench);
    EXPECT_EQ(PatchBytes(bytes, {}), -1);
    EXPECT_EQ(french.errors(),
              "VTS_01_0.IFO est endommagé: sa table des PGC de menu au secteur 1000 est hors du "
              "fichier\n");
}

}  // namespace
