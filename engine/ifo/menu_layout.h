// The menu tables of an IFO as values: the cells its menu PGCs play, its menu
// cell address table and its menu VOBU map, read (not patched) for a check of
// the DVD against its menu VOB.
#pragma once

#include <cstdint>
#include <vector>

class IfoImage;
struct IfoProblem;

// One entry of the menu C_ADT.
struct CellAddressEntry {
    std::uint16_t vobId = 0;
    std::uint8_t cellId = 0;
    std::uint32_t start = 0;  // first sector, from the start of the menu VOB
    std::uint32_t end = 0;    // last sector
};

// One cell of a menu PGC: its C_POSI and the sectors of its C_PBI.
struct MenuPgcCell {
    int lu = 0;  // 0-based, as the PGC tables count
    int pgc = 0;
    int cell = 0;
    std::uint16_t vobId = 0;
    std::uint8_t cellId = 0;
    std::uint32_t first = 0;     // first VOBU start
    std::uint32_t lastVobu = 0;  // last VOBU start
    std::uint32_t last = 0;      // last VOBU end
};

struct MenuLayout {
    std::vector<MenuPgcCell> pgcCells;
    std::vector<CellAddressEntry> cellAddresses;
    std::vector<std::uint32_t> vobuStarts;  // as the map lists them
    bool hasCellAddresses = false;          // the header points to a C_ADT
    bool hasVobuMap = false;
};

// The menu tables of a sound IFO (CheckIfoImage accepted it). False, with the
// damage named in *problem, when a table lies outside the file.
bool ReadMenuLayout(const IfoImage& image, bool isVmg, MenuLayout* layout, IfoProblem* problem);
