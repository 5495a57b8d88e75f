// The menu cell address table and VOBU map rewritten from the new VOB: found
// cells, added cells with and without room, maps that shrink, keep or grow
// their sector span, and tables that lie outside the file.
#include <gtest/gtest.h>

#include "ifo/address_tables.h"
#include "ifo/ifo_image.h"
#include "ifo/ifo_patch.h"
#include "support/ifo_builder.h"
#include "support/log_capture.h"

using namespace ifo_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Only the playback sector range is filled in; the other members stay value-initialised, so a test
// that uses At says nothing about them.
VobCell At(std::uint16_t vob, std::uint8_t cell, std::uint32_t first, std::uint32_t last) {
    VobCell c{vob, cell, {}, {}};
    c.playback.firstSector = first;
    c.playback.lastSector = last;
    return c;
}

// Runs PatchCellAdt on a built titleset image. The patched bytes land in out_ and the messages in
// log_, so a test can check status, table bytes and wording after one call.
class CellAdtTest : public ::testing::Test {
protected:
    // out_ is filled before the status is returned, so it also holds the image after a refusal.
    // The refusal tests depend on this when they compare out_ with their input.
    Status Patch(const Bytes& bytes, const std::vector<VobCell>& cells) {
        SetVobCells(&tables_, cells);
        IfoImage image(bytes, "VTS_01_0.IFO");
        Status r = PatchCellAdt(image, tables_);
        out_.assign(image.contents().begin(), image.contents().end());
        return r;
    }
    // Byte offset of entry k: the table's sector, then an 8-byte header, then 12 bytes per entry.
    // Entry 2 starts 32 bytes into the table. Within an entry the VOB ID is at 0, the cell ID at
    // 2, the first sector at 4 and the last at 8.
    std::size_t Entry(const IfoLayout& l, int k) const { return l.cellAdt * 2048 + 8 + 12 * k; }

    LogCapture log_{kEnglish};
    MenuCellTables tables_;
    Bytes out_;
};

TEST_F(CellAdtTest, DeclaredCellsTakeTheirNewSectorsAndOthersKeepTheirs) {
    IfoBuilder b = IfoBuilder::Titleset();
    b.CellAdt({{1, 1, 0, 100}, {2, 1, 101, 387}, {3, 1, 388, 395}});
    Bytes bytes = b.Build();
    // The cells come out of table order, 3/1 before 1/1, so entries have to be matched by VOB and
    // cell ID and not by position. Cell 2/1 is not in the list and must keep its old range, 101 to
    // 387.
    ASSERT_EQ(Patch(bytes, {At(3, 1, 9, 16), At(1, 1, 0, 8)}), Status::kOk);
    const IfoLayout& l = b.layout();
    EXPECT_EQ(
        (std::vector<std::uint32_t>{Be32(out_, Entry(l, 0) + 4), Be32(out_, Entry(l, 0) + 8),
                                    Be32(out_, Entry(l, 1) + 4), Be32(out_, Entry(l, 1) + 8),
                                    Be32(out_, Entry(l, 2) + 4), Be32(out_, Entry(l, 2) + 8)}),
        (std::vector<std::uint32_t>{0, 8, 101, 387, 9, 16}));
    // The end address counts from the table's start and names its last byte: 8 + 3 * 12 - 1 = 43.
    // No entry was added, so it must not change.
    EXPECT_EQ(Be32(out_, l.cellAdt * 2048 + 4), 43u);
    EXPECT_EQ(log_.all(), "");
}

TEST_F(CellAdtTest, TwoMissingCellsAreAppendedInTableOrder) {
    IfoBuilder b = IfoBuilder::Titleset();
    b.CellAdt({{1, 1, 0, 100}, {2, 1, 101, 387}});
    Bytes bytes = b.Build();
    const IfoLayout& l = b.layout();
    // With the count forced to 1 the two entries can only be told from the end address: (31 + 1 -
    // 8) / 12 = 2. Trusting the count would put the added cells over entry 1.
    PutBe16(&bytes, l.cellAdt * 2048, 1);  // a count of VOB IDs, as some authoring tools write
    ASSERT_EQ(Patch(bytes, {At(7, 1, 20, 29), At(1, 1, 0, 8), At(8, 2, 30, 39)}), Status::kOk);
    EXPECT_EQ(Be16(out_, l.cellAdt * 2048), 4) << "the number of entries";
    // Each added entry moves the end address by 12 bytes: 31 + 24 = 55, which is 8 + 4 * 12 - 1.
    EXPECT_EQ(Be32(out_, l.cellAdt * 2048 + 4), 31u + 24u);
    // Cell 1/1 already has an entry, so the additions start at index 2: first 7/1, then 8/2, in
    // the order of the cell list.
    EXPECT_EQ(Be16(out_, Entry(l, 2)), 7);
    EXPECT_EQ(out_[Entry(l, 2) + 2], 1);
    EXPECT_EQ(Be32(out_, Entry(l, 2) + 4), 20u);
    EXPECT_EQ(Be32(out_, Entry(l, 2) + 8), 29u);
    EXPECT_EQ(Be16(out_, Entry(l, 3)), 8);
    EXPECT_EQ(out_[Entry(l, 3) + 2], 2);
    EXPECT_EQ(Be32(out_, Entry(l, 3) + 8), 39u);
    EXPECT_EQ(log_.errors(),
              "Problem found in VTSM_C_ADT! Found a cell (7/1) that was not originally declared! "
              "Fixing the table...\n"
              "Problem found in VTSM_C_ADT! Found a cell (8/2) that was not originally declared! "
              "Fixing the table...\n");
}

