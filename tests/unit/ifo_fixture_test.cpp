// Authored DVDs processed menu by menu (stills, stills keeping their audio,
// cells kept animated): every IFO written equals its BUP, its menu address
// tables follow the nav packs of the new VOB (every VOBU of every cell, each
// cell's last VOBU), its sizes follow the files, and libdvdread reads back
// what was written.
#include <gtest/gtest.h>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "menu_processor.h"
#include "support/fixture.h"
#include "support/log_capture.h"
#include "vob/cell.h"

namespace {

using Bytes = std::vector<unsigned char>;
using CellId = std::pair<int, int>;  // VOB ID, cell ID

std::uint32_t Be32(const Bytes& b, std::size_t p) {
    return static_cast<std::uint32_t>(b.at(p)) << 24 |
           static_cast<std::uint32_t>(b.at(p + 1)) << 16 |
           static_cast<std::uint32_t>(b.at(p + 2)) << 8 | b.at(p + 3);
}

bool IsNavPack(const Bytes& v, std::size_t s) {
    std::size_t p = s * 2048;
    return Be32(v, p + 14) == 0x000001BB && Be32(v, p + 38) == 0x000001BF &&
           Be32(v, p + 1024) == 0x000001BF;
}

// The new VOB as its nav packs describe it.
struct VobScan {
    std::vector<std::uint32_t> navPacks;
    std::map<CellId, std::pair<std::uint32_t, std::uint32_t>> cells;  // first, last sector
    std::map<CellId, std::uint32_t> lastNavPack;                      // of each cell
    int longestCell = 0;                                              // the most VOBUs in one cell
};

VobScan Scan(const std::string& path) {
    Bytes v = ReadFileBytes(path);
    VobScan scan;
    std::uint32_t sectors = static_cast<std::uint32_t>(v.size() / 2048);
    CellId current{-1, -1};
    int vobus = 0;  // of the current cell so far
    for (std::uint32_t s = 0; s < sectors; ++s) {
        if (!IsNavPack(v, s)) continue;
        scan.navPacks.push_back(s);
        std::size_t p = std::size_t{s} * 2048;
        CellId id{v[p + 1055] << 8 | v[p + 1056], v[p + 1058]};
        scan.lastNavPack[id] = s;
        vobus = id == current ? vobus + 1 : 1;
        scan.longestCell = std::max(scan.longestCell, vobus);
        if (id == current) continue;
        if (current.first >= 0) scan.cells[current].second = s - 1;
        scan.cells[id] = {s, sectors - 1};
        current = id;
    }
    return scan;
}

struct DvdCase {
    const char* fixture;
    std::vector<int> menus;
    const char* how;
    bool keepAudio = false;
    FrameSelectFn frameChoice = nullptr;  // the frame-selection handler; null: none
    bool severalVobus = false;            // some new menu cell has more than one VOBU
};

int KeepEveryCellAnimated(int, int, int, int, int, int, int) {
    return kFrameKeepAnimated;
}

// The frame-selection handler of a case, put back to none at the end.
struct ScopedFrameChoice {
    explicit ScopedFrameChoice(FrameSelectFn fn) { FrameSelectCallback = fn; }
    ~ScopedFrameChoice() { FrameSelectCallback = nullptr; }
    ScopedFrameChoice(const ScopedFrameChoice&) = delete;
    ScopedFrameChoice& operator=(const ScopedFrameChoice&) = delete;
};

std::string IfoName(int n) {
    if (n == 0) return "VIDEO_TS.IFO";
    char name[16];
    std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", n);
    return name;
}

std::string Base(int n) {
    return n == 0 ? "VIDEO_TS" : IfoName(n).substr(0, 7);
}

void ExpectSizesFollowTheFiles(const std::string& dir, int n, const Bytes& ifo) {
    std::uint32_t i = static_cast<std::uint32_t>(ifo.size() / 2048);
    EXPECT_EQ(Be32(ifo, 0x1C), i - 1);
    EXPECT_EQ(Be32(ifo, 0xC0), i);
    if (n == 0) {
        auto m = static_cast<std::uint32_t>(FileSize(dir + "/VIDEO_TS.VOB") / 2048);
        EXPECT_EQ(Be32(ifo, 0x0C), m + 2 * i - 1);
        return;
    }
    auto m = static_cast<std::uint32_t>(FileSize(dir + "/" + Base(n) + "0.VOB") / 2048);
    std::uint32_t t = 0;
    for (int part = 1; part <= 9; ++part) {
        long long size = FileSize(dir + "/" + Base(n) + std::to_string(part) + ".VOB");
        if (size > 0) t += static_cast<std::uint32_t>(size / 2048);
    }
    EXPECT_EQ(Be32(ifo, 0xC4), i + m);
    EXPECT_EQ(Be32(ifo, 0x0C), t + 2 * i + m - 1);
}

// libdvdread's view of the menu tables against the new VOB's nav packs.
void ExpectLibdvdreadSeesTheVob(dvd_reader_t* dvd, int n, const VobScan& scan) {
    ifo_handle_t* ifo = ifoOpen(dvd, n);
    ASSERT_NE(ifo, nullptr) << n;
    ASSERT_NE(ifo->pgci_ut, nullptr);
    ASSERT_NE(ifo->menu_c_adt, nullptr);
    ASSERT_NE(ifo->menu_vobu_admap, nullptr);
    int cellsSeen = 0;
    for (int i = 0; i < ifo->pgci_ut->nr_of_lus; ++i) {
        const pgcit_t* pgcit = ifo->pgci_ut->lu[i].pgcit;
        for (int e = 0; e < pgcit->nr_of_pgci_srp; ++e) {
            const pgc_t* pgc = pgcit->pgci_srp[e].pgc;
            for (int d = 0; d < pgc->nr_of_cells; ++d, ++cellsSeen) {
                // Copies: libdvdread's structures are packed.
                CellId id{int{pgc->cell_position[d].vob_id_nr}, int{pgc->cell_position[d].cell_nr}};
                std::uint32_t first = pgc->cell_playback[d].first_sector;
                std::uint32_t lastVobu = pgc->cell_playback[d].last_vobu_start_sector;
                std::uint32_t last = pgc->cell_playback[d].last_sector;
                ASSERT_TRUE(scan.cells.count(id)) << id.first << "/" << id.second;
                EXPECT_EQ(first, scan.cells.at(id).first);
                EXPECT_EQ(last, scan.cells.at(id).second);
                EXPECT_EQ(lastVobu, scan.lastNavPack.at(id));
            }
        }
    }
    EXPECT_GT(cellsSeen, 0);
    const c_adt_t* adt = ifo->menu_c_adt;
    std::size_t entries = (std::size_t{adt->last_byte} + 1 - C_ADT_SIZE) / sizeof(cell_adr_t);
    EXPECT_EQ(entries, scan.cells.size());
    for (std::size_t k = 0; k < entries; ++k) {
        CellId id{int{adt->cell_adr_table[k].vob_id}, int{adt->cell_adr_table[k].cell_id}};
        std::uint32_t start = adt->cell_adr_table[k].start_sector;
        std::uint32_t last = adt->cell_adr_table[k].last_sector;
        ASSERT_TRUE(scan.cells.count(id));
        EXPECT_EQ(start, scan.cells.at(id).first);
        EXPECT_EQ(last, scan.cells.at(id).second);
    }
    const vobu_admap_t* map = ifo->menu_vobu_admap;
    std::size_t vobus = (std::size_t{map->last_byte} + 1 - VOBU_ADMAP_SIZE) / 4;
    EXPECT_EQ(std::vector<std::uint32_t>(map->vobu_start_sectors, map->vobu_start_sectors + vobus),
              scan.navPacks);
    ifoClose(ifo);
}

// Title k starts where the files before its titleset end.
void ExpectTitleStartsFollowTheFiles(dvd_reader_t* dvd, const std::string& dir) {
    ifo_handle_t* vmg = ifoOpen(dvd, 0);
    ASSERT_NE(vmg, nullptr);
    ASSERT_NE(vmg->tt_srpt, nullptr);
    for (int k = 0; k < vmg->tt_srpt->nr_of_srpts; ++k) {
        int ts = int{vmg->tt_srpt->title[k].title_set_nr};
        long long start = 2 * FileSize(dir + "/VIDEO_TS.IFO") / 2048 +
                          std::max(0LL, FileSize(dir + "/VIDEO_TS.VOB")) / 2048;
        for (int n = 1; n < ts; ++n)
            for (const std::string& f : {std::string("0.IFO"), std::string("0.IFO"),
                                         std::string("0.VOB"), std::string("1.VOB")})
                start += std::max(0LL, FileSize(dir + "/" + Base(n) + f)) / 2048;
        std::uint32_t sector = vmg->tt_srpt->title[k].title_set_sector;
        EXPECT_EQ(sector, static_cast<std::uint32_t>(start)) << "title " << k + 1;
    }
    ifoClose(vmg);
}

TEST(IfoFixtures, ProcessedIfosMatchTheNewVobsAndReadBackInLibdvdread) {
    // Still cells that keep their audio keep every VOBU, and so do cells kept
    // animated: their address tables list more than each cell's first VOBU.
    const DvdCase cases[] = {
        {"ntsc_multi", {3, 1, 0}, "stills"},
        {"pal_mplex", {1, 0}, "stills"},
        {"ntsc_multi", {3, 1, 0}, "--keep-audio", true, nullptr, true},
        {"mp2_menu_audio", {1, 0}, "--keep-audio", true, nullptr, true},
        {"pal_mplex", {1, 0}, "kept animated", false, KeepEveryCellAnimated, true},
    };
    for (const DvdCase& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + ", " + c.how);
        TempDvd dvd(c.fixture);
        LogCapture log(kEnglish);
        CMenuProcessor engine;  // clears the handler
        ScopedFrameChoice frameChoice(c.frameChoice);
        ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
        // One job over the chosen menus: each family's IFO and BUP, the video
        // manager's with its titleset start sectors, in one commit.
        for (int n = 0; n <= engine.LastVob(); ++n)
            engine.SetDeselected(n, std::find(c.menus.begin(), c.menus.end(), n) == c.menus.end());
        ShrinkOptions options;
        options.keepAudio = c.keepAudio;
        engine.SetOptions(options);
        ASSERT_EQ(engine.Process(), Status::kOk) << log.all();
        for (int n : c.menus)
            ASSERT_TRUE(engine.LastResult().vobShrunk[static_cast<std::size_t>(n)])
                << n << log.all();
        EXPECT_EQ(log.all().find("Done with errors"), std::string::npos) << log.all();
        EXPECT_EQ(log.errors(), "");
        dvd_reader_t* reader = DVDOpen(dvd.root().c_str());
        ASSERT_NE(reader, nullptr);
        int longestCell = 0;
        for (int n : c.menus) {
            SCOPED_TRACE(IfoName(n));
            Bytes ifo = ReadFileBytes(dvd.videoTs() + "/" + IfoName(n));
            EXPECT_EQ(ifo, ReadFileBytes(dvd.videoTs() + "/" + Base(n) + (n ? "0.BUP" : ".BUP")));
            ExpectSizesFollowTheFiles(dvd.videoTs(), n, ifo);
            VobScan scan = Scan(dvd.videoTs() + "/" + Base(n) + (n ? "0.VOB" : ".VOB"));
            ExpectLibdvdreadSeesTheVob(reader, n, scan);
            longestCell = std::max(longestCell, scan.longestCell);
        }
        EXPECT_EQ(longestCell > 1, c.severalVobus) << longestCell;
        ExpectTitleStartsFollowTheFiles(reader, dvd.videoTs());
        DVDClose(reader);
    }
}

