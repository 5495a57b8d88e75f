// The repeat picture of a still cell that keeps its audio (ISO/IEC 13818-2):
// the still's format read from its headers, the P picture coded bit by bit,
// and the pack that carries it.
#include "repeat_picture.h"

#include <algorithm>

#include "format/layout.h"
#include "format/sector.h"

namespace {

constexpr std::uint8_t kCodeExtension = 0xB5;
constexpr std::uint8_t kCodeFirstSlice = 0x01;
constexpr std::uint8_t kCodeLastSlice = 0xAF;
constexpr unsigned kSequenceExtensionId = 1;
constexpr unsigned kPictureCodingExtensionId = 8;
constexpr unsigned kFramePicture = 3;
constexpr unsigned kChroma420 = 1;
constexpr int kMacroblock = 16;

// Picture header fields of a P picture.
constexpr unsigned kCodingTypeP = 2;
constexpr unsigned kVbvDelayVariable = 0xFFFF;
constexpr unsigned kForwardFCodeMpeg2 = 7;  // '111': the f_codes are in the extension
// Picture coding extension: forward f_codes 1 (zero motion needs no more),
// backward ones 15 (not used).
constexpr unsigned kFCodeUsed = 1;
constexpr unsigned kFCodeUnused = 15;
constexpr unsigned kQuantiserScaleCode = 1;

// Macroblock codes of a P picture: type "motion compensated, not coded"
// ('001'), and a zero motion vector component ('1').
constexpr unsigned kTypeForwardNotCoded = 0x1;
constexpr int kTypeBits = 3;
constexpr unsigned kZeroMotion = 0x1;
// macroblock_address_increment: escape (+33) and the codes of 1..33.
constexpr unsigned kIncrementEscape = 0x008;
constexpr int kIncrementEscapeBits = 11;
constexpr int kIncrementEscapeValue = 33;
struct Code {
    std::uint16_t bits;
    std::uint8_t length;
};
constexpr Code kIncrement[34] = {
    {0, 0},     {0x1, 1},   {0x3, 3},   {0x2, 3},   {0x3, 4},   {0x2, 4},   {0x3, 5},
    {0x2, 5},   {0x7, 7},   {0x6, 7},   {0xB, 8},   {0xA, 8},   {0x9, 8},   {0x8, 8},
    {0x7, 8},   {0x6, 8},   {0x17, 10}, {0x16, 10}, {0x15, 10}, {0x14, 10}, {0x13, 10},
    {0x12, 10}, {0x23, 11}, {0x22, 11}, {0x21, 11}, {0x20, 11}, {0x1F, 11}, {0x1E, 11},
    {0x1D, 11}, {0x1C, 11}, {0x1B, 11}, {0x1A, 11}, {0x19, 11}, {0x18, 11},
};

// PES header of the repeat pack: '10', original, PTS only, five bytes of it.
constexpr std::uint8_t kPesMarkerOriginal = 0x81;
constexpr std::size_t kRepeatPesHeader = 9;  // start code to header length
constexpr std::size_t kPtsBytes = 5;
constexpr std::size_t kPaddingHeader = 6;

class BitWriter {
public:
    void Put(std::uint32_t value, int bits) {
        for (int k = bits - 1; k >= 0; --k) {
            current_ = static_cast<std::uint8_t>(current_ << 1 | (value >> k & 1u));
            if (++count_ == 8) Flush();
        }
    }
    void StartCode(std::uint8_t code) {
        Align();
        Put(kStartCodePrefix, 24);
        Put(code, 8);
    }
    void Align() {
        while (count_ != 0)
            Put(0, 1);
    }
    std::vector<std::uint8_t> Take() {
        Align();
        return std::move(out_);
    }

private:
    void Flush() {
        out_.push_back(current_);
        current_ = 0;
        count_ = 0;
    }
    std::vector<std::uint8_t> out_;
    std::uint8_t current_ = 0;
    int count_ = 0;
};

// The extension with identifier `id` at or after `from`, before the next
// picture or slice; -1 when absent.
long FindExtension(ByteSpan v, std::size_t from, std::size_t end, unsigned id) {
    for (long p = FindStartCode(v, from, end, kCodeExtension); p >= 0;
         p = FindStartCode(v, static_cast<std::size_t>(p) + 4, end, kCodeExtension)) {
        std::size_t at = static_cast<std::size_t>(p);
        long picture = FindStartCode(v, from, at, kCodePicture);
        if (picture >= 0) return -1;
        if (ReadU8(v, at + 4) >> 4 == id) return p;
    }
    return -1;
}

void PutIncrement(BitWriter& w, int increment) {
    for (; increment > kIncrementEscapeValue; increment -= kIncrementEscapeValue)
        w.Put(kIncrementEscape, kIncrementEscapeBits);
    w.Put(kIncrement[increment].bits, kIncrement[increment].length);
}

void PutPredictedMacroblock(BitWriter& w, int increment) {
    PutIncrement(w, increment);
    w.Put(kTypeForwardNotCoded, kTypeBits);
    w.Put(kZeroMotion, 1);  // horizontal
    w.Put(kZeroMotion, 1);  // vertical
}

}  // namespace

