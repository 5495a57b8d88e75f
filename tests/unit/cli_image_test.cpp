// quorvane-cli on DVD-Video images: an image processed into a new one, a
// folder mastered after its job, the scan of an image, and the refusals, each
// leaving the input as it was and no working folder behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/disc_image.h"
#include "support/families.h"
#include "support/fixture.h"
#include "support/playback.h"

namespace fs = std::filesystem;

namespace {

// The search is case-sensitive, and an empty `part` is found in every text, so pass real words.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The UDF listing of an image holding these files in VIDEO_TS.
std::map<std::string, long long> ExpectedTree(const DvdTree& files) {
    // The folder itself is an entry, with a trailing slash and -1 in place of a size; a file of 12
    // bytes called NAME gives "VIDEO_TS/NAME" -> 12. The tests compare the whole map with UdfTree,
    // so an extra, missing or resized file in the image makes them fail.
    std::map<std::string, long long> tree = {{"VIDEO_TS/", -1}};
    for (const auto& [name, bytes] : files)
        tree["VIDEO_TS/" + name] = static_cast<long long>(bytes.size());
    return tree;
}

// A stand-in genisoimage in a folder of its own, to put first on PATH.
struct FakeGenisoimage {
    // The body is shell text without its first line, which is added here. `dir` is a member, so
    // its folder exists before this constructor writes into it.
    explicit FakeGenisoimage(const std::string& body) {
        const std::string program = dir.path() + "/genisoimage";
        WriteFileText(program, "#!/bin/sh\n" + body);
        // The owner's execute bit lets the script be started by name through PATH.
        fs::permissions(program, fs::perms::owner_all);
    }
    std::string Path() const { return dir.path() + ":/usr/bin:/bin"; }
    TempDir dir;
};

// quorvane-cli started in the background, so that a test can signal it.
class BackgroundCli {
public:
    // Forks and returns at once in the parent, while the child sets up its streams and environment
    // and becomes the program. The child leaves through execv or _exit and never returns into the
    // test code.
    BackgroundCli(const std::vector<std::string>& args, const std::string& path) {
        std::vector<std::string> argv = {QUORVANE_CLI_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        // Output goes to files and not to pipes, so the program cannot block on a full pipe while
        // the test is busy polling; Wait reads them once the program has ended.
        const std::string out = io_.path() + "/out", err = io_.path() + "/err";
        pid_ = fork();
        // The parent leaves here with the child's pid; a failed fork leaves too, with pid_ at -1,
        // which the destructor passes over.
        if (pid_ != 0) return;
        // A child that cannot redirect its streams ends with 126, and one that cannot start the
        // program with 127, which tells the two failures apart. _exit skips the exit handlers and
        // stream flushing inherited from the test process.
        if (std::freopen(out.c_str(), "w", stdout) == nullptr ||
            std::freopen(err.c_str(), "w", stderr) == nullptr ||
            std::freopen("/dev/null", "r", stdin) == nullptr)
            _exit(126);
        // The language variable and the user's own settings must not decide the messages a test
        // compares, so the first is removed and the configuration folder is one inside io_.
        unsetenv("QUORVANE_LANG");
        setenv("XDG_CONFIG_HOME", (io_.path() + "/config").c_str(), 1);
        setenv("PATH", path.c_str(), 1);
        // execv wants writable char pointers ended by a null one. They point into the strings of
        // argv, which must not be changed or resized from here on.
        std::vector<char*> pointers;
        for (std::string& a : argv)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);
        // execv returns on failure alone, so the line after it is reached just when the program
        // could not be started.
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    // A failed ASSERT leaves a test before it calls Wait; the program is then killed and reaped
    // here instead of running on. SIGKILL cannot be caught, so this wait does not depend on the
    // program's cooperation. io_ is still there, as members are destroyed after this body.
    ~BackgroundCli() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }
    // The signal goes to the program's process alone, unlike Ctrl-C on a terminal, which reaches
    // the whole foreground group. A genisoimage it has started must therefore be stopped by the
    // program itself.
    void Signal(int signal) const { ::kill(pid_, signal); }
    // Blocks until the program ends, then gives its status and the text it wrote. Call it once: it
    // reaps the child, and the pid means nothing afterwards.
    CliRun Wait() {
        CliRun run;
        int status = 0;
        // Set before waiting, so that the destructor does not signal or wait for the same pid
        // again.
        waited_ = true;
        if (waitpid(pid_, &status, 0) != pid_) return run;
        // Death by a signal is given as a shell gives it, 128 plus the number: SIGINT is 2, hence
        // 130. A program that catches the signal and exits with 130 gives the same value.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.out = ReadFileText(io_.path() + "/out");
        run.err = ReadFileText(io_.path() + "/err");
        return run;
    }

private:
    TempDir io_;
    pid_t pid_ = -1;
    bool waited_ = false;
};

// Polls until a file whose name starts with `prefix` holds `bytes` bytes in
// `folder`; gives up after a generous bound.
bool WaitForPart(const std::string& folder, const std::string& prefix, std::uintmax_t bytes) {
    // 3000 rounds with a pause of 10 ms make at least 30 seconds, and a part that appears sooner
    // ends the wait at once.
    for (int i = 0; i < 3000; ++i) {
        // With an error code, a folder that cannot be opened counts as empty instead of throwing.
        // If a file goes between being listed and being measured, file_size gives the largest
        // uintmax_t, which does not match `bytes`.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.path().filename().string().rfind(prefix, 0) == 0 && e.file_size(ec) == bytes)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

// Each fixture mastered as a user would, then processed image to image: the
// new image is smaller (the same size for a DVD without menus), navigates
// exactly as the same job on a folder and, menus and buttons, as the original
// image; the input image is unchanged and no working folder is left.
TEST(CliImage, AnImageIsProcessedIntoASmallerImageThatPlaysLikeTheOriginal) {
    QUORVANE_NEED_GENISOIMAGE();
    // Each entry pairs a fixture with the script that walks through it; the same script is played
    // on all three DVDs below, so their transcripts can be compared line by line.
    for (const FixtureWalk& w : kFixtureWalks) {
        SCOPED_TRACE(w.fixture);
        TempDir dir;
        const std::string in = dir.path() + "/in.iso", out = dir.path() + "/out.iso";
        ASSERT_EQ(MakeDvdImage(FixtureDir(w.fixture), in).status, 0);
        // Read before the run, as the reference for the check that the input stays the same.
        const std::vector<unsigned char> inBytes = ReadFileBytes(in);

        CliRun run = RunCli({"process", "--lang", "en", in, "--output", out});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(Contains(run.out, "Scanned " + in + " -- ")) << run.out;
        EXPECT_TRUE(Contains(run.out, "Processing " + in + " -- ")) << run.out;
        // The backup folder belongs to a job on a folder; a message naming it here would send the
        // user to a place that does not outlive the run.
        EXPECT_FALSE(Contains(run.out, "QuorvaneBackup")) << run.out;
        EXPECT_TRUE(Contains(run.out, "Image " + out + " written: ")) << run.out;
        // The comparison is made inside EXPECT_TRUE so that a failure prints the short message and
        // not the bytes of two images.
        EXPECT_TRUE(ReadFileBytes(in) == inBytes) << "the input image changed";
        // The whole listing is compared, so a leftover working folder or a partly written image
        // beside the output fails the test as well.
        EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"in.iso", "out.iso"}));
        if (std::string(w.fixture) != "no_menu")
            EXPECT_LT(FileSize(out), FileSize(in));
        else
            EXPECT_EQ(FileSize(out), FileSize(in));

        // The reference: the same fixture processed as a folder. Its DVD files must match those in
        // the new image in name and size.
        TempDvd folder(w.fixture);
        ASSERT_EQ(RunCli({"process", folder.root()}).status, 0);
        EXPECT_EQ(UdfTree(out), ExpectedTree(DvdFiles(TreeContents(folder.videoTs()))));
        // The full navigation is held against the processed folder, while the original image is
        // compared just on what MenusButtonsAndTitles keeps of the transcript.
        PlaybackTranscript original = Play(in, w.script);
        PlaybackTranscript image = Play(out, w.script);
        PlaybackTranscript processed = Play(folder.root(), w.script);
        ASSERT_EQ(image.status, 0) << image.err;
        EXPECT_EQ(JoinedLines(image.nav), JoinedLines(processed.nav));
        EXPECT_EQ(JoinedLines(MenusButtonsAndTitles(image)),
                  JoinedLines(MenusButtonsAndTitles(original)));
        // The new image verifies sound, named by its own path, and the check
        // leaves no working folder either.
        CliRun verify = RunCli({"verify", "--lang", "en", out});
        EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
        EXPECT_TRUE(Contains(verify.out, out + ": 0 problems, ")) << verify.out;
        EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"in.iso", "out.iso"}));
    }
}

