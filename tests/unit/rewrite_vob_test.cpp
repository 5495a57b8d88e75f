// Every menu VOB of every fixture, rewritten and checked the way a player
// would meet it: cell by cell, decoded with libmpeg2.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "format/bytes.h"
#include "format/layout.h"
#include "format/sector.h"
#include "menu_processor.h"
#include "support/fixture.h"
#include "support/log_capture.h"
#include "support/mpeg2_check.h"
#include "support/sector_builder.h"

namespace fs = std::filesystem;

namespace {

// One menu VOB of one fixture. Entries that give no third value are held to the strict size limit.
struct MenuCase {
    const char* fixture;
    const char* vob;
    bool animated = true;  // every cell an animated clip, so it shrinks by 80% at least
};

// Each entry runs through both parameterised tests below. Fixture and file name together must be
// unique, since MenuCaseName builds the test's name from them.
const MenuCase kMenus[] = {
    {"ntsc_multi", "VIDEO_TS.VOB"},
    {"ntsc_multi", "VTS_01_0.VOB"},
    {"ntsc_multi", "VTS_03_0.VOB"},
    {"pal_mplex", "VIDEO_TS.VOB"},
    {"pal_mplex", "VTS_01_0.VOB"},
    {"vmg_only", "VIDEO_TS.VOB"},
    {"mp2_menu_audio", "VIDEO_TS.VOB"},
    {"mp2_menu_audio", "VTS_01_0.VOB"},
    {"pgc_still_time", "VIDEO_TS.VOB", false},
};

int MenuIndex(const std::string& vob) {
    // The two digits after "VTS_" are the titleset number, so "VTS_03_0.VOB" gives 3; the index 0
    // is left for VIDEO_TS.VOB. A name without digits there makes std::stoi throw.
    return vob == "VIDEO_TS.VOB" ? 0 : std::stoi(vob.substr(4, 2));
}

// Hashes of the decoded I-frames in a cell. Equal frames fall together in the set, so count() for
// a hash is 0 or 1 however often the picture occurs.
std::set<std::uint64_t> IPicturesOf(const std::string& vob, const CellRange& cell) {
    DecodedVideo d = DecodeVideo(VideoStream(vob, cell.firstSector, cell.lastSector));
    return {d.iPictureHashes.begin(), d.iPictureHashes.end()};
}

std::vector<unsigned char> SectorOf(const std::vector<unsigned char>& file, int s) {
    // There is no range check: s must name a whole sector of the file. The result is a copy, so a
    // ByteSpan over it is valid only while that vector lives.
    auto begin = file.begin() + static_cast<long>(s) * 2048;
    return {begin, begin + 2048};
}

// The first nav pack of a cell that carries buttons, or nothing.
std::vector<unsigned char> FirstButtonNavPack(const std::string& vob, const CellRange& cell) {
    const auto bytes = ReadFileBytes(vob);
    for (int s = cell.firstSector; s <= cell.lastSector; ++s) {
        std::vector<unsigned char> sector = SectorOf(bytes, s);
        ByteSpan span(sector.data(), 2048);
        // 0x1BF is the start code of private stream 2, which at this offset marks a nav pack. The
        // button count is read only after that test, as in another pack the same byte would be
        // something else.
        if (ReadBe32(span, kPciStartCode) == 0x000001BF && ReadU8(span, kBtnNs) != 0) return sector;
    }
    // An empty vector means that the cell has no buttons; callers must test for it before reading
    // offsets.
    return {};
}

bool StillGopIsClosed(const std::vector<unsigned char>& file, int sector) {
    std::vector<unsigned char> pack = SectorOf(file, sector);
    ByteSpan span(pack.data(), 2048);
    long gop = FindStartCode(span, PayloadStart(span), 2048, kCodeGop);
    // Byte 7 of the GOP header holds the closed flag (0x40) and the broken link flag (0x20).
    // Masking with 0x60 demands the first set and the second clear: 0x60 would fail, as would a
    // pack where no GOP header is found.
    return gop >= 0 && (ReadU8(span, static_cast<std::size_t>(gop) + 7) & 0x60) == 0x40;
}

// The audio streams of a cell, by Classify's stream byte.
std::set<std::uint8_t> AudioIdsOf(const std::string& vob, const CellRange& cell) {
    const auto bytes = ReadFileBytes(vob);
    std::set<std::uint8_t> ids;
    for (int s = cell.firstSector; s <= cell.lastSector; ++s) {
        std::vector<unsigned char> sector = SectorOf(bytes, s);
        std::uint8_t id = 0;
        if (Classify(ByteSpan(sector.data(), 2048), &id) == kKindAudio) ids.insert(id);
    }
    return ids;
}

// The PES payloads of one audio stream of a cell, joined in file order.
std::vector<unsigned char> AudioPayload(const std::string& vob, const CellRange& cell,
                                        std::uint8_t id) {
    const auto bytes = ReadFileBytes(vob);
    std::vector<unsigned char> out;
    for (int s = cell.firstSector; s <= cell.lastSector; ++s) {
        std::vector<unsigned char> sector = SectorOf(bytes, s);
        ByteSpan span(sector.data(), 2048);
        std::uint8_t got = 0;
        if (Classify(span, &got) != kKindAudio || got != id) continue;
        // The PES length excludes its own 6 byte lead. The end is held to 2048 so that a length
        // too large cannot carry the copy past the sector.
        std::size_t end =
            std::min<std::size_t>(kFirstPacket + 6 + ReadBe16(span, kPesLength), 2048);
        std::size_t start = PayloadStart(span);
        // A packet whose header reaches its end carries no payload, and a reversed range must not
        // reach insert().
        if (start < end)
            out.insert(out.end(), sector.begin() + static_cast<long>(start),
                       sector.begin() + static_cast<long>(end));
    }
    return out;
}

// The fixture holds no state: each test makes its own copy of the disc and its own engine, so a
// rewrite in one case cannot reach another.
class RewriteEveryMenu : public ::testing::TestWithParam<MenuCase> {};

}  // namespace

