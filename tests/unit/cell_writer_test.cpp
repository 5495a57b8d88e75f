// The still-cell writer on in-memory menu VOBs: output cells are built with
// Append, written with WriteCell and read back sector by sector.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/log_capture.h"
#include "support/sector_builder.h"
#include "vob/cell.h"

namespace {

// Builds small VOBs in temporary files, writes output cells over them with CCell::WriteCell and
// compares the resulting sectors byte by byte. A test fills a cell's table with Append, each entry
// naming an input sector and the role it plays, sets the cell's options and flags, and then calls
// Write, which returns the status and the whole output. Later tests call CloseGop and
// PutSequenceEnd directly on one pack, and drive VobWriter without a cell to check its blocks,
// background writes and syncs. Since the writer holds sectors back in a block, a test must flush
// or finish it before reading the file.
SectorInfo NavEntry(int sector, std::uint8_t buttons = 0) {
    SectorInfo e;
    e.m_nSector = sector;
    e.m_nKind = kKindNav;
    e.m_byMark = buttons;
    return e;
}

// Part 1 marks the I-frame's first pack, 2 a middle one and 3 its last, the one that a rebuilt nav
// pack's first reference points at. The pack count goes with part 1 alone and is fixed at 3,
// whatever number of packs a test really appends.
SectorInfo VideoEntry(int sector, int part, bool noRoom = false) {
    SectorInfo e;
    e.m_nSector = sector;
    e.m_nKind = kKindVideo;
    e.m_nVideoClass = 1;
    e.m_nIFramePart = part;
    e.m_nIFramePacks = part == 1 ? 3 : 0;
    e.m_bNoRoom = noRoom;
    return e;
}

SectorInfo AudioEntry(int sector, std::uint8_t id = 0x80) {
    SectorInfo e;
    e.m_nSector = sector;
    e.m_nKind = kKindAudio;
    e.m_bySubstream = id;
    return e;
}

// m_byMark has a different meaning for each kind: here it flags the pack where a subpicture unit
// starts, while in a nav entry it carries the number of buttons.
SectorInfo SubpictureEntry(int sector, std::uint8_t id, bool unitStart) {
    SectorInfo e;
    e.m_nSector = sector;
    e.m_nKind = kKindSubpicture;
    e.m_bySubstream = id;
    e.m_byMark = unitStart ? 1 : 0;
    return e;
}

// Stores the SCR in its encoded form, split into a 16-bit high and a 32-bit low part as it stands
// in a pack header. Just the base is set; the rest of the value keeps its default.
void StampEntry(SectorInfo& e, std::uint32_t base) {
    ScrValue v;
    v.m_dwBase = base;
    EncodeScr(v, &e.m_wScrHigh, &e.m_dwScrLow);
}

// Reads the same 16 + 32 bit split that StampEntry fills, so a stamped base can be compared
// directly with the one found in a written pack.
std::uint32_t ScrBaseOf(const Sector& s) {
    return DecodeScr(ReadBe16(s, kPackScrHigh), ReadBe32(s, kPackScrLow)).m_dwBase;
}

// A time stamp takes five bytes, so pos must leave at least five bytes before the end of the
// sector.
std::uint32_t PtsAt(const Sector& s, std::size_t pos) {
    return DecodePts(ByteSpan(&s[pos], 5));
}

// Writes `cell` from `input` into an output that already holds `lead` sectors.
struct WriteResult {
    // 0 when both the cell and the final flush succeeded, -1 when either failed.
    int result = 0;
    std::vector<Sector> out;
};

// The lead sectors are padding packs that shift the output, so that a sector's number in the file
// differs from its index in the cell. With lead 2, the cell's entry 0 is expected at sector 2.
WriteResult WriteWith(CCell& cell, const std::vector<Sector>& input, int rebuilt, int lead,
                      TvStandard standard) {
    TempVob in(input);
    TempVob out(std::vector<Sector>(static_cast<std::size_t>(lead), MakePaddingPack(0)));
    // Moves past the lead sectors, so that the cell's sectors follow them instead of landing on
    // top of them.
    fseeko(out.file(), 0, SEEK_END);
    WriteResult r;
    {
        VobReader reader(in.file());
        VobWriter writer(out.file(), "out.VOB");
        Status written = cell.WriteCell(reader, writer, rebuilt != 0, standard);
        // WriteCell can return kOk while its sectors still wait in the writer's block. The flush
        // brings them to the file before ReadAll, and a write error may first show here, so its
        // status counts as well.
        Status flushed = writer.Flush();
        r.result = written == Status::kOk && flushed == Status::kOk ? 0 : -1;
    }
    r.out = out.ReadAll();
    return r;
}

// Gives the offsets at which two sectors differ. Tests compare this set with the bytes a step may
// change, which also catches a stray write elsewhere in the pack.
std::set<std::size_t> Differences(const Sector& a, const Sector& b) {
    std::set<std::size_t> diff;
    for (std::size_t k = 0; k < kSectorSize; ++k)
        if (a[k] != b[k]) diff.insert(k);
    return diff;
}

class CellWriterTest : public ::testing::Test {
protected:
    // Writes with the job's video standard standard_.
    WriteResult Write(CCell& cell, const std::vector<Sector>& input, int rebuilt, int lead = 0) {
        return WriteWith(cell, input, rebuilt, lead, standard_);
    }
    // Must be set before Write is called. A rebuilt cell written with kUnknown counts a PAL frame
    // for its end time and logs a warning, so rebuild tests that care about times choose a
    // standard first.
    TvStandard standard_ = TvStandard::kUnknown;
    LogCapture quiet_;  // messages a test does not look at stay off the console
};

// --- copy mode ---------------------------------------------------------------

TEST_F(CellWriterTest, CopyModeChangesOnlyTheNavPacksOwnSectorNumbers) {
    Sector nav = MakeNavPack({.sPtm = 100, .ePtm = 900, .vobuEa = 2});
    // None of the bytes DE AD BE EF occurs in the small numbers written over them, so all four
    // bytes of each field are sure to show up as changed.
    WriteBe32(nav, kPciNvPckLbn, 0xDEADBEEF);
    WriteBe32(nav, kDsiNvPckLbn, 0xDEADBEEF);
    std::vector<Sector> input = {nav, MakeVideoPack({.pts = 5}), MakePrivate1Pack({}, 0x80), nav,
                                 MakeVideoPack({})};
    CCell cell(16);
    const int kinds[] = {kKindNav, kKindVideo, kKindAudio, kKindNav, kKindVideo};
    for (int k = 0; k < 5; ++k) {
        // Sector and kind are filled in by hand and the other fields keep their defaults: copying
        // needs neither I-frame parts nor marks.
        SectorInfo e;
        e.m_nSector = k;
        e.m_nKind = kinds[k];
        EXPECT_EQ(cell.Append(e), Status::kOk);
    }
    // With three lead sectors the nav packs, entries 0 and 3, land at sectors 3 and 6, and these
    // are the numbers they must carry.
    WriteResult r = Write(cell, input, 0, 3);
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.out.size(), 8u);
    EXPECT_EQ(cell.facts.firstSector, 3);
    // The offsets of the two four-byte sector numbers, one in the PCI and one in the DSI, written
    // out as plain numbers so that a wrong constant would not go unnoticed.
    const std::set<std::size_t> lbnBytes = {45, 46, 47, 48, 1035, 1036, 1037, 1038};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const Sector& o = r.out[static_cast<std::size_t>(3 + k)];
        std::set<std::size_t> diff = Differences(o, input[static_cast<std::size_t>(k)]);
        if (kinds[k] == kKindNav) {
            EXPECT_EQ(diff, lbnBytes);
            EXPECT_EQ(ReadBe32(o, kPciNvPckLbn), 3u + k);
            EXPECT_EQ(ReadBe32(o, kDsiNvPckLbn), 3u + k);
        } else {
            EXPECT_TRUE(diff.empty());
        }
    }
}

