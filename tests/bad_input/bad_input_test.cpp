// Damaged DVDs through quorvane-cli, as a user meets them: each case damages
// one file of a fixture copy in a known way, runs `process` and checks the
// exit status and the exact error text; `restore` must then give back the
// folder exactly as it was before the job (damage included), so nothing the
// user had is lost. The sanitizer build runs the same table, so a case that
// reads outside a buffer fails there even when its messages are right.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "format/bytes.h"
#include "support/families.h"
#include "support/fixture.h"

namespace fs = std::filesystem;

namespace {

using Tree = std::map<std::string, std::vector<unsigned char>>;
using Bytes = std::vector<unsigned char>;

constexpr std::size_t kSector = 2048;

// --- damaging files ------------------------------------------------------------

std::uint32_t Be32(const Bytes& b, std::size_t at) {
    return ReadBe32(ByteSpan(b), at);
}

void PutBe16(Bytes* b, std::size_t at, std::uint32_t v) {
    ASSERT_TRUE(WriteBe16(MutableByteSpan(*b), at, v)) << "offset " << at;
}

void PutBe32(Bytes* b, std::size_t at, std::uint32_t v) {
    ASSERT_TRUE(WriteBe32(MutableByteSpan(*b), at, v)) << "offset " << at;
}

// Reads `path`, lets `change` alter the bytes, writes them back.
void Edit(const std::string& path, const std::function<void(Bytes*)>& change) {
    Bytes b = ReadFileBytes(path);
    ASSERT_FALSE(b.empty()) << path;
    change(&b);
    WriteFileBytes(path, b);
}

// Sectors whose pack carries a stream with start code 00 00 01 `code` at byte 14.
std::vector<std::size_t> PacksOf(const Bytes& vob, unsigned char code) {
    std::vector<std::size_t> out;
    for (std::size_t s = 0; (s + 1) * kSector <= vob.size(); ++s) {
        std::size_t p = s * kSector + 14;
        if (vob[p] == 0 && vob[p + 1] == 0 && vob[p + 2] == 1 && vob[p + 3] == code)
            out.push_back(s);
    }
    return out;
}

// IFO header fields and table layouts used below.
constexpr std::size_t kVmgTtSrpt = 0xC4;
constexpr std::size_t kVtsMenuPgciUt = 0xD0;
constexpr std::size_t kMenuCellAdt = 0xD8;
constexpr std::size_t kMenuVobuAdmap = 0xDC;
constexpr std::size_t kPgcCells = 3;
constexpr std::size_t kPgcCellPlayback = 0xE8;  // C_PBIT offset from the PGC start
constexpr std::size_t kPgcCellPosition = 0xEA;  // C_POSIT offset
constexpr std::size_t kNavBtnNs = 158;          // PCI: number of buttons
constexpr std::size_t kPesHeaderLength = 22;    // PES header data length of a video pack

// Byte position of the first menu PGC of the first language unit of a titleset IFO.
std::size_t FirstMenuPgc(const Bytes& ifo) {
    std::size_t ut = Be32(ifo, kVtsMenuPgciUt) * kSector;
    std::size_t lu = ut + Be32(ifo, ut + 8 + 4);
    return lu + Be32(ifo, lu + 8 + 4);
}

// --- the cases -------------------------------------------------------------------

struct BadInput {
    const char* name;
    const char* fixture;
    std::function<void(const std::string& videoTs)> damage;
    int status;          // of `process`
    std::string errors;  // its standard error, exactly; {dvd} is the VIDEO_TS folder
    std::string note;    // a line its standard output must hold, or empty
};

std::string Expand(std::string text, const std::string& videoTs) {
    for (std::size_t p; (p = text.find("{dvd}")) != std::string::npos;)
        text.replace(p, 5, videoTs);
    return text;
}

// The closing lines of a process run that left `failed` as it was and shrank
// `shrunk` (both as the CLI lists them; "" for none).
std::string Failed(const std::string& failed, const std::string& shrunk) {
    std::string out;
    if (!failed.empty()) out += "Processing failed for " + failed + ": left as it was.\n";
    if (shrunk.empty()) return out + "Nothing on the DVD was changed.\n";
    return out + "Shrunk: " + shrunk +
           ". The original menu files are kept in the backup folder: quorvane-cli restore "
           "\"{root}\" puts them back.\n";
}

// What process says of a family whose IFO and BUP are both damaged by the
// same change, `reason`.
std::string Unusable(const std::string& base, const std::string& reason) {
    return base + ".IFO is damaged: " + reason + "\n" + base + ".BUP is damaged: " + reason +
           "\nNeither " + base + ".IFO nor " + base +
           ".BUP can be used: they are left as they "
           "are\n";
}

// The same change of a titleset's IFO and of its BUP: a family whose IFO and
// BUP are both damaged has no sound copy to be read from.
void EditIfoAndBup(const std::string& videoTs, const std::string& base,
                   const std::function<void(Bytes*)>& change) {
    Edit(videoTs + "/" + base + ".IFO", change);
    Edit(videoTs + "/" + base + ".BUP", change);
}

std::vector<BadInput> Cases() {
    const std::string damaged = "VTS_01_0.IFO is damaged: ";
    return {
        {"vob truncated mid-sector", "pal_mplex",
         [](const std::string& v) {
             fs::resize_file(v + "/VTS_01_0.VOB", fs::file_size(v + "/VTS_01_0.VOB") - 1000);
         },
         0, "",
         "NOTE: {dvd}/VTS_01_0.VOB ends with 1048 bytes short of a whole sector; they are "
         "left out\n"},
        {"zero-length menu vob", "pal_mplex",
         [](const std::string& v) { fs::resize_file(v + "/VTS_01_0.VOB", 0); }, 0, "",
         "NOTE: VTS_01_0.VOB holds no whole sector; there is no menu to shrink, it is left as it "
         "is\n"},
        {"menu vob that is not a program stream", "pal_mplex",
         [](const std::string& v) {
             Bytes junk(40 * kSector);
             for (std::size_t i = 0; i < junk.size(); ++i)
                 junk[i] = static_cast<unsigned char>(i * 131 + 7);
             WriteFileBytes(v + "/VTS_01_0.VOB", junk);
         },
         1,
         "{dvd}/VTS_01_0.VOB is not a DVD menu VOB: it does not begin with an MPEG-2 pack\n" +
             Failed("VTS_01_0.VOB", ""),
         ""},
        {"nav packs with BTN_NS 63", "ntsc_multi",
         [](const std::string& v) {
             Edit(v + "/VTS_01_0.VOB", [](Bytes* b) {
                 for (std::size_t s : PacksOf(*b, 0xBB))
                     (*b)[s * kSector + kNavBtnNs] = 63;
             });
         },
         0, "",
         "NOTE: The nav pack claims 63 buttons, more than the 36 a menu can hold; the first 36 are "
         "used\n"},
        // No picture start is found in any pack: every cell is kept as it was.
        {"PES header lengths past the pack", "ntsc_multi",
         [](const std::string& v) {
             Edit(v + "/VTS_01_0.VOB", [](Bytes* b) {
                 for (std::size_t s : PacksOf(*b, 0xE0))
                     (*b)[s * kSector + kPesHeaderLength] = 0xFF;
             });
         },
         0, "Couldn't find IFrame 0 \nCouldn't find IFrame 0 \nCouldn't find IFrame 0 \n",
         "NOTE: No still frame could be chosen, keeping this cell animated.\n"},
        // The BUP is sound: the menu is shrunk from it.
        {"ifo shorter than its header", "pal_mplex",
         [](const std::string& v) { fs::resize_file(v + "/VTS_01_0.IFO", 100); }, 0,
         damaged + "{reason}\n", "NOTE: VTS_01_0.BUP is used in place of VTS_01_0.IFO\n"},
        {"menu table pointer past the end of the ifo", "pal_mplex",
         [](const std::string& v) {
             EditIfoAndBup(v, "VTS_01_0", [](Bytes* b) { PutBe32(b, kVtsMenuPgciUt, 0x00FFFFFF); });
         },
         1,
         Unusable("VTS_01_0", "its menu PGC table at sector 16777215 lies outside the file") +
             Failed("VTS_01_0.VOB", "VIDEO_TS.VOB"),
         ""},
        {"cell address table pointer past the end", "pal_mplex",
         [](const std::string& v) {
             EditIfoAndBup(v, "VTS_01_0", [](Bytes* b) { PutBe32(b, kMenuCellAdt, 5000); });
         },
         1,
         Unusable("VTS_01_0", "its menu cell address table at sector 5000 lies outside the file") +
             Failed("VTS_01_0.VOB", "VIDEO_TS.VOB"),
         ""},
        {"vobu map claiming a huge count", "pal_mplex",
         [](const std::string& v) {
             EditIfoAndBup(v, "VTS_01_0", [](Bytes* b) {
                 PutBe32(b, Be32(*b, kMenuVobuAdmap) * kSector, 0xFFFFFFF0);
             });
         },
         1,
         Unusable("VTS_01_0", "its menu VOBU map ends at byte 4294967280, outside the file") +
             Failed("VTS_01_0.VOB", "VIDEO_TS.VOB"),
         ""},
        {"C_PBIT offset outside the PGC", "ntsc_multi",
         [](const std::string& v) {
             EditIfoAndBup(v, "VTS_01_0", [](Bytes* b) {
                 PutBe16(b, FirstMenuPgc(*b) + kPgcCellPlayback, 0xFFF0);
             });
         },
         1,
         Unusable(
             "VTS_01_0",
             "the cell playback table of its menu LU 1 PGC 1 (2 cells) lies outside the menu PGC "
             "table") +
             Failed("VTS_01_0.VOB", "VTS_03_0.VOB, VIDEO_TS.VOB"),
         ""},
        {"C_POSIT offset outside the PGC", "ntsc_multi",
         [](const std::string& v) {
             EditIfoAndBup(v, "VTS_01_0", [](Bytes* b) {
                 PutBe16(b, FirstMenuPgc(*b) + kPgcCellPosition, 0xFFF0);
             });
         },
         1,
         Unusable(
             "VTS_01_0",
             "the cell position table of its menu LU 1 PGC 1 (2 cells) lies outside the menu PGC "
             "table") +
             Failed("VTS_01_0.VOB", "VTS_03_0.VOB, VIDEO_TS.VOB"),
         ""},
        {"PGC claiming 255 cells", "ntsc_multi",
         [](const std::string& v) {
             EditIfoAndBup(v, "VTS_01_0",
                           [](Bytes* b) { (*b)[FirstMenuPgc(*b) + kPgcCells] = 255; });
         },
         1,
         Unusable(
             "VTS_01_0",
             "the cell playback table of its menu LU 1 PGC 1 (255 cells) lies outside the menu PGC "
             "table") +
             Failed("VTS_01_0.VOB", "VTS_03_0.VOB, VIDEO_TS.VOB"),
         ""},
        // Every menu is done, but the titles' start sectors cannot follow them:
        // none goes into place.
        {"title table with a huge count", "ntsc_multi",
         [](const std::string& v) {
             EditIfoAndBup(v, "VIDEO_TS",
                           [](Bytes* b) { PutBe16(b, Be32(*b, kVmgTtSrpt) * kSector, 0xFFFF); });
         },
         1,
         Unusable("VIDEO_TS",
                  "its title table declares 65535 titles that do not fit in the "
                  "file") +
             Failed("", ""),
         ""},
        {"title table naming titlesets 0 and 100", "ntsc_multi",
         [](const std::string& v) {
             Edit(v + "/VIDEO_TS.IFO", [](Bytes* b) {
                 std::size_t table = Be32(*b, kVmgTtSrpt) * kSector;
                 (*b)[table + 8 + 6] = 0;
                 (*b)[table + 8 + 12 + 6] = 100;
             });
         },
         0, "",
         "NOTE: Title 1 of VIDEO_TS.IFO names titleset 0, which cannot exist; its start sector is "
         "kept\nNOTE: Title 2 of VIDEO_TS.IFO names titleset 100, which cannot exist; its start "
         "sector is kept\n"},
    };
}

// Whether `text` is `expected` line for line, where "{reason}" in an expected
// line stands for any text: the words of an IFO check's reason are its own,
// the lines around them are the job's.
bool MatchesLines(const std::string& text, const std::string& expected) {
    std::size_t t = 0, e = 0;
    while (t < text.size() && e < expected.size()) {
        std::size_t tEnd = text.find('\n', t), eEnd = expected.find('\n', e);
        if (tEnd == std::string::npos || eEnd == std::string::npos) break;
        std::string line = text.substr(t, tEnd - t), want = expected.substr(e, eEnd - e);
        std::size_t hole = want.find("{reason}");
        if (hole == std::string::npos
                ? line != want
                : line.size() < want.size() - 8 || line.compare(0, hole, want, 0, hole) != 0 ||
                      line.compare(line.size() - (want.size() - hole - 8), std::string::npos, want,
                                   hole + 8) != 0)
            return false;
        t = tEnd + 1;
        e = eEnd + 1;
    }
    return t == text.size() && e == expected.size();
}

// gtest prints a case by its name, not its bytes.
void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.name;
}

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, ProcessSaysWhatIsWrongAndRestoreLosesNothing) {
    const BadInput& c = GetParam();
    TempDvd dvd(c.fixture);
    c.damage(dvd.videoTs());
    const Tree before = TreeContents(dvd.videoTs());

    CliRun run = RunCli({"process", "--lang", "en", dvd.root()});
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    std::string errors = Expand(c.errors, dvd.videoTs());
    for (std::size_t p; (p = errors.find("{root}")) != std::string::npos;)
        errors.replace(p, 6, dvd.root());
    EXPECT_TRUE(MatchesLines(run.err, errors)) << run.err << "expected:\n" << errors;
    if (!c.note.empty()) {
        EXPECT_NE(run.out.find(Expand(c.note, dvd.videoTs())), std::string::npos) << run.out;
    }
    // Each family is wholly original or wholly as a run on just the shrunk
    // ones (on the same damaged copy) leaves it, and nothing staged is left.
    ProcessedReferences references([&c](const std::string& root) {
        fs::copy(FixtureDir(c.fixture), root, fs::copy_options::recursive);
        c.damage(root + "/VIDEO_TS");
    });
    const Tree after = TreeContents(dvd.videoTs());
    EXPECT_EQ(references.AllOrNothing(after), "");
    EXPECT_EQ(StagedOrTemporary(after), "");
    if (ShrunkFamilies(DvdFiles(after), before).empty()) {
        EXPECT_EQ(TreeDifferences(after, before), "") << "nothing changed, nothing saved";
    }

    CliRun restore = RunCli({"restore", "--lang", "en", dvd.root()});
    EXPECT_EQ(restore.status, 0) << restore.err;
    EXPECT_EQ(TreeDifferences(TreeContents(dvd.videoTs()), before), "")
        << "restore gives back the folder as it was";
}