TEST_P(RewriteEveryMenu, EachCellBecomesOneDecodableStillOfTheOriginal) {
    const MenuCase& c = GetParam();
    TempDvd dvd(c.fixture);
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    // ShrinkVobIndex takes only a menu number, so the disc has to be found first.
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    Result<int> shrunk = engine.ShrinkVobIndex(MenuIndex(c.vob), 0, 85);
    // The value is read only when the call succeeded. A failure becomes -1, which the next check
    // turns into a stop with the whole log printed.
    int size = shrunk.ok() ? shrunk.value() : -1;
    ASSERT_GT(size, 0) << capture.all();
    // The rewrite takes the place of the VOB in the disc folder, so the original to compare with
    // is the one in the backup folder.
    const std::string original = dvd.backup() + "/" + c.vob,
                      rewritten = dvd.videoTs() + "/" + c.vob;
    // The returned size counts sectors, not bytes.
    EXPECT_EQ(FileSize(rewritten), static_cast<long long>(size) * 2048);
    EXPECT_EQ(capture.errors(), "");

    std::vector<CellRange> before = CellsOf(original), after = CellsOf(rewritten);
    // This must stop the test when it fails, because the loop uses one index for both lists and
    // for the engine's tables.
    ASSERT_EQ(after.size(), before.size());
    ASSERT_EQ(engine.cellTables.Cells(), static_cast<int>(after.size()));
    const auto bytes = ReadFileBytes(rewritten);
    for (std::size_t k = 0; k < after.size(); ++k) {
        SCOPED_TRACE("cell " + std::to_string(k));
        const CellRange& in = before[k];
        const CellRange& out = after[k];
        EXPECT_EQ(out.vobId, in.vobId);
        EXPECT_EQ(out.cellId, in.cellId);
        // The engine's table must agree with a fresh scan of the written file, so its addresses
        // are places in the new VOB and not in the original.
        EXPECT_EQ(engine.cellTables.addresses[k].startSector,
                  static_cast<std::uint32_t>(out.firstSector));
        EXPECT_EQ(engine.cellTables.addresses[k].endSector,
                  static_cast<std::uint32_t>(out.lastSector));
        EXPECT_EQ(out.navPacks, 1) << "a still cell without audio is one VOBU";
        EXPECT_EQ(out.audioPacks, 0);
        // A cell left without buttons plays through at once and keeps no
        // subpicture (ntsc_multi's tiny-button cell).
        bool keepsButtons = engine.cellTables.info[k].skippable == 0;
        EXPECT_EQ(out.subpicturePacks > 0, in.subpicturePacks > 0 && keepsButtons);

        DecodedVideo still = DecodeVideo(VideoStream(rewritten, out.firstSector, out.lastSector));
        EXPECT_EQ(still.invalid, 0);
        EXPECT_EQ(still.pictures, 1);
        // A stop rather than a mere failure, since the first hash is read just below.
        ASSERT_EQ(still.iPictures, 1);
        EXPECT_EQ(still.sequenceEnds, 1) << "the still ends with a sequence end code";
        EXPECT_EQ(IPicturesOf(original, in).count(still.iPictureHashes[0]), 1u)
            << "the still is one of the cell's own I-frames, decoded to the same pixels";

        // Every nav pack knows its own place in the new file.
        std::vector<unsigned char> nav = SectorOf(bytes, out.firstSector);
        // The sector number is stored twice, in the PCI and in the DSI packet, and both copies
        // must follow the pack to its new place.
        EXPECT_EQ(ReadBe32(ByteSpan(nav.data(), 2048), kPciNvPckLbn),
                  static_cast<std::uint32_t>(out.firstSector));
        EXPECT_EQ(ReadBe32(ByteSpan(nav.data(), 2048), kDsiNvPckLbn),
                  static_cast<std::uint32_t>(out.firstSector));
        // The VOBU's end is counted from its own nav pack. With the cell as a single VOBU it is
        // the distance to the last sector: a cell from 10 to 17 gives 7.
        EXPECT_EQ(ReadBe32(ByteSpan(nav.data(), 2048), kDsiVobuEa),
                  static_cast<std::uint32_t>(out.lastSector - out.firstSector));

        // The buttons of the original, shown from the still's start for ever.
        std::vector<unsigned char> inNav = FirstButtonNavPack(original, in);
        ByteSpan outNav(nav.data(), 2048);
        // Buttons are compared only where the original had some and the engine kept them; a
        // skippable cell has lost its own on purpose.
        if (!inNav.empty() && engine.cellTables.info[k].skippable == 0) {
            ByteSpan orig(inNav.data(), 2048);
            EXPECT_EQ(ReadU8(outNav, kBtnNs), ReadU8(orig, kBtnNs));
            // The range runs from the button table to the end of the highlight information. The
            // fields before it are left out, since the end times there are changed, as the next
            // two checks show.
            EXPECT_TRUE(std::equal(nav.begin() + kButtonTable, nav.begin() + kHliStart + kHliSize,
                                   inNav.begin() + kButtonTable))
                << "button positions, colours and commands";
            EXPECT_EQ(ReadBe32(outNav, kHliEPtm), 0xFFFFFFFFu);
            EXPECT_EQ(ReadBe32(outNav, kBtnSlEPtm), 0xFFFFFFFFu);
        }
        // The I-frame's GOP is closed: nothing before it is needed.
        EXPECT_TRUE(StillGopIsClosed(bytes, out.firstSector + 1));
    }
    if (c.animated) {
        // Multiplying the new size by 5 keeps the check in whole numbers: for 1000 sectors, 200
        // pass and 201 do not.
        EXPECT_LE(FileSize(rewritten) * 5, FileSize(original)) << "at least 80% smaller";
    } else {
        EXPECT_LT(FileSize(rewritten), FileSize(original));
    }
}

