// Reading DVD-Video images: which files are images, which names of an image's
// VIDEO_TS folder are taken, what is copied out, and the refusal of images
// that are no DVD or are damaged, with nothing left behind.
#include "dvd_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/disc_image.h"
#include "support/families.h"
#include "support/fixture.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;

namespace {

// The block size that the tests count image offsets in: sector 16 starts at byte 16 * 2048 =
// 32768.
constexpr std::size_t kSector = 2048;

// Picks by length, prefix and part digit, without looking at the extension: in "VTS_01_1.VOB"
// index 7 is the second '1', so it counts, while "VTS_01_0.VOB" and "VTS_01_0.IFO" have '0' there.
// "VIDEO_TS.VOB" is also 12 characters long but fails on the prefix. The length test comes first,
// so name[7] is not read from a shorter name.
bool IsTitleVob(const std::string& name) {
    return name.size() == 12 && name.compare(0, 4, "VTS_") == 0 && name[7] != '0';
}

// A folder to master from, holding VIDEO_TS with the fixture's files.
std::string CopyFixture(const TempDir& dir, const std::string& fixture) {
    // "/src" must not exist yet: fs::copy then creates it and puts the fixture's contents straight
    // into it, which makes the result root + "/VIDEO_TS".
    const std::string root = dir.path() + "/src";
    fs::copy(FixtureDir(fixture), root, fs::copy_options::recursive);
    return root;
}

}  // namespace

TEST(DvdLayoutName, TakesTheNamesOfTheDvdVideoLayoutInAnyCaseAndNothingElse) {
    // The refused names sit one step from a good one: set 00, a part other than 0 on an IFO or
    // BUP, one or three digits for the set, two for the part, a wrong separator, a digit in the
    // extension, a trailing version or suffix, and a path in front. A name that is taken comes
    // back in upper case, so callers can compare it without regard to how the image spells it.
    const struct {
        const char* name;
        const char* upper;  // nullptr: not a layout name
    } cases[] = {
        {"VIDEO_TS.IFO", "VIDEO_TS.IFO"}, {"video_ts.bup", "VIDEO_TS.BUP"},
        {"Video_Ts.Vob", "VIDEO_TS.VOB"}, {"VTS_01_0.IFO", "VTS_01_0.IFO"},
        {"vts_99_0.bup", "VTS_99_0.BUP"}, {"VTS_12_0.VOB", "VTS_12_0.VOB"},
        {"vts_01_1.vob", "VTS_01_1.VOB"}, {"VTS_07_9.VOB", "VTS_07_9.VOB"},
        {"VTS_00_0.IFO", nullptr},        {"VTS_01_1.IFO", nullptr},
        {"VTS_01_1.BUP", nullptr},        {"VTS_1_0.IFO", nullptr},
        {"VTS_001_0.IFO", nullptr},       {"VTS_01_10.VOB", nullptr},
        {"VTS_0A_0.IFO", nullptr},        {"VTS_01-0.IFO", nullptr},
        {"VTS_01_0.IF0", nullptr},        {"VTS_01_0.VOB;1", nullptr},
        {"VIDEO_TS.IFO.bak", nullptr},    {"VIDEO_TS", nullptr},
        {"../VIDEO_TS.IFO", nullptr},     {"VIDEO_TS/VIDEO_TS.IFO", nullptr},
        {"AUDIO_TS.IFO", nullptr},        {"", nullptr},
        {"VTS_01_0.ÏFO", nullptr},
    };
    for (const auto& c : cases) {
        std::optional<std::string> upper = DvdLayoutName(c.name);
        // The message may dereference `upper` because it is evaluated just when the expectation
        // fails, which is when there is a value. In the other branch "(none)" stands in for a
        // missing value, so a refused name shows up as a plain mismatch.
        if (c.upper == nullptr)
            EXPECT_FALSE(upper) << c.name << " gave " << *upper;
        else
            EXPECT_EQ(upper.value_or("(none)"), c.upper) << c.name;
    }
}

