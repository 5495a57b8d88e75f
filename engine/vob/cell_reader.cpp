// Reading a menu VOB one cell at a time: the per-sector records, the I-frame
// classing, the cell's navigation and button facts.
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cell.h"
#include "log.h"

namespace {

// The I-frame end that the reader expects next, as an input sector number.
// kEndNotKnown: no nav pack seen yet in this cell. Like an open I-frame end it
// lets video packs join an I-frame, but it never equals a real sector, so a
// video pack at sector 0 of a file is not taken for the last pack of an I-frame.
constexpr std::int64_t kEndNotKnown = -2;
// The I-frame of the current VOBU is complete: further video is other video.
constexpr std::int64_t kEndDone = -1;

// PES flags byte: a PTS is present (in a subpicture pack, a unit starts).
constexpr std::uint8_t kPtsPresent = 0x80;

// HLI_SS: two status bits in a 16-bit field; 2 = same buttons as the previous VOBU.
constexpr std::uint16_t kHliSsMask = 0x0003;
constexpr std::uint16_t kHliSsSameAsPrevious = 2;
// A button definition without its status and times: BTN_MD (155) to the end of
// the 36 button entries (834).
constexpr std::size_t kHliBtnMd = 155;
constexpr std::size_t kButtonDefinitionSize = kHliStart + kHliSize - kHliBtnMd;
static_assert(kHliBtnMd + kButtonDefinitionSize <= kSectorSize);

// Room needed after an I-frame's data for a sequence end code.
constexpr int kSequenceEndSize = 4;
// FindIFrameEndOffset's answer when no start code ends the I-frame's data.
constexpr int kNoEndFound = static_cast<int>(kSectorSize) - 3;

// Picture header: the picture coding type sits in bits 5..3 of the byte five
// positions after the start code's first byte.
constexpr std::size_t kPictureCodingTypeByte = 5;
constexpr int kCodingTypeI = 1;
// Sequence header: vertical_size_value is bits 19..8 of the word after the code.
constexpr std::size_t kSequenceSizeWord = 4;
constexpr std::uint32_t kNtscHeights[] = {480, 240};

// The command of a button that does nothing useful: NOP, link to the next cell,
// link to the next program.
constexpr std::uint8_t kCmdNop[8] = {0, 0, 0, 0, 0, 0, 0, 0};
constexpr std::uint8_t kCmdLinkNextCell[8] = {0x20, 0x01, 0, 0, 0, 0, 0, 0x02};
constexpr std::uint8_t kCmdLinkNextProgram[8] = {0x20, 0x01, 0, 0, 0, 0, 0, 0x06};

bool IsStartCode(std::uint32_t word, std::uint8_t code) {
    return word == (0x00000100u | code);
}

void CountSectorDone(std::atomic<int>* sectorsDone) {
    if (sectorsDone != nullptr) sectorsDone->fetch_add(1, std::memory_order_relaxed);
}

void AddIFramePack(SectorInfo& start) {
    if (start.m_nIFramePacks < INT16_MAX) ++start.m_nIFramePacks;
}

// State of one ReadCell run.
struct ReadState {
    std::int64_t expectedEnd = kEndNotKnown;
    int openStart = -1;  // index of the open I-frame's first pack
    bool idsTaken = false;
    std::array<std::uint8_t, kButtonDefinitionSize> buttons{};  // the latest definition
};

}  // namespace

int CCell::ScanPicture(ByteSpan sector) {
    std::size_t from = PayloadStart(sector);
    long picture = FindStartCode(sector, from, kSectorSize, kCodePicture);
    if (picture < 0) return 0;
    std::uint8_t typeByte =
        ReadU8(sector, static_cast<std::size_t>(picture) + kPictureCodingTypeByte);
    int codingType = typeByte >> 3 & 0x07;
    if (VideoStandard.load() != kStandardUnknown) return codingType;

    long header = FindStartCode(sector, from, kSectorSize, kCodeSequenceHeader);
    std::size_t sizeWord = static_cast<std::size_t>(header) + kSequenceSizeWord;
    // A sequence header cut by the end of the pack holds no size to read.
    if (header < 0 || !Fits(sector.size(), sizeWord, 4)) return codingType;
    std::uint32_t height = ReadBe32(sector, sizeWord) >> 8 & 0x0FFF;
    bool ntsc = height == kNtscHeights[0] || height == kNtscHeights[1];
    VideoStandard.store(ntsc ? kStandardNtsc : kStandardPal);
    LogPair(InfoSink, "Found Video Format: %s\n", "Format Video: %s\n", ntsc ? "NTSC" : "PAL");
    return codingType;
}