TEST_F(CellWriterTest, EmptyTableWritesNothing) {
    LogCapture log;
    CCell cell(4);
    // A value that no write would produce here: with two lead sectors a written cell would start
    // at 2. It must survive, as an empty table has no first sector to record.
    cell.facts.firstSector = 77;
    WriteResult r = Write(cell, {MakeNavPack({})}, 1, 2);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.out.size(), 2u);
    EXPECT_EQ(cell.facts.firstSector, 77);
    EXPECT_EQ(log.all(), "");
}

TEST_F(CellWriterTest, ReadFailureStopsWithBothMessages) {
    LogCapture log;
    CCell cell(4);
    EXPECT_EQ(cell.Append(NavEntry(0)), Status::kOk);
    EXPECT_EQ(cell.Append(VideoEntry(99, 1)), Status::kOk);  // past the end of the input
    WriteResult r = Write(cell, {MakeNavPack({})}, 0);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.out.size(), 0u);  // the block that cannot be read whole is not written
    // Two messages are expected in this order, the reader's with the failing sector and then the
    // cell's own. The blank before the first line break belongs to the expected text.
    EXPECT_EQ(log.errors(), "Couldn't read sector 99, exiting \nRead failed, exiting\n");
    // The raw log holds each message in both languages, so entry 1 is the French form of the first
    // error.
    EXPECT_EQ(log.raw()[1].first, "Impossible de lire le secteur 99, annulation\n");
}

TEST_F(CellWriterTest, WriteFailureNamesTheOutputFileInEachMode) {
    for (int rebuilt : {0, 1}) {
        SCOPED_TRACE(rebuilt);
        LogCapture log;
        TempVob in({MakeNavPack({})});
        TempVob lead(std::vector<Sector>(2, MakePaddingPack(0)));
        // Opened for reading, so that the file can be positioned and measured while any write to
        // it fails.
        std::FILE* readOnly = std::fopen(lead.path().c_str(), "rb");
        ASSERT_NE(readOnly, nullptr);
        fseeko(readOnly, 0, SEEK_END);
        CCell cell(4);
        EXPECT_EQ(cell.Append(NavEntry(0)), Status::kOk);
        {
            VobReader reader(in.file());
            VobWriter writer(readOnly, "VTS_01_0.VOB");
            EXPECT_EQ(writer.Sector(), 2);
            // The sector waits in the writer's block; the write to the file fails.
            EXPECT_EQ(cell.WriteCell(reader, writer, rebuilt != 0, TvStandard::kNtsc), Status::kOk);
            EXPECT_EQ(cell.facts.firstSector, 2);
            // The first point at which the sector really goes to the file, and so the first at
            // which the failure can be told.
            EXPECT_EQ(writer.Flush(), Status::kFailed);
            EXPECT_EQ(writer.Write(ByteSpan(MakeNavPack({}))), Status::kFailed)
                << "nothing more is written after a failure";
        }
        std::fclose(readOnly);
        const std::string errors = log.errors();
        // rfind with position 0 tests for a prefix. The text after the colon comes from the
        // system, so it is not compared.
        EXPECT_EQ(errors.rfind("Couldn't write VTS_01_0.VOB: ", 0), 0u) << errors;
        // The writer has by now failed a flush and refused a write, and has also been destroyed,
        // yet one line is expected: later calls return the failure without logging it again.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << "reported once";
        bool french = false;
        for (const auto& [text, language] : log.raw())
            french |= text.rfind("Impossible d'écrire VTS_01_0.VOB", 0) == 0 && language == kFrench;
        EXPECT_TRUE(french);
    }
}

// --- rebuilt nav packs --------------------------------------------------------

// Input: three VOBUs with audio; the still I-frame is sectors 2, 4, 5.
std::vector<Sector> ThreeVobuInput() {
    // The nav pack is filled with junk in the fields that a rebuild must set or clear. If one were
    // left alone, its old value would show in the output instead of a zero or an empty pointer.
    Sector nav = MakeNavPack({.sPtm = 1000, .ePtm = 40000});
    for (std::size_t k = 0; k < kDsiSearchWords; ++k)
        WriteBe32(nav, kDsiFwdiFirst + 4 * k, 0x11111111);
    WriteBe32(nav, kDsiVobu2ndRefEa, 7);
    WriteBe32(nav, kDsiVobu3rdRefEa, 9);
    WriteBe32(nav, kDsiVobVSPtm, 0x12345678);
    WriteBe32(nav, kDsiVobVEPtm, 0x23456789);
    // Offset 6 is the fourth two-byte audio entry. Just the first one is used afterwards, so this
    // checks that the unused ones are cleared too.
    WriteBe16(nav, kDsiASynca + 6, 0x4444);
    Sector audio = MakePrivate1Pack({.pts = 1000}, 0x80);
    return {nav,
            audio,
            MakeVideoPack({.pts = 4000, .dts = 1000}),
            MakePrivate1Pack({}, 0x20),
            MakeVideoPack({}),
            MakeVideoPack({}),
            nav,
            audio,
            nav,
            audio};
}

