// Mastering a DVD folder into an image: genisoimage is given the VIDEO_TS
// folder alone and without its backup, and the image goes into place whole
// or not at all. Stand-in genisoimage scripts on PATH play its failures.
#include "image_master.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dvd_image.h"
#include "support/disc_image.h"
#include "support/fixture.h"
#include "support/log_capture.h"
#include "support/playback.h"

namespace fs = std::filesystem;

namespace {

// A folder of PATH holding a stand-in genisoimage with `body` (sh).
class FakeGenisoimage {
public:
    // The script's folder comes first in PATH, so a lookup meets it before any real genisoimage in
    // /usr/bin. The two system folders stay in because the scripts themselves call head, sleep,
    // readlink and ls.
    explicit FakeGenisoimage(const std::string& body) : path_("PATH", nullptr) {
        const std::string program = dir_.path() + "/genisoimage";
        WriteFileText(program, "#!/bin/sh\n" + body);
        // owner_all includes the execute bit, without which the script could not be started as a
        // program.
        fs::permissions(program, fs::perms::owner_all);
        setenv("PATH", (dir_.path() + ":/usr/bin:/bin").c_str(), 1);
    }
    const std::string& dir() const { return dir_.path(); }

private:
    // Declared before path_, so the folder is made first and destroyed last: it still exists while
    // path_ is being undone.
    TempDir dir_;
    ScopedEnv path_;
};

// rfind with position 0 can match at the start only, so this is a prefix test: ".new.iso.x"
// passes, "new.iso" does not. The prefix is tied to the image name new.iso that the tests use.
bool IsHiddenPart(const fs::directory_entry& e) {
    return e.path().filename().string().rfind(".new.iso.", 0) == 0;
}

}  // namespace

// The image holds VIDEO_TS as the folder has it, without the backup folder
// or anything else of the folder around it, and plays as the folder does.
TEST(MasterDvdImage, MastersTheVideoTsFolderAloneWithoutItsBackup) {
    QUORVANE_NEED_GENISOIMAGE();
    TempDvd dvd("ntsc_multi");
    fs::create_directories(dvd.backup());
    // The name is that of a real title set file, so a backup that slipped into the image would
    // show as an extra entry in its tree.
    WriteFileText(dvd.backup() + "/VTS_01_0.VOB", "an original");
    WriteFileText(dvd.root() + "/beside.txt", "not the DVD's");
    TempDir out;
    const std::string image = out.path() + "/new.iso";
    LogCapture log;
    ASSERT_EQ(MasterDvdImage(dvd.videoTs(), image, {"MY_LABEL", {}}), Status::kOk) << log.all();
    EXPECT_EQ(log.errors(), "");
    char size[32];
    // The size is worked out from the finished file with 1048576 bytes to the MB: a file of
    // 3145728 bytes must be logged as "3.00MB".
    std::snprintf(size, sizeof size, "%.2fMB", static_cast<double>(FileSize(image)) / 1048576.0);
    EXPECT_EQ(log.info(), "Image " + image + " written: " + size + "\n");

    // A folder is listed with -1, a file with its length in bytes. The names and sizes come from
    // the fixture and not from dvd, to which this test has added files. Comparing whole maps
    // catches a missing entry, an extra one and a wrong size alike.
    std::map<std::string, long long> expected = {{"VIDEO_TS/", -1}};
    for (const auto& [name, bytes] : TreeContents(FixtureDir("ntsc_multi") + "/VIDEO_TS"))
        expected["VIDEO_TS/" + name] = static_cast<long long>(bytes.size());
    EXPECT_EQ(UdfTree(image), expected);
    // This has to be checked before the folder "back" is made in the same place.
    EXPECT_EQ(FolderEntries(out.path()), std::vector<std::string>{"new.iso"});

    const std::string back = out.path() + "/back";
    fs::create_directories(back);
    Result<DvdImageFacts> facts = ExtractDvdImage(image, back, ImageCopy::kWhole);
    ASSERT_TRUE(facts.ok());
    EXPECT_EQ(facts.value().volumeLabel, "MY_LABEL");
    const char* walk = kFixtureWalks[0].script;
    EXPECT_EQ(JoinedLines(Play(image, walk).nav), JoinedLines(Play(dvd.root(), walk).nav));
}

// genisoimage is started without a shell, with these arguments, on a folder
// that holds a link to the DVD folder.
TEST(MasterDvdImage, GivesGenisoimageItsArgumentsAndALinkToTheDvdFolder) {
    TempDvd dvd("vmg_only");
    // The script writes one argument per line to "args". The empty loop leaves the last argument,
    // the folder, in $last, and the link's target and the folder's entries are noted from there.
    // All notes go beside the script, where fake.dir() finds them. The 4096 zero bytes on standard
    // output, two sectors of 2048, become the image.
    FakeGenisoimage fake(
        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n"
        "for last in \"$@\"; do :; done\n"
        "readlink \"$last/VIDEO_TS\" > \"$(dirname \"$0\")/link\"\n"
        "ls -A \"$last\" > \"$(dirname \"$0\")/entries\"\n"
        "head -c 4096 /dev/zero\n");
    TempDir out;
    const std::string image = out.path() + "/new.iso";
    LogCapture log;
    // The second round writes over the image of the first, so replacing an existing file is
    // covered too.
    for (const std::string label : {"", "DISC"}) {
        ASSERT_EQ(MasterDvdImage(dvd.videoTs(), image, {label, {}}), Status::kOk) << log.all();
        std::string expected =
            "-quiet\n-input-charset\nutf-8\n-follow-links\n-dvd-video\n-m\nQuorvaneBackup\n";
        if (!label.empty()) expected += "-V\n" + label + "\n";
        const std::string args = ReadFileText(fake.dir() + "/args");
        // This must be an ASSERT: if args were shorter than expected, the substr below would
        // throw.
        ASSERT_EQ(args.substr(0, expected.size()), expected) << args;
        const std::string folder = args.substr(expected.size());
        // Only the start of the folder's name is compared. It lies beside the image, and the
        // entries checked below show that it is gone afterwards.
        EXPECT_EQ(folder.rfind(out.path() + "/new.iso.quorvane-", 0), 0u) << folder;
        EXPECT_EQ(ReadFileText(fake.dir() + "/link"), dvd.videoTs() + "\n");
        EXPECT_EQ(ReadFileText(fake.dir() + "/entries"), "VIDEO_TS\n");
        EXPECT_EQ(ReadFileBytes(image), std::vector<unsigned char>(4096, 0));
        EXPECT_EQ(FolderEntries(out.path()), std::vector<std::string>{"new.iso"});
    }
}

