// Building still cells: button rules, the choice of the still I-frame, the
// frame-selection handler, the output order, SCRs and audio, highlight source.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/sector_builder.h"
#include "vob/cell.h"

namespace {

// Not zero, so that an index mistaken for a sector number shows up: entry 3 is sector 103.
constexpr int kFirst = 100;  // input sector of every test cell's first entry

ScrValue Scr(std::uint32_t base, std::uint16_t ext = 0) {
    ScrValue v;
    v.m_dwBase = base;
    v.m_wExt = ext;
    return v;
}

// Undoes the EncodeScr() call in Make(), so tests can compare base and extension separately.
ScrValue ScrOf(const SectorInfo& e) {
    return DecodeScr(e.m_wScrHigh, e.m_dwScrLow);
}

// Builds an input cell's table as the reader leaves it.
class InputCell {
public:
    // The capacity bounds what Add() can append. The default covers the largest cell here, the 116
    // entries of IntroThenTenMenuVobus(). firstSector has to agree with the numbers Make() hands
    // out.
    explicit InputCell(int capacity = 200) : cell_(capacity) { cell_.facts.firstSector = kFirst; }
    CCell& cell() { return cell_; }

    // A nav pack; `buttons` is its BTN_NS; `newDefinition` marks it as the
    // cell's latest button definition.
    int Nav(std::uint8_t buttons = 0, std::uint32_t scr = 0, bool newDefinition = true) {
        SectorInfo e = Make(kKindNav, scr);
        e.m_byMark = buttons;
        int i = Add(e);
        if (buttons != 0) {
            cell_.facts.hasButtons = true;
            // The first buttons of a cell count as a definition even when newDefinition is false;
            // later ones move the index only when marked new. Ten calls of Nav(1, 0, false) leave
            // it at the first of them.
            if (newDefinition || cell_.facts.lastButtonVobu == -1) cell_.facts.lastButtonVobu = i;
        }
        return i;
    }
    // An I-frame of `packs` video packs (2 or more); returns its first entry.
    int IFrame(int packs, bool noRoom = false) {
        SectorInfo first = Make(kKindVideo);
        first.m_nVideoClass = 1;
        first.m_nIFramePart = 1;
        first.m_nIFramePacks = static_cast<std::int16_t>(packs);
        int start = Add(first);
        // With packs = 1 this loop adds nothing, which lets a test put other packs inside the
        // frame and finish it with IFramePack().
        for (int k = 1; k < packs; ++k)
            IFramePack(k == packs - 1 ? 3 : 2, noRoom);
        return start;
    }
    int IFramePack(int part, bool noRoom = false) {
        SectorInfo e = Make(kKindVideo);
        e.m_nVideoClass = 1;
        e.m_nIFramePart = part;
        // The mark is applied to a last pack only, so IFrame() can pass noRoom on for the inner
        // packs too.
        e.m_bNoRoom = part == 3 && noRoom;
        return Add(e);
    }
    int OtherVideo() {
        SectorInfo e = Make(kKindVideo);
        e.m_nVideoClass = 2;
        return Add(e);
    }
    int Audio(std::uint32_t scr = 0, std::uint8_t id = 0x80, std::uint16_t ext = 0) {
        SectorInfo e = Make(kKindAudio, scr, ext);
        e.m_bySubstream = id;
        return Add(e);
    }
    int Subpicture(std::uint8_t id, bool unitStart) {
        SectorInfo e = Make(kKindSubpicture);
        e.m_bySubstream = id;
        e.m_byMark = unitStart ? 1 : 0;
        // Counts units, not packs, with one counter per stream from 0x20 up, so the id must not be
        // below 0x20.
        if (unitStart) ++cell_.facts.spuCount[id - 0x20];
        return Add(e);
    }
    int Padding() { return Add(Make(kKindPadding)); }
    int Other() { return Add(Make(kKindOther)); }
    int Lba(int index) const { return kFirst + index; }

private:
    SectorInfo Make(int kind, std::uint32_t scr = 0, std::uint16_t ext = 0) {
        SectorInfo e;
        e.m_nKind = kind;
        // The count before the append is the index the entry will get. Sector and Lba(index)
        // therefore agree as long as Add() directly follows Make().
        e.m_nSector = kFirst + cell_.m_nSectorCount;
        // An SCR base of 0 means "not given": entry 6 then gets 50000 + 500 * 6 = 53000. A test
        // cannot ask for a base of 0 this way.
        EncodeScr(
            Scr(scr != 0 ? scr : 50000 + 500 * static_cast<std::uint32_t>(cell_.m_nSectorCount),
                ext),
            &e.m_wScrHigh, &e.m_dwScrLow);
        return e;
    }
    int Add(const SectorInfo& e) {
        int i = cell_.m_nSectorCount;
        // EXPECT does not stop the test, so after a failed append the returned index has no entry
        // behind it and later checks may fail as a consequence.
        EXPECT_EQ(cell_.Append(e), Status::kOk);
        return i;
    }
    CCell cell_;
};

// BuildStillCell with the frame choice and the audio option of the job.
StillOutcome Build(CCell& out, const CCell& in, int frameSelect, bool keepAudio) {
    // Options belong to the output cell, facts to the input cell. Further options, such as
    // minButtonSize, must be set on `out` before this call.
    out.options.frameSelect = frameSelect;
    out.options.keepAudio = keepAudio;
    return out.BuildStillCell(in);
}

// Button facts of a cell whose buttons are usable.
void UsableButtons(CCell& c) {
    // Sets sizes only. A cell gets its buttons from Nav() with a nonzero count, so a buttonless
    // cell may be passed here as well.
    c.facts.maxButtonWidth = 100;
    c.facts.maxButtonHeight = 50;
}

// Input sector numbers identify the packs, so comparing this list checks choice and order at once.
// A number can occur twice: repeats and end packs carry their nav pack's sector.
std::vector<int> Sectors(const CCell& c) {
    std::vector<int> out;
    for (int i = 0; i < c.m_nSectorCount; ++i)
        out.push_back(c.Entry(i).m_nSector);
    return out;
}

// The frame-selection handler as a test script: records its arguments and
// answers as told.
struct Handler {
    // Static because the callback is assigned without an object. SetUp() does not clear the
    // arguments, so check `calls` before reading them.
    static inline std::array<int, 7> args{};
    static inline int calls = 0;
    static inline int answer = 0;
    static inline bool echo = false;  // answer with argument 5
    // Order as the tests expect it: VOB id, cell id, lower bound, last I-frame, automatic choice,
    // number of entries, and 1 for a cell without buttons. Returning `e` accepts the automatic
    // choice.
    static int Answer(int a, int b, int c, int d, int e, int f, int g) {
        args = {a, b, c, d, e, f, g};
        ++calls;
        return echo ? e : answer;
    }
};

class StillCellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback is global: a handler left installed would change the frame choice of the
        // next test.
        FrameSelectCallback = nullptr;
        Handler::calls = 0;
        Handler::echo = false;
        Handler::answer = 0;
    }
    void TearDown() override { FrameSelectCallback = nullptr; }
    static void InstallHandler() { FrameSelectCallback = Handler::Answer; }
};