// process DIR --output: the folder is processed as without it, keeping its
// backup, and the image holds the DVD without the backup folder.
TEST(CliImage, AFolderIsProcessedAndMasteredWithoutItsBackup) {
    QUORVANE_NEED_GENISOIMAGE();
    TempDvd dvd("ntsc_multi");
    TempDir dir;
    const std::string original = dir.path() + "/original.iso";
    // Mastered from the untouched fixture and not from `dvd`, to have the size before processing
    // for the comparison further down.
    ASSERT_EQ(MakeDvdImage(FixtureDir("ntsc_multi"), original).status, 0);
    TempDir out;
    const std::string image = out.path() + "/new.iso";
    // A file already at the output path does not stop the job: the size, the file list and the
    // playback below are those of the new image.
    WriteFileText(image, "an older image");
    CliRun run = RunCli({"process", "--lang", "en", dvd.root(), "--output", image});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(Contains(run.out, "NOTE: The original menu files are kept in " + dvd.backup()));

    // A second copy processed without --output shows what the folder must look like;
    // TreeDifferences gives an empty text when the two trees agree.
    TempDvd plain("ntsc_multi");
    ASSERT_EQ(RunCli({"process", plain.root()}).status, 0);
    const DvdTree processed = TreeContents(dvd.videoTs());
    EXPECT_EQ(TreeDifferences(processed, TreeContents(plain.videoTs())), "");
    EXPECT_TRUE(fs::is_directory(dvd.backup()));
    // DvdFiles picks the DVD's own files out of the processed tree, so a backup folder that got
    // into the image would show up as a difference.
    EXPECT_EQ(UdfTree(image), ExpectedTree(DvdFiles(processed)));
    EXPECT_LT(FileSize(image), FileSize(original));
    EXPECT_EQ(FolderEntries(out.path()), std::vector<std::string>{"new.iso"});
    // This takes the script of the table's first entry for ntsc_multi, so reordering kFixtureWalks
    // changes what is played here.
    const char* walk = kFixtureWalks[0].script;
    EXPECT_EQ(JoinedLines(Play(image, walk).nav), JoinedLines(Play(dvd.root(), walk).nav));
}

