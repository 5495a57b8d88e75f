// The all-or-nothing change of a DVD folder: a commit, its failure, and the
// recovery of every state that a kill can leave between its steps.
#include "dvd_commit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "support/fixture.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;
using Tree = std::map<std::string, Bytes>;

// A small DVD folder: an IFO and a menu VOB with old contents, no BUP.
class CommitTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFileBytes(dvd("VTS_01_0.IFO"), {1, 1});
        WriteFileBytes(dvd("VTS_01_0.VOB"), {2, 2, 2});
        WriteFileBytes(dvd("VTS_01_1.VOB"), {9});
        original_ = TreeContents(dir_.path());
    }
    std::string dvd(const std::string& name) const { return dir_.path() + "/" + name; }
    std::string backup() const { return dvd("QuorvaneBackup"); }
    std::string saved(const std::string& name) const { return backup() + "/" + name; }
    // The new versions of the family, staged into `commit`.
    void StageFamily(CDvdCommit& commit) {
        for (const auto& [name, bytes] : NewFiles()) {
            WriteFileBytes(commit.StagedPath(name), bytes);
            commit.Stage(name);
        }
    }
    static Tree NewFiles() {
        return {{"VTS_01_0.IFO", {5}}, {"VTS_01_0.VOB", {6}}, {"VTS_01_0.BUP", {5}}};
    }
    // The DVD folder alone, without its backup folder.
    Tree DvdFiles() const {
        Tree t = TreeContents(dir_.path());
        for (auto it = t.begin(); it != t.end();)
            it = it->first.rfind("QuorvaneBackup/", 0) == 0 ? t.erase(it) : std::next(it);
        return t;
    }
    Tree Processed() const {
        Tree t = original_;
        for (const auto& [name, bytes] : NewFiles())
            t[name] = bytes;
        return t;
    }

    TempDir dir_;
    Tree original_;
};

TEST_F(CommitTest, PutsTheNewFilesInPlaceAndTheOriginalsInTheBackup) {
    CDvdCommit commit(dir_.path(), backup());
    StageFamily(commit);
    LogCapture capture(kEnglish);
    ASSERT_EQ(commit.Commit(), Status::kOk) << capture.all();
    EXPECT_EQ(DvdFiles(), Processed());
    EXPECT_EQ(ReadFileBytes(saved("VTS_01_0.IFO")), (Bytes{1, 1}));
    EXPECT_EQ(ReadFileBytes(saved("VTS_01_0.VOB")), (Bytes{2, 2, 2}));
    EXPECT_TRUE(fs::exists(saved("VTS_01_0.BUP.absent"))) << "the DVD had no BUP";
    EXPECT_FALSE(fs::exists(saved("VTS_01_0.BUP")));
    EXPECT_FALSE(fs::exists(saved(kJournalName)));
    EXPECT_FALSE(fs::exists(saved("VTS_01_1.VOB"))) << "only what changes is saved";
    EXPECT_EQ(capture.all(), "");
}

TEST_F(CommitTest, AnEarlierBackupIsKept) {
    fs::create_directory(backup());
    WriteFileBytes(saved("VTS_01_0.VOB"), {7, 7});  // the DVD's first state
    CDvdCommit commit(dir_.path(), backup());
    StageFamily(commit);
    ASSERT_EQ(commit.Commit(), Status::kOk);
    EXPECT_EQ(ReadFileBytes(saved("VTS_01_0.VOB")), (Bytes{7, 7}));
    EXPECT_EQ(ReadFileBytes(saved("VTS_01_0.IFO")), (Bytes{1, 1}));
}

TEST_F(CommitTest, StagedFilesOfAnUncommittedChangeGoWithIt) {
    {
        CDvdCommit commit(dir_.path(), backup());
        StageFamily(commit);
    }
    EXPECT_EQ(TreeContents(dir_.path()), original_);
}

// A rename that fails half way (the BUP is in place, the VOB's staged name
// holds a folder, which cannot go over a file): what was renamed gets its
// original back, the backup folder loses what this commit put there, and the
// DVD is as it was.
TEST_F(CommitTest, AFailedRenameRollsTheWholeChangeBack) {
    CDvdCommit commit(dir_.path(), backup());
    StageFamily(commit);  // renamed BUP, VOB, IFO
    fs::remove(commit.StagedPath("VTS_01_0.VOB"));
    fs::create_directory(commit.StagedPath("VTS_01_0.VOB"));
    LogCapture capture(kFrench);
    EXPECT_EQ(commit.Commit(), Status::kFailed);
    EXPECT_NE(capture.errors().find("Impossible de mettre en place le nouveau VTS_01_0.VOB: " +
                                    std::string(std::strerror(ENOTDIR)) + "\n"),
              std::string::npos)
        << capture.errors();
    EXPECT_EQ(TreeContents(dir_.path()), original_);
}

// The staged files are synced before the journal: one that cannot be (here it
// is gone) fails the commit before anything was changed, in the message's own
// language, and the staged files go.
TEST_F(CommitTest, AStagedFileThatCannotBeSyncedFailsTheCommitBeforeItsJournal) {
    CDvdCommit commit(dir_.path(), backup());
    StageFamily(commit);
    fs::remove(commit.StagedPath("VTS_01_0.VOB"));
    LogCapture capture(kFrench);
    EXPECT_EQ(commit.Commit(), Status::kFailed);
    EXPECT_NE(
        capture.errors().find("Impossible d'écrire VTS_01_0.VOB: fichier ou dossier introuvable\n"),
        std::string::npos)
        << capture.errors();
    EXPECT_FALSE(fs::exists(backup()));
    EXPECT_EQ(TreeContents(dir_.path()), original_);
}

// Every state a kill can leave, from the first staged file to the removed
// journal, is brought to the original or to the processed folder by the next
// load, and never to anything else.
TEST_F(CommitTest, RecoveryFinishesAJournaledChangeAndDropsAnUnjournaledOne) {
    struct Case {
        const char* state;
        bool journal;
        int saved;    // originals already in the backup folder (IFO, VOB, BUP order)
        int renamed;  // staged files already in place
        bool processed;
    };
    const Case cases[] = {
        {"staged files, no journal", false, 0, 0, false},
        {"journal written", true, 0, 0, true},
        {"one original saved", true, 1, 0, true},
        {"every original saved", true, 3, 0, true},
        {"one file renamed", true, 3, 1, true},
        {"every file renamed, journal left", true, 3, 3, true},
    };
    const std::vector<std::string> order = {"VTS_01_0.IFO", "VTS_01_0.VOB", "VTS_01_0.BUP"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        TempDir dir;
        std::string d = dir.path(), b = dir.path() + "/QuorvaneBackup";
        for (const auto& [name, bytes] : original_)
            WriteFileBytes(d + "/" + name, bytes);
        fs::create_directory(b);
        for (const auto& [name, bytes] : NewFiles())
            WriteFileBytes(d + "/" + name + kStagedSuffix, bytes);
        if (c.journal)
            WriteFileBytes(b + "/" + kJournalName, [] {
                std::string t =
                    "quorvane-commit 1\nVTS_01_0.IFO\nVTS_01_0.VOB\nVTS_01_0.BUP\n"
                    "end\n";
                return Bytes(t.begin(), t.end());
            }());
        for (int i = 0; i < c.saved; ++i) {
            if (fs::exists(d + "/" + order[i]))
                fs::copy_file(d + "/" + order[i], b + "/" + order[i]);
            else
                WriteFileBytes(b + "/" + order[i] + kAbsentSuffix, {});
        }
        for (int i = 0; i < c.renamed; ++i)
            fs::rename(d + "/" + order[i] + kStagedSuffix, d + "/" + order[i]);
        LogCapture capture(kEnglish);
        ASSERT_EQ(RecoverDvdFolder(d, b), Status::kOk) << capture.all();
        Tree after = TreeContents(d);
        for (auto it = after.begin(); it != after.end();)
            it = it->first.rfind("QuorvaneBackup/", 0) == 0 ? after.erase(it) : std::next(it);
        EXPECT_EQ(after, c.processed ? Processed() : original_);
        EXPECT_FALSE(fs::exists(b + "/" + kJournalName));
        if (c.processed) {
            EXPECT_EQ(ReadFileBytes(b + "/VTS_01_0.VOB"), (Bytes{2, 2, 2}));
            EXPECT_TRUE(fs::exists(b + "/VTS_01_0.BUP.absent"));
        }
        // Once recovered, a second look finds nothing to do.
        capture.Clear();
        ASSERT_EQ(RecoverDvdFolder(d, b), Status::kOk);
        EXPECT_EQ(capture.all(), "");
    }
}

// A journal this program did not write whole, or one naming anything but DVD
// files, renames nothing: it goes with the staged files.
TEST_F(CommitTest, AForeignJournalRenamesNothing) {
    for (const char* text : {"quorvane-commit 1\nVTS_01_0.VOB\n",  // no end
                             "quorvane-commit 1\n../VTS_01_1.VOB\nend\n",
                             "quorvane-commit 1\nVTS_01_1.VOB/x\nend\n", "junk"}) {
        SCOPED_TRACE(text);
        fs::create_directories(backup());
        std::string t = text;
        WriteFileBytes(saved(kJournalName), Bytes(t.begin(), t.end()));
        WriteFileBytes(dvd("VTS_01_0.VOB") + kStagedSuffix, {6});
        LogCapture capture(kEnglish);
        ASSERT_EQ(RecoverDvdFolder(dir_.path(), backup()), Status::kOk);
        EXPECT_EQ(DvdFiles(), original_);
        EXPECT_FALSE(fs::exists(saved(kJournalName)));
    }
}

// In any case, as players find them.
TEST(DvdFileName, OnlyTheDvdsOwnNamesCount) {
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.VOB", "VIDEO_TS.BUP", "VTS_01_0.IFO",
                             "VTS_99_9.VOB", "vts_01_0.vob", "Video_Ts.Ifo"})
        EXPECT_TRUE(IsDvdFileName(name)) << name;
    for (const char* name : {"VIDEO_TS.TXT", "VTS_1_0.VOB", "VTS_01_0.VOBX", "../VIDEO_TS.IFO",
                             "vts_01_0.vobx", "", "VTS_0A_0.IFO", "vts-01_0.vob"})
        EXPECT_FALSE(IsDvdFileName(name)) << name;
}

}  // namespace