int CCell::FindIFrameEndOffset(ByteSpan sector) {
    for (std::size_t p = PayloadStart(sector); Fits(sector.size(), p, 4); ++p) {
        std::uint32_t word = ReadBe32(sector, p);
        if (IsStartCode(word, kCodeSequenceEnd)) return 0;
        if (IsStartCode(word, kCodePicture) || IsStartCode(word, kCodePadding))
            return static_cast<int>(p);
    }
    return kNoEndFound;
}

namespace {

bool SameCommand(ByteSpan entry, const std::uint8_t (&command)[8]) {
    for (std::size_t k = 0; k < 8; ++k)
        if (ReadU8(entry, kButtonCommand + k) != command[k]) return false;
    return true;
}

// A button's width or height. An end below the start wraps to a very large
// extent, never a tiny one.
std::uint16_t Extent(ByteSpan entry, std::size_t first) {
    return static_cast<std::uint16_t>(ButtonCoordinateEnd(entry, first) -
                                      ButtonCoordinateStart(entry, first));
}

bool LinksToNext(ByteSpan entry) {
    std::uint8_t b10 = ReadU8(entry, kButtonCommand);
    std::uint8_t b11 = ReadU8(entry, kButtonCommand + 1);
    unsigned target = ReadU8(entry, kButtonCommand + 7) & 0x0Fu;
    if (target != 2 && target != 6) return false;
    return (b10 == 0x20 && b11 == 0x01) || (b10 >> 4) >= 9;
}

}  // namespace

void CCell::AnalyseButtons(ByteSpan navPack) {
    m_wMaxButtonWidth = 0;
    m_wMaxButtonHeight = 0;
    m_bAllButtonsNop = 1;
    m_bForcedButton = 0;
    m_bNextLinkButton = 0;
    // BTN_NS may claim up to 255 buttons, but the highlight information holds
    // 36 entries; the bytes after them are other PCI data, not buttons.
    std::size_t count = ReadU8(navPack, kBtnNs);
    if (count > kMaxButtons) count = kMaxButtons;
    for (std::size_t b = 0; b < count; ++b) {
        std::size_t at = kButtonTable + b * kButtonEntrySize;
        if (!Fits(navPack.size(), at, kButtonEntrySize)) break;
        ByteSpan entry = navPack.subspan(at, kButtonEntrySize);
        std::uint16_t width = Extent(entry, kButtonX);
        std::uint16_t height = Extent(entry, kButtonY);
        if (width > m_wMaxButtonWidth) m_wMaxButtonWidth = width;
        if (height > m_wMaxButtonHeight) m_wMaxButtonHeight = height;
        if (!SameCommand(entry, kCmdNop) && !SameCommand(entry, kCmdLinkNextCell) &&
            !SameCommand(entry, kCmdLinkNextProgram))
            m_bAllButtonsNop = 0;
        if (LinksToNext(entry)) m_bNextLinkButton = 1;
    }
    if (ReadU8(navPack, kFoacBtnn) != 0) m_bForcedButton = 1;
}

