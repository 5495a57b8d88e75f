// The whole job as a user runs it: quorvane-cli process on a copy of each
// fixture, then the processed folder played in libdvdnav next to its original.
// The menus, buttons and titles met for the same presses must be the same, each
// menu must be reached in far fewer sectors and decode without errors, and the
// files the job must not change must not change.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "support/families.h"
#include "support/fixture.h"
#include "support/playback.h"

namespace fs = std::filesystem;

namespace {

using Walk = FixtureWalk;

// Every fixture's walk, and ntsc_multi's first titleset menu alone.
std::vector<Walk> Walks() {
    std::vector<Walk> walks = kFixtureWalks;
    walks.push_back({"ntsc_multi", "activate 1"});
    return walks;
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

    EXPECT_EQ(JoinedLines(MenusButtonsAndTitles(after)), JoinedLines(MenusButtonsAndTitles(before)))
        << "original:\n"
        << JoinedLines(before.nav) << "processed:\n"
        << JoinedLines(after.nav);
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

INSTANTIATE_TEST_SUITE_P(Fixtures, ProcessedDvd, ::testing::ValuesIn(Walks()),
                         [](const ::testing::TestParamInfo<Walk>& param) {
                             return std::string(param.param.fixture) + "_" +
                                    std::to_string(param.index);
                         });

TEST(ProcessedDvd, TheIntroClipIsSkippedAndMenusBecomeTimedStills) {
    TempDvd dvd("ntsc_multi");
    ASSERT_EQ(RunCli({"process", "--lang", "en", dvd.root()}).status, 0);
    PlaybackTranscript t = Play(dvd.root(), "activate 2");
    ASSERT_EQ(t.status, 0) << t.err;
    std::string nav = JoinedLines(t.nav);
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
    EXPECT_EQ(StillAfterEntering(after, "VMGM vts=0 pgc=2"), "still 5") << JoinedLines(after.nav);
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
            EXPECT_EQ(audioAfter[where], packs) << JoinedLines(t.measure);
        }
        EXPECT_NE(JoinedLines(t.nav).find("loop VMGM"), std::string::npos)
            << "a menu that keeps its audio keeps playing it\n"
            << JoinedLines(t.nav);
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
    EXPECT_EQ(RunCli({"process", "--only", "2", dvd.root()}).status, 2) << "titleset 2 has no menu";
}

// An IFO and its BUP damaged each way round on ntsc_multi. A family is shrunk
// from whichever copy is sound (both its IFO and BUP then written from it) and
// left byte for byte as it was when neither is; the other families go on.
// Whatever happened, the DVD plays as before and restore gives back every
// file, damage included.
struct DamagedPair {
    const char* name;
    const char* base;  // VIDEO_TS or VTS_nn_0
    std::function<void(const std::string& ifo, const std::string& bup)> damage;
    int status;
    std::string errors;  // standard error, exactly; {reason} stands for any text
    std::string note;    // a line standard output must hold, or ""
    std::set<int> shrunk;
};

void Truncate(const std::string& path) {
    fs::resize_file(path, 3000);  // inside the menu tables
}

const std::string kShrunkAll =
    "Shrunk: VTS_03_0.VOB, VTS_01_0.VOB, VIDEO_TS.VOB. The original menu files are kept in the "
    "backup folder: quorvane-cli restore \"{root}\" puts them back.\n";

std::vector<DamagedPair> DamagedPairs() {
    auto zero = [](const std::string& path) {
        WriteFileBytes(path, std::vector<unsigned char>(fs::file_size(path), 0));
    };
    return {
        {"ifo truncated, bup sound",
         "VTS_03_0",
         [](const std::string& ifo, const std::string&) { Truncate(ifo); },
         0,
         "VTS_03_0.IFO is damaged: {reason}\n",
         "NOTE: VTS_03_0.BUP is used in place of VTS_03_0.IFO\n",
         {0, 1, 3}},
        {"ifo sound, bup truncated",
         "VTS_03_0",
         [](const std::string&, const std::string& bup) { Truncate(bup); },
         0,
         "",
         "",
         {0, 1, 3}},
        {"both truncated",
         "VTS_03_0",
         [](const std::string& ifo, const std::string& bup) {
             Truncate(ifo);
             Truncate(bup);
         },
         1,
         "VTS_03_0.IFO is damaged: {reason}\nVTS_03_0.BUP is damaged: {reason}\n"
         "Neither VTS_03_0.IFO nor VTS_03_0.BUP can be used: they are left as they are\n"
         "Processing failed for VTS_03_0.VOB: left as it was.\n"
         "Shrunk: VTS_01_0.VOB, VIDEO_TS.VOB. The original menu files are kept in the backup "
         "folder: quorvane-cli restore \"{root}\" puts them back.\n",
         "",
         {0, 1}},
        {"video manager ifo truncated, bup sound",
         "VIDEO_TS",
         [](const std::string& ifo, const std::string&) { Truncate(ifo); },
         0,
         "VIDEO_TS.IFO is damaged: {reason}\n",
         "NOTE: VIDEO_TS.BUP is used in place of VIDEO_TS.IFO\n",
         {0, 1, 3}},
        {"ifo missing",
         "VTS_03_0",
         [](const std::string& ifo, const std::string&) { fs::remove(ifo); },
         0,
         "Can't find or read VTS_03_0.IFO\n",
         "NOTE: VTS_03_0.BUP is used in place of VTS_03_0.IFO\n",
         {0, 1, 3}},
        {"ifo all zeros",
         "VTS_03_0",
         [zero](const std::string& ifo, const std::string&) { zero(ifo); },
         0,
         "VTS_03_0.IFO is damaged: {reason}\n",
         "NOTE: VTS_03_0.BUP is used in place of VTS_03_0.IFO\n",
         {0, 1, 3}},
    };
}

// Whether `text` is `expected` line for line, "{reason}" standing for any text.
bool MatchesLines(const std::string& text, const std::string& expected) {
    std::istringstream t(text), e(expected);
    std::string line, want;
    while (std::getline(e, want)) {
        if (!std::getline(t, line)) return false;
        std::size_t hole = want.find("{reason}");
        if (hole == std::string::npos) {
            if (line != want) return false;
            continue;
        }
        std::string tail = want.substr(hole + 8);
        if (line.size() < hole + tail.size() || line.compare(0, hole, want, 0, hole) != 0 ||
            line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
            return false;
    }
    return !std::getline(t, line);
}

void PrintTo(const DamagedPair& c, std::ostream* os) {
    *os << c.name;
}

class DamagedIfoPair : public ::testing::TestWithParam<DamagedPair> {};

TEST_P(DamagedIfoPair, TheSoundCopyIsUsedAndAFamilyWithoutOneIsLeftAsItWas) {
    const DamagedPair& c = GetParam();
    const std::string base = c.base;
    auto damage = [&c, base](const std::string& root) {
        fs::copy(FixtureDir("ntsc_multi"), root, fs::copy_options::recursive);
        c.damage(root + "/VIDEO_TS/" + base + ".IFO", root + "/VIDEO_TS/" + base + ".BUP");
    };
    TempDir dir;
    const std::string root = dir.path() + "/dvd";
    damage(root);
    const std::string videoTs = root + "/VIDEO_TS";
    const auto before = TreeContents(videoTs);
    const std::vector<std::string> damagedWalk = MenusButtonsAndTitles(Play(root, kNtscMultiWalk));
    static const std::vector<std::string> walk =
        MenusButtonsAndTitles(Play(FixtureDir("ntsc_multi"), kNtscMultiWalk));

    CliRun run = RunCli({"process", "--lang", "en", root});
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    std::string errors = c.errors;
    for (std::size_t p; (p = errors.find("{root}")) != std::string::npos;)
        errors.replace(p, 6, root);
    EXPECT_TRUE(MatchesLines(run.err, errors)) << run.err << "expected:\n" << errors;
    if (!c.note.empty()) {
        EXPECT_NE(run.out.find(c.note), std::string::npos) << run.out;
    }
    const auto after = TreeContents(videoTs);
    EXPECT_EQ(MenuNames(ShrunkFamilies(DvdFiles(after), before)), MenuNames(c.shrunk));
    EXPECT_EQ(StagedOrTemporary(after), "");
    ProcessedReferences sound([](const std::string& r) {
        fs::copy(FixtureDir("ntsc_multi"), r, fs::copy_options::recursive);
    });
    // A sound copy is never lost: it stays, or becomes the processed one.
    for (const char* extension : {".IFO", ".BUP"}) {
        const std::string name = base + extension;
        if (before.count(name) == 0 || before.at(name) != sound.Original().at(name)) continue;
        EXPECT_TRUE(after.at(name) == before.at(name) ||
                    after.at(name) == sound.Processed({0, 1, 3}).at(name))
            << "the sound " << name << " is replaced by one of " << after.at(name).size()
            << " bytes";
    }
    if (c.status == 0) {
        // Shrunk from the sound copy: as a run on the undamaged DVD makes it,
        // the IFO and the BUP both written.
        EXPECT_EQ(TreeDifferences(DvdFiles(after), sound.Processed(c.shrunk)), "");
    } else {
        ProcessedReferences damaged(damage);
        EXPECT_EQ(damaged.AllOrNothing(after), "");
        for (const char* extension : {".IFO", ".VOB", ".BUP"})
            EXPECT_EQ(after.at(base + extension), before.at(base + extension))
                << base << extension << " is left byte for byte as it was";
    }
    // Shrunk from a sound copy, a family plays as the undamaged DVD; left as
    // it was, as the damaged one.
    EXPECT_EQ(PlaysAsBefore(root, kNtscMultiWalk, c.status == 0 ? walk : damagedWalk), "");

    CliRun restore = RunCli({"restore", "--lang", "en", root});
    ASSERT_EQ(restore.status, 0) << restore.err;
    EXPECT_FALSE(fs::exists(videoTs + "/QuorvaneBackup"));
    EXPECT_EQ(TreeDifferences(TreeContents(videoTs), before), "")
        << "restore gives back every file, the damaged ones as they were";
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedIfoPair, ::testing::ValuesIn(DamagedPairs()),
                         [](const ::testing::TestParamInfo<DamagedPair>& param) {
                             std::string name;
                             for (const char* p = param.param.name; *p != '\0'; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });
