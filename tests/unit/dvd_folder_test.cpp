// The DVD folder: which folders are DVDs whatever the case of their names,
// the real names the job reads and writes, and a job that leaves the
// process's working directory where it was.
#include "dvd_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "dvd_commit.h"
#include "menu_processor.h"
#include "support/fixture.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;

namespace {

using Tree = std::map<std::string, std::vector<unsigned char>>;
using Spelling = std::function<std::string(const std::string&)>;

std::string Lower(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// "Video_ts.Ifo", "Vts_01_0.Vob": each part capitalised, as some copying
// programs name files.
std::string Mixed(const std::string& name) {
    std::string out = Lower(name);
    for (std::size_t i = 0; i < out.size(); ++i)
        if ((i == 0 || out[i - 1] == '.') && out[i] >= 'a' && out[i] <= 'z')
            out[i] = static_cast<char>(out[i] - 'a' + 'A');
    return out;
}

std::string Upper(const std::string& name) {
    return name;
}

// Renames the VIDEO_TS folder of `dvd` and every file in it to `spell`'s
// spelling; answers the new folder.
std::string Respell(const TempDvd& dvd, const Spelling& spell) {
    for (const auto& entry : fs::directory_iterator(dvd.videoTs())) {
        const std::string name = entry.path().filename().string();
        if (spell(name) != name) fs::rename(entry.path(), dvd.videoTs() + "/" + spell(name));
    }
    const std::string folder = dvd.root() + "/" + spell("VIDEO_TS");
    if (folder != dvd.videoTs()) fs::rename(dvd.videoTs(), folder);
    return folder;
}

// `tree` with every name (folders too) spelled by `spell`, the backup
// folder's name excepted: the job makes that one.
Tree Respelled(const Tree& tree, const Spelling& spell) {
    Tree out;
    for (const auto& [path, bytes] : tree) {
        std::string name;
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            const std::string part = path.substr(start, end - start);
            name += (start == 0 ? "" : "/") + (part == kBackupFolderName ? part : spell(part));
            start = end + 1;
        }
        out[name] = bytes;
    }
    return out;
}

TEST(DvdFileName, OneFormatterForEveryFamily) {
    const struct {
        int titleset, part;
        DvdFileKind kind;
        const char* name;
    } cases[] = {
        {0, 0, DvdFileKind::kIfo, "VIDEO_TS.IFO"},  {0, 0, DvdFileKind::kBup, "VIDEO_TS.BUP"},
        {0, 0, DvdFileKind::kVob, "VIDEO_TS.VOB"},  {1, 0, DvdFileKind::kIfo, "VTS_01_0.IFO"},
        {7, 0, DvdFileKind::kBup, "VTS_07_0.BUP"},  {12, 0, DvdFileKind::kVob, "VTS_12_0.VOB"},
        {99, 1, DvdFileKind::kVob, "VTS_99_1.VOB"}, {3, 9, DvdFileKind::kVob, "VTS_03_9.VOB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DvdFileName(c.titleset, c.part, c.kind), c.name);
        EXPECT_TRUE(IsDvdFileName(c.name));
    }
    EXPECT_EQ(FamilyBase(0), "VIDEO_TS");
    EXPECT_EQ(FamilyBase(42), "VTS_42_0");
}

// Every shape a DVD folder is copied in, given as the folder, a file in it or
// the folder that holds it; and folders that hold no DVD, whatever they are
// called.
TEST(FindDvd, FindsADvdWhateverTheCaseOfItsNamesAndOnlyADvd) {
    const struct {
        const char* shape;
        Spelling spell;
        std::function<void(const std::string& folder)> alter;
        const char* given;  // relative to the DVD's root; "" = the root
        bool found;
    } cases[] = {
        {"upper case, the folder", Upper, nullptr, "VIDEO_TS", true},
        {"upper case, a file", Upper, nullptr, "VIDEO_TS/VTS_01_0.VOB", true},
        {"upper case, the parent", Upper, nullptr, "", true},
        {"lower case, the folder", Lower, nullptr, "video_ts", true},
        {"lower case, a file", Lower, nullptr, "video_ts/video_ts.ifo", true},
        {"lower case, the parent", Lower, nullptr, "", true},
        {"mixed case, the folder", Mixed, nullptr, "Video_ts", true},
        {"mixed case, a file", Mixed, nullptr, "Video_ts/Vts_01_0.Vob", true},
        {"mixed case, the parent", Mixed, nullptr, "", true},
        {"both spellings of the IFO", Upper,
         [](const std::string& f) { fs::copy_file(f + "/VIDEO_TS.IFO", f + "/video_ts.ifo"); },
         "VIDEO_TS", true},
        {"no IFO, the folder", Lower, [](const std::string& f) { fs::remove(f + "/video_ts.ifo"); },
         "video_ts", false},
        {"no IFO, the parent", Lower, [](const std::string& f) { fs::remove(f + "/video_ts.ifo"); },
         "", false},
        {"an IFO that is a folder", Lower,
         [](const std::string& f) {
             fs::remove(f + "/video_ts.ifo");
             fs::create_directory(f + "/video_ts.ifo");
         },
         "video_ts", false},
        {"a name like the IFO's", Upper,
         [](const std::string& f) { fs::rename(f + "/VIDEO_TS.IFO", f + "/VIDEO_TS.IFO.txt"); },
         "VIDEO_TS", false},
        {"a missing path", Upper, nullptr, "VIDEO_TS/missing/deeper", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        TempDvd dvd("vmg_only");
        const std::string folder = Respell(dvd, c.spell);
        if (c.alter) c.alter(folder);
        const std::string given = dvd.root() + (*c.given ? "/" : "") + c.given;
        CMenuProcessor engine;
        ASSERT_EQ(engine.FindDvd(given.c_str(), true), c.found ? Status::kOk : Status::kFailed);
        if (!c.found) {
            EXPECT_EQ(engine.m_szDvdPath, "");
            EXPECT_EQ(engine.m_nLastVob, -1);
            continue;
        }
        EXPECT_EQ(engine.m_szDvdPath, folder);
        EXPECT_EQ(engine.m_szBackupPath, folder + "/QuorvaneBackup");
        EXPECT_EQ(engine.m_nLastVob, 0);
        EXPECT_EQ(engine.m_VobInfo[0].origSectors,
                  FileSize(folder + "/" + c.spell("VIDEO_TS.VOB")) / 2048);
        // Of two spellings, the DVD-Video one.
        EXPECT_EQ(engine.Folder().Name("VIDEO_TS.IFO"), c.spell("VIDEO_TS.IFO"));
    }
}

TEST(FindDvd, SaysNoDvdFoundWithoutWordsAboutCase) {
    TempDir empty;
    LogCapture log(kEnglish);
    ReportDvdNotFound(empty.path());
    EXPECT_EQ(log.errors(), "No DVD found at " + empty.path() +
                                ": neither it nor a VIDEO_TS folder in it holds VIDEO_TS.IFO\n");
}

// A file the folder does not hold yet takes the case of its family, else of
// the video manager's IFO; one it holds keeps its own.
TEST(DvdFolder, NamesANewFileInTheCaseOfItsFamily) {
    TempDir dir;
    WriteFileBytes(dir.path() + "/video_ts.ifo", {1});
    WriteFileBytes(dir.path() + "/Vts_01_0.Ifo", {1});
    WriteFileBytes(dir.path() + "/VTS_02_0.VOB", {1});
    DvdFolder folder(dir.path());
    EXPECT_TRUE(folder.HoldsDvd());
    EXPECT_EQ(folder.Name("VIDEO_TS.IFO"), "video_ts.ifo");
    EXPECT_EQ(folder.Name("VIDEO_TS.BUP"), "video_ts.bup");
    EXPECT_EQ(folder.Name("VTS_01_0.BUP"), "Vts_01_0.Bup");
    EXPECT_EQ(folder.Name("VTS_02_0.BUP"), "VTS_02_0.BUP");
    EXPECT_EQ(folder.Name("VTS_03_0.VOB"), "vts_03_0.vob");
    EXPECT_EQ(folder.PathOf("VTS_01_0.IFO"), dir.path() + "/Vts_01_0.Ifo");
    EXPECT_EQ(folder.backupPath(), dir.path() + "/QuorvaneBackup");
    EXPECT_EQ(folder.Sectors("VTS_02_0.VOB"), 0);
    EXPECT_EQ(folder.Sectors("VTS_03_0.VOB"), -1);
}

// A lower-case DVD goes through a commit under its own names: the staged
// files, the journal, the backup copies and the recovery of a kill.
TEST(DvdFolder, TheCommitAndItsRecoveryUseTheRealNames) {
    TempDir dir;
    const std::string d = dir.path();
    WriteFileBytes(d + "/vts_01_0.ifo", {1});
    WriteFileBytes(d + "/vts_01_0.vob", {2});
    {
        CDvdCommit commit(d, d + "/QuorvaneBackup");
        EXPECT_EQ(commit.StagedPath("VTS_01_0.VOB"), d + "/vts_01_0.vob.quorvane-new");
        for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.VOB", "VTS_01_0.BUP"}) {
            WriteFileBytes(commit.StagedPath(name), {9});
            commit.Stage(name);
        }
        ASSERT_EQ(commit.Commit(), Status::kOk);
    }
    Tree expected = {{"vts_01_0.ifo", {9}},
                     {"vts_01_0.vob", {9}},
                     {"vts_01_0.bup", {9}},
                     {"QuorvaneBackup/vts_01_0.ifo", {1}},
                     {"QuorvaneBackup/vts_01_0.vob", {2}},
                     {"QuorvaneBackup/vts_01_0.bup.absent", {}}};
    EXPECT_EQ(TreeContents(d), expected);

    // A kill after the journal: the next load finishes the change under the
    // names the journal gives, the new BUP's among them.
    TempDir killed;
    const std::string k = killed.path();
    WriteFileBytes(k + "/vts_01_0.ifo", {1});
    WriteFileBytes(k + "/vts_01_0.vob", {2});
    for (const char* name : {"vts_01_0.ifo", "vts_01_0.vob", "vts_01_0.bup"})
        WriteFileBytes(k + "/" + name + kStagedSuffix, {9});
    fs::create_directory(k + "/QuorvaneBackup");
    WriteFileText(k + "/QuorvaneBackup/" + kJournalName,
                  "quorvane-commit 1\nvts_01_0.bup\nvts_01_0.vob\nvts_01_0.ifo\nend\n");
    LogCapture log(kEnglish);
    ASSERT_EQ(RecoverDvdFolder(k, k + "/QuorvaneBackup"), Status::kOk) << log.all();
    EXPECT_EQ(TreeContents(k), expected);
}

// The upper-case run's outputs, file by file, under the copy's own names; and
// Restore gives the copy back as it was.
TEST(LowerCaseDvd, IsProcessedUnderItsOwnNamesLikeTheUpperCaseOneAndRestored) {
    TempDvd reference("ntsc_multi");
    CliRun upper = RunCli({"process", "--lang", "en", reference.root()});
    ASSERT_EQ(upper.status, 0) << upper.err;
    const Tree processed = TreeContents(reference.root());
    for (const auto& [what, spell] : {std::pair<const char*, Spelling>{"lower", Lower},
                                      std::pair<const char*, Spelling>{"mixed", Mixed}}) {
        SCOPED_TRACE(what);
        TempDvd dvd("ntsc_multi");
        Respell(dvd, spell);
        const Tree original = TreeContents(dvd.root());
        CliRun run = RunCli({"process", "--lang", "en", dvd.root()});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(TreeContents(dvd.root()), Respelled(processed, spell));
        CliRun restore = RunCli({"restore", "--lang", "en", dvd.root()});
        ASSERT_EQ(restore.status, 0) << restore.err;
        EXPECT_EQ(TreeContents(dvd.root()), original);
    }
}

// A processed DVD copied afterwards by a program that writes every name in
// lower case, its backup folder's too: Restore still finds the originals.
TEST(LowerCaseDvd, ACopyOfAProcessedDvdIsRestoredFromItsLowerCaseBackupFolder) {
    TempDvd dvd("pal_mplex");
    const Tree original = TreeContents(dvd.root());
    CliRun run = RunCli({"process", "--lang", "en", dvd.root()});
    ASSERT_EQ(run.status, 0) << run.err;
    fs::rename(dvd.backup(), dvd.videoTs() + "/quorvanebackup");
    for (const auto& entry : fs::directory_iterator(dvd.videoTs() + "/quorvanebackup"))
        fs::rename(entry.path(),
                   dvd.videoTs() + "/quorvanebackup/" + Lower(entry.path().filename().string()));
    Respell(dvd, Lower);
    CMenuProcessor engine;
    LogCapture log(kEnglish);
    ASSERT_EQ(engine.FindDvd(dvd.root().c_str(), true), Status::kOk);
    EXPECT_EQ(engine.m_szBackupPath, dvd.root() + "/video_ts/quorvanebackup");
    ASSERT_EQ(engine.Restore(), Status::kOk) << log.all();
    EXPECT_EQ(engine.LastResult().restoreFailures, 0);
    EXPECT_EQ(TreeContents(dvd.root()), Respelled(original, Lower));
}

// Loading, a job and Restore, from a folder that is not the DVD's and with a
// relative path: the process's working directory stays where it was.
TEST(DvdFolder, NothingChangesTheWorkingDirectory) {
    TempDvd dvd("ntsc_multi");
    TempDir elsewhere;
    fs::current_path(elsewhere.path());
    const std::string relative = fs::relative(dvd.root(), elsewhere.path()).string();
    ASSERT_NE(relative.front(), '/');
    const fs::path before = fs::current_path();
    LogCapture log(kEnglish);
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(relative.c_str(), true), Status::kOk);
    EXPECT_EQ(engine.m_szDvdPath, dvd.videoTs());
    EXPECT_EQ(fs::current_path(), before) << "after FindDvd";
    ASSERT_EQ(engine.Process(), Status::kOk) << log.all();
    EXPECT_TRUE(engine.LastResult().dvdChanged);
    EXPECT_EQ(fs::current_path(), before) << "after the job";
    ASSERT_EQ(engine.Restore(), Status::kOk) << log.all();
    EXPECT_FALSE(fs::exists(dvd.backup()));
    EXPECT_EQ(fs::current_path(), before) << "after Restore";
}

}  // namespace
