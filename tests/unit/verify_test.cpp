#include "verify.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dvd_folder.h"
#include "format/bytes.h"
#include "format/layout.h"
#include "ifo/address_tables.h"
#include "ifo/ifo_check.h"
#include "ifo/ifo_image.h"
#include "ifo/pgc_layout.h"
#include "log.h"
#include "support/fixture.h"
#include "support/sector_builder.h"
#include "vob/menu_census.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

VerifyReport Verify(const std::string& root) {
    Result<DvdFolder> folder = FindDvdFolder(root);
    EXPECT_TRUE(folder.ok()) << root;
    return folder.ok() ? VerifyDvd(folder.value()) : VerifyReport();
}

std::string Lines(const VerifyReport& report) {
    std::string out;
    for (const VerifyFinding& f : report.findings)
        out += FormatFinding(f, kEnglish) + "\n";
    return out;
}

std::uint32_t Be32At(const Bytes& b, std::size_t pos) {
    return ReadBe32(ByteSpan(b.data(), b.size()), pos);
}
void PutBe32At(Bytes& b, std::size_t pos, std::uint32_t v) {
    WriteBe32(MutableByteSpan(b.data(), b.size()), pos, v);
}

// Changes an IFO and its BUP alike.
void ChangeIfoAndBup(const std::string& videoTs, const std::string& base,
                     const std::function<void(Bytes&)>& change) {
    for (const char* ext : {".IFO", ".BUP"}) {
        std::string path = videoTs + "/" + base + ext;
        Bytes bytes = ReadFileBytes(path);
        change(bytes);
        WriteFileBytes(path, bytes);
    }
}

MenuCensus CensusOf(const std::string& vob) {
    MenuCensus census;
    std::FILE* file = std::fopen(vob.c_str(), "rb");
    EXPECT_NE(file, nullptr) << vob;
    if (file == nullptr) return census;
    EXPECT_EQ(CensusMenuVob(file, &census), Status::kOk);
    std::fclose(file);
    return census;
}

// The first sequence end code of a file, or npos.
std::size_t FindSequenceEnd(const Bytes& b) {
    const unsigned char code[] = {0x00, 0x00, 0x01, 0xB7};
    auto it = std::search(b.begin(), b.end(), std::begin(code), std::end(code));
    return it == b.end() ? std::string::npos : static_cast<std::size_t>(it - b.begin());
}

}  // namespace

// The fixtures, as authored and as processed under the option sets that
// change the most, verify without a problem (notes are what dvdauthor
// writes: a video manager set padded to 32 sectors, stills without a
// sequence end code).
TEST(Verify, EveryFixtureOriginalAndProcessedIsSound) {
    for (const auto& entry : fs::directory_iterator(FixtureDir(""))) {
        if (!fs::exists(entry.path() / "VIDEO_TS")) continue;
        const std::string name = entry.path().filename();
        SCOPED_TRACE(name);
        VerifyReport original = Verify(entry.path());
        EXPECT_TRUE(original.Sound()) << Lines(original);
        for (std::vector<std::string> options :
             {std::vector<std::string>{}, {"--keep-audio"}, {"--largest", "--one-second-still"}}) {
            TempDvd dvd(name);
            std::vector<std::string> args = {"process", "--lang", "en", "-q"};
            args.insert(args.end(), options.begin(), options.end());
            args.push_back(dvd.root());
            CliRun run = RunCli(args);
            ASSERT_EQ(run.status, 0) << run.err;
            VerifyReport processed = Verify(dvd.root());
            EXPECT_TRUE(processed.Sound()) << (options.empty() ? "" : options[0]) << "\n"
                                           << Lines(processed);
            for (const VerifyFinding& f : processed.findings)
                EXPECT_NE(f.table, "VIDEO") << "a still this program made lacks its end code";
        }
    }
}

