/*
 * Lays out DVD sectors byte by byte from small spec structs and writes them to temporary files.
 * The Make functions start from a zeroed sector, so fields not written stay 0, and all but the
 * blank sector begin with PutPackHeader. MakePes does the work for video, private stream 1 and
 * MPEG audio packs. SequenceHeader, GopHeader and PictureHeader give fragments that Concat can
 * join into a PES payload, and TempVob puts finished sectors on disk.
 */
#include "support/sector_builder.h"

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "format/bytes.h"
#include "format/sector.h"

namespace {

void PutPackHeader(Sector& s, std::uint64_t scr) {
    WriteBe32(s, 0, 0x000001BA);
    SetScr(s, scr);
    // The 22-bit rate 25200 (0x6270) sits above two marker bits: 0x6270 << 2 | 3 = 0x0189C3.
    s[10] = 0x01;  // program_mux_rate 10.08 Mbit/s = 25200 * 50 byte/s
    s[11] = 0x89;
    s[12] = 0xC3;
    s[13] = 0xF8;  // no pack stuffing
}

}  // namespace

// The base has 33 bits: 0x100000005 splits into m_dwBase 5 and m_byBase32 1. Only the SCR bytes
// are overwritten, so this also works on a finished sector.
void SetScr(Sector& s, std::uint64_t base, std::uint16_t ext) {
    ScrValue v;
    v.m_dwBase = static_cast<std::uint32_t>(base);
    v.m_byBase32 = static_cast<std::uint8_t>(base >> 32 & 1);
    v.m_wExt = ext;
    std::uint16_t high;
    std::uint32_t low;
    EncodeScr(v, &high, &low);
    WriteBe16(s, kPackScrHigh, high);
    WriteBe32(s, kPackScrLow, low);
}

Sector MakeNavPack(const NavSpec& nav) {
    Sector s{};
    PutPackHeader(s, nav.scr);
    // System header.
    WriteBe32(s, 14, 0x000001BB);
    WriteBe16(s, 18, 18);
    // PCI packet: 00 00 01 BF, length 980, substream 0x00.
    WriteBe32(s, kPciStartCode, 0x000001BF);
    // The lengths chain the packets: 44 + 980 = 1024, where the DSI packet starts, and 1030 + 1018
    // = 2048, the end of the sector.
    WriteBe16(s, 42, 980);
    s[44] = 0x00;
    WriteBe32(s, kPciVobuSPtm, nav.sPtm);
    WriteBe32(s, kPciVobuEPtm, nav.ePtm);
    // btnNs can declare a count that differs from the entries written. Even a btnNs of 0 writes
    // the three fields, while no buttons and no btnNs leave them at 0, hliSs included.
    std::size_t count = nav.btnNs ? *nav.btnNs : nav.buttons.size();
    if (count > 0 || nav.btnNs) {
        WriteBe16(s, kHliSs, nav.hliSs);
        s[kBtnNs] = static_cast<std::uint8_t>(count);
        s[kFoacBtnn] = nav.forcedButton;
    }
    for (std::size_t b = 0; b < nav.buttons.size() && b < kMaxButtons; ++b) {
        const ButtonSpec& button = nav.buttons[b];
        std::size_t e = kButtonTable + b * kButtonEntrySize;
        // x0 = 300 (0x12C) and x1 = 400 (0x190) give 0x12 0xC1 0x90; the y pair is packed the same
        // way.
        s[e + 0] = static_cast<std::uint8_t>(button.x0 >> 4 & 0x3F);
        s[e + 1] = static_cast<std::uint8_t>((button.x0 & 0x0F) << 4 | (button.x1 >> 8 & 0x03));
        s[e + 2] = static_cast<std::uint8_t>(button.x1);
        s[e + 3] = static_cast<std::uint8_t>(button.y0 >> 4 & 0x3F);
        s[e + 4] = static_cast<std::uint8_t>((button.y0 & 0x0F) << 4 | (button.y1 >> 8 & 0x03));
        s[e + 5] = static_cast<std::uint8_t>(button.y1);
        std::memcpy(&s[e + kButtonCommand], button.command.data(), 8);
    }
    // DSI packet: 00 00 01 BF, length 1018, substream 0x01.
    WriteBe32(s, kDsiStartCode, 0x000001BF);
    WriteBe16(s, 1028, 1018);
    s[1030] = 0x01;
    WriteBe32(s, kDsiVobuEa, nav.vobuEa);
    WriteBe32(s, kDsiVobu1stRefEa, nav.firstRefEa);
    WriteBe16(s, kDsiVobuVobIdn, nav.vobId);
    s[kDsiVobuCIdn] = nav.cellId;
    return s;
}

