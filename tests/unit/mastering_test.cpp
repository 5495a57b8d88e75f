// A processed folder burnt to a disc: every fixture, original and processed
// (with and without --keep-audio), mastered with genisoimage -dvd-video as a
// user would before burning. genisoimage lays the files out where the IFOs
// say they are (each title set at the sector the VMG's title table names, each
// BUP at the end of its set) and refuses a folder whose IFOs do not match its
// files ("Implementation botch. Video pad for file VIDEO_TS.BUP is -24").
// The image must then play in libdvdnav exactly as the folder does, and its
// files must lie at the sectors its IFOs give (what a standalone player reads).
//
// The two DVDs without a VMG menu (tsets_only, no_menu) are the cases that
// once failed: the title table's start sectors were computed from the file
// sizes alone (title 1 at sector 8 or 6), while VMGI_MAT still ended the VMG
// set at sector 31, so the processed folder no longer mastered.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "support/fixture.h"
#include "support/playback.h"

namespace fs = std::filesystem;

namespace {

using Walk = FixtureWalk;

enum class Job { kOriginal, kProcessed, kProcessedKeepingAudio };

struct Case {
    Walk walk;
    Job job;
};

const char* const kJobNames[] = {"original", "processed", "processed_keeping_audio"};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.walk.fixture << ", " << kJobNames[static_cast<int>(c.job)];
}

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const Walk& w : kFixtureWalks)
        for (Job job : {Job::kOriginal, Job::kProcessed, Job::kProcessedKeepingAudio})
            cases.push_back({w, job});
    return cases;
}

// `name` in a folder of $PATH, or "".
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty()) continue;
        fs::path candidate = fs::path(dir) / name;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return "";
}

bool InCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// genisoimage -dvd-video on the folder holding VIDEO_TS (it wants the parent
// folder; an AUDIO_TS folder is not needed), the backup folder left out.
CliRun Master(const std::string& genisoimage, const std::string& dvdRoot, const std::string& iso) {
    return RunProgram({genisoimage, "-dvd-video", "-m", "QuorvaneBackup", "-o", iso, dvdRoot});
}

// The lines of genisoimage's standard error that report a padding fault. For a
// VMG without VIDEO_TS.VOB it also says how much it padded VIDEO_TS.IFO to
// place the BUP ("The pad was 24 for file VIDEO_TS.IFO"): that is no fault.
std::string PadErrors(const std::string& err) {
    std::istringstream in(err);
    std::string bad;
    for (std::string line; std::getline(in, line);)
        if (line.find("pad") != std::string::npos && line.rfind("The pad was ", 0) != 0)
            bad += line + "\n";
    return bad;
}

// ---- where the files lie in the image (ISO 9660) ----------------------------

constexpr std::size_t kSector = 2048;

