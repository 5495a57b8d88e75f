// One cell of a menu VOB: the sector table the reader fills, the facts the
// reader learns about the cell's navigation, buttons and streams, the options
// that steer how it is rebuilt, and the operations that turn an animated cell
// into a still one and write it.
//
// An input cell describes the sectors as read from the original VOB; an output
// cell lists the sectors to write, in output order, each keeping its input
// sector number.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "format/video_standard.h"
#include "frame_select_hook.h"
#include "repeat_picture.h"
#include "sector_info.h"
#include "shrink_options.h"
#include "status.h"
#include "vob_io.h"

constexpr int kDefaultCellCapacity = 0x80000;
constexpr int kMaxAudioStreams = 8;
constexpr int kSubpictureStreams = 32;
// Private stream 1 substreams of subpictures: 0x20 .. 0x3F.
constexpr std::uint8_t kSubpictureFirst = 0x20;
// CellFacts::nextCellSector of a cell that the end of the file ends.
constexpr int kNoNextCell = -1;
// CellFacts index fields (first/last button VOBU) and sector fields that are
// not known.
constexpr int kNoEntry = -1;

// What the reader learns about a cell from the VOB. A cell starts from a fresh
// value: nothing of the previous cell is carried over.
struct CellFacts {
    int firstSector = 0;
    // The sector of the next cell's first nav pack, or kNoNextCell.
    int nextCellSector = kNoNextCell;
    std::uint16_t vobId = 0;
    std::uint8_t cellId = 0;
    int startPtm = 0;
    int endPtm = 0;
    int vobuCount = 0;
    int audioStreams = 0;
    int audioStreamIds[kMaxAudioStreams] = {};
    // Private stream 1 substreams of the cell that are neither audio the still
    // cell keeps nor subpicture (DTS, SDDS, unknown ones), as the reader met them.
    int otherPrivateStreams = 0;
    std::uint8_t otherPrivateIds[kMaxAudioStreams] = {};
    bool hasButtons = false;
    // Entries of the nav packs with the first and the latest new buttons.
    int firstButtonVobu = kNoEntry;
    int lastButtonVobu = kNoEntry;
    std::uint16_t maxButtonWidth = 0;
    std::uint16_t maxButtonHeight = 0;
    int allButtonsNop = 0;
    int forcedButton = 0;
    int nextLinkButton = 0;
    // Subpicture units started, per stream.
    int spuCount[kSubpictureStreams] = {};
};

// How a cell is turned into a still one: the job's options as the cell needs
// them.
struct CellOptions {
    int minButtonSize = kDefaultMinButtonSize;
    bool previewAllCells = false;
    bool fixSubpictures = true;
    // A still cell left without buttons is held for a second rather than
    // played through at once.
    bool oneSecondStill = false;
    bool keepAudio = false;
    int frameSelect = kDefaultFrameSelect;
    // The job's abort request, polled while a cell is read or written: a long
    // cell does not keep an aborted job waiting. Null: never aborted.
    const std::atomic<std::int32_t>* abort = nullptr;
};

// What BuildStillCell made of a cell.
enum class [[nodiscard]] StillOutcome{
    kBuilt,
    kNoFrame,       // no still frame could be chosen
    kKeepAnimated,  // the cell stays as it is
};

class CCell {
public:
    // Capacity = the file's size in whole sectors; with no file,
    // kDefaultCellCapacity.
    explicit CCell(std::FILE* file);
    // The given capacity; 0 or less gives kDefaultCellCapacity.
    explicit CCell(int capacity);
    CCell(const CCell&) = delete;
    CCell& operator=(const CCell&) = delete;

    // --- table -----------------------------------------------------------
    // Empties the table and the facts; a capacity above 0 becomes the new
    // limit of the table, whose storage is kept when it is large enough.
    void Reset(int capacity = 0);
    Status Insert(const SectorInfo& info, int index);
    Status Append(const SectorInfo& info) { return Insert(info, m_nSectorCount); }
    // Notes an audio stream of the cell (at most kMaxAudioStreams).
    void AddAudioStream(std::uint8_t id);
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
    // Reads the cell that starts at the reader's position. kEnd: the file has
    // no sector left; kAborted: the abort request came.
    Status ReadCell(VobReader& in, std::atomic<int>* sectorsDone);
    // The cell after this one; kEnd when this one ended the file.
    Status ReadNextCell(VobReader& in, std::atomic<int>* sectorsDone);
    // Picture coding type of the first picture header in the pack (0 if none);
    // with the standard still unknown, reads it from a sequence header.
    static int ScanPicture(ByteSpan sector, TvStandard* standard);
    static int FindIFrameEndOffset(ByteSpan sector);
    void AnalyseButtons(ByteSpan navPack);

    // --- analysis (output cell) ------------------------------------------
    // Uses options.keepAudio and options.frameSelect, besides the button rules.
    StillOutcome BuildStillCell(const CCell& in);

    // --- writing -----------------------------------------------------------
    // Writes the cell at the writer's position: rebuilt, as a still cell whose
    // every sector is finished in memory before it is written; otherwise as
    // the input's sectors, copied.
    Status WriteCell(VobReader& in, VobWriter& out, bool rebuilt, TvStandard standard);
    static void CloseGop(MutableByteSpan videoPack);
    static void PutSequenceEnd(MutableByteSpan videoPack);
    // Ends the still's picture data in its last pack without a sequence end
    // code: the repeats that follow it close the sequence.
    static void PutPictureEnd(MutableByteSpan videoPack);
    // Fixes the stop commands of the first unit of every subpicture stream, in
    // the packs of the output entries that `packs` gives.
    void FixSubPicStops(const SectorLookup& packs);
    // The same on a cell already written to `out` at facts.firstSector: its
    // subpicture packs are read, fixed and written back. False (after its
    // message) when a write failed.
    bool FixSubPicStops(std::FILE* out);

    bool AbortRequested(int sectorIndex) const {
        constexpr int kAbortPollSectors = 256;  // half a megabyte
        return options.abort != nullptr && sectorIndex % kAbortPollSectors == 0 &&
               options.abort->load(std::memory_order_relaxed) != 0;
    }

    // --- fields --------------------------------------------------------------
    CellFacts facts;
    CellOptions options;
    // Output cell: the input sector whose highlight information every nav pack
    // takes, or kNoEntry.
    int m_nHighlightSector = kNoEntry;
    // Output cell: the audio is kept (the cell is not a still without audio).
    bool m_bAudioKept = false;
    bool m_bRebuilt = false;
    int m_nSectorCount = 0;
    int m_nCapacity = 0;
    // Working storage of WriteCell, kept from cell to cell.
    struct WriteBuffers {
        std::vector<std::uint8_t> run;
        std::vector<std::uint8_t> held;
    } buffers;

private:
    struct FreeDeleter {
        void operator()(SectorInfo* p) const { std::free(p); }
    };
    void Allocate(int capacity);
    void KeepPack(VobReader& in, const SectorInfo& e, ByteSpan buf) const;
    int allocated_ = 0;

public:
    // Allocated zeroed and untouched until used, so a whole-file capacity costs
    // memory only for the sectors of the largest cell.
    std::unique_ptr<SectorInfo, FreeDeleter> m_pSectors;
};
