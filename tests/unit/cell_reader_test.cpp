// Reading menu VOB cells: sector records, I-frame classing, cell boundaries,
// button facts and the video standard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/log_capture.h"
#include "support/sector_builder.h"
#include "vob/cell.h"

namespace {

// A run of 0xAA can hold no 00 00 01, so the filler never forms a start code by itself or together
// with the bytes next to it.
std::vector<std::uint8_t> Filler(std::size_t n) {
    return std::vector<std::uint8_t>(n, 0xAA);
}

// First pack of an I-frame: sequence header, GOP, I picture.
Sector IStartPack(int height = 480) {
    return MakeVideoPack(
        {.payload = Concat({SequenceHeader(720, height), GopHeader(false), PictureHeader(1)})});
}
// Video data without any start code.
Sector DataPack() {
    return MakeVideoPack({});
}
Sector PicturePack(int codingType) {
    return MakeVideoPack({.payload = PictureHeader(codingType)});
}
// A video pack (payload from 23) whose start code begins at `offset`; codes
// that do not fit the pack are cut.
Sector CodeAtPack(std::size_t offset, std::uint8_t code) {
    // Offsets count from the start of the pack, so offset 500 needs 500 - 23 = 477 filler bytes.
    // An offset below 23 would wrap the unsigned subtraction.
    std::vector<std::uint8_t> payload = Filler(offset - kPesPayloadBase);
    // Bytes that would pass the pack's end are dropped. A code at 2044 fits whole, one at 2045
    // keeps 00 00 01 but loses its code byte, and one at 2046 keeps only the two zeroes.
    for (std::uint8_t b : {std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{1}, code})
        if (kPesPayloadBase + payload.size() < kSectorSize) payload.push_back(b);
    return MakeVideoPack({.payload = payload});
}

class CellReaderTest : public ::testing::Test {};

TEST_F(CellReaderTest, RecordsKindSubstreamMarkAndRawScrOfEverySector) {
    // The button gives the nav pack its mark of 1 in the expected table below.
    NavSpec nav{.scr = 1000, .buttons = {ButtonSpec{}}};
    std::vector<Sector> sectors = {
        MakeNavPack(nav),
        IStartPack(),
        MakePrivate1Pack({.scr = 3000}, 0x81),
        MakePrivate1Pack({.pts = 90000}, 0x20),
        MakePrivate1Pack({}, 0x20),
        MakePrivate1Pack({}, 0x80),
        MakePrivate1Pack({}, 0x81),
        MakePrivate1Pack({}, 0x88),
        MakePaddingPack(5000),
        MakeBlankSector(),
        MakePrivate1Pack({.pts = 90000}, 0x3F),
    };
    struct Want {
        int kind;
        std::uint8_t substream, mark;
    };
    // The mark is set for the nav pack with a button and for subpicture packs that carry a PTS;
    // the 0x20 pack without one has mark 0. Substream 0x88 is classed as other and its ID is not
    // recorded in the entry.
    const Want want[] = {
        {kKindNav, 0, 1},           {kKindVideo, 0, 0},         {kKindAudio, 0x81, 0},
        {kKindSubpicture, 0x20, 1}, {kKindSubpicture, 0x20, 0}, {kKindAudio, 0x80, 0},
        {kKindAudio, 0x81, 0},      {kKindOther, 0, 0},         {kKindPadding, 0, 0},
        {kKindBlank, 0, 0},         {kKindSubpicture, 0x3F, 1}};
    TempVob vob(sectors);
    CCell cell(vob.file());
    VobReader reader(vob.file());
    // French output shows that the messages are translated, while raw() still gives the English
    // text the message was logged under.
    LogCapture log(kFrench);
    std::atomic<int> done{0};
    ASSERT_EQ(cell.ReadCell(reader, &done), Status::kOk);
    ASSERT_EQ(cell.m_nSectorCount, 11);
    EXPECT_EQ(done.load(), 11);
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        const SectorInfo& e = cell.Entry(i);
        EXPECT_EQ(e.m_nSector, i);
        EXPECT_EQ(e.m_nKind, want[i].kind);
        EXPECT_EQ(e.m_bySubstream, want[i].substream);
        EXPECT_EQ(e.m_byMark, want[i].mark);
        // The SCR fields are stored as they lie in the pack, undecoded, so they are compared with
        // the raw bytes of each source sector.
        EXPECT_EQ(e.m_wScrHigh, ReadBe16(sectors[i], kPackScrHigh));
        EXPECT_EQ(e.m_dwScrLow, ReadBe32(sectors[i], kPackScrLow));
    }
    // Streams are listed once each in the order they first appear: 0x81 at sector 2 comes before
    // 0x80 at sector 5, and its second pack adds nothing. 0x88 does not count as one of these
    // streams.
    EXPECT_EQ(cell.facts.audioStreams, 2);
    EXPECT_EQ(cell.facts.audioStreamIds[0], 0x81);
    EXPECT_EQ(cell.facts.audioStreamIds[1], 0x80);
    // Two packs carry 0x20 but only the one with a PTS is counted. The index is the substream less
    // 0x20, so 0x3F lands at 0x1F, the last place.
    EXPECT_EQ(cell.facts.spuCount[0], 1);
    EXPECT_EQ(cell.facts.spuCount[0x1F], 1);
    EXPECT_EQ(log.info(), "Format Video: NTSC\nPaquet vide trouvé au secteur 9\n");
    EXPECT_EQ(log.raw()[2].first, "Found blank pack at LBA 9\n");
}