std::uint32_t Le32(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

std::uint32_t Be32(const std::vector<unsigned char>& b, std::size_t at) {
    return (std::uint32_t(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

struct Extent {
    std::uint32_t sector = 0;
    std::uint32_t bytes = 0;
    bool folder = false;
};

// The entries of one ISO 9660 directory, by name without ";1".
std::map<std::string, Extent> Directory(const std::vector<unsigned char>& iso, Extent dir) {
    std::map<std::string, Extent> entries;
    std::size_t at = std::size_t(dir.sector) * kSector, end = at + dir.bytes;
    if (end > iso.size()) return entries;
    while (at < end) {
        unsigned len = iso[at];
        if (len == 0) {  // records do not cross sectors: go on in the next one
            at = (at / kSector + 1) * kSector;
            continue;
        }
        if (at + len > end || len < 34) break;
        unsigned nameLen = iso[at + 32];
        std::string name(iso.begin() + at + 33, iso.begin() + at + 33 + nameLen);
        if (std::size_t semi = name.find(';'); semi != std::string::npos) name.resize(semi);
        if (nameLen > 1 || (iso[at + 33] != 0 && iso[at + 33] != 1))
            entries[name] = {Le32(iso, at + 2), Le32(iso, at + 10), (iso[at + 25] & 2) != 0};
        at += len;
    }
    return entries;
}

// The files of VIDEO_TS in the image; empty if the image has no such folder.
std::map<std::string, Extent> VideoTsFiles(const std::vector<unsigned char>& iso) {
    const std::size_t pvd = 16 * kSector;
    if (iso.size() < pvd + kSector || iso[pvd] != 1 ||
        std::string(iso.begin() + pvd + 1, iso.begin() + pvd + 6) != "CD001")
        return {};
    Extent root{Le32(iso, pvd + 156 + 2), Le32(iso, pvd + 156 + 10), true};
    auto top = Directory(iso, root);
    if (!top.count("VIDEO_TS")) return {};
    return Directory(iso, top.at("VIDEO_TS"));
}

std::uint32_t Sectors(const Extent& e) {
    return static_cast<std::uint32_t>((e.bytes + kSector - 1) / kSector);
}

// Checks that every file lies where the IFOs on the image place it: the menu
// VOB and the BUP of the VMG and of each title set, every title set at the
// sector of the VMG's title table, its title VOB after its menu VOB. Returns
// what does not match, "" when all do.
std::string LayoutFaults(const std::vector<unsigned char>& iso) {
    auto files = VideoTsFiles(iso);
    if (!files.count("VIDEO_TS.IFO")) return "no VIDEO_TS/VIDEO_TS.IFO in the image\n";
    std::ostringstream faults;
    auto ifoAt = [&](const Extent& e) {
        std::size_t begin = std::size_t(e.sector) * kSector;
        if (begin + e.bytes > iso.size() || e.bytes < 0x200) return std::vector<unsigned char>{};
        return std::vector<unsigned char>(iso.begin() + begin, iso.begin() + begin + e.bytes);
    };
    auto expectAt = [&](const std::string& name, std::uint32_t sector, const std::string& why) {
        if (!files.count(name)) {
            faults << name << " missing (" << why << ")\n";
        } else if (files.at(name).sector != sector) {
            faults << name << " at sector " << files.at(name).sector << ", the IFO says " << sector
                   << " (" << why << ")\n";
        }
    };
    auto bupAt = [&](const std::string& base, std::uint32_t start, std::uint32_t lastSector) {
        if (!files.count(base + ".BUP")) {
            faults << base << ".BUP missing\n";
            return;
        }
        expectAt(base + ".BUP", start + lastSector + 1 - Sectors(files.at(base + ".BUP")),
                 "the BUP ends its set: last sector " + std::to_string(lastSector));
    };

    const Extent vmgIfo = files.at("VIDEO_TS.IFO");
    const std::uint32_t vmg = vmgIfo.sector;
    std::vector<unsigned char> v = ifoAt(vmgIfo);
    if (v.empty()) return "VIDEO_TS.IFO too short\n";
    if (std::uint32_t menuVobs = Be32(v, 0xC0); menuVobs != 0)
        expectAt("VIDEO_TS.VOB", vmg + menuVobs, "VMGM_VOBS");
    else if (files.count("VIDEO_TS.VOB"))
        faults << "VIDEO_TS.VOB in the image but VMGM_VOBS is 0\n";
    bupAt("VIDEO_TS", vmg, Be32(v, 0x0C));

    // TT_SRPT: the title set of each title and its start sector.
    std::size_t srpt = std::size_t(Be32(v, 0xC4)) * kSector;
    if (srpt + 8 > v.size()) return faults.str() + "TT_SRPT outside VIDEO_TS.IFO\n";
    unsigned titles = (v[srpt] << 8) | v[srpt + 1];
    std::map<int, std::uint32_t> vtsStart;
    for (unsigned t = 0; t < titles && srpt + 8 + 12 * (t + 1) <= v.size(); ++t) {
        std::size_t e = srpt + 8 + 12 * t;
        int vtsn = v[e + 6];
        std::uint32_t start = Be32(v, e + 8);
        if (vtsStart.count(vtsn) && vtsStart[vtsn] != start)
            faults << "titles of VTS " << vtsn << " name different start sectors\n";
        vtsStart[vtsn] = start;
    }
    for (const auto& [vtsn, start] : vtsStart) {
        char base[16];
        std::snprintf(base, sizeof base, "VTS_%02d_0", vtsn);
        const std::string b = base;
        expectAt(b + ".IFO", vmg + start, "title table of VIDEO_TS.IFO");
        if (!files.count(b + ".IFO")) continue;
        const Extent vtsIfo = files.at(b + ".IFO");
        std::vector<unsigned char> ifo = ifoAt(vtsIfo);
        if (ifo.empty()) {
            faults << b << ".IFO too short\n";
            continue;
        }
        if (std::uint32_t menuVobs = Be32(ifo, 0xC0); menuVobs != 0)
            expectAt(b + ".VOB", vtsIfo.sector + menuVobs, "VTSM_VOBS");
        else if (files.count(b + ".VOB"))
            faults << b << ".VOB in the image but VTSM_VOBS is 0\n";
        std::string titleVob = b.substr(0, 7) + "1.VOB";
        expectAt(titleVob, vtsIfo.sector + Be32(ifo, 0xC4), "VTSTT_VOBS");
        bupAt(b, vtsIfo.sector, Be32(ifo, 0x0C));
    }
    return faults.str();
}

std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
    return std::string(param.param.walk.fixture) + "_" +
           kJobNames[static_cast<int>(param.param.job)];
}

class MasteredDvd : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        genisoimage_ = FindProgram("genisoimage");
        if (genisoimage_.empty()) {
            if (InCi()) FAIL() << "genisoimage is missing (scripts/install-deps.sh installs it)";
            GTEST_SKIP() << "genisoimage is missing (scripts/install-deps.sh installs it)";
        }
    }
    std::string genisoimage_;
};

}  // namespace

