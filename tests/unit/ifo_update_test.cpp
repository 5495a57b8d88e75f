// Sizes and sector pointers after the menu VOBU map changed its span, the
// patches of one menu VOB's IFO, its staged IFO and BUP, and the titleset start
// sectors of VIDEO_TS.IFO.
#include <gtest/gtest.h>

#include <filesystem>

#include "dvd_commit.h"
#include "family_ifo.h"
#include "ifo/ifo_image.h"
#include "ifo/ifo_patch.h"
#include "menu_processor.h"
#include "support/fixture.h"
#include "support/ifo_builder.h"
#include "support/log_capture.h"

using namespace ifo_test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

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

// A titleset whose new menu VOB holds 5 sectors and whose title VOBs 107; a
// video manager whose new menu VOB holds 12.
constexpr FamilySizes kTitleset{false, 5, 107};
constexpr FamilySizes kVideoManager{true, 12, 0};

class IfoSizesTest : public ::testing::Test {
protected:
    // Runs the map patch with `vobus` VOBUs, then the size patch.
    Status Run(IfoBuilder& b, int vobus, bool vmg = false) {
        before_ = b.Build();
        layout_ = b.layout();
        IfoImage image(before_, vmg ? "VIDEO_TS.IFO" : "VTS_01_0.IFO");
        SetVobus(&tables_, vobus);
        Result<MapShift> move = PatchVobuAdmap(image, tables_);
        Status r = move.status();
        if (move.ok()) r = PatchIfoSizes(image, move.value(), vmg ? kVideoManager : kTitleset);
        after_.assign(image.contents().begin(), image.contents().end());
        length_ = image.length();
        return r;
    }

    LogCapture log_{kEnglish};
    MenuCellTables tables_;
    IfoLayout layout_;
    Bytes before_, after_;
    std::size_t length_ = 0;
};

TEST_F(IfoSizesTest, SameMapSpanChangesOnlyTheSizes) {
    IfoBuilder b = IfoBuilder::Titleset();
    b.VobuMap(100);
    ASSERT_EQ(Run(b, 40), Status::kOk);
    ASSERT_EQ(layout_.sectors, 8u);
    EXPECT_EQ(Be32(after_, 0x1C), 7u);
    EXPECT_EQ(Be32(after_, 0xC0), 8u);
    EXPECT_EQ(Be32(after_, 0xC4), 8u + 5u);
    EXPECT_EQ(Be32(after_, 0x0C), 107u + 2 * 8u + 5u - 1u);
    Bytes expectedMap = before_;  // the map's own bytes change too: compare the rest
    for (std::size_t i = layout_.vobuMap * 2048; i < (layout_.vobuMap + 1) * 2048; ++i)
        expectedMap[i] = after_[i];
    ExpectEqualBut(after_, expectedMap, {0x0C, 0x1C, 0xC0, 0xC4});
}

TEST_F(IfoSizesTest, GrownMapPushesTheLaterTablesAndTheirPointersUp) {
    IfoBuilder b = IfoBuilder::Titleset();
    b.Lu({{{CellSpec{}}}}).VobuMap(500);
    ASSERT_EQ(Run(b, 520), Status::kOk);
    std::size_t n = layout_.sectors;
    ASSERT_EQ(after_.size(), (n + 1) * 2048);
    for (std::size_t f : {0xC8, 0xCC, 0xD0, 0xD4, 0xD8, 0xDC})
        EXPECT_EQ(Be32(after_, f), Be32(before_, f)) << f;
    for (std::size_t f : {0xE0, 0xE4}) {
        EXPECT_EQ(Be32(after_, f), Be32(before_, f) + 1) << f;
        EXPECT_TRUE(SectorIsPattern(after_, Be32(after_, f), static_cast<std::uint8_t>(f)));
    }
    EXPECT_EQ(Be32(after_, 0x1C), n);
    EXPECT_EQ(Be32(after_, 0xC0), n + 1);
    EXPECT_EQ(Be32(after_, 0xC4), n + 1 + 5);
    EXPECT_EQ(Be32(after_, 0x0C), 107 + 2 * (n + 1) + 5 - 1);
    EXPECT_EQ(length_, (n + 1) * 2048) << "the image's length follows";
}

TEST_F(IfoSizesTest, ShrunkMapPullsTheLaterTablesDown) {
    IfoBuilder b = IfoBuilder::Titleset();
    b.VobuMap(600).TailSectors(2);
    ASSERT_EQ(Run(b, 10), Status::kOk);
    std::size_t n = layout_.sectors;
    ASSERT_EQ(after_.size(), (n - 1) * 2048);
    for (std::size_t f : {0xE0, 0xE4}) {
        EXPECT_EQ(Be32(after_, f), Be32(before_, f) - 1) << f;
        EXPECT_TRUE(SectorIsPattern(after_, Be32(after_, f), static_cast<std::uint8_t>(f)));
        EXPECT_TRUE(SectorIsPattern(after_, Be32(after_, f) + 1, static_cast<std::uint8_t>(f)));
    }
    EXPECT_EQ(Be32(after_, 0xD8), Be32(before_, 0xD8));
    EXPECT_EQ(Be32(after_, 0x1C), n - 2);
    EXPECT_EQ(Be32(after_, 0xC0), n - 1);
}

TEST_F(IfoSizesTest, PointerIntoTheOldMapSpanIsRefused) {
    IfoBuilder b = IfoBuilder::Titleset();
    b.VobuMap(600);
    Bytes bytes = b.Build();
    std::uint32_t map = b.layout().vobuMap;
    PutBe32(&bytes, 0xE0, map + 1);  // the map's second sector
    IfoImage image(bytes, "VTS_01_0.IFO");
    EXPECT_EQ(PatchIfoSizes(image, MapShift{static_cast<int>(map) + 2, 1}, kTitleset),
              Status::kFailed);
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "VTS_01_0.IFO is damaged: its table pointer at 0xE0 (sector %u) lies inside "
                  "the menu VOBU map\n",
                  map + 1);
    EXPECT_EQ(log_.errors(), expected);
    EXPECT_EQ(Bytes(image.contents().begin(), image.contents().end()), bytes);
}

TEST_F(IfoSizesTest, MoveOutsideTheImageIsRefused) {
    const std::pair<int, int> cases[] = {{100, 1}, {2, 3}, {5, -41}};
    for (auto [moveFrom, shift] : cases) {
        Bytes bytes = IfoBuilder::Titleset().Build();
        IfoImage image(bytes, "VTS_01_0.IFO");
        log_.Clear();
        EXPECT_EQ(PatchIfoSizes(image, MapShift{moveFrom, shift}, kTitleset), Status::kFailed)
            << moveFrom;
        EXPECT_EQ(
            log_.errors(),
            "VTS_01_0.IFO is damaged: the tables after its menu VOBU map cannot be moved by " +
                std::to_string(shift) + " sectors\n");
        EXPECT_EQ(image.length(), bytes.size());
        EXPECT_EQ(Bytes(image.contents().begin(), image.contents().end()), bytes);
    }
}

TEST_F(IfoSizesTest, VideoManagerTitleTableAfterTheMapIsShifted) {
    IfoBuilder b = IfoBuilder::Vmg();
    b.VobuMap(600).Titles({{1, 0}, {1, 0}}, true);
    ASSERT_EQ(Run(b, 10, true), Status::kOk);
    std::size_t n = layout_.sectors - 1;
    EXPECT_EQ(Be32(after_, 0xC4), layout_.ttSrpt - 1);
    EXPECT_EQ(Be16(after_, Be32(after_, 0xC4) * 2048), 2) << "the title table moved with it";
    EXPECT_EQ(Be32(after_, 0xD0), Be32(before_, 0xD0));
    EXPECT_EQ(Be32(after_, 0x0C), 12 + 2 * n - 1);
    EXPECT_EQ(Be32(after_, 0xC0), n);
    EXPECT_EQ(Be32(after_, 0xE0), 0u);
}

// --- PatchIfo and the staged IFO and BUP --------------------------------------

class PatchIfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(backup());
        VobCell cell{1, 1, {255, 1, 0, 0, 15}, {}};
        SetVobCells(&tables_, {cell});
        SetVobus(&tables_, 1, 0);
    }
    std::string backup() const { return dir_.path() + "/QuorvaneBackup"; }
    std::string staged(const std::string& name) const {
        return dir_.path() + "/" + name + kStagedSuffix;
    }
    IfoBuilder Source() {
        IfoBuilder b = IfoBuilder::Titleset();
        b.Lu({{{CellSpec{}}}}).CellAdt({{1, 1, 0, 99}}).VobuMap(10);
        return b;
    }
    // A new menu VOB of 16 sectors, title VOBs of 30.
    Status Patch(IfoImage& image) {
        return PatchIfo(image, tables_, FamilySizes{false, 16, 30}, ShrinkOptions{},
                        TvStandard::kNtsc);
    }

    TempDir dir_;
    LogCapture log_{kEnglish};
    MenuCellTables tables_;
};

