// The menu cell address table (C_ADT) and VOBU address map (VOBU_ADMAP) of an
// IFO, and the sector span of a VOBU map.
#pragma once

#include <cstddef>
#include <cstdint>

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