TEST_F(CellAdtTest, MissingCellWithoutRoomInTheLastSectorIsOnlyReported) {
    std::vector<AdtEntry> entries;
    // VOB 1 gets cells 1 to 169, none of which matches 2/1. Header and entries take 8 + 169 * 12 =
    // 2036 of the sector's 2048 bytes.
    for (int k = 0; k < 169; ++k)
        entries.push_back({1, static_cast<std::uint8_t>(k + 1), 0, 0});
    IfoBuilder b = IfoBuilder::Titleset();
    b.CellAdt(entries, 2040);
    Bytes bytes = b.Build();
    // Lack of room is not a failure of the patch: the status stays kOk, the table keeps its bytes,
    // and only the error message tells that the cell is absent from it.
    ASSERT_EQ(Patch(bytes, {At(2, 1, 5, 6)}), Status::kOk);
    EXPECT_EQ(out_, bytes);
    EXPECT_EQ(log_.errors(),
              "Problem in VTSM_C_ADT! Found a cell (2/1) that was not originally declared! Can't "
              "fix the table, you'll need an IFOEdit mock strip.\n");
}

TEST_F(CellAdtTest, NoTableNoChange) {
    Bytes bytes = IfoBuilder::Titleset().NoCellAdt().Build();
    // Without a table a cell that has no entry is no problem either: 2/1 is passed over with no
    // message, unlike in the tests above.
    ASSERT_EQ(Patch(bytes, {At(2, 1, 5, 6)}), Status::kOk);
    EXPECT_EQ(out_, bytes);
    EXPECT_EQ(log_.all(), "");
}

TEST_F(CellAdtTest, TableOutsideTheFileIsRefused) {
    struct Case {
        std::size_t field;  // 0 = the table pointer, else offset in the table
        std::uint32_t value;
        const char* message;
    };
    // Three ways to be out of bounds: a table pointer past the file, an end address past the file,
    // and an end address of 3, which falls inside the table's own 8-byte header.
    const Case cases[] = {
        {0, 500,
         "VTS_01_0.IFO is damaged: its menu cell address table at sector 500 lies "
         "outside the file\n"},
        {4, 0x00FFFFFF,
         "VTS_01_0.IFO is damaged: its menu cell address table ends at byte "
         "16777215, outside the file\n"},
        {4, 3,
         "VTS_01_0.IFO is damaged: its menu cell address table ends at byte 3, outside the "
         "file\n"},
    };
    for (const Case& c : cases) {
        IfoBuilder b = IfoBuilder::Titleset();
        Bytes bytes = b.Build();
        if (c.field == 0)
            PutBe32(&bytes, 0xD8, c.value);
        else
            PutBe32(&bytes, b.layout().cellAdt * 2048 + c.field, c.value);
        // The capture lives as long as the fixture, so messages of the previous case would
        // otherwise add to this one's.
        log_.Clear();
        EXPECT_EQ(Patch(bytes, {At(1, 1, 5, 6)}), Status::kFailed);
        EXPECT_EQ(log_.errors(), c.message);
        // A refused table must leave the whole image as it was, not half patched.
        EXPECT_EQ(out_, bytes);
    }
}

// A map is a 4-byte end address and 4 bytes per entry. 511 entries take 4 + 2044 = 2048 bytes,
// exactly one sector, and 512 spill into a second; 1023 fill two. An empty map still takes one
// sector for its end address.
TEST(MapSectors, CountsTheSectorsTheMapFills) {
    const std::pair<int, int> cases[] = {{0, 1},   {10, 1},  {500, 1},  {511, 1}, {512, 2},
                                         {520, 2}, {600, 2}, {1023, 2}, {1024, 3}};
    for (auto [entries, sectors] : cases)
        EXPECT_EQ(MapSectors(entries), sectors) << entries;
}

