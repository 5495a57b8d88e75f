// The record the cell reader keeps for each sector of a cell.
#pragma once

#include <cstdint>

#include "format/sector.h"

// What the reader keeps per sector of a cell; an output cell's entries keep
// their input sector numbers.
struct SectorInfo {
    std::int32_t m_nSector = 0;
    std::int32_t m_nKind = kKindOther;
    std::uint8_t m_bySubstream = 0;   // audio or subpicture stream, as Classify gives it
    std::int32_t m_nVideoClass = 0;   // 1 = I-frame pack, 2 = other video, 0 = not classed,
                                      // 3 = repeat of the still, made by the writer
    std::int32_t m_nIFramePart = 0;   // 1 = first, 2 = inner, 3 = last pack of an I-frame
    bool m_bNoRoom = false;           // last pack: no room for a sequence end code
    std::int16_t m_nIFramePacks = 0;  // first pack: video packs of this I-frame
    std::uint32_t m_dwScrLow = 0;     // pack header bytes 6..9, raw
    std::uint16_t m_wScrHigh = 0;     // pack header bytes 4..5, raw
    std::uint8_t m_byMark = 0;        // nav: BTN_NS; subpicture: 1 when a unit starts
};

// SectorInfo::m_nVideoClass of a pack that repeats the still picture in a
// later VOBU of a cell that keeps its audio.
constexpr std::int32_t kVideoRepeat = 3;
