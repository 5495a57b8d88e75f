// Still-cell writer: copies an animated cell into the output menu VOB in large
// blocks, or rebuilds a still cell in memory, finishes it there (time stamps,
// subpicture units, end pack, stop commands, highlight information) and
// writes it once.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "cell.h"
#include "log.h"

namespace {

using SectorBuffer = std::array<std::uint8_t, kSectorSize>;
using Stamp = std::array<std::uint8_t, kPtsSize>;

// Values written into rebuilt nav packs.
constexpr std::uint32_t kNoVideoVobu = 0xBFFFFFFF;    // NXT_VIDEO, PREV_VIDEO
constexpr std::uint32_t kNoSearchVobu = 0x3FFFFFFF;   // FWDI / BWDI words
constexpr std::uint32_t kNeighbourVobu = 0x80000000;  // + distance in sectors
constexpr std::uint32_t kForever = 0xFFFFFFFF;        // HLI_E_PTM, BTN_SL_E_PTM
constexpr std::uint32_t kFrameNtsc = 3003;            // one frame, 90 kHz
constexpr std::uint32_t kFramePal = 3600;

// Written over bytes 13..26 of the end pack: no pack stuffing, a video PES
// header without time stamps, and a picture start code at 23 that marks where
// PutSequenceEnd places the sequence end code.
constexpr std::size_t kEndPackTemplateAt = kPackStuffing;
constexpr std::array<std::uint8_t, 14> kEndPackTemplate = {
    0xF8, 0x00, 0x00, 0x01, 0xE0, 0x07, 0xEC, 0x81, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00};

// How far past the first nav pack the cell's first time-stamped video pack is
// looked for (muxers put a few audio or subpicture packs before it), and how
// many sectors are read at a time while looking.
constexpr int kStampSearchSectors = 256;
constexpr int kStampSearchStep = 4;

// Sectors of the input read together: a run of wanted sectors may take in up
// to kRunGap sectors that are not wanted between two that are, and spans at
// most kRunSectors.
constexpr int kRunSectors = 64;
constexpr int kRunGap = 4;

// A time stamp's first byte: its four-bit prefix above bits 32..30 and a
// marker bit.
constexpr unsigned kStampPrefixShift = 4;
constexpr std::uint8_t kStampBitsMask = 0x0F;

// The PES length field counts the packet's bytes after itself.
constexpr std::size_t kPesLengthBase = kFirstPacket + 6;
// Picture header: the word at kPictureTemporalRef without its temporal
// reference (the top ten bits).
constexpr std::uint32_t kWithoutTemporalRef = 0x003FFFFF;

// The state of one write of a rebuilt cell.
struct StillWrite {
    explicit StillWrite(const CCell& c) : cell(c) {}
    const CCell& cell;
    TvStandard standard = TvStandard::kUnknown;
    std::uint32_t firstVobuPtm = 0;
    // The repeat packs the cell holds and has written, and the still's
    // format that they share.
    int repeats = 0;
    int repeatsWritten = 0;
    StillPictureFormat format;
    bool RepeatsStill() const { return repeats > 0 && format.known; }
};

void LogWriteFailed() {
    LogPair(ErrorSink, "Write failed, exiting\n", "Impossible d'écrire, annulation\n");
}

void LogReadFailed() {
    LogPair(ErrorSink, "Read failed, exiting\n", "Impossible de lire. Annulation\n");
}

// --- rebuilt nav pack --------------------------------------------------------

// The still's format, from its first pack, for the repeats of a cell that
// keeps its audio; a still the program cannot repeat leaves the later VOBUs
// without a picture, as padding.
void ReadRepeatFormat(StillWrite& w, ByteSpan still, int index) {
    const CCell& c = w.cell;
    w.format = ReadStillFormat(still);
    if (w.format.known) return;
    LogPair(InfoSink,
            "NOTE: the still picture at input LBA %d is not MPEG-2 video that can be repeated, "
            "the later VOBUs of its cell carry no picture\n",
            "NOTE: l'image fixe du secteur %d n'est pas une vidéo MPEG-2 qui puisse être "
            "répétée, les VOBU suivantes de sa cellule n'ont pas d'image\n",
            c.Entry(index).m_nSector);
}

// The repeat pack of the VOBU whose nav pack is entry i, or -1.
int RepeatInVobu(const CCell& c, int i) {
    for (int k = i + 1; k < c.m_nSectorCount && c.Entry(k).m_nKind != kKindNav; ++k)
        if (c.Entry(k).m_nVideoClass == kVideoRepeat) return k;
    return -1;
}

void SetNavAddresses(const StillWrite& w, MutableByteSpan buf, int i, int s) {
    const CCell& c = w.cell;
    WriteBe32(buf, kPciNvPckLbn, static_cast<std::uint32_t>(s));
    WriteBe32(buf, kDsiNvPckLbn, static_cast<std::uint32_t>(s));
    int next = c.NextVobu(i);
    if (next < 0) next = c.m_nSectorCount;
    WriteBe32(buf, kDsiVobuEa, static_cast<std::uint32_t>(next - i - 1));
    std::uint32_t firstRef = 0;
    if (i == 0) {
        int end = c.IFrameEnd(0);
        if (end < 0)
            LogPair(InfoSink, "NOTE: Can't find end of I-frame at input LBA %d\n",
                    "NOTE: Impossible de trouver la fin de la I-frame au secteur LBA %d\n",
                    c.Entry(i).m_nSector);
        else
            firstRef = static_cast<std::uint32_t>(end);
    } else if (w.RepeatsStill()) {
        int repeat = RepeatInVobu(c, i);
        if (repeat > i) firstRef = static_cast<std::uint32_t>(repeat - i);
    }
    WriteBe32(buf, kDsiVobu1stRefEa, firstRef);
    WriteBe32(buf, kDsiVobu2ndRefEa, 0);
    WriteBe32(buf, kDsiVobu3rdRefEa, 0);
}

void SetFirstVobuTimes(StillWrite& w, MutableByteSpan buf) {
    const CCell& c = w.cell;
    std::uint32_t start = ReadBe32(buf, kPciVobuSPtm);
    w.firstVobuPtm = start;
    if (w.standard == TvStandard::kUnknown)
        LogPair(InfoSink,
                "WARNING: Unknown video format while adjusting End of Presentation Time\n",
                "ATTENTION: Le format video n'a pas été trouvé\n");
    std::uint32_t frame = w.standard == TvStandard::kNtsc ? kFrameNtsc : kFramePal;
    WriteBe32(buf, kPciVobuSeEPtm, start + frame);
    if (c.NextVobu(0) < 0 && !c.facts.hasButtons) WriteBe32(buf, kPciVobuEPtm, start + frame);
}

void SetSearchInfo(const StillWrite& w, MutableByteSpan buf, int i) {
    const CCell& c = w.cell;
    // Every VOBU of a cell that repeats its still has a picture.
    int nextVideo = w.RepeatsStill() ? c.NextVobu(i) : -1;
    int prevVideo = w.RepeatsStill() && i > 0 ? c.PrevVobu(i) : -1;
    WriteBe32(
        buf, kDsiNxtVideo,
        nextVideo > i ? kNeighbourVobu + static_cast<std::uint32_t>(nextVideo - i) : kNoVideoVobu);
    WriteBe32(
        buf, kDsiPrevVideo,
        prevVideo >= 0 ? kNeighbourVobu + static_cast<std::uint32_t>(i - prevVideo) : kNoVideoVobu);
    if (!c.m_bAudioKept) {
        WriteBe32(buf, kDsiVobVEPtm, ReadBe32(buf, kPciVobuEPtm));
        WriteBe32(buf, kDsiVobVSPtm, ReadBe32(buf, kPciVobuSPtm));
    }
    for (std::size_t k = 0; k < kDsiSearchWords; ++k)
        WriteBe32(buf, kDsiFwdiFirst + 4 * k, kNoSearchVobu);
    if (!c.m_bAudioKept) return;
    int next = c.NextVobu(i);
    if (next >= 0) {
        std::uint32_t fwd = kNeighbourVobu + static_cast<std::uint32_t>(next - i);
        WriteBe32(buf, kDsiFwdi1, fwd);
        WriteBe32(buf, kDsiFwdiNext, fwd);
    }
    int prev = i > 0 ? c.PrevVobu(i) : -1;
    if (prev >= 0) {
        std::uint32_t back = kNeighbourVobu + static_cast<std::uint32_t>(i - prev);
        WriteBe32(buf, kDsiBwdiPrev, back);
        WriteBe32(buf, kDsiBwdi1, back);
    }
}

void SetAudioSync(const CCell& c, MutableByteSpan buf, int i) {
    for (std::size_t k = 0; k < kDsiASyncaCount; ++k)
        WriteBe16(buf, kDsiASynca + 2 * k, 0);
    int audio = c.NextAudioInVobu(i);
    if (audio >= 0) WriteBe16(buf, kDsiASynca, static_cast<std::uint32_t>(audio - i));
}

void RebuildNavPack(StillWrite& w, MutableByteSpan buf, int i, int s) {
    SetNavAddresses(w, buf, i, s);
    if (i == 0) SetFirstVobuTimes(w, buf);
    SetSearchInfo(w, buf, i);
    SetAudioSync(w.cell, buf, i);
    if (w.cell.Entry(i).m_byMark != 0) {
        WriteBe32(buf, kHliSPtm, w.firstVobuPtm);
        WriteBe32(buf, kHliEPtm, kForever);
        WriteBe32(buf, kBtnSlEPtm, kForever);
    }
}

// The PTS and DTS fields a PES header really holds: a flag counts only when
// the header data is long enough for its field.
struct PesStamps {
    bool hasPts = false;
    bool hasDts = false;
    Stamp pts{};
    Stamp dts{};
};

PesStamps ReadStamps(ByteSpan s) {
    PesStamps st;
    std::uint8_t flags = ReadU8(s, kPesFlags);
    std::size_t length = ReadU8(s, kPesHeaderLength);
    if ((flags & kPesPtsFlag) == 0 || length < kPtsSize) return st;
    st.hasPts = true;
    for (std::size_t k = 0; k < kPtsSize; ++k)
        st.pts[k] = ReadU8(s, kPesPts + k);
    if ((flags & kPesDtsFlag) != 0 && length >= 2 * kPtsSize) {
        st.hasDts = true;
        for (std::size_t k = 0; k < kPtsSize; ++k)
            st.dts[k] = ReadU8(s, kPesDts + k);
    }
    return st;
}

// Stores a time stamp's 33 bits and marker bits under the given prefix.
void PutStamp(MutableByteSpan s, std::size_t pos, const Stamp& stamp, std::uint8_t prefix) {
    WriteU8(s, pos,
            static_cast<std::uint8_t>(prefix << kStampPrefixShift | (stamp[0] & kStampBitsMask)));
    for (std::size_t k = 1; k < kPtsSize; ++k)
        WriteU8(s, pos + k, stamp[k]);
}

// The time stamps of the cell's first picture: the first video pack with a
// PTS in the cell's first VOBU. The pack right after the nav pack need not be
// video (ffmpeg's and mplex's muxers may put audio or subpicture packs there).
PesStamps FindFirstPictureStamps(const VobReader& in, std::int64_t navSector) {
    std::array<std::uint8_t, kStampSearchStep * kSectorSize> run;
    for (int k = 1; k <= kStampSearchSectors; k += kStampSearchStep) {
        Result<int> got = in.ReadSectors(navSector + k, kStampSearchStep, run.data());
        if (!got.ok()) break;
        for (int m = 0; m < got.value() && k + m <= kStampSearchSectors; ++m) {
            ByteSpan buf(run.data() + static_cast<std::size_t>(m) * kSectorSize, kSectorSize);
            std::uint8_t substream = 0;
            SectorKind kind = Classify(buf, &substream);
            if (kind == kKindNav) return {};
            if (kind != kKindVideo) continue;
            PesStamps st = ReadStamps(buf);
            if (st.hasPts) return st;
        }
        if (got.value() < kStampSearchStep) break;
    }
    return {};
}

// The output entries of a rebuilt cell held in memory while it is finished:
// entry k of [0, count) at k * 2048.
struct HeldEntries {
    std::uint8_t* data = nullptr;
    int count = 0;
    std::uint8_t* At(int entry) const {
        return entry >= 0 && entry < count ? data + static_cast<std::size_t>(entry) * kSectorSize
                                           : nullptr;
    }
    MutableByteSpan Span(int entry) const { return {At(entry), kSectorSize}; }
};

// Gives the still picture (output entry 1) the first picture's time stamps,
// each written into the field the still's own header has: a blind copy of ten
// bytes would overwrite picture data where the two headers differ in length.
// Returns the PTS every subpicture unit and the highlight then start with.
Stamp StampStillPicture(const StillWrite& w, const VobReader& in, const HeldEntries& held) {
    const CCell& c = w.cell;
    PesStamps src = FindFirstPictureStamps(in, c.Entry(0).m_nSector);
    std::uint8_t* still = c.m_nSectorCount > 1 ? held.At(1) : nullptr;
    bool haveStill =
        still != nullptr && ReadBe32(held.Span(1), kFirstPacket) == StartCodeWord(kCodeVideo);
    PesStamps own = haveStill ? ReadStamps(held.Span(1)) : PesStamps{};
    if (haveStill && src.hasPts && own.hasPts) {
        MutableByteSpan dst = held.Span(1);
        PutStamp(dst, kPesPts, src.pts,
                 static_cast<std::uint8_t>(dst[kPesPts] >> kStampPrefixShift));
        if (own.hasDts)
            PutStamp(dst, kPesDts, src.hasDts ? src.dts : src.pts,
                     static_cast<std::uint8_t>(dst[kPesDts] >> kStampPrefixShift));
    } else if (haveStill && src.hasPts) {
        LogPair(InfoSink,
                "NOTE: The still picture at input LBA %d has no PTS field, its time stamps are "
                "left as they are\n",
                "NOTE: L'image fixe du secteur %d n'a pas de champ PTS, ses marques de temps "
                "restent inchangées\n",
                c.Entry(1).m_nSector);
    }
    if (src.hasPts) return src.pts;
    LogPair(InfoSink, "NOTE: No video time stamp found after the nav pack at input LBA %d\n",
            "NOTE: Pas de marque de temps vidéo après le paquet de navigation du secteur %d\n",
            c.Entry(0).m_nSector);
    if (own.hasPts) return own.pts;
    Stamp start{};
    EncodePts(start, w.firstVobuPtm, kPtsPrefixOnly);
    return start;
}

// Every kept subpicture unit starts with the still picture.
void StampSubpictureUnits(const CCell& c, const HeldEntries& held, const Stamp& pts) {
    for (int id = kSubpictureFirst; id < kSubpictureFirst + kSubpictureStreams; ++id) {
        for (int j = c.FirstSubpicture(id); j >= 0; j = c.NextSubpicture(j, id)) {
            if (held.At(j) == nullptr) continue;
            MutableByteSpan buf = held.Span(j);
            int flags = buf[kPesFlags];
            if ((flags & kPesPtsFlag) == 0) continue;
            // A header that claims a PTS but is too short for one holds unit
            // data where the PTS would go.
            if (buf[kPesHeaderLength] < kPtsSize) continue;
            bool pair = (flags & kPesDtsFlag) != 0 && buf[kPesHeaderLength] >= 2 * kPtsSize;
            PutStamp(buf, kPesPts, pts, pair ? kPtsPrefixPair : kPtsPrefixOnly);
        }
    }
}

// The entry of the end pack: the copy of the nav pack's entry that the cell
// analysis appends after an I-frame without room for an end code, or -1. An
// I-frame whose own last pack has no room, when no end pack could be appended,
// keeps its data.
int EndPackEntry(const CCell& c) {
    int e = c.IFrameEnd(0);
    if (e <= 0 || !c.Entry(e).m_bNoRoom || c.Entry(e).m_nSector != c.Entry(0).m_nSector)
        return kNoEntry;
    return e;
}

void MakeEndPack(MutableByteSpan buf) {
    std::copy(kEndPackTemplate.begin(), kEndPackTemplate.end(),
              buf.subspan(kEndPackTemplateAt, kEndPackTemplate.size()).begin());
    CCell::PutSequenceEnd(buf);
}

// The highlight information every nav pack of the still cell carries: the
// cell's last button definition, valid from the still picture's start for
// ever. False when the cell has none (or it cannot be read).
bool ReadHighlight(const CCell& c, const VobReader& in, std::uint32_t start, SectorBuffer* hli) {
    if (c.m_nHighlightSector < 0) return false;
    Result<int> got = in.ReadSectors(c.m_nHighlightSector, 1, hli->data());
    if (!got.ok() || got.value() != 1) return false;
    WriteBe32(*hli, kHliSPtm, start);
    WriteBe32(*hli, kHliEPtm, kForever);
    WriteBe32(*hli, kBtnSlEPtm, kForever);
    return true;
}

void CopyHighlight(const SectorBuffer& hli, MutableByteSpan nav) {
    std::copy_n(hli.begin() + kHliStart, kHliSize, nav.begin() + kHliStart);
}

// First position from `from` of 00 00 01 00, 00 00 01 BE or 00 00 01 B7, or -1.
// Every start code holds the bytes 00 00 01: the search goes from one 01 byte
// to the next, and the code at p = one - 2 must lie whole in the pack.
long FindPictureDataEnd(ByteSpan v, std::size_t from) {
    const std::uint8_t* data = v.data();
    for (std::size_t one = from + 2; one + 2 <= v.size();) {
        const void* hit = std::memchr(data + one, kStartCodeLastByte, v.size() - 1 - one);
        if (hit == nullptr) return -1;
        one = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
        std::uint8_t code = data[one + 1];
        if (data[one - 1] == 0 && data[one - 2] == 0 &&
            (code == kCodePicture || code == kCodePadding || code == kCodeSequenceEnd))
            return static_cast<long>(one - 2);
        ++one;
    }
    return -1;
}

// The repeat of the still in a later VOBU, made from the VOBU's nav pack.
void WriteRepeatPack(StillWrite& w, MutableByteSpan pack, int index) {
    // The entry's sector is its VOBU's nav pack: the repeat shows from the
    // VOBU's start.
    std::uint32_t pts = ReadBe32(pack, kPciVobuSPtm);
    bool last = ++w.repeatsWritten == w.repeats;
    if (w.RepeatsStill() &&
        BuildRepeatPack(
            pack, RepeatPicture(w.format, static_cast<unsigned>(w.repeatsWritten), last), pts))
        return;
    BuildPaddingPack(pack);
    if (index >= 0 && w.RepeatsStill())
        LogPair(InfoSink, "NOTE: no room for the still's repeat at output sector %d\n",
                "NOTE: pas de place pour la répétition de l'image fixe au secteur %d\n",
                w.cell.facts.firstSector + index);
}

// One sector of a rebuilt cell, from its input bytes to what is written.
void RebuildSector(StillWrite& w, MutableByteSpan buf, int index) {
    const SectorInfo& e = w.cell.Entry(index);
    int s = w.cell.facts.firstSector + index;
    if (e.m_nKind == kKindNav) RebuildNavPack(w, buf, index, s);
    if (e.m_nIFramePart == kIFrameFirst) CCell::CloseGop(buf);
    if (e.m_nIFramePart == kIFrameLast && !e.m_bNoRoom)
        w.RepeatsStill() ? CCell::PutPictureEnd(buf) : CCell::PutSequenceEnd(buf);
    if (e.m_nVideoClass == kVideoRepeat) WriteRepeatPack(w, buf, index);
    if (w.cell.m_bRebuilt && (e.m_nVideoClass == kVideoIFrame || e.m_nVideoClass == kVideoRepeat ||
                              e.m_nKind == kKindSubpicture)) {
        WriteBe16(buf, kPackScrHigh, e.m_wScrHigh);
        WriteBe32(buf, kPackScrLow, e.m_dwScrLow);
    }
}

// Reads the input sectors of entries [from, to) into consecutive 2048-byte
// slots of `dst`: the packs the reader kept aside are copied, and entries
// whose sectors lie close together are read at once.
Status FetchEntries(const CCell& c, const VobReader& in, int from, int to, std::uint8_t* dst,
                    std::vector<std::uint8_t>& run) {
    for (int k = from; k < to;) {
        std::int64_t first = c.Entry(k).m_nSector;
        if (const std::uint8_t* kept = in.Kept(first); kept != nullptr) {
            std::memcpy(dst + static_cast<std::size_t>(k - from) * kSectorSize, kept, kSectorSize);
            ++k;
            continue;
        }
        if (first < 0) {
            LogPair(ErrorSink, "Couldn't seek to sector %d, exiting \n",
                    "Impossible d'aller au secteur %d, annulation\n", c.Entry(k).m_nSector);
            return Status::kFailed;
        }
        std::int64_t last = first;
        bool straight = true;  // entries k.. hold first, first + 1, ...
        int j = k + 1;
        for (; j < to; ++j) {
            std::int64_t s = c.Entry(j).m_nSector;
            if (s < first || s > last + 1 + kRunGap || s - first >= kRunSectors ||
                in.Kept(s) != nullptr)
                break;
            straight = straight && s == first + (j - k);
            last = std::max(last, s);
        }
        int span = static_cast<int>(last - first + 1);
        std::uint8_t* slot = dst + static_cast<std::size_t>(k - from) * kSectorSize;
        std::uint8_t* target = slot;
        if (!straight) {
            run.resize(static_cast<std::size_t>(span) * kSectorSize);
            target = run.data();
        }
        Result<int> got = in.ReadSectors(first, span, target);
        int held = got.ok() ? got.value() : 0;
        for (int m = k; m < j; ++m) {
            std::int64_t offset = c.Entry(m).m_nSector - first;
            if (offset >= held) {
                LogPair(ErrorSink, "Couldn't read sector %d, exiting \n",
                        "Impossible de lire le secteur %d, annulation\n", c.Entry(m).m_nSector);
                return Status::kFailed;
            }
            if (!straight)
                std::memcpy(dst + static_cast<std::size_t>(m - from) * kSectorSize,
                            run.data() + static_cast<std::size_t>(offset) * kSectorSize,
                            kSectorSize);
        }
        k = j;
    }
    return Status::kOk;
}

// The entries of a rebuilt cell that are finished in memory: the still, the
// subpictures and the end pack lie among them.
int HeldCount(const CCell& c) {
    int held = std::min(c.m_nSectorCount, 2);
    for (int j = c.FirstSubpicture(0); j >= 0; j = c.NextSubpicture(j, 0))
        held = std::max(held, j + 1);
    return std::max(held, EndPackEntry(c) + 1);
}

}  // namespace