// Runs PatchVobuAdmap and keeps the image with its spare sectors, the image length, and the move
// the patch reports. A shift is the old sector span less the new one: negative when the map grew,
// positive when it shrank.
class VobuMapTest : public ::testing::Test {
protected:
    // Keeps the image and layout from before the patch, since tests look up the old table pointers
    // there to tell where a table has gone.
    Status Patch(int declared, int vobus) {
        IfoBuilder b = IfoBuilder::Titleset();
        b.VobuMap(declared);
        before_ = b.Build();
        layout_ = b.layout();
        return PatchBytes(before_, vobus);
    }
    // Takes ready-made bytes, for images without a map or with a damaged one. It does not set
    // layout_, so a caller that uses Map() or EntryAt() has to do that first.
    Status PatchBytes(const Bytes& bytes, int vobus) {
        tables_.Clear();
        SetVobus(&tables_, vobus);
        IfoImage image(bytes, "VTS_01_0.IFO");
        moveFrom_ = 0;
        shift_ = 0;
        Result<MapShift> move = PatchVobuAdmap(image, tables_);
        // The value is read only on success; after a failure moveFrom_ and shift_ keep the zeroes
        // set above, which also wipes what an earlier call in the same test left.
        if (move.ok()) {
            moveFrom_ = move.value().moveFrom;
            shift_ = move.value().shift;
        }
        Status r = move.status();
        // The image, spare sectors included: a grown map reaches into them.
        all_.assign(image.bytes().begin(), image.bytes().end());
        length_ = image.length();
        return r;
    }
    std::size_t Map() const { return layout_.vobuMap * 2048; }
    // Entries follow the map's 4-byte end address. They are read from all_, because a grown map
    // can reach past the old end of the file.
    std::uint32_t EntryAt(int k) const { return Be32(all_, Map() + 4 + 4 * k); }

    LogCapture log_{kEnglish};
    MenuCellTables tables_;
    IfoLayout layout_;
    Bytes before_, all_;
    std::size_t length_ = 0;
    int moveFrom_ = 0, shift_ = 0;
};

TEST_F(VobuMapTest, ShorterListClearsTheRestOfTheMap) {
    ASSERT_EQ(Patch(100, 40), Status::kOk);
    for (int k = 0; k < 40; ++k)
        ASSERT_EQ(EntryAt(k), 0x100u + 3 * k) << k;
    for (int k = 40; k < 100; ++k)
        ASSERT_EQ(EntryAt(k), 0u) << k;
    // 4 + 40 * 4 - 1 = 163: the end address follows the shorter list, though the map still has its
    // sector.
    EXPECT_EQ(Be32(all_, Map()), 163u);
    EXPECT_EQ(shift_, 0);
    // The first sector after the old map, reported even when the shift is 0.
    EXPECT_EQ(moveFrom_, static_cast<int>(layout_.vobuMap) + 1);
    EXPECT_EQ(log_.all(), "");
    EXPECT_EQ(length_, before_.size()) << "the length is set by the size patch";
}

TEST_F(VobuMapTest, GrowingByASectorMovesWhatFollowsUp) {
    // 500 entries take 2004 bytes, one sector; 520 take 2084, two. What follows therefore has to
    // move up by one sector.
    ASSERT_EQ(Patch(500, 520), Status::kOk);
    EXPECT_EQ(shift_, -1);
    EXPECT_EQ(moveFrom_, static_cast<int>(layout_.vobuMap) + 1);
    // The pointers come from the image before the patch, so adding 1 gives the sector where the
    // moved contents must now lie.
    std::uint32_t e0 = Be32(before_, 0xE0), e4 = Be32(before_, 0xE4);
    EXPECT_TRUE(SectorIsPattern(all_, e0 + 1, 0xE0));
    EXPECT_TRUE(SectorIsPattern(all_, e4 + 1, 0xE4));
    for (int k = 0; k < 520; ++k)
        ASSERT_EQ(EntryAt(k), 0x100u + 3 * k) << k;
    EXPECT_EQ(Be32(all_, Map()), 2083u);
    // Past the new last entry the map's second sector holds nothing of the moved table.
    for (std::size_t i = Map() + 2084; i < Map() + 4096; ++i)
        ASSERT_EQ(all_[i], 0) << i;
    EXPECT_EQ(log_.errors(),
              "The original VTSM_VOBU_ADMAP is incomplete. Found more VOBUs (520) in the VOB file "
              "than declared in the original table (500)\nFixing the table\n");
}

