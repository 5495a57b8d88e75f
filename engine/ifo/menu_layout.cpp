/*
 * Gathers what an IFO's menu tables say about cells and VOBUs into one MenuLayout. Each reader
 * takes its table's sector from the header, has a Locate function find the table, and appends the
 * entries in file order. A sector of 0 means the table is absent, which counts as success. The
 * values are copied as they stand; nothing here compares one table with another.
 */
#include "ifo/menu_layout.h"

#include "ifo/address_tables.h"
#include "ifo/ifo_check.h"
#include "ifo/ifo_image.h"
#include "ifo/pgc_layout.h"

namespace {

bool ReadPgcCells(const IfoImage& image, bool isVmg, MenuLayout* layout, IfoProblem* problem) {
    std::uint32_t sector = image.Be32(isVmg ? kVmgMenuPgciUt : kVtsMenuPgciUt);
    if (sector == 0) return true;
    std::vector<PgcPlace> pgcs;
    if (!LocateMenuPgcs(image, sector, &pgcs, problem)) return false;
    for (const PgcPlace& p : pgcs) {
        for (int k = 0; k < p.cells; ++k) {
            // The playback and position tables run in parallel: entry k of both describes the same
            // cell, so one index serves the two.
            std::size_t pbi = p.playback + kCpbiSize * static_cast<std::size_t>(k);
            std::size_t posi = p.position + kCposiSize * static_cast<std::size_t>(k);
            MenuPgcCell c;
            c.lu = p.lu;
            c.pgc = p.pgc;
            // Counted from 0 by place in the PGC, unlike cellId, which is read from the file.
            c.cell = k;
            c.vobId = image.Be16(posi + kCposiVobId);
            c.cellId = image.U8(posi + kCposiCellId);
            c.first = image.Be32(pbi + kCpbiFirstVobuStart);
            c.lastVobu = image.Be32(pbi + kCpbiLastVobuStart);
            c.last = image.Be32(pbi + kCpbiLastVobuEnd);
            layout->pgcCells.push_back(c);
        }
    }
    return true;
}

bool ReadCellAddresses(const IfoImage& image, MenuLayout* layout, IfoProblem* problem) {
    std::uint32_t sector = image.Be32(kIfoMenuCellAdt);
    if (sector == 0) return true;
    // Set before the entries are read, so that a table without entries can be told from an absent
    // one, as both leave cellAddresses empty.
    layout->hasCellAddresses = true;
    std::size_t table = 0;
    std::uint32_t last = 0;
    if (!LocateCellAdt(image, sector, &table, &last, problem)) return false;
    int entries = CellAdtEntries(last);
    for (int k = 0; k < entries; ++k) {
        std::size_t at = table + kCadtHeader + kCadtEntrySize * static_cast<std::size_t>(k);
        CellAddressEntry e;
        e.vobId = image.Be16(at + kCadtVobId);
        e.cellId = image.U8(at + kCadtCellId);
        e.start = image.Be32(at + kCadtStartSector);
        e.end = image.Be32(at + kCadtEndSector);
        layout->cellAddresses.push_back(e);
    }
    return true;
}

bool ReadVobuMap(const IfoImage& image, MenuLayout* layout, IfoProblem* problem) {
    std::uint32_t sector = image.Be32(kIfoMenuVobuAdmap);
    if (sector == 0) return true;
    layout->hasVobuMap = true;
    std::size_t map = 0;
    std::uint32_t last = 0;
    if (!LocateVobuMap(image, sector, &map, &last, problem)) return false;
    int entries = MapEntries(last);
    // A negative count cast to size_t would become a huge number and make reserve throw; as 0 it
    // reserves nothing, and the loop below does not run.
    layout->vobuStarts.reserve(static_cast<std::size_t>(entries > 0 ? entries : 0));
    for (int k = 0; k < entries; ++k)
        layout->vobuStarts.push_back(
            image.Be32(map + kAdmapHeader + kAdmapEntrySize * static_cast<std::size_t>(k)));
    return true;
}

}  // namespace

// Clearing the layout first lets one object serve several images. The chain stops at the first
// reader that fails, so after false the layout may hold the entries of earlier tables and is not
// to be used as a whole.
bool ReadMenuLayout(const IfoImage& image, bool isVmg, MenuLayout* layout, IfoProblem* problem) {
    *layout = MenuLayout();
    return ReadPgcCells(image, isVmg, layout, problem) &&
           ReadCellAddresses(image, layout, problem) && ReadVobuMap(image, layout, problem);
}