// A processed DVD with one defect each is caught by name: the file, the
// table and what is wrong.
TEST(Verify, EachDefectOfABrokenCopyIsCaughtByName) {
    const std::string kVts = "VTS_01_0";
    const struct {
        const char* name;
        std::function<void(const TempDvd&)> breakIt;
        const char* file;
        const char* table;
        const char* says;
    } cases[] = {
        {"a C_ADT end past its VOB",
         [&](const TempDvd& d) {
             long long sectors = FileSize(d.videoTs() + "/VTS_01_0.VOB") / 2048;
             ChangeIfoAndBup(d.videoTs(), kVts, [&](Bytes& b) {
                 std::size_t table = std::size_t{Be32At(b, kIfoMenuCellAdt)} * 2048;
                 PutBe32At(b, table + kCadtHeader + kCadtEndSector,
                           static_cast<std::uint32_t>(sectors + 10));
             });
         },
         "VTS_01_0.IFO", "VTSM_C_ADT", "past the end of VTS_01_0.VOB"},
        {"a VOBU map entry off a nav pack",
         [&](const TempDvd& d) {
             ChangeIfoAndBup(d.videoTs(), kVts, [](Bytes& b) {
                 std::size_t map = std::size_t{Be32At(b, kIfoMenuVobuAdmap)} * 2048;
                 std::size_t entry = map + kAdmapHeader + kAdmapEntrySize;  // the second
                 PutBe32At(b, entry, Be32At(b, entry) + 1);
             });
         },
         "VTS_01_0.IFO", "VTSM_VOBU_ADMAP", "is no nav pack of VTS_01_0.VOB"},
        {"a PGC cell whose last VOBU start is no VOBU's",
         [&](const TempDvd& d) {
             ChangeIfoAndBup(d.videoTs(), kVts, [](Bytes& b) {
                 IfoImage image(b);
                 std::vector<PgcPlace> pgcs;
                 IfoProblem problem;
                 ASSERT_TRUE(LocateMenuPgcs(image, image.Be32(kVtsMenuPgciUt), &pgcs, &problem));
                 ASSERT_FALSE(pgcs.empty());
                 std::size_t at = pgcs[0].playback + kCpbiLastVobuStart;
                 PutBe32At(b, at, Be32At(b, at) + 1);
             });
         },
         "VTS_01_0.IFO", "VTSM_PGCI_UT", "LU 1 PGC 1 cell 1 gives its last VOBU at sector"},
        {"an IFO and its BUP that differ",
         [](const TempDvd& d) {
             std::string bup = d.videoTs() + "/VTS_01_0.BUP";
             Bytes b = ReadFileBytes(bup);
             b[0x22] ^= 0x01;
             WriteFileBytes(bup, b);
         },
         "VTS_01_0.BUP", "VTSI_MAT", "differs from VTS_01_0.IFO from byte 34 on"},
        {"a still without a sequence end code",
         [](const TempDvd& d) {
             std::string vob = d.videoTs() + "/VTS_01_0.VOB";
             Bytes b = ReadFileBytes(vob);
             std::size_t at = FindSequenceEnd(b);
             ASSERT_NE(at, std::string::npos);
             b[at + 3] = 0x00;  // 00 00 01 00 ... no longer ends the picture
             b[at + 2] = 0x00;
             WriteFileBytes(vob, b);
         },
         "VTS_01_0.VOB", "VIDEO", "is not ended by a sequence end code"},
        {"a TT_SRPT start before the end of what precedes it",
         [](const TempDvd& d) {
             ChangeIfoAndBup(d.videoTs(), "VIDEO_TS", [](Bytes& b) {
                 std::size_t table = std::size_t{Be32At(b, kVmgTtSrpt)} * 2048;
                 std::size_t start = table + kTtSrptHeader + kTtSrptStartSector;
                 PutBe32At(b, start, Be32At(b, start) - 1);
             });
         },
         "VIDEO_TS.IFO", "TT_SRPT", "titleset 1 starts at sector"},
        {"a nav pack that gives another sector as its own",
         [](const TempDvd& d) {
             std::string vob = d.videoTs() + "/VTS_01_0.VOB";
             MenuCensus census = CensusOf(vob);
             ASSERT_GE(census.navs.size(), 2u);
             Bytes b = ReadFileBytes(vob);
             PutBe32At(b, static_cast<std::size_t>(census.navs[1].sector) * 2048 + kDsiNvPckLbn,
                       1000000);
             WriteFileBytes(vob, b);
         },
         "VTS_01_0.VOB", "NV_PCK", "says it lies at sector 1000000"},
        {"a VOBU end address that misses the next VOBU",
         [](const TempDvd& d) {
             std::string vob = d.videoTs() + "/VTS_01_0.VOB";
             MenuCensus census = CensusOf(vob);
             ASSERT_GE(census.navs.size(), 1u);
             Bytes b = ReadFileBytes(vob);
             std::size_t at = static_cast<std::size_t>(census.navs[0].sector) * 2048 + kDsiVobuEa;
             PutBe32At(b, at, Be32At(b, at) + 1);
             WriteFileBytes(vob, b);
         },
         "VTS_01_0.VOB", "NV_PCK", "but the next one starts at sector"},
        {"a stray file",
         [](const TempDvd& d) { WriteFileText(d.videoTs() + "/notes.txt", "burn me"); },
         "notes.txt", "VIDEO_TS", "is no file of the DVD-Video layout"},
        {"a missing BUP", [](const TempDvd& d) { fs::remove(d.videoTs() + "/VTS_01_0.BUP"); },
         "VTS_01_0.BUP", "VIDEO_TS", "is missing"},
        {"a VOB named for a titleset that has no IFO",
         [](const TempDvd& d) {
             fs::copy_file(d.videoTs() + "/VTS_02_1.VOB", d.videoTs() + "/VTS_05_1.VOB");
         },
         "VTS_05_1.VOB", "VIDEO_TS", "belongs to titleset 5, which has no IFO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDvd dvd("ntsc_multi");
        CliRun run = RunCli({"process", "--lang", "en", "-q", dvd.root()});
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_TRUE(Verify(dvd.root()).Sound());
        c.breakIt(dvd);
        VerifyReport report = Verify(dvd.root());
        EXPECT_FALSE(report.Sound());
        bool found = false;
        for (const VerifyFinding& f : report.findings)
            found = found || (f.tier == VerifyTier::kProblem && f.file == c.file &&
                              f.table == c.table && f.english.find(c.says) != std::string::npos);
        EXPECT_TRUE(found) << Lines(report);
    }
}

// The command prints a line per finding and the summary, in the display
// language, exits 1 for a DVD that is not sound, and changes nothing.
TEST(Verify, TheCommandPrintsEachFindingAndTheSummaryAndExitsOneWhenNotSound) {
    TempDvd dvd("ntsc_multi");
    WriteFileText(dvd.videoTs() + "/notes.txt", "x");
    auto before = TreeContents(dvd.root());
    CliRun en = RunCli({"verify", "--lang", "en", dvd.root()});
    EXPECT_EQ(en.status, 1);
    EXPECT_NE(en.out.find("problem: notes.txt VIDEO_TS: is no file of the DVD-Video layout"),
              std::string::npos)
        << en.out;
    EXPECT_NE(en.out.find("note: VTS_01_0.VOB VIDEO: the still cell at sector 388"),
              std::string::npos)
        << en.out;
    EXPECT_NE(en.out.find("VIDEO_TS: 1 problem, 1 note. The DVD is not sound.\n"),
              std::string::npos)
        << en.out;
    CliRun fr = RunCli({"verify", "--lang", "fr", dvd.root()});
    EXPECT_EQ(fr.status, 1);
    EXPECT_NE(fr.out.find("problème: notes.txt VIDEO_TS: n'est pas un fichier"), std::string::npos)
        << fr.out;
    EXPECT_NE(fr.out.find("1 problème, 1 remarque. Le DVD n'est pas cohérent.\n"),
              std::string::npos)
        << fr.out;
    EXPECT_TRUE(TreeContents(dvd.root()) == before) << "verify changes nothing";

    fs::remove(dvd.videoTs() + "/notes.txt");
    CliRun sound = RunCli({"verify", "--lang", "en", dvd.root()});
    EXPECT_EQ(sound.status, 0) << sound.out;
    EXPECT_EQ(RunCli({"verify", "--lang", "en", dvd.root() + "/nowhere"}).status, 1);
    EXPECT_EQ(RunCli({"verify", "--lang", "en", "--keep-audio", dvd.root()}).status, 2);
}

// A subpicture unit's display control sequences: a stop after a delay is
// found wherever it lies in the chain, and sequences that point back or out
// of the unit end the reading.
TEST(Verify, ATimedStopIsFoundInTheSequencesOfASubpictureUnit) {
    // A unit of 4 header bytes, a pixel data gap, and sequences from 0x10.
    auto unit = [](std::vector<std::vector<std::uint8_t>> sequences) {
        std::vector<std::uint8_t> u(0x10, 0);
        std::size_t at = 0x10;
        for (std::size_t k = 0; k < sequences.size(); ++k) {
            std::size_t next = at + sequences[k].size();
            // Each sequence is given from its start time; its next field is
            // filled in here (the last points to itself).
            std::vector<std::uint8_t> s = sequences[k];
            std::size_t link = k + 1 < sequences.size() ? next : at;
            s[2] = static_cast<std::uint8_t>(link >> 8);
            s[3] = static_cast<std::uint8_t>(link);
            u.insert(u.end(), s.begin(), s.end());
            at = next;
        }
        u[0] = static_cast<std::uint8_t>(u.size() >> 8);
        u[1] = static_cast<std::uint8_t>(u.size());
        u[3] = 0x10;  // SP_DCSQTA
        return u;
    };
    const std::vector<std::uint8_t> start = {0, 0, 0, 0, 0x01, 0x03, 0x12, 0x34, 0xFF};
    const std::vector<std::uint8_t> stopLater = {0x01, 0x00, 0, 0, 0x02, 0xFF};
    const std::vector<std::uint8_t> stopAtOnce = {0, 0, 0, 0, 0x02, 0xFF};
    // SET_DAREA's six bytes hold a 0x02 that is no command.
    const std::vector<std::uint8_t> areaThenStop = {0x00, 0x10, 0,    0,    0x05, 0x02,
                                                    0x02, 0x02, 0x02, 0x02, 0x02, 0xFF};
    const std::vector<std::uint8_t> changeColoursThenStop = {0x00, 0x10, 0,    0,    0x07, 0x00,
                                                             0x04, 0x02, 0x02, 0x02, 0xFF};
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool timed;
    } cases[] = {
        {"one sequence", unit({start}), false},
        {"a stop after a delay", unit({start, stopLater}), true},
        {"a stop at once", unit({start, stopAtOnce}), false},
        {"parameters that look like a stop", unit({start, areaThenStop}), false},
        {"a colour change's bytes skipped", unit({start, changeColoursThenStop}), true},
        {"the table outside the unit", std::vector<std::uint8_t>{0, 8, 0x40, 0, 0, 0, 0, 0}, false},
        {"too short for its header", std::vector<std::uint8_t>{0, 2}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HasTimedStop(ByteSpan(c.bytes.data(), c.bytes.size())), c.timed);
    }
    // A second sequence that points back to the first: read once, no loop.
    std::vector<std::uint8_t> loop = unit({start, stopAtOnce});
    loop[0x10 + start.size() + 2] = 0;
    loop[0x10 + start.size() + 3] = 0x10;
    EXPECT_FALSE(HasTimedStop(ByteSpan(loop.data(), loop.size())));
}

