// Fuzz target: the subpicture stop-command fix on an output cell whose
// subpicture packs come from the input.
//
// Input: byte 0 picks the streams: the pack k of the cell carries stream
// 0x20 + ((byte 0 >> (2 * (k % 4))) & 3). The rest is cut into packs of up to
// 2048 - 14 bytes; each becomes a private stream 1 pack: a pack header, then
// the input bytes from the PES packet's start code on (offset 14), with the
// start code and the substream ID forced so the pack is a subpicture pack. The
// cell is a nav pack followed by these packs, written to a file that
// FixSubPicStops then patches in place.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_common.h"
#include "vob/cell.h"

namespace {

constexpr std::size_t kMaxPacks = 64;
constexpr std::size_t kBody = kSectorSize - kFirstPacket;

void PackHeader(std::uint8_t* s) {
    static const std::uint8_t kHeader[kFirstPacket] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04,
                                                       0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
    std::memcpy(s, kHeader, kFirstPacket);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = fuzz::ScratchPath("subpic.vob");
    fuzz::SilenceLogs();
    if (size < 1) return 0;
    fuzz::ScratchCleanup cleanup{path};
    std::uint8_t streams = data[0];
    ++data;
    --size;
    std::size_t packs = (size + kBody - 1) / kBody;
    if (packs > kMaxPacks) packs = kMaxPacks;

    std::vector<std::uint8_t> file((packs + 1) * kSectorSize, 0);
    // Sector 0: a nav pack the fix never reads.
    PackHeader(file.data());
    file[kFirstPacket + 0] = 0x00;
    file[kFirstPacket + 1] = 0x00;
    file[kFirstPacket + 2] = 0x01;
    file[kFirstPacket + 3] = kCodePrivate2;
    std::unique_ptr<CCell> cell = std::make_unique<CCell>(static_cast<int>(packs) + 1);
    SectorInfo nav;
    nav.m_nSector = 0;
    nav.m_nKind = kKindNav;
    if (!Succeeded(cell->Append(nav))) fuzz::Fail("a cell refused its first entry");
    for (std::size_t k = 0; k < packs; ++k) {
        std::uint8_t* s = file.data() + (k + 1) * kSectorSize;
        PackHeader(s);
        std::size_t n = std::min(kBody, size - k * kBody);
        std::memcpy(s + kFirstPacket, data + k * kBody, n);
        std::uint8_t id = static_cast<std::uint8_t>(0x20 + ((streams >> (2 * (k % 4))) & 3));
        s[kFirstPacket + 0] = 0x00;
        s[kFirstPacket + 1] = 0x00;
        s[kFirstPacket + 2] = 0x01;
        s[kFirstPacket + 3] = kCodePrivate1;
        std::size_t at = kPesPayloadBase + s[kPesHeaderLength];
        if (at < kSectorSize) s[at] = id;
        SectorInfo e;
        e.m_nSector = static_cast<std::int32_t>(k + 1);
        e.m_nKind = kKindSubpicture;
        e.m_bySubstream = id;
        if (!Succeeded(cell->Append(e))) fuzz::Fail("a cell refused an entry within its capacity");
    }
    std::FILE* out = std::fopen(path.c_str(), "w+b");
    if (out == nullptr) return 0;
    if (std::fwrite(file.data(), 1, file.size(), out) == file.size()) {
        cell->facts.firstSector = 0;
        cell->FixSubPicStops(out);
        std::fflush(out);
        // The fix patches packs in place: the file keeps its size, and every
        // pack header stays as it was.
        if (std::fseek(out, 0, SEEK_END) != 0 || std::ftell(out) != static_cast<long>(file.size()))
            fuzz::Fail("the fix changed the size of the VOB");
        std::rewind(out);
        std::vector<std::uint8_t> after(file.size());
        if (std::fread(after.data(), 1, after.size(), out) == after.size())
            for (std::size_t k = 0; k <= packs; ++k)
                if (std::memcmp(after.data() + k * kSectorSize, file.data() + k * kSectorSize,
                                kFirstPacket + 9) != 0)
                    fuzz::Fail("the fix changed a pack header or PES header");
    }
    std::fclose(out);
    return 0;
}
