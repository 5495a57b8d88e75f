// The I-frames of one menu VOB, found by demultiplexing its video packs: where
// each I picture's header lies, the sequence header that precedes it, and the
// nav pack of its VOBU, with the highlight rectangles of that nav pack. Plain
// C++; a preview decodes from here without scanning the file again.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Where a start code begins in the video elementary stream: the video pack
// (index into the pack list) and the byte offset in that pack's payload.
struct EsPosition {
    int pack = -1;
    int offset = 0;
};

struct IndexedIFrame {
    int sector = 0;       // the pack in which the I picture's start code begins
    EsPosition picture;   // its picture start code
    EsPosition sequence;  // the latest sequence header before it
    int navSector = -1;   // the latest nav pack at or before `sector`
    // The cell of that nav pack (VOBU_VOB_IDN, VOBU_C_IDN); 0 / 0 without one.
    std::uint16_t vobId = 0;
    std::uint8_t cellId = 0;
};

// A video pack: its sector and the bounds of its PES payload in the sector.
struct VideoPack {
    int sector = 0;
    std::uint16_t begin = 0;
    std::uint16_t end = 0;
};

struct HighlightButton {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive, in the subpicture's pixels
};

// Display aspect ratio codes of the MPEG-2 sequence header.
constexpr int kAspectSquare = 1;
constexpr int kAspect4x3 = 2;
constexpr int kAspect16x9 = 3;
constexpr int kAspect221x1 = 4;

class VobIndex {
public:
    VobIndex() = default;
    ~VobIndex();
    VobIndex(const VobIndex&) = delete;
    VobIndex& operator=(const VobIndex&) = delete;

    // Opens the file read-only and indexes it. False when it cannot be opened;
    // a file that is not a program stream opens with no I-frames. With
    // `followNumbered`, the next-numbered files of a title (VTS_01_1.VOB,
    // VTS_01_2.VOB, ...) that exist are appended; menu VOBs (_0) never are.
    // Indexing stops, with what it has found, once `stop` is set.
    bool Open(const std::string& path, bool followNumbered = false,
              const std::atomic<bool>* stop = nullptr);
    void Close();

    int SectorCount() const { return m_nSectors; }
    int IFrameCount() const { return static_cast<int>(m_frames.size()); }
    const IndexedIFrame& IFrame(int k) const { return m_frames[static_cast<std::size_t>(k)]; }
    // The first I-frame whose sector is `sector` or later, or -1.
    int FindAtOrAfter(int sector) const;

    // Up to `limit` bytes of the video elementary stream from `from` on.
    std::vector<std::uint8_t> ReadEs(EsPosition from, std::size_t limit) const;
    // The payload of video pack `pack` from `offset` on; empty when unreadable.
    std::vector<std::uint8_t> PackPayload(int pack, int offset) const;
    int VideoPackCount() const { return static_cast<int>(m_packs.size()); }

    // The button rectangles of the highlight information that applies at
    // `navSector` (at most 36); a nav pack that says "same as before" takes
    // the last one that defined them.
    std::vector<HighlightButton> ButtonsAt(int navSector) const;

private:
    void Index(const std::atomic<bool>* stop);
    bool ReadSector(int sector, std::uint8_t* buf) const;

    struct Part {
        std::FILE* file = nullptr;
        int firstSector = 0;
        int sectors = 0;
    };
    std::vector<Part> m_files;
    int m_nSectors = 0;
    std::vector<VideoPack> m_packs;
    std::vector<IndexedIFrame> m_frames;
    std::vector<int> m_navSectors;
};

// The first I-frame of each cell (each VOB ID / cell ID pair of the nav
// packs, taken once) in file order, as indexes into `index`: in a shrunk
// menu, the still picture of each cell.
std::vector<int> FirstIFrameOfEachCell(const VobIndex& index);

// The next file of a numbered series ("VTS_01_1.VOB" -> "VTS_01_2.VOB"), or
// empty when the number after the name's last underscore does not start with
// 1..9 or has no successor of the same width.
std::string NextNumberedFile(const std::string& path);

// The buttons of one nav pack's highlight information. `status` receives
// HLI_SS (0 none, 1 new, 2 and 3 as the previous VOBU); only new highlight
// information gives buttons.
std::vector<HighlightButton> ParseHighlightButtons(const std::uint8_t* navPack, std::size_t size,
                                                   int* status);
