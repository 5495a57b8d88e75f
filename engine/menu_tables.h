// What the rewrite of one menu VOB records for the IFO patches: one record per
// written cell, in writing order, and the start sector of every VOBU written.
#pragma once

#include <cstdint>
#include <vector>

struct CellPlaybackPatch {
    std::uint8_t stillFlag = 0;  // 255: a still without its audio that has buttons
    std::int32_t fixedTime = 0;  // 1: a still without its audio
    std::uint32_t firstSector = 0;
    std::uint32_t lastVobuStart = 0;
    std::uint32_t lastSector = 0;
};

struct CellKey {
    std::uint16_t vobId = 0;
    std::uint8_t cellId = 0;
};

struct CellAddress {
    std::uint16_t vobId = 0;
    std::uint8_t cellId = 0;
    std::uint32_t startSector = 0;
    std::uint32_t endSector = 0;
};

struct CellInfo {
    std::int32_t skippable = 0;
    std::int32_t referenced = 0;
    std::int32_t duration = 0;  // 90 kHz ticks
    std::int32_t audioStreams = 0;
    std::int32_t nextLinkButton = 0;
};

// The four cell tables run in parallel: entry k of each describes the k-th
// written cell. Cleared (keeping their storage) for every menu VOB.
struct MenuCellTables {
    std::vector<CellPlaybackPatch> playback;
    std::vector<CellKey> keys;
    std::vector<CellAddress> addresses;
    std::vector<CellInfo> info;
    std::vector<std::uint32_t> vobus;

    int Cells() const { return static_cast<int>(keys.size()); }
    int Vobus() const { return static_cast<int>(vobus.size()); }
    void Clear() {
        playback.clear();
        keys.clear();
        addresses.clear();
        info.clear();
        vobus.clear();
    }
};