TEST_P(RewriteEveryMenu, KeepingAudioKeepsEveryAudioPackAndEveryVobu) {
    const MenuCase& c = GetParam();
    TempDvd dvd(c.fixture);
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    // The second argument is 1 here and 0 in the test above; that is the switch for keeping audio.
    ASSERT_GT(engine.ShrinkVobIndex(MenuIndex(c.vob), 1, 85).value(), 0) << capture.all();
    const std::string original = dvd.backup() + "/" + c.vob,
                      rewritten = dvd.videoTs() + "/" + c.vob;
    std::vector<CellRange> before = CellsOf(original), after = CellsOf(rewritten);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t k = 0; k < after.size(); ++k) {
        SCOPED_TRACE("cell " + std::to_string(k));
        // A fixed time of 0 marks a cell that keeps its own playing time, and with it its audio
        // and VOBUs. A cell given a fixed time is one that was cut down to a still.
        bool kept = engine.cellTables.playback[k].fixedTime == 0;
        // A cell with buttons keeps its audio (MPEG audio included) and its
        // VOBUs; an intro loses both.
        if (kept) {
            // Equal counts alone would miss a pack with the wrong contents, so the payloads are
            // compared stream by stream as well.
            EXPECT_EQ(after[k].audioPacks, before[k].audioPacks);
            EXPECT_EQ(after[k].mpegAudioPacks, before[k].mpegAudioPacks);
            EXPECT_EQ(after[k].navPacks, before[k].navPacks);
            // Every kept stream is whole from its first byte on: a stream cut
            // off at its start would not decode.
            for (std::uint8_t id : AudioIdsOf(original, before[k])) {
                // The streams are listed from the original, so one that vanished from the
                // rewritten cell shows up as an empty payload and fails.
                SCOPED_TRACE(id);
                EXPECT_EQ(AudioPayload(rewritten, after[k], id),
                          AudioPayload(original, before[k], id));
            }
        } else {
            EXPECT_EQ(after[k].audioPacks, 0);
        }
        // A cell that keeps its audio over later VOBUs repeats its still in
        // each of them: one picture a VOBU, every one the still's pixels, and
        // one sequence end code, after the last.
        DecodedVideo still =
            DecodeVideo(VideoStream(rewritten, after[k].firstSector, after[k].lastSector));
        EXPECT_EQ(still.invalid, 0);
        EXPECT_EQ(still.iPictures, 1);
        EXPECT_EQ(still.pictures, kept ? after[k].navPacks : 1);
        EXPECT_EQ(still.sequenceEnds, 1);
        ASSERT_FALSE(still.iPictureHashes.empty());
        // All decoded pictures are compared, not only the I-frame, so a repeat that shifts or
        // alters a single pixel is found.
        for (std::uint64_t hash : still.pictureHashes)
            EXPECT_EQ(hash, still.iPictureHashes[0]);
    }
}

