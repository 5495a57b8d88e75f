// The whole job as a user runs it: quorvane-cli process on a copy of each
// fixture, then the processed folder played in libdvdnav next to its original.
// The menus, buttons and titles met for the same presses must be the same, each
// menu must be reached in far fewer sectors and decode without errors, and the
// files the job must not change must not change.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/fixture.h"
#include "support/playback.h"

namespace fs = std::filesystem;

namespace {

struct Walk {
    const char* fixture;
    const char* script;  // reaches every menu and enters the titles
};

const Walk kWalks[] = {
    {"ntsc_multi",
     "activate 2; activate 2; activate 1; activate 3; activate 3; activate 2; activate 1; "
     "activate 1"},
    {"ntsc_multi", "activate 1"},
    {"pal_mplex", "activate 2; activate 1"},
    {"vmg_only", "activate 1"},
    {"mp2_menu_audio", "activate 2; activate 1"},
    {"pgc_still_time", "activate 1; activate 1"},
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

// Sectors read in each menu domain PGC visit until the menu was reached.
long MenuSectors(const PlaybackTranscript& t) {
    long total = 0;
    for (const CellMeasure& m : CellMeasures(t))
        if (m.where.rfind("VMGM", 0) == 0 || m.where.rfind("VTSM", 0) == 0) total += m.sectors;
    return total;
}

class ProcessedDvd : public ::testing::TestWithParam<Walk> {};

}  // namespace

TEST_P(ProcessedDvd, NavigatesLikeTheOriginalInFarFewerSectors) {
    const Walk& w = GetParam();
    PlaybackTranscript before = Play(FixtureDir(w.fixture), w.script);
    ASSERT_EQ(before.status, 0) << before.err;
    TempDvd dvd(w.fixture);
    CliRun run = RunCli({"process", "--lang", "en", dvd.root()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    PlaybackTranscript after = Play(dvd.root(), w.script);
    ASSERT_EQ(after.status, 0) << after.err;

    EXPECT_EQ(Joined(MenusButtonsAndTitles(after)), Joined(MenusButtonsAndTitles(before)))
        << "original:\n"
        << Joined(before.nav) << "processed:\n"
        << Joined(after.nav);
    for (const CellMeasure& m : CellMeasures(after)) {
        SCOPED_TRACE(m.where);
        EXPECT_EQ(m.errors, 0);
        bool menu = m.where.rfind("VMGM", 0) == 0 || m.where.rfind("VTSM", 0) == 0;
        if (menu && m.sectors > 1) {
            EXPECT_GE(m.pictures, 1) << "every menu shows a picture";
        }
    }
    EXPECT_LE(MenuSectors(after) * 4, MenuSectors(before)) << "menus reached in far fewer sectors";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ProcessedDvd, ::testing::ValuesIn(kWalks),
                         [](const ::testing::TestParamInfo<Walk>& param) {
                             return std::string(param.param.fixture) + "_" +
                                    std::to_string(param.index);
                         });

TEST(ProcessedDvd, TheIntroClipIsSkippedAndMenusBecomeTimedStills) {
    TempDvd dvd("ntsc_multi");
    ASSERT_EQ(RunCli({"process", "--lang", "en", dvd.root()}).status, 0);
    PlaybackTranscript t = Play(dvd.root(), "activate 2");
    ASSERT_EQ(t.status, 0) << t.err;
    std::string nav = Joined(t.nav);
    // Titleset 1's root menu: the intro's entry now names the menu cell, so the
    // menu's buttons come at once, on a still held for the menu's old playing
    // time (3 s, raised to the 5-second minimum).
    EXPECT_NE(nav.find("enter VTSM vts=1 pgc=1 menu=root\ncell VTSM vts=1 pgc=1 pg=1 cell=1\n"
                       "buttons 3 highlight=1\nstill 5\n"),
              std::string::npos)
        << nav;
    EXPECT_EQ(nav.find("buttons 0"), std::string::npos) << "the intro is not played\n" << nav;
    EXPECT_EQ(nav.find("loop "), std::string::npos) << "a still is met before any loop\n" << nav;
}

// The still time met right after entering `pgc`, or "".
std::string StillAfterEntering(const PlaybackTranscript& t, const std::string& pgc) {
    bool entered = false;
    for (const std::string& line : t.nav) {
        if (line.rfind("enter ", 0) == 0) entered = line.rfind("enter " + pgc, 0) == 0;
        if (entered && line.rfind("still ", 0) == 0) return line;
    }
    return "";
}

TEST(ProcessedDvd, AOnePictureMenuHeldByItsPgcIsHeldAsLongAsBefore) {
    const std::string script = "activate 1; activate 1";
    PlaybackTranscript before = Play(FixtureDir("pgc_still_time"), script);
    TempDvd dvd("pgc_still_time");
    ASSERT_EQ(RunCli({"process", dvd.root()}).status, 0);
    PlaybackTranscript after = Play(dvd.root(), script);
    EXPECT_EQ(StillAfterEntering(before, "VMGM vts=0 pgc=2"), "still 5");
    EXPECT_EQ(StillAfterEntering(after, "VMGM vts=0 pgc=2"), "still 5") << Joined(after.nav);
}

TEST(ProcessedDvd, TitlesUntouchedIfoEqualsBupAndRestoreGivesTheOriginalBack) {
    TempDvd dvd("ntsc_multi");
    const auto original = TreeContents(dvd.videoTs());
    ASSERT_EQ(RunCli({"process", dvd.root()}).status, 0);
    const auto processed = TreeContents(dvd.videoTs());
    for (const char* title : {"VTS_01_1.VOB", "VTS_02_1.VOB", "VTS_03_1.VOB"})
        EXPECT_EQ(processed.at(title), original.at(title)) << title;
    for (const char* base : {"VIDEO_TS", "VTS_01_0", "VTS_02_0", "VTS_03_0"}) {
        std::string b = base;
        ASSERT_TRUE(processed.count(b + ".IFO")) << b;
        EXPECT_EQ(processed.at(b + ".IFO"), processed.at(b + ".BUP")) << b;
    }
    for (const auto& [name, bytes] : processed)
        EXPECT_EQ(name.find(".quorvane-tmp"), std::string::npos) << "no temporary file is left";

    // A second run starts again from the originals and gives the same files.
    ASSERT_EQ(RunCli({"process", dvd.root()}).status, 0);
    EXPECT_EQ(TreeContents(dvd.videoTs()), processed);

    CliRun restore = RunCli({"restore", dvd.root()});
    ASSERT_EQ(restore.status, 0) << restore.err;
    fs::remove(dvd.backup());
    EXPECT_EQ(TreeContents(dvd.videoTs()), original);
}

TEST(ProcessedDvd, KeepingAudioKeepsTheMenusAudioAndTheirLoop) {
    // pal_mplex: AC-3 menu audio. mp2_menu_audio: the VMG menu's only audio is
    // MPEG-1 layer II, the titleset menu has AC-3 and MPEG audio.
    for (const char* fixture : {"pal_mplex", "mp2_menu_audio"}) {
        SCOPED_TRACE(fixture);
        PlaybackTranscript before = Play(FixtureDir(fixture), "activate 2");
        TempDvd dvd(fixture);
        ASSERT_EQ(RunCli({"process", "--keep-audio", dvd.root()}).status, 0);
        PlaybackTranscript t = Play(dvd.root(), "activate 2");
        ASSERT_EQ(t.status, 0) << t.err;
        // Each menu cell brings as many audio packs as the original's.
        std::map<std::string, int> audioBefore, audioAfter;
        for (const CellMeasure& m : CellMeasures(before))
            if (m.sectors > 1) audioBefore[m.where] = std::max(audioBefore[m.where], m.audio);
        for (const CellMeasure& m : CellMeasures(t))
            if (m.sectors > 1) audioAfter[m.where] = std::max(audioAfter[m.where], m.audio);
        for (const auto& [where, packs] : audioBefore) {
            bool menu = where.rfind("VMGM", 0) == 0 || where.rfind("VTSM", 0) == 0;
            if (!menu) continue;
            SCOPED_TRACE(where);
            EXPECT_GT(packs, 0);
            EXPECT_EQ(audioAfter[where], packs) << Joined(t.measure);
        }
        EXPECT_NE(Joined(t.nav).find("loop VMGM"), std::string::npos)
            << "a menu that keeps its audio keeps playing it\n"
            << Joined(t.nav);
    }
}

TEST(ProcessedDvd, OnlyTheChosenMenuIsProcessed) {
    TempDvd dvd("ntsc_multi");
    const auto original = TreeContents(dvd.videoTs());
    CliRun run = RunCli({"process", "--only", "3", dvd.root()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto after = TreeContents(dvd.videoTs());
    EXPECT_EQ(after.at("VTS_01_0.VOB"), original.at("VTS_01_0.VOB"));
    EXPECT_EQ(after.at("VIDEO_TS.VOB"), original.at("VIDEO_TS.VOB"));
    EXPECT_LT(after.at("VTS_03_0.VOB").size() * 5, original.at("VTS_03_0.VOB").size());
    PlaybackTranscript t = Play(dvd.root(), "activate 3; activate 2");
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(RunCli({"process", "--only", "2", dvd.root()}).status, 1) << "titleset 2 has no menu";
}

TEST(ProcessedDvd, ADamagedIfoFailsTheJobAndSaysWhichMenuAndHowToRestore) {
    TempDvd dvd("ntsc_multi");
    const auto original = TreeContents(dvd.videoTs());
    // Titleset 3's IFO cut inside its menu tables.
    auto ifo = ReadFileBytes(dvd.videoTs() + "/VTS_03_0.IFO");
    ifo.resize(3000);
    WriteFileBytes(dvd.videoTs() + "/VTS_03_0.IFO", ifo);
    WriteFileBytes(dvd.videoTs() + "/VTS_03_0.BUP", ifo);
    CliRun run = RunCli({"process", "--lang", "en", dvd.root()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("Done with errors!!"), std::string::npos) << run.out;
    std::string last = run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1);
    EXPECT_EQ(last,
              "Processing failed for VTS_03_0.VOB. The original menu files are kept in the "
              "backup folder: quorvane-cli restore \"" +
                  dvd.root() + "\" puts them back.\n")
        << run.err;
    // The other menus went on and the damaged IFO was not replaced by a broken one.
    EXPECT_TRUE(fs::exists(dvd.backup() + "/VTS_01_0.VOB"));
    EXPECT_TRUE(fs::exists(dvd.backup() + "/VIDEO_TS.VOB"));

    ASSERT_EQ(RunCli({"restore", dvd.root()}).status, 0);
    fs::remove(dvd.backup());
    auto restored = TreeContents(dvd.videoTs());
    EXPECT_EQ(restored.at("VTS_03_0.IFO"), ifo) << "the damaged original comes back as it was";
    restored.erase("VTS_03_0.IFO");
    restored.erase("VTS_03_0.BUP");
    auto expected = original;
    expected.erase("VTS_03_0.IFO");
    expected.erase("VTS_03_0.BUP");
    EXPECT_EQ(restored, expected);
}
