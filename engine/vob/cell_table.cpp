// CCell construction and the sector table with its queries.
#include <sys/stat.h>
#include <climits>
#include <cstring>

#include "cell.h"

// Keeps a cell's sector records in one zero-filled heap table and answers questions about it by
// walking the entries in order. ReadCell writes records in place through Entry and raises the
// count itself, while Insert shifts records and updates the facts as it goes. The searches look
// only below m_nSectorCount and give an index or -1, so one result can be the start of the next
// search. Reset must run before a table is reused, since it clears the old records and facts.
FrameSelectFn FrameSelectCallback = nullptr;

namespace {

// A partial last sector is dropped: 5000 bytes give 2 sectors of 2048. An empty file gives 0,
// which stays distinct from the -1 of a failed query.
int FileSectors(std::FILE* file) {
    struct stat st {};
    if (file == nullptr || fstat(fileno(file), &st) != 0 || st.st_size < 0) return -1;
    long long sectors = static_cast<long long>(st.st_size) / static_cast<long long>(kSectorSize);
    return sectors > INT_MAX ? INT_MAX : static_cast<int>(sectors);
}

}  // namespace

CCell::CCell(std::FILE* file) {
    int capacity = file != nullptr ? FileSectors(file) : kDefaultCellCapacity;
    if (file != nullptr) std::rewind(file);
    Allocate(capacity < 0 ? kDefaultCellCapacity : capacity);
}

CCell::CCell(int capacity) {
    Allocate(capacity <= 0 ? kDefaultCellCapacity : capacity);
}

void CCell::Allocate(int capacity) {
    m_nCapacity = capacity;
    // allocated_ remembers the real storage while m_nCapacity may shrink: after 1000 records,
    // limits of 200 and then 800 reuse the same table.
    if (capacity <= allocated_ && m_pSectors != nullptr) return;
    // One spare record so that an empty file still owns a valid table.
    auto* table = static_cast<SectorInfo*>(
        std::calloc(static_cast<std::size_t>(capacity) + 1, sizeof(SectorInfo)));
    if (table == nullptr) {
        // With a limit of 0, Insert and ReadCell refuse the first sector instead of writing past
        // the single record.
        m_nCapacity = 0;
        capacity = 0;
        table = static_cast<SectorInfo*>(std::calloc(1, sizeof(SectorInfo)));
    }
    allocated_ = capacity;
    // The old records are freed, not copied, so callers must have emptied the table first.
    m_pSectors.reset(table);
}

void CCell::Reset(int capacity) {
    // Clearing just the used records leaves the untouched memory of a large table alone; it needs
    // the old count, so it comes before the count is zeroed.
    if (m_nSectorCount > 0)
        std::memset(static_cast<void*>(m_pSectors.get()), 0,
                    static_cast<std::size_t>(m_nSectorCount) * sizeof(SectorInfo));
    m_nSectorCount = 0;
    if (capacity > 0) Allocate(capacity);
    facts = CellFacts{};
    m_nHighlightSector = kNoEntry;
    m_bAudioKept = false;
    m_bRebuilt = false;
}

void CCell::AddAudioStream(std::uint8_t id) {
    for (int k = 0; k < facts.audioStreams; ++k)
        if (facts.audioStreamIds[k] == id) return;
    // A ninth distinct stream is dropped silently.
    if (facts.audioStreams < kMaxAudioStreams) facts.audioStreamIds[facts.audioStreams++] = id;
}

Status CCell::Insert(const SectorInfo& info, int index) {
    if (m_nSectorCount + 1 > m_nCapacity) return Status::kFailed;
    // Out-of-range positions are clamped: with 5 entries, -3 inserts at the front and 9 appends.
    if (index < 0) index = 0;
    if (index > m_nSectorCount) index = m_nSectorCount;
    SectorInfo* table = m_pSectors.get();
    std::memmove(static_cast<void*>(table + index + 1), table + index,
                 static_cast<std::size_t>(m_nSectorCount - index) * sizeof(SectorInfo));
    table[index] = info;
    ++m_nSectorCount;
    if (info.m_nKind == kKindNav) {
        ++facts.vobuCount;
        if (facts.firstButtonVobu == kNoEntry && info.m_byMark != 0) facts.firstButtonVobu = index;
    } else if (info.m_nKind == kKindAudio) {
        AddAudioStream(info.m_bySubstream);
    }
    return Status::kOk;
}

