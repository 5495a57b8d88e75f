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

// Progress is counted in steps of this many sectors read.
constexpr int kProgressStep = 64;

// Room needed after an I-frame's data for a sequence end code.
constexpr int kSequenceEndSize = 4;
// FindIFrameEndOffset's answer when no start code ends the I-frame's data.
constexpr int kNoEndFound = static_cast<int>(kSectorSize) - 3;

// Picture header: the picture coding type sits in bits 5..3 of the byte five
// positions after the start code's first byte.
constexpr std::size_t kPictureCodingTypeByte = 5;
constexpr unsigned kCodingTypeShift = 3;
constexpr unsigned kCodingTypeMask = 0x07;
constexpr int kCodingTypeI = 1;

// A button command that links to the next cell or program: the link
// instruction (its first two bytes), a compare or jump group from 9 on in the
// top four bits of the first byte, and the link targets in the last byte.
constexpr std::uint8_t kCmdLinkFirst = 0x20;
constexpr std::uint8_t kCmdLinkSecond = 0x01;
constexpr unsigned kCmdGroupShift = 4;
constexpr unsigned kCmdFirstJumpGroup = 9;
constexpr unsigned kCmdLinkTargetMask = 0x0F;
constexpr unsigned kCmdLinkNextCellTarget = 2;
constexpr unsigned kCmdLinkNextProgramTarget = 6;
constexpr std::size_t kCommandSize = 8;

// The command of a button that does nothing useful: NOP, link to the next cell,
// link to the next program.
constexpr std::uint8_t kCmdNop[kCommandSize] = {0, 0, 0, 0, 0, 0, 0, 0};
constexpr std::uint8_t kCmdLinkNextCell[kCommandSize] = {
    kCmdLinkFirst, kCmdLinkSecond, 0, 0, 0, 0, 0, kCmdLinkNextCellTarget};
constexpr std::uint8_t kCmdLinkNextProgram[kCommandSize] = {
    kCmdLinkFirst, kCmdLinkSecond, 0, 0, 0, 0, 0, kCmdLinkNextProgramTarget};

bool IsStartCode(std::uint32_t word, std::uint8_t code) {
    return word == StartCodeWord(code);
}

void CountSectorsDone(std::atomic<int>* sectorsDone, int count) {
    if (sectorsDone != nullptr && count > 0)
        sectorsDone->fetch_add(count, std::memory_order_relaxed);
}

void AddIFramePack(SectorInfo& start) {
    if (start.m_nIFramePacks < INT16_MAX) ++start.m_nIFramePacks;
}

// State of one ReadCell run.
struct ReadState {
    std::int64_t expectedEnd = kEndNotKnown;
    int openStart = kNoEntry;  // index of the open I-frame's first pack
    bool idsTaken = false;
    TvStandard* standard = nullptr;
    std::array<std::uint8_t, kButtonDefinitionSize> buttons{};  // the latest definition
};

}  // namespace

int CCell::ScanPicture(ByteSpan sector, TvStandard* standard) {
    std::size_t from = PayloadStart(sector);
    long picture = FindStartCode(sector, from, kSectorSize, kCodePicture);
    if (picture < 0) return 0;
    std::uint8_t typeByte =
        ReadU8(sector, static_cast<std::size_t>(picture) + kPictureCodingTypeByte);
    int codingType = typeByte >> kCodingTypeShift & kCodingTypeMask;
    if (standard == nullptr || *standard != TvStandard::kUnknown) return codingType;

    const TvStandard found = SequenceHeaderStandard(sector);
    if (found == TvStandard::kUnknown) return codingType;
    *standard = found;
    const bool ntsc = found == TvStandard::kNtsc;
    LogPair(InfoSink, "Found Video Format: %s\n", "Format Video: %s\n", ntsc ? "NTSC" : "PAL");
    return codingType;
}

int CCell::FindIFrameEndOffset(ByteSpan sector) {
    // Every start code holds the bytes 00 00 01: the search goes from one 01
    // byte to the next. The code at p = one - 2 must lie whole in the pack.
    const std::uint8_t* data = sector.data();
    for (std::size_t one = PayloadStart(sector) + 2; one + 2 <= sector.size();) {
        const void* hit = std::memchr(data + one, kStartCodeLastByte, sector.size() - 1 - one);
        if (hit == nullptr) break;
        one = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
        if (data[one - 1] == 0 && data[one - 2] == 0) {
            std::uint8_t code = data[one + 1];
            if (code == kCodeSequenceEnd) return 0;
            if (code == kCodePicture || code == kCodePadding) return static_cast<int>(one - 2);
        }
        ++one;
    }
    return kNoEndFound;
}

namespace {

bool SameCommand(ByteSpan entry, const std::uint8_t (&command)[kCommandSize]) {
    for (std::size_t k = 0; k < kCommandSize; ++k)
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
    unsigned target = ReadU8(entry, kButtonCommand + kCommandSize - 1) & kCmdLinkTargetMask;
    if (target != kCmdLinkNextCellTarget && target != kCmdLinkNextProgramTarget) return false;
    return (b10 == kCmdLinkFirst && b11 == kCmdLinkSecond) ||
           (b10 >> kCmdGroupShift) >= kCmdFirstJumpGroup;
}

}  // namespace