// The scan of an image says what the scan of its folder says, naming the
// image, and its working folder goes.
TEST(CliImage, TheScanOfAnImageIsTheScanOfItsFolderNamingTheImage) {
    QUORVANE_NEED_GENISOIMAGE();
    for (const char* fixture : {"ntsc_multi", "tsets_only", "no_menu"}) {
        SCOPED_TRACE(fixture);
        TempDir dir, tmp;
        const std::string image = dir.path() + "/disc.iso";
        ASSERT_EQ(MakeDvdImage(FixtureDir(fixture), image).status, 0);
        ChildSetup setup;
        // The program's temporary folder is one that starts empty, so whatever the scan leaves
        // behind shows in its listing.
        setup.env = {{"TMPDIR", tmp.path()}};
        for (const char* lang : {"en", "fr"}) {
            CliRun folder = RunCli({"scan", "--lang", lang, FixtureDir(fixture)});
            CliRun scan = RunCli({"scan", "--lang", lang, image}, setup);
            ASSERT_EQ(scan.status, 0) << scan.err;
            EXPECT_EQ(scan.err, "");
            // The expected text is the folder's scan with the first mention of its VIDEO_TS path
            // replaced by the image's path. The rest must match exactly, so a second mention of
            // the folder would fail the comparison. If the path is not there at all, replace
            // throws.
            std::string expected = folder.out;
            const std::string videoTs = FixtureDir(fixture) + "/VIDEO_TS";
            expected.replace(expected.find(videoTs), videoTs.size(), image);
            EXPECT_EQ(scan.out, expected);
            EXPECT_EQ(FolderEntries(tmp.path()), std::vector<std::string>{});
        }
    }
}