TEST_F(CellWriterTest, RebuiltNavPacksWithAudioPointAtTheirNeighbours) {
    standard_ = TvStandard::kNtsc;
    CCell cell(16);
    cell.m_bAudioKept = true;
    cell.options.fixSubpictures = false;
    // The output order differs from the input: sector 1, the audio, comes fourth. Its distance
    // from the nav pack must therefore be 3, counted in the output, and not the 1 it was in the
    // input.
    for (const SectorInfo& e : {NavEntry(0), VideoEntry(2, 1), SubpictureEntry(3, 0x20, false),
                                AudioEntry(1), VideoEntry(4, 2), VideoEntry(5, 3), NavEntry(6),
                                AudioEntry(7), NavEntry(8), AudioEntry(9)})
        EXPECT_EQ(cell.Append(e), Status::kOk);
    WriteResult r = Write(cell, ThreeVobuInput(), 1, 2);
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.out.size(), 12u);

    // Distances are in output sectors from the nav pack itself. A search word is 0x80000000 plus
    // the distance to the neighbouring nav pack, or 0x3FFFFFFF where there is none.
    struct NavExpect {
        int index, vobuEa, firstRef;
        std::uint32_t fwd, back;
        int asynca;
    };
    // The nav packs stand at 0, 6 and 8. The first has its last sector at 5, its I-frame end at 5
    // and the next nav pack 6 ahead; the second looks 2 ahead and 6 back. The last has nothing
    // ahead, and neither of the later two has an I-frame, so their first reference is 0.
    const NavExpect navs[] = {{0, 5, 5, 0x80000006, 0x3FFFFFFF, 3},
                              {6, 1, 0, 0x80000002, 0x80000006, 1},
                              {8, 1, 0, 0x3FFFFFFF, 0x80000002, 1}};
    for (const NavExpect& n : navs) {
        SCOPED_TRACE(n.index);
        const Sector& o = r.out[static_cast<std::size_t>(2 + n.index)];
        EXPECT_EQ(ReadBe32(o, kPciNvPckLbn), 2u + n.index);
        EXPECT_EQ(ReadBe32(o, kDsiNvPckLbn), 2u + n.index);
        EXPECT_EQ(ReadBe32(o, kDsiVobuEa), static_cast<std::uint32_t>(n.vobuEa));
        EXPECT_EQ(ReadBe32(o, kDsiVobu1stRefEa), static_cast<std::uint32_t>(n.firstRef));
        EXPECT_EQ(ReadBe32(o, kDsiVobu2ndRefEa), 0u);
        EXPECT_EQ(ReadBe32(o, kDsiVobu3rdRefEa), 0u);
        EXPECT_EQ(ReadBe32(o, kDsiNxtVideo), 0xBFFFFFFFu);
        EXPECT_EQ(ReadBe32(o, kDsiPrevVideo), 0xBFFFFFFFu);
        EXPECT_EQ(ReadBe32(o, kDsiFwdi1), n.fwd);
        EXPECT_EQ(ReadBe32(o, kDsiFwdiNext), n.fwd);
        EXPECT_EQ(ReadBe32(o, kDsiBwdiPrev), n.back);
        EXPECT_EQ(ReadBe32(o, kDsiBwdi1), n.back);
        // The words from kDsiFwdi1 to kDsiBwdi1 are skipped because the near neighbours are
        // checked above. The ones further out must be empty even where the input had junk.
        for (std::size_t k = 0; k < kDsiSearchWords; ++k) {
            std::size_t pos = kDsiFwdiFirst + 4 * k;
            if (pos < kDsiFwdi1 || pos > kDsiBwdi1) {
                EXPECT_EQ(ReadBe32(o, pos), 0x3FFFFFFFu) << pos;
            }
        }
        EXPECT_EQ(ReadBe16(o, kDsiASynca), n.asynca);
        for (std::size_t k = 1; k < kDsiASyncaCount; ++k)
            EXPECT_EQ(ReadBe16(o, kDsiASynca + 2 * k), 0);
        // With audio the VOB's video times are left alone.
        EXPECT_EQ(ReadBe32(o, kDsiVobVSPtm), 0x12345678u);
        EXPECT_EQ(ReadBe32(o, kDsiVobVEPtm), 0x23456789u);
    }
}

TEST_F(CellWriterTest, RebuiltNavPackWithoutAudioHasNoSearchPointers) {
    standard_ = TvStandard::kPal;
    // m_bAudioKept stays unset and no audio entry is appended. The second nav pack is then entry
    // 4, yet neither pack may point at the other.
    CCell cell(8);
    cell.options.fixSubpictures = false;
    for (const SectorInfo& e :
         {NavEntry(0), VideoEntry(2, 1), VideoEntry(4, 2), VideoEntry(5, 3), NavEntry(6)})
        EXPECT_EQ(cell.Append(e), Status::kOk);
    WriteResult r = Write(cell, ThreeVobuInput(), 1);
    ASSERT_EQ(r.result, 0);
    for (std::size_t n : {0u, 4u}) {
        SCOPED_TRACE(n);
        const Sector& o = r.out[n];
        for (std::size_t k = 0; k < kDsiSearchWords; ++k)
            EXPECT_EQ(ReadBe32(o, kDsiFwdiFirst + 4 * k), 0x3FFFFFFFu) << k;
        // Compared within the same output pack: without audio the VOB's video times take the
        // values of this VOBU's own start and end, replacing the 0x12345678 and 0x23456789 of the
        // input.
        EXPECT_EQ(ReadBe32(o, kDsiVobVSPtm), ReadBe32(o, kPciVobuSPtm));
        EXPECT_EQ(ReadBe32(o, kDsiVobVEPtm), ReadBe32(o, kPciVobuEPtm));
        EXPECT_EQ(ReadBe16(o, kDsiASynca), 0);
    }
    EXPECT_EQ(ReadBe32(r.out[4], kDsiVobuEa), 0u);  // last sector of its VOBU is itself
}