// An intro VOBU without buttons holding the largest I-frame, then ten VOBUs
// with buttons and one I-frame each. Returns the ten I-frame starts.
std::vector<int> IntroThenTenMenuVobus(InputCell& b) {
    b.Nav();
    // Larger than the ten frames that follow, so a search for the largest that began at the start
    // of the cell would pick it and fail the test.
    b.IFrame(30);
    std::vector<int> starts;
    for (int packs : {5, 9, 4, 12, 7, 3, 8, 6, 11, 10}) {
        b.Nav(1, 0, false);
        starts.push_back(b.IFrame(packs));
    }
    UsableButtons(b.cell());
    return starts;
}

TEST_F(StillCellTest, FrameSelectChoosesAmongTheIFramesFromTheFirstButtonVobu) {
    struct Case {
        int frameSelect;
        int ordinal;  // among the ten menu I-frames
    };
    // The ordinals fit percent * (count - 1) / 100 rounded down: 85 * 9 / 100 = 7.65 gives 7, and
    // 100 gives 9, the last. kFrameSelectLargest goes by size and lands on the 12-pack frame.
    const Case cases[] = {{0, 0}, {85, 7}, {100, 9}, {kFrameSelectLargest, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameSelect);
        InputCell b;
        std::vector<int> starts = IntroThenTenMenuVobus(b);
        CCell out(b.cell().m_nSectorCount);
        LogCapture log(kEnglish);
        ASSERT_EQ(Build(out, b.cell(), c.frameSelect, false), StillOutcome::kBuilt);
        int sector = b.Lba(starts[static_cast<std::size_t>(c.ordinal)]);
        // Entry 0 is the nav pack, so entry 1 is the first pack of the chosen I-frame.
        EXPECT_EQ(out.Entry(1).m_nSector, sector);
        EXPECT_EQ(log.info(),
                  "Inserting I-Frame at original LBA " + std::to_string(sector) + " \n");
    }
}

TEST_F(StillCellTest, CellWithoutButtonsTakesTheSmallestIFrameOrTheLargestAndNoAudio) {
    struct Case {
        int frameSelect;
        int ordinal;
    };
    // Of 6, 3, 9 and 4 packs the smallest is ordinal 1 and the largest ordinal 2. Without buttons
    // the percentage has no effect, so 0, 85 and 100 give the same frame.
    const Case cases[] = {{85, 1}, {0, 1}, {100, 1}, {kFrameSelectLargest, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameSelect);
        InputCell b;
        std::vector<int> starts;
        for (int packs : {6, 3, 9, 4}) {
            b.Nav();
            starts.push_back(b.IFrame(packs));
            b.Audio();
        }
        CCell out(b.cell().m_nSectorCount);
        LogCapture log;
        ASSERT_EQ(Build(out, b.cell(), c.frameSelect, true), StillOutcome::kBuilt);
        EXPECT_EQ(out.Entry(1).m_nSector, b.Lba(starts[static_cast<std::size_t>(c.ordinal)]));
        EXPECT_FALSE(out.facts.hasButtons);
        // Audio was asked for and is present in each VOBU, so here the lack of buttons overrides
        // the option.
        EXPECT_FALSE(out.m_bAudioKept);
        EXPECT_EQ(out.facts.audioStreams, 0);
        EXPECT_EQ(out.m_nHighlightSector, -1);
    }
}

TEST_F(StillCellTest, ButtonsAfterTheLastIFrameFallBackToTheWholeCell) {
    struct Case {
        int frameSelect;
        int ordinal;
    };
    // Percentage 50 of three I-frames: the second; largest: the third.
    const Case cases[] = {{50, 1}, {kFrameSelectLargest, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameSelect);
        InputCell b;
        std::vector<int> starts;
        for (int packs : {4, 5, 8}) {
            b.Nav();
            starts.push_back(b.IFrame(packs));
        }
        // No I-frame follows this first button VOBU, so the range that starts here holds nothing
        // to choose from.
        b.Nav(1);
        b.Padding();
        UsableButtons(b.cell());
        CCell out(b.cell().m_nSectorCount);
        LogCapture log;
        ASSERT_EQ(Build(out, b.cell(), c.frameSelect, false), StillOutcome::kBuilt);
        EXPECT_EQ(out.Entry(1).m_nSector, b.Lba(starts[static_cast<std::size_t>(c.ordinal)]));
    }
    // The handler's lower bound is then the cell's first sector.
    InputCell b;
    for (int packs : {4, 5, 8}) {
        b.Nav();
        b.IFrame(packs);
    }
    b.Nav(1);
    UsableButtons(b.cell());
    InstallHandler();
    Handler::echo = true;
    CCell out(b.cell().m_nSectorCount);
    LogCapture log;
    ASSERT_EQ(Build(out, b.cell(), 50, false), StillOutcome::kBuilt);
    ASSERT_EQ(Handler::calls, 1);
    // A bound at the button VOBU would be kFirst + 20, as three nav packs and 4 + 5 + 8 video
    // packs come before it.
    EXPECT_EQ(Handler::args[2], kFirst);
}

// Four VOBUs with buttons; I-frames of 5, 3, 7 and 4 packs at entries 1, 7,
// 11 and 19. FrameSelect 85 of four picks ordinal 2, entry 11.
void FourMenuVobus(InputCell& b) {
    // Each nav pack takes one entry, at 0, 6, 10 and 18, and the last frame ends at entry 22,
    // which makes 23 entries.
    for (int packs : {5, 3, 7, 4}) {
        b.Nav(1, 0, false);
        b.IFrame(packs);
    }
    b.cell().facts.vobId = 3;
    b.cell().facts.cellId = 4;
    UsableButtons(b.cell());
}

TEST_F(StillCellTest, HandlerGetsTheBoundsAndTheAutomaticChoice) {
    InputCell b;
    FourMenuVobus(b);
    InstallHandler();
    Handler::echo = true;
    CCell out(b.cell().m_nSectorCount);
    LogCapture log;
    ASSERT_EQ(Build(out, b.cell(), 85, false), StillOutcome::kBuilt);
    ASSERT_EQ(Handler::calls, 1);
    // Here 119 is the start of the last I-frame, 111 is ordinal 2 (85 * 3 / 100 = 2.55), 23 is 4
    // nav packs plus 19 video packs, and the final 0 says that the cell has buttons.
    const std::array<int, 7> want = {3, 4, kFirst, kFirst + 19, kFirst + 11, 23, 0};
    EXPECT_EQ(Handler::args, want);
    EXPECT_EQ(out.Entry(1).m_nSector, kFirst + 11) << "argument 5 unchanged keeps the choice";
}