// What is no DVD-Video image fails with the reason, in both commands, and
// leaves nothing: no output, no working folder.
TEST(CliImage, WhatIsNoDvdImageFailsWithTheReasonAndLeavesNothing) {
    QUORVANE_NEED_GENISOIMAGE();
    TempDir dir, tmp;
    const std::string d = dir.path() + "/";
    std::vector<unsigned char> random(64 * 2048);
    // A fixed formula gives the same bytes on every run: byte 0 is 0, and byte 1 is the low eight
    // bits of 2246822519 >> 11, which is 121.
    for (std::size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<unsigned char>((i * 2246822519u) >> 11);
    WriteFileBytes(d + "random.iso", random);
    fs::create_directories(d + "plain");
    WriteFileText(d + "plain/notes.txt", "no DVD here");
    // Two images of the same folder reach two different refusals: without -udf there is no UDF
    // file system to find, and with it the check goes on and misses VIDEO_TS.
    ASSERT_EQ(MakeImage({}, d + "plain", d + "plain.iso").status, 0);
    ASSERT_EQ(MakeImage({"-udf"}, d + "plain", d + "udf.img").status, 0);
    // The source folder goes so that the listings below hold the three images and nothing else.
    fs::remove_all(d + "plain");
    const struct {
        const char* image;
        const char* english;
        const char* french;
    } cases[] = {
        {"random.iso", "is not a DVD-Video image: it holds no UDF file system",
         "n'est pas une image DVD-Vidéo: elle ne contient pas de système de fichiers UDF"},
        {"plain.iso", "is not a DVD-Video image: it holds no UDF file system",
         "n'est pas une image DVD-Vidéo: elle ne contient pas de système de fichiers UDF"},
        {"udf.img", "is not a DVD-Video image: it has no VIDEO_TS folder",
         "n'est pas une image DVD-Vidéo: elle n'a pas de dossier VIDEO_TS"},
    };
    ChildSetup setup;
    setup.env = {{"TMPDIR", tmp.path()}};
    for (const auto& c : cases) {
        const std::string image = d + c.image;
        const std::vector<unsigned char> before = ReadFileBytes(image);
        for (const char* lang : {"en", "fr"}) {
            // Both commands must give the same reason. new.iso is missing from the expected
            // listing below, which is how an output written by process would be noticed.
            for (const std::vector<std::string>& command :
                 {std::vector<std::string>{"scan", image},
                  std::vector<std::string>{"process", image, "--output", d + "new.iso"}}) {
                SCOPED_TRACE(command[0] + " " + c.image + " " + lang);
                std::vector<std::string> args = command;
                args.insert(args.end(), {"--lang", lang});
                CliRun run = RunCli(args, setup);
                EXPECT_EQ(run.status, 1);
                const bool en = std::string(lang) == "en";
                // All of standard error is compared, so a second message after the reason fails
                // too.
                EXPECT_EQ(run.err, image + " " + (en ? c.english : c.french) + "\n");
                EXPECT_TRUE(ReadFileBytes(image) == before);
                EXPECT_EQ(FolderEntries(dir.path()),
                          (std::vector<std::string>{"plain.iso", "random.iso", "udf.img"}));
                EXPECT_EQ(FolderEntries(tmp.path()), std::vector<std::string>{});
            }
        }
    }
}

// An image crafted with entries outside the DVD-Video layout, and DVD files
// in lower case: the new image holds the DVD files under their names, and
// nothing else.
TEST(CliImage, OnlyTheDvdFilesOfAnImageGoIntoTheNewOne) {
    QUORVANE_NEED_GENISOIMAGE();
    TempDir dir;
    const std::string src = dir.path() + "/src";
    fs::create_directories(src + "/video_ts/extras");
    for (const auto& e : fs::directory_iterator(FixtureDir("pal_mplex") + "/VIDEO_TS")) {
        std::string name = e.path().filename().string();
        // Names starting with VTS_01 become lower case and the others stay, so one image mixes
        // both: VTS_01_0.IFO turns into vts_01_0.ifo beside VIDEO_TS.IFO. The cast to unsigned
        // char is there because tolower is undefined for negative values.
        if (name.rfind("VTS_01", 0) == 0)
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        fs::copy_file(e.path(), src + "/video_ts/" + name);
    }
    // Each extra entry misses the layout in its own way: a foreign name, an IFO numbered 1 where a
    // title set's IFO has 0, a proper name one folder too deep, and a file beside VIDEO_TS.
    WriteFileText(src + "/video_ts/autorun.sh", "#!/bin/sh\ntouch pwned\n");
    WriteFileText(src + "/video_ts/VTS_01_1.IFO", "not a DVD file");
    WriteFileText(src + "/video_ts/extras/VIDEO_TS.IFO", "deeper");
    WriteFileText(src + "/README", "beside the DVD");
    const std::string in = dir.path() + "/crafted.iso", out = dir.path() + "/out.iso";
    ASSERT_EQ(MakeImage({"-udf"}, src, in).status, 0);
    fs::remove_all(src);

    CliRun run = RunCli({"process", "--lang", "en", in, "--output", out});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // These three lie in the video folder and must be reported. README lies outside it and is not
    // looked for in the messages, but the comparison of the trees covers it.
    for (const char* left : {"autorun.sh", "VTS_01_1.IFO", "extras/"})
        EXPECT_TRUE(
            Contains(run.out, std::string("Not a DVD-Video file, left out: ") + left + "\n"))
            << left << "\n"
            << run.out;
    TempDvd processed("pal_mplex");
    ASSERT_EQ(RunCli({"process", processed.root()}).status, 0);
    // The reference comes from the unaltered fixture, so the files put in under lower case names
    // must come out under the fixture's own names.
    EXPECT_EQ(UdfTree(out), ExpectedTree(DvdFiles(TreeContents(processed.videoTs()))));
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"crafted.iso", "out.iso"}));
}

