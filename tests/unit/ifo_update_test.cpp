// Sizes and sector pointers after the menu VOBU map changed its span, the IFO
// update of one menu VOB with its BUP, and the titleset start sectors of
// VIDEO_TS.IFO.
#include <gtest/gtest.h>

#include <filesystem>

#include "ifo/ifo_image.h"
#include "menu_processor.h"
#include "support/fixture.h"
#include "support/ifo_builder.h"
#include "support/log_capture.h"
#include "vob/cell.h"

using namespace ifo_test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// `extraBytes` leaves a partial sector at the end, for sizes that are not a multiple of 2048.
void MakeFile(const std::string& path, int sectors, int extraBytes = 0) {
    WriteFileBytes(path, std::vector<unsigned char>(
                             static_cast<std::size_t>(sectors) * 2048 + extraBytes, 0x5A));
}

Bytes Read(const std::string& path) {
    auto b = ReadFileBytes(path);
    return Bytes(b.begin(), b.end());
}

void Write(const std::string& path, const Bytes& b) {
    WriteFileBytes(path, std::vector<unsigned char>(b.begin(), b.end()));
}

// Every byte equal except in the listed 4-byte header fields.
void ExpectEqualBut(const Bytes& a, const Bytes& b, std::initializer_list<std::size_t> fields) {
    // The sizes must match before the loop, which indexes both vectors up to the size of the
    // first. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        bool inField = false;
        for (std::size_t f : fields)
            inField = inField || (i >= f && i < f + 4);
        if (!inField) {
            ASSERT_EQ(a[i], b[i]) << "byte " << i;
        }
    }
}

// Runs the two patches in the order the IFO update needs: the map patch says from which sector the
// later tables move and by how much, and the size patch applies that. The files in the temporary
// folder give the sizes that end up in the header.
class IfoSizesTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine_.m_szVobBase = dir_.path() + "/VTS_01_";
        // The 700 extra bytes must not count: the tests below expect 5 sectors for this VOB.
        MakeFile(dir_.path() + "/VTS_01_0.VOB", 5, 700);
        MakeFile(dir_.path() + "/VTS_01_1.VOB", 100);
        // The gap at part 2 shows that counting goes on past an absent part: the title VOBs add up
        // to 100 + 7 = 107 sectors.
        MakeFile(dir_.path() + "/VTS_01_3.VOB", 7);  // no VTS_01_2.VOB
    }
    // Runs the map patch with `vobus` VOBUs, then the size patch.
    int Run(IfoBuilder& b, int vobus, bool vmg = false) {
        before_ = b.Build();
        layout_ = b.layout();
        IfoImage image(before_, vmg ? "VIDEO_TS.IFO" : "VTS_01_0.IFO");
        SetVobus(&engine_, vobus);
        int moveFrom = 0, shift = 0;
        // `moveFrom` and `shift` are outputs. They stay 0 when the map keeps its number of
        // sectors, and the size patch then moves nothing.
        int r = engine_.PatchVobuAdmap(image, engine_.cellTables.Vobus(),
                                       engine_.cellTables.vobus.data(), &moveFrom, &shift);
        // The size patch is skipped after a failed map patch, whose move values could not be
        // relied on.
        if (r == 0) r = engine_.PatchIfoSizes(image, moveFrom, shift, vmg);
        // The contents are copied after both patches, so their size is the IFO's new length and
        // not the one it was built with.
        after_.assign(image.contents().begin(), image.contents().end());
        return r;
    }

    TempDir dir_;
    LogCapture log_{kEnglish};
    CMenuProcessor engine_;
    IfoLayout layout_;
    Bytes before_, after_;
};