namespace {

// The input cell's sectors as they are, in large blocks; each nav pack gets
// its output sector number.
Status CopyEntries(CCell& c, VobReader& in, VobWriter& out, std::vector<std::uint8_t>& run) {
    for (int k = 0; k < c.m_nSectorCount;) {
        int n = std::min(c.m_nSectorCount - k, VobWriter::kBlockSectors);
        for (int i = k; i < k + n; ++i)
            if (c.AbortRequested(i)) return Status::kAborted;  // the caller says what is left
        Result<std::uint8_t*> room = out.Reserve(n);
        if (!room.ok()) return room.status();
        if (FetchEntries(c, in, k, k + n, room.value(), run) != Status::kOk) {
            LogReadFailed();
            return Status::kFailed;
        }
        for (int i = k; i < k + n; ++i) {
            if (c.Entry(i).m_nKind != kKindNav) continue;
            MutableByteSpan buf(room.value() + static_cast<std::size_t>(i - k) * kSectorSize,
                                kSectorSize);
            std::uint32_t sector = static_cast<std::uint32_t>(out.Sector() + (i - k));
            WriteBe32(buf, kPciNvPckLbn, sector);
            WriteBe32(buf, kDsiNvPckLbn, sector);
        }
        out.Put(n);
        k += n;
    }
    return Status::kOk;
}

}  // namespace

