/*
 * Tells packs apart by the start codes at fixed offsets, converts their time stamps between packed
 * fields and plain numbers, and pads unfinished packs. No state is kept, so each function depends
 * on its arguments alone. An SCR is split by DecodeScr, stepped or compared as a ScrValue and
 * packed again by EncodeScr; marker bits are dropped on the way in and set afresh on the way out.
 */
#include "format/sector.h"

#include <algorithm>

namespace {

// Sequence header: vertical_size_value is bits 19..8 of the word after the code.
constexpr std::size_t kSequenceSizeWord = 4;
constexpr unsigned kVerticalSizeShift = 8;
constexpr std::uint32_t kVerticalSizeMask = 0x0FFF;
constexpr std::uint32_t kNtscHeights[] = {480, 240};

}  // namespace

TvStandard SequenceHeaderStandard(ByteSpan sector) {
    long header = FindStartCode(sector, PayloadStart(sector), kSectorSize, kCodeSequenceHeader);
    std::size_t sizeWord = static_cast<std::size_t>(header) + kSequenceSizeWord;
    // A sequence header cut by the end of the pack holds no size to read.
    if (header < 0 || !Fits(sector.size(), sizeWord, 4)) return TvStandard::kUnknown;
    // The word is 12 bits of width, 12 of height and 8 others: 0x2D01E023 gives 0x1E0, which is
    // 480 and so NTSC.
    std::uint32_t height = ReadBe32(sector, sizeWord) >> kVerticalSizeShift & kVerticalSizeMask;
    bool ntsc = height == kNtscHeights[0] || height == kNtscHeights[1];
    // Any other height counts as PAL, so kUnknown means only a missing or cut header.
    return ntsc ? TvStandard::kNtsc : TvStandard::kPal;
}

// Bit 32 of the stamp is masked off and the markers go unchecked. A short span gives 0, the same
// as a real stamp of 0.
std::uint32_t DecodePts(ByteSpan p) {
    if (p.size() < 5) return 0;
    return (static_cast<std::uint32_t>(p[0]) >> 1 & 0x03) << 30 |
           static_cast<std::uint32_t>(p[1]) << 22 | (static_cast<std::uint32_t>(p[2]) >> 1) << 15 |
           static_cast<std::uint32_t>(p[3]) << 7 | static_cast<std::uint32_t>(p[4]) >> 1;
}

// The low bit of bytes 0, 2 and 4 is a marker that must be 1. Prefix 2 with pts 90000 gives 21 00
// 05 BF 21 in hex.
void EncodePts(MutableByteSpan p, std::uint32_t pts, std::uint8_t prefix) {
    if (p.size() < 5) return;
    p[0] = static_cast<std::uint8_t>((prefix & 0x0F) << 4 | (pts >> 30 & 0x03) << 1 | 1);
    p[1] = static_cast<std::uint8_t>(pts >> 22);
    p[2] = static_cast<std::uint8_t>((pts >> 15 & 0x7F) << 1 | 1);
    p[3] = static_cast<std::uint8_t>(pts >> 7);
    p[4] = static_cast<std::uint8_t>((pts & 0x7F) << 1 | 1);
}

ScrValue DecodeScr(std::uint16_t high, std::uint32_t low) {
    ScrValue scr;
    // The extension sits between the markers at bits 0 and 10; the base is gathered around those
    // at bit 26 of `low` and bit 10 of `high`.
    scr.m_wExt = static_cast<std::uint16_t>(low >> 1 & 0x1FF);
    scr.m_dwBase = (low >> 11 & 0x7FFF) | (low >> 27 & 0x1F) << 15 |
                   (static_cast<std::uint32_t>(high) & 0x3FF) << 20 |
                   (static_cast<std::uint32_t>(high) >> 11 & 0x3) << 30;
    scr.m_byBase32 = static_cast<std::uint8_t>(high >> 13 & 1);
    return scr;
}