void CCell::AnalyseButtons(ByteSpan navPack) {
    facts.maxButtonWidth = 0;
    facts.maxButtonHeight = 0;
    facts.allButtonsNop = 1;
    facts.forcedButton = 0;
    facts.nextLinkButton = 0;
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
        if (width > facts.maxButtonWidth) facts.maxButtonWidth = width;
        if (height > facts.maxButtonHeight) facts.maxButtonHeight = height;
        if (!SameCommand(entry, kCmdNop) && !SameCommand(entry, kCmdLinkNextCell) &&
            !SameCommand(entry, kCmdLinkNextProgram))
            facts.allButtonsNop = 0;
        if (LinksToNext(entry)) facts.nextLinkButton = 1;
    }
    if (ReadU8(navPack, kFoacBtnn) != 0) facts.forcedButton = 1;
}

namespace {

// A nav pack at index i. Returns false when it belongs to another cell.
bool TakeNavPack(CCell& cell, ReadState& state, ByteSpan buf, SectorInfo& e, int i) {
    std::uint16_t vobId = ReadBe16(buf, kDsiVobuVobIdn);
    std::uint8_t cellId = ReadU8(buf, kDsiVobuCIdn);
    // The IDs and the start time come from the cell's first nav pack, even when
    // other packs precede it at the start of the file; a VOB ID of 0 thus does
    // not make every nav pack take the IDs afresh.
    if (!state.idsTaken) {
        cell.facts.vobId = vobId;
        cell.facts.cellId = cellId;
        cell.facts.startPtm = static_cast<int>(ReadBe32(buf, kPciVobuSPtm));
        state.idsTaken = true;
    }
    if (vobId != cell.facts.vobId || cellId != cell.facts.cellId) return false;

    cell.facts.endPtm = static_cast<int>(ReadBe32(buf, kPciVobuEPtm));
    state.expectedEnd = static_cast<std::int64_t>(e.m_nSector) + ReadBe32(buf, kDsiVobu1stRefEa);
    ++cell.facts.vobuCount;
    e.m_byMark = ReadU8(buf, kBtnNs);
    if (e.m_byMark == 0) return true;
    cell.facts.hasButtons = true;
    ByteSpan definition = buf.subspan(kHliBtnMd, kButtonDefinitionSize);
    bool first = cell.facts.firstButtonVobu == kNoEntry;
    if (first) cell.facts.firstButtonVobu = i;
    // Authoring tools set HLI_SS to 1 (new buttons) in every nav pack of a menu;
    // a definition equal to the latest one brings nothing new, and taking it as
    // new would report a change of buttons mid-cell in every such menu.
    bool sameButtons = (ReadBe16(buf, kHliSs) & kHliSsMask) == kHliSsSameAsPrevious ||
                       std::equal(definition.begin(), definition.end(), state.buttons.begin());
    if (!first && sameButtons) return true;
    std::copy(definition.begin(), definition.end(), state.buttons.begin());
    cell.facts.lastButtonVobu = i;
    cell.AnalyseButtons(buf);
    return true;
}

// A pack of no kind the cell keeps: when it is a private stream 1 packet, its
// substream is remembered, so that the still cell can say what it leaves out.
void TakeOtherPack(CCell& cell, ByteSpan buf) {
    if (!IsStartCode(ReadBe32(buf, kFirstPacket), kCodePrivate1)) return;
    std::uint8_t id = ReadU8(buf, PayloadStart(buf));
    for (int k = 0; k < cell.facts.otherPrivateStreams; ++k)
        if (cell.facts.otherPrivateIds[k] == id) return;
    if (cell.facts.otherPrivateStreams < kMaxAudioStreams)
        cell.facts.otherPrivateIds[cell.facts.otherPrivateStreams++] = id;
}

void ClassVideoPack(CCell& cell, ReadState& state, ByteSpan buf, SectorInfo& e, int i) {
    if (state.expectedEnd == kEndDone) {
        // The picture type plays no part here; the pack is scanned only while
        // the video standard is still to be found.
        if (*state.standard == TvStandard::kUnknown) CCell::ScanPicture(buf, state.standard);
        e.m_nVideoClass = kVideoOther;
        return;
    }
    e.m_nVideoClass = kVideoIFrame;
    if (state.expectedEnd == e.m_nSector) {
        // The last pack of the I-frame, as its nav pack tells: its picture type
        // plays no part, and it is searched for pictures only while the video
        // standard is still to be found. One that also starts an I picture is
        // a one-pack I-frame without a start entry.
        if (*state.standard == TvStandard::kUnknown) CCell::ScanPicture(buf, state.standard);
        int room = static_cast<int>(kSectorSize) - CCell::FindIFrameEndOffset(buf);
        e.m_bNoRoom = room < kSequenceEndSize;
        e.m_nIFramePart = kIFrameLast;
        if (state.openStart >= 0) AddIFramePack(cell.Entry(state.openStart));
        state.openStart = kNoEntry;
        state.expectedEnd = kEndDone;
        return;
    }
    // A video packet in which a picture starts carries its time stamp: one
    // without a PTS starts no I picture and is not searched (unless the video
    // standard is still to be found).
    bool stamped = (ReadU8(buf, kPesFlags) & kPesPtsFlag) != 0;
    bool search = stamped || *state.standard == TvStandard::kUnknown;
    if (search && CCell::ScanPicture(buf, state.standard) == kCodingTypeI) {
        e.m_nIFramePart = kIFrameFirst;
        e.m_nIFramePacks = 1;
        state.openStart = i;
    } else {
        e.m_nIFramePart = kIFrameInner;
        if (state.openStart >= 0) AddIFramePack(cell.Entry(state.openStart));
    }
}

// One sector of the cell at index i. False when it is the first nav pack of
// the next cell.
bool TakeSector(CCell& cell, ReadState& state, ByteSpan buf, int i, int s) {
    SectorInfo e;
    e.m_nSector = s;
    e.m_nKind = Classify(buf, &e.m_bySubstream);
    e.m_wScrHigh = ReadBe16(buf, kPackScrHigh);
    e.m_dwScrLow = ReadBe32(buf, kPackScrLow);
    switch (e.m_nKind) {
        case kKindBlank:
            LogPair(InfoSink, "Found blank pack at LBA %d\n", "Paquet vide trouvé au secteur %d\n",
                    s);
            break;
        case kKindSubpicture:
            if ((ReadU8(buf, kPesFlags) & kPtsPresent) != 0) {
                e.m_byMark = kUnitStarts;
                ++cell.facts
                      .spuCount[(e.m_bySubstream - kSubpictureFirst) & (kSubpictureStreams - 1)];
            }
            break;
        case kKindAudio:
            cell.AddAudioStream(e.m_bySubstream);
            break;
        case kKindNav:
            if (!TakeNavPack(cell, state, buf, e, i)) return false;
            break;
        case kKindVideo:
            ClassVideoPack(cell, state, buf, e, i);
            break;
        case kKindOther:
            TakeOtherPack(cell, buf);
            break;
        default:
            break;
    }
    cell.Entry(i) = e;
    return true;
}

}  // namespace