// A titleset may have nine title VOBs, VTS_nn_1.VOB to VTS_nn_9.VOB: the scan,
// the size after the job and the set's last sector in the written IFO count
// every one of them, the ninth included. The parts added to the fixture hold
// zero bytes; only their sizes matter here.
TEST(IfoFixtures, EveryTitleVobUpToTheNinthCountsInTheTitlesetSize) {
    TempDvd dvd("pal_mplex");
    const std::string v = dvd.videoTs() + "/";
    long long titles = FileSize(v + "VTS_01_1.VOB") / 2048;
    for (int part = 2; part <= 9; ++part) {
        // Part k has 10 * k sectors: a part left out shows as its own shortfall.
        WriteFileBytes(v + "VTS_01_" + std::to_string(part) + ".VOB", Bytes(20480 * part, 0));
        titles += 10 * part;
    }
    LogCapture log(kEnglish);
    CMenuProcessor engine;
    ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk);
    EXPECT_EQ(engine.m_VobInfo[1].titleSectors, titles) << "the scan";
    ASSERT_EQ(engine.Process(), Status::kOk) << log.all();
    EXPECT_EQ(log.errors(), "");
    EXPECT_EQ(engine.m_VobInfo[1].titleSectors, titles) << "measured after the job";
    Bytes ifo = ReadFileBytes(v + "VTS_01_0.IFO");
    EXPECT_EQ(ReadFileBytes(v + "VTS_01_0.BUP"), ifo);
    ExpectSizesFollowTheFiles(dvd.videoTs(), 1, ifo);
}

}  // namespace
