// The playback checker (tests/playback, quorvane-dvd-play) on the original
// fixtures: what it prints must be what tests/fixtures/README.md says the
// menus, buttons, commands and cells are.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/playback.h"

namespace {

using Lines = std::vector<std::string>;

// Lets the expected transcripts be written as sums. At least one operand must be a named Lines,
// because a bare braced list cannot stand beside an operator; hence the `Lines{...}` in the sums
// below.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Comparing two multi-line strings makes googletest print a line-by-line diff, which is far easier
// to read than two unequal vectors.
std::string Joined(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

// What every complete play of a cell reads and decodes, from the fixture
// README's tables.
struct CellFacts {
    // The order matters, as the tables below fill it by position: {317, 90, 24, 1} is 317 sectors,
    // 90 pictures, 24 audio frames and 1 subpicture.
    long sectors;
    int pictures;
    int audio;
    int subpictures;
};

// Checks the MEASURE lines: no decoding error anywhere; a cell left at the
// nav packet where a step was taken read just that packet; every other play
// of a cell is the whole cell as in `facts`; and every cell of `facts` was
// played whole at least once (so every menu showed its pictures).
void ExpectCellsAsTabled(const PlaybackTranscript& t,
                         const std::map<std::string, CellFacts>& facts) {
    std::map<std::string, int> wholePlays;
    for (const CellMeasure& m : CellMeasures(t)) {
        SCOPED_TRACE(m.where);
        EXPECT_EQ(m.errors, 0);
        if (m.sectors == 1) {
            EXPECT_EQ(m.pictures, 0);
            // A play cut short at its nav packet is neither compared with the table nor counted as
            // whole, though its error count was already checked above.
            continue;
        }
        auto f = facts.find(m.where);
        // Leaves this helper before `f` is dereferenced. The calling test goes on, because a fatal
        // assertion returns only from the function it is in.
        ASSERT_NE(f, facts.end()) << "a cell the fixture README does not list";
        EXPECT_EQ(m.sectors, f->second.sectors);
        EXPECT_EQ(m.pictures, f->second.pictures);
        EXPECT_EQ(m.audio, f->second.audio);
        EXPECT_EQ(m.subpictures, f->second.subpictures);
        ++wholePlays[m.where];
    }
    // Looking up a cell that was never played whole creates a count of 0, so it fails here instead
    // of going unnoticed.
    for (const auto& [where, f] : facts)
        EXPECT_GT(wholePlays[where], 0) << where << " was never played whole";
}

// A palette line appears only when the palette changes. Moving between menus prints none, while
// coming back from a title does, so the menu builders below take the palette as an optional
// argument.
const std::string kMenuPalette = "palette 96ec2da5";
const std::string kTitlePalette = "palette e2e10bc5";

// A looping menu PGC of one cell with buttons, as met on entering it.
Lines LoopMenu(const std::string& pgc, const std::string& menu, int buttons,
               const Lines& palette = {}) {
    // The menu line comes after a loop line because a looping menu counts as reached only once its
    // cell has played through. The next script step is taken at that point.
    std::string cell = pgc + " pg=1 cell=1", b = std::to_string(buttons);
    return Lines{"enter " + pgc + " menu=" + menu, "cell " + cell} + palette +
           Lines{"buttons " + b + " highlight=1", "loop " + cell,
                 "menu " + cell + " buttons=" + b + " highlight=1"};
}

// A title of one cell.
Lines Title(int vts, int title) {
    // The palette line is fixed here, since titles in these scripts are always entered from a
    // menu. `title` is the number on the whole disc: titleset 3 holds title 3.
    std::string pgc =
        "VTS vts=" + std::to_string(vts) + " title=" + std::to_string(title) + " pgc=1";
    return {"enter " + pgc + " part=1", "cell " + pgc + " pg=1 cell=1", kTitlePalette, "buttons 0"};
}

Lines Step(const std::string& step) {
    return {"step " + step};
}

// ntsc_multi, titleset 1 root menu: the intro cell without buttons, then the
// looping menu cell with 3.
Lines Ts1Root(const Lines& palette = {}) {
    // The palette is announced at the intro cell, ahead of its "buttons 0". Moving on to cell 2
    // prints no new "enter" line, and only cell 2 loops.
    const std::string pgc = "VTSM vts=1 pgc=1";
    return Lines{"enter " + pgc + " menu=root", "cell " + pgc + " pg=1 cell=1"} + palette +
           Lines{"buttons 0", "cell " + pgc + " pg=2 cell=2", "buttons 3 highlight=1",
                 "loop " + pgc + " pg=2 cell=2",
                 "menu " + pgc + " pg=2 cell=2 buttons=3 highlight=1"};
}

// ntsc_multi, titleset 1 menu 2: one picture, an infinite cell still, 2 buttons.
Lines Ts1Still() {
    // Needs no palette argument, as it is entered only from the root menu of the same titleset.
    // The still event takes the place of the loop line, and 255 is a still without end.
    const std::string cell = "VTSM vts=1 pgc=2 pg=1 cell=1";
    return {"enter VTSM vts=1 pgc=2 menu=none", "cell " + cell, "buttons 2 highlight=1",
            "still 255", "menu " + cell + " buttons=2 highlight=1"};
}

}  // namespace

TEST(PlaybackChecker, NtscMultiReachesEveryMenuAndTitleThroughItsButtons) {
    // Each line is one step, taken when the previous one has led to a menu. A title ends by
    // calling a menu on its own, so "activate 1" on the root menu yields both a title and the root
    // menu again without another step.
    const std::string script =
        "activate 2  # VMGM ts1menu\n"
        "activate 2  # titleset 1 root: still\n"
        "activate 1  # still: menu (jump menu 1)\n"
        "activate 1  # root: play; title 1 calls its menu\n"
        "activate 2  # root: still\n"
        "activate 2  # still: play\n"
        "activate 3  # root: back to the VMGM\n"
        "activate 3  # VMGM ts3menu\n"
        "activate 2  # titleset 3 root: tiny\n"
        "activate 1  # the 3x3 dot: back to the root\n"
        "activate 1  # play: title 3 calls its menu\n"
        "activate 3  # back to the VMGM\n"
        "title 2     # no button leads there; it calls the VMGM menu\n"
        "activate 1  # VMGM title1\n";
    PlaybackTranscript t = Play(FixtureDir("ntsc_multi"), script);
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_TRUE(t.other.empty()) << Joined(t.other);

    // The VMGM as met when coming from a titleset menu, with the palette unchanged. The two other
    // visits, at the start and after title 2, pass the palette explicitly.
    const Lines vmgm = LoopMenu("VMGM vts=0 pgc=1", "title", 3);
    const Lines menuPalette = {kMenuPalette};
    const Lines expected =
        LoopMenu("VMGM vts=0 pgc=1", "title", 3, menuPalette) + Step("activate 2") + Ts1Root() +
        Step("activate 2") + Ts1Still() + Step("activate 1") + Ts1Root() + Step("activate 1") +
        Title(1, 1) + Ts1Root(menuPalette) + Step("activate 2") + Ts1Still() + Step("activate 2") +
        Title(1, 1) + Ts1Root(menuPalette) + Step("activate 3") + vmgm + Step("activate 3") +
        LoopMenu("VTSM vts=3 pgc=1", "root", 3) + Step("activate 2") +
        LoopMenu("VTSM vts=3 pgc=2", "none", 1) + Step("activate 1") +
        LoopMenu("VTSM vts=3 pgc=1", "root", 3) + Step("activate 1") + Title(3, 3) +
        LoopMenu("VTSM vts=3 pgc=1", "root", 3, menuPalette) + Step("activate 3") + vmgm +
        Step("title 2") + Title(2, 2) + LoopMenu("VMGM vts=0 pgc=1", "title", 3, menuPalette) +
        Step("activate 1") + Title(1, 1) + Ts1Root(menuPalette) + Lines{"end script"};
    EXPECT_EQ(Joined(t.nav), Joined(expected));

    // The rows follow the content: the intro has no subpicture because it has no buttons, the
    // still is one picture without audio, and the titles carry no subpictures.
    ExpectCellsAsTabled(t, {
                               {"VMGM vts=0 pgc=1 pg=1 cell=1", {317, 90, 24, 1}},
                               {"VTSM vts=1 pgc=1 pg=1 cell=1", {101, 75, 21, 0}},
                               {"VTSM vts=1 pgc=1 pg=2 cell=2", {287, 90, 24, 1}},
                               {"VTSM vts=1 pgc=2 pg=1 cell=1", {8, 1, 0, 1}},
                               {"VTSM vts=3 pgc=1 pg=1 cell=1", {439, 90, 144, 1}},
                               {"VTSM vts=3 pgc=2 pg=1 cell=1", {278, 60, 96, 1}},
                               {"VTS vts=1 title=1 pgc=1 pg=1 cell=1", {100, 30, 9, 0}},
                               {"VTS vts=2 title=2 pgc=1 pg=1 cell=1", {46, 30, 9, 0}},
                               {"VTS vts=3 title=3 pgc=1 pg=1 cell=1", {189, 30, 9, 0}},
                           });
}

TEST(PlaybackChecker, PalMplexAndVmgOnlyMenusLeadToTheirTitlesAndBack) {
    const Lines menuPalette = {kMenuPalette};
    {
        SCOPED_TRACE("pal_mplex");
        PlaybackTranscript t =
            Play(FixtureDir("pal_mplex"), "activate 2; activate 1; activate 2; activate 1");
        ASSERT_EQ(t.status, 0) << t.err;
        const Lines vmgm = LoopMenu("VMGM vts=0 pgc=1", "title", 2, menuPalette);
        const Lines root = LoopMenu("VTSM vts=1 pgc=1", "root", 2);
        // The same menu as `root`, but entered from a title, so the menu palette has to be set
        // again.
        const Lines rootAfterTitle = LoopMenu("VTSM vts=1 pgc=1", "root", 2, menuPalette);
        // Title 1 returns to the titleset's root menu even when it was started from the VMGM, so
        // the script ends there and not in the VMGM.
        const Lines expected = vmgm + Step("activate 2") + root + Step("activate 1") + Title(1, 1) +
                               rootAfterTitle + Step("activate 2") +
                               LoopMenu("VMGM vts=0 pgc=1", "title", 2) + Step("activate 1") +
                               Title(1, 1) + rootAfterTitle + Lines{"end script"};
        EXPECT_EQ(Joined(t.nav), Joined(expected));
        ExpectCellsAsTabled(t, {{"VMGM vts=0 pgc=1 pg=1 cell=1", {357, 74, 24, 1}},
                                {"VTSM vts=1 pgc=1 pg=1 cell=1", {313, 74, 24, 1}},
                                {"VTS vts=1 title=1 pgc=1 pg=1 cell=1", {53, 24, 9, 0}}});
    }
    {
        SCOPED_TRACE("vmg_only, from its VIDEO_TS folder");
        // The player accepts the VIDEO_TS folder itself as well as the disc folder above it, which
        // the other plays use.
        PlaybackTranscript t = Play(FixtureDir("vmg_only") + "/VIDEO_TS", "activate 1");
        ASSERT_EQ(t.status, 0) << t.err;
        const Lines expected = LoopMenu("VMGM vts=0 pgc=1", "title", 1, menuPalette) +
                               Step("activate 1") + Title(1, 1) +
                               LoopMenu("VMGM vts=0 pgc=1", "title", 1, menuPalette) +
                               Lines{"end script"};
        EXPECT_EQ(Joined(t.nav), Joined(expected));
        ExpectCellsAsTabled(t, {{"VMGM vts=0 pgc=1 pg=1 cell=1", {207, 60, 17, 1}},
                                {"VTS vts=1 title=1 pgc=1 pg=1 cell=1", {61, 30, 9, 0}}});
    }
    {
        SCOPED_TRACE("no script: first play up to the first menu");
        // Without steps the player still runs to the first menu, and only then reports the end of
        // the script.
        PlaybackTranscript t = Play(FixtureDir("vmg_only"), "");
        ASSERT_EQ(t.status, 0) << t.err;
        EXPECT_EQ(Joined(t.nav), Joined(LoopMenu("VMGM vts=0 pgc=1", "title", 1, menuPalette) +
                                        Lines{"end script"}));
    }
}

TEST(PlaybackChecker, StillsHoldLoopsComeRoundAndTheHighlightFollowsTheArrows) {
    PlaybackTranscript t = Play(FixtureDir("ntsc_multi"),
                                "activate 2; activate 2; wait 3; select 2; down; menu root; "
                                "wait 2; right; stop");
    ASSERT_EQ(t.status, 0) << t.err;
    const std::string loop = "loop VTSM vts=1 pgc=1 pg=2 cell=2";
    // The highlight starts at 1 on every entry. On the still menu "select 2" and "down" give 2 and
    // then 1, since down from the last of its two buttons wraps around. On the root menu "right"
    // leads from 1 to 3. The final "stop" closes with "end stop" in place of "end script".
    const Lines expected =
        LoopMenu("VMGM vts=0 pgc=1", "title", 3, {kMenuPalette}) + Step("activate 2") + Ts1Root() +
        Step("activate 2") + Ts1Still() +
        // The infinite still is not skipped (skipping it would stop the
        // player): three more still events, and the still menu is reached
        // again.
        Step("wait 3") + Lines{"menu VTSM vts=1 pgc=2 pg=1 cell=1 buttons=2 highlight=1"} +
        Step("select 2") + Lines{"highlight 2"} + Step("down") + Lines{"highlight 1"} +
        Step("menu root") + Ts1Root() + Step("wait 2") + Lines{loop, loop} +
        Lines{"menu VTSM vts=1 pgc=1 pg=2 cell=2 buttons=3 highlight=1"} + Step("right") +
        Lines{"highlight 3"} + Step("stop") + Lines{"end stop"};
    EXPECT_EQ(Joined(t.nav), Joined(expected));
    // Each loop that went by is a whole play of the menu cell.
    int wholeMenuPlays = 0;
    // Requiring 90 pictures leaves out the visits cut short at the nav packet when a step was
    // taken. The four whole plays are one for each of the two entries into the root menu and two
    // for "wait 2".
    for (const CellMeasure& m : CellMeasures(t))
        if (m.where == "VTSM vts=1 pgc=1 pg=2 cell=2" && m.pictures == 90) ++wholeMenuPlays;
    EXPECT_EQ(wholeMenuPlays, 4);

    // Without the pause lines: the 5 loops and the still are gone, nothing else.
    Lines kept = WithoutPauses(t.nav);
    // The five loops are one of the VMGM, one for each of the two root menu entries and two from
    // "wait 2"; the single still makes six lines. The finds below look for the titleset loop only,
    // so this count is what covers the VMGM's.
    EXPECT_EQ(kept.size(), t.nav.size() - 6);
    EXPECT_EQ(std::find(kept.begin(), kept.end(), loop), kept.end());
    EXPECT_EQ(std::find(kept.begin(), kept.end(), "still 255"), kept.end());
}

TEST(PlaybackChecker, BrokenVideoLostButtonsAndRefusedStepsShowUp) {
    {
        SCOPED_TRACE("a zeroed sequence header in the VMGM menu");
        // Each block that edits a VOB makes its own TempDvd, so the damage does not carry over
        // into the next one.
        TempDvd dvd("vmg_only");
        std::string vob = dvd.videoTs() + "/VIDEO_TS.VOB";
        std::vector<unsigned char> bytes = ReadFileBytes(vob);
        // The MPEG-2 sequence header start code. The search takes its first occurrence, which
        // belongs to the first menu cell played.
        const unsigned char header[] = {0, 0, 1, 0xB3};
        auto at = std::search(bytes.begin(), bytes.end(), header, header + 4);
        ASSERT_NE(at, bytes.end());
        // Clears the 8 bytes behind the start code, which hold the picture size, aspect ratio,
        // frame rate and bit rate. The start code itself stays, so the decoder still recognises a
        // header and has to reject its contents.
        std::fill(at + 4, at + 12, 0);
        WriteFileBytes(vob, bytes);
        PlaybackTranscript t = Play(dvd.root(), "");
        ASSERT_EQ(t.status, 0) << t.err;
        std::vector<CellMeasure> cells = CellMeasures(t);
        ASSERT_FALSE(cells.empty());
        EXPECT_GT(cells[0].errors, 0);
        // 60 is the cell's full picture count, as tabled in the test above.
        EXPECT_LT(cells[0].pictures, 60);
        EXPECT_EQ(t.nav.back(), "end script") << "the navigation itself is intact";
    }
    {
        SCOPED_TRACE("the VMGM menu's highlight information cleared");
        TempDvd dvd("vmg_only");
        std::string vob = dvd.videoTs() + "/VIDEO_TS.VOB";
        std::vector<unsigned char> bytes = ReadFileBytes(vob);
        int navPacks = 0;
        for (std::size_t s = 0; s + 2048 <= bytes.size(); s += 2048) {
            // A DVD nav pack is recognised by the system header start code 00 00 01 BB right after
            // the 14-byte pack header. Stepping by 2048 keeps the offsets aligned to sectors, and
            // the loop bound keeps a partial last sector from being read.
            if (bytes[s + 14] == 0 && bytes[s + 15] == 0 && bytes[s + 16] == 1 &&
                bytes[s + 17] == 0xBB) {
                // The 694 bytes from 141 to 834 are the highlight part of the PCI packet: 22 bytes
                // of general information, 24 of button colours and 36 button entries of 18 bytes.
                // The rest of the nav pack is left intact, so playback itself can go on.
                std::fill(bytes.begin() + static_cast<long>(s) + 141,
                          bytes.begin() + static_cast<long>(s) + 835, 0);
                ++navPacks;
            }
        }
        // Proves that the scan found the nav packs; if none had been cleared, the menu would keep
        // its button and the rest would test nothing.
        ASSERT_EQ(navPacks, 3);
        WriteFileBytes(vob, bytes);
        // The block limit is what ends this run. "activate 1" is never taken, as steps wait for a
        // menu, and reaching the limit still counts as success with status 0.
        PlaybackTranscript t = Play(dvd.root(), "activate 1", {"--max-blocks", "1500"});
        ASSERT_EQ(t.status, 0) << t.err;
        // A menu without buttons is never reached: it loops until the budget
        // is used up.
        ASSERT_GE(t.nav.size(), 7u) << Joined(t.nav);
        EXPECT_EQ(Joined(Lines(t.nav.begin(), t.nav.begin() + 4)),
                  Joined({"enter VMGM vts=0 pgc=1 menu=title", "cell VMGM vts=0 pgc=1 pg=1 cell=1",
                          kMenuPalette, "buttons 0"}));
        // Every line between the four opening ones and the closing line must be the same loop, so
        // no step or menu line may appear.
        for (std::size_t i = 4; i + 1 < t.nav.size(); ++i)
            EXPECT_EQ(t.nav[i], "loop VMGM vts=0 pgc=1 pg=1 cell=1");
        EXPECT_EQ(t.nav.back(), "end budget");
    }
    {
        SCOPED_TRACE("dvdnav refuses a step");
        // The first menu of pal_mplex has two buttons, so button 3 does not exist. The step is
        // printed before it is tried, which makes it the last navigation line, with no "end" line
        // after it.
        PlaybackTranscript noButton = Play(FixtureDir("pal_mplex"), "activate 3");
        EXPECT_EQ(noButton.status, 1);
        EXPECT_NE(noButton.err.find("activate 3: Button does not exist."), std::string::npos)
            << noButton.err;
        EXPECT_EQ(noButton.nav.back(), "step activate 3");
        // Titleset 2 has no menus: after its title the root menu key fails.
        PlaybackTranscript noMenu = Play(FixtureDir("ntsc_multi"), "title 2; menu root");
        EXPECT_EQ(noMenu.status, 1);
        EXPECT_NE(noMenu.err.find("menu root: No such menu or menu not reachable."),
                  std::string::npos)
            << noMenu.err;
    }
    {
        SCOPED_TRACE("no DVD, a bad script");
        // An empty folder fails with status 1 before any navigation. A script that cannot be read
        // gives status 2 instead, so the two causes can be told apart.
        TempDir empty;
        PlaybackTranscript none = Play(empty.path(), "");
        EXPECT_EQ(none.status, 1);
        EXPECT_TRUE(none.nav.empty());
        PlaybackTranscript bad =
            Play(FixtureDir("vmg_only"), "activate 1\n  # a comment; with a semicolon\nup; jump 3");
        EXPECT_EQ(bad.status, 2);
        EXPECT_NE(bad.err.find("script line 3: cannot read \"jump 3\""), std::string::npos)
            << bad.err;
    }
}