TEST_F(PatchIfoTest, PatchesEveryTableAndStagesTheIfoWithAnIdenticalBup) {
    IfoBuilder b = Source();
    IfoImage image(b.Build(), "VTS_01_0.IFO");
    ASSERT_EQ(Patch(image), Status::kOk) << log_.all();
    CDvdCommit commit(dir_.path(), backup());
    ASSERT_EQ(StageIfoFiles(image, "VTS_01_0", commit), Status::kOk) << log_.all();
    EXPECT_TRUE(commit.Holds("VTS_01_0.IFO"));
    EXPECT_TRUE(commit.Holds("VTS_01_0.BUP"));
    Bytes written = Read(staged("VTS_01_0.IFO"));
    EXPECT_EQ(written, Read(staged("VTS_01_0.BUP")));
    EXPECT_EQ(written, Bytes(image.contents().begin(), image.contents().end()));
    ASSERT_EQ(written.size(), b.layout().sectors * 2048);
    EXPECT_EQ(Be32(written, CpbiAt(written, b.layout().pgcs[0][0], 0) + 20), 15u);
    EXPECT_EQ(Be32(written, b.layout().cellAdt * 2048 + 8 + 8), 15u);
    EXPECT_EQ(Be32(written, b.layout().vobuMap * 2048), 7u);
    EXPECT_EQ(Be32(written, 0xC4), b.layout().sectors + 16);
    EXPECT_EQ(Be32(written, 0x0C), 30 + 2 * b.layout().sectors + 16 - 1);
    EXPECT_EQ(log_.all(), "");
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos) << entry.path();
}

TEST_F(PatchIfoTest, AFailedPatchIsRefusedWithItsMessage) {
    struct Case {
        const char* name;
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
             PutBe32(&bytes, b.layout().vobuMap * 2048, 0x7FFFFFFF);
             return bytes;
         },
         "VTS_01_0.IFO is damaged: its menu VOBU map ends at byte 2147483647, outside the "
         "file\n"},
    };
    for (const Case& c : cases) {
        IfoBuilder b = Source();
        IfoImage image(c.make(b), "VTS_01_0.IFO");
        log_.Clear();
        EXPECT_EQ(Patch(image), Status::kFailed) << c.name;
        EXPECT_EQ(log_.errors(), c.message) << c.name;
    }
}

TEST_F(PatchIfoTest, MapThatCannotGrowIsRefused) {
    IfoImage image(Source().Build(), "VTS_01_0.IFO");
    SetVobus(&tables_, 30000);
    EXPECT_EQ(Patch(image), Status::kFailed);
    EXPECT_NE(log_.errors().find("Can't fix the table, exiting\n"), std::string::npos);
}

TEST_F(PatchIfoTest, AFamilyWithoutIfoOrBupLoadsNothing) {
    EXPECT_FALSE(LoadOriginalIfo(DvdFolder(dir_.path(), backup()), "VTS_01_0").has_value());
    EXPECT_EQ(log_.errors(),
              "Can't find or read VTS_01_0.IFO\nCan't find or read VTS_01_0.BUP\n"
              "Neither VTS_01_0.IFO nor VTS_01_0.BUP can be used: they are left as they are\n");
}

TEST_F(PatchIfoTest, StagingFailuresAreReported) {
    IfoImage image(Source().Build(), "VTS_01_0.IFO");
    ASSERT_EQ(Patch(image), Status::kOk);
    {
        CDvdCommit nowhere(dir_.path() + "/missing", backup());
        EXPECT_EQ(StageIfoFiles(image, "VTS_01_0", nowhere), Status::kFailed);
        EXPECT_EQ(log_.errors(), "Couldn't write VTS_01_0.IFO: no such file or folder\n");
        EXPECT_TRUE(nowhere.Empty());
    }
    // A BUP that cannot be staged: the IFO is, and the failure is said.
    fs::create_directory(staged("VTS_01_0.BUP"));
    fs::create_directory(staged("VTS_01_0.BUP") + "/keep");
    log_.Clear();
    CDvdCommit commit(dir_.path(), backup());
    EXPECT_EQ(StageIfoFiles(image, "VTS_01_0", commit), Status::kFailed);
    EXPECT_EQ(log_.errors(), "Couldn't write VTS_01_0.BUP: Is a directory\n");
    EXPECT_TRUE(fs::is_regular_file(staged("VTS_01_0.IFO")));
    EXPECT_FALSE(commit.Holds("VTS_01_0.BUP"));
    EXPECT_FALSE(fs::exists(staged("VTS_01_0.BUP") + ".quorvane-tmp"))
        << "the temporary file is removed";
}

// --- StageVmgTitleSectors ----------------------------------------------------

// The DVD folder as a job leaves it: every file of the originals is in the
// backup folder with its first size, and the folder holds the new sizes.
class VmgTitlesTest : public ::testing::Test {
protected:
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
        MakeFile(saved(name), before);
        MakeFile(path(name), after);
    }
    std::uint32_t StartOf(const Bytes& ifo, std::uint32_t tt, int k) const {
        return Be32(ifo, tt * 2048 + 8 + 12 * k + 8);
    }
    // The start sectors staged into a commit of their own and committed.
    int Update() {
        CDvdCommit commit(engine_.m_szDvdPath, engine_.m_szBackupPath);
        if (engine_.StageVmgTitleSectors(commit) != Status::kOk) return -1;
        return Succeeded(commit.Commit()) ? 0 : -1;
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
    const Case cases[] = {
        {"both menus shrunk", 300, 4, 200, 8, 320, 560, 24, 72},
        {"no VMG menu, a padded VMG set", -1, -1, 200, 8, 32, 272, 32, 80},
        {"nothing shrunk before titleset 1", -1, -1, -1, -1, 32, 272, 32, 272},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"VIDEO_TS.VOB", "VTS_01_0.VOB"}) {
            fs::remove(path(name));
            fs::remove(saved(name));
        }
        if (c.vmgVobBefore >= 0) Shrunk("VIDEO_TS.VOB", c.vmgVobBefore, c.vmgVobAfter);
        if (c.vts1VobBefore >= 0) Shrunk("VTS_01_0.VOB", c.vts1VobBefore, c.vts1VobAfter);
        IfoBuilder b = IfoBuilder::Vmg();
        b.TrueLastSector();
        b.Titles({{3, c.start3}, {1, c.start1}, {3, c.start3}});
        for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"}) {
            Write(saved(name), b.Build());
            Write(path(name), b.Build());
        }
        ASSERT_EQ(Update(), 0) << log_.all();
        Bytes ifo = Read(path("VIDEO_TS.IFO"));
        EXPECT_EQ(ifo, Read(path("VIDEO_TS.BUP")));
        EXPECT_EQ(StartOf(ifo, b.layout().ttSrpt, 0), c.new3);
        EXPECT_EQ(StartOf(ifo, b.layout().ttSrpt, 1), c.new1);
        EXPECT_EQ(StartOf(ifo, b.layout().ttSrpt, 2), c.new3);
        EXPECT_EQ(Read(saved("VIDEO_TS.IFO")), b.Build()) << "the original stays in the backup";
        EXPECT_EQ(Read(path("VTS_01_0.IFO")).size(), 9u * 2048) << "the titlesets stay";
        EXPECT_EQ(log_.all(), "");
    }
}

TEST_F(VmgTitlesTest, NothingIsWrittenWhenTheStartsAreRightAlready) {
    IfoBuilder b = IfoBuilder::Vmg();
    b.TrueLastSector().Titles({{1, 40}});
    Write(path("VIDEO_TS.IFO"), b.Build());
    Write(path("VIDEO_TS.BUP"), b.Build());
    ASSERT_EQ(Update(), 0);
    EXPECT_FALSE(fs::exists(saved("VIDEO_TS.IFO"))) << "no change, so nothing saved";
    EXPECT_EQ(Read(path("VIDEO_TS.IFO")), b.Build());
}