// However genisoimage fails, the image that was there stays, and nothing of
// the new one is left.
TEST(MasterDvdImage, AFailureLeavesTheTargetAsItWasAndNoPartOfTheNewImage) {
    TempDvd dvd("vmg_only");
    // With a message, the error quotes the last line of standard error only, while the info log
    // gets all of it. The two cases that exit with 0 show that the status alone is not enough: 0
    // bytes and 3 bytes are both refused as no whole image.
    const struct {
        const char* name;
        std::string script;  // nullptr-like empty: no genisoimage on PATH
        std::string error;   // after "Couldn't write the image TARGET: "
        std::string info;
    } cases[] = {
        {"a failure with a message",
         "head -c 4096 /dev/zero; echo 'genisoimage: no room' >&2; echo 'second' >&2; exit 3",
         "genisoimage ended with status 3 (second)", "genisoimage: no room\nsecond\n"},
        {"a failure without a message", "head -c 4096 /dev/zero; exit 5",
         "genisoimage ended with status 5", ""},
        {"ended by a signal", "head -c 4096 /dev/zero; kill -KILL $$",
         "genisoimage was ended by signal 9", ""},
        {"nothing written", "exit 0", "genisoimage wrote no whole image", ""},
        {"a part of a sector written", "printf 'abc'", "genisoimage wrote no whole image", ""},
        {"not to be found", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        const std::string image = out.path() + "/new.iso";
        WriteFileText(image, "the image that was there");
        std::unique_ptr<FakeGenisoimage> fake;
        std::unique_ptr<ScopedEnv> noPath;
        // out holds nothing but new.iso, so with PATH set to it no genisoimage can be found.
        if (c.script.empty())
            noPath = std::make_unique<ScopedEnv>("PATH", out.path().c_str());
        else
            fake = std::make_unique<FakeGenisoimage>(c.script);
        LogCapture log;
        EXPECT_EQ(MasterDvdImage(dvd.videoTs(), image), Status::kFailed);
        EXPECT_EQ(log.errors(),
                  c.script.empty()
                      ? "genisoimage was not found on PATH: it writes the image (Debian package "
                        "genisoimage)\n"
                      : "Couldn't write the image " + image + ": " + c.error + "\n");
        EXPECT_EQ(log.info(), c.info);
        EXPECT_EQ(ReadFileText(image), "the image that was there");
        EXPECT_EQ(FolderEntries(out.path()), std::vector<std::string>{"new.iso"});
    }
}

// A stop request while genisoimage writes ends it, and the part written goes.
TEST(MasterDvdImage, AStopEndsGenisoimageAndRemovesThePartWritten) {
    TempDvd dvd("vmg_only");
    // exec turns the shell into sleep, so the process to be ended is the one that was started, and
    // no child is left holding its output open. The 60 seconds keep it running until the stop.
    FakeGenisoimage fake("head -c 8192 /dev/zero; exec sleep 60\n");
    TempDir out;
    const std::string image = out.path() + "/new.iso";
    bool sawPart = false;
    // Asks for the stop only once the hidden part holds all 8192 bytes, so the stop surely comes
    // while a part exists. sawPart stays true once set, whatever later calls find.
    auto stop = [&] {
        for (const auto& e : fs::directory_iterator(out.path()))
            sawPart = sawPart || (IsHiddenPart(e) && e.file_size() == 8192);
        return sawPart;
    };
    LogCapture log;
    EXPECT_EQ(MasterDvdImage(dvd.videoTs(), image, {"", stop}), Status::kAborted);
    EXPECT_TRUE(sawPart);
    EXPECT_EQ(log.errors(), "Stopped: the image " + image + " was not written\n");
    EXPECT_EQ(FolderEntries(out.path()), std::vector<std::string>{});
}

TEST(MasteringProgramFound, SaysWhenGenisoimageIsMissing) {
    TempDir empty;
    {
        ScopedEnv path("PATH", empty.path().c_str());
        LogCapture log;
        EXPECT_FALSE(MasteringProgramFound());
        EXPECT_EQ(log.errors(),
                  "genisoimage was not found on PATH: it writes the image (Debian package "
                  "genisoimage)\n");
    }
    {
        LogCapture log(kFrench);
        // A script that does nothing is enough here: the check asks for the program's presence,
        // not for an image.
        FakeGenisoimage fake("exit 0\n");
        EXPECT_TRUE(MasteringProgramFound());
        EXPECT_EQ(log.all(), "");
    }
}