// The census counts pictures and sequence end codes wherever a code is cut
// by the end of a pack, and splits cells where the nav packs' IDs change.
TEST(Verify, TheCensusFindsCodesCutByAPacksEnd) {
    // A picture start code whose last bytes (and the byte with its coding
    // type) open the next pack; the cell's last bytes are a sequence end
    // code cut the same way.
    auto video = [](std::vector<std::uint8_t> payload) {
        PesSpec pes;
        pes.payload = std::move(payload);
        pes.fill = 0xAA;
        return MakeVideoPack(pes);
    };
    Sector first = video({0x00, 0x00, 0x01, 0x00, 0x00, 0x08});  // an I picture
    // The packet ends with "00 00": the filler runs to the end of the pack.
    const std::size_t end = first.size();
    first[end - 2] = 0x00;
    first[end - 1] = 0x00;
    Sector second = video({0x01, 0x00, 0x00, 0x10});  // 00 00 | 01 00 xx P-type
    second[second.size() - 1] = 0x00;
    Sector third = video({0x00, 0x01, 0xB7});  // 00 | 00 01 B7
    TempVob vob({MakeNavPack({}), first, second, third, MakeNavPack({.cellId = 2}),
                 video({0x00, 0x00, 0x01, 0x00, 0x00, 0x18})});
    MenuCensus census;
    ASSERT_EQ(CensusMenuVob(vob.file(), &census), Status::kOk);
    ASSERT_EQ(census.cells.size(), 2u);
    const CensusCell& c = census.cells[0];
    EXPECT_EQ(c.pictures[1], 1);
    EXPECT_EQ(c.pictures[2], 1);
    EXPECT_TRUE(c.endedBySequenceEnd);
    EXPECT_EQ(c.last, 3);
    EXPECT_EQ(census.cells[1].pictures[3], 1);
    EXPECT_FALSE(census.cells[1].endedBySequenceEnd);
    EXPECT_FALSE(census.cells[1].IsStill());
    EXPECT_EQ(census.navs.size(), 2u);
    EXPECT_EQ(census.sectors, 6);
}

// A titleset whose IFO and BUP are both damaged is told as damaged, once for
// each file; the title table does not then blame a titleset the DVD lacks,
// nor a start it cannot check.
TEST(Verify, ADamagedTitlesetIsToldOnceAndTheTitlesDoNotBlameIt) {
    TempDvd dvd("ntsc_multi");
    for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.BUP"})
        fs::resize_file(dvd.videoTs() + "/" + name, 100);
    VerifyReport report = Verify(dvd.root());
    EXPECT_FALSE(report.Sound());
    int damaged = 0;
    for (const VerifyFinding& f : report.findings) {
        if (f.english.rfind("it is damaged: ", 0) == 0) ++damaged;
        EXPECT_NE(f.table, "TT_SRPT") << FormatFinding(f, kEnglish);
    }
    EXPECT_EQ(damaged, 2) << Lines(report);
}