int CCell::NextVobu(int i) const {
    for (int k = i + 1; k < m_nSectorCount; ++k)
        if (Entry(k).m_nKind == kKindNav) return k;
    return -1;
}

int CCell::PrevVobu(int i) const {
    // Clamping lets i be the count itself, which is how LastVobu starts behind the final entry.
    for (int k = (i > m_nSectorCount ? m_nSectorCount : i) - 1; k >= 0; --k)
        if (Entry(k).m_nKind == kKindNav) return k;
    return -1;
}

int CCell::LastVobu() const {
    return PrevVobu(m_nSectorCount);
}

int CCell::NextAudioInVobu(int i) const {
    for (int k = i + 1; k < m_nSectorCount; ++k) {
        // Stopping at the next nav pack keeps a later VOBU's audio out of this one's sync
        // distance.
        if (Entry(k).m_nKind == kKindNav) return -1;
        if (Entry(k).m_nKind == kKindAudio) return k;
    }
    return -1;
}

int CCell::NextSubpicture(int i, int id) const {
    for (int k = i + 1; k < m_nSectorCount; ++k) {
        const SectorInfo& e = Entry(k);
        // An id of 0 matches every stream; real ones start at 0x20.
        if (e.m_nKind == kKindSubpicture && (id == 0 || e.m_bySubstream == id)) return k;
    }
    return -1;
}

int CCell::FirstSubpicture(int id) const {
    return NextSubpicture(0, id);
}

namespace {

// An I-frame of this many packs or more (the count stops near INT16_MAX) is
// never taken for the smallest.
constexpr std::int16_t kCountedIFramePacks = 32000;

bool IsIFrameStart(const SectorInfo& e) {
    return e.m_nIFramePart == kIFrameFirst && e.m_nIFramePacks > 0;
}

}  // namespace

int CCell::CountIFrames(int start, int end) const {
    if (start < 0) start = 0;
    if (end > m_nSectorCount) end = m_nSectorCount;
    int count = 0;
    for (int k = start; k < end; ++k)
        if (IsIFrameStart(Entry(k))) ++count;
    return count;
}

// Counts from 0 forwards, or from -1 backwards: with I-frames at 1, 40 and 90, n = 1 gives 40, -1
// gives 90 and -4 gives -1.
int CCell::FindIFrame(int n, int start) const {
    if (start < 0) start = 0;
    if (n >= 0) {
        for (int k = start; k < m_nSectorCount; ++k)
            if (IsIFrameStart(Entry(k)) && n-- == 0) return k;
        return -1;
    }
    for (int k = m_nSectorCount - 1; k >= start; --k)
        if (IsIFrameStart(Entry(k)) && ++n == 0) return k;
    return -1;
}

int CCell::LargestIFrame(int start) const {
    int best = -1;
    for (int k = start < 0 ? 0 : start; k < m_nSectorCount; ++k)
        if (IsIFrameStart(Entry(k)) &&
            (best == -1 || Entry(k).m_nIFramePacks > Entry(best).m_nIFramePacks))
            best = k;
    return best;
}

int CCell::SmallestIFrame(int start) const {
    int best = -1;
    for (int k = start < 0 ? 0 : start; k < m_nSectorCount; ++k) {
        const SectorInfo& e = Entry(k);
        if (IsIFrameStart(e) && e.m_nIFramePacks < kCountedIFramePacks &&
            (best == -1 || e.m_nIFramePacks < Entry(best).m_nIFramePacks))
            best = k;
    }
    return best;
}

int CCell::IFrameEnd(int i) const {
    for (int k = i + 1; k < m_nSectorCount; ++k)
        if (Entry(k).m_nIFramePart == kIFrameLast) return k;
    // A one-pack I-frame closing the table has a first part but no last part, so it is its own
    // end.
    if (m_nSectorCount > 0 && Entry(m_nSectorCount - 1).m_nIFramePart == kIFrameFirst)
        return m_nSectorCount - 1;
    return -1;
}
