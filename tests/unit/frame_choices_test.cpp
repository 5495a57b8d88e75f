// The remembered frame choices: IFrameData.txt's text, its file, and the
// dialog's decisions (remembered frames, kill and keep records, auto mode, the
// table's limit) without a window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/log.h"
#include "preview/frame_select_state.h"
#include "support/fixture.h"

namespace {

std::vector<FrameChoice> Parse(const std::string& text, const std::string& dvd) {
    std::vector<FrameChoice> out(kMaxFrameChoices);
    int n = ParseFrameChoices(text, dvd, out.data(), kMaxFrameChoices);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string Positions(const std::vector<FrameChoice>& choices) {
    std::string s;
    for (const FrameChoice& c : choices)
        s += std::to_string(c.vobId) + "/" + std::to_string(c.cellId) + "/" +
             std::to_string(c.vobIndex) + "=" + std::to_string(c.position) + " ";
    return s;
}

TEST(FrameChoicesText, ReadingRules) {
    const std::string dvd = "/media/My DVD/VIDEO_TS";
    struct Case {
        const char* name;
        std::string text;
        const char* expected;
    } cases[] = {
        {"the example file", dvd + "\n1 3 2 -1\n1 1 0 1234\n", "1/3/2=-1 1/1/0=1234 "},
        {"CR LF line ends", dvd + "\r\n1 3 2 -1\r\n1 1 0 1234\r\n", "1/3/2=-1 1/1/0=1234 "},
        {"no line end after the last record", dvd + "\n7 8 9 10", "7/8/9=10 "},
        {"another DVD's file", "/media/Other/VIDEO_TS\n1 1 0 5\n", ""},
        {"a path that only starts like this one", dvd + "X\n1 1 0 5\n", ""},
        {"the path alone", dvd, ""},
        {"a malformed record ends the reading", dvd + "\n1 2 3 4\n5 6 x 8\n9 9 9 9\n", "1/2/3=4 "},
        {"a record of three numbers", dvd + "\n1 2 3 4\n5 6 7\n", "1/2/3=4 "},
        {"a number beyond 32 bits", dvd + "\n1 2 3 4\n1 1 0 4294967296\n", "1/2/3=4 "},
        {"the 32-bit extremes", dvd + "\n-2147483648 2147483647 0 -2\n",
         "-2147483648/2147483647/0=-2 "},
        {"binary junk", dvd + "\n\x01\xff\x80 1 2\0 3", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Positions(Parse(c.text, dvd)), c.expected) << c.name;
}

TEST(FrameChoicesText, AtMostTheTableIsRead) {
    std::string text = "/dvd\n";
    for (int i = 0; i < 2000; ++i)
        text += "1 " + std::to_string(i) + " 0 " + std::to_string(i * 10) + "\n";
    std::vector<FrameChoice> loaded = Parse(text, "/dvd");
    ASSERT_EQ(loaded.size(), 1024u);
    EXPECT_EQ(loaded.back().cellId, 1023);
    EXPECT_EQ(loaded.back().position, 10230);
}

TEST(FrameChoicesFile, WritesAndReadsBackAPathWithBlanksAndQuotes) {
    TempDir dir;
    const std::string path = dir.path() + "/IFrameData.txt";
    const std::string dvd = "/media/it's \"my\" DVD/VIDEO_TS";
    FrameChoice choices[] = {{1, 3, 2, -1}, {1, 1, 0, 1234}, {2, 5, 99, -2}};
    ASSERT_TRUE(WriteFrameChoicesFile(path, dvd, choices, 3));
    EXPECT_EQ(ReadFileText(path), dvd + "\n1 3 2 -1\n1 1 0 1234\n2 5 99 -2\n");
    std::vector<FrameChoice> out(8);
    ASSERT_EQ(ReadFrameChoicesFile(path, dvd, out.data(), 8), 3);
    EXPECT_EQ(out[2].vobIndex, 99);
    EXPECT_EQ(out[2].position, -2);
    EXPECT_EQ(ReadFrameChoicesFile(dir.path() + "/missing.txt", dvd, out.data(), 8), -1);
    // A folder that cannot take the file: nothing written, nothing left behind.
    EXPECT_FALSE(WriteFrameChoicesFile(dir.path() + "/no/such/folder/x.txt", dvd, choices, 3));
}

// The dialog's decisions, with the frame on display set by the test.
class TestState : public CFrameSelectState {
public:
    int display = 0;
    int calls = 0;

    int Run(int vobId, int cellId, int curVob, int autoSector, int outcome) {
        BeginCall(FrameSelectCall{vobId, cellId, 100, 900, autoSector, 1000, 0}, curVob, "t",
                  "/x.VOB");
        if (m_bAutoMode == 0) {
            ++calls;
            m_nOutcome = kOutcomeFrame;
            ApplyRememberedChoice();
            startSeen.push_back(m_nStartSector);
            m_nOutcome = outcome;
        }
        return ResolveOutcome();
    }
    std::vector<int> startSeen;

protected:
    int FrameOnDisplay() override { return display; }
};

TEST(FrameSelectDecisions, OutcomesAreRecordedAndAFrameIsTheNextStart) {
    TestState s;
    s.display = 433;
    EXPECT_EQ(s.Run(1, 2, 1, 300, kOutcomeFrame), 433);
    ASSERT_EQ(s.m_nChoices, 1);
    EXPECT_EQ(s.m_choices[0].position, 433);
    EXPECT_EQ(s.m_choices[0].vobIndex, 1);
    // The same cell again starts at the frame chosen before.
    s.display = 500;
    EXPECT_EQ(s.Run(1, 2, 1, 300, kOutcomeFrame), 500);
    EXPECT_EQ(s.startSeen.back(), 433);
    EXPECT_EQ(s.m_nChoices, 1);  // overwritten, not appended

    // Kill and keep are recorded but never supply a start frame.
    EXPECT_EQ(s.Run(1, 3, 1, 310, kOutcomeKill), kChoiceKill);
    EXPECT_EQ(s.Run(1, 3, 1, 310, kOutcomeFrame), 500);
    EXPECT_EQ(s.startSeen.back(), 310);
    EXPECT_EQ(s.Run(1, 4, 1, 320, kOutcomeKeep), kChoiceKeep);
    EXPECT_EQ(s.m_choices[2].position, kChoiceKeep);
    EXPECT_EQ(s.Run(1, 4, 1, 320, kOutcomeFrame), 500);
    EXPECT_EQ(s.startSeen.back(), 320);
    // The same IDs in another menu VOB are another cell.
    EXPECT_EQ(s.Run(1, 2, 2, 700, kOutcomeKeep), kChoiceKeep);
    EXPECT_EQ(s.startSeen.back(), 700);
    EXPECT_EQ(s.m_nChoices, 4);
}

TEST(FrameSelectDecisions, AutoModeAnswersWithoutARunUntilAnotherMenuVob) {
    TestState s;
    s.display = 250;
    s.Run(1, 5, 3, 240, kOutcomeFrame);  // remembered: cell 5 of VOB 3 at 250
    s.m_bAutoMode = 1;                   // as Auto. leaves it
    s.calls = 0;
    const int before = s.m_nChoices;
    EXPECT_EQ(s.Run(1, 5, 3, 999, kOutcomeKill), 250);  // the remembered frame
    EXPECT_EQ(s.Run(1, 6, 3, 777, kOutcomeKill), 777);  // the engine's choice
    EXPECT_EQ(s.calls, 0);
    EXPECT_EQ(s.m_nChoices, before);  // nothing recorded in auto mode
    // The first cell of another menu VOB is asked again.
    EXPECT_EQ(s.Run(1, 1, 4, 50, kOutcomeKeep), kChoiceKeep);
    EXPECT_EQ(s.calls, 1);
    EXPECT_EQ(s.m_bAutoMode, 0);
}

TEST(FrameSelectDecisions, AFullTableStillAnswersButRemembersNoNewCell) {
    TestState s;
    for (int i = 0; i < kMaxFrameChoices; ++i) {
        s.display = i;
        s.Run(1, i, 0, 0, kOutcomeFrame);
    }
    ASSERT_EQ(s.m_nChoices, kMaxFrameChoices);
    s.display = 77777;
    EXPECT_EQ(s.Run(9, 9, 9, 0, kOutcomeFrame), 77777);
    EXPECT_EQ(s.m_nChoices, kMaxFrameChoices);
    EXPECT_EQ(s.Run(9, 9, 9, 12, kOutcomeFrame), 77777);
    EXPECT_EQ(s.startSeen.back(), 12);  // not remembered
    // A cell already held is still overwritten.
    EXPECT_EQ(s.Run(1, 1023, 0, 0, kOutcomeKill), kChoiceKill);
    EXPECT_EQ(s.m_choices[1023].position, kChoiceKill);
}

TEST(FrameSelectDecisions, TitleInBothLanguages) {
    char title[kFrameSelectTitleSize];
    FrameSelectCall call{3, 7, 0, 0, 0, 1024, 0};
    CFrameSelectState::FormatTitle(call, kEnglish, title, sizeof title);
    EXPECT_STREQ(title, "Select I-frame for Cell 3/7 -- Size 2.00 MB");
    CFrameSelectState::FormatTitle(call, kFrench, title, sizeof title);
    EXPECT_STREQ(title, "Choisir l'image pour la cellule 3/7 -- Taille 2.00 MB");
}

class FrameChoicesFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        saved_ = old != nullptr ? old : "";
        had_ = old != nullptr;
        setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1);
    }
    void TearDown() override {
        if (had_)
            setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    std::string File() const { return home_.path() + "/Quorvane/IFrameData.txt"; }
    TempDir home_;
    std::string saved_;
    bool had_ = false;
};

TEST_F(FrameChoicesFolder, SaveLoadAndTheOtherDvdRule) {
    TestState s;
    s.display = 42;
    s.Run(1, 1, 0, 0, kOutcomeFrame);
    s.Run(1, 3, 2, 0, kOutcomeKill);
    s.SaveFrameChoices("/dvd one/VIDEO_TS");
    EXPECT_EQ(ReadFileText(File()), "/dvd one/VIDEO_TS\n1 1 0 42\n1 3 2 -1\n");

    TestState t;
    t.LoadFrameChoices("/dvd one/VIDEO_TS");
    ASSERT_EQ(t.m_nChoices, 2);
    EXPECT_EQ(t.m_choices[1].position, -1);
    // A file written for another folder empties the table.
    t.LoadFrameChoices("/dvd two/VIDEO_TS");
    EXPECT_EQ(t.m_nChoices, 0);
    // An empty table writes nothing: the file keeps the last DVD's choices.
    t.SaveFrameChoices("/dvd two/VIDEO_TS");
    EXPECT_EQ(ReadFileText(File()), "/dvd one/VIDEO_TS\n1 1 0 42\n1 3 2 -1\n");
    // Without a file the table keeps what it holds.
    std::remove(File().c_str());
    s.LoadFrameChoices("/dvd one/VIDEO_TS");
    EXPECT_EQ(s.m_nChoices, 2);
}

}  // namespace