TEST_F(CellWriterTest, FirstNavPackEndsItsSequenceOneFrameAfterTheStill) {
    // Two end times are tracked: seEnd, where the video sequence ends, and end, where the VOBU
    // ends. The first is one frame after the start in each case; the second follows it unless
    // buttons or a second VOBU need the longer time.
    struct Case {
        const char* name;
        TvStandard standard;
        bool buttons;
        bool secondVobu;
        std::uint32_t seEnd, end;
        bool warning;
    };
    // The start and end times of the input's nav packs. One NTSC frame after 1000 is 4003, one PAL
    // frame after it 4600.
    const std::uint32_t s = 1000, kept = 40000;
    // An unknown standard is counted here with the PAL frame of 3600 ticks and a warning, whereas
    // CellTime::FromTicks counts it as NTSC. The two rules must not be merged without changing one
    // of these tests.
    const Case cases[] = {
        {"ntsc", TvStandard::kNtsc, false, false, s + 3003, s + 3003, false},
        {"pal", TvStandard::kPal, false, false, s + 3600, s + 3600, false},
        {"unknown", TvStandard::kUnknown, false, false, s + 3600, s + 3600, true},
        {"buttons keep the end", TvStandard::kNtsc, true, false, s + 3003, kept, false},
        {"second vobu keeps the end", TvStandard::kNtsc, false, true, s + 3003, kept, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        standard_ = c.standard;
        CCell cell(8);
        cell.options.fixSubpictures = false;
        cell.facts.hasButtons = c.buttons;
        EXPECT_EQ(cell.Append(NavEntry(0, c.buttons ? 2 : 0)), Status::kOk);
        EXPECT_EQ(cell.Append(VideoEntry(2, 1)), Status::kOk);
        EXPECT_EQ(cell.Append(VideoEntry(5, 3)), Status::kOk);
        if (c.secondVobu) {
            EXPECT_EQ(cell.Append(NavEntry(6)), Status::kOk);
        }
        WriteResult r = Write(cell, ThreeVobuInput(), 1);
        ASSERT_EQ(r.result, 0);
        const Sector& o = r.out[0];
        EXPECT_EQ(ReadBe32(o, kPciVobuSPtm), s);
        EXPECT_EQ(ReadBe32(o, kPciVobuSeEPtm), c.seEnd);
        EXPECT_EQ(ReadBe32(o, kPciVobuEPtm), c.end);
        const std::string warning =
            "WARNING: Unknown video format while adjusting End of Presentation Time\n";
        // Compares presence with expectation both ways, so a warning for a known standard fails
        // the test as well.
        EXPECT_EQ(log.info().find(warning) != std::string::npos, c.warning);
        if (c.buttons) {
            // No highlight sector is set for this cell, and the highlight is expected to start
            // with the VOBU at 1000, not at the picture's PTS of 4000. Its end is 0xFFFFFFFF, so
            // the buttons do not run out with the one-frame picture.
            EXPECT_EQ(ReadBe32(o, kHliSPtm), s);
            EXPECT_EQ(ReadBe32(o, kHliEPtm), 0xFFFFFFFFu);
            EXPECT_EQ(ReadBe32(o, kBtnSlEPtm), 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(ReadBe32(o, kHliEPtm), 0u);
        }
    }
}

TEST_F(CellWriterTest, FirstNavPackWithoutIFrameEndGivesANote) {
    standard_ = TvStandard::kNtsc;
    LogCapture log;
    CCell cell(4);
    EXPECT_EQ(cell.Append(NavEntry(6)), Status::kOk);
    EXPECT_EQ(cell.Append(AudioEntry(7)), Status::kOk);
    // The old reference of 12 would point outside this two-sector cell, so it must become 0 when
    // the table has no entry with part 3.
    Sector nav = MakeNavPack({.firstRefEa = 12});
    WriteResult r =
        Write(cell,
              {MakePaddingPack(0), MakePaddingPack(0), MakePaddingPack(0), MakePaddingPack(0),
               MakePaddingPack(0), MakePaddingPack(0), nav, MakePrivate1Pack({}, 0x80)},
              1);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(ReadBe32(r.out[0], kDsiVobu1stRefEa), 0u);
    // The note names the sector in the input, 6, although the nav pack is sector 0 of the output;
    // the padding packs in front keep the two numbers apart.
    EXPECT_NE(log.info().find("NOTE: Can't find end of I-frame at input LBA 6\n"),
              std::string::npos);
}

// --- SCRs -------------------------------------------------------------------

TEST_F(CellWriterTest, OnlyRebuiltVideoAndSubpicturePacksTakeTheirStampedScr) {
    // Each pack starts with an SCR of its own, 50 to 90, and each entry is stamped 1000 to 1004,
    // so the result shows which of the two was used.
    std::vector<Sector> input = {MakeNavPack({.scr = 50}), MakeVideoPack({.scr = 60, .pts = 9}),
                                 MakePrivate1Pack({.scr = 70}, 0x20),
                                 MakePrivate1Pack({.scr = 80}, 0x80), MakeVideoPack({.scr = 90})};
    for (bool rebuilt : {true, false}) {
        SCOPED_TRACE(rebuilt);
        CCell cell(8);
        // WriteCell is told to rebuild in both rounds; it is this flag on the cell that decides
        // whether the stamps are used. With it unset, even video and subpicture packs keep the SCR
        // they had.
        cell.m_bRebuilt = rebuilt;
        cell.options.fixSubpictures = false;
        // The last video pack has no room for a sequence end, which keeps that step out of a test
        // about SCRs.
        std::vector<SectorInfo> entries = {NavEntry(0), VideoEntry(1, 1),
                                           SubpictureEntry(2, 0x20, false), AudioEntry(3),
                                           VideoEntry(4, 3, true)};
        for (std::size_t k = 0; k < entries.size(); ++k) {
            StampEntry(entries[k], 1000 + static_cast<std::uint32_t>(k));
            EXPECT_EQ(cell.Append(entries[k]), Status::kOk);
        }
        WriteResult r = Write(cell, input, 1);
        ASSERT_EQ(r.result, 0);
        const std::uint32_t own[] = {50, 60, 70, 80, 90};
        // The nav pack and the audio pack keep 50 and 80 even in a rebuilt cell; the other three
        // are expected to carry 1001, 1002 and 1004.
        const bool stamped[] = {false, true, true, false, true};
        for (std::size_t k = 0; k < entries.size(); ++k)
            EXPECT_EQ(ScrBaseOf(r.out[k]), rebuilt && stamped[k] ? 1000 + k : own[k]) << k;
    }
}

// --- CloseGop ----------------------------------------------------------------

TEST(CloseGop, ClosesTheGopAndRestartsTheTemporalReference) {
    // The expected results also steer the checks: gopFlags 0 means that the payload has no GOP
    // header, and a temporalReference of -1 that it has no picture header to read.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> payload;
        std::uint8_t gopFlags;  // expected last byte of the GOP word (at payload + 7)
        int temporalReference;  // expected, read after the picture code; -1 none
        const char* error;
    };
    const std::vector<std::uint8_t> seq = SequenceHeader(720, 480);
    // 0x40 is the closed-GOP bit with the broken-link bit beside it cleared. Without a GOP header
    // the picture must keep its reference 5: a restart at 0 belongs to a GOP that was closed.
    const Case cases[] = {
        {"open gop with broken link", Concat({seq, GopHeader(false), PictureHeader(1, 5)}), 0x40, 0,
         ""},
        {"no gop", Concat({seq, PictureHeader(1, 5)}), 0, 5,
         "WARNING: Didn't find GOP start code, can't set Closed GOP flag\n"},
        {"no picture", Concat({seq, GopHeader(false)}), 0x40, -1,
         "WARNING: Didn't find picture start code, can't adjust the temporal sequence number\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Sector in = MakeVideoPack({.pts = 1, .dts = 2, .payload = c.payload});
        Sector out = in;
        CCell::CloseGop(out);
        EXPECT_EQ(log.errors(), c.error);
        // The payload starts after 23 bytes of pack and packet header and the 10 bytes of PTS and
        // DTS, and the GOP header follows the sequence header.
        std::size_t gop = 23 + 10 + seq.size();
        std::set<std::size_t> changed;
        if (c.gopFlags != 0) {
            EXPECT_EQ(out[gop + 7], c.gopFlags);
            changed.insert(gop + 7);
        }
        // A GOP header is eight bytes long, a start code and one word, so the picture header
        // begins right behind it, or in its place when there is none.
        std::size_t pic = c.gopFlags != 0 ? gop + 8 : gop;
        if (c.temporalReference >= 0) {
            EXPECT_EQ(ReadBe32(out, pic), 0x00000100u);
            // The temporal reference is ten bits: the eight of the first byte and the top two of
            // the next. The 5 of the input is stored as 1 and 01, so setting it to 0 changes both
            // bytes.
            EXPECT_EQ(out[pic + 4] << 2 | out[pic + 5] >> 6, c.temporalReference);
            EXPECT_EQ(out[pic + 5] >> 3 & 7, 1) << "picture coding type kept";
            if (c.temporalReference != 5) changed.insert({pic + 4, pic + 5});
        }
        // The set has to match exactly: one flag byte and two picture bytes at most, with stamps
        // and sequence header untouched.
        EXPECT_EQ(Differences(in, out), changed);
    }
}

// --- PutSequenceEnd ----------------------------------------------------------

TEST(PutSequenceEnd, EndsTheVideoWhereTheNextCodeStands) {
    // Next picture at 1500: end code, then a padding packet to the end.
    Sector s = MakeVideoPack({});
    // A picture start code stands for the point where the I-frame's data ends; the sequence end is
    // written over it.
    WriteBe32(s, 1500, 0x00000100);
    Sector before = s;
    CCell::PutSequenceEnd(s);
    EXPECT_EQ(ReadBe32(s, 1500), 0x000001B7u);
    EXPECT_EQ(ReadBe32(s, 1504), 0x000001BEu);
    // The padding header takes 1504 to 1509, which leaves 2048 - 1510 = 538 bytes of filling.
    EXPECT_EQ(ReadBe16(s, 1508), 538);
    for (std::size_t k = 1510; k < kSectorSize; ++k)
        ASSERT_EQ(s[k], 0xFF) << k;
    // The packet length counts from byte 20 and now stops after the end code: 1504 - 20 = 1484.
    // Were it left at the old value, the padding packet would be read as picture data.
    EXPECT_EQ(ReadBe16(s, kPesLength), 1484);
    for (std::size_t k : Differences(before, s))
        EXPECT_TRUE(k == 18 || k == 19 || k >= 1500) << k;

    // At 2040 there is no room for a padding header: zeros follow the end code.
    Sector t = MakeVideoPack({});
    // The end code takes 2040 to 2043 and leaves four bytes, fewer than the six a padding header
    // needs. The zeros then stay inside the video packet, whose length is 2044 - 20 = 2024 and
    // runs to the end of the sector.
    WriteBe32(t, 2040, 0x00000100);
    before = t;
    CCell::PutSequenceEnd(t);
    EXPECT_EQ(ReadBe32(t, 2040), 0x000001B7u);
    EXPECT_EQ(ReadBe32(t, 2044), 0u);
    EXPECT_EQ(ReadBe16(t, kPesLength), 2024);
    for (std::size_t k : Differences(before, t))
        EXPECT_TRUE(k == 18 || k == 19 || k >= 2040) << k;
}

TEST(PutSequenceEnd, LeavesThePackWhenTheEndIsThereOrCannotBeFound) {
    // In each case the pack must come back unchanged; what differs is whether this is reported. An
    // end code that is already present is silent, while a missing end is an error.
    struct Case {
        const char* name;
        std::size_t codeAt;  // 0: none
        std::uint32_t code;
        const char* error;
    };
    const Case cases[] = {
        {"end code already there", 900, 0x000001B7, ""},
        {"nothing found", 0, 0,
         "\tFATAL ERROR! Didn't find end of I-frame! Can't put "
         "end_of_sequence or padding pack!\n"},
        {"code inside the header is not looked at", 23, 0x00000100,
         "\tFATAL ERROR! Didn't find end of I-frame! Can't put end_of_sequence or padding pack!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Sector s = MakeVideoPack({.pts = 3});
        // In the last case the code is written over the PTS field at 23, so it lies in the packet
        // header. The search has to begin at the payload, or stamp bytes could pass for a start
        // code.
        if (c.codeAt != 0) WriteBe32(s, c.codeAt, c.code);
        Sector before = s;
        CCell::PutSequenceEnd(s);
        EXPECT_EQ(s, before);
        EXPECT_EQ(log.errors(), c.error);
    }
}

TEST_F(CellWriterTest, RebuiltLastPackOfTheIFrameGetsTheSequenceEnd) {
    standard_ = TvStandard::kNtsc;
    Sector last = MakeVideoPack({});
    // Reaches PutSequenceEnd through WriteCell: an entry with part 3 and room in it gets the end
    // code here, and its length becomes 704 - 20 = 684.
    WriteBe32(last, 700, 0x00000100);
    CCell cell(4);
    EXPECT_EQ(cell.Append(NavEntry(0)), Status::kOk);
    EXPECT_EQ(cell.Append(VideoEntry(1, 1)), Status::kOk);
    EXPECT_EQ(cell.Append(VideoEntry(2, 3)), Status::kOk);
    WriteResult r = Write(cell, {MakeNavPack({}), MakeVideoPack({.pts = 1}), last}, 1);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(ReadBe32(r.out[2], 700), 0x000001B7u);
    EXPECT_EQ(ReadBe16(r.out[2], kPesLength), 684);
}

// --- end pack ------------------------------------------------------------------

TEST_F(CellWriterTest, EndPackHoldsOnlyASequenceEndAndPadding) {
    standard_ = TvStandard::kNtsc;
    Sector nav = MakeNavPack({.scr = 100, .sPtm = 10});
    std::vector<Sector> input = {nav, MakeVideoPack({.pts = 20}), MakeVideoPack({})};
    CCell cell(8);
    cell.m_bRebuilt = true;
    EXPECT_EQ(cell.Append(NavEntry(0)), Status::kOk);
    EXPECT_EQ(cell.Append(VideoEntry(1, 1)), Status::kOk);
    EXPECT_EQ(cell.Append(VideoEntry(2, 2, true)),
              Status::kOk);  // the I-frame's real last pack, no room
    // An end pack has no source of its own, so its entry names the nav pack's sector but is marked
    // as video, last part and no room. WriteCell must build the contents itself rather than copy
    // sector 0.
    SectorInfo end = NavEntry(0);
    end.m_nKind = kKindVideo;
    end.m_nVideoClass = 1;
    end.m_nIFramePart = 3;
    end.m_bNoRoom = true;
    StampEntry(end, 4321);
    EXPECT_EQ(cell.Append(end), Status::kOk);
    WriteResult r = Write(cell, input, 1);
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.out.size(), 4u);
    const Sector& o = r.out[3];
    // Built by hand from three pieces: the first 13 bytes of the nav pack's header, with the SCR
    // replaced by the stamp, then 20 fixed bytes, then filling to the end.
    Sector expected{};
    for (std::size_t k = 0; k < 13; ++k)
        expected[k] = nav[k];
    SetScr(expected, 4321);
    // One stuffing-length byte, then a video packet of length 7: three header bytes and the
    // four-byte end code. The padding packet behind it has length 0x07DF = 2015, which is 2048 -
    // 33, so the two fill the sector exactly.
    const std::uint8_t body[] = {0xF8, 0x00, 0x00, 0x01, 0xE0, 0x00, 0x07, 0x81, 0x00, 0x00,
                                 0x00, 0x00, 0x01, 0xB7, 0x00, 0x00, 0x01, 0xBE, 0x07, 0xDF};
    for (std::size_t k = 0; k < sizeof body; ++k)
        expected[13 + k] = body[k];
    for (std::size_t k = 33; k < kSectorSize; ++k)
        expected[k] = 0xFF;
    EXPECT_EQ(o, expected);
    // The first reference leads to the end pack, entry 3, and not to the real last pack before it,
    // because the end pack is the one marked with part 3.
    EXPECT_EQ(ReadBe32(r.out[0], kDsiVobu1stRefEa), 3u);
    // The real last pack is left with its picture data.
    for (std::size_t k : Differences(r.out[2], input[2]))
        EXPECT_TRUE(k >= 4 && k < 10) << k;
}

TEST_F(CellWriterTest, IFramesOwnLastPackWithoutRoomIsNotMadeAnEndPack) {
    // No end pack could be appended: the I-frame's own last pack has no room.
    standard_ = TvStandard::kNtsc;
    std::vector<Sector> input = {MakeNavPack({}), MakeVideoPack({.pts = 20}), MakeVideoPack({})};
    // The table has space for three entries and they fill it. The last carries the same part and
    // no-room marks as an end pack, but it names its own video sector instead of the nav pack's,
    // and its picture data must survive.
    CCell cell(3);
    EXPECT_EQ(cell.Append(NavEntry(0)), Status::kOk);
    EXPECT_EQ(cell.Append(VideoEntry(1, 1)), Status::kOk);
    EXPECT_EQ(cell.Append(VideoEntry(2, 3, true)), Status::kOk);
    WriteResult r = Write(cell, input, 1);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.out[2], input[2]);
}

// --- time stamps -----------------------------------------------------------------

// The payload of a still picture's first pack: no start codes, a recognisable
// pattern so that any overwrite shows.
std::vector<std::uint8_t> PicturePattern() {
    // The bytes run from 0x40 to 0x7F, so none is zero and no start code prefix can arise inside
    // the pattern.
    std::vector<std::uint8_t> p(64);
    for (std::size_t k = 0; k < p.size(); ++k)
        p[k] = static_cast<std::uint8_t>(0x40 + k);
    return p;
}

TEST_F(CellWriterTest, StillPictureTakesTheFirstPicturesStampsIntoItsOwnFields) {
    standard_ = TvStandard::kNtsc;
    // Each case is a set of packs between the two nav packs and a header for the still. The source
    // is the first video pack with a PTS after the first nav pack. Its stamps are written into the
    // fields that the still's header already has, and no field is added or removed.
    struct Case {
        const char* name;
        std::vector<Sector> between;  // packs between the first nav pack and the next one
        PesSpec still;
        // The time P that the rest of the cell starts with: the source's PTS, else the still's
        // own, else the start of the first VOBU.
        std::uint32_t expectP;
        std::optional<std::uint32_t> expectPts, expectDts;  // in the still's header
        std::string note;
    };
    const std::string noSource =
        "NOTE: No video time stamp found after the nav pack at input LBA 0\n";
    const std::string noField =
        "NOTE: The still picture at input LBA 5 has no PTS field, its time stamps are left as "
        "they are\n";
    // Audio and subpicture packs have stamps of their own, 111 and 222, which would turn up in the
    // result if the search took the first PTS of any kind.
    const Sector audio = MakePrivate1Pack({.pts = 111}, 0x80);
    const Sector spu = MakePrivate1Pack({.pts = 222}, 0x20);
    const Sector pair = MakeVideoPack({.pts = 90000, .dts = 87000});
    // A source without a DTS leaves a DTS field in the still to be filled; it then takes the PTS,
    // so both become 90000.
    const Sector ptsOnly = MakeVideoPack({.pts = 90000});
    const Sector bare = MakeVideoPack({});
    const auto pattern = PicturePattern();
    const Case cases[] = {
        {"audio and subpicture before the first video",
         {audio, spu, pair},
         {.pts = 5, .dts = 4, .payload = pattern},
         90000,
         90000,
         87000,
         ""},
        {"pts+dts source into a pts-only header",
         {pair, bare, bare},
         {.pts = 5, .payload = pattern},
         90000,
         90000,
         std::nullopt,
         ""},
        {"pts-only source into a pts+dts header",
         {ptsOnly, bare, bare},
         {.pts = 5, .dts = 4, .payload = pattern},
         90000,
         90000,
         90000,
         ""},
        {"header stuffing stays",
         {pair, bare, bare},
         {.pts = 5, .extraHeaderBytes = 3, .payload = pattern},
         90000,
         90000,
         std::nullopt,
         ""},
        {"first video pack without pts is passed over",
         {bare, audio, ptsOnly},
         {.pts = 5, .dts = 4, .payload = pattern},
         90000,
         90000,
         90000,
         ""},
        {"no source: the still keeps its own",
         {bare, audio, bare},
         {.pts = 5, .dts = 4, .payload = pattern},
         5,
         5,
         4,
         noSource},
        {"no source, no pts: the VOBU start",
         {bare, audio, bare},
         {.payload = pattern},
         3000,
         std::nullopt,
         std::nullopt,
         noSource},
        {"source but no pts field in the still",
         {pair, bare, bare},
         {.payload = pattern},
         90000,
         std::nullopt,
         std::nullopt,
         noField},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // 0 nav, 1..3 the first VOBU's packs, 4 the still's own VOBU, 5 the still,
        // 6 a subpicture unit start.
        std::vector<Sector> input = {MakeNavPack({.sPtm = 3000, .buttons = {ButtonSpec{}}})};
        input.insert(input.end(), c.between.begin(), c.between.end());
        // Starts at 7000, so that a fallback to the still's own VOBU can be told from the expected
        // 3000 of the first one.
        input.push_back(MakeNavPack({.sPtm = 7000}));
        Sector still = MakeVideoPack(c.still);
        input.push_back(still);
        input.push_back(spu);
        ASSERT_EQ(input.size(), 7u);
        CCell cell(8);
        cell.facts.hasButtons = true;
        cell.options.fixSubpictures = false;
        // The button definition comes from the first nav pack itself, so the start of its
        // highlight, checked below, can be used to read P.
        cell.m_nHighlightSector = 0;
        EXPECT_EQ(cell.Append(NavEntry(0, 1)), Status::kOk);
        EXPECT_EQ(cell.Append(VideoEntry(5, 1)), Status::kOk);
        EXPECT_EQ(cell.Append(SubpictureEntry(6, 0x20, true)), Status::kOk);
        WriteResult r = Write(cell, input, 1);
        ASSERT_EQ(r.result, 0);
        const Sector& o = r.out[1];
        // Starts behind the 14-byte pack header. Outside the expected stamp fields the still must
        // equal its input, so a stamp written into a header without room for it would show up in
        // the payload pattern.
        for (std::size_t k = 14; k < kSectorSize; ++k) {
            bool pts = c.expectPts && k >= kPesPts && k < kPesPts + 5;
            bool dts = c.expectDts && k >= kPesDts && k < kPesDts + 5;
            if (!pts && !dts) {
                ASSERT_EQ(o[k], still[k]) << k;
            }
        }
        if (c.expectPts) {
            EXPECT_EQ(PtsAt(o, kPesPts), *c.expectPts);
            // The upper four bits tell whether a PTS stands alone or has a DTS behind it. They
            // must go on matching the still's own header, even when the source is of the other
            // form.
            EXPECT_EQ(o[kPesPts] >> 4, still[kPesPts] >> 4) << "prefix of the still's header";
            EXPECT_EQ(o[kPesPts] & 1, 1) << "marker";
        }
        if (c.expectDts) {
            EXPECT_EQ(PtsAt(o, kPesDts), *c.expectDts);
            EXPECT_EQ(o[kPesDts] >> 4, 0x1);
        }
        // P is what the highlight and the subpicture units start with.
        EXPECT_EQ(ReadBe32(r.out[0], kHliSPtm), c.expectP);
        EXPECT_EQ(PtsAt(r.out[2], kPesPts), c.expectP);
        // Looks for both notes in each case, so a note in the wrong case fails just as a missing
        // one does.
        for (const std::string& note : {noSource, noField})
            EXPECT_EQ(log.info().find(note) != std::string::npos, note == c.note) << note;
    }
}

TEST_F(CellWriterTest, SubpictureUnitStartsTakeThePicturesPts) {
    standard_ = TvStandard::kNtsc;
    // The PTS of this pack is P. It sits beside a DTS, so its first byte is 0x31; in a subpicture
    // pack, which has a PTS alone, the same time must begin with 0x21.
    Sector first = MakeVideoPack({.pts = 0x1234, .dts = 0x1000});
    ASSERT_EQ(first[kPesPts], 0x31);
    Sector unitStart = MakePrivate1Pack({.pts = 77}, 0x21);
    Sector continuation = MakePrivate1Pack({}, 0x21);
    Sector shortHeader = MakePrivate1Pack({.extraHeaderBytes = 3}, 0x22);
    // Five bytes of PTS do not fit into three header bytes. Trusting the flag would write over the
    // first two bytes behind the header, so the pack has to be left as it is.
    shortHeader[kPesFlags] = kPesPtsFlag;  // claims a PTS in a 3-byte header
    std::vector<Sector> input = {MakeNavPack({}), first,       unitStart,
                                 continuation,    shortHeader, MakeVideoPack({.pts = 5})};
    CCell cell(8);
    cell.options.fixSubpictures = false;
    EXPECT_EQ(cell.Append(NavEntry(0)), Status::kOk);
    EXPECT_EQ(cell.Append(VideoEntry(5, 1)), Status::kOk);
    EXPECT_EQ(cell.Append(SubpictureEntry(2, 0x21, true)), Status::kOk);
    EXPECT_EQ(cell.Append(SubpictureEntry(3, 0x21, false)), Status::kOk);
    EXPECT_EQ(cell.Append(SubpictureEntry(4, 0x22, true)), Status::kOk);
    WriteResult r = Write(cell, input, 1);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.out[2][kPesPts], 0x21);
    for (std::size_t k = 1; k < 5; ++k)
        EXPECT_EQ(r.out[2][kPesPts + k], first[kPesPts + k]) << k;
    EXPECT_EQ(PtsAt(r.out[2], kPesPts), 0x1234u);
    // Two areas may differ: the pack header up to the end of the SCR, and the five PTS bytes from
    // 23 to 27.
    for (std::size_t k : Differences(r.out[2], unitStart))
        EXPECT_TRUE(k < 10 || (k >= 23 && k < 28)) << k;
    // A pack that continues a unit has no stamp, and what stands at offset 23 is its data, so
    // nothing behind the SCR may change.
    for (std::size_t k : Differences(r.out[3], continuation))
        EXPECT_LT(k, 10u) << k;
    for (std::size_t k : Differences(r.out[4], shortHeader))
        EXPECT_LT(k, 10u) << k;
}

