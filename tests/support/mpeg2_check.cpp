/*
 * Reads a VOB sector by sector to find its cells, pull out its video stream and decode that stream
 * with libmpeg2. CellsOf and VideoStream share ForEachSector and hand it a lambda that gathers the
 * result. The sector range of a CellRange can go straight into VideoStream, whose bytes
 * DecodeVideo takes as they are. A file that cannot be opened gives empty results, not an error.
 */
#include "support/mpeg2_check.h"

extern "C" {
#include <mpeg2dec/mpeg2.h>
}

#include <cstdio>
#include <memory>

#include "format/bytes.h"
#include "format/sector.h"
#include "format/sector_io.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A negative `last` means up to the end of the file. The loop also stops at the first sector that
// cannot be read in full.
template <typename Visit>
void ForEachSector(const std::string& path, int first, int last, Visit visit) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return;
    std::uint8_t buf[kSectorSize];
    for (int s = first; last < 0 || s <= last; ++s) {
        if (ReadSectorAt(file.get(), s, buf) != kSectorSize) break;
        visit(s, ByteSpan(buf, kSectorSize));
    }
}

std::uint64_t Fnv1a(const std::uint8_t* data, std::size_t size) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

}  // namespace

std::vector<CellRange> CellsOf(const std::string& vobPath) {
    std::vector<CellRange> cells;
    ForEachSector(vobPath, 0, -1, [&](int s, ByteSpan sector) {
        std::uint8_t sub = 0;
        SectorKind kind = Classify(sector, &sub);
        if (kind == kKindNav) {
            std::uint16_t vob = ReadBe16(sector, kDsiVobuVobIdn);
            std::uint8_t cell = ReadU8(sector, kDsiVobuCIdn);
            // The same pair of ids coming back after another cell opens a second range, as only
            // the latest range is compared.
            if (cells.empty() || cells.back().vobId != vob || cells.back().cellId != cell)
                cells.push_back({vob, cell, s, s});
            ++cells.back().navPacks;
        }
        // Sectors before the first nav pack belong to no cell and are skipped.
        if (cells.empty()) return;
        CellRange& c = cells.back();
        c.lastSector = s;
        if (kind == kKindVideo) ++c.videoPacks;
        if (kind == kKindAudio) ++c.audioPacks;
        if (kind == kKindSubpicture) ++c.subpicturePacks;
        std::uint32_t stream = ReadBe32(sector, kFirstPacket);
        if (stream >= 0x1C0 && stream <= 0x1C7) ++c.mpegAudioPacks;
    });
    return cells;
}

std::vector<std::uint8_t> VideoStream(const std::string& vobPath, int firstSector, int lastSector) {
    std::vector<std::uint8_t> es;
    ForEachSector(vobPath, firstSector, lastSector, [&](int, ByteSpan sector) {
        if (ReadBe32(sector, kFirstPacket) != 0x000001E0) return;
        std::size_t start = PayloadStart(sector);
        // The length counts from after its own field, hence the 6 bytes for start code and length.
        // The clamp below keeps an oversized length inside the sector.
        std::size_t end = kFirstPacket + 6 + ReadBe16(sector, kPesLength);
        if (end > kSectorSize) end = kSectorSize;
        if (start < end) es.insert(es.end(), sector.begin() + start, sector.begin() + end);
    });
    return es;
}

DecodedVideo DecodeVideo(const std::vector<std::uint8_t>& stream) {
    DecodedVideo out;
    mpeg2dec_t* decoder = mpeg2_init();
    const mpeg2_info_t* info = mpeg2_info(decoder);
    // mpeg2_buffer takes non-const pointers, so the decoder gets a copy that outlives the loop.
    std::vector<std::uint8_t> copy = stream;
    // A sequence end code after the data flushes the last picture out of the
    // decoder if the stream did not end with one.
    const std::uint8_t flush[] = {0, 0, 1, 0xB7};
    bool fed = false, flushed = false;
    for (;;) {
        mpeg2_state_t state = mpeg2_parse(decoder);
        // The first request for data gets the whole stream, the second the flush code, and the
        // third ends the loop.
        if (state == STATE_BUFFER) {
            if (!fed) {
                mpeg2_buffer(decoder, copy.data(), copy.data() + copy.size());
                fed = true;
            } else if (!flushed) {
                mpeg2_buffer(decoder, const_cast<std::uint8_t*>(flush),
                             const_cast<std::uint8_t*>(flush) + 4);
                flushed = true;
            } else {
                break;
            }
            continue;
        }
        if (state == STATE_SEQUENCE && info->sequence != nullptr) {
            out.width = static_cast<int>(info->sequence->width);
            out.height = static_cast<int>(info->sequence->height);
        }
        if (state == STATE_INVALID || state == STATE_INVALID_END) ++out.invalid;
        // After the flush an end code may be the appended one, so it is not counted.
        if (state == STATE_END && !flushed) ++out.sequenceEnds;
        if ((state == STATE_SLICE || state == STATE_END || state == STATE_INVALID_END) &&
            info->display_fbuf != nullptr && info->display_picture != nullptr) {
            ++out.pictures;
            std::uint64_t hash =
                Fnv1a(info->display_fbuf->buf[0], static_cast<std::size_t>(out.width) * out.height);
            out.pictureHashes.push_back(hash);
            if ((info->display_picture->flags & PIC_MASK_CODING_TYPE) == PIC_FLAG_CODING_TYPE_I) {
                ++out.iPictures;
                out.iPictureHashes.push_back(hash);
            }
        }
    }
    mpeg2_close(decoder);
    return out;
}
