// Byte offsets inside a 2048-byte menu VOB sector, in DVD-Video terms.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kSectorSize = 2048;

// Pack header (ISO/IEC 13818-1 pack, 14 bytes without stuffing).
constexpr std::size_t kPackScrHigh = 4;  // 16 bits: SCR base 32..20 with markers
constexpr std::size_t kPackScrLow = 6;   // 32 bits: SCR base 19..0 and extension
constexpr std::size_t kPackStuffing = 13;
constexpr std::size_t kFirstPacket = 14;  // start code of the first packet

// PES packet that starts at kFirstPacket.
constexpr std::size_t kPesLength = 18;        // 16 bits
constexpr std::size_t kPesFlags = 21;         // bit 7: PTS present, bit 6: DTS present
constexpr std::size_t kPesHeaderLength = 22;  // PES_header_data_length
constexpr std::size_t kPesHeaderData = 23;    // PTS (5 bytes), then DTS (5 bytes)
constexpr std::size_t kPesPayloadBase = 23;   // payload = 23 + byte 22

// Every start code begins with the 24-bit prefix 00 00 01; the byte after it
// is one of the start code values below. StartCodeWord is the whole code as a
// big-endian 32-bit word.
constexpr std::uint32_t kStartCodePrefix = 0x000001;
constexpr std::uint32_t StartCodeWord(std::uint8_t code) {
    return kStartCodePrefix << 8 | code;
}

// Start code values (the byte after 00 00 01).
constexpr std::uint8_t kCodePicture = 0x00;
constexpr std::uint8_t kCodeSequenceHeader = 0xB3;
constexpr std::uint8_t kCodeSequenceEnd = 0xB7;
constexpr std::uint8_t kCodeGop = 0xB8;
constexpr std::uint8_t kCodePack = 0xBA;
constexpr std::uint8_t kCodeSystemHeader = 0xBB;
constexpr std::uint8_t kCodePrivate1 = 0xBD;
constexpr std::uint8_t kCodePadding = 0xBE;
constexpr std::uint8_t kCodePrivate2 = 0xBF;
constexpr std::uint8_t kCodeVideo = 0xE0;
// MPEG-1 and MPEG-2 audio streams (MPEG-1 layer II on many PAL discs).
constexpr std::uint8_t kCodeMpegAudioFirst = 0xC0;
constexpr std::uint8_t kCodeMpegAudioLast = 0xDF;

// Nav pack: PCI packet (data from 45) and DSI packet (data from 1031).
constexpr std::size_t kPciStartCode = 38;
constexpr std::size_t kPciNvPckLbn = 45;
constexpr std::size_t kPciVobuSPtm = 57;
constexpr std::size_t kPciVobuEPtm = 61;
constexpr std::size_t kPciVobuSeEPtm = 65;
constexpr std::size_t kHliStart = 141;  // whole highlight information: 141..834
constexpr std::size_t kHliSize = 694;
constexpr std::size_t kHliSs = 141;  // 16 bits; 2 = same buttons as the previous VOBU
constexpr std::size_t kHliSPtm = 143;
constexpr std::size_t kHliEPtm = 147;
constexpr std::size_t kBtnSlEPtm = 151;
constexpr std::size_t kBtnNs = 158;
constexpr std::size_t kFoacBtnn = 162;
constexpr std::size_t kButtonTable = 187;  // 36 entries of 18 bytes
constexpr std::size_t kButtonEntrySize = 18;
constexpr std::size_t kMaxButtons = 36;
constexpr std::size_t kButtonCommand = 10;  // offset of the 8-byte command in an entry

constexpr std::size_t kDsiStartCode = 1024;
constexpr std::size_t kDsiNvPckLbn = 1035;
constexpr std::size_t kDsiVobuEa = 1039;
constexpr std::size_t kDsiVobu1stRefEa = 1043;
constexpr std::size_t kDsiVobu2ndRefEa = 1047;
constexpr std::size_t kDsiVobu3rdRefEa = 1051;
constexpr std::size_t kDsiVobuVobIdn = 1055;
constexpr std::size_t kDsiVobuCIdn = 1058;
constexpr std::size_t kDsiVobVSPtm = 1075;
constexpr std::size_t kDsiVobVEPtm = 1079;
constexpr std::size_t kDsiNxtVideo = 1265;
constexpr std::size_t kDsiFwdiFirst = 1269;  // FWDI 240 .. FWDI 1 (at 1341)
constexpr std::size_t kDsiFwdi1 = 1341;
constexpr std::size_t kDsiFwdiNext = 1345;
constexpr std::size_t kDsiBwdiPrev = 1349;
constexpr std::size_t kDsiBwdi1 = 1353;
constexpr std::size_t kDsiBwdiLast = 1425;   // BWDI 240
constexpr std::size_t kDsiSearchWords = 40;  // 1269..1425 in 4-byte steps
constexpr std::size_t kDsiPrevVideo = 1429;
constexpr std::size_t kDsiASynca = 1433;  // 8 x 16 bits
constexpr std::size_t kDsiASyncaCount = 8;

// Subpicture unit header and display control sequence.
constexpr std::size_t kSpuSize = 0;       // SPDSZ
constexpr std::size_t kSpuDcsqTable = 2;  // SP_DCSQTA
constexpr std::size_t kDcsqStartTime = 0;
constexpr std::size_t kDcsqNext = 2;
constexpr std::size_t kDcsqCommands = 4;
constexpr std::uint8_t kSpuCmdStopDisplay = 0x02;
constexpr std::uint8_t kSpuCmdEnd = 0xFF;

// PES header time stamps (ISO/IEC 13818-1): flags in byte kPesFlags, then the
// PTS and, when present, the DTS, five bytes each with a four-bit prefix.
constexpr std::uint8_t kPesPtsFlag = 0x80;
constexpr std::uint8_t kPesDtsFlag = 0x40;
constexpr std::size_t kPesPts = 23;
constexpr std::size_t kPesDts = 28;
constexpr std::size_t kPtsSize = 5;
constexpr std::uint8_t kPtsPrefixOnly = 0x2;  // '0010': PTS without DTS
constexpr std::uint8_t kPtsPrefixPair = 0x3;  // '0011': PTS followed by a DTS

// Subpicture pack: the unit's bytes begin after the PES header and the
// substream ID byte, at kSpuDataBase + (byte kPesHeaderLength).
constexpr std::size_t kSpuDataBase = 24;

// MPEG-2 video headers, offsets from the first byte of their start code.
constexpr std::size_t kGopFlagsByte = 7;  // last byte of time_code word
constexpr std::uint8_t kGopClosedGop = 0x40;
constexpr std::uint8_t kGopBrokenLink = 0x20;
constexpr std::size_t kPictureTemporalRef = 4;  // top 10 bits of this word