// --- highlight -----------------------------------------------------------------

TEST_F(CellWriterTest, EveryNavPackReceivesTheLastButtonDefinition) {
    standard_ = TvStandard::kNtsc;
    NavSpec plain{.sPtm = 1000};
    NavSpec menu{.sPtm = 8000,
                 .hliSs = 1,
                 .buttons = {ButtonSpec{10, 90, 20, 60}, ButtonSpec{100, 200, 20, 60}}};
    Sector hli = MakeNavPack(menu);
    // Three values that must not reach the output: the times of the highlight are set anew from P,
    // while the rest of the block is copied.
    WriteBe32(hli, kHliSPtm, 1);
    WriteBe32(hli, kHliEPtm, 2);
    WriteBe32(hli, kBtnSlEPtm, 3);
    // The marks on both sides of the border check the size of the copy: 0x5A has to arrive in each
    // nav pack, 0x66 and 0x77 in none.
    hli[kHliStart + kHliSize - 1] = 0x5A;  // last byte of the highlight information
    hli[kHliStart - 1] = 0x66;             // just outside it
    hli[kHliStart + kHliSize] = 0x77;
    std::vector<Sector> input = {MakeNavPack(plain),
                                 MakeVideoPack({.pts = 4500}),
                                 MakeVideoPack({}),
                                 MakeNavPack(plain),
                                 MakePrivate1Pack({}, 0x80),
                                 MakeNavPack(plain),
                                 hli};
    CCell cell(8);
    cell.m_bAudioKept = true;
    cell.facts.hasButtons = true;
    // Sector 6 is named here but has no table entry, so its highlight is read from the input while
    // the pack itself is not written.
    cell.m_nHighlightSector = 6;
    for (const SectorInfo& e :
         {NavEntry(0), VideoEntry(1, 1), VideoEntry(2, 3), NavEntry(3), AudioEntry(4), NavEntry(5)})
        EXPECT_EQ(cell.Append(e), Status::kOk);
    WriteResult r = Write(cell, input, 1);
    ASSERT_EQ(r.result, 0);
    for (std::size_t n : {0u, 3u, 5u}) {
        SCOPED_TRACE(n);
        const Sector& o = r.out[n];
        EXPECT_EQ(ReadBe32(o, kHliSPtm), 4500u);
        EXPECT_EQ(ReadBe32(o, kHliEPtm), 0xFFFFFFFFu);
        EXPECT_EQ(ReadBe32(o, kBtnSlEPtm), 0xFFFFFFFFu);
        for (std::size_t k = kHliStart; k < kHliStart + kHliSize; ++k) {
            // Leaves out the range from the highlight's start time to the end of the button
            // selection time, checked above with its new values.
            if (k >= kHliSPtm && k < kBtnSlEPtm + 4) continue;
            ASSERT_EQ(o[k], hli[k]) << k;
        }
        EXPECT_EQ(ReadBe32(o, kPciVobuSPtm), 1000u) << "outside the highlight information";
        EXPECT_EQ(o[kHliStart - 1], 0);
        EXPECT_EQ(o[kHliStart + kHliSize], 0);
    }
}