TEST(IsDiscImage, AnIsoNameOrAVolumeDescriptorAtSector16MakesAnImage) {
    TempDir dir;
    const std::string d = dir.path() + "/";
    // Builds a file of 17 sectors, zero but for the start of the last one: byte 32768 is the
    // descriptor's type, 32769 to 32773 the five-letter identifier and 32774 the version.
    // `identifier` must have at least five characters, as the loop reads that many.
    auto withDescriptor = [](const char* identifier) {
        std::vector<unsigned char> bytes(17 * kSector, 0);
        bytes[16 * kSector] = 1;
        for (int i = 0; i < 5; ++i)
            bytes[16 * kSector + 1 + i] = static_cast<unsigned char>(identifier[i]);
        bytes[16 * kSector + 6] = 1;
        return bytes;
    };
    // With the .iso extension, in either case, the contents don't matter: three stray bytes or an
    // empty file will do.
    WriteFileBytes(d + "random.iso", {1, 2, 3});
    WriteFileBytes(d + "UPPER.ISO", {});
    // These names say nothing, so the identifier decides. "CD001" marks an ISO 9660 descriptor and
    // "BEA01" the start of the extended area that UDF uses; "XY001" has the same shape but is
    // neither.
    WriteFileBytes(d + "disc.img", withDescriptor("CD001"));
    WriteFileBytes(d + "udf.bin", withDescriptor("BEA01"));
    WriteFileBytes(d + "other.bin", withDescriptor("XY001"));
    // Descriptor bytes at offset 0 instead of in sector 16, in a file that ends long before that
    // sector: the check has to cope with a read past the end and answer no.
    WriteFileBytes(d + "short.bin", {0, 'C', 'D', '0', '0', '1', 1});
    // A folder is no image even when its name ends in .iso; nor, in the table below, is an .iso
    // path where nothing exists.
    fs::create_directories(d + "folder.iso");
    fs::copy(FixtureDir("ntsc_multi") + "/VIDEO_TS", d + "VIDEO_TS");
    // The link's own name has no extension, so a yes for it has to come from the descriptor in the
    // file it points to.
    fs::create_symlink(d + "disc.img", d + "link");
    const struct {
        std::string path;
        bool image;
    } cases[] = {
        {d + "random.iso", true},
        {d + "UPPER.ISO", true},
        {d + "disc.img", true},
        {d + "udf.bin", true},
        {d + "link", true},
        {d + "other.bin", false},
        {d + "short.bin", false},
        {d + "folder.iso", false},
        {d + "missing.iso", false},
        {d + "VIDEO_TS", false},
        {d + "VIDEO_TS/VIDEO_TS.IFO", false},
        {d + "VIDEO_TS/VTS_03_0.VOB", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDiscImage(c.path), c.image) << c.path;
}

// Every DVD file of a mastered image comes out as it went in, and the volume
// name comes out as a disc label.
TEST(ExtractDvdImage, CopiesEveryDvdFileOfAMasteredImageAsItWentIn) {
    QUORVANE_NEED_GENISOIMAGE();
    for (const char* fixture : {"ntsc_multi", "tsets_only", "no_menu"}) {
        SCOPED_TRACE(fixture);
        TempDir dir;
        const std::string image = dir.path() + "/in.iso";
        // The volume name has lower-case letters, a space and a hyphen, so the label expected
        // below, MY_MOVIE_2, covers the change to capitals and both replacements by an underscore.
        ASSERT_EQ(MakeImage({"-dvd-video", "-V", "my movie-2"}, FixtureDir(fixture), image).status,
                  0);
        const std::string out = dir.path() + "/out";
        fs::create_directories(out);
        LogCapture log;
        Result<DvdImageFacts> facts = ExtractDvdImage(image, out, ImageCopy::kWhole);
        ASSERT_TRUE(facts.ok()) << log.all();
        // Checks the whole log and not just its errors: a mastered DVD has no file to be left out,
        // so there is nothing to tell.
        EXPECT_EQ(log.all(), "");
        EXPECT_EQ(facts.value().volumeLabel, "MY_MOVIE_2");
        // VIDEO_TS must be the sole entry, so other things at the image's root, such as an
        // AUDIO_TS folder, would fail here if they were copied.
        EXPECT_EQ(FolderEntries(out), std::vector<std::string>{"VIDEO_TS"});
        EXPECT_EQ(TreeDifferences(TreeContents(out + "/VIDEO_TS"),
                                  TreeContents(FixtureDir(fixture) + "/VIDEO_TS")),
                  "");
    }
}

// For a command that only reads the menus: the title VOBs keep their size and
// take no room.
TEST(ExtractDvdImage, ForReadingCopiesTheMenusAndGivesTheTitlesTheirSizeWithoutTheirData) {
    QUORVANE_NEED_GENISOIMAGE();
    TempDir dir;
    const std::string image = dir.path() + "/in.iso";
    ASSERT_EQ(MakeDvdImage(FixtureDir("ntsc_multi"), image).status, 0);
    const std::string out = dir.path() + "/out";
    fs::create_directories(out);
    LogCapture log;
    ASSERT_TRUE(ExtractDvdImage(image, out, ImageCopy::kForReading).ok()) << log.all();
    const DvdTree original = TreeContents(FixtureDir("ntsc_multi") + "/VIDEO_TS");
    const DvdTree copied = TreeContents(out + "/VIDEO_TS");
    // With equal counts, finding each original name in the copy also proves that the copy has no
    // extra file.
    ASSERT_EQ(copied.size(), original.size());
    int titles = 0;
    for (const auto& [name, bytes] : original) {
        ASSERT_TRUE(copied.count(name)) << name;
        if (!IsTitleVob(name)) {
            EXPECT_TRUE(copied.at(name) == bytes) << name;
            continue;
        }
        ++titles;
        // The full length reads back as zeros, so code that takes sizes from the files still gets
        // the right ones, although the data is not there.
        EXPECT_EQ(copied.at(name), std::vector<unsigned char>(bytes.size(), 0)) << name;
        struct stat st {};
        ASSERT_EQ(::stat((out + "/VIDEO_TS/" + name).c_str(), &st), 0);
        // Zeros written out would pass the comparison above but occupy blocks. None allocated
        // means that the file was given its length without any writing.
        EXPECT_EQ(st.st_blocks, 0) << name << " takes room";
    }
    // Guards against a loop that meets no title VOB and so checks nothing of the above.
    EXPECT_EQ(titles, 3);
}

// An image crafted with names outside the layout beside lower-case DVD files:
// the DVD files come out under their upper-case names, the others nowhere.
TEST(ExtractDvdImage, TakesOnlyTheLayoutsNamesInAnyCaseAndWritesNothingElse) {
    QUORVANE_NEED_GENISOIMAGE();
    TempDir dir;
    const std::string src = dir.path() + "/src";
    const std::string videoTs = src + "/video_ts";
    fs::create_directories(videoTs + "/QuorvaneBackup");
    for (const auto& e : fs::directory_iterator(FixtureDir("vmg_only") + "/VIDEO_TS")) {
        std::string name = e.path().filename().string();
        // Two names go to lower case and the rest stay as they are, so one image mixes both
        // spellings. The cast to unsigned char is needed because std::tolower is undefined for
        // negative values.
        if (name == "VIDEO_TS.BUP" || name == "VTS_01_1.VOB")
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        fs::copy_file(e.path(), videoTs + "/" + name);
    }
    for (const char* extra : {"EVIL.TXT", "VTS_01_1.IFO", "VIDEO_TS.IFO.bak", "..VOB"})
        WriteFileText(videoTs + "/" + extra, "not a DVD file");
    // Two decoys with valid layout names in the wrong place: a VOB one folder too deep and an IFO
    // beside the folder instead of in it. Taking either would put wrong bytes under a real name,
    // which the tree comparison would show.
    WriteFileText(videoTs + "/QuorvaneBackup/VIDEO_TS.VOB", "an old menu");
    WriteFileText(src + "/VIDEO_TS.IFO", "beside the folder");
    const std::string image = dir.path() + "/crafted.iso";
    ASSERT_EQ(MakeImage({"-udf"}, src, image).status, 0);
    // Without this check the test could pass for the wrong reason, namely that the extras never
    // got into the image.
    ASSERT_EQ(UdfTree(image).count("video_ts/EVIL.TXT"), 1u) << "the image holds the extras";

    const std::string out = dir.path() + "/out";
    fs::create_directories(out);
    LogCapture log;
    ASSERT_TRUE(ExtractDvdImage(image, out, ImageCopy::kWhole).ok()) << log.all();
    // Compares from the root, so the folder's name counts too: the image says video_ts and the
    // copy must say VIDEO_TS.
    EXPECT_EQ(TreeDifferences(TreeContents(out), TreeContents(FixtureDir("vmg_only"))), "");
    EXPECT_EQ(log.errors(), "");
    // Left-out names are information and not errors. The folder is reported with a trailing slash,
    // and the newline in the searched text makes sure that the message ends with the name.
    for (const char* extra :
         {"EVIL.TXT", "VTS_01_1.IFO", "VIDEO_TS.IFO.bak", "..VOB", "QuorvaneBackup/"})
        EXPECT_TRUE(log.Contains(std::string("Not a DVD-Video file, left out: ") + extra + "\n"))
            << extra << "\n"
            << log.info();
}

// Images that are no DVD, or damaged ones: refused with the reason, and the
// folder they were to be copied into left empty.
TEST(ExtractDvdImage, RefusesWhatIsNoDvdImageOrIsDamagedAndLeavesNothingBehind) {
    QUORVANE_NEED_GENISOIMAGE();
    TempDir dir;
    const std::string d = dir.path() + "/";
    const std::string dvd = CopyFixture(dir, "ntsc_multi");
    ASSERT_EQ(MakeDvdImage(dvd, d + "good.iso").status, 0);
    const std::vector<unsigned char> good = ReadFileBytes(d + "good.iso");
    // Cut where the files together hold more than what is left of the image:
    // the running total passes it in VTS_01_0.VOB (in name order).
    long long total = 0;
    std::string passing;
    // 1000000 is not a multiple of the sector size: 488 whole sectors make 999424 bytes, and 576
    // bytes of the next one remain.
    const long long cut = 1000000;
    for (const auto& [name, bytes] : TreeContents(dvd + "/VIDEO_TS")) {
        total += static_cast<long long>(bytes.size());
        if (passing.empty() && total > cut) passing = name;
    }
    // The error expected for short.iso names this file. If the fixture's sizes change, the test
    // stops here with a clear cause instead of at a puzzling message.
    ASSERT_EQ(passing, "VTS_01_0.VOB");
    WriteFileBytes(d + "short.iso", std::vector<unsigned char>(good.begin(), good.begin() + cut));
    // Cut inside the last file of the image, the BUP that ends the last set.
    const long long lastFile = UdfFileSector(d + "good.iso", "VIDEO_TS/VTS_03_0.BUP");
    ASSERT_GT(lastFile, 0);
    // Keeps the first sector of the BUP and drops the rest: were it at sector 700, the cut would
    // fall at 701 * 2048 = 1435648. So little is missing that the check of claimed sizes still
    // passes, and the damage shows when the file is read.
    const auto inLastFile = static_cast<std::ptrdiff_t>((lastFile + 1) * kSector);
    ASSERT_LT(inLastFile, static_cast<std::ptrdiff_t>(good.size()));
    WriteFileBytes(d + "cut.iso",
                   std::vector<unsigned char>(good.begin(), good.begin() + inLastFile));
    // Scattered but repeatable bytes: index 0 gives 0, index 1 gives 2654435761 >> 13 = 324027,
    // whose low byte is 187. A hundred sectors reach well past sector 16, so the refusal is not
    // for being too short.
    std::vector<unsigned char> random(100 * kSector);
    for (std::size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    WriteFileBytes(d + "random.iso", random);

    // Fills a fresh folder through `fill` and masters it to <name>.iso. It answers a bool for the
    // caller to assert, since gtest's ASSERT macros can't be used in a function that returns a
    // value.
    auto folderImage = [&](const std::string& name,
                           const std::function<void(const std::string&)>& fill,
                           const std::vector<std::string>& options) {
        const std::string src = d + name + ".src";
        fs::create_directories(src);
        fill(src);
        return MakeImage(options, src, d + name + ".iso").status == 0;
    };
    // Without -udf the result is a proper ISO 9660 image with no UDF in it, and it gets the same
    // refusal as the random bytes.
    ASSERT_TRUE(
        folderImage("plain", [](const std::string& s) { WriteFileText(s + "/a", "x"); }, {}));
    ASSERT_TRUE(folderImage(
        "no_video_ts", [](const std::string& s) { WriteFileText(s + "/README", "x"); }, {"-udf"}));
    ASSERT_TRUE(folderImage("no_ifo",
                            [](const std::string& s) {
                                fs::create_directories(s + "/VIDEO_TS");
                                fs::copy_file(FixtureDir("vmg_only") + "/VIDEO_TS/VIDEO_TS.VOB",
                                              s + "/VIDEO_TS/VIDEO_TS.VOB");
                            },
                            {"-udf"}));
    // The second folder is empty and differs from the first just in case, yet the image is refused
    // rather than one of the two being chosen. Making the source needs a file system that tells
    // case apart.
    ASSERT_TRUE(folderImage("two_folders",
                            [](const std::string& s) {
                                fs::copy(FixtureDir("vmg_only") + "/VIDEO_TS", s + "/VIDEO_TS");
                                fs::create_directories(s + "/video_ts");
                            },
                            {"-udf"}));
    ASSERT_TRUE(folderImage("two_files",
                            [](const std::string& s) {
                                fs::copy(FixtureDir("vmg_only") + "/VIDEO_TS", s + "/VIDEO_TS");
                                fs::copy_file(s + "/VIDEO_TS/VTS_01_0.IFO",
                                              s + "/VIDEO_TS/vts_01_0.ifo");
                            },
                            {"-udf"}));
    fs::create_directories(d + "folder.iso");

    // `error` is the text after the image's path. An empty one stands for an image that can't be
    // opened or read at all, which has a message of its own.
    const struct {
        const char* image;
        std::string error;
    } cases[] = {
        {"random.iso", "is not a DVD-Video image: it holds no UDF file system"},
        {"plain.iso", "is not a DVD-Video image: it holds no UDF file system"},
        {"no_video_ts.iso", "is not a DVD-Video image: it has no VIDEO_TS folder"},
        {"no_ifo.iso", "is not a DVD-Video image: it has no VIDEO_TS/VIDEO_TS.IFO"},
        {"two_folders.iso", "is not a DVD-Video image: it holds two VIDEO_TS folders"},
        {"two_files.iso", "is not a DVD-Video image: it holds two files named VTS_01_0.IFO"},
        {"short.iso", "is damaged: VTS_01_0.VOB claims more bytes than the image holds"},
        {"missing.iso", ""},
        {"folder.iso", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const std::string out = d + "out";
        fs::create_directories(out);
        LogCapture log;
        for (ImageCopy what : {ImageCopy::kWhole, ImageCopy::kForReading}) {
            // Both modes share one log and one `out`: without clearing, the second comparison
            // would see the first mode's message too. The second run also depends on the first
            // having left the folder empty.
            log.Clear();
            Result<DvdImageFacts> facts = ExtractDvdImage(d + c.image, out, what);
            EXPECT_EQ(facts.status(), Status::kFailed);
            const std::string expected = c.error.empty() ? "Can't read " + d + c.image + "\n"
                                                         : d + c.image + " " + c.error + "\n";
            EXPECT_EQ(log.errors(), expected);
            EXPECT_EQ(FolderEntries(out), std::vector<std::string>{});
        }
        fs::remove_all(out);
    }
    // The last file cannot be read: everything copied before it goes too.
    for (ImageCopy what : {ImageCopy::kWhole, ImageCopy::kForReading}) {
        // Reading mode fails here as well, because a BUP is not a title VOB and its data is copied
        // in both modes.
        const std::string out = d + "out";
        fs::create_directories(out);
        LogCapture log;
        EXPECT_EQ(ExtractDvdImage(d + "cut.iso", out, what).status(), Status::kFailed);
        EXPECT_EQ(log.errors(), "Can't read VTS_03_0.BUP in the image " + d + "cut.iso\n");
        EXPECT_EQ(FolderEntries(out), std::vector<std::string>{});
        fs::remove_all(out);
    }
}

// A VIDEO_TS folder already in the target is not written into, nor removed.
TEST(ExtractDvdImage, LeavesAVideoTsFolderThatIsAlreadyThereAlone) {
    QUORVANE_NEED_GENISOIMAGE();
    TempDir dir;
    const std::string image = dir.path() + "/in.iso";
    ASSERT_EQ(MakeDvdImage(FixtureDir("vmg_only"), image).status, 0);
    const std::string out = dir.path() + "/out";
    fs::create_directories(out + "/VIDEO_TS");
    WriteFileText(out + "/VIDEO_TS/VIDEO_TS.IFO", "mine");
    LogCapture log;
    EXPECT_EQ(ExtractDvdImage(image, out, ImageCopy::kWhole).status(), Status::kFailed);
    // Compares just the start of the message, as the reason after the colon may differ between
    // systems.
    EXPECT_NE(log.errors().find("Couldn't write " + out + "/VIDEO_TS: "), std::string::npos)
        << log.errors();
    // Both checks are needed: the first shows that the file was not overwritten, the second that
    // nothing was added beside it before the refusal.
    EXPECT_EQ(ReadFileText(out + "/VIDEO_TS/VIDEO_TS.IFO"), "mine");
    EXPECT_EQ(FolderEntries(out + "/VIDEO_TS"), std::vector<std::string>{"VIDEO_TS.IFO"});
}

// A stop request ends the copy between two blocks, and what was copied goes.
TEST(ExtractDvdImage, AStopEndsTheCopyAndRemovesWhatWasCopied) {
    QUORVANE_NEED_GENISOIMAGE();
    TempDir dir;
    const std::string image = dir.path() + "/in.iso";
    ASSERT_EQ(MakeDvdImage(FixtureDir("ntsc_multi"), image).status, 0);
    const std::string out = dir.path() + "/out";
    fs::create_directories(out);
    // Stops at the first block of the third file.
    int asked = 0;
    // True on the third question and false on any later one, so a copy that ignored the answer
    // would go on and raise `asked` past 3.
    auto stop = [&asked] { return ++asked == 3; };
    LogCapture log;
    // A stop has its own status, apart from kFailed, and logs no error: it was asked for and is
    // not a fault of the image.
    EXPECT_EQ(ExtractDvdImage(image, out, ImageCopy::kWhole, stop).status(), Status::kAborted);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(log.errors(), "");
    // The VIDEO_TS folder itself has to go too, not just the files copied into it.
    EXPECT_EQ(FolderEntries(out), std::vector<std::string>{});
}