// A map takes 4 bytes plus 4 for each VOBU: 404 bytes for 100 and 164 for 40, one sector either
// way. No table moves, and the IFO keeps its 8 sectors.
TEST_F(IfoSizesTest, SameMapSpanChangesOnlyTheSizes) {
    IfoBuilder b = IfoBuilder::Titleset();
    b.VobuMap(100);
    ASSERT_EQ(Run(b, 40), 0);
    ASSERT_EQ(layout_.sectors, 8u);
    EXPECT_EQ(Be32(after_, 0x1C), 7u);
    EXPECT_EQ(Be32(after_, 0xC0), 8u);
    EXPECT_EQ(Be32(after_, 0xC4), 8u + 5u);
    // The last sector of the whole set: 107 title sectors, the IFO and its BUP at 8 each, 5 for
    // the menu VOB, less 1 because sectors count from 0, which gives 127.
    EXPECT_EQ(Be32(after_, 0x0C), 107u + 2 * 8u + 5u - 1u);
    Bytes expectedMap = before_;  // the map's own bytes change too: compare the rest
    for (std::size_t i = layout_.vobuMap * 2048; i < (layout_.vobuMap + 1) * 2048; ++i)
        expectedMap[i] = after_[i];
    ExpectEqualBut(after_, expectedMap, {0x0C, 0x1C, 0xC0, 0xC4});
}

// 500 VOBUs take 2004 bytes and fit in one sector; 520 take 2084 and need a second. The tables
// behind the map must make room for it, and each header size that depends on the IFO's length
// follows.
TEST_F(IfoSizesTest, GrownMapPushesTheLaterTablesAndTheirPointersUp) {
    IfoBuilder b = IfoBuilder::Titleset();
    b.Lu({{{CellSpec{}}}}).VobuMap(500);
    ASSERT_EQ(Run(b, 520), 0);
    std::size_t n = layout_.sectors;
    ASSERT_EQ(after_.size(), (n + 1) * 2048);
    // These point to tables before the map or, for 0xDC, to the map itself, which grows at its end
    // and so keeps its start.
    for (std::size_t f : {0xC8, 0xCC, 0xD0, 0xD4, 0xD8, 0xDC})
        EXPECT_EQ(Be32(after_, f), Be32(before_, f)) << f;
    for (std::size_t f : {0xE0, 0xE4}) {
        EXPECT_EQ(Be32(after_, f), Be32(before_, f) + 1) << f;
        // Looks at the sector the new pointer names, so a pointer raised without moving its table,
        // or a table moved without its pointer, fails here.
        EXPECT_TRUE(SectorIsPattern(after_, Be32(after_, f), static_cast<std::uint8_t>(f)));
    }
    // The IFO now has n + 1 sectors, so its last sector is n.
    EXPECT_EQ(Be32(after_, 0x1C), n);
    EXPECT_EQ(Be32(after_, 0xC0), n + 1);
    EXPECT_EQ(Be32(after_, 0xC4), n + 1 + 5);
    // The extra sector counts twice, once in the IFO and once in the BUP.
    EXPECT_EQ(Be32(after_, 0x0C), 107 + 2 * (n + 1) + 5 - 1);
    EXPECT_EQ(engine_.m_nIfoLen, static_cast<int>(after_.size()));
}

// 600 VOBUs take 2404 bytes, two sectors, and 10 take 44 bytes, one sector. The tables behind the
// map move down by one sector, over the map's old second sector.
TEST_F(IfoSizesTest, ShrunkMapPullsTheLaterTablesDown) {
    IfoBuilder b = IfoBuilder::Titleset();
    b.VobuMap(600).TailSectors(2);
    ASSERT_EQ(Run(b, 10), 0);
    std::size_t n = layout_.sectors;
    ASSERT_EQ(after_.size(), (n - 1) * 2048);
    for (std::size_t f : {0xE0, 0xE4}) {
        EXPECT_EQ(Be32(after_, f), Be32(before_, f) - 1) << f;
        EXPECT_TRUE(SectorIsPattern(after_, Be32(after_, f), static_cast<std::uint8_t>(f)));
        // With two sectors to each tail table, the second is checked as well: a move that stops
        // after the first sector of a table would show here.
        EXPECT_TRUE(SectorIsPattern(after_, Be32(after_, f) + 1, static_cast<std::uint8_t>(f)));
    }
    EXPECT_EQ(Be32(after_, 0xD8), Be32(before_, 0xD8));
    // One sector fewer than the n before, so n - 1 sectors with n - 2 as the last.
    EXPECT_EQ(Be32(after_, 0x1C), n - 2);
    EXPECT_EQ(Be32(after_, 0xC0), n - 1);
}