Status CCell::WriteCell(VobReader& in, VobWriter& out, bool rebuilt, TvStandard standard) {
    // An empty table (no still could be assembled) writes nothing; what such a
    // cell becomes is the caller's choice.
    if (m_nSectorCount <= 0) return Status::kOk;
    if (out.Sector() > INT_MAX - m_nSectorCount) {
        LogWriteFailed();
        return Status::kFailed;
    }
    facts.firstSector = static_cast<int>(out.Sector());
    if (!rebuilt) return CopyEntries(*this, in, out, buffers.run);

    StillWrite w(*this);
    w.standard = standard;
    for (int i = 0; i < m_nSectorCount; ++i)
        if (Entry(i).m_nVideoClass == kVideoRepeat) ++w.repeats;

    // The still cell's first entries are finished in memory: the still (entry
    // 1), the subpictures and the end pack.
    HeldEntries held;
    held.count = HeldCount(*this);
    buffers.held.resize(static_cast<std::size_t>(held.count) * kSectorSize);
    held.data = buffers.held.data();
    if (FetchEntries(*this, in, 0, held.count, held.data, buffers.run) != Status::kOk) {
        LogReadFailed();
        return Status::kFailed;
    }
    // The still gives the repeats their format before the first nav pack,
    // which tells of them, is made.
    if (w.repeats > 0 && m_nSectorCount > 1 && Entry(1).m_nIFramePart == kIFrameFirst)
        ReadRepeatFormat(w, held.Span(1), 1);
    if (Entry(0).m_nKind == kKindNav) w.firstVobuPtm = ReadBe32(held.Span(0), kPciVobuSPtm);
    for (int i = 0; i < held.count; ++i) {
        if (AbortRequested(i)) return Status::kAborted;
        RebuildSector(w, held.Span(i), i);
    }
    Stamp pts = StampStillPicture(w, in, held);
    StampSubpictureUnits(*this, held, pts);
    if (int e = EndPackEntry(*this); e >= 0) MakeEndPack(held.Span(e));
    if (options.fixSubpictures) FixSubPicStops([&held](int entry) { return held.At(entry); });
    SectorBuffer hli{};
    bool highlight = ReadHighlight(*this, in, DecodePts(pts), &hli);
    for (int i = 0; i < held.count; ++i) {
        if (highlight && Entry(i).m_nKind == kKindNav) CopyHighlight(hli, held.Span(i));
        if (Status s = out.Write(held.Span(i)); s != Status::kOk) return s;
    }

    // The later VOBUs of a cell that keeps its audio go straight to the output.
    for (int k = held.count; k < m_nSectorCount;) {
        int n = std::min(m_nSectorCount - k, VobWriter::kBlockSectors);
        Result<std::uint8_t*> room = out.Reserve(n);
        if (!room.ok()) return room.status();
        if (FetchEntries(*this, in, k, k + n, room.value(), buffers.run) != Status::kOk) {
            LogReadFailed();
            return Status::kFailed;
        }
        for (int i = k; i < k + n; ++i) {
            if (AbortRequested(i)) return Status::kAborted;
            MutableByteSpan buf(room.value() + static_cast<std::size_t>(i - k) * kSectorSize,
                                kSectorSize);
            RebuildSector(w, buf, i);
            if (highlight && Entry(i).m_nKind == kKindNav) CopyHighlight(hli, buf);
        }
        out.Put(n);
        k += n;
    }
    return Status::kOk;
}

