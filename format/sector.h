// One 2048-byte pack of a menu VOB: its kind, and the SCR and PTS field codecs.
// Pure functions of a pack's bytes; the reads of sectors from a file are in
// sector_io.h, and the engine keeps its own record of each sector it reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/bytes.h"
#include "format/layout.h"
#include "format/video_standard.h"

enum SectorKind : int {
    kKindOther = 0,
    kKindNav = 1,
    kKindVideo = 2,
    kKindAudio = 3,
    kKindSubpicture = 4,
    kKindPadding = 5,
    kKindBlank = 6,
};

// A 42-bit SCR split for arithmetic.
struct ScrValue {
    std::uint16_t m_wExt = 0;     // 0..299
    std::uint32_t m_dwBase = 0;   // base bits 31..0
    std::uint8_t m_byBase32 = 0;  // base bit 32
};

// One pack at 10.08 Mbit/s: 146 * 300 + 86 ticks of 27 MHz.
constexpr std::uint32_t kPackTimeBase = 146;
constexpr std::uint16_t kPackTimeExt = 86;

std::uint32_t DecodePts(ByteSpan fivebytes);
// Writes `pts` (low 32 bits; bit 32 clear) into five bytes with the given
// four-bit prefix ('0010' PTS only, '0011' PTS of a PTS+DTS pair, '0001' DTS).
void EncodePts(MutableByteSpan fivebytes, std::uint32_t pts, std::uint8_t prefix);

ScrValue DecodeScr(std::uint16_t high, std::uint32_t low);
void EncodeScr(const ScrValue& scr, std::uint16_t* high, std::uint32_t* low);
void AdvanceScr(ScrValue* scr);
// The SCR one 27 MHz tick after `scr`.
ScrValue NextScrTick(ScrValue scr);
// Orders SCRs by base bits 31..0, then by extension; bit 32 takes no part.
int CompareScr(const ScrValue& a, const ScrValue& b);

// Fills a pack from `end` on: a padding packet, or zero bytes where its
// six-byte header does not fit. True for the padding packet.
bool PadPackFrom(MutableByteSpan pack, std::size_t end);

// The start of the PES payload of the packet at kFirstPacket: 23 + byte 22.
inline std::size_t PayloadStart(ByteSpan sector) {
    return kPesPayloadBase + ReadU8(sector, kPesHeaderLength);
}

// A button's 10-bit start and end coordinates, packed over the three bytes
// at `first` of its highlight entry (0: x, 3: y).
inline unsigned ButtonCoordinateStart(ByteSpan entry, std::size_t first) {
    return (ReadU8(entry, first) & 0x3Fu) * 16u + (ReadU8(entry, first + 1) >> 4);
}
inline unsigned ButtonCoordinateEnd(ByteSpan entry, std::size_t first) {
    return (ReadU8(entry, first + 1) & 0x03u) * 256u + ReadU8(entry, first + 2);
}
constexpr std::size_t kButtonX = 0;
constexpr std::size_t kButtonY = 3;

// Sector kind from the packet start code at offset 14; `substream` receives the
// private stream 1 substream ID of AC-3, LPCM and subpicture packs, the stream
// ID (0xC0..0xDF) of MPEG audio packs, and 0 for other kinds. The two ranges of
// audio IDs do not meet, so one byte tells every audio stream of a cell apart.
SectorKind Classify(ByteSpan sector, std::uint8_t* substream);

// The television standard of the first MPEG-2 sequence header in the payload
// of video pack `sector`, by its picture height; kUnknown where the pack holds
// no whole one.
TvStandard SequenceHeaderStandard(ByteSpan sector);
