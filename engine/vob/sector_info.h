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
    std::int32_t m_nVideoClass = 0;   // kVideo..., 0 = not classed
    std::int32_t m_nIFramePart = 0;   // kIFrame..., 0 = not part of an I-frame
    bool m_bNoRoom = false;           // last pack: no room for a sequence end code
    std::int16_t m_nIFramePacks = 0;  // first pack: video packs of this I-frame
    std::uint32_t m_dwScrLow = 0;     // pack header bytes 6..9, raw
    std::uint16_t m_wScrHigh = 0;     // pack header bytes 4..5, raw
    std::uint8_t m_byMark = 0;        // nav: BTN_NS; subpicture: kUnitStarts when a unit starts
};

// SectorInfo::m_nVideoClass: a pack of an I-frame, other video, and a pack
// that repeats the still picture in a later VOBU of a cell that keeps its
// audio (made by the writer).
constexpr std::int32_t kVideoIFrame = 1;
constexpr std::int32_t kVideoOther = 2;
constexpr std::int32_t kVideoRepeat = 3;
// SectorInfo::m_nIFramePart: first, inner and last pack of an I-frame.
constexpr std::int32_t kIFrameFirst = 1;
constexpr std::int32_t kIFrameInner = 2;
constexpr std::int32_t kIFrameLast = 3;
// SectorInfo::m_byMark of a subpicture pack whose PES header starts a unit.
constexpr std::uint8_t kUnitStarts = 1;
// The start code prefix 00 00 01 ends with this byte, which a search for
// start codes looks for first.
constexpr std::uint8_t kStartCodeLastByte = 0x01;