// --- one pass ----------------------------------------------------------------

// Every cell of a fixture's menus, rebuilt keeping its audio from the packs
// the reader kept aside as it read them, comes out as it does from packs read
// again from the file.
TEST_F(CellWriterTest, KeptPacksGiveTheSameStillCellAsPacksReadAgain) {
    for (const char* name : {"VIDEO_TS.VOB", "VTS_01_0.VOB"}) {
        SCOPED_TRACE(name);
        const std::string path = FixtureDir("ntsc_multi") + "/VIDEO_TS/" + name;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        std::FILE* again = std::fopen(path.c_str(), "rb");
        ASSERT_NE(again, nullptr);
        CCell in(file);
        in.options.keepAudio = true;
        VobReader reader(file);
        // A second reader on its own file handle. It takes no part in reading the cells, so it has
        // no packs set aside and must fetch them from the file.
        VobReader unkept(again);
        TempVob fromKept, fromFile;
        int cells = 0;
        {
            VobWriter keptOut(fromKept.file(), "kept");
            VobWriter fileOut(fromFile.file(), "file");
            for (Status r = in.ReadCell(reader, nullptr); r == Status::kOk;
                 r = in.ReadNextCell(reader, nullptr)) {
                // Leaves room for each sector read, one entry more, and one further entry for each
                // VOBU, so that Append does not run out of space.
                CCell out(in.m_nSectorCount + 1 + in.facts.vobuCount);
                out.options.keepAudio = true;
                out.options.frameSelect = 85;
                // Cells that give no still are passed over. The count is checked after the loop,
                // so that a fixture without a single built cell cannot pass as a success.
                if (out.BuildStillCell(in) != StillOutcome::kBuilt) continue;
                ++cells;
                ASSERT_EQ(out.WriteCell(reader, keptOut, true, TvStandard::kNtsc), Status::kOk);
                // The same cell is written a second time, so the first WriteCell must not have
                // changed anything the second depends on. Both outputs begin empty and grow alike,
                // which keeps their sector numbers equal.
                ASSERT_EQ(out.WriteCell(unkept, fileOut, true, TvStandard::kNtsc), Status::kOk);
            }
            ASSERT_EQ(keptOut.Flush(), Status::kOk);
            ASSERT_EQ(fileOut.Flush(), Status::kOk);
        }
        EXPECT_GT(cells, 0);
        std::vector<Sector> kept = fromKept.ReadAll();
        EXPECT_GT(kept.size(), static_cast<std::size_t>(cells));
        EXPECT_EQ(kept, fromFile.ReadAll());
        std::fclose(file);
        std::fclose(again);
    }
}