// Mistakes in the command: told as usage errors before anything is read or
// written.
TEST(CliImage, AnImageChangedInPlaceOrWrittenOverItselfIsAUsageError) {
    QUORVANE_NEED_GENISOIMAGE();
    TempDvd dvd("vmg_only");
    TempDir dir;
    const std::string d = dir.path() + "/";
    const std::string in = d + "in.iso";
    ASSERT_EQ(MakeDvdImage(FixtureDir("vmg_only"), in).status, 0);
    // The same file under two other names: comparing paths as text would miss both, and following
    // symbolic links would still miss the hard link.
    fs::create_symlink(in, d + "link.iso");
    fs::create_hard_link(in, d + "hard.iso");
    fs::create_directories(d + "folder");
    const struct {
        std::vector<std::string> args;
        std::string english;
        std::string french;
    } cases[] = {
        {{"process", in},
         in + " is a disc image, which is not changed in place: give --output NEW.iso",
         in + " est une image de disque, qui n'est pas modifiée sur place: donnez --output "
              "NOUVELLE.iso"},
        {{"process", in, "--output", in},
         "--output names the image the new one is made from: give another file",
         "--output désigne l'image dont la nouvelle est faite: donnez un autre fichier"},
        {{"process", in, "--output", d + "link.iso"},
         "--output names the image the new one is made from: give another file",
         "--output désigne l'image dont la nouvelle est faite: donnez un autre fichier"},
        {{"process", in, "--output", d + "hard.iso"},
         "--output names the image the new one is made from: give another file",
         "--output désigne l'image dont la nouvelle est faite: donnez un autre fichier"},
        {{"process", in, "--output", d + "folder"},
         "--output names " + d + "folder, which is no file: give the image to write",
         "--output désigne " + d + "folder, qui n'est pas un fichier: donnez l'image à écrire"},
        {{"process", dvd.root(), "--output", dvd.videoTs() + "/new.iso"},
         "--output names a file in the DVD folder: write the image elsewhere",
         "--output désigne un fichier du dossier DVD: écrivez l'image ailleurs"},
        {{"restore", in},
         in + " is a disc image: restore works on a DVD folder",
         in + " est une image de disque: restore travaille sur un dossier DVD"},
    };
    // Both inputs are recorded once, before the loop, so a change made by one case also shows in
    // the cases after it.
    const std::vector<unsigned char> before = ReadFileBytes(in);
    const DvdTree dvdBefore = TreeContents(dvd.root());
    for (const auto& c : cases) {
        for (const char* lang : {"en", "fr"}) {
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"--lang", lang});
            SCOPED_TRACE(::testing::PrintToString(args));
            CliRun run = RunCli(args);
            // Status 2 marks a mistake in the command itself; a job that is refused or fails gives
            // 1 in the other tests.
            EXPECT_EQ(run.status, 2);
            const bool en = std::string(lang) == "en";
            EXPECT_EQ(run.err, "quorvane-cli: " + (en ? c.english : c.french) + "\n" +
                                   (en ? "Try 'quorvane-cli --help'.\n"
                                       : "Essayez 'quorvane-cli --help'.\n"));
            EXPECT_TRUE(ReadFileBytes(in) == before);
            EXPECT_EQ(TreeDifferences(TreeContents(dvd.root()), dvdBefore), "");
            // The links must survive as well, since a program that replaced its output before
            // checking it would change one of them.
            EXPECT_EQ(FolderEntries(dir.path()),
                      (std::vector<std::string>{"folder", "hard.iso", "in.iso", "link.iso"}));
        }
    }
}

