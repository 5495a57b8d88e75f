// One cell of a menu VOB: the sector table the reader fills, the facts about
// the cell's navigation, buttons and streams, and the operations that turn an
// animated cell into a still one and write it.
//
// An input cell describes the sectors as read from the original VOB; an output
// cell lists the sectors to write, in output order, each keeping its input
// sector number.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "frame_select_hook.h"
#include "repeat_picture.h"
#include "sector_info.h"

// Process-wide: 0 = not yet known, 1 = PAL, 2 = NTSC. Set from the first MPEG-2
// sequence header the reader meets; the Process job clears it at its start.
extern std::atomic<int> VideoStandard;
constexpr int kStandardUnknown = 0;
constexpr int kStandardPal = 1;
constexpr int kStandardNtsc = 2;

constexpr int kDefaultCellCapacity = 0x80000;
constexpr int kMaxAudioStreams = 8;
constexpr int kSubpictureStreams = 32;

// BuildStillCell results.
constexpr int kStillBuilt = 0;
constexpr int kStillNoFrame = -1;
constexpr int kStillKeepAnimated = -2;

class CCell {
public:
    // Capacity = the file's size in whole sectors (file wound back to its start);
    // with no file, kDefaultCellCapacity.
    explicit CCell(std::FILE* file);
    // The given capacity; 0 or less gives kDefaultCellCapacity.
    explicit CCell(int capacity);
    CCell(const CCell&) = delete;
    CCell& operator=(const CCell&) = delete;

    // --- table -----------------------------------------------------------
    void Reset();
    int Insert(const SectorInfo& info, int index);
    int Append(const SectorInfo& info) { return Insert(info, m_nSectorCount); }
    const SectorInfo& Entry(int i) const { return m_pSectors.get()[i]; }
    SectorInfo& Entry(int i) { return m_pSectors.get()[i]; }

    int NextVobu(int i) const;
    int PrevVobu(int i) const;
    int NextAudioInVobu(int i) const;
    int FirstSubpicture(int id) const;
    int NextSubpicture(int i, int id) const;
    int CountIFrames(int start, int end) const;
    int FindIFrame(int n, int start) const;
    int LargestIFrame(int start) const;
    int SmallestIFrame(int start) const;
    int IFrameEnd(int i) const;
    // Index of the last Nav entry, or -1.
    int LastVobu() const;

    // --- reading (input cell) --------------------------------------------
    int ReadCell(std::FILE* in, std::atomic<int>* sectorsDone);
    int ReadNextCell(std::FILE* in, std::atomic<int>* sectorsDone);
    // Picture coding type of the first picture header in the pack (0 if none);
    // sets VideoStandard from a sequence header when it is still unknown.
    int ScanPicture(ByteSpan sector);
    static int FindIFrameEndOffset(ByteSpan sector);
    void AnalyseButtons(ByteSpan navPack);

    // --- analysis (output cell) ------------------------------------------
    int BuildStillCell(const CCell& in, int frameSelect, bool keepAudio);

    // --- writing -----------------------------------------------------------
    int WriteCell(std::FILE* in, std::FILE* out, int rebuilt);
    int ReadEntry(std::FILE* in, int index);
    int CopySector(std::FILE* out, int index);
    int WriteRebuiltSector(std::FILE* out, int index);
    int FinishCell(std::FILE* in, std::FILE* out);
    static void CloseGop(MutableByteSpan videoPack);
    static void PutSequenceEnd(MutableByteSpan videoPack);
    // Ends the still's picture data in its last pack without a sequence end
    // code: the repeats that follow it close the sequence.
    static void PutPictureEnd(MutableByteSpan videoPack);
    void WriteRepeatPack(int index);
    // True while a cell being written repeats its still in its later VOBUs.
    bool RepeatsStill() const { return m_nRepeats > 0 && m_StillFormat.known; }
    void FixSubPicStops(std::FILE* out);

    // --- fields --------------------------------------------------------------
    int m_nFirstSector = 0;
    int m_nNextCellSector = 0;
    std::uint16_t m_wVobId = 0;
    std::uint8_t m_byCellId = 0;
    int m_nStartPtm = 0;
    int m_nEndPtm = 0;
    int m_nVobuCount = 0;
    int m_nFirstVobuPtm = 0;
    int m_nHighlightSector = -1;
    int m_nAudioStreams = 0;
    int m_AudioStreamIds[kMaxAudioStreams] = {};
    // Private stream 1 substreams of the cell that are neither audio the still
    // cell keeps nor subpicture (DTS, SDDS, unknown ones), as the reader met them.
    int m_nOtherPrivateStreams = 0;
    std::uint8_t m_OtherPrivateIds[kMaxAudioStreams] = {};
    bool m_bAudioKept = false;
    bool m_bHasButtons = false;
    bool m_bRebuilt = false;
    bool m_bFixSubPic = true;
    int m_nMinButtonSize = 5;
    int m_nPreviewAllCells = 0;
    // A still cell left without buttons is held for a second (the one-second
    // still option) rather than played through at once.
    bool m_bOneSecondStill = false;
    // Writing a rebuilt cell: the repeat packs it holds and has written, and
    // the still's format that they share.
    int m_nRepeats = 0;
    int m_nRepeatsWritten = 0;
    StillPictureFormat m_StillFormat;
    // The job's abort request, polled while a cell is read or written: a long
    // cell does not keep an aborted job waiting. Null: never aborted.
    const std::atomic<std::int32_t>* m_pAbort = nullptr;
    bool AbortRequested(int sectorIndex) const {
        constexpr int kAbortPollSectors = 256;  // half a megabyte
        return m_pAbort != nullptr && sectorIndex % kAbortPollSectors == 0 &&
               m_pAbort->load(std::memory_order_relaxed) != 0;
    }
    int m_nSectorCount = 0;
    int m_nCapacity = 0;
    int m_nFirstButtonVobu = -1;
    int m_nLastButtonVobu = -1;
    std::uint16_t m_wMaxButtonWidth = 0;
    std::uint16_t m_wMaxButtonHeight = 0;
    int m_bAllButtonsNop = 0;
    int m_bForcedButton = 0;
    int m_bNextLinkButton = 0;

private:
    struct FreeDeleter {
        void operator()(SectorInfo* p) const { std::free(p); }
    };
    void Allocate(int capacity);
    void AddAudioStream(std::uint8_t id);

public:
    // Allocated zeroed and untouched until used, so a whole-file capacity costs
    // memory only for the sectors of the largest cell.
    std::unique_ptr<SectorInfo, FreeDeleter> m_pSectors;
    std::uint8_t m_Buffer[kSectorSize] = {};
    int m_SpuCount[kSubpictureStreams] = {};
};