// The check of the damaged copy names at least one problem, ends with its
// verdict, exits 1 and changes nothing.
TEST_P(BadInputTest, VerifyFindsTheDamageAndChangesNothing) {
    const BadInput& c = GetParam();
    TempDvd dvd(c.fixture);
    c.damage(dvd.videoTs());
    const Tree before = TreeContents(dvd.videoTs());
    CliRun run = RunCli({"verify", "--lang", "en", dvd.root()});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("problem: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(". The DVD is not sound.\n"), std::string::npos) << run.out;
    EXPECT_EQ(TreeDifferences(TreeContents(dvd.videoTs()), before), "");
}

// A test name from a case's name: letters and digits kept, the rest '_'.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
    std::string name;
    for (const char* p = param.param.name; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, ::testing::ValuesIn(Cases()), CaseName<BadInput>);

// --- odd DVD paths ------------------------------------------------------------------

struct PathCase {
    const char* name;
    std::string folder;  // the folder that holds VIDEO_TS, below a temporary folder
    std::string quoted;  // how the advice to restore writes its path; {dvd} is that folder
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class DvdPathTest : public ::testing::TestWithParam<PathCase> {};

// Scan, process and restore on a folder of that name; then a failed job, whose
// advice to restore must work when pasted into a shell.
TEST_P(DvdPathTest, EveryCommandWorksAndTheRestoreAdviceCanBePasted) {
    const PathCase& c = GetParam();
    TempDir base;
    const std::string root = base.path() + "/" + c.folder;
    fs::create_directories(root);
    fs::copy(FixtureDir("pal_mplex"), root, fs::copy_options::recursive);
    const std::string videoTs = root + "/VIDEO_TS";
    const Tree original = TreeContents(videoTs);

    CliRun scan = RunCli({"scan", "--lang", "en", root});
    EXPECT_EQ(scan.status, 0) << scan.err;
    EXPECT_EQ(scan.out.rfind("Scanned " + videoTs + " -- 2 VTS found", 0), 0u) << scan.out;
    CliRun process = RunCli({"process", "--lang", "en", root});
    EXPECT_EQ(process.status, 0) << process.err;
    EXPECT_NE(TreeContents(videoTs), original);
    CliRun restore = RunCli({"restore", "--lang", "en", videoTs + "/VTS_01_0.IFO"});
    EXPECT_EQ(restore.status, 0) << restore.err;
    EXPECT_EQ(TreeContents(videoTs), original);

    // Neither the IFO nor the BUP of titleset 1 can be used: that menu fails,
    // the video manager's is shrunk.
    fs::resize_file(videoTs + "/VTS_01_0.IFO", 100);
    fs::resize_file(videoTs + "/VTS_01_0.BUP", 100);
    const Tree damaged = TreeContents(videoTs);
    CliRun failed = RunCli({"process", "--lang", "en", root});
    EXPECT_EQ(failed.status, 1);
    const std::string command = "quorvane-cli restore " + Expand(c.quoted, base.path());
    const std::string expected =
        "VTS_01_0.IFO is damaged: {reason}\n"
        "VTS_01_0.BUP is damaged: {reason}\n"
        "Neither VTS_01_0.IFO nor VTS_01_0.BUP can be used: they are left as they are\n"
        "Processing failed for VTS_01_0.VOB: left as it was.\n"
        "Shrunk: VIDEO_TS.VOB. The original menu files are kept in the backup folder: " +
        command + " puts them back.\n";
    EXPECT_TRUE(MatchesLines(failed.err, expected)) << failed.err << "expected:\n" << expected;
    const std::string pastedCommand =
        std::string(QUORVANE_CLI_PATH) + command.substr(std::string("quorvane-cli").size());
    CliRun pasted = RunProgram({"/bin/sh", "-c", pastedCommand});
    EXPECT_EQ(pasted.status, 0) << pasted.err;
    EXPECT_EQ(TreeContents(videoTs), damaged);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DvdPathTest,
    ::testing::Values(
        PathCase{"blanks", "my  films/disc one ", "\"{dvd}/my  films/disc one \""},
        PathCase{"quotes", "the \"best\" 'one'", "'{dvd}/the \"best\" '\\''one'\\'''"},
        PathCase{"newline", "two\nlines", "'{dvd}/two\nlines'"},
        PathCase{"non-ASCII letters", "Été à Þórshöfn – 東京", "\"{dvd}/Été à Þórshöfn – 東京\""},
        PathCase{"shell characters", "$HOME `id` !x \\ back", "'{dvd}/$HOME `id` !x \\ back'"}),
    CaseName<PathCase>);

}  // namespace