// Without genisoimage nothing is done: the DVD folder is not processed for an
// image that cannot be written.
TEST(CliImage, WithoutGenisoimageTheJobIsRefusedBeforeItStarts) {
    QUORVANE_NEED_GENISOIMAGE();
    TempDvd dvd("vmg_only");
    TempDir dir, emptyPath;
    const std::string in = dir.path() + "/in.iso";
    // The image is made with the test's own PATH; the empty one below is for the program under
    // test alone.
    ASSERT_EQ(MakeDvdImage(FixtureDir("vmg_only"), in).status, 0);
    const DvdTree dvdBefore = TreeContents(dvd.root());
    ChildSetup setup;
    setup.env = {{"PATH", emptyPath.path()}};
    for (const std::string& input : {dvd.root(), in}) {
        CliRun run =
            RunCli({"process", "--lang", "en", input, "--output", dir.path() + "/new.iso"}, setup);
        EXPECT_EQ(run.status, 1) << input;
        EXPECT_EQ(run.err,
                  "genisoimage was not found on PATH: it writes the image (Debian package "
                  "genisoimage)\n");
        // Nothing on standard output means the refusal came before the first message about
        // scanning or processing.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(TreeDifferences(TreeContents(dvd.root()), dvdBefore), "");
        EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"in.iso"});
    }
}

