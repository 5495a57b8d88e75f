// The per-VOB pipeline: rewriting one menu VOB cell by cell and recording every
// written cell and VOBU for the IFO update.
#include <algorithm>
#include <cstring>

#include "menu_processor.h"
#include "vob/cell.h"

namespace {

template <typename T>
void Grow(std::unique_ptr<T[]>* table, int count, int newCapacity) {
    std::unique_ptr<T[]> grown(new T[static_cast<std::size_t>(newCapacity)]());
    std::copy(table->get(), table->get() + count, grown.get());
    *table = std::move(grown);
}

}  // namespace

void CMenuProcessor::AllocateTables() {
    m_pCellPlayback.reset(new CellPlaybackPatch[kTableGrowth]());
    m_pCellKeys.reset(new CellKey[kTableGrowth]());
    m_pCellAddr.reset(new CellAddress[kTableGrowth]());
    m_pCellInfo.reset(new CellInfo[kTableGrowth]());
    m_pVobuAddr.reset(new std::uint32_t[kTableGrowth]());
    m_nCellCapacity = kTableGrowth;
    m_nVobuCapacity = kTableGrowth;
    m_nCells = 0;
    m_nVobus = 0;
}

void CMenuProcessor::GrowCellTables() {
    int capacity = m_nCellCapacity + kTableGrowth;
    Grow(&m_pCellPlayback, m_nCells, capacity);
    Grow(&m_pCellKeys, m_nCells, capacity);
    Grow(&m_pCellAddr, m_nCells, capacity);
    Grow(&m_pCellInfo, m_nCells, capacity);
    m_nCellCapacity = capacity;
}

void CMenuProcessor::GrowVobuList() {
    int capacity = m_nVobuCapacity + kTableGrowth;
    Grow(&m_pVobuAddr, m_nVobus, capacity);
    m_nVobuCapacity = capacity;
}

void CMenuProcessor::ResetVobState() {
    m_pInCell.reset();
    m_pOutCell.reset();
    AllocateTables();
    m_bAbort = 0;
}

int CMenuProcessor::AddCell(const CCell& cell) {
    if (m_nCells == m_nCellCapacity) GrowCellTables();
    for (int k = 0; k < m_nCells; ++k) {
        if (m_pCellKeys[k].vobId == cell.m_wVobId && m_pCellKeys[k].cellId == cell.m_byCellId) {
            LogPair(
                ErrorSink,
                "FATAL PROBLEM: the VOB file appears to have interleaved VOBUs. Can't process "
                "such files\n",
                "IMPOSSIBLE DE CONTINUER: Le fichier VOB semble avoir des VOBUs entrelacées.\n");
            return -1;
        }
    }
    int n = m_nCells;
    std::uint32_t first = static_cast<std::uint32_t>(cell.m_nFirstSector);
    CellPlaybackPatch& playback = m_pCellPlayback[n];
    playback = CellPlaybackPatch{};
    playback.firstSector = first;
    playback.lastVobuStart = first + static_cast<std::uint32_t>(cell.LastVobu());
    playback.lastSector = first + static_cast<std::uint32_t>(cell.m_nSectorCount) - 1;
    if (!cell.m_bAudioKept) {
        playback.stillFlag = cell.m_bHasButtons ? 255 : 0;
        playback.fixedTime = 1;
    }
    m_pCellKeys[n] = CellKey{cell.m_wVobId, cell.m_byCellId};
    m_pCellAddr[n] =
        CellAddress{cell.m_wVobId, cell.m_byCellId, playback.firstSector, playback.lastSector};
    CellInfo& info = m_pCellInfo[n];
    info = CellInfo{};
    info.skippable = cell.m_bHasButtons ? 0 : 1;
    info.duration = cell.m_nEndPtm - cell.m_nStartPtm;
    info.audioStreams = cell.m_nAudioStreams;
    info.nextLinkButton = cell.m_bNextLinkButton;
    ++m_nCells;
    for (int i = 0; i < cell.m_nSectorCount; ++i) {
        if (cell.Entry(i).m_nKind != kKindNav) continue;
        if (m_nVobus == m_nVobuCapacity) GrowVobuList();
        m_pVobuAddr[m_nVobus++] = first + static_cast<std::uint32_t>(i);
    }
    return 0;
}

int CMenuProcessor::RewriteVob(const char* /*inPath*/, const char* /*outPath*/, int /*nKeepAudio*/,
                               int /*nFrameSelect*/) {
    return 0;  // the cell-by-cell rewrite comes with the menu VOB rewriting
}