void CCell::CloseGop(MutableByteSpan v) {
    std::size_t from = PayloadStart(v);
    // Only codes whose following 32-bit word lies in this pack can be changed.
    std::size_t limit = v.size() >= 4 ? v.size() - 4 : 0;
    long gop = FindStartCode(v, from, limit, kCodeGop);
    if (gop < 0) {
        LogPair(ErrorSink, "WARNING: Didn't find GOP start code, can't set Closed GOP flag\n",
                "ATTENTION: Pas de code \"Start GOP\", impossible de corriger le bit \"Closed "
                "GOP\"\n");
        return;
    }
    std::size_t flags = static_cast<std::size_t>(gop) + kGopFlagsByte;
    WriteU8(v, flags,
            static_cast<std::uint8_t>((ReadU8(v, flags) | kGopClosedGop) & ~kGopBrokenLink));
    long picture = FindStartCode(v, from, limit, kCodePicture);
    if (picture < 0) {
        LogPair(ErrorSink,
                "WARNING: Didn't find picture start code, can't adjust the temporal sequence "
                "number\n",
                "ATTENTION: Pas de \"picture start code\", impossible d'ajuster le code de "
                "séquence temporelle\n");
        return;
    }
    // The pictures that preceded the I-frame in display order are gone.
    std::size_t word = static_cast<std::size_t>(picture) + kPictureTemporalRef;
    WriteBe32(v, word, ReadBe32(v, word) & kWithoutTemporalRef);
}