// GoogleTest allows only letters, digits and underscores in these names, so the dot is replaced:
// "vmg_only" with "VIDEO_TS.VOB" becomes "vmg_only_VIDEO_TS_VOB".
std::string MenuCaseName(const ::testing::TestParamInfo<MenuCase>& param) {
    std::string name = std::string(param.param.fixture) + "_" + param.param.vob;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RewriteEveryMenu, ::testing::ValuesIn(kMenus), MenuCaseName);

TEST(RewriteVob, TheIntroCellOfAMenuLosesItsButtonsAndTheTinyButtonCellBecomesAnIntro) {
    TempDvd dvd("ntsc_multi");
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    ASSERT_GT(engine.ShrinkVobIndex(1, 0, 85).value(), 0);
    // Titleset 1: intro (no buttons), menu with buttons, still menu with buttons.
    ASSERT_EQ(engine.cellTables.Cells(), 3);
    // A cell without buttons can be skipped and must not hold its picture, or the menu would never
    // be reached. Menus with buttons get the still time 255, which a player holds without end.
    EXPECT_EQ(engine.cellTables.info[0].skippable, 1);
    EXPECT_EQ(engine.cellTables.playback[0].stillFlag, 0);
    EXPECT_EQ(engine.cellTables.info[1].skippable, 0);
    EXPECT_EQ(engine.cellTables.playback[1].stillFlag, 255);
    EXPECT_EQ(engine.cellTables.playback[2].stillFlag, 255);

    // Cleared so that the note found below can only come from the second rewrite.
    capture.Clear();
    ASSERT_GT(engine.ShrinkVobIndex(3, 0, 85).value(), 0);
    EXPECT_NE(capture.info().find("NOTE: buttons are tiny (2x2) killing the cell.\n"),
              std::string::npos)
        << capture.info();
    // The second call has replaced the tables of titleset 1, so this is the last cell of titleset
    // 3, the one with the tiny buttons.
    EXPECT_EQ(engine.cellTables.info[engine.cellTables.Cells() - 1].skippable, 1);
}