// A pointer between the map's start and the first sector after its old span belongs to no table
// that moves, so there is no right new value for it. The patch must refuse it before it changes
// anything.
TEST_F(IfoSizesTest, PointerIntoTheOldMapSpanIsRefused) {
    IfoBuilder b = IfoBuilder::Titleset();
    b.VobuMap(600);
    Bytes bytes = b.Build();
    std::uint32_t map = b.layout().vobuMap;
    PutBe32(&bytes, 0xE0, map + 1);  // the map's second sector
    IfoImage image(bytes, "VTS_01_0.IFO");
    // The old map covers sectors map and map + 1, so the tables behind it start at map + 2, the
    // value passed as moveFrom.
    EXPECT_EQ(engine_.PatchIfoSizes(image, static_cast<int>(map) + 2, 1, false), -1);
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "VTS_01_0.IFO is damaged: its table pointer at 0xE0 (sector %u) lies inside "
                  "the menu VOBU map\n",
                  map + 1);
    EXPECT_EQ(log_.errors(), expected);
    EXPECT_EQ(Bytes(image.contents().begin(), image.contents().end()), bytes);
}

TEST_F(IfoSizesTest, MoveOutsideTheImageIsRefused) {
    // Each pair is a start sector and a shift. The last one would put sector 5 at 5 - 41 = -36,
    // before the start of the image.
    const std::pair<int, int> cases[] = {{100, 1}, {2, 3}, {5, -41}};
    for (auto [moveFrom, shift] : cases) {
        Bytes bytes = IfoBuilder::Titleset().Build();
        IfoImage image(bytes, "VTS_01_0.IFO");
        log_.Clear();
        EXPECT_EQ(engine_.PatchIfoSizes(image, moveFrom, shift, false), -1) << moveFrom;
        EXPECT_EQ(
            log_.errors(),
            "VTS_01_0.IFO is damaged: the tables after its menu VOBU map cannot be moved by " +
                std::to_string(shift) + " sectors\n");
        // Length and bytes are both compared: a refused move may neither resize the image nor
        // leave some of the header changed.
        EXPECT_EQ(image.length(), bytes.size());
        EXPECT_EQ(Bytes(image.contents().begin(), image.contents().end()), bytes);
    }
}

// In VIDEO_TS.IFO the pointer at 0xC4 names the title table, while in a titleset IFO the same
// field holds the start of the title VOBs. The size patch must therefore shift it here as a table
// pointer and not overwrite it with a sum of sizes.
TEST_F(IfoSizesTest, VideoManagerTitleTableAfterTheMapIsShifted) {
    MakeFile(dir_.path() + "/VIDEO_TS.VOB", 12);
    // Replaces the base set in SetUp, so that the menu VOB measured is VIDEO_TS.VOB with its 12
    // sectors.
    engine_.m_szVobBase = dir_.path() + "/VIDEO_TS";
    IfoBuilder b = IfoBuilder::Vmg();
    b.VobuMap(600).Titles({{1, 0}, {1, 0}}, true);
    ASSERT_EQ(Run(b, 10, true), 0);
    // The map goes from two sectors to one, so the IFO ends one sector shorter than it was built.
    std::size_t n = layout_.sectors - 1;
    EXPECT_EQ(Be32(after_, 0xC4), layout_.ttSrpt - 1);
    EXPECT_EQ(Be16(after_, Be32(after_, 0xC4) * 2048), 2) << "the title table moved with it";
    EXPECT_EQ(Be32(after_, 0xD0), Be32(before_, 0xD0));
    // A video manager has no title VOBs: only the menu VOB and the two copies of the IFO count.
    EXPECT_EQ(Be32(after_, 0x0C), 12 + 2 * n - 1);
    EXPECT_EQ(Be32(after_, 0xC0), n);
    // Zero stands for no table and must stay zero; taking the shift from it would wrap to
    // 0xFFFFFFFF.
    EXPECT_EQ(Be32(after_, 0xE0), 0u);
}

