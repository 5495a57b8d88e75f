/*
 * Checks the command line at two levels: some tests call ParseCommandLine or WithShownPath
 * directly, the others go through RunCli and judge the exit status and the texts of both streams.
 * The statuses expected are 0 for success, 1 for a job that failed and 2 for a mistake in the
 * command line. Tests that change a DVD work on a temporary folder, and the restore tests compare
 * its tree with one taken before or with the fixture. Message texts depend on the display
 * language, so tests that pin one usually pass --lang.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frame_select_hook.h"
#include "options.h"
#include "shown_path.h"
#include "shrink_options.h"
#include "support/fixture.h"

namespace fs = std::filesystem;

// A process command starts from the job's one set of defaults, and each option
// changes its own field only.
TEST(CliOptions, ProcessStartsFromTheDefaultOptionsAndEachOptionSetsItsField) {
    // Each row pairs the words typed with the same change made by hand to a default ShrinkOptions.
    // The first row gives no option and so pins the defaults themselves.
    const struct {
        std::vector<std::string> options;
        std::function<void(ShrinkOptions&)> change;
    } cases[] = {
        {{}, [](ShrinkOptions&) {}},
        {{"--keep-audio"}, [](ShrinkOptions& o) { o.keepAudio = true; }},
        {{"--frame-select", "30"}, [](ShrinkOptions& o) { o.frameSelect = 30; }},
        {{"--largest"}, [](ShrinkOptions& o) { o.frameSelect = kFrameSelectLargest; }},
        {{"--min-button-size", "9"}, [](ShrinkOptions& o) { o.minButtonSize = 9; }},
        {{"--no-fix-subpic"}, [](ShrinkOptions& o) { o.fixSubpictures = false; }},
        {{"--infinite-stills"}, [](ShrinkOptions& o) { o.infiniteStills = true; }},
        {{"--no-skip-clips"}, [](ShrinkOptions& o) { o.skipButtonlessClips = false; }},
        {{"--one-second-still"}, [](ShrinkOptions& o) { o.oneSecondStill = true; }},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = {"quorvane-cli", "process", "/dvd"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        // argv points into the strings of words, so words must be complete before this loop: a
        // later insert could move the strings and leave the pointers dangling.
        std::vector<const char*> argv;
        for (const std::string& word : words)
            argv.push_back(word.c_str());
        CliOptions options;
        std::string error, errorFr;
        ASSERT_TRUE(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &options, &error,
                                     &errorFr))
            << error;
        // Starts from a default object rather than from listed values, so a changed default needs
        // no edit here.
        ShrinkOptions expected;
        c.change(expected);
        // Comparing the whole struct also catches an option that disturbs a second field. The
        // first row has no option to name, hence the test for empty before options[0].
        EXPECT_TRUE(options.shrink == expected) << (c.options.empty() ? "" : c.options[0]);
    }
}

// --json goes with scan and process, before or after the folder, and leaves
// the job's options as they are.
TEST(CliOptions, JsonIsTakenByScanAndProcess) {
    // The command is argv[1] in both lists, whichever side of the folder --json stands on, so the
    // failure messages below can name it.
    for (const std::vector<const char*>& argv :
         {std::vector<const char*>{"quorvane-cli", "scan", "--json", "/dvd"},
          std::vector<const char*>{"quorvane-cli", "process", "/dvd", "--json"}}) {
        CliOptions options;
        std::string error, errorFr;
        ASSERT_TRUE(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &options, &error,
                                     &errorFr))
            << error;
        EXPECT_TRUE(options.json) << argv[1];
        EXPECT_TRUE(options.shrink == ShrinkOptions{}) << argv[1];
    }
    // The counterpart without --json shows that the flag starts as false. The count 3 passed below
    // must match the words in this array.
    const char* const plain[] = {"quorvane-cli", "scan", "/dvd"};
    CliOptions options;
    std::string error, errorFr;
    ASSERT_TRUE(ParseCommandLine(3, plain, &options, &error, &errorFr));
    EXPECT_FALSE(options.json);
}

// --output takes the next word whatever it is, and the last one counts.
TEST(CliOptions, OutputNamesTheImageToWrite) {
    // In the third row --output swallows --keep-audio as its value, so the image is named
    // "--keep-audio" and the audio option stays off. In the fourth, b.iso replaces a.iso without
    // an error.
    const struct {
        std::vector<std::string> words;
        std::string output;
    } cases[] = {
        {{"process", "/dvd"}, ""},
        {{"process", "/dvd", "--output", "new.iso"}, "new.iso"},
        {{"process", "--output", "--keep-audio", "/dvd"}, "--keep-audio"},
        {{"process", "/dvd", "--output", "a.iso", "--output", "b.iso"}, "b.iso"},
    };
    for (const auto& c : cases) {
        // The program's name comes first because the parser gets a full argv, as main would.
        std::vector<const char*> argv = {"quorvane-cli"};
        for (const std::string& word : c.words)
            argv.push_back(word.c_str());
        CliOptions options;
        std::string error, errorFr;
        ASSERT_TRUE(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &options, &error,
                                     &errorFr))
            << error;
        EXPECT_EQ(options.output, c.output);
        EXPECT_EQ(options.dvd, "/dvd");
        // This matters for the row where --keep-audio is the value of --output: a parser that also
        // read it as an option would set the field.
        EXPECT_FALSE(options.shrink.keepAudio);
    }
}

// Messages name the image where they would name the working copy's VIDEO_TS
// folder itself; the files in it keep their real paths.
TEST(CliShownPath, TheWorkingFolderIsShownAsTheImage) {
    // What follows the path decides. Before a space, a line end, a full stop or the end of the
    // text it becomes the image; before a slash it stays, since it is then part of a longer path.
    // The row with QuorvaneBackup has both in one text: the first stays, the second changes.
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Scanned /w/VIDEO_TS -- 4 VTS found\n", "Scanned /in.iso -- 4 VTS found\n"},
        {"Processing /w/VIDEO_TS -- Quorvane\n", "Processing /in.iso -- Quorvane\n"},
        {"at the end /w/VIDEO_TS", "at the end /in.iso"},
        {"/w/VIDEO_TS and /w/VIDEO_TS\n", "/in.iso and /in.iso\n"},
        {"Couldn't write /w/VIDEO_TS/VTS_01_0.VOB: full\n",
         "Couldn't write /w/VIDEO_TS/VTS_01_0.VOB: full\n"},
        {"/w/VIDEO_TS/QuorvaneBackup and /w/VIDEO_TS.\n",
         "/w/VIDEO_TS/QuorvaneBackup and /in.iso.\n"},
        {"nothing of it\n", "nothing of it\n"},
    };
    // The pair of paths is kept between calls, as WithShownPath gets only the text. It must
    // therefore be set before the loop and reset after it.
    ShowPathAs("/w/VIDEO_TS", "/in.iso");
    for (const auto& c : cases)
        EXPECT_EQ(WithShownPath(c.text), c.shown) << c.text;
    // Ends the replacement, so that texts in later tests of the same process are not rewritten;
    // the next line checks that the path comes through unchanged.
    ShowPathAs("", "");
    EXPECT_EQ(WithShownPath("Scanned /w/VIDEO_TS -- "), "Scanned /w/VIDEO_TS -- ");
}

// The help tells the defaults that the options start from.
TEST(CliUsage, TheHelpGivesTheDefaultsOfTheOptions) {
    // The numbers come from a default object, so changing a default without changing both help
    // texts makes this test fail.
    const ShrinkOptions defaults;
    const std::string frame = std::to_string(defaults.frameSelect);
    const std::string size = std::to_string(defaults.minButtonSize);
    const std::string english = RunCli({"--lang", "en", "--help"}).out;
    EXPECT_NE(english.find("into each menu (default " + frame + ")\n"), std::string::npos);
    EXPECT_NE(english.find("useless (default " + size + ")\n"), std::string::npos);
    const std::string french = RunCli({"--lang", "fr", "--help"}).out;
    // The line end after "par" belongs to the expected text: the French help breaks its line
    // there, and wrapping it anew means changing this string.
    EXPECT_NE(french.find("de chaque menu (" + frame + " par\n"), std::string::npos);
    EXPECT_NE(french.find("inutilisables (" + size + " par défaut)\n"), std::string::npos);
}

// No --lang is passed, so this also covers the fallback to French; the last check makes sure that
// no English summary slips in beside it.
TEST(CliScan, ShowsTheSummaryTheSizeAndTheMenuTableInFrench) {
    TempDvd dvd("ntsc_multi");
    CliRun run = RunCli({"scan", dvd.root()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("Lecture de " + dvd.videoTs() + " -- 4 VTS trouvés - Total 2.79MB \n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Taille totale du DVD: 3MB (0.00GB)\n"), std::string::npos);
    EXPECT_NE(run.out.find("VTS_03_0.VOB          717       1.40"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Scanned"), std::string::npos) << "English texts are not shown";
}

// Covers --lang both ahead of the command and behind the folder, then --quiet between the two.
TEST(CliScan, OptionsMayStandBeforeOrAfterTheFolder) {
    TempDvd dvd("vmg_only");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--lang", "en", "scan", dvd.videoTs()},
          std::vector<std::string>{"scan", dvd.videoTs(), "--lang", "en"}}) {
        CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 0);
        // rfind with position 0 can match only at the very start, so nothing may be printed before
        // the summary line.
        EXPECT_EQ(run.out.rfind("Scanned " + dvd.videoTs() + " -- 1 VTS found", 0), 0u) << run.out;
    }
    // With --quiet the exit status alone tells the result, since standard output must stay empty.
    CliRun quiet = RunCli({"scan", "--quiet", dvd.videoTs()});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
}

// Both failures give 1 and not 2: the command line is valid, and it is the DVD that cannot be
// used.
TEST(CliScan, NoDvdOrAnUnreadableFileFailsWithAMessage) {
    TempDir empty;
    CliRun none = RunCli({"--lang", "en", "scan", empty.path()});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("No DVD found at " + empty.path()), std::string::npos) << none.err;

    TempDvd dvd("vmg_only");
    // Puts a folder where the VOB was. The name still exists, but reading it as a file fails, even
    // for root, whom file permissions would not stop. The folder is made under another name and
    // renamed once the file is gone.
    fs::create_directory(dvd.videoTs() + "/VTS_01_1.VOB.tmp");
    fs::remove(dvd.videoTs() + "/VTS_01_1.VOB");
    fs::rename(dvd.videoTs() + "/VTS_01_1.VOB.tmp", dvd.videoTs() + "/VTS_01_1.VOB");
    CliRun bad = RunCli({"--lang", "en", "scan", dvd.videoTs()});
    EXPECT_EQ(bad.status, 1);
    // The whole error stream is compared, so a second message about the same file would fail the
    // test.
    EXPECT_EQ(bad.err, "Can't read VTS_01_1.VOB\n");
}

TEST(CliUsage, ErrorsExitWithTwoAndAShortMessageAndHelpAndVersionWithZero) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* english;  // the one line naming the mistake
        const char* french;
        // For "scan /tmp --lang", adding "--lang en" at the end would hand the bare --lang a
        // value, and the mistake would no longer be the missing one.
        bool lastOnly = false;  // the mistake must end the line: no --lang after it
    };
    // The texts are given without the program's name and the hint line, which the loop adds. A row
    // with status 0 has no texts, so its pointers are null.
    const Case cases[] = {
        {{}, 2, "no command given", "aucune commande"},
        {{"scan"}, 2, "no DVD folder given", "aucun dossier DVD"},
        {{"bogus", "/tmp"}, 2, "unknown command bogus", "commande inconnue bogus"},
        {{"scan", "/tmp", "--lang", "de"},
         2,
         "--lang takes en or fr, not 'de'",
         "--lang attend en ou fr, et non 'de'"},
        {{"scan", "/tmp", "--keep-audio"},
         2,
         "--keep-audio goes with the process command",
         "--keep-audio ne sert qu'avec la commande process"},
        {{"scan", "/a", "/b"}, 2, "scan takes one DVD folder", "scan ne prend qu'un dossier DVD"},
        {{"scan", "--recursive", "/a"},
         2,
         "scan takes one DVD folder",
         "scan ne prend qu'un dossier DVD"},
        {{"verify", "--recursive"},
         2,
         "--recursive needs a value",
         "--recursive attend une valeur",
         true},
        {{"process", "/tmp", "--largest", "--frame-select", "50"},
         2,
         "--largest and --frame-select choose the frame each their own way: give one",
         "--largest et --frame-select choisissent l'image chacun à sa façon: n'en donnez qu'un"},
        {{"process", "/tmp", "--frame-select", "101"},
         2,
         "--frame-select takes a whole number from 0 to 100, not '101'",
         "--frame-select attend un nombre entier de 0 à 100, et non '101'"},
        {{"scan", "/tmp", "--bogus"}, 2, "unknown option --bogus", "option inconnue --bogus"},
        {{"restore", "/tmp", "--json"},
         2,
         "--json is not accepted by restore",
         "--json n'est pas accepté par restore"},
        {{"scan", "/tmp", "--lang"}, 2, "--lang needs a value", "--lang attend une valeur", true},
        {{"scan", "/tmp", "--output", "new.iso"},
         2,
         "--output goes with the process command",
         "--output ne sert qu'avec la commande process"},
        {{"process", "/tmp", "--output", ""},
         2,
         "--output needs the name of the image to write",
         "--output attend le nom de l'image à écrire"},
        {{"process", "/tmp", "--output"},
         2,
         "--output needs a value",
         "--output attend une valeur",
         true},
        {{"--help"}, 0, nullptr, nullptr},
        {{"--version"}, 0, nullptr, nullptr},
    };
    // --lang before the mistake or after it, where the reading stops.
    for (const Case& c : cases) {
        // Each row runs up to four times, in each language with --lang first and last. "scan /tmp
        // --lang de" followed by "--lang en" must still report 'de', and in English.
        for (const auto& [lang, after] : {std::pair{"en", false}, std::pair{"fr", false},
                                          std::pair{"en", true}, std::pair{"fr", true}}) {
            if (after && c.lastOnly) continue;
            std::vector<std::string> args = c.args;
            args.insert(after ? args.end() : args.begin(), {"--lang", lang});
            SCOPED_TRACE(::testing::PrintToString(args));
            CliRun run = RunCli(args);
            EXPECT_EQ(run.status, c.status) << run.err;
            // This has to come before the texts are used: the rows for --help and --version hold
            // null pointers, which must not be added to a std::string.
            if (c.status != 2) continue;
            const bool en = std::string(lang) == "en";
            // An exact comparison: one line for the mistake, one for the hint, and nothing else.
            EXPECT_EQ(run.err, std::string("quorvane-cli: ") + (en ? c.english : c.french) + "\n" +
                                   (en ? "Try 'quorvane-cli --help'.\n"
                                       : "Essayez 'quorvane-cli --help'.\n"));
        }
    }
    EXPECT_NE(RunCli({"--version"}).out.find("Quorvane Version 2.4"), std::string::npos);
    // --help speaks the chosen language too.
    EXPECT_EQ(RunCli({"--lang", "en", "--help"}).out.rfind("Usage:\n", 0), 0u);
    EXPECT_EQ(RunCli({"--lang", "fr", "--help"}).out.rfind("Utilisation:\n", 0), 0u);
}

// Builds the state of a processed DVD by hand, so that restore is tested without running process.
TEST(CliRestore, GivesBackTheOriginalsByteIdentical) {
    TempDvd dvd("pal_mplex");
    const auto original = TreeContents(dvd.videoTs());
    const std::string v = dvd.videoTs() + "/";
    fs::create_directory(dvd.backup());
    for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.VOB", "VTS_01_0.BUP"}) {
        // The original must move to the backup before the three bytes are written under its name;
        // the other way round, the backup would get the fake file.
        fs::rename(v + name, dvd.backup() + "/" + name);
        WriteFileBytes(v + name, {1, 2, 3});
    }
    CliRun run = RunCli({"restore", "--lang", "en", dvd.root()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Backup files restored\n"), std::string::npos);
    // fs::remove deletes only an empty folder and throws on a full one, so a file left behind in
    // the backup fails the test here.
    fs::remove(dvd.backup());
    EXPECT_EQ(TreeContents(dvd.videoTs()), original);

    // With nothing left in the backup, a second restore counts as a success and only says so.
    CliRun again = RunCli({"restore", "--lang", "en", dvd.root()});
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find("Nothing to restore\n"), std::string::npos);
}

TEST(CliRestore, AFileThatCannotBePutBackFailsTheRun) {
    TempDvd dvd("vmg_only");
    const std::string v = dvd.videoTs() + "/";
    fs::create_directory(dvd.backup());
    fs::copy_file(v + "VIDEO_TS.VOB", dvd.backup() + "/VIDEO_TS.VOB");
    fs::remove(v + "VIDEO_TS.VOB");
    // A folder that is not empty now holds the name of the VOB, so the file in the backup can
    // neither be renamed over it nor take its place after a plain remove.
    fs::create_directories(v + "VIDEO_TS.VOB/blocker");
    CliRun run = RunCli({"restore", "--lang", "en", dvd.root()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Couldn't restore file"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(dvd.backup() + "/VIDEO_TS.VOB")) << "the original is kept";
}

// Several DVDs in one call: each is processed with an engine of its own, a
// missing folder fails alone, and the table at the end gives each result;
// the exit status says that not all succeeded.
TEST(CliBatchRun, TwoDvdsAndAMissingFolderInOneCall) {
    TempDir top;
    // Both DVDs share one parent because the --recursive run further down has to find them below
    // it.
    const std::string a = top.path() + "/a", b = top.path() + "/b", gone = top.path() + "/gone";
    fs::copy(FixtureDir("ntsc_multi"), a, fs::copy_options::recursive);
    fs::copy(FixtureDir("pal_mplex"), b, fs::copy_options::recursive);
    // The missing folder stands in the middle: the result of b shows that the run goes on after a
    // failure. It still counts in the numbering, which makes b 3/3.
    CliRun run = RunCli({"process", "--lang", "en", a, gone, b});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.out.find("== DVD 1/3: " + a + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("== DVD 3/3: " + b + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("No DVD found at " + gone), std::string::npos) << run.err;
    for (const std::string& dvd : {a, b}) {
        EXPECT_TRUE(fs::exists(dvd + "/VIDEO_TS/QuorvaneBackup")) << dvd;
        EXPECT_EQ(RunCli({"verify", dvd}).status, 0) << dvd;
    }
    // The table's heading starts a line with "DVD ", while the progress lines start with "== DVD",
    // so the leading line break tells them apart.
    const std::size_t table = run.out.find("\nDVD ");
    ASSERT_NE(table, std::string::npos) << run.out;
    const std::string rows = run.out.substr(table + 1);
    // The row of a DVD: its path, spaces, its result.
    auto row = [&rows](const std::string& dvd) {
        // The line break and the space around the path make it match only as a full first column.
        // The heading kept at the top of rows supplies the line break before the first row.
        std::size_t at = rows.find("\n" + dvd + " ");
        if (at == std::string::npos) return std::string();
        std::string line = rows.substr(at + 1, rows.find('\n', at + 1) - at - 1);
        // Searching from the path's length skips the padding: "/x/a   done 5" gives "done 5".
        std::size_t word = line.find_first_not_of(' ', dvd.size());
        return line.substr(word);
    };
    // Only the first five characters are compared, as more text follows "done"; a failed row must
    // hold the one word.
    EXPECT_EQ(row(a).substr(0, 5), "done ") << rows;
    EXPECT_EQ(row(gone), "failed") << rows;
    EXPECT_EQ(row(b).substr(0, 5), "done ") << rows;
    EXPECT_NE(rows.find("3 DVDs: 2 succeeded, 1 did not; saved "), std::string::npos) << rows;

    // Every DVD below a folder: restore gives both back as they were.
    CliRun restore = RunCli({"restore", "--lang", "en", "--recursive", top.path()});
    EXPECT_EQ(restore.status, 0) << restore.err;
    // Compared inside EXPECT_TRUE, so a mismatch does not print the contents of whole VOBs.
    EXPECT_TRUE(TreeContents(a) == TreeContents(FixtureDir("ntsc_multi")));
    EXPECT_TRUE(TreeContents(b) == TreeContents(FixtureDir("pal_mplex")));
    EXPECT_NE(restore.out.find("2 DVDs: 2 succeeded, 0 did not.\n"), std::string::npos)
        << restore.out;
    // A search that finds no DVD is a failure with status 1, not an empty success.
    CliRun none = RunCli({"verify", "--lang", "en", "--recursive", gone});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("No DVD found below " + gone), std::string::npos) << none.err;
}
