// What a menu VOB holds, read once from start to end without changing
// anything: every nav pack with the addresses it gives, and every cell as the
// nav packs mark it (a run of sectors from a nav pack whose VOB and cell IDs
// differ from those before it), with what its video and subpictures show.
// It is the VOB side of a check of a DVD against its IFO tables.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "format/bytes.h"
#include "status.h"

struct NavPackFacts {
    std::int64_t sector = 0;  // where it lies in the file
    std::uint16_t vobId = 0;
    std::uint8_t cellId = 0;
    std::uint32_t pciLbn = 0;  // NV_PCK_LBN of the PCI
    std::uint32_t dsiLbn = 0;  // NV_PCK_LBN of the DSI
    std::uint32_t vobuEa = 0;  // VOBU_EA: the VOBU's last sector, from the nav pack
    std::uint32_t fwdiNext = 0;
    std::uint8_t buttons = 0;  // BTN_NS
};

struct CensusCell {
    std::uint16_t vobId = 0;
    std::uint8_t cellId = 0;
    std::int64_t first = 0;  // its first nav pack
    std::int64_t last = 0;   // the sector before the next cell, or the file's last
    int firstNav = 0;        // index into MenuCensus::navs
    int navCount = 0;
    // Pictures by coding type (1 I, 2 P, 3 B; 0 holds the other values).
    int pictures[4] = {};
    // A sequence end code follows the cell's last picture.
    bool endedBySequenceEnd = false;
    // A subpicture unit in it stops its display after a delay.
    bool timedSubpictureStop = false;

    // One I picture and nothing that moves (the P pictures of a still that
    // repeats its picture show it again).
    bool IsStill() const { return pictures[1] == 1 && pictures[3] == 0; }
};

struct MenuCensus {
    std::int64_t sectors = 0;         // whole sectors in the file
    std::int64_t leadingSectors = 0;  // before the first nav pack
    std::vector<NavPackFacts> navs;
    std::vector<CensusCell> cells;
    // Packs whose PES packet runs past the pack, or whose PES header runs
    // into its data (the bytes after its fields are no stuffing): the first
    // few, and how many in all.
    std::vector<std::int64_t> badPackets;
    int badPacketCount = 0;
};

// Reads the VOB of `file` from its start. kFailed, after the message, when a
// sector cannot be read.
Status CensusMenuVob(std::FILE* file, MenuCensus* census);

// Whether a subpicture unit (its SPDSZ bytes, from its size field on) has a
// display control sequence that stops the display after a delay. A unit whose
// tables lie outside its bytes has none that can be told.
bool HasTimedStop(ByteSpan unit);