void EncodeScr(const ScrValue& scr, std::uint16_t* high, std::uint32_t* low) {
    std::uint32_t base = scr.m_dwBase;
    *low = (static_cast<std::uint32_t>(scr.m_wExt) & 0x1FF) << 1 | (base & 0x7FFF) << 11 |
           (base >> 15 & 0x1F) << 27 | 1u | 1u << 10 | 1u << 26;
    *high = static_cast<std::uint16_t>((base >> 20 & 0x3FF) | (base >> 30 & 0x3) << 11 |
                                       (scr.m_byBase32 & 1u) << 13 | 1u << 10 | 1u << 14);
}

void AdvanceScr(ScrValue* scr) {
    unsigned ext = scr->m_wExt + kPackTimeExt;
    // One subtraction is enough, as even a 9-bit 511 plus 86 stays below 600. From 250, the sum
    // 336 becomes 36 and the base grows by 147 in all.
    if (ext >= 300) {
        ext -= 300;
        scr->m_dwBase += 1;
    }
    scr->m_wExt = static_cast<std::uint16_t>(ext);
    scr->m_dwBase += kPackTimeBase;  // wraps at bit 31; bit 32 never changes
}

ScrValue NextScrTick(ScrValue scr) {
    if (++scr.m_wExt >= 300) {
        scr.m_wExt = 0;
        scr.m_dwBase += 1;
    }
    return scr;
}

int CompareScr(const ScrValue& a, const ScrValue& b) {
    // Plain unsigned order: a base that has wrapped to 0 sorts before 0xFFFFFFFF.
    if (a.m_dwBase != b.m_dwBase) return a.m_dwBase < b.m_dwBase ? -1 : 1;
    if (a.m_wExt != b.m_wExt) return a.m_wExt < b.m_wExt ? -1 : 1;
    return 0;
}

bool PadPackFrom(MutableByteSpan pack, std::size_t end) {
    constexpr std::size_t kPaddingHeader = 6;
    if (end > pack.size()) return false;
    if (!Fits(pack.size(), end, kPaddingHeader)) {
        std::fill(pack.begin() + static_cast<std::ptrdiff_t>(end), pack.end(), 0x00);
        return false;
    }
    WriteBe32(pack, end, 0x100u | kCodePadding);
    // The length leaves out the six header bytes: in a 2048-byte pack, `end` 2000 gives 42.
    WriteBe16(pack, end + 4, static_cast<std::uint32_t>(pack.size() - end - kPaddingHeader));
    std::fill(pack.begin() + static_cast<std::ptrdiff_t>(end + kPaddingHeader), pack.end(), 0xFF);
    return true;
}

namespace {

bool IsStartCode(ByteSpan s, std::size_t pos, std::uint8_t code) {
    return ReadBe32(s, pos) == (0x00000100u | code);
}

}  // namespace

SectorKind Classify(ByteSpan s, std::uint8_t* substream) {
    *substream = 0;
    std::uint32_t word = ReadBe32(s, kFirstPacket);
    if (word == 0) return kKindBlank;
    if (word == (0x100u | kCodeVideo)) return kKindVideo;
    if (word == (0x100u | kCodePadding)) return kKindPadding;
    if (word >= (0x100u | kCodeMpegAudioFirst) && word <= (0x100u | kCodeMpegAudioLast)) {
        *substream = static_cast<std::uint8_t>(word);
        return kKindAudio;
    }
    if (word == (0x100u | kCodePrivate1)) {
        std::uint8_t id = ReadU8(s, PayloadStart(s));
        if ((id >= 0x80 && id <= 0x87) || (id >= 0xA0 && id <= 0xA7)) {
            *substream = id;
            return kKindAudio;
        }
        if (id >= 0x20 && id <= 0x3F) {
            *substream = id;
            return kKindSubpicture;
        }
    }
    // Reached by a pack whose first packet is none of the above, such as a system header; both
    // private stream 2 codes must match.
    if (IsStartCode(s, kPciStartCode, kCodePrivate2) &&
        IsStartCode(s, kDsiStartCode, kCodePrivate2))
        return kKindNav;
    return kKindOther;
}