StillPictureFormat ReadStillFormat(ByteSpan v) {
    StillPictureFormat f;
    std::size_t from = PayloadStart(v);
    std::size_t end = std::min<std::size_t>(v.size(), kFirstPacket + 6 + ReadBe16(v, kPesLength));
    long seq = FindStartCode(v, from, end, kCodeSequenceHeader);
    if (seq < 0 || static_cast<std::size_t>(seq) + 8 > end) return f;
    std::size_t s = static_cast<std::size_t>(seq);
    long ext = FindExtension(v, s + 4, end, kSequenceExtensionId);
    long picture = FindStartCode(v, s + 4, end, kCodePicture);
    if (ext < 0 || picture < 0 || static_cast<std::size_t>(ext) + 7 > end) return f;
    long coding =
        FindExtension(v, static_cast<std::size_t>(picture) + 4, end, kPictureCodingExtensionId);
    if (coding < 0 || static_cast<std::size_t>(coding) + 9 > end) return f;
    std::size_t e = static_cast<std::size_t>(ext) + 4;
    std::size_t c = static_cast<std::size_t>(coding) + 4;
    unsigned chroma = ReadU8(v, e + 1) >> 1 & 3u;
    unsigned widthExt = (ReadU8(v, e + 1) & 1u) << 1 | ReadU8(v, e + 2) >> 7;
    unsigned heightExt = ReadU8(v, e + 2) >> 5 & 3u;
    bool progressiveSequence = (ReadU8(v, e + 1) >> 3 & 1u) != 0;
    unsigned structure = ReadU8(v, c + 2) & 3u;
    f.width = static_cast<int>(ReadU8(v, s + 4) << 4 | ReadU8(v, s + 5) >> 4 | widthExt << 12);
    f.height =
        static_cast<int>((ReadU8(v, s + 5) & 0x0Fu) << 8 | ReadU8(v, s + 6) | heightExt << 12);
    f.topFieldFirst = (ReadU8(v, c + 3) >> 7) != 0;
    f.progressiveFrame = (ReadU8(v, c + 4) >> 7) != 0;
    // An interlaced sequence codes frame pictures in rows of 32 lines.
    int rowLines = progressiveSequence ? kMacroblock : 2 * kMacroblock;
    f.rows = (f.height + rowLines - 1) / rowLines * (rowLines / kMacroblock);
    f.columns = (f.width + kMacroblock - 1) / kMacroblock;
    f.known = chroma == kChroma420 && structure == kFramePicture && f.columns > 0 && f.rows > 0 &&
              f.rows <= kCodeLastSlice - kCodeFirstSlice + 1;
    return f;
}

std::vector<std::uint8_t> RepeatPicture(const StillPictureFormat& f, unsigned temporalReference,
                                        bool last) {
    BitWriter w;
    w.StartCode(kCodePicture);
    w.Put(temporalReference & 0x3FFu, 10);
    w.Put(kCodingTypeP, 3);
    w.Put(kVbvDelayVariable, 16);
    w.Put(0, 1);  // full_pel_forward_vector
    w.Put(kForwardFCodeMpeg2, 3);
    w.Put(0, 1);  // extra_bit_picture
    w.StartCode(kCodeExtension);
    w.Put(kPictureCodingExtensionId, 4);
    w.Put(kFCodeUsed, 4);
    w.Put(kFCodeUsed, 4);
    w.Put(kFCodeUnused, 4);
    w.Put(kFCodeUnused, 4);
    w.Put(0, 2);  // intra_dc_precision
    w.Put(kFramePicture, 2);
    w.Put(f.topFieldFirst ? 1 : 0, 1);
    w.Put(1, 1);  // frame_pred_frame_dct: no motion type, no DCT type
    w.Put(0, 4);  // concealment vectors, q_scale_type, intra_vlc_format, alternate_scan
    w.Put(0, 1);  // repeat_first_field
    w.Put(f.progressiveFrame ? 1 : 0, 1);  // chroma_420_type
    w.Put(f.progressiveFrame ? 1 : 0, 1);
    w.Put(0, 1);  // composite_display_flag
    for (int r = 0; r < f.rows; ++r) {
        w.StartCode(static_cast<std::uint8_t>(kCodeFirstSlice + r));
        w.Put(kQuantiserScaleCode, 5);
        w.Put(0, 1);  // extra_bit_slice
        // A slice's first and last macroblocks are coded; those between are
        // skipped, which in a P picture also means zero motion.
        PutPredictedMacroblock(w, 1);
        if (f.columns > 1) PutPredictedMacroblock(w, f.columns - 1);
    }
    if (last) w.StartCode(kCodeSequenceEnd);
    return w.Take();
}

bool BuildRepeatPack(MutableByteSpan pack, const std::vector<std::uint8_t>& picture,
                     std::uint32_t pts) {
    std::size_t used = kFirstPacket + kRepeatPesHeader + kPtsBytes + picture.size();
    if (pack.size() != kSectorSize || used > kSectorSize ||
        (used < kSectorSize && kSectorSize - used < kPaddingHeader))
        return false;
    WriteBe32(pack, kFirstPacket, StartCodeWord(kCodeVideo));
    WriteBe16(pack, kPesLength, static_cast<std::uint32_t>(used - kFirstPacket - 6));
    WriteU8(pack, kPesFlags - 1, kPesMarkerOriginal);
    WriteU8(pack, kPesFlags, kPesPtsFlag);
    WriteU8(pack, kPesHeaderLength, kPtsBytes);
    EncodePts(pack.subspan(kPesPts, kPtsBytes), pts, kPtsPrefixOnly);
    std::copy(picture.begin(), picture.end(), pack.begin() + kPesPts + kPtsBytes);
    PadPackFrom(pack, used);
    return true;
}

void BuildPaddingPack(MutableByteSpan pack) {
    PadPackFrom(pack, kFirstPacket);
}
