// The patches that bring a family's IFO in line with its rewritten menu VOB,
// on an image in memory, and the titleset start sectors of the video manager.
//
// Each patch takes what it reads as parameters: the cell tables of the new VOB,
// the job's options, the video standard and the new sizes in sectors, which the
// caller measures; none of them reads or writes a file. Each answers
// Status::kOk, or Status::kFailed after its message, for an IFO it cannot patch
// safely: a damaged table, a VOBU map that cannot grow, or any read or write
// that ran past the end of the image (IfoImage::Overran). An image whose patch
// failed is not to be written.
#pragma once

#include <cstdint>
#include <span>

#include "format/video_standard.h"
#include "menu_tables.h"
#include "shrink_options.h"
#include "status.h"

class IfoImage;

// How the tables after the menu VOBU map move once the map has its new span:
// those from sector `moveFrom` on move down by `shift` sectors (up when the
// shift is negative).
struct MapShift {
    int moveFrom = 0;
    int shift = 0;
};

// The sizes, in sectors, that the header of a family's IFO follows.
struct FamilySizes {
    bool isVmg = false;
    std::int64_t menuSectors = 0;   // the new menu VOB
    std::int64_t titleSectors = 0;  // a titleset's title VOBs, every part
};

// The menu PGCs: new cell sectors, still and playing times, skipped buttonless
// clips, PGC times and audio tables.
Status PatchMenuPgcs(IfoImage& image, const MenuCellTables& tables, bool isVmg,
                     const ShrinkOptions& options, TvStandard standard);
// The menu cell address table: the new sectors of every cell.
Status PatchCellAdt(IfoImage& image, const MenuCellTables& tables);
// The menu VOBU map: the new VOBUs, growing into the image's spare sectors
// where needed. The move it asks of the tables after it.
Result<MapShift> PatchVobuAdmap(IfoImage& image, const MenuCellTables& tables);
// The move of the tables after the map, the pointers that follow them, the
// IFO's length and the header's sector fields.
Status PatchIfoSizes(IfoImage& image, const MapShift& move, const FamilySizes& sizes);
// The four patches above in the order they build on each other.
Status PatchIfo(IfoImage& image, const MenuCellTables& tables, const FamilySizes& sizes,
                const ShrinkOptions& options, TvStandard standard);

// The highest titleset number a DVD can have.
constexpr int kMaxTitlesets = 99;
// The start sectors of the titles in the TT_SRPT of a video manager `image`:
// each title's start on `original` (the video manager as authored), moved by
// the growth of everything before its titleset on the disc. `growth[n]` is what
// the files of family n (0: the video manager) gain in sectors, for n up to
// kMaxTitlesets; a missing entry counts as no growth.
Status PatchTitleStarts(IfoImage& image, const IfoImage& original,
                        std::span<const std::int64_t> growth);