// --- UpdateIfo ---------------------------------------------------------------

class UpdateIfoTest : public ::testing::Test {
protected:
    // Sets up the state the engine has once a new menu VOB is written: a VOB of 16 sectors with
    // one cell that ends at sector 15 and a single VOBU at sector 0.
    void SetUp() override {
        engine_.videoStandard = TvStandard::kNtsc;
        fs::create_directory(backup());
        engine_.m_szVobBase = dir_.path() + "/VTS_01_";
        MakeFile(dir_.path() + "/VTS_01_0.VOB", 16);
        MakeFile(dir_.path() + "/VTS_01_1.VOB", 30);
        VobCell cell{1, 1, {255, 1, 0, 0, 15}, {}};
        SetVobCells(&engine_, {cell});
        SetVobus(&engine_, 1, 0);
    }
    std::string backup() const { return dir_.path() + "/QuorvaneBackup"; }
    std::string source() const { return backup() + "/VTS_01_0.IFO"; }
    std::string ifo() const { return dir_.path() + "/VTS_01_0.IFO"; }
    std::string bup() const { return dir_.path() + "/VTS_01_0.BUP"; }
    // The source's values differ from the engine's on purpose: its cell address table ends the
    // cell at 99 and its map has 10 VOBUs, so a table left unpatched cannot pass for a patched
    // one.
    IfoBuilder Source() {
        IfoBuilder b = IfoBuilder::Titleset();
        b.Lu({{{CellSpec{}}}}).CellAdt({{1, 1, 0, 99}}).VobuMap(10);
        return b;
    }
    // The original is read from the backup folder and the result goes to the DVD folder, so the
    // update can be run again from the same source.
    int Update() { return engine_.UpdateIfo(source().c_str(), ifo().c_str(), false); }

    TempDir dir_;
    LogCapture log_{kEnglish};
    CMenuProcessor engine_;
};

TEST_F(UpdateIfoTest, WritesThePatchedIfoAndAnIdenticalBup) {
    IfoBuilder b = Source();
    Write(source(), b.Build());
    ASSERT_EQ(Update(), 0) << log_.all();
    Bytes written = Read(ifo());
    EXPECT_EQ(written, Read(bup()));
    ASSERT_EQ(written.size(), b.layout().sectors * 2048);
    // Byte 20 of a cell's playback entry is its last sector.
    EXPECT_EQ(Be32(written, CpbiAt(written, b.layout().pgcs[0][0], 0) + 20), 15u);
    // The table has an 8-byte header, and an entry holds its last sector at byte 8, after the VOB
    // and cell IDs and the start sector.
    EXPECT_EQ(Be32(written, b.layout().cellAdt * 2048 + 8 + 8), 15u);
    // The map's first field is the offset of its last byte: 4 bytes for the field and 4 for the
    // one VOBU, less 1, is 7.
    EXPECT_EQ(Be32(written, b.layout().vobuMap * 2048), 7u);
    // The title VOBs start after the IFO and the 16 sectors of the new menu VOB.
    EXPECT_EQ(Be32(written, 0xC4), b.layout().sectors + 16);
    EXPECT_EQ(log_.info(), "Updating " + ifo() + "\n");
    EXPECT_EQ(log_.errors(), "");
    // Only the DVD folder itself is listed, not its subfolders; temporary files are made beside
    // the files they replace.
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos) << entry.path();
}