// The writer fills blocks of VobWriter::kBlockSectors and hands each to the
// file whole: the sectors land in order after those the file held, and the
// sector count runs on from there.
TEST_F(CellWriterTest, TheWriterPutsEveryBlockInOrderAfterTheFilesSectors) {
    TempVob out(std::vector<Sector>(3, MakePaddingPack(0)));
    fseeko(out.file(), 0, SEEK_END);
    // Two full blocks and five sectors more, so that Finish has a part-filled block to write as
    // well.
    const int count = 2 * VobWriter::kBlockSectors + 5;
    {
        VobWriter writer(out.file(), "out.VOB");
        EXPECT_EQ(writer.Sector(), 3);
        for (int k = 0; k < count; ++k)
            ASSERT_EQ(writer.Write(MakePaddingPack(static_cast<std::uint64_t>(k))), Status::kOk);
        // The count includes sectors that still wait in a block. Nav packs depend on this, as they
        // carry the number of the sector they are about to become.
        EXPECT_EQ(writer.Sector(), 3 + count);
        ASSERT_EQ(writer.Finish(), Status::kOk);
    }
    std::vector<Sector> written = out.ReadAll();
    ASSERT_EQ(written.size(), static_cast<std::size_t>(3 + count));
    for (int k = 0; k < count; ++k)
        ASSERT_EQ(written[static_cast<std::size_t>(3 + k)],
                  MakePaddingPack(static_cast<std::uint64_t>(k)))
            << k;
}