TEST(RewriteVob, TitleVobsAndOtherMenusAreNotTouched) {
    TempDvd dvd("ntsc_multi");
    // Taken before the engine exists, so that changes made by the search for the disc count as
    // well.
    const auto before = TreeContents(dvd.videoTs());
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    ASSERT_GT(engine.ShrinkVobIndex(3, 0, 85).value(), 0);
    const auto after = TreeContents(dvd.videoTs());
    for (const auto& [name, content] : before) {
        // Finding the prefix at position 0 means "starts with", so everything named VTS_03_0 is
        // passed over, whatever its extension. Files that are new after the run are not looked at
        // by this loop.
        if (name.rfind("VTS_03_0", 0) == 0) continue;
        ASSERT_TRUE(after.count(name)) << name;
        EXPECT_EQ(after.at(name), content) << name;
    }
    // The backup must be the untouched original, byte for byte.
    EXPECT_EQ(after.at("QuorvaneBackup/VTS_03_0.VOB"), before.at("VTS_03_0.VOB"));
}

TEST(RewriteVob, RefusesAFileThatIsNotAMenuVob) {
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    // Each input fails differently: no bytes at all; 5000 bytes, enough for two whole sectors but
    // without a pack header; and a proper pack start that breaks off after 5 bytes.
    const Case cases[] = {
        {"empty", {}},
        {"text", std::vector<unsigned char>(5000, 'x')},
        {"short", {0, 0, 1, 0xBA, 0x44}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFileBytes(dir.path() + "/in.VOB", c.bytes);
        LogCapture capture(kEnglish);
        CMenuProcessor engine;
        EXPECT_EQ(engine
                      .RewriteVob((dir.path() + "/in.VOB").c_str(),
                                  (dir.path() + "/out.VOB").c_str(), 0, 85)
                      .status(),
                  Status::kFailed)
            << c.what;
        EXPECT_NE(capture.errors().find("is not a DVD menu VOB"), std::string::npos) << c.what;
        // A refused file must leave no cells behind that a caller could take for a result.
        EXPECT_EQ(engine.cellTables.Cells(), 0);
    }
}

TEST(RewriteVob, ATruncatedLastSectorIsLeftOutWithANote) {
    TempDvd dvd("vmg_only");
    const std::string vob = dvd.videoTs() + "/VIDEO_TS.VOB";
    auto bytes = ReadFileBytes(vob);
    // Cutting 1000 bytes off a file of whole sectors leaves 2048 - 1000 = 1048 bytes in the last
    // one, the number the note must give.
    bytes.resize(bytes.size() - 1000);
    WriteFileBytes(vob, bytes);
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    // The cut costs only the last sector; the rewrite itself still has to succeed.
    EXPECT_GT(engine.ShrinkVobIndex(0, 0, 85).value(), 0) << capture.all();
    EXPECT_NE(capture.info().find("ends with 1048 bytes short of a whole sector"),
              std::string::npos)
        << capture.info();
}

TEST(RewriteVob, ACellWithoutAnIFrameStaysAnimatedInsteadOfVanishing) {
    // One VOBU of a nav pack and P pictures only, then a normal cell.
    std::vector<Sector> sectors;
    sectors.push_back(
        MakeNavPack({.scr = 1000, .vobId = 1, .cellId = 1, .sPtm = 100, .ePtm = 9100}));
    // Picture type 2 is a P picture, which needs an earlier frame to decode, so none of these
    // packs offers a still.
    for (int k = 0; k < 3; ++k)
        sectors.push_back(MakeVideoPack(
            {.scr = 2000u + static_cast<unsigned>(k), .pts = 100, .payload = PictureHeader(2)}));
    TempVob in(sectors);
    TempDir dir;
    LogCapture capture(kEnglish);
    CMenuProcessor engine;
    engine.ResetVobState();
    std::string out = dir.path() + "/out.VOB";
    Result<int> rewritten = engine.RewriteVob(in.path().c_str(), out.c_str(), 0, 85);
    ASSERT_EQ(rewritten.status(), Status::kOk) << capture.all();
    // All four sectors come through: the nav pack and its three video packs.
    ASSERT_EQ(rewritten.value(), 4) << capture.all();
    EXPECT_NE(
        capture.info().find("NOTE: No still frame could be chosen, keeping this cell animated.\n"),
        std::string::npos)
        << capture.all();
    ASSERT_EQ(engine.cellTables.Cells(), 1);
    EXPECT_EQ(engine.cellTables.playback[0].fixedTime, 0) << "it keeps its playing time";
    EXPECT_EQ(engine.cellTables.info[0].skippable, 0) << "and is never skipped";
    // With no still to put in, the cell is copied byte for byte, nav pack included.
    EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(in.path()));
}