TEST_F(VobuMapTest, AMapFillingItsSectorExactlyStillMovesTheNextTable) {
    // 511 entries take 2048 bytes: the next table starts right after, one
    // sector on; 520 entries need a second sector.
    ASSERT_EQ(Patch(511, 520), Status::kOk);
    // Checks the premise of the test: the next table lies directly behind the map, with no free
    // sector between them to absorb the growth.
    EXPECT_EQ(Be32(before_, 0xE0), layout_.vobuMap + 1);
    EXPECT_EQ(shift_, -1);
    EXPECT_EQ(moveFrom_, static_cast<int>(layout_.vobuMap) + 1);
    EXPECT_TRUE(SectorIsPattern(all_, layout_.vobuMap + 2, 0xE0));
    // The last entry lies at byte 4 + 4 * 519 = 2080 of the map, in the second sector, where the
    // next table used to start.
    EXPECT_EQ(EntryAt(519), 0x100u + 3 * 519);
}

TEST_F(VobuMapTest, ShrinkingBySectorsLeavesTheMoveToTheSizePatch) {
    ASSERT_EQ(Patch(600, 10), Status::kOk);
    // 600 entries take 2404 bytes, two sectors, and 10 take 44, one, so one sector comes free. The
    // next table still starts at old map + 2, which is what moveFrom_ names.
    EXPECT_EQ(shift_, 1);
    EXPECT_EQ(moveFrom_, static_cast<int>(layout_.vobuMap) + 2);
    // Looked up at its old pointer without an offset: unlike growth, shrinking leaves the
    // following tables where they are and only reports the shift.
    EXPECT_TRUE(SectorIsPattern(all_, Be32(before_, 0xE0), 0xE0));
    EXPECT_EQ(Be32(all_, Map()), 43u);
    // The clearing has to cover the old map's second sector too, not just the one that the new map
    // fills.
    for (int k = 10; k < 600; ++k)
        ASSERT_EQ(EntryAt(k), 0u) << k;
    EXPECT_EQ(log_.all(), "");
}

TEST_F(VobuMapTest, GrowthIsBoundByTheSpareSectors) {
    // 20991 entries fill 41 sectors exactly: 40 more than one.
    ASSERT_EQ(Patch(10, 20991), Status::kOk);
    EXPECT_EQ(shift_, -40);
    EXPECT_TRUE(SectorIsPattern(all_, Be32(before_, 0xE4) + 40, 0xE4));
    log_.Clear();
    // One entry more needs a 42nd sector, 41 beyond the original, which is more than the spare
    // sectors allow. Patch builds a new image, so the growth above has no effect here.
    ASSERT_EQ(Patch(10, 20992), Status::kFailed);
    EXPECT_EQ(log_.errors(),
              "The original VTSM_VOBU_ADMAP is incomplete. Found more VOBUs (20992) in the VOB "
              "file than declared in the original table (10)\nCan't fix the table, exiting\n");
    // Only the file's own bytes are compared; the spare sectors behind length_ are left out.
    Bytes own(all_.begin(), all_.begin() + static_cast<long>(length_));
    EXPECT_EQ(own, before_);
    EXPECT_EQ(shift_, 0);
}

TEST_F(VobuMapTest, NoMapNoChange) {
    before_ = IfoBuilder::Titleset().NoVobuMap().Build();
    ASSERT_EQ(PatchBytes(before_, 12), Status::kOk);
    EXPECT_EQ(Bytes(all_.begin(), all_.begin() + static_cast<long>(length_)), before_);
    // Sector 0 and shift 0 tell the caller that there is nothing to move.
    EXPECT_EQ(moveFrom_, 0);
    EXPECT_EQ(shift_, 0);
}

TEST_F(VobuMapTest, MapOutsideTheFileIsRefused) {
    struct Case {
        bool pointer;
        std::uint32_t value;
        const char* message;
    };
    // The value 0xFFFFFFFB is near the top of 32 bits: adding even one sector's 2048 bytes to it
    // in 32 bits would wrap to 2043 and look valid. An end address of 2 falls inside the map's own
    // 4-byte end address field.
    const Case cases[] = {
        {true, 0x10000,
         "VTS_01_0.IFO is damaged: its menu VOBU map at sector 65536 lies "
         "outside the file\n"},
        {false, 0xFFFFFFFB,
         "VTS_01_0.IFO is damaged: its menu VOBU map ends at byte 4294967291, "
         "outside the file\n"},
        {false, 2,
         "VTS_01_0.IFO is damaged: its menu VOBU map ends at byte 2, outside the "
         "file\n"},
    };
    for (const Case& c : cases) {
        IfoBuilder b = IfoBuilder::Titleset();
        Bytes bytes = b.Build();
        // Map() reads layout_, so it has to be set before the end address is overwritten.
        layout_ = b.layout();
        PutBe32(&bytes, c.pointer ? 0xDC : Map(), c.value);
        log_.Clear();
        EXPECT_EQ(PatchBytes(bytes, 5), Status::kFailed);
        EXPECT_EQ(log_.errors(), c.message);
        EXPECT_EQ(Bytes(all_.begin(), all_.begin() + static_cast<long>(length_)), bytes);
    }
}

}  // namespace