// --- background syncs of the output -------------------------------------------

// Stand-ins for fdatasync: each counts its calls and answers as a disk would.
std::atomic<int> g_syncs{0};
int CountedSync(int) {
    ++g_syncs;
    return 0;
}
int FailingSync(int) {
    // EIO is a real disk error, so it has to reach the caller; its system text is the one expected
    // in the error message below.
    ++g_syncs;
    errno = EIO;
    return -1;
}
// Returns -1 just like the failing one. The writer must look at errno to tell an output that
// cannot be synced, which is accepted, from lost data.
int UnsyncableSync(int) {
    ++g_syncs;
    errno = EINVAL;  // a file that cannot be synced, such as a pipe
    return -1;
}

// The output is synced in the background each time enough has been written
// since the last sync; a sync that fails fails the file when it is finished,
// with the file's name, and the bytes written are the ones given.
TEST(VobWriterSyncs, SyncedAsItGrowsAndAFailedSyncFailsTheFile) {
    // A sync is due every four sectors. One block of two sectors stays below that, while nine
    // blocks, 18 sectors, go well past it.
    constexpr std::int64_t kEvery = 4 * static_cast<std::int64_t>(kSectorSize);
    const struct {
        DataSync sync;
        int blocks;  // blocks of two sectors, each handed to the file
        // A lower bound, as the exact number depends on how the background work falls; only for 0
        // is the count checked exactly.
        int syncs;   // at least this many syncs asked for
        bool finished;
        const char* error;
    } cases[] = {
        {CountedSync, 1, 0, true, ""},  // too little written for a sync
        {CountedSync, 9, 1, true, ""},
        {FailingSync, 9, 1, false, "Couldn't write VTS_02_0.VOB: Input/output error\n"},
        {UnsyncableSync, 9, 1, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocks);
        g_syncs = 0;
        LogCapture log(kEnglish);
        TempVob out;
        std::vector<Sector> written;
        Status finished;
        {
            VobWriter writer(out.file(), "VTS_02_0.VOB", kEvery, c.sync);
            for (int b = 0; b < c.blocks; ++b) {
                for (int k = 0; k < 2; ++k) {
                    written.push_back(MakePaddingPack(static_cast<std::uint64_t>(2 * b + k)));
                    ASSERT_EQ(writer.Write(ByteSpan(written.back())), Status::kOk);
                }
                // Hands over two sectors at a time instead of waiting for a full block. It must
                // return kOk even in the case with the failing sync, which is told by Finish.
                ASSERT_EQ(writer.Flush(), Status::kOk);
            }
            finished = writer.Finish();
        }
        EXPECT_EQ(finished == Status::kOk, c.finished);
        EXPECT_GE(g_syncs.load(), c.syncs);
        if (c.syncs == 0) {
            EXPECT_EQ(g_syncs.load(), 0);
        }
        EXPECT_EQ(log.errors(), c.error);
        // Compared in the failed case too: a sync error changes the status, not the bytes in the
        // file.
        EXPECT_EQ(out.ReadAll(), written);
    }
}

// The writer fills one block while the other is written: blocks handed on
// as they fill (no flush between them) reach the file whole and in order.
TEST(VobWriterSyncs, BlocksWrittenInTheBackgroundKeepTheirOrderAndBytes) {
    TempVob out;
    std::vector<Sector> written;
    {
        VobWriter writer(out.file(), "VTS_01_0.VOB");
        // Five full blocks make the two buffers change places several times, and three sectors are
        // left over for Finish. A buffer filled again before it was written would show as wrong or
        // repeated packs.
        for (int k = 0; k < 5 * VobWriter::kBlockSectors + 3; ++k) {
            written.push_back(MakePaddingPack(static_cast<std::uint64_t>(k)));
            ASSERT_EQ(writer.Write(ByteSpan(written.back())), Status::kOk);
        }
        ASSERT_EQ(writer.Finish(), Status::kOk);
    }
    EXPECT_EQ(out.ReadAll(), written);
}

// A block written in the background that fails is told when the next block
// is handed on: that write fails, with the file's name, once, and nothing
// more is written.
TEST(VobWriterSyncs, AFailedBackgroundWriteFailsTheNextBlock) {
    LogCapture log(kEnglish);
    TempVob lead;
    std::FILE* readOnly = std::fopen(lead.path().c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    {
        VobWriter writer(readOnly, "VTS_03_0.VOB");
        Status last = Status::kOk;
        int k = 0;
        // Stops at the first failure, with k counting the failing call as well. The limit of three
        // blocks ends the loop if no failure is ever told.
        for (; k < 3 * VobWriter::kBlockSectors && last == Status::kOk; ++k)
            last = writer.Write(ByteSpan(MakePaddingPack(static_cast<std::uint64_t>(k))));
        EXPECT_EQ(last, Status::kFailed);
        // The first block is handed on once it is full and fails in the background. Handing on the
        // second has to wait for that result, so the failure shows after about two blocks of
        // calls.
        EXPECT_LE(k, 2 * VobWriter::kBlockSectors + 1) << "told by the next block at the latest";
        // The failure stays with the writer: Finish reports it again as a status, but the log must
        // still hold a single line.
        EXPECT_EQ(writer.Finish(), Status::kFailed);
    }
    // Closed after the block above has ended, so that the writer and its background work are done
    // with the file by then.
    std::fclose(readOnly);
    const std::string errors = log.errors();
    EXPECT_EQ(errors.rfind("Couldn't write VTS_03_0.VOB: ", 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << "reported once";
}

}  // namespace