void CCell::PutPictureEnd(MutableByteSpan v) {
    long found = FindPictureDataEnd(v, PayloadStart(v));
    if (found < 0) return;
    std::size_t at = static_cast<std::size_t>(found);
    // Zero bytes where no padding packet fits may stand before any start code,
    // inside the packet.
    std::size_t end = PadPackFrom(v, at) ? at : v.size();
    WriteBe16(v, kPesLength, static_cast<std::uint32_t>(end - kPesLengthBase));
}

void CCell::PutSequenceEnd(MutableByteSpan v) {
    long found = FindPictureDataEnd(v, PayloadStart(v));
    if (found < 0) {
        LogPair(ErrorSink,
                "\tFATAL ERROR! Didn't find end of I-frame! Can't put end_of_sequence or padding "
                "pack!\n",
                "\tERREUR! Impossible de trouver la fin de l'image. Impossible d'ajouter le code "
                "de fin de séquence\n");
        return;
    }
    std::size_t at = static_cast<std::size_t>(found);
    if (ReadU8(v, at + 3) == kCodeSequenceEnd) return;  // the video data already ends here
    WriteBe32(v, at, StartCodeWord(kCodeSequenceEnd));
    PadPackFrom(v, at + 4);
    WriteBe16(v, kPesLength, static_cast<std::uint32_t>(at + 4 - kPesLengthBase));
}