TEST_F(StillCellTest, HandlerAnswers) {
    struct Case {
        const char* name;
        int answer;
        StillOutcome result;
        int chosen;  // input index of the still frame, -1 when none
        bool buttons;
    };
    // Sector 109 less two is 107, exactly where the frame at entry 7 starts; without that
    // tolerance the next start would be entry 11. The kill answer also lands on entry 7, being the
    // 3-pack frame, so the buttons column tells the two rows apart.
    const Case cases[] = {
        {"a sector: the first I-frame from two sectors before it", kFirst + 9, StillOutcome::kBuilt,
         7, true},
        {"a sector before the cell", 5, StillOutcome::kBuilt, 1, true},
        {"beyond the last I-frame: the last one", kFirst + 5000, StillOutcome::kBuilt, 19, true},
        {"kill: the smallest I-frame, no buttons, no audio", kFrameKill, StillOutcome::kBuilt, 7,
         false},
        {"keep animated", kFrameKeepAnimated, StillOutcome::kKeepAnimated, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputCell b;
        FourMenuVobus(b);
        // Gives the cell audio to keep or lose; without it m_bAudioKept could not be expected to
        // follow the buttons.
        b.Audio();
        InstallHandler();
        Handler::answer = c.answer;
        CCell out(b.cell().m_nSectorCount);
        LogCapture log(kFrench);
        ASSERT_EQ(Build(out, b.cell(), 85, true), c.result);
        // Nothing is built when the animation is kept, so there is no entry 1 to examine and the
        // remaining checks are skipped.
        if (c.chosen < 0) {
            EXPECT_EQ(out.m_nSectorCount, 0);
            EXPECT_EQ(log.info(), "L'animation de la cellule est préservée\n");
            continue;
        }
        EXPECT_EQ(out.Entry(1).m_nSector, b.Lba(c.chosen));
        EXPECT_EQ(out.facts.hasButtons, c.buttons);
        EXPECT_EQ(out.m_bAudioKept, c.buttons);
    }
}

TEST_F(StillCellTest, WhenTheHandlerIsAsked) {
    struct Case {
        const char* name;
        std::vector<int> iframes;
        bool buttons;
        int previewAll;
        int calls;
        int noButtonsArgument;
    };
    // The first row turns preview-all-cells on to show that having just two I-frames outweighs it.
    const Case cases[] = {
        {"two I-frames are never shown", {5, 6}, true, 1, 0, 0},
        {"three I-frames with buttons", {5, 6, 7}, true, 0, 1, 0},
        {"buttonless cell only with preview-all-cells", {5, 6, 7}, false, 0, 0, 0},
        {"buttonless cell with preview-all-cells", {5, 6, 7}, false, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputCell b;
        std::vector<int> starts;
        for (int packs : c.iframes) {
            b.Nav(c.buttons ? 1 : 0, 0, false);
            starts.push_back(b.IFrame(packs));
        }
        UsableButtons(b.cell());
        InstallHandler();
        Handler::echo = true;
        // SetUp() runs once per test and not per row. Without this reset the third row, which
        // expects no call, would still see the call of the second.
        Handler::calls = 0;
        CCell out(b.cell().m_nSectorCount);
        out.options.previewAllCells = c.previewAll;
        LogCapture log;
        ASSERT_EQ(Build(out, b.cell(), 85, false), StillOutcome::kBuilt);
        EXPECT_EQ(Handler::calls, c.calls);
        if (c.calls > 0) {
            EXPECT_EQ(Handler::args[6], c.noButtonsArgument);
            // The automatic choice offered is the percentage one (85 of three:
            // the second), not the smallest I-frame of a buttonless cell.
            EXPECT_EQ(Handler::args[4], b.Lba(starts[1]));
        }
    }
}

TEST_F(StillCellTest, TinyAndNopButtonsMakeTheCellAnIntro) {
    struct Case {
        std::uint16_t width, height;
        int forced, allNop;
        bool buttons;
        const char* message;
    };
    // The limit set below is 5, and 5 itself passes; one side under it is enough to fail. A forced
    // button keeps the buttons and turns the note into a warning, even when all commands are NOP.
    const Case cases[] = {
        {5, 40, 0, 0, true, ""},
        {4, 40, 0, 0, false, "NOTE: buttons are tiny (4x40) killing the cell.\n"},
        {40, 4, 0, 0, false, "NOTE: buttons are tiny (40x4) killing the cell.\n"},
        {4, 40, 1, 0, true, "WARNING: THIS CELL HAS TINY BUTTONS! Max Size 4x40\n"},
        {4, 40, 1, 1, true, "WARNING: THIS CELL HAS TINY BUTTONS! Max Size 4x40\n"},
        {100, 50, 0, 1, false,
         "NOTE: All buttons in this cell have NOP commands, killing the cell\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        InputCell b;
        b.Nav(1);
        b.IFrame(3);
        b.Audio();
        b.cell().facts.maxButtonWidth = c.width;
        b.cell().facts.maxButtonHeight = c.height;
        b.cell().facts.forcedButton = c.forced;
        b.cell().facts.allButtonsNop = c.allNop;
        CCell out(b.cell().m_nSectorCount);
        out.options.minButtonSize = 5;
        LogCapture log(kEnglish);
        ASSERT_EQ(Build(out, b.cell(), 85, true), StillOutcome::kBuilt);
        EXPECT_EQ(out.facts.hasButtons, c.buttons);
        EXPECT_EQ(out.m_bAudioKept, c.buttons);
        // Button messages are logged ahead of the "Inserting" line, so cutting there leaves only
        // them, or nothing when there were none.
        std::string info = log.info();
        EXPECT_EQ(info.substr(0, info.find("Inserting")), c.message);
    }
}

// A still cell that keeps no buttons and is not held plays through in a
// frame: its subpictures are left out, and the log says so.
TEST_F(StillCellTest, SubpicturesStayOnlyWhereTheStillIsHeldOrHasButtons) {
    struct Case {
        const char* name;
        std::uint16_t width;  // 4: tiny buttons, which kill the cell
        bool oneSecond;
        bool kept;
    };
    // The last two rows differ only in the one-second hold, so the hold alone accounts for the
    // subpicture being kept.
    const Case cases[] = {
        {"usable buttons", 100, false, true},
        {"tiny buttons", 4, false, false},
        {"tiny buttons held for a second", 4, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputCell b;
        b.Nav(1);
        int frame = b.IFrame(2);
        int unit = b.Subpicture(0x20, true);
        b.cell().facts.maxButtonWidth = c.width;
        b.cell().facts.maxButtonHeight = 50;
        CCell out(b.cell().m_nSectorCount + 1);
        out.options.minButtonSize = 5;
        out.options.oneSecondStill = c.oneSecond;
        LogCapture log(kEnglish);
        ASSERT_EQ(Build(out, b.cell(), 0, false), StillOutcome::kBuilt);
        // A kept subpicture goes between the first pack of the frame and the rest, giving 100,
        // 101, 103, 102.
        std::vector<int> want = {b.Lba(0), b.Lba(frame)};
        if (c.kept) want.push_back(b.Lba(unit));
        want.push_back(b.Lba(frame + 1));
        EXPECT_EQ(Sectors(out), want);
        const std::string note = "NOTE: the still cell at LBA " + std::to_string(kFirst) +
                                 " has no buttons and plays through at once, its subpictures "
                                 "are left out\n";
        // Ties the note to the removal: it must be present when the subpicture is left out and
        // absent when it is kept.
        EXPECT_EQ(log.info().find(note) != std::string::npos, !c.kept) << log.info();
    }
}

TEST_F(StillCellTest, OutputOrderAndTheFirstFourUnitsOfEachSubpictureStream) {
    InputCell b;
    int nav = b.Nav(1);
    int before = b.Subpicture(0x20, false);  // ahead of the stream's first unit
    int start = b.IFrame(1);                 // its first pack; the others follow below
    int unit1 = b.Subpicture(0x20, true);
    int inner = b.IFramePack(2);
    int other = b.Subpicture(0x21, true);
    int last = b.IFramePack(3);
    // IFrame(1) recorded a single pack. The inner and last packs were added by hand, so the count
    // has to be raised to match.
    b.cell().Entry(start).m_nIFramePacks = 3;
    b.OtherVideo();
    int unit2 = b.Subpicture(0x20, true);
    int unit2b = b.Subpicture(0x20, false);
    int unit3 = b.Subpicture(0x20, true);
    // Units are counted across the cell and not per VOBU, so unit 4 is still taken from here,
    // while this nav pack and the I-frame below stay out.
    b.Nav(1, 0, false);
    int unit4 = b.Subpicture(0x20, true);
    // Past the fourth unit the stream is cut, and a pack without a unit start goes with the unit
    // it continues. Stream 0x21 is counted separately.
    b.Subpicture(0x20, true);   // unit 5
    b.Subpicture(0x20, false);  // still unit 5
    b.Subpicture(0x20, true);   // unit 6
    b.IFrame(2);
    UsableButtons(b.cell());
    CCell out(b.cell().m_nSectorCount);
    LogCapture log(kEnglish);
    ASSERT_EQ(Build(out, b.cell(), 0, false), StillOutcome::kBuilt);
    // The nav pack, the first pack of the frame, the subpictures in input order, then the rest of
    // the frame. `inner` and `last` thus move behind packs that followed them in the input.
    std::vector<int> want;
    for (int i : {nav, start, before, unit1, other, unit2, unit2b, unit3, unit4, inner, last})
        want.push_back(b.Lba(i));
    EXPECT_EQ(Sectors(out), want);
    EXPECT_EQ(log.info(),
              "NOTE: found 6 subpicture units in stream 0x20!\n"
              "NOTE: This cell probably has animated highlights.\n"
              "They will not be animated in the processed DVD.\n"
              "Inserting I-Frame at original LBA " +
                  std::to_string(b.Lba(start)) + " \n");
}

TEST_F(StillCellTest, EndPackAfterAnIFrameWithoutRoomForTheEndCode) {
    struct Case {
        const char* name;
        bool spareEntry;  // the input has a pack the still cell leaves out
    };
    // The output is as large as the input. The extra video pack makes that 5 entries, one more
    // than the nav pack and three frame packs need; without it the table holds 4 and is full.
    const Case cases[] = {{"room for the end pack", true}, {"table full", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputCell b;
        b.Nav();
        b.IFrame(3, true);
        if (c.spareEntry) b.OtherVideo();
        CCell out(b.cell().m_nSectorCount);
        LogCapture log(kEnglish);
        ASSERT_EQ(Build(out, b.cell(), 0, false), StillOutcome::kBuilt);
        if (c.spareEntry) {
            // The added end pack has no input sector of its own and carries that of the nav pack,
            // hence kFirst again at the end.
            ASSERT_EQ(Sectors(out),
                      (std::vector<int>{kFirst, kFirst + 1, kFirst + 2, kFirst + 3, kFirst}));
            EXPECT_EQ(out.Entry(3).m_nIFramePart, 2) << "the real last pack becomes an inner pack";
            const SectorInfo& end = out.Entry(4);
            EXPECT_EQ(end.m_nKind, kKindVideo);
            EXPECT_EQ(end.m_nVideoClass, 1);
            EXPECT_EQ(end.m_nIFramePart, 3);
            EXPECT_TRUE(end.m_bNoRoom);
            // The frame now ends at the added entry. Entry 3 had to give up part 3, or the frame
            // would have two last packs.
            EXPECT_EQ(out.IFrameEnd(0), 4);
        } else {
            ASSERT_EQ(Sectors(out), (std::vector<int>{kFirst, kFirst + 1, kFirst + 2, kFirst + 3}));
            EXPECT_EQ(out.Entry(3).m_nIFramePart, 3);
            EXPECT_FALSE(out.Entry(3).m_bNoRoom) << "the writer must not lay an end pack over it";
            EXPECT_NE(
                log.info().find("NOTE: no room in the still cell for an end pack after LBA 103\n"),
                std::string::npos);
        }
    }
}

// A video pack follows the entry before it by 146 base and 86 extension units, and the extension
// carries at 300: 1438 and 258 become 1584 and 344, that is 1585 and 44. Audio keeps its own SCR
// and the next video pack counts on from it, so 1200 leads to 1346 and 86.
TEST_F(StillCellTest, NewScrsOnePackApartWithAudioPlacedByItsScr) {
    struct Case {
        const char* name;
        bool keepAudio;
        std::pair<std::uint32_t, std::uint16_t> firstAudio;
        // Audio goes in as soon as the next video pack would end after it. Following 1146 and 86,
        // that pack would run from 1292 and 172 to 1438 and 258, so audio at 1300 goes first,
        // while audio at exactly 1438 and 258 waits.
        std::vector<int> order;  // input indices
        std::vector<std::pair<std::uint32_t, std::uint16_t>> scrs;
    };
    // Input: 0 nav (SCR 1000), 1 I-frame start, 2 audio, 3 inner, 4 audio
    // (1200, before the time reached), 5 inner, 6 last, 7 audio (99999).
    const Case cases[] = {
        {"audio before the pack that would pass it",
         true,
         {1300, 0},
         {0, 1, 2, 4, 3, 5, 6, 7},
         {{1000, 0},
          {1146, 86},
          {1300, 0},
          {1200, 0},
          {1346, 86},
          {1492, 172},
          {1638, 258},
          {99999, 0}}},
        {"a pack reaching the audio's SCR exactly goes first",
         true,
         {1438, 258},
         {0, 1, 3, 2, 4, 5, 6, 7},
         {{1000, 0},
          {1146, 86},
          {1292, 172},
          {1438, 258},
          {1200, 0},
          {1346, 86},
          {1492, 172},
          {99999, 0}}},
        {"no audio",
         false,
         {1300, 0},
         {0, 1, 3, 5, 6},
         {{1000, 0}, {1146, 86}, {1292, 172}, {1438, 258}, {1585, 44}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputCell b;
        b.Nav(1, 1000);
        int start = b.IFrame(1);
        b.Audio(c.firstAudio.first, 0x80, c.firstAudio.second);
        b.IFramePack(2);
        b.Audio(1200);
        b.IFramePack(2);
        b.IFramePack(3);
        b.Audio(99999);
        // The frame consists of the pack from IFrame(1) and the three added by hand.
        b.cell().Entry(start).m_nIFramePacks = 4;
        UsableButtons(b.cell());
        CCell out(b.cell().m_nSectorCount);
        LogCapture log;
        ASSERT_EQ(Build(out, b.cell(), 0, c.keepAudio), StillOutcome::kBuilt);
        // Must stop the test on a mismatch, because the loop below indexes both expectation lists
        // by output position.
        ASSERT_EQ(out.m_nSectorCount, static_cast<int>(c.order.size()));
        for (int k = 0; k < out.m_nSectorCount; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(out.Entry(k).m_nSector, b.Lba(c.order[k]));
            ScrValue scr = ScrOf(out.Entry(k));
            EXPECT_EQ(scr.m_dwBase, c.scrs[k].first);
            EXPECT_EQ(scr.m_wExt, c.scrs[k].second);
        }
    }
}

TEST_F(StillCellTest, KeptAudioBringsTheLaterVobusEachWithARepeatOfTheStill) {
    struct Case {
        bool keepAudio;
        int tail;  // entries after the first VOBU's
    };
    const Case cases[] = {{true, 6}, {false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keepAudio);
        InputCell b;
        b.Nav(1, 1000);
        b.IFrame(2);
        int a1 = b.Audio(1000000);
        // Later VOBUs: their nav, audio and padding packs, and right after
        // each nav pack the repeat the writer makes from that nav pack.
        std::vector<int> tail, navs;
        navs.push_back(b.Nav(1, 2000000, false));
        // Entered twice because the repeat carries the sector number of the nav pack. Sectors()
        // cannot tell the two apart, so kind and class are checked at the end.
        tail.push_back(navs.back());
        tail.push_back(navs.back());
        b.OtherVideo();
        tail.push_back(b.Audio(2100000, 0x81));
        tail.push_back(b.Padding());
        b.Other();  // a DTS pack: never kept, as in the first VOBU
        // The next kept pack comes less than a pack time after this nav pack.
        navs.push_back(b.Nav(1, 3000000, false));
        tail.push_back(navs.back());
        tail.push_back(navs.back());
        // Left out of the output like the other video pack above: the later VOBUs show the still
        // again in place of their own pictures.
        b.IFrame(2);
        tail.push_back(b.Audio(3000100));
        tail.push_back(b.Padding());
        UsableButtons(b.cell());
        CCell out(b.cell().m_nSectorCount);
        LogCapture log;
        ASSERT_EQ(Build(out, b.cell(), 0, c.keepAudio), StillOutcome::kBuilt);
        std::vector<int> want = {kFirst, kFirst + 1, kFirst + 2};
        if (c.keepAudio) {
            want.push_back(b.Lba(a1));
            for (int i : tail)
                want.push_back(b.Lba(i));
        }
        ASSERT_EQ(Sectors(out), want);
        // With audio kept, each of the three nav packs opens a VOBU, and the streams are 0x80 and
        // 0x81.
        EXPECT_EQ(out.facts.vobuCount, c.keepAudio ? 3 : 1);
        EXPECT_EQ(out.facts.audioStreams, c.keepAudio ? 2 : 0);
        if (!c.keepAudio) continue;
        // Later VOBUs keep their own SCRs; a repeat follows its nav pack by a
        // pack time, or by one tick where the next pack is nearer.
        EXPECT_EQ(out.Entry(out.m_nSectorCount - 1).m_dwScrLow,
                  b.cell().Entry(b.cell().m_nSectorCount - 1).m_dwScrLow);
        // Output positions: 0 to 3 hold the first VOBU, 4 its successor's nav pack, 5 the repeat,
        // 6 and 7 audio and padding, 8 the third nav pack, 9 its repeat.
        const int repeats[] = {5, 9};
        // A full pack time after 3000000 would pass the audio at 3000100, so the second repeat
        // gets the same base with extension 1. The first has room, as its next pack is at 2100000.
        const std::uint32_t bases[] = {2000000 + kPackTimeBase, 3000000};
        const std::uint16_t exts[] = {kPackTimeExt, 1};
        for (int k = 0; k < 2; ++k) {
            const SectorInfo& r = out.Entry(repeats[k]);
            EXPECT_EQ(r.m_nKind, kKindVideo);
            EXPECT_EQ(r.m_nVideoClass, kVideoRepeat);
            EXPECT_EQ(r.m_nIFramePart, 0);
            EXPECT_EQ(ScrOf(r).m_dwBase, bases[k]);
            EXPECT_EQ(ScrOf(r).m_wExt, exts[k]);
        }
    }
}

TEST_F(StillCellTest, MpegAudioIsKeptFromTheFirstVobuOnLikeAc3AndLpcm) {
    // Whatever the audio kind, the same packs in the same order with the same
    // SCRs: the first VOBU's audio placed by its SCR, the later VOBUs' kept.
    struct Case {
        const char* name;
        std::uint8_t first, second;  // the two audio streams of the cell
    };
    const Case cases[] = {
        {"AC-3 and LPCM", 0x80, 0xA0},
        {"MPEG audio only", 0xC0, 0xC1},
        {"AC-3 and MPEG audio", 0x80, 0xC0},
        {"MPEG-2 audio stream IDs", 0xD0, 0xDF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputCell b;
        b.Nav(1, 1000);
        b.IFrame(3);
        // The second frame pack would end at 1438, after 1200, so this audio precedes it. Counting
        // on from 1200 it would end at 1492, after 1400, so the other audio pack goes first as
        // well.
        int a1 = b.Audio(1200, c.first);
        int a2 = b.Audio(1400, c.second);
        int nav2 = b.Nav(1, 0, false);
        b.OtherVideo();
        // A base of 0 selects the default of Make(); for this entry, index 8, that is 54000.
        int a3 = b.Audio(0, c.first);
        int a4 = b.Audio(0, c.second);
        UsableButtons(b.cell());
        CCell out(b.cell().m_nSectorCount);
        LogCapture log;
        ASSERT_EQ(Build(out, b.cell(), 0, true), StillOutcome::kBuilt);
        // The nav pack (SCR 1000), the I-frame's first pack (1146), the audio
        // at 1200 and 1400, the I-frame's other packs (from 1546).
        std::vector<int> want = {kFirst, kFirst + 1, b.Lba(a1), b.Lba(a2), kFirst + 2, kFirst + 3};
        for (int i : {nav2, nav2, a3, a4})  // the second: the still's repeat
            want.push_back(b.Lba(i));
        ASSERT_EQ(Sectors(out), want);
        EXPECT_EQ(ScrOf(out.Entry(2)).m_dwBase, 1200u);
        EXPECT_EQ(ScrOf(out.Entry(3)).m_dwBase, 1400u);
        EXPECT_EQ(ScrOf(out.Entry(4)).m_dwBase, 1546u);
        // Each id must be listed once although each stream has two packs in the cell.
        EXPECT_EQ(std::vector<int>(out.facts.audioStreamIds,
                                   out.facts.audioStreamIds + out.facts.audioStreams),
                  (std::vector<int>{c.first, c.second}));
    }
}

TEST_F(StillCellTest, PrivateStreamsThatCannotBeKeptAreNamedOnceForTheCell) {
    struct Case {
        const char* name;
        bool keepAudio;
        bool usableButtons;
        std::vector<std::uint8_t> other;
        std::string notes;
    };
    // The row without such a stream still contains the pack from Other() but lists no id, which
    // shows that the notes follow the cell's facts and not its entries.
    const Case cases[] = {
        {"DTS",
         true,
         true,
         {0x89},
         "NOTE: DTS audio (substream 0x89) cannot be kept, the still cell at LBA 100 leaves it "
         "out\n"},
        {"SDDS and an unknown substream",
         true,
         true,
         {0x90, 0x4F},
         "NOTE: SDDS audio (substream 0x90) cannot be kept, the still cell at LBA 100 leaves it "
         "out\n"
         "NOTE: unknown private stream 1 substream 0x4F cannot be kept, the still cell at LBA 100 "
         "leaves it out\n"},
        {"no such stream", true, true, {}, ""},
        {"audio not asked for", false, true, {0x89}, ""},
        {"an intro loses all its audio", true, false, {0x89}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputCell b;
        b.Nav(c.usableButtons ? 1 : 0);
        b.IFrame(2);
        b.Audio();
        b.Other();
        if (c.usableButtons) UsableButtons(b.cell());
        // Filled in by hand because Other() gives its entry no substream number and leaves the
        // facts alone.
        for (std::uint8_t id : c.other)
            b.cell().facts.otherPrivateIds[b.cell().facts.otherPrivateStreams++] = id;
        CCell out(b.cell().m_nSectorCount);
        LogCapture log(kEnglish);
        ASSERT_EQ(Build(out, b.cell(), 0, c.keepAudio), StillOutcome::kBuilt);
        std::string info = log.info();
        EXPECT_EQ(info.substr(0, info.find("Inserting")), c.notes);
    }
}

TEST_F(StillCellTest, HighlightSourceIsTheLastNewButtonDefinition) {
    struct Case {
        const char* name;
        std::uint8_t firstButtons;
        bool secondIsNew;
        int source;  // input index, -1 none
        std::string note;
    };
    // The second nav pack is entry 3, after the first one and two frame packs. When its buttons
    // are not a new definition, entry 0 remains the source.
    const Case cases[] = {
        {"no buttons", 0, false, -1, ""},
        {"one definition", 1, false, 0, ""},
        {"changed mid-cell", 1, true, 3, "NOTE: Button definition changed mid-cell at LBA 103\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputCell b;
        b.Nav(c.firstButtons);
        b.IFrame(2);
        b.Nav(c.firstButtons, 0, c.secondIsNew);
        b.IFrame(2);
        UsableButtons(b.cell());
        CCell out(b.cell().m_nSectorCount);
        LogCapture log(kEnglish);
        ASSERT_EQ(Build(out, b.cell(), 0, false), StillOutcome::kBuilt);
        EXPECT_EQ(out.m_nHighlightSector, c.source < 0 ? -1 : b.Lba(c.source));
        std::string info = log.info();
        // The "Inserting" line ends in a space and a newline. Skipping past that leaves the note,
        // which is logged after the frame line, unlike the button size messages.
        EXPECT_EQ(info.substr(info.find(" \n") + 2), c.note);
    }
}

TEST_F(StillCellTest, CellWithoutIFrameFailsWithAnEmptyTable) {
    struct Case {
        int frameSelect;
        std::string error;
    };
    // The percentage row reports the ordinal it looked for, 0; the search by size has no ordinal
    // and names the first sector of the cell.
    const Case cases[] = {
        {85, "Couldn't find IFrame 0 \n"},
        {kFrameSelectLargest, "Couldn't find any IFrame in the cell at LBA 100 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameSelect);
        InputCell b;
        b.Nav(1);
        b.OtherVideo();
        b.Padding();
        UsableButtons(b.cell());
        CCell out(b.cell().m_nSectorCount);
        LogCapture log(kEnglish);
        EXPECT_EQ(Build(out, b.cell(), c.frameSelect, false), StillOutcome::kNoFrame);
        // The nav pack must not stay behind in the table when no frame is found.
        EXPECT_EQ(out.m_nSectorCount, 0);
        EXPECT_EQ(log.errors(), c.error);
    }
}

TEST_F(StillCellTest, CellNotStartingWithANavPackStaysAnimated) {
    // As read from a file whose first packs come before its first nav pack.
    std::vector<Sector> sectors = {
        MakePaddingPack(0),
        MakeNavPack({.firstRefEa = 3}),
        MakeVideoPack({.payload = Concat({SequenceHeader(720, 576), PictureHeader(1)})}),
        MakeVideoPack({}),
        MakeVideoPack({.payload = PictureHeader(2)}),
    };
    // This cell comes from a temporary file through the reader instead of InputCell, so its table
    // and facts are those ReadCell() produces.
    TempVob vob(sectors);
    CCell in(vob.file());
    VobReader reader(vob.file());
    LogCapture log(kEnglish);
    ASSERT_EQ(in.ReadCell(reader, nullptr), Status::kOk);
    // Proves that the cell does have an I-frame, so the refusal below is due to the padding pack
    // in front and not to a missing frame.
    ASSERT_EQ(in.CountIFrames(0, in.m_nSectorCount), 1);
    CCell out(in.m_nSectorCount);
    EXPECT_EQ(Build(out, in, 85, false), StillOutcome::kKeepAnimated);
    EXPECT_EQ(out.m_nSectorCount, 0);
    EXPECT_NE(log.info().find(
                  "NOTE: the cell at LBA 0 does not start with a nav pack, keeping it animated.\n"),
              std::string::npos);
}

}  // namespace
