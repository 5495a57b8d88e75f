// IFO images for unit tests, built in memory from a few lines of data: a
// header, a menu PGCI unit table with language units, PGCs and their cell
// tables, a menu cell address table and VOBU map, the title search pointer
// table of a video manager, and further tables filled with recognisable
// patterns so that moves can be checked.
//
// Titleset layout, one table after the other from sector 1: VTS_PTT_SRPT
// (0xC8), VTS_PGCIT (0xCC), VTS_TMAPTI (0xD4), VTSM_PGCI_UT (0xD0),
// VTSM_C_ADT (0xD8), VTSM_VOBU_ADMAP (0xDC), VTS_C_ADT (0xE0), VTS_VOBU_ADMAP
// (0xE4). Video manager: TT_SRPT (0xC4), VMG_VTS_ATRT (0xD0), VMGM_PGCI_UT
// (0xC8), VMGM_C_ADT, VMGM_VOBU_ADMAP, or TT_SRPT after the map on request.
// A pattern table's every byte is the low byte of its header offset (0xE0...).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "menu_tables.h"

namespace ifo_test {

struct CellSpec {
    std::uint16_t vobId = 1;
    std::uint8_t cellId = 1;
    std::uint8_t still = 0;
    std::uint8_t command = 0;
    std::array<std::uint8_t, 4> time = {0x00, 0x00, 0x03, 0xC0};
    std::uint8_t category = 0x00;
    std::uint32_t firstIlvuEnd = 0x11111111;  // never changed by the patch
};

struct PgcSpec {
    std::vector<CellSpec> cells;
    std::array<std::uint16_t, 8> audio = {0x8000, 0x8100, 0, 0, 0, 0, 0, 0};
    std::uint8_t still = 0;  // the PGC's still time
};

struct AdtEntry {
    std::uint16_t vobId = 1;
    std::uint8_t cellId = 1;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

struct TitleSpec {
    std::uint8_t titleset = 1;
    std::uint32_t start = 0xDEAD;
};

// Where the builder put things (sectors; byte positions for PGCs).
struct IfoLayout {
    std::uint32_t pgciUt = 0;
    std::uint32_t cellAdt = 0;
    std::uint32_t vobuMap = 0;
    std::uint32_t ttSrpt = 0;
    std::vector<std::vector<std::size_t>> pgcs;  // [lu][pgc] byte position
    std::size_t sectors = 0;
};

class IfoBuilder {
public:
    static IfoBuilder Titleset() { return IfoBuilder(false); }
    static IfoBuilder Vmg() { return IfoBuilder(true); }

    // A language unit with these PGCs; without any, the PGCI_UT pointer is 0.
    IfoBuilder& Lu(std::vector<PgcSpec> pgcs);
    // The menu C_ADT entries; `lastByte` overrides 12 × entries + 7.
    IfoBuilder& CellAdt(std::vector<AdtEntry> entries, std::optional<std::uint32_t> lastByte = {});
    IfoBuilder& NoCellAdt();
    // A menu VOBU map declaring `count` VOBUs (entry k = 0x00AA0000 + k).
    IfoBuilder& VobuMap(int count);
    IfoBuilder& NoVobuMap();
    IfoBuilder& Titles(std::vector<TitleSpec> titles, bool afterMap = false);
    // Sectors of each pattern table after the map (titleset; default 1).
    IfoBuilder& TailSectors(int sectors);
    // The IFO's true last sector at 0x1C; without it the field holds a marker
    // (0x0BADF01C) that the size patch must replace, as do 0x0C and 0xC0.
    IfoBuilder& TrueLastSector();

    std::vector<std::uint8_t> Build();
    const IfoLayout& layout() const { return layout_; }

private:
    explicit IfoBuilder(bool vmg) : vmg_(vmg) {}
    std::uint32_t Place(std::vector<std::uint8_t>* out, const std::vector<std::uint8_t>& table);
    std::vector<std::uint8_t> PgciUt();

    bool vmg_;
    std::vector<std::vector<PgcSpec>> lus_;
    bool hasAdt_ = true;
    std::vector<AdtEntry> adt_ = {{1, 1, 0, 99}};
    std::optional<std::uint32_t> adtLast_;
    int vobus_ = 10;
    bool hasMap_ = true;
    std::vector<TitleSpec> titles_ = {{1, 0xDEAD}};
    bool titlesAfterMap_ = false;
    int tailSectors_ = 1;
    bool trueLastSector_ = false;
    IfoLayout layout_;
};

// Byte helpers on a built image.
std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t pos);
std::uint16_t Be16(const std::vector<std::uint8_t>& b, std::size_t pos);
void PutBe32(std::vector<std::uint8_t>* b, std::size_t pos, std::uint32_t v);
void PutBe16(std::vector<std::uint8_t>* b, std::size_t pos, std::uint16_t v);
// True when the whole sector holds `pattern` in every byte.
bool SectorIsPattern(const std::vector<std::uint8_t>& b, std::size_t sector, std::uint8_t pattern);

// Byte positions of cell d's C_PBI and C_POSI in a built PGC at `pgc`.
std::size_t CpbiAt(const std::vector<std::uint8_t>& b, std::size_t pgc, int d);
std::size_t CposiAt(const std::vector<std::uint8_t>& b, std::size_t pgc, int d);

// One cell of the rewritten VOB, as the per-VOB tables record it.
struct VobCell {
    std::uint16_t vobId = 1;
    std::uint8_t cellId = 1;
    CellPlaybackPatch playback;
    CellInfo info;
};
// Clears the per-VOB tables and records these cells (addresses from
// firstSector and lastSector).
void SetVobCells(MenuCellTables* tables, const std::vector<VobCell>& cells);
// The VOBU list: `count` VOBUs at base, base + 3, base + 6, ...
void SetVobus(MenuCellTables* tables, int count, std::uint32_t base = 0x100);

}  // namespace ifo_test