// All patching is done in memory before the first write, so a source refused at any stage must
// leave the earlier IFO as it was and create no BUP.
TEST_F(UpdateIfoTest, AFailedPatchWritesNothingAndLeavesTheOldFiles) {
    struct Case {
        const char* name;
        // A plain function pointer, which is why the lambdas below capture nothing and get the
        // builder as their argument.
        Bytes (*make)(IfoBuilder&);
        const char* message;
    };
    const Case cases[] = {
        {"shorter than a header", [](IfoBuilder&) { return Bytes(100, 0); },
         "VTS_01_0.IFO is damaged: it holds 100 bytes, too few or too many for an IFO\n"},
        {"menu table past the end",
         [](IfoBuilder& b) {
             Bytes bytes = b.Build();
             PutBe32(&bytes, 0xD0, 0x00FFFFFF);
             return bytes;
         },
         "VTS_01_0.IFO is damaged: its menu PGC table at sector 16777215 lies outside the file\n"},
        {"map claiming a huge count",
         [](IfoBuilder& b) {
             Bytes bytes = b.Build();
             // Overwrites the map's last-byte field with the largest signed 32-bit value: adding 1
             // to it in an int to get the map's size would overflow.
             PutBe32(&bytes, b.layout().vobuMap * 2048, 0x7FFFFFFF);
             return bytes;
         },
         "VTS_01_0.IFO is damaged: its menu VOBU map ends at byte 2147483647, outside the "
         "file\n"},
    };
    for (const Case& c : cases) {
        IfoBuilder b = Source();
        Write(source(), c.make(b));
        Write(ifo(), Bytes(3, 7));  // an earlier run's files
        // Does nothing when the BUP is not there, as on the first round; any BUP found after the
        // update was written by it.
        fs::remove(bup());
        log_.Clear();
        EXPECT_EQ(Update(), -1) << c.name;
        EXPECT_EQ(log_.errors(), c.message) << c.name;
        EXPECT_EQ(Read(ifo()), Bytes(3, 7)) << c.name;
        EXPECT_FALSE(fs::exists(bup())) << c.name;
    }
}