namespace {

// The flags and the header length must agree with the bytes written after them: a PTS, a DTS and 3
// stuffing bytes give flags 0xC0 and length 13. A DTS without a PTS is ignored.
Sector MakePes(const PesSpec& pes, std::uint8_t streamId, std::optional<std::uint8_t> substream) {
    Sector s{};
    PutPackHeader(s, pes.scr);
    WriteBe32(s, kFirstPacket, 0x00000100u | streamId);
    WriteBe16(s, kPesLength, kSectorSize - 20);
    s[20] = 0x81;  // '10', original
    std::uint8_t flags = 0;
    std::size_t header = pes.extraHeaderBytes;
    if (pes.pts) {
        flags |= 0x80;
        header += 5;
    }
    if (pes.pts && pes.dts) {
        flags |= 0x40;
        header += 5;
    }
    s[kPesFlags] = flags;
    s[kPesHeaderLength] = static_cast<std::uint8_t>(header);
    std::size_t p = kPesHeaderData;
    if (pes.pts) {
        EncodePts(MutableByteSpan(&s[p], 5), *pes.pts, pes.dts ? 0x3 : 0x2);
        p += 5;
        if (pes.dts) {
            EncodePts(MutableByteSpan(&s[p], 5), *pes.dts, 0x1);
            p += 5;
        }
    }
    for (std::size_t k = 0; k < pes.extraHeaderBytes; ++k)
        s[p++] = 0xFF;
    // The substream byte counts as payload, not header, and takes one byte of the room below.
    if (substream) s[p++] = *substream;
    std::size_t room = kSectorSize - p;
    if (pes.payload.size() > room) throw std::length_error("payload does not fit the pack");
    // An empty payload has no data pointer to copy from.
    if (!pes.payload.empty()) std::memcpy(&s[p], pes.payload.data(), pes.payload.size());
    // s.data(): a payload that fills the pack ends at one past the last byte.
    std::memset(s.data() + p + pes.payload.size(), pes.fill, room - pes.payload.size());
    return s;
}

}  // namespace

Sector MakeVideoPack(const PesSpec& pes) {
    return MakePes(pes, kCodeVideo, std::nullopt);
}

Sector MakePrivate1Pack(const PesSpec& pes, std::uint8_t substream) {
    return MakePes(pes, kCodePrivate1, substream);
}

Sector MakeMpegAudioPack(const PesSpec& pes, std::uint8_t streamId) {
    return MakePes(pes, streamId, std::nullopt);
}

Sector MakePaddingPack(std::uint64_t scr) {
    Sector s{};
    PutPackHeader(s, scr);
    WriteBe32(s, kFirstPacket, 0x000001BE);
    WriteBe16(s, kPesLength, kSectorSize - 20);
    std::memset(&s[20], 0xFF, kSectorSize - 20);
    return s;
}

Sector MakeBlankSector() {
    return Sector{};
}

// Width and height take 12 bits each: 720 x 576 (0x2D0, 0x240) gives 0x2D 0x02 0x40.
std::vector<std::uint8_t> SequenceHeader(int width, int height) {
    return {0x00,
            0x00,
            0x01,
            kCodeSequenceHeader,
            static_cast<std::uint8_t>(width >> 4),
            static_cast<std::uint8_t>((width & 0x0F) << 4 | (height >> 8 & 0x0F)),
            static_cast<std::uint8_t>(height),
            0x23,  // 4:3, 29.97 (the tests only read the size)
            0xFF,
            0xFF,
            0xE0,
            0x18};
}

// A closed GOP sets closed_gop alone (0x40); an open one sets broken_link instead (0x20).
std::vector<std::uint8_t> GopHeader(bool closed) {
    // time_code 0 with its marker bit, then closed_gop and broken_link.
    return {0x00, 0x00, 0x01, kCodeGop,
            0x00, 0x08, 0x00, static_cast<std::uint8_t>(closed ? 0x40 : 0x20)};
}

// The temporal reference has 10 bits split over two bytes: coding type 2 with reference 5 gives
// 0x01 0x50.
std::vector<std::uint8_t> PictureHeader(int codingType, int temporalReference) {
    return {0x00,
            0x00,
            0x01,
            kCodePicture,
            static_cast<std::uint8_t>(temporalReference >> 2),
            static_cast<std::uint8_t>((temporalReference & 0x03) << 6 | (codingType & 7) << 3),
            0xFF,
            0xF8};
}

std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TempVob::TempVob() {
    // mkstemp overwrites the X's in place, so the name must be a writable array.
    char name[] = "/tmp/quorvane-test-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    path_ = name;
    file_ = fdopen(fd, "w+b");
}

TempVob::TempVob(const std::vector<Sector>& sectors) : TempVob() {
    for (const Sector& s : sectors)
        std::fwrite(s.data(), 1, s.size(), file_);
    // Without the flush, a reader that opens path() could miss sectors still in the buffer.
    std::fflush(file_);
    std::rewind(file_);
}

TempVob::~TempVob() {
    if (file_ != nullptr) std::fclose(file_);
    ::unlink(path_.c_str());
}

std::vector<Sector> TempVob::ReadAll() const {
    // Flushing lets the second stream see buffered writes, and reading through that stream leaves
    // the position of file_ alone. A partial sector at the end is dropped.
    std::fflush(file_);
    std::vector<Sector> out;
    std::FILE* f = std::fopen(path_.c_str(), "rb");
    if (f == nullptr) return out;
    Sector s;
    while (std::fread(s.data(), 1, s.size(), f) == s.size())
        out.push_back(s);
    std::fclose(f);
    return out;
}
