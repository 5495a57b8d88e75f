// The menu cell address table (C_ADT) and VOBU address map (VOBU_ADMAP) of an
// IFO, and the sector span of a VOBU map.
#pragma once

#include <cstddef>
#include <cstdint>

class IfoImage;
struct IfoProblem;

// Cell address table.
constexpr std::size_t kCadtCount = 0;     // 16 bits: number of entries
constexpr std::size_t kCadtLastByte = 4;  // 32 bits: address of the table's last byte
constexpr std::size_t kCadtHeader = 8;
constexpr std::size_t kCadtEntrySize = 12;
constexpr std::size_t kCadtVobId = 0;        // 16 bits
constexpr std::size_t kCadtCellId = 2;       // 8 bits
constexpr std::size_t kCadtStartSector = 4;  // 32 bits
constexpr std::size_t kCadtEndSector = 8;    // 32 bits
// VOBU address map.
constexpr std::size_t kAdmapLastByte = 0;  // 32 bits
constexpr std::size_t kAdmapHeader = 4;
constexpr std::size_t kAdmapEntrySize = 4;
// How many sectors a VOBU map may grow into the spare sectors of the image.
constexpr int kAdmapMaxGrowth = 40;

// The number of sectors a VOBU map of `entries` entries occupies.
int MapSectors(std::int64_t entries);

// The menu cell address table at `sector` (not 0): its byte position and its
// last byte (counted from its start), the whole table inside the file. False
// with the damage named in *problem otherwise.
bool LocateCellAdt(const IfoImage& image, std::uint32_t sector, std::size_t* table,
                   std::uint32_t* last, IfoProblem* problem);
// The number of whole entries a cell address table ending at `last` holds.
int CellAdtEntries(std::uint32_t last);

// The menu VOBU map at `sector` (not 0), the same way.
bool LocateVobuMap(const IfoImage& image, std::uint32_t sector, std::size_t* map,
                   std::uint32_t* last, IfoProblem* problem);
// The number of whole entries a VOBU map ending at `last` holds.
int MapEntries(std::uint32_t last);