TEST_P(MasteredDvd, MastersWithoutAPadFaultAndTheImagePlaysLikeTheFolder) {
    const Case& c = GetParam();
    const Walk& w = c.walk;
    PlaybackTranscript original = Play(FixtureDir(w.fixture), w.script);
    ASSERT_EQ(original.status, 0) << original.err;

    TempDvd dvd(w.fixture);
    if (c.job != Job::kOriginal) {
        std::vector<std::string> args = {"process", "--lang", "en"};
        if (c.job == Job::kProcessedKeepingAudio) args.push_back("--keep-audio");
        args.push_back(dvd.root());
        CliRun run = RunCli(args);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
    }
    PlaybackTranscript folder = Play(dvd.root(), w.script);
    ASSERT_EQ(folder.status, 0) << folder.err;

    TempDir out;
    const std::string iso = out.path() + "/" + w.fixture + ".iso";
    CliRun master = Master(genisoimage_, dvd.root(), iso);
    // A title table that disagrees with the sets' sizes shows here:
    // "Implementation botch. Video pad for file VIDEO_TS.BUP is -24".
    EXPECT_EQ(PadErrors(master.err), "");
    ASSERT_EQ(master.status, 0) << master.err;

    std::vector<unsigned char> image = ReadFileBytes(iso);
    EXPECT_EQ(LayoutFaults(image), "");
    for (const auto& [name, extent] : VideoTsFiles(image))
        EXPECT_FALSE(extent.folder) << name << ": the backup folder stays off the disc";

    PlaybackTranscript disc = Play(iso, w.script);
    ASSERT_EQ(disc.status, 0) << disc.err;
    EXPECT_EQ(JoinedLines(disc.nav), JoinedLines(folder.nav))
        << "the image navigates as its folder";
    EXPECT_EQ(JoinedLines(disc.measure), JoinedLines(folder.measure))
        << "the image reads as its folder";
    EXPECT_EQ(JoinedLines(MenusButtonsAndTitles(disc)),
              JoinedLines(MenusButtonsAndTitles(original)))
        << "original:\n"
        << JoinedLines(original.nav) << "image:\n"
        << JoinedLines(disc.nav);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MasteredDvd, ::testing::ValuesIn(AllCases()), CaseName);

// A DVD without any menu has nothing to process, so `process` changes no
// file and makes no backup folder (it once rewrote the title table's start
// sectors of VIDEO_TS.IFO and VIDEO_TS.BUP, which broke mastering too).
TEST(DvdWithoutMenus, ProcessLeavesEveryFileAsItWasAndMakesNoBackup) {
    for (bool keepAudio : {false, true}) {
        SCOPED_TRACE(keepAudio ? "--keep-audio" : "without --keep-audio");
        TempDvd dvd("no_menu");
        const auto original = TreeContents(dvd.videoTs());
        std::vector<std::string> args = {"process", "--lang", "en"};
        if (keepAudio) args.push_back("--keep-audio");
        args.push_back(dvd.root());
        CliRun run = RunCli(args);
        const auto after = TreeContents(dvd.videoTs());
        for (const auto& [name, bytes] : original) {
            ASSERT_TRUE(after.count(name)) << name << " removed";
            EXPECT_TRUE(after.at(name) == bytes) << name << " changed\n"
                                                 << "process exit status " << run.status << "\n"
                                                 << run.out << run.err;
        }
        EXPECT_EQ(after.size(), original.size()) << "no file added";
        EXPECT_FALSE(fs::exists(dvd.backup())) << "no backup folder";
    }
}