namespace {

// Clears everything ReadCell learns about a cell. Besides the table, the IDs
// and the button VOBUs, the button facts, the audio streams and the start and
// end PTM are cleared too: a cell without buttons must not inherit the
// previous cell's button facts (a stale next-link flag would block skipping
// it), nor its streams or times.
void ClearCellFacts(CCell& cell) {
    if (cell.m_nSectorCount > 0)
        std::memset(static_cast<void*>(cell.m_pSectors.get()), 0,
                    static_cast<std::size_t>(cell.m_nSectorCount) * sizeof(SectorInfo));
    cell.m_nSectorCount = 0;
    cell.m_nNextCellSector = -1;
    cell.m_wVobId = 0;
    cell.m_byCellId = 0;
    cell.m_nStartPtm = 0;
    cell.m_nEndPtm = 0;
    cell.m_nVobuCount = 0;
    cell.m_bHasButtons = false;
    cell.m_nFirstButtonVobu = -1;
    cell.m_nLastButtonVobu = -1;
    cell.m_wMaxButtonWidth = 0;
    cell.m_wMaxButtonHeight = 0;
    cell.m_bAllButtonsNop = 0;
    cell.m_bForcedButton = 0;
    cell.m_bNextLinkButton = 0;
    cell.m_nAudioStreams = 0;
    std::memset(cell.m_AudioStreamIds, 0, sizeof cell.m_AudioStreamIds);
    cell.m_nOtherPrivateStreams = 0;
    std::memset(cell.m_OtherPrivateIds, 0, sizeof cell.m_OtherPrivateIds);
    std::memset(cell.m_SpuCount, 0, sizeof cell.m_SpuCount);
}

// A nav pack at index i. Returns false when it belongs to another cell.
bool TakeNavPack(CCell& cell, ReadState& state, SectorInfo& e, int i) {
    ByteSpan buf(cell.m_Buffer);
    std::uint16_t vobId = ReadBe16(buf, kDsiVobuVobIdn);
    std::uint8_t cellId = ReadU8(buf, kDsiVobuCIdn);
    // The IDs and the start time come from the cell's first nav pack, even when
    // other packs precede it at the start of the file; a VOB ID of 0 thus does
    // not make every nav pack take the IDs afresh.
    if (!state.idsTaken) {
        cell.m_wVobId = vobId;
        cell.m_byCellId = cellId;
        cell.m_nStartPtm = static_cast<int>(ReadBe32(buf, kPciVobuSPtm));
        state.idsTaken = true;
    }
    if (vobId != cell.m_wVobId || cellId != cell.m_byCellId) return false;

    cell.m_nEndPtm = static_cast<int>(ReadBe32(buf, kPciVobuEPtm));
    state.expectedEnd = static_cast<std::int64_t>(e.m_nSector) + ReadBe32(buf, kDsiVobu1stRefEa);
    ++cell.m_nVobuCount;
    e.m_byMark = ReadU8(buf, kBtnNs);
    if (e.m_byMark == 0) return true;
    cell.m_bHasButtons = true;
    ByteSpan definition = buf.subspan(kHliBtnMd, kButtonDefinitionSize);
    bool first = cell.m_nFirstButtonVobu == -1;
    if (first) cell.m_nFirstButtonVobu = i;
    // Authoring tools set HLI_SS to 1 (new buttons) in every nav pack of a menu;
    // a definition equal to the latest one brings nothing new, and taking it as
    // new would report a change of buttons mid-cell in every such menu.
    bool sameButtons = (ReadBe16(buf, kHliSs) & kHliSsMask) == kHliSsSameAsPrevious ||
                       std::equal(definition.begin(), definition.end(), state.buttons.begin());
    if (!first && sameButtons) return true;
    std::copy(definition.begin(), definition.end(), state.buttons.begin());
    cell.m_nLastButtonVobu = i;
    cell.AnalyseButtons(buf);
    return true;
}

// A pack of no kind the cell keeps: when it is a private stream 1 packet, its
// substream is remembered, so that the still cell can say what it leaves out.
void TakeOtherPack(CCell& cell) {
    ByteSpan buf(cell.m_Buffer);
    if (ReadBe32(buf, kFirstPacket) != (0x100u | kCodePrivate1)) return;
    std::uint8_t id = ReadU8(buf, PayloadStart(buf));
    for (int k = 0; k < cell.m_nOtherPrivateStreams; ++k)
        if (cell.m_OtherPrivateIds[k] == id) return;
    if (cell.m_nOtherPrivateStreams < kMaxAudioStreams)
        cell.m_OtherPrivateIds[cell.m_nOtherPrivateStreams++] = id;
}

void ClassVideoPack(CCell& cell, ReadState& state, SectorInfo& e, int i) {
    ByteSpan buf(cell.m_Buffer);
    if (state.expectedEnd == kEndDone) {
        // The picture type plays no part here; the pack is scanned only while
        // the video standard is still to be found.
        if (VideoStandard.load() == kStandardUnknown) cell.ScanPicture(buf);
        e.m_nVideoClass = 2;
        return;
    }
    int codingType = cell.ScanPicture(buf);
    e.m_nVideoClass = 1;
    if (state.expectedEnd == e.m_nSector) {
        // The last pack of the I-frame. One that also starts an I picture is a
        // one-pack I-frame without a start entry.
        int room = static_cast<int>(kSectorSize) - CCell::FindIFrameEndOffset(buf);
        e.m_bNoRoom = room < kSequenceEndSize;
        e.m_nIFramePart = 3;
        if (state.openStart >= 0) AddIFramePack(cell.Entry(state.openStart));
        state.openStart = -1;
        state.expectedEnd = kEndDone;
    } else if (codingType == kCodingTypeI) {
        e.m_nIFramePart = 1;
        e.m_nIFramePacks = 1;
        state.openStart = i;
    } else {
        e.m_nIFramePart = 2;
        if (state.openStart >= 0) AddIFramePack(cell.Entry(state.openStart));
    }
}

}  // namespace

