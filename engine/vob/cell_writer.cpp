// Still-cell writer: copies an animated cell into the output menu VOB, or
// writes a rebuilt still cell and then finishes it in place (time stamps,
// subpicture units, end pack, stop commands, highlight information).
#include <sys/types.h>
#include <algorithm>
#include <array>
#include <climits>

#include "cell.h"
#include "format/sector_io.h"
#include "log.h"

namespace {

using SectorBuffer = std::array<std::uint8_t, kSectorSize>;
using Stamp = std::array<std::uint8_t, kPtsSize>;

constexpr off_t kSectorBytes = static_cast<off_t>(kSectorSize);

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
// looked for (muxers put a few audio or subpicture packs before it).
constexpr int kStampSearchSectors = 256;

bool SeekTo(std::FILE* f, std::int64_t sector, std::size_t offset = 0) {
    if (sector < 0) return false;
    return fseeko(f, static_cast<off_t>(sector) * kSectorBytes + static_cast<off_t>(offset),
                  SEEK_SET) == 0;
}

bool WriteSectorAt(std::FILE* f, std::int64_t sector, const std::uint8_t* buf) {
    return SeekTo(f, sector) && std::fwrite(buf, 1, kSectorSize, f) == kSectorSize;
}

bool ReadWholeSector(std::FILE* f, std::int64_t sector, std::uint8_t* buf) {
    return ReadSectorAt(f, sector, buf) == kSectorSize;
}

// The input VOB is only read: random reads go through its descriptor and keep
// the cell reader's buffered data.
bool ReadInputSector(std::FILE* in, std::int64_t sector, std::uint8_t* buf) {
    return PreadSector(in, sector, buf) == kSectorSize;
}

void LogWriteFailed() {
    LogPair(ErrorSink, "Write failed, exiting\n", "Impossible d'écrire, annulation\n");
}

// --- rebuilt nav pack --------------------------------------------------------

// The still's format, from its first pack (in c.m_Buffer), for the repeats of
// a cell that keeps its audio; a still the program cannot repeat leaves the
// later VOBUs without a picture, as padding.
void ReadRepeatFormat(CCell& c, int index) {
    c.m_StillFormat = ReadStillFormat(c.m_Buffer);
    if (c.m_StillFormat.known) return;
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

void SetNavAddresses(const CCell& c, MutableByteSpan buf, int i, int s) {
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
    } else if (c.RepeatsStill()) {
        int repeat = RepeatInVobu(c, i);
        if (repeat > i) firstRef = static_cast<std::uint32_t>(repeat - i);
    }
    WriteBe32(buf, kDsiVobu1stRefEa, firstRef);
    WriteBe32(buf, kDsiVobu2ndRefEa, 0);
    WriteBe32(buf, kDsiVobu3rdRefEa, 0);
}

void SetFirstVobuTimes(CCell& c, MutableByteSpan buf) {
    std::uint32_t start = ReadBe32(buf, kPciVobuSPtm);
    c.m_nFirstVobuPtm = static_cast<int>(start);
    int standard = VideoStandard.load();
    if (standard == kStandardUnknown)
        LogPair(InfoSink,
                "WARNING: Unknown video format while adjusting End of Presentation Time\n",
                "ATTENTION: Le format video n'a pas été trouvé\n");
    std::uint32_t frame = standard == kStandardNtsc ? kFrameNtsc : kFramePal;
    WriteBe32(buf, kPciVobuSeEPtm, start + frame);
    if (c.NextVobu(0) < 0 && !c.m_bHasButtons) WriteBe32(buf, kPciVobuEPtm, start + frame);
}

void SetSearchInfo(const CCell& c, MutableByteSpan buf, int i) {
    // Every VOBU of a cell that repeats its still has a picture.
    int nextVideo = c.RepeatsStill() ? c.NextVobu(i) : -1;
    int prevVideo = c.RepeatsStill() && i > 0 ? c.PrevVobu(i) : -1;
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

void RebuildNavPack(CCell& c, MutableByteSpan buf, int i, int s) {
    SetNavAddresses(c, buf, i, s);
    if (i == 0) SetFirstVobuTimes(c, buf);
    SetSearchInfo(c, buf, i);
    SetAudioSync(c, buf, i);
    if (c.Entry(i).m_byMark != 0) {
        WriteBe32(buf, kHliSPtm, static_cast<std::uint32_t>(c.m_nFirstVobuPtm));
        WriteBe32(buf, kHliEPtm, kForever);
        WriteBe32(buf, kBtnSlEPtm, kForever);
    }
}

// --- time stamps of the still picture ----------------------------------------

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
    WriteU8(s, pos, static_cast<std::uint8_t>(prefix << 4 | (stamp[0] & 0x0F)));
    for (std::size_t k = 1; k < kPtsSize; ++k)
        WriteU8(s, pos + k, stamp[k]);
}

// The time stamps of the cell's first picture: the first video pack with a
// PTS in the cell's first VOBU. The pack right after the nav pack need not be
// video (ffmpeg's and mplex's muxers may put audio or subpicture packs there).
PesStamps FindFirstPictureStamps(std::FILE* in, std::int64_t navSector) {
    SectorBuffer buf;
    for (int k = 1; k <= kStampSearchSectors; ++k) {
        if (!ReadInputSector(in, navSector + k, buf.data())) break;
        std::uint8_t substream = 0;
        SectorKind kind = Classify(buf, &substream);
        if (kind == kKindNav) break;
        if (kind != kKindVideo) continue;
        PesStamps st = ReadStamps(buf);
        if (st.hasPts) return st;
    }
    return {};
}

// Gives the still picture (output entry 1) the first picture's time stamps,
// each written into the field the still's own header has: a blind copy of ten
// bytes would overwrite picture data where the two headers differ in length.
// Returns the PTS every subpicture unit and the highlight then start with.
Stamp StampStillPicture(CCell& c, std::FILE* in, std::FILE* out) {
    PesStamps src = FindFirstPictureStamps(in, c.Entry(0).m_nSector);
    SectorBuffer dst{};
    std::int64_t still = static_cast<std::int64_t>(c.m_nFirstSector) + 1;
    bool haveStill = c.m_nSectorCount > 1 && ReadWholeSector(out, still, dst.data()) &&
                     ReadBe32(dst, kFirstPacket) == (0x100u | kCodeVideo);
    PesStamps own = haveStill ? ReadStamps(dst) : PesStamps{};
    if (haveStill && src.hasPts && own.hasPts) {
        PutStamp(dst, kPesPts, src.pts, static_cast<std::uint8_t>(dst[kPesPts] >> 4));
        if (own.hasDts)
            PutStamp(dst, kPesDts, src.hasDts ? src.dts : src.pts,
                     static_cast<std::uint8_t>(dst[kPesDts] >> 4));
        WriteSectorAt(out, still, dst.data());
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
    EncodePts(start, static_cast<std::uint32_t>(c.m_nFirstVobuPtm), kPtsPrefixOnly);
    return start;
}

// Every kept subpicture unit starts with the still picture.
void StampSubpictureUnits(const CCell& c, std::FILE* out, const Stamp& pts) {
    SectorBuffer buf;
    for (int id = 0x20; id < 0x20 + kSubpictureStreams; ++id) {
        for (int j = c.FirstSubpicture(id); j >= 0; j = c.NextSubpicture(j, id)) {
            std::int64_t sector = static_cast<std::int64_t>(c.m_nFirstSector) + j;
            int flags = ReadByteAt(out, sector, kPesFlags);
            if (flags < 0 || (flags & kPesPtsFlag) == 0) continue;
            if (!ReadWholeSector(out, sector, buf.data())) continue;
            // A header that claims a PTS but is too short for one holds unit
            // data where the PTS would go.
            if (buf[kPesHeaderLength] < kPtsSize) continue;
            bool pair = (flags & kPesDtsFlag) != 0 && buf[kPesHeaderLength] >= 2 * kPtsSize;
            PutStamp(buf, kPesPts, pts, pair ? kPtsPrefixPair : kPtsPrefixOnly);
            WriteSectorAt(out, sector, buf.data());
        }
    }
}

// The end pack is the copy of the nav pack's entry that the cell analysis
// appends after an I-frame without room for an end code. An I-frame whose own
// last pack has no room, when no end pack could be appended, keeps its data.
void WriteEndPack(CCell& c, std::FILE* out) {
    int e = c.IFrameEnd(0);
    if (e <= 0 || !c.Entry(e).m_bNoRoom || c.Entry(e).m_nSector != c.Entry(0).m_nSector) return;
    std::int64_t sector = static_cast<std::int64_t>(c.m_nFirstSector) + e;
    if (!ReadWholeSector(out, sector, c.m_Buffer)) return;
    MutableByteSpan buf(c.m_Buffer);
    std::copy(kEndPackTemplate.begin(), kEndPackTemplate.end(),
              buf.subspan(kEndPackTemplateAt, kEndPackTemplate.size()).begin());
    CCell::PutSequenceEnd(buf);
    WriteSectorAt(out, sector, c.m_Buffer);
}

// Every nav pack of the still cell carries the cell's last button definition,
// valid from the still picture's start for ever.
void CopyHighlight(const CCell& c, std::FILE* in, std::FILE* out, std::uint32_t start) {
    if (c.m_nHighlightSector < 0) return;
    SectorBuffer hli;
    if (!ReadInputSector(in, c.m_nHighlightSector, hli.data())) return;
    WriteBe32(hli, kHliSPtm, start);
    WriteBe32(hli, kHliEPtm, kForever);
    WriteBe32(hli, kBtnSlEPtm, kForever);
    for (int k = 0; k < c.m_nSectorCount; ++k) {
        if (c.Entry(k).m_nKind != kKindNav) continue;
        if (SeekTo(out, static_cast<std::int64_t>(c.m_nFirstSector) + k, kHliStart))
            std::fwrite(ByteSpan(hli).subspan(kHliStart, kHliSize).data(), 1, kHliSize, out);
    }
}

// First position from `from` of 00 00 01 00, 00 00 01 BE or 00 00 01 B7, or -1.
long FindPictureDataEnd(ByteSpan v, std::size_t from) {
    for (std::size_t p = from; Fits(v.size(), p, 4); ++p) {
        std::uint32_t word = ReadBe32(v, p);
        if (word == (0x100u | kCodePicture) || word == (0x100u | kCodePadding) ||
            word == (0x100u | kCodeSequenceEnd))
            return static_cast<long>(p);
    }
    return -1;
}

}  // namespace

int CCell::WriteCell(std::FILE* in, std::FILE* out, int rebuilt) {
    // An empty table (no still could be assembled) writes nothing; what such a
    // cell becomes is the caller's choice.
    if (m_nSectorCount <= 0) return 0;
    off_t pos = ftello(out);
    if (pos < 0 || pos / kSectorBytes > INT_MAX - m_nSectorCount) {
        LogWriteFailed();
        return -1;
    }
    m_nFirstSector = static_cast<int>(pos / kSectorBytes);
    m_nRepeats = 0;
    m_nRepeatsWritten = 0;
    m_StillFormat = StillPictureFormat{};
    for (int i = 0; rebuilt && i < m_nSectorCount; ++i)
        if (Entry(i).m_nVideoClass == kVideoRepeat) ++m_nRepeats;
    // The still (entry 1) gives the repeats their format before the first nav
    // pack, which tells of them, is written.
    if (m_nRepeats > 0 && m_nSectorCount > 1 && Entry(1).m_nIFramePart == 1) {
        if (ReadEntry(in, 1) != 0) return -1;
        ReadRepeatFormat(*this, 1);
    }
    for (int i = 0; i < m_nSectorCount; ++i) {
        if (AbortRequested(i)) return -1;  // the caller's abort path says what is left
        if (ReadEntry(in, i) != 0) {
            LogPair(ErrorSink, "Read failed, exiting\n", "Impossible de lire. Annulation\n");
            return -1;
        }
        if ((rebuilt ? WriteRebuiltSector(out, i) : CopySector(out, i)) != 0) {
            LogWriteFailed();
            return -1;
        }
    }
    if (rebuilt) FinishCell(in, out);
    return 0;
}

int CCell::ReadEntry(std::FILE* in, int index) {
    bool valid = index >= 0 && index < m_nSectorCount;
    int sector = valid ? Entry(index).m_nSector : -1;
    if (!valid || sector < 0) {
        LogPair(ErrorSink, "Couldn't seek to sector %d, exiting \n",
                "Impossible d'aller au secteur %d, annulation\n", sector);
        return -1;
    }
    // The input is only read: a read through the descriptor keeps the
    // reader's buffered data for the next cell.
    if (PreadSector(in, sector, m_Buffer) != kSectorSize) {
        LogPair(ErrorSink, "Couldn't read sector %d, exiting \n",
                "Impossible de lire le secteur %d, annulation\n", sector);
        return -1;
    }
    return 0;
}

int CCell::CopySector(std::FILE* out, int index) {
    off_t pos = ftello(out);
    int sector = pos < 0 ? m_nFirstSector + index : static_cast<int>(pos / kSectorBytes);
    if (index >= 0 && index < m_nSectorCount && Entry(index).m_nKind == kKindNav) {
        WriteBe32(m_Buffer, kPciNvPckLbn, static_cast<std::uint32_t>(sector));
        WriteBe32(m_Buffer, kDsiNvPckLbn, static_cast<std::uint32_t>(sector));
    }
    if (pos < 0 || std::fwrite(m_Buffer, 1, kSectorSize, out) != kSectorSize) {
        LogPair(ErrorSink, "Couldn't write sector %d, exiting \n",
                "Impossible d'écrire au secteur %d, anulation\n", sector);
        return -1;
    }
    return 0;
}

int CCell::WriteRebuiltSector(std::FILE* out, int index) {
    int s = m_nFirstSector + index;
    if (index >= 0 && index < m_nSectorCount) {
        const SectorInfo& e = Entry(index);
        if (e.m_nKind == kKindNav) RebuildNavPack(*this, m_Buffer, index, s);
        if (e.m_nIFramePart == 1) CloseGop(m_Buffer);
        if (e.m_nIFramePart == 3 && !e.m_bNoRoom)
            RepeatsStill() ? PutPictureEnd(m_Buffer) : PutSequenceEnd(m_Buffer);
        if (e.m_nVideoClass == kVideoRepeat) WriteRepeatPack(index);
        if (m_bRebuilt && (e.m_nVideoClass == 1 || e.m_nVideoClass == kVideoRepeat ||
                           e.m_nKind == kKindSubpicture)) {
            WriteBe16(m_Buffer, kPackScrHigh, e.m_wScrHigh);
            WriteBe32(m_Buffer, kPackScrLow, e.m_dwScrLow);
        }
    }
    if (index < 0 || index >= m_nSectorCount ||
        std::fwrite(m_Buffer, 1, kSectorSize, out) != kSectorSize) {
        LogPair(ErrorSink, "Couldn't write sector %d, exiting \n",
                "Impossible d'écrire le secteur %d, annulation\n", s);
        return -1;
    }
    return 0;
}

int CCell::FinishCell(std::FILE* in, std::FILE* out) {
    if (m_nSectorCount <= 0) return 0;
    Stamp pts = StampStillPicture(*this, in, out);
    StampSubpictureUnits(*this, out, pts);
    WriteEndPack(*this, out);
    if (m_bFixSubPic) FixSubPicStops(out);
    CopyHighlight(*this, in, out, DecodePts(pts));
    fseeko(out, 0, SEEK_END);
    return 0;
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
    WriteBe32(v, word, ReadBe32(v, word) & 0x003FFFFFu);
}

void CCell::WriteRepeatPack(int index) {
    MutableByteSpan pack(m_Buffer);
    // The entry's sector is its VOBU's nav pack: the repeat shows from the
    // VOBU's start.
    std::uint32_t pts = ReadBe32(pack, kPciVobuSPtm);
    bool last = ++m_nRepeatsWritten == m_nRepeats;
    if (RepeatsStill() &&
        BuildRepeatPack(pack, RepeatPicture(m_StillFormat, m_nRepeatsWritten, last), pts))
        return;
    BuildPaddingPack(pack);
    if (index >= 0 && RepeatsStill())
        LogPair(InfoSink, "NOTE: no room for the still's repeat at output sector %d\n",
                "NOTE: pas de place pour la répétition de l'image fixe au secteur %d\n",
                m_nFirstSector + index);
}

void CCell::PutPictureEnd(MutableByteSpan v) {
    long found = FindPictureDataEnd(v, PayloadStart(v));
    if (found < 0) return;
    std::size_t at = static_cast<std::size_t>(found);
    // Zero bytes where no padding packet fits may stand before any start code,
    // inside the packet.
    std::size_t end = PadPackFrom(v, at) ? at : v.size();
    WriteBe16(v, kPesLength, static_cast<std::uint32_t>(end - kFirstPacket - 6));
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
    WriteBe32(v, at, 0x100u | kCodeSequenceEnd);
    PadPackFrom(v, at + 4);
    WriteBe16(v, kPesLength, static_cast<std::uint32_t>(at - 16));
}