// A job that fails on the image's copy writes no image, and says so after
// the menus that failed.
TEST(CliImage, AFailedJobWritesNoImage) {
    QUORVANE_NEED_GENISOIMAGE();
    TempDvd dvd("ntsc_multi");
    // The .BUP is the spare copy of the .IFO, so both are damaged; with one of them usable the
    // menu could still be processed.
    for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.BUP"}) {
        std::vector<unsigned char> bytes = ReadFileBytes(dvd.videoTs() + "/" + name);
        // Just the first 12 bytes are overwritten and the size stays the same, which is enough for
        // the program to turn both files down.
        std::fill(bytes.begin(), bytes.begin() + 12, 'X');
        WriteFileBytes(dvd.videoTs() + "/" + name, bytes);
    }
    TempDir dir;
    const std::string in = dir.path() + "/damaged.iso", out = dir.path() + "/new.iso";
    // genisoimage -dvd-video would refuse the damaged IFOs.
    ASSERT_EQ(MakeImage({"-udf"}, dvd.root(), in).status, 0);
    CliRun run = RunCli({"process", "--lang", "en", in, "--output", out});
    EXPECT_EQ(run.status, 1);
    const std::string tail =
        "Neither VTS_01_0.IFO nor VTS_01_0.BUP can be used: they are left as they are\n"
        "Processing failed for VTS_01_0.VOB: left as it was.\n"
        "The image " +
        out + " was not written.\n";
    // Without this check a shorter text would make the subtraction below wrap around, and substr
    // would throw instead of showing what was written.
    ASSERT_GE(run.err.size(), tail.size()) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - tail.size()), tail) << run.err;
    // restore refuses a disc image, so advice to run it would lead nowhere here.
    EXPECT_FALSE(Contains(run.err, "restore")) << run.err;
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"damaged.iso"});
}

// Ctrl-C while genisoimage writes: it is stopped, the part written goes, and
// the working folder with it; the exit status tells the signal.
TEST(CliImage, CtrlCWhileMasteringRemovesThePartWritten) {
    QUORVANE_NEED_GENISOIMAGE();
    TempDir dir;
    const std::string in = dir.path() + "/in.iso";
    ASSERT_EQ(MakeDvdImage(FixtureDir("vmg_only"), in).status, 0);
    TempDvd dvd("vmg_only");
    FakeGenisoimage fake("head -c 8192 /dev/zero; exec sleep 60\n");
    for (const std::string& input : {in, dvd.root()}) {
        SCOPED_TRACE(input);
        // A new folder for each input, so a part left by the first round cannot satisfy the wait
        // in the second.
        TempDir out;
        const std::string image = out.path() + "/new.iso";
        BackgroundCli cli({"process", "--lang", "en", input, "--output", image}, fake.Path());
        ASSERT_TRUE(WaitForPart(out.path(), ".new.iso.", 8192));
        cli.Signal(SIGINT);
        CliRun run = cli.Wait();
        // 128 plus SIGINT's 2. The message checked next shows that the program handled the signal
        // and did not simply die from it.
        EXPECT_EQ(run.status, 130);
        EXPECT_EQ(run.err, "Stopped: the image " + image + " was not written\n");
        EXPECT_EQ(FolderEntries(out.path()), std::vector<std::string>{});
    }
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"in.iso"});
}

// An image that could not be written where --output says is known before the
// job: the DVD folder is not processed for nothing.
TEST(CliImage, AnOutputFolderThatIsNotThereIsRefusedBeforeTheJob) {
    QUORVANE_NEED_GENISOIMAGE();
    TempDvd dvd("vmg_only");
    TempDir dir;
    const std::string in = dir.path() + "/in.iso";
    ASSERT_EQ(MakeDvdImage(FixtureDir("vmg_only"), in).status, 0);
    const DvdTree dvdBefore = TreeContents(dvd.root());
    const std::string image = dir.path() + "/missing/new.iso";
    // The folder and the image take different ways through process, and both must be refused
    // before work begins.
    for (const std::string& input : {dvd.root(), in}) {
        for (const char* lang : {"en", "fr"}) {
            CliRun run = RunCli({"process", "--lang", lang, input, "--output", image});
            EXPECT_EQ(run.status, 1) << input;
            EXPECT_EQ(run.err,
                      std::string(lang) == "en"
                          ? "Couldn't write " + image + ": no such file or folder\n"
                          : "Impossible d'écrire " + image + ": fichier ou dossier introuvable\n");
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(TreeDifferences(TreeContents(dvd.root()), dvdBefore), "");
            // The listing also shows that the missing folder was not created on the way.
            EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"in.iso"});
        }
    }
}