int CCell::ReadCell(std::FILE* in, std::atomic<int>* sectorsDone) {
    ClearCellFacts(*this);
    off_t position = ftello(in);
    if (position < 0) {
        LogPair(ErrorSink, "Can't seek to LBA %d\n", "Impossible d'aller au secteur %d\n", -1);
        return -1;
    }
    m_nFirstSector = static_cast<int>(position / static_cast<off_t>(kSectorSize));
    ReadState state;
    for (int i = 0;; ++i) {
        int s = m_nFirstSector + i;
        if (AbortRequested(i)) {
            m_nSectorCount = i;
            return -1;  // the caller's abort path says what is left
        }
        if (std::fread(m_Buffer, 1, kSectorSize, in) != kSectorSize) {
            m_nSectorCount = i;  // the end of the file ends the cell
            return 0;
        }
        if (i >= m_nCapacity) {
            m_nSectorCount = i;
            LogPair(ErrorSink, "The cell is too big to fit in the CCell class! exiting...\n",
                    "La cellule est trop grand pour la classe CCell! Annulation...\n");
            return -1;
        }
        SectorInfo e;
        e.m_nSector = s;
        e.m_nKind = Classify(ByteSpan(m_Buffer), &e.m_bySubstream);
        e.m_wScrHigh = ReadBe16(ByteSpan(m_Buffer), kPackScrHigh);
        e.m_dwScrLow = ReadBe32(ByteSpan(m_Buffer), kPackScrLow);
        switch (e.m_nKind) {
            case kKindBlank:
                LogPair(InfoSink, "Found blank pack at LBA %d\n",
                        "Paquet vide trouvé au secteur %d\n", s);
                break;
            case kKindSubpicture:
                if ((ReadU8(ByteSpan(m_Buffer), kPesFlags) & kPtsPresent) != 0) {
                    e.m_byMark = 1;
                    ++m_SpuCount[(e.m_bySubstream - 0x20u) & (kSubpictureStreams - 1u)];
                }
                break;
            case kKindAudio:
                AddAudioStream(e.m_bySubstream);
                break;
            case kKindNav:
                if (!TakeNavPack(*this, state, e, i)) {
                    // The next cell begins here; leave the file standing at it.
                    m_nNextCellSector = s;
                    m_nSectorCount = i;
                    if (fseeko(in, static_cast<off_t>(s) * static_cast<off_t>(kSectorSize),
                               SEEK_SET) != 0)
                        LogPair(ErrorSink, "Can't seek to LBA %d\n",
                                "Impossible d'aller au secteur %d\n", s);
                    return 0;
                }
                break;
            case kKindVideo:
                ClassVideoPack(*this, state, e, i);
                break;
            case kKindOther:
                TakeOtherPack(*this);
                break;
            default:
                break;
        }
        Entry(i) = e;
        m_nSectorCount = i + 1;
        CountSectorDone(sectorsDone);
    }
}

int CCell::ReadNextCell(std::FILE* in, std::atomic<int>* sectorsDone) {
    if (m_nNextCellSector == -1) return -1;
    if (fseeko(in, static_cast<off_t>(m_nNextCellSector) * static_cast<off_t>(kSectorSize),
               SEEK_SET) != 0) {
        LogPair(ErrorSink, "Can't seek to LBA %d\n", "Impossible d'aller au secteur %d\n",
                m_nNextCellSector);
        return -1;
    }
    return ReadCell(in, sectorsDone);
}