TEST_F(CellReaderTest, CountsEveryAudioStreamOnceAndRemembersThePrivateStreamsItCannotKeep) {
    struct Case {
        const char* name;
        std::vector<Sector> packs;  // after the nav pack
        std::vector<int> audio;
        std::vector<std::uint8_t> other;
    };
    const Sector ac3 = MakePrivate1Pack({}, 0x80), mp2 = MakeMpegAudioPack({}, 0xC0);
    // Expected lists are in order of first appearance and without repeats. MPEG audio is listed by
    // its stream ID (0xC0, 0xC1), private audio by its substream. Private streams the cell cannot
    // keep (0x88, 0x90, 0x50) go to the other list, so an audio count of 0 can be told from audio
    // that was passed over.
    const Case cases[] = {
        {"AC-3 only", {ac3, ac3}, {0x80}, {}},
        {"MPEG audio only", {mp2, IStartPack(), mp2}, {0xC0}, {}},
        {"AC-3 and two MPEG streams",
         {mp2, ac3, MakeMpegAudioPack({}, 0xC1), mp2, ac3},
         {0xC0, 0x80, 0xC1},
         {}},
        {"LPCM and DTS",
         {MakePrivate1Pack({}, 0xA0), MakePrivate1Pack({}, 0x88), MakePrivate1Pack({}, 0x88)},
         {0xA0},
         {0x88}},
        {"SDDS and an unknown substream",
         {MakePrivate1Pack({}, 0x90), MakePrivate1Pack({}, 0x50), mp2},
         {0xC0},
         {0x90, 0x50}},
        {"a padding pack is no stream", {MakePaddingPack(0)}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Sector> sectors = {MakeNavPack({})};
        sectors.insert(sectors.end(), c.packs.begin(), c.packs.end());
        TempVob vob(sectors);
        CCell cell(vob.file());
        VobReader reader(vob.file());
        LogCapture log;
        ASSERT_EQ(cell.ReadCell(reader, nullptr), Status::kOk);
        // Only the first audioStreams places of the array are compared; what the places behind
        // them hold is not part of the result.
        EXPECT_EQ(std::vector<int>(cell.facts.audioStreamIds,
                                   cell.facts.audioStreamIds + cell.facts.audioStreams),
                  c.audio);
        EXPECT_EQ(
            std::vector<std::uint8_t>(cell.facts.otherPrivateIds,
                                      cell.facts.otherPrivateIds + cell.facts.otherPrivateStreams),
            c.other);
    }
}

TEST_F(CellReaderTest, ClassesThePacksOfEachIFrame) {
    // Parts are 1 for the first pack of the I-frame, 2 for one in between, 3 for the last, and 0
    // outside it. Classes are 1 for a video pack of the I-frame, 2 for later video, and 0 for a
    // pack that is not video.
    struct Case {
        const char* name;
        // Sector of the I-frame's last pack, counted from the nav pack. In the first case 4 names
        // the pack where the next picture begins, which still holds the I-frame's last data.
        std::uint32_t firstRefEa;
        std::vector<Sector> video;  // after the nav pack
        std::vector<int> parts, classes;
        std::int16_t packs;  // of entry 1
        // Set when no 4-byte sequence end code fits behind the I-frame's data. From 2044 it fills
        // bytes 2044 to 2047; from 2045 it would need byte 2048, one past the pack.
        bool noRoom;         // of the I-frame's last entry
    };
    const Sector audio = MakePrivate1Pack({}, 0x80);
    // In the first case the I-frame spans entries 1 to 4 but counts 3 packs, as the audio pack
    // inside it has part 0. A one-pack I-frame has only an end entry (part 3), so entry 1 records
    // 0 packs. An end code that is already there needs no room, hence no flag.
    const Case cases[] = {
        {"next picture ends the data, audio inside",
         4,
         {IStartPack(), DataPack(), audio, PicturePack(2), PicturePack(3)},
         {0, 1, 2, 0, 3, 0},
         {0, 1, 1, 0, 1, 2},
         3,
         false},
        {"data runs to the end of the last pack",
         3,
         {IStartPack(), DataPack(), DataPack(), DataPack()},
         {0, 1, 2, 3, 0},
         {0, 1, 1, 1, 2},
         3,
         true},
        {"start code at 2044 leaves room for an end code",
         2,
         {IStartPack(), CodeAtPack(2044, 0)},
         {0, 1, 3},
         {0, 1, 1},
         2,
         false},
        {"start code cut at 2045 leaves no room",
         2,
         {IStartPack(), CodeAtPack(2045, 0)},
         {0, 1, 3},
         {0, 1, 1},
         2,
         true},
        {"sequence end code already there",
         2,
         {IStartPack(), CodeAtPack(2000, kCodeSequenceEnd)},
         {0, 1, 3},
         {0, 1, 1},
         2,
         false},
        {"one-pack I-frame has no start entry",
         1,
         {IStartPack(), PicturePack(2)},
         {0, 3, 0},
         {0, 1, 2},
         0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Sector> sectors = {MakeNavPack({.firstRefEa = c.firstRefEa})};
        sectors.insert(sectors.end(), c.video.begin(), c.video.end());
        TempVob vob(sectors);
        CCell cell(vob.file());
        VobReader reader(vob.file());
        LogCapture log;
        ASSERT_EQ(cell.ReadCell(reader, nullptr), Status::kOk);
        ASSERT_EQ(cell.m_nSectorCount, static_cast<int>(sectors.size()));
        int last = -1;
        for (int i = 0; i < cell.m_nSectorCount; ++i) {
            EXPECT_EQ(cell.Entry(i).m_nIFramePart, c.parts[i]) << i;
            EXPECT_EQ(cell.Entry(i).m_nVideoClass, c.classes[i]) << i;
            // Remembers the I-frame's last entry, the one that carries the no-room flag. The
            // assertion below keeps a missing entry from indexing with -1.
            if (c.parts[i] == 3) last = i;
        }
        EXPECT_EQ(cell.Entry(1).m_nIFramePacks, c.packs);
        ASSERT_GE(last, 0);
        EXPECT_EQ(cell.Entry(last).m_bNoRoom, c.noRoom);
        // I-frames are counted by their start entry, so the one-pack I-frame, which has none,
        // counts as 0.
        EXPECT_EQ(cell.CountIFrames(0, cell.m_nSectorCount), c.packs > 0 ? 1 : 0);
    }
}

// Gives the offset in the pack where an I-frame's data stops. 2045 means that no ending code was
// found, as it is the first offset where a 4-byte code no longer fits in 2048 bytes. 0 means that
// a sequence end code comes first, so nothing needs to be added.
TEST(FindIFrameEndOffset, FirstPictureOrPaddingAfterThePayloadStart) {
    struct Case {
        const char* name;
        Sector pack;
        int offset;
    };
    // The two payloads hold the same two codes in opposite order. Whichever comes first decides:
    // an end code first gives 0, a picture first gives 23 + 100 = 123.
    std::vector<std::uint8_t> endThenPicture =
        Concat({Filler(100), {0, 0, 1, 0xB7, 0xAA, 0, 0, 1, 0}});
    std::vector<std::uint8_t> pictureThenEnd =
        Concat({Filler(100), {0, 0, 1, 0, 0xAA, 0, 0, 1, 0xB7}});
    // The GOP header takes 8 bytes and its start code must not end the scan, so the picture behind
    // it is found at 23 + 8 = 31.
    std::vector<std::uint8_t> gopThenPicture = Concat({GopHeader(false), PictureHeader(2)});
    // A picture code inside a long PES header (bytes 23..46) is not video data.
    Sector longHeader =
        MakeVideoPack({.payload = Concat({{0, 0, 1, 0}, Filler(20), PictureHeader(1)})});
    // A header length of 24 moves the payload start from 23 to 47. The picture code at 23 now
    // counts as header bytes, and the one after 4 + 20 more bytes, at 47, is the first that
    // counts.
    longHeader[kPesHeaderLength] = 24;
    const Case cases[] = {
        {"picture", CodeAtPack(500, kCodePicture), 500},
        {"padding packet", CodeAtPack(1500, kCodePadding), 1500},
        {"other start codes are passed over", MakeVideoPack({.payload = gopThenPicture}), 23 + 8},
        {"sequence end first", MakeVideoPack({.payload = endThenPicture}), 0},
        {"picture before a sequence end", MakeVideoPack({.payload = pictureThenEnd}), 123},
        {"nothing up to the end", DataPack(), 2045},
        {"last place a code fits", CodeAtPack(2044, kCodePicture), 2044},
        {"code cut by the end of the pack", CodeAtPack(2046, kCodePicture), 2045},
        {"scan begins at the payload start", longHeader, 23 + 24},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CCell::FindIFrameEndOffset(c.pack), c.offset) << c.name;
}

TEST_F(CellReaderTest, NavPackOfAnotherCellEndsTheCellAndTheFileStandsAtIt) {
    struct Case {
        const char* name;
        std::uint16_t firstVobId;
        std::uint16_t vobId;
        std::uint8_t cellId;
    };
    // A change of either ID ends a cell. VOB ID 0 in the first nav packs is a real value to
    // compare with, so it must not be taken for a cell that has no ID yet.
    const Case cases[] = {{"cell ID changes", 1, 1, 2},
                          {"VOB ID changes", 1, 2, 1},
                          {"VOB ID 0 (junk) and the cell ID changes", 0, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The nav pack at sector 3 repeats the first one's IDs and so only starts a second VOBU.
        // The one at sector 5 changes an ID and starts the next cell.
        std::vector<Sector> sectors = {
            MakeNavPack({.vobId = c.firstVobId, .sPtm = 100, .ePtm = 200}),
            DataPack(),
            MakePaddingPack(0),
            MakeNavPack({.vobId = c.firstVobId, .sPtm = 200, .ePtm = 300}),
            MakePaddingPack(0),
            MakeNavPack({.vobId = c.vobId, .cellId = c.cellId, .sPtm = 700, .ePtm = 800}),
            MakePaddingPack(0),
            MakePaddingPack(0),
        };
        TempVob vob(sectors);
        CCell cell(vob.file());
        VobReader reader(vob.file());
        // One counter serves both reads, so that its final value shows whether the boundary pack
        // was counted twice.
        std::atomic<int> done{0};
        ASSERT_EQ(cell.ReadCell(reader, &done), Status::kOk);
        EXPECT_EQ(cell.facts.firstSector, 0);
        EXPECT_EQ(cell.m_nSectorCount, 5);
        EXPECT_EQ(cell.facts.vobuCount, 2);
        // The start time comes from the cell's first nav pack and the end time from its last, 100
        // and 300, so the VOBU in between (200) shows in neither.
        EXPECT_EQ(cell.facts.startPtm, 100);
        EXPECT_EQ(cell.facts.endPtm, 300);
        EXPECT_EQ(cell.facts.nextCellSector, 5);
        EXPECT_EQ(reader.Position(), 5) << "the reader stands at the next cell";

        // Continues from where the first read stopped. The nav pack that ended the first cell
        // becomes entry 0 of the second, with its own sector number, 5.
        ASSERT_EQ(cell.ReadNextCell(reader, &done), Status::kOk);
        EXPECT_EQ(cell.facts.firstSector, 5);
        EXPECT_EQ(cell.m_nSectorCount, 3);
        EXPECT_EQ(cell.Entry(0).m_nSector, 5);
        EXPECT_EQ(cell.facts.vobId, c.vobId);
        EXPECT_EQ(cell.facts.cellId, c.cellId);
        EXPECT_EQ(cell.facts.vobuCount, 1);
        EXPECT_EQ(cell.facts.startPtm, 700);
        EXPECT_EQ(cell.facts.nextCellSector, -1) << "the last cell runs to the end of the file";
        EXPECT_EQ(cell.ReadNextCell(reader, &done), Status::kEnd);
        // 5 + 3 sectors: the pack that ended the first cell was looked at in both reads but
        // counted once.
        EXPECT_EQ(done.load(), 8);
    }
}

TEST_F(CellReaderTest, PacksBeforeTheFirstNavPackJoinTheCellThatItNames) {
    // Sectors 0 and 1 come before any ID is known. They are not dropped and do not form a cell of
    // their own: the nav pack at sector 2 names the cell, which therefore has 4 sectors, 0 to 3.
    std::vector<Sector> sectors = {
        MakePaddingPack(0),
        DataPack(),
        MakeNavPack({.vobId = 3, .cellId = 2, .sPtm = 900, .ePtm = 1900}),
        MakePaddingPack(0),
        MakeNavPack({.vobId = 3, .cellId = 3}),
    };
    TempVob vob(sectors);
    CCell cell(vob.file());
    VobReader reader(vob.file());
    ASSERT_EQ(cell.ReadCell(reader, nullptr), Status::kOk);
    EXPECT_EQ(cell.m_nSectorCount, 4);
    EXPECT_EQ(cell.facts.vobId, 3);
    EXPECT_EQ(cell.facts.cellId, 2);
    EXPECT_EQ(cell.facts.startPtm, 900);
    // Still the sector in the file, not the number of packs after the first nav pack.
    EXPECT_EQ(cell.facts.nextCellSector, 4);
}

TEST_F(CellReaderTest, CellLargerThanTheTableFails) {
    std::vector<Sector> sectors(5, MakePaddingPack(0));
    sectors[0] = MakeNavPack({});
    TempVob vob(sectors);
    // Room for 3 entries against a file of 5 sectors. The read has to stop with an error instead
    // of writing past the table.
    CCell cell(3);
    VobReader reader(vob.file());
    LogCapture log(kEnglish);
    EXPECT_EQ(cell.ReadCell(reader, nullptr), Status::kFailed);
    EXPECT_EQ(log.errors(), "The cell is too big to fit in the CCell class! exiting...\n");
    EXPECT_EQ(cell.ReadNextCell(reader, nullptr), Status::kEnd)
        << "no further cell after a failure";
}

// An aborted job does not wait for a long cell: the read and the copy of a
// cell stop at the abort request, reading and writing nothing more.
TEST_F(CellReaderTest, AnAbortRequestStopsTheReadAndTheCopyOfACell) {
    std::vector<Sector> sectors(600, MakePaddingPack(0));
    sectors[0] = MakeNavPack({});
    TempVob vob(sectors);
    std::atomic<std::int32_t> abort{0};
    std::atomic<int> done{0};
    // The table is larger than the file's 600 sectors, so a shortened read can only come from the
    // abort request.
    CCell cell(1000);
    VobReader reader(vob.file());
    // The cell holds a pointer to the flag, so setting the flag later acts on the same cell
    // without passing the option again.
    cell.options.abort = &abort;
    ASSERT_EQ(cell.ReadCell(reader, &done), Status::kOk);
    EXPECT_EQ(done.load(), 600) << "without a request the whole cell is read";

    abort = 1;
    TempVob copy;
    {
        VobWriter writer(copy.file(), "copy");
        EXPECT_EQ(cell.WriteCell(reader, writer, false, TvStandard::kNtsc), Status::kAborted);
        // The writer had taken no sector when the copy stopped. The flush and the empty file below
        // show that nothing was left in its buffer either.
        EXPECT_EQ(writer.Sector(), 0);
        EXPECT_EQ(writer.Flush(), Status::kOk);
    }
    EXPECT_TRUE(copy.ReadAll().empty());

    // The first reader went through the whole file, so it is rewound before a second reader takes
    // it.
    std::rewind(vob.file());
    VobReader again(vob.file());
    done = 0;
    EXPECT_EQ(cell.ReadCell(again, &done), Status::kAborted);
    // A request made before the read begins stops it ahead of the first sector, so the progress
    // counter stays at 0.
    EXPECT_EQ(done.load(), 0);
    EXPECT_EQ(cell.ReadNextCell(again, nullptr), Status::kEnd) << "no further cell after an abort";
}

TEST_F(CellReaderTest, OnlyANewButtonDefinitionReplacesTheButtonFacts) {
    const ButtonSpec wide{.x0 = 0, .x1 = 100, .y0 = 0, .y1 = 50};
    const ButtonSpec small{.x0 = 20, .x1 = 30, .y0 = 4, .y1 = 16};
    struct Case {
        const char* name;
        std::uint16_t secondHliSs;
        ButtonSpec second;
        std::uint16_t width, height;
        // The expected value is the sector entry of the nav pack, not a count of VOBUs: the second
        // nav pack is the second VOBU but lies at entry 2.
        int lastButtonVobu;
    };
    // The wide button measures 100 by 50 and the small one 10 by 12, so the size tells which
    // definition the facts come from. A replacement takes both an HLI_SS of 1 and different
    // buttons; either one alone keeps the first definition.
    const Case cases[] = {
        {"HLI_SS 2 keeps the earlier buttons", 2, small, 100, 50, 0},
        {"HLI_SS 1 with other buttons is a new definition", 1, small, 10, 12, 2},
        {"HLI_SS 1 repeating the same buttons is not", 1, wide, 100, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sector second = MakeNavPack({.hliSs = c.secondHliSs, .buttons = {c.second}});
        // Makes the repeated definition differ in its start time alone, so a comparison of the
        // whole highlight information would wrongly see new buttons.
        WriteBe32(second, kHliSPtm, 12345);  // times are not part of a definition
        std::vector<Sector> sectors = {
            MakeNavPack({.buttons = {wide}}),
            MakePaddingPack(0),
            second,
            MakePaddingPack(0),
            MakeNavPack({}),  // no buttons: changes nothing
        };
        TempVob vob(sectors);
        CCell cell(vob.file());
        VobReader reader(vob.file());
        ASSERT_EQ(cell.ReadCell(reader, nullptr), Status::kOk);
        EXPECT_TRUE(cell.facts.hasButtons);
        EXPECT_EQ(cell.facts.firstButtonVobu, 0);
        EXPECT_EQ(cell.facts.lastButtonVobu, c.lastButtonVobu);
        EXPECT_EQ(cell.facts.maxButtonWidth, c.width);
        EXPECT_EQ(cell.facts.maxButtonHeight, c.height);
    }
}

TEST_F(CellReaderTest, ACellWithoutButtonsInheritsNothingFromThePreviousCell) {
    // A button 3 wide whose command links to the next cell. It gives the first cell a non-zero
    // value for every button fact that the second cell has to clear.
    ButtonSpec tinyNextLink{
        .x0 = 10, .x1 = 13, .y0 = 0, .y1 = 40, .command = {0x20, 0x01, 0, 0, 0, 0, 0, 0x02}};
    std::vector<Sector> sectors = {
        MakeNavPack({.sPtm = 10, .ePtm = 20, .buttons = {tinyNextLink}, .forcedButton = 1}),
        MakePrivate1Pack({}, 0x80),
        MakePrivate1Pack({}, 0x88),
        MakePrivate1Pack({.pts = 0}, 0x20),
        MakeNavPack({.cellId = 2, .sPtm = 500, .ePtm = 600}),
        MakePaddingPack(0),
    };
    TempVob vob(sectors);
    CCell cell(vob.file());
    VobReader reader(vob.file());
    ASSERT_EQ(cell.ReadCell(reader, nullptr), Status::kOk);
    // Asserted rather than expected: if the first cell did not set these facts, finding them clear
    // in the second would prove nothing.
    ASSERT_TRUE(cell.facts.hasButtons);
    ASSERT_EQ(cell.facts.maxButtonWidth, 3);
    ASSERT_TRUE(cell.facts.allButtonsNop && cell.facts.forcedButton && cell.facts.nextLinkButton);
    ASSERT_EQ(cell.facts.audioStreams, 1);
    ASSERT_EQ(cell.facts.otherPrivateStreams, 1);

    ASSERT_EQ(cell.ReadNextCell(reader, nullptr), Status::kOk);
    EXPECT_FALSE(cell.facts.hasButtons);
    // -1 and not 0, because 0 is a valid entry: the nav pack at the start of the cell.
    EXPECT_EQ(cell.facts.firstButtonVobu, -1);
    EXPECT_EQ(cell.facts.lastButtonVobu, -1);
    EXPECT_EQ(cell.facts.maxButtonWidth, 0);
    EXPECT_EQ(cell.facts.maxButtonHeight, 0);
    EXPECT_EQ(cell.facts.allButtonsNop, 0);
    EXPECT_EQ(cell.facts.forcedButton, 0);
    EXPECT_EQ(cell.facts.nextLinkButton, 0);
    EXPECT_EQ(cell.facts.audioStreams, 0);
    EXPECT_EQ(cell.facts.otherPrivateStreams, 0);
    EXPECT_EQ(cell.facts.spuCount[0], 0);
    // The times do change over, which shows that the second cell was really read and not merely
    // cleared.
    EXPECT_EQ(cell.facts.startPtm, 500);
    EXPECT_EQ(cell.facts.endPtm, 600);
}

TEST_F(CellReaderTest, VideoStandardComesFromTheFirstPackWithPictureAndSequenceHeader) {
    struct Case {
        const char* name;
        std::vector<Sector> packs;
        TvStandard standard;
        std::string messages;
    };
    // A sequence header alone does not decide the standard, even with a clear height of 576 lines.
    // The picture has to be in the same pack.
    const Sector seqOnly = MakeVideoPack({.payload = SequenceHeader(720, 576)});
    const Case cases[] = {
        {"picture without sequence header", {PicturePack(1)}, TvStandard::kUnknown, ""},
        {"sequence header without picture", {seqOnly}, TvStandard::kUnknown, ""},
        {"480 lines", {IStartPack(480)}, TvStandard::kNtsc, "Found Video Format: NTSC\n"},
        {"240 lines", {IStartPack(240)}, TvStandard::kNtsc, "Found Video Format: NTSC\n"},
        {"576 lines", {IStartPack(576)}, TvStandard::kPal, "Found Video Format: PAL\n"},
        {"a later pack with both",
         {PicturePack(1), IStartPack(576)},
         TvStandard::kPal,
         "Found Video Format: PAL\n"},
        {"found once only",
         {IStartPack(480), IStartPack(576)},
         TvStandard::kNtsc,
         "Found Video Format: NTSC\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept over all packs of a case, as a reader would do. Once it is known, a later pack
        // neither changes it nor logs again: 480 lines followed by 576 stays NTSC with one
        // message.
        TvStandard standard = TvStandard::kUnknown;
        LogCapture log(kEnglish);
        for (const Sector& s : c.packs)
            CCell::ScanPicture(s, &standard);
        EXPECT_EQ(standard, c.standard);
        EXPECT_EQ(log.info(), c.messages);
    }
    TvStandard pal = TvStandard::kPal;
    // The return value is the coding type of the picture found, or 0 when the pack has none. It is
    // given even when the standard is already known.
    EXPECT_EQ(CCell::ScanPicture(PicturePack(1), &pal), 1);
    EXPECT_EQ(CCell::ScanPicture(PicturePack(2), &pal), 2);
    EXPECT_EQ(CCell::ScanPicture(PicturePack(3), &pal), 3);
    EXPECT_EQ(CCell::ScanPicture(DataPack(), &pal), 0);
    EXPECT_EQ(pal, TvStandard::kPal);
}

TEST(AnalyseButtons, SizesCommandsAndForcedButton) {
    using Cmd = std::array<std::uint8_t, 8>;
    // The two next links differ only in their last byte, which is 0x02 for a cell and 0x06 for a
    // program. setAndLinkNext ends like nextProgram but sets something first, so it counts as a
    // link to the next program and yet not as a button that does nothing.
    const Cmd nop{}, nextCell{0x20, 0x01, 0, 0, 0, 0, 0, 0x02},
        nextProgram{0x20, 0x01, 0, 0, 0, 0, 0, 0x06}, jump{0x30, 0x02, 0, 0, 0, 0x01, 0, 0},
        setAndLinkNext{0x90, 0x00, 0, 0, 0, 0, 0, 0x06};
    struct Case {
        const char* name;
        NavSpec nav;
        bool junkAfterTable;
        std::uint16_t width, height;
        int allNop, forced, nextLink;
    };
    auto button = [](int x0, int x1, int y0, int y1, Cmd cmd) {
        return ButtonSpec{.x0 = x0, .x1 = x1, .y0 = y0, .y1 = y1, .command = cmd};
    };
    // Width and height are maxima taken separately: 190 comes from the second button (200 - 10)
    // and 90 from the first. Sizes are 16-bit without a sign, so an x_end of 100 and an x_start of
    // 500 give 65536 - 400 = 65136.
    const Case cases[] = {
        {"largest width and height of all buttons",
         {.buttons = {button(0, 30, 0, 90, jump), button(10, 200, 5, 20, jump)}},
         false,
         190,
         90,
         0,
         0,
         0},
        {"NOP and links to the next cell or program do nothing",
         {.buttons = {button(0, 9, 0, 9, nop), button(0, 9, 0, 9, nextCell),
                      button(0, 9, 0, 9, nextProgram)}},
         false,
         9,
         9,
         1,
         0,
         1},
        {"NOP alone links nowhere", {.buttons = {button(0, 9, 0, 9, nop)}}, false, 9, 9, 1, 0, 0},
        {"one useful command keeps the buttons",
         {.buttons = {button(0, 9, 0, 9, nextCell), button(0, 9, 0, 9, jump)}},
         false,
         9,
         9,
         0,
         0,
         1},
        {"a set-and-link command to the next program",
         {.buttons = {button(0, 9, 0, 9, setAndLinkNext)}},
         false,
         9,
         9,
         0,
         0,
         1},
        {"forced-activate button",
         {.buttons = {button(0, 9, 0, 9, jump)}, .forcedButton = 3},
         false,
         9,
         9,
         0,
         1,
         0},
        {"x_end below x_start gives a huge width",
         {.buttons = {button(500, 100, 0, 9, jump)}},
         false,
         65136,
         9,
         0,
         0,
         0},
        {"BTN_NS 63 describes the 36 entries only",
         {.buttons = std::vector<ButtonSpec>(36, button(0, 40, 0, 30, nop)), .btnNs = 63},
         true,
         40,
         30,
         1,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sector s = MakeNavPack(c.nav);
        // The nav pack claims 63 buttons where the table has 36 entries. The bytes behind the
        // table are filled so that reading any of them as a button would spoil the expected 40 by
        // 30 and the all-NOP result.
        if (c.junkAfterTable) {
            // What a 37th entry would be: a wide button with a useful command.
            std::size_t e = kButtonTable + kMaxButtons * kButtonEntrySize;
            const std::uint8_t entry[18] = {0, 0x03, 0xFF, 0, 0x03, 0xFF, 0,    0, 0,
                                            0, 0x30, 0x02, 0, 0,    0,    0x01, 0, 0};
            for (std::size_t k = 0; k + 18 <= 4 * 18; k += 18)
                std::memcpy(&s[e + k], entry, 18);
        }
        // AnalyseButtons is called directly on one pack, so the cell never reads a file and a
        // table of one entry is enough.
        CCell cell(1);
        cell.facts.forcedButton = 7;  // stale facts are replaced
        cell.facts.maxButtonWidth = 999;
        cell.AnalyseButtons(s);
        EXPECT_EQ(cell.facts.maxButtonWidth, c.width);
        EXPECT_EQ(cell.facts.maxButtonHeight, c.height);
        EXPECT_EQ(cell.facts.allButtonsNop, c.allNop);
        EXPECT_EQ(cell.facts.forcedButton, c.forced);
        EXPECT_EQ(cell.facts.nextLinkButton, c.nextLink);
    }
}

// The reader takes the file a block or a mapped window at a time: cells and
// sectors on either side of an edge, and the bytes short of a sector at the
// end, come out as they lie in the file, whichever way it reads; a file the
// page cache does not hold (its pages dropped) too.
TEST_F(CellReaderTest, CellsAcrossTheReadersWindowsKeepEverySector) {
    const struct {
        VobReader::Mode mode;
        bool dropPages;
    } ways[] = {{VobReader::Mode::kReadAhead, false},
                {VobReader::Mode::kMapped, false},
                {VobReader::Mode::kMapped, true}};
    for (const auto& way : ways) {
        SCOPED_TRACE(::testing::Message()
                     << static_cast<int>(way.mode) << (way.dropPages ? " dropped" : ""));
        constexpr int kSectors = 2500;  // many blocks
        // The second cell is a single sector, 1023, and the next one starts at once at 1024, so
        // two cell changes meet around that edge. The four cells have 1023, 1, 1025 and 451
        // sectors.
        const int cellStarts[] = {0, 1023, 1024, 2049};
        std::vector<Sector> sectors;
        // Every sector gets an SCR of 1000 plus its number, and the nav packs placed below keep to
        // that, so a sector that is skipped, repeated or swapped shows up by its SCR.
        for (int k = 0; k < kSectors; ++k)
            sectors.push_back(MakePaddingPack(1000 + static_cast<std::uint64_t>(k)));
        for (int c = 0; c < 4; ++c)
            sectors[static_cast<std::size_t>(cellStarts[c])] =
                MakeNavPack({.scr = 1000 + static_cast<std::uint64_t>(cellStarts[c]),
                             .cellId = static_cast<std::uint8_t>(c + 1)});
        TempVob vob(sectors);
        {
            // Adds 4 bytes, less than a sector, at the end of the file. They must neither count as
            // a sector nor turn the end of the file into a read failure. This happens before the
            // cell and the reader are made.
            std::FILE* extra = std::fopen(vob.path().c_str(), "ab");
            ASSERT_NE(extra, nullptr);
            ASSERT_EQ(std::fwrite("tail", 1, 4, extra), 4u);
            ASSERT_EQ(std::fclose(extra), 0);
        }
        if (way.dropPages) {
            // The kernel drops only pages that are already written to disk, so the file is synced
            // before it is asked to drop them.
            ASSERT_EQ(::fsync(fileno(vob.file())), 0);
            ASSERT_EQ(::posix_fadvise(fileno(vob.file()), 0, 0, POSIX_FADV_DONTNEED), 0);
        }
        CCell cell(vob.file());
        VobReader reader(vob.file(), way.mode);
        std::atomic<int> done{0};
        // The loop checks the cell read just before it and then reads the next one at its end.
        // After the fourth cell the status must therefore be kEnd.
        Status read = cell.ReadCell(reader, &done);
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(c);
            ASSERT_EQ(read, Status::kOk);
            int first = cellStarts[c];
            int end = c < 3 ? cellStarts[c + 1] : kSectors;
            EXPECT_EQ(cell.facts.firstSector, first);
            EXPECT_EQ(cell.facts.cellId, c + 1);
            ASSERT_EQ(cell.m_nSectorCount, end - first);
            for (int i = 0; i < cell.m_nSectorCount; ++i) {
                const SectorInfo& e = cell.Entry(i);
                ASSERT_EQ(e.m_nSector, first + i);
                ASSERT_EQ(e.m_nKind, i == 0 ? kKindNav : kKindPadding) << i;
                // The SCR is rebuilt from the two raw fields of the entry and has to equal 1000
                // plus the sector's number in the file, not in the cell.
                ASSERT_EQ(DecodeScr(e.m_wScrHigh, e.m_dwScrLow).m_dwBase,
                          static_cast<std::uint32_t>(1000 + first + i))
                    << i;
            }
            read = cell.ReadNextCell(reader, &done);
        }
        EXPECT_EQ(read, Status::kEnd);
        EXPECT_EQ(done.load(), kSectors);
        EXPECT_EQ(reader.Position(), kSectors);
    }
}

// Sectors asked for apart from the reader's sequence are the file's own,
// whether they lie in the block the reader holds, across one of its edges,
// behind it or past the end of the file (the sectors there are zeroes).
TEST_F(CellReaderTest, SectorsReadApartAreTheFilesWhereverTheyLie) {
    constexpr int kSectors = 2500;
    std::vector<Sector> sectors;
    for (int k = 0; k < kSectors; ++k)
        sectors.push_back(MakePaddingPack(1000 + static_cast<std::uint64_t>(k)));
    TempVob vob(sectors);
    for (VobReader::Mode mode : {VobReader::Mode::kReadAhead, VobReader::Mode::kMapped}) {
        SCOPED_TRACE(static_cast<int>(mode));
        std::rewind(vob.file());
        VobReader reader(vob.file(), mode);
        ByteSpan at;
        // Brings the reader to the middle of the file in sequence, so the cases below can lie
        // behind it, around it and ahead of it.
        while (reader.Position() < 1500) {
            ASSERT_EQ(reader.Current(&at), Status::kOk);
            reader.Advance();
        }
        ASSERT_EQ(reader.Current(&at), Status::kOk);
        // The first sector, the number asked for, and the number of whole sectors the file has
        // there. From 2495 only 5 of 10 exist, 2495 to 2499, so the call returns 5 and still
        // succeeds.
        const struct {
            std::int64_t first;
            int count;
            int whole;
        } cases[] = {
            {1100, 3, 3}, {1020, 8, 8}, {2040, 16, 16}, {0, 2, 2}, {1500, 1, 1}, {2495, 10, 5},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.first);
            // Filled with 0xEE beforehand, so zeroes behind the end of the file prove that
            // ReadSectors wrote them.
            std::vector<std::uint8_t> buf(static_cast<std::size_t>(c.count) * kSectorSize, 0xEE);
            Result<int> got = reader.ReadSectors(c.first, c.count, buf.data());
            ASSERT_TRUE(got.ok());
            EXPECT_EQ(got.value(), c.whole);
            for (int k = 0; k < c.count; ++k) {
                const std::uint8_t* sector = buf.data() + static_cast<std::size_t>(k) * kSectorSize;
                if (k < c.whole) {
                    const Sector& want = sectors[static_cast<std::size_t>(c.first + k)];
                    EXPECT_TRUE(std::equal(want.begin(), want.end(), sector)) << k;
                } else {
                    EXPECT_TRUE(std::all_of(sector, sector + kSectorSize, [](std::uint8_t b) {
                        return b == 0;
                    })) << k;
                }
            }
        }
        EXPECT_EQ(reader.Position(), 1500) << "reading apart leaves the sequence where it was";
    }
}

// The packs a still may be built from (nav, the I-frames' video packs and
// subpicture packs) are kept aside as they are read, and so are a cell's nav,
// audio and padding packs when it keeps its audio; the others are not.
TEST_F(CellReaderTest, PacksTheStillOrTheAudioNeedsAreKeptAsTheyPass) {
    // The nav pack says that the I-frame ends at sector 2, so the video packs at 1 and 2 belong to
    // it and the one at 3 does not. The nav pack at sector 7 starts the next cell.
    std::vector<Sector> sectors = {MakeNavPack({.firstRefEa = 2}),
                                   MakeVideoPack({}),
                                   MakeVideoPack({.scr = 1}),
                                   MakeVideoPack({.scr = 2}),  // past the I-frame
                                   MakePrivate1Pack({.scr = 7}, 0x80),
                                   MakePrivate1Pack({.pts = 90000}, 0x20),
                                   MakePaddingPack(9),
                                   MakeNavPack({.cellId = 2})};
    // Sector 7 is false in both lists: the first read sees it in order to end the cell, but it
    // belongs to the next cell and must not be kept yet.
    const bool forStill[] = {true, true, true, false, false, true, false, false};
    const bool forAudio[] = {true, false, false, false, true, false, true, false};
    for (bool keepAudio : {true, false}) {
        SCOPED_TRACE(keepAudio);
        TempVob vob(sectors);
        CCell cell(vob.file());
        // Has to be set before the read, because packs are kept as they pass and not fetched
        // later.
        cell.options.keepAudio = keepAudio;
        VobReader reader(vob.file());
        ASSERT_EQ(cell.ReadCell(reader, nullptr), Status::kOk);
        ASSERT_EQ(cell.m_nSectorCount, 7);
        for (std::size_t k = 0; k < sectors.size(); ++k) {
            const std::uint8_t* pack = reader.Kept(static_cast<std::int64_t>(k));
            // Kept gives null for a pack that was not kept. Audio and padding are expected only
            // with keepAudio; the nav pack, the I-frame's video and the subpicture pack are
            // expected either way.
            ASSERT_EQ(pack != nullptr, forStill[k] || (keepAudio && forAudio[k])) << k;
            if (pack != nullptr) {
                EXPECT_TRUE(std::equal(sectors[k].begin(), sectors[k].end(), pack));
            }
        }
        // Starting the next cell empties the store, so a pointer got from Kept must not be used
        // beyond this call. Sector 7, refused before, is now the new cell's own nav pack.
        ASSERT_EQ(cell.ReadNextCell(reader, nullptr), Status::kOk);
        EXPECT_EQ(reader.Kept(0), nullptr) << "the next cell keeps its own packs only";
        EXPECT_NE(reader.Kept(7), nullptr);
    }
}

// A full store keeps no more packs, and sectors read apart come from the
// store where it holds them all and from the file otherwise: here the file is
// overwritten after the cell was read, so the two can be told apart.
TEST_F(CellReaderTest, SectorsReadApartComeFromTheKeptPacksWhereTheyHoldThem) {
    constexpr int kVideoPacks = 300;  // far more than the store holds
    std::vector<Sector> sectors = {MakeNavPack({})};
    for (int k = 1; k <= kVideoPacks; ++k)
        sectors.push_back(MakeVideoPack({.scr = static_cast<std::uint64_t>(k)}));
    // The nav pack takes one of these places, so the store is full after kept - 1 video packs and
    // sector kept is the first one left out.
    const int kept = static_cast<int>(VobReader::kStillPacks);
    for (VobReader::Mode mode : {VobReader::Mode::kReadAhead, VobReader::Mode::kMapped}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TempVob vob(sectors);
        CCell cell(vob.file());
        VobReader reader(vob.file(), mode);
        ASSERT_EQ(cell.ReadCell(reader, nullptr), Status::kOk);
        ASSERT_EQ(cell.m_nSectorCount, kVideoPacks + 1);
        for (int k = 0; k <= kVideoPacks; ++k)
            ASSERT_EQ(reader.Kept(k) != nullptr, k < kept) << k;

        Sector other = MakePaddingPack(77);
        {
            // Opened for update, so the first 200 sectors are overwritten in place and the file
            // keeps its length. The reader still has the file open and its store filled from
            // before.
            std::FILE* out = std::fopen(vob.path().c_str(), "r+b");
            ASSERT_NE(out, nullptr);
            for (int k = 0; k < 200; ++k)
                ASSERT_EQ(std::fwrite(other.data(), 1, other.size(), out), other.size());
            ASSERT_EQ(std::fclose(out), 0);
        }
        const struct {
            int first, count;
            // A request is served from the store only when all its sectors are there. From kept -
            // 1, one sector comes from the store, but two come from the file, the kept one
            // included. The cases stay below sector 200, where the file's contents are known to
            // have changed.
            bool fromStore;
        } cases[] = {{0, 1, true},         {1, kept - 1, true}, {kept - 1, 1, true},
                     {kept - 1, 2, false}, {kept, 1, false},    {150, 3, false}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.first);
            std::vector<std::uint8_t> buf(static_cast<std::size_t>(c.count) * kSectorSize);
            Result<int> got = reader.ReadSectors(c.first, c.count, buf.data());
            ASSERT_TRUE(got.ok());
            ASSERT_EQ(got.value(), c.count);
            for (int k = 0; k < c.count; ++k) {
                // The original pack shows that the store answered, the padding pack that the file
                // did.
                const Sector& want =
                    c.fromStore ? sectors[static_cast<std::size_t>(c.first + k)] : other;
                EXPECT_TRUE(std::equal(want.begin(), want.end(),
                                       buf.data() + static_cast<std::size_t>(k) * kSectorSize))
                    << k;
            }
        }
    }
}

// A file that cannot be read (here a folder, whose reads fail) is a failure
// at the sector where the read failed, told once, not an end of file.
TEST_F(CellReaderTest, AReadFailureIsAFailureAtItsSector) {
    TempDir dir;
    // On Linux a folder can be opened for reading like this, and the error comes only with the
    // first read, which is the failure wanted here.
    std::FILE* folder = std::fopen(dir.path().c_str(), "rb");
    ASSERT_NE(folder, nullptr);
    LogCapture log(kEnglish);
    {
        // The cell gets a fixed table size, since a folder has no useful sector count. The inner
        // block ends the reader before the file under it is closed.
        CCell cell(8);
        VobReader reader(folder);
        EXPECT_EQ(cell.ReadCell(reader, nullptr), Status::kFailed);
    }
    std::fclose(folder);
    // The whole error text is compared, so a second report of the same failure would fail the test
    // too.
    EXPECT_EQ(log.errors(), "Couldn't read sector 0, exiting \n");
}

}  // namespace