// 30000 VOBUs take 120004 bytes, which is 59 sectors where the source's map has one. That growth
// is more than the image has room for.
TEST_F(UpdateIfoTest, MapThatCannotGrowWritesNothing) {
    Write(source(), Source().Build());
    SetVobus(&engine_, 30000);
    EXPECT_EQ(Update(), -1);
    // Looks for the closing message alone, since others may come before it.
    EXPECT_NE(log_.errors().find("Can't fix the table, exiting\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(ifo()));
    EXPECT_FALSE(fs::exists(bup()));
}

// The backup folder is left empty. The source is opened before any output, so no IFO may appear
// either.
TEST_F(UpdateIfoTest, MissingSourceIsReported) {
    EXPECT_EQ(Update(), -1);
    EXPECT_EQ(log_.errors(), "Could not open " + source() + " for update, exiting\n");
    EXPECT_FALSE(fs::exists(ifo()));
}

TEST_F(UpdateIfoTest, WriteFailuresAreReported) {
    Write(source(), Source().Build());
    std::string nowhere = dir_.path() + "/missing/VTS_01_0.IFO";
    EXPECT_EQ(engine_.UpdateIfo(source().c_str(), nowhere.c_str(), false), -1);
    // Both files are tried: the failed IFO does not stop the BUP, whose path comes from the IFO's
    // path with the ending changed.
    EXPECT_EQ(log_.errors(), "Couldn't write " + nowhere +
                                 ": no such file or folder\nCouldn't write " + dir_.path() +
                                 "/missing/VTS_01_0.BUP: no such file or folder\n");
    // A BUP that cannot be replaced: the IFO is still written.
    fs::create_directory(bup());
    // The subfolder keeps the BUP's folder from being empty, so it cannot simply be deleted to
    // make way for the file.
    fs::create_directory(bup() + "/keep");
    log_.Clear();
    // One of the two files is enough to make the call fail, although the IFO was written.
    EXPECT_EQ(Update(), -1);
    EXPECT_EQ(log_.errors(), "Couldn't write " + bup() + ": Is a directory\n");
    EXPECT_TRUE(fs::is_regular_file(ifo()));
    EXPECT_FALSE(fs::exists(bup() + ".quorvane-tmp")) << "the temporary file is removed";
}

// --- UpdateVmgTitleSectors ---------------------------------------------------

// The DVD folder as a job leaves it: every file of the originals is in the
// backup folder with its first size, and the folder holds the new sizes.
class VmgTitlesTest : public ::testing::Test {
protected:
    // Titlesets 1 and 3 exist and 2 does not, so the walk over the titlesets must get past a gap
    // in the numbers.
    void SetUp() override {
        engine_.m_szDvdPath = dir_.path();
        engine_.m_szBackupPath = dir_.path() + "/QuorvaneBackup";
        fs::create_directory(engine_.m_szBackupPath);
        MakeFile(path("VTS_01_0.IFO"), 9);
        MakeFile(path("VTS_01_0.BUP"), 9);
        MakeFile(path("VTS_01_1.VOB"), 30);
        MakeFile(path("VTS_03_0.IFO"), 6);
        MakeFile(path("VTS_03_0.BUP"), 6);
        MakeFile(path("VTS_03_1.VOB"), 7);
    }
    std::string path(const std::string& name) const { return dir_.path() + "/" + name; }
    std::string saved(const std::string& name) const { return engine_.m_szBackupPath + "/" + name; }
    // A family file of `before` sectors on the original DVD and `after` now.
    void Shrunk(const std::string& name, int before, int after) {
        // The two copies differ in size, and that difference is what the start sectors of later
        // titlesets have to follow.
        MakeFile(saved(name), before);
        MakeFile(path(name), after);
    }
    // `tt` is the table's sector and `k` counts titles from 0. The table has an 8-byte header and
    // 12 bytes for each title, the last 4 of them the start sector: title 1 has it at byte 8 + 12
    // + 8 = 28.
    std::uint32_t StartOf(const Bytes& ifo, std::uint32_t tt, int k) const {
        return Be32(ifo, tt * 2048 + 8 + 12 * k + 8);
    }

    TempDir dir_;
    LogCapture log_{kEnglish};
    CMenuProcessor engine_;
};

// Each titleset moves by what the files before it gained or lost; the gap that
// the authoring left after the video manager (a set declared longer than its
// files, as dvdauthor writes a VMG without a menu) stays.
TEST_F(VmgTitlesTest, EachTitlesetMovesByTheGrowthOfWhatComesBefore) {
    struct Case {
        const char* what;
        int vmgVobBefore, vmgVobAfter;  // -1: no VIDEO_TS.VOB
        int vts1VobBefore, vts1VobAfter;
        std::uint32_t start1, start3;  // on the original DVD
        std::uint32_t new1, new3;
    };
    // In the first case VIDEO_TS.VOB loses 296 sectors, so titleset 1 goes from 320 to 24.
    // VTS_01_0.VOB loses another 192, so titleset 3 goes from 560 to 560 - 296 - 192 = 72. In the
    // second only the 192 count, and only for titleset 3: 272 - 192 = 80.
    const Case cases[] = {
        {"both menus shrunk", 300, 4, 200, 8, 320, 560, 24, 72},
        {"no VMG menu, a padded VMG set", -1, -1, 200, 8, 32, 272, 32, 80},
        {"nothing shrunk before titleset 1", -1, -1, -1, -1, 32, 272, 32, 272},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rounds share one folder, so the menu VOBs of the round before are removed from both
        // places; a case with -1 then really has none.
        for (const char* name : {"VIDEO_TS.VOB", "VTS_01_0.VOB"}) {
            fs::remove(path(name));
            fs::remove(saved(name));
        }
        if (c.vmgVobBefore >= 0) Shrunk("VIDEO_TS.VOB", c.vmgVobBefore, c.vmgVobAfter);
        if (c.vts1VobBefore >= 0) Shrunk("VTS_01_0.VOB", c.vts1VobBefore, c.vts1VobAfter);
        IfoBuilder b = IfoBuilder::Vmg();
        b.TrueLastSector();
        // The titles are not in titleset order and two of them are in titleset 3: each start must
        // be found by the titleset's number, not by the title's place in the table, and both must
        // come out equal.
        b.Titles({{3, c.start3}, {1, c.start1}, {3, c.start3}});
        for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"}) {
            Write(saved(name), b.Build());
            Write(path(name), b.Build());
        }
        ASSERT_EQ(engine_.UpdateVmgTitleSectors(), 0) << log_.all();
        Bytes ifo = Read(path("VIDEO_TS.IFO"));
        EXPECT_EQ(ifo, Read(path("VIDEO_TS.BUP")));
        EXPECT_EQ(StartOf(ifo, b.layout().ttSrpt, 0), c.new3);
        EXPECT_EQ(StartOf(ifo, b.layout().ttSrpt, 1), c.new1);
        EXPECT_EQ(StartOf(ifo, b.layout().ttSrpt, 2), c.new3);
        EXPECT_EQ(Read(saved("VIDEO_TS.IFO")), b.Build()) << "the original stays in the backup";
        // The call also measures the titlesets' files again and leaves their sizes in m_VobInfo.
        EXPECT_EQ(engine_.m_VobInfo[1].ifoSectors, 9);
        EXPECT_EQ(engine_.m_VobInfo[1].titleSectors, 30);
        EXPECT_EQ(engine_.m_VobInfo[3].titleSectors, 7);
        EXPECT_EQ(log_.all(), "");
    }
}

// With an empty backup folder nothing counts as changed in size, so title 1 keeps sector 40 and
// both files stay untouched.
TEST_F(VmgTitlesTest, NothingIsWrittenWhenTheStartsAreRightAlready) {
    IfoBuilder b = IfoBuilder::Vmg();
    b.TrueLastSector().Titles({{1, 40}});
    Write(path("VIDEO_TS.IFO"), b.Build());
    Write(path("VIDEO_TS.BUP"), b.Build());
    ASSERT_EQ(engine_.UpdateVmgTitleSectors(), 0);
    EXPECT_FALSE(fs::exists(saved("VIDEO_TS.IFO"))) << "no change, so nothing saved";
    EXPECT_EQ(Read(path("VIDEO_TS.IFO")), b.Build());
}

// Titleset numbers run from 1 to 99. The titles naming 0 and 100 are left alone with a note, and
// must not stop the valid title between them from being updated.
TEST_F(VmgTitlesTest, TitlesetNumbersThatCannotExistKeepTheirStart) {
    Shrunk("VIDEO_TS.VOB", 10, 2);
    IfoBuilder b = IfoBuilder::Vmg();
    b.TrueLastSector().Titles({{0, 1234}, {1, 100}, {100, 5678}});
    Write(path("VIDEO_TS.IFO"), b.Build());
    ASSERT_EQ(engine_.UpdateVmgTitleSectors(), 0);
    Bytes ifo = Read(path("VIDEO_TS.IFO"));
    EXPECT_EQ(StartOf(ifo, b.layout().ttSrpt, 0), 1234u);
    // VIDEO_TS.VOB went from 10 sectors to 2, so the start moves down by 8.
    EXPECT_EQ(StartOf(ifo, b.layout().ttSrpt, 1), 92u);
    EXPECT_EQ(StartOf(ifo, b.layout().ttSrpt, 2), 5678u);
    EXPECT_EQ(log_.info(),
              "NOTE: Title 1 of VIDEO_TS.IFO names titleset 0, which cannot exist; its start "
              "sector is kept\n"
              "NOTE: Title 3 of VIDEO_TS.IFO names titleset 100, which cannot exist; its start "
              "sector is kept\n");
}

// The IFO is looked for first and then its BUP; the call gives up only when neither can be used.
TEST_F(VmgTitlesTest, NoVideoManagerIfoAnywhereIsReported) {
    EXPECT_EQ(engine_.UpdateVmgTitleSectors(), -1);
    EXPECT_EQ(log_.errors(),
              "Can't find or read VIDEO_TS.IFO\nCan't find or read VIDEO_TS.BUP\n"
              "Neither VIDEO_TS.IFO nor VIDEO_TS.BUP can be used: they are left as they are\n"
              "Could not open VIDEO_TS.IFO for update, exiting\n");
}

TEST_F(VmgTitlesTest, DamagedTitleTableIsRefusedAndNothingWritten) {
    struct Case {
        // True puts `value` into the table's pointer at 0xC4, false into the title count at the
        // start of the table.
        bool pointer;
        std::uint32_t value;
        const char* message;
    };
    // 65535 titles of 12 bytes would need 786420 bytes. Sector 0 is refused as well, because the
    // header lies there and no table can.
    const Case cases[] = {
        {false, 0xFFFF,
         "VIDEO_TS.IFO is damaged: its title table declares 65535 titles that do "
         "not fit in the file\n"},
        {true, 999,
         "VIDEO_TS.IFO is damaged: its title table at sector 999 lies outside the "
         "file\n"},
        {true, 0, "VIDEO_TS.IFO is damaged: its title table at sector 0 lies outside the file\n"},
    };
    for (const Case& c : cases) {
        IfoBuilder b = IfoBuilder::Vmg();
        b.TrueLastSector();
        Bytes bytes = b.Build();
        if (c.pointer)
            PutBe32(&bytes, 0xC4, c.value);
        else
            PutBe16(&bytes, b.layout().ttSrpt * 2048, static_cast<std::uint16_t>(c.value));
        Write(path("VIDEO_TS.IFO"), bytes);
        // Without the BUP there is no second copy to fall back on, so the damaged IFO has to end
        // in a failure.
        fs::remove(path("VIDEO_TS.BUP"));
        log_.Clear();
        EXPECT_EQ(engine_.UpdateVmgTitleSectors(), -1);
        EXPECT_EQ(log_.errors(),
                  std::string(c.message) +
                      "Can't find or read VIDEO_TS.BUP\n"
                      "Neither VIDEO_TS.IFO nor VIDEO_TS.BUP can be used: they are left as they "
                      "are\nCould not open VIDEO_TS.IFO for update, exiting\n");
        // The damaged file must stay byte for byte as it was, and no BUP may be made from it.
        EXPECT_EQ(Read(path("VIDEO_TS.IFO")), bytes);
        EXPECT_FALSE(fs::exists(path("VIDEO_TS.BUP")));
    }
}

TEST_F(VmgTitlesTest, ShiftedTitleTableIsFoundForTheTitleStarts) {
    // The video manager menu was processed and its map shrank by a sector:
    // the title table after it moved down, then the start sectors follow.
    engine_.videoStandard = TvStandard::kNtsc;
    // UpdateIfo measures the menu VOB through this base, so it has to name the video manager's
    // files here.
    engine_.m_szVobBase = path("VIDEO_TS");
    Shrunk("VIDEO_TS.VOB", 50, 10);
    IfoBuilder b = IfoBuilder::Vmg();
    // The final true puts the title table behind the map, where the map's change of size moves it.
    b.VobuMap(600).Titles({{1, 200}, {3, 400}}, true);
    Write(saved("VIDEO_TS.IFO"), b.Build());
    SetVobCells(&engine_, {});
    // The map shrinks from 2404 bytes to 20, so from two sectors to one.
    SetVobus(&engine_, 4);
    // This has to come first: it writes the IFO that UpdateVmgTitleSectors then reads, with the
    // title table already at its new sector.
    ASSERT_EQ(engine_.UpdateIfo(saved("VIDEO_TS.IFO").c_str(), path("VIDEO_TS.IFO").c_str(), true),
              0);
    ASSERT_EQ(engine_.UpdateVmgTitleSectors(), 0);
    Bytes ifo = Read(path("VIDEO_TS.IFO"));
    std::uint32_t vmg = static_cast<std::uint32_t>(b.layout().sectors) - 1;
    ASSERT_EQ(ifo.size(), vmg * 2048);
    ASSERT_EQ(Be32(ifo, 0xC4), b.layout().ttSrpt - 1);
    // VIDEO_TS.VOB lost 40 sectors and VIDEO_TS.IFO one; the BUP that the
    // IFO update wrote is the only one the DVD ever had.
    EXPECT_EQ(StartOf(ifo, Be32(ifo, 0xC4), 0), 200u - 41);
    // Titleset 1 kept its size, so title 2 in titleset 3 moves by the same 41 sectors as title 1,
    // from 400 to 359.
    EXPECT_EQ(StartOf(ifo, Be32(ifo, 0xC4), 1), 400u - 41);
    EXPECT_EQ(ifo, Read(path("VIDEO_TS.BUP")));
}

}  // namespace