// The packs the still cell may be built from, and those a still cell that
// keeps its audio copies from its later VOBUs, are kept aside as they pass:
// the writer then need not read them again (which, for a menu of many small
// cells, would be most of its reading).
void CCell::KeepPack(VobReader& in, const SectorInfo& e, ByteSpan buf) const {
    using KeptFor = VobReader::KeptFor;
    bool nav = e.m_nKind == kKindNav;
    bool forStill = nav || e.m_nKind == kKindSubpicture ||
                    (e.m_nKind == kKindVideo && e.m_nVideoClass == kVideoIFrame);
    if (forStill && in.Keep(KeptFor::kStill, e.m_nSector, buf)) return;
    if (options.keepAudio && (nav || e.m_nKind == kKindAudio || e.m_nKind == kKindPadding))
        in.Keep(KeptFor::kAudio, e.m_nSector, buf);
}

Status CCell::ReadCell(VobReader& in, std::atomic<int>* sectorsDone) {
    Reset();
    in.ClearKept();
    facts.firstSector = static_cast<int>(in.Position());
    ReadState state;
    state.standard = &in.standard;
    int counted = 0;
    for (int i = 0;; ++i) {
        if (AbortRequested(i)) {
            CountSectorsDone(sectorsDone, i - counted);
            return Status::kAborted;  // the caller's abort path says what is left
        }
        ByteSpan buf;
        Status got = in.Current(&buf);
        if (got != Status::kOk) {
            // The end of the file ends the cell; a file with no sector left
            // holds no cell.
            CountSectorsDone(sectorsDone, i - counted);
            if (got == Status::kEnd && i > 0) return Status::kOk;
            return got;
        }
        if (i >= m_nCapacity) {
            CountSectorsDone(sectorsDone, i - counted);
            LogPair(ErrorSink, "The cell is too big to fit in the CCell class! exiting...\n",
                    "La cellule est trop grand pour la classe CCell! Annulation...\n");
            return Status::kFailed;
        }
        int s = static_cast<int>(in.Position());
        if (!TakeSector(*this, state, buf, i, s)) {
            // The next cell begins here: the reader stays at it.
            facts.nextCellSector = s;
            CountSectorsDone(sectorsDone, i - counted);
            return Status::kOk;
        }
        KeepPack(in, Entry(i), buf);
        m_nSectorCount = i + 1;
        in.Advance();
        if (i + 1 - counted >= kProgressStep) {
            CountSectorsDone(sectorsDone, i + 1 - counted);
            counted = i + 1;
        }
    }
}

Status CCell::ReadNextCell(VobReader& in, std::atomic<int>* sectorsDone) {
    if (facts.nextCellSector == kNoNextCell) return Status::kEnd;
    if (in.Position() != facts.nextCellSector) {
        LogPair(ErrorSink, "Can't seek to LBA %d\n", "Impossible d'aller au secteur %d\n",
                facts.nextCellSector);
        return Status::kFailed;
    }
    return ReadCell(in, sectorsDone);
}