TEST_F(VmgTitlesTest, TitlesetNumbersThatCannotExistKeepTheirStart) {
    Shrunk("VIDEO_TS.VOB", 10, 2);
    IfoBuilder b = IfoBuilder::Vmg();
    b.TrueLastSector().Titles({{0, 1234}, {1, 100}, {100, 5678}});
    Write(path("VIDEO_TS.IFO"), b.Build());
    ASSERT_EQ(Update(), 0);
    Bytes ifo = Read(path("VIDEO_TS.IFO"));
    EXPECT_EQ(StartOf(ifo, b.layout().ttSrpt, 0), 1234u);
    EXPECT_EQ(StartOf(ifo, b.layout().ttSrpt, 1), 92u);
    EXPECT_EQ(StartOf(ifo, b.layout().ttSrpt, 2), 5678u);
    EXPECT_EQ(log_.info(),
              "NOTE: Title 1 of VIDEO_TS.IFO names titleset 0, which cannot exist; its start "
              "sector is kept\n"
              "NOTE: Title 3 of VIDEO_TS.IFO names titleset 100, which cannot exist; its start "
              "sector is kept\n");
}

TEST_F(VmgTitlesTest, NoVideoManagerIfoAnywhereIsReported) {
    EXPECT_EQ(Update(), -1);
    EXPECT_EQ(log_.errors(),
              "Can't find or read VIDEO_TS.IFO\nCan't find or read VIDEO_TS.BUP\n"
              "Neither VIDEO_TS.IFO nor VIDEO_TS.BUP can be used: they are left as they are\n"
              "Could not open VIDEO_TS.IFO for update, exiting\n");
}

TEST_F(VmgTitlesTest, DamagedTitleTableIsRefusedAndNothingWritten) {
    struct Case {
        bool pointer;
        std::uint32_t value;
        const char* message;
    };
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
        fs::remove(path("VIDEO_TS.BUP"));
        log_.Clear();
        EXPECT_EQ(Update(), -1);
        EXPECT_EQ(log_.errors(),
                  std::string(c.message) +
                      "Can't find or read VIDEO_TS.BUP\n"
                      "Neither VIDEO_TS.IFO nor VIDEO_TS.BUP can be used: they are left as they "
                      "are\nCould not open VIDEO_TS.IFO for update, exiting\n");
        EXPECT_EQ(Read(path("VIDEO_TS.IFO")), bytes);
        EXPECT_FALSE(fs::exists(path("VIDEO_TS.BUP")));
    }
}

TEST_F(VmgTitlesTest, ShiftedTitleTableIsFoundForTheTitleStarts) {
    // The video manager menu was processed and its map shrank by a sector:
    // the title table after it moved down, then the start sectors follow.
    Shrunk("VIDEO_TS.VOB", 50, 10);
    IfoBuilder b = IfoBuilder::Vmg();
    b.VobuMap(600).Titles({{1, 200}, {3, 400}}, true);
    Write(saved("VIDEO_TS.IFO"), b.Build());
    MenuCellTables tables;
    SetVobus(&tables, 4);
    IfoImage patched(b.Build(), "VIDEO_TS.IFO");
    ASSERT_EQ(
        PatchIfo(patched, tables, FamilySizes{true, 10, 0}, ShrinkOptions{}, TvStandard::kNtsc),
        Status::kOk);
    // The patched video manager as a commit of its family put it in place.
    Bytes contents(patched.contents().begin(), patched.contents().end());
    Write(path("VIDEO_TS.IFO"), contents);
    Write(path("VIDEO_TS.BUP"), contents);
    ASSERT_EQ(Update(), 0);
    Bytes ifo = Read(path("VIDEO_TS.IFO"));
    std::uint32_t vmg = static_cast<std::uint32_t>(b.layout().sectors) - 1;
    ASSERT_EQ(ifo.size(), vmg * 2048);
    ASSERT_EQ(Be32(ifo, 0xC4), b.layout().ttSrpt - 1);
    // VIDEO_TS.VOB lost 40 sectors and VIDEO_TS.IFO one; the BUP that the
    // patched family wrote is the only one the DVD ever had.
    EXPECT_EQ(StartOf(ifo, Be32(ifo, 0xC4), 0), 200u - 41);
    EXPECT_EQ(StartOf(ifo, Be32(ifo, 0xC4), 1), 400u - 41);
    EXPECT_EQ(ifo, Read(path("VIDEO_TS.BUP")));
}

}  // namespace
