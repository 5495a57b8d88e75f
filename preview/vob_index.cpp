#include "vob_index.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <span>
#include <utility>

#include "format/bytes.h"
#include "format/layout.h"
#include "format/sector.h"
#include "format/sector_io.h"

namespace {

// Bytes kept from the end of one payload so that a start code cut by a pack
// boundary is still found: a picture header needs six bytes to give its type.
constexpr std::size_t kCarry = 5;
constexpr std::size_t kPictureCodingTypeByte = 5;
// How far back a nav pack that repeats the previous highlight is followed.
constexpr int kMaxHighlightWalk = 4096;
constexpr std::size_t kReadBatch = 256;  // sectors read at a time while indexing

// The PES payload bounds of a video pack, or false when it has none.
bool VideoPayload(ByteSpan sector, std::uint16_t* begin, std::uint16_t* end) {
    if (ReadBe32(sector, kFirstPacket) != (0x00000100u | kCodeVideo)) return false;
    std::size_t from = PayloadStart(sector);
    std::size_t to = kFirstPacket + 6 + std::size_t{ReadBe16(sector, kPesLength)};
    to = std::min(to, kSectorSize);
    if (from >= to) return false;
    *begin = static_cast<std::uint16_t>(from);
    *end = static_cast<std::uint16_t>(to);
    return true;
}

// Finds the start codes of the video stream across pack boundaries. The last
// bytes of each payload are carried into the next one with their positions,
// so a code cut by a pack boundary is found once, where it begins.
class EsScanner {
public:
    struct Code {
        EsPosition at;
        std::uint8_t code = 0;
        std::uint8_t codingType = 0;  // pictures only
    };

    template <typename OnCode>
    void Feed(int pack, ByteSpan payload, OnCode onCode) {
        m_buf.assign(m_tail.begin(), m_tail.end());
        m_buf.insert(m_buf.end(), payload.begin(), payload.end());
        const std::size_t carried = m_tail.size();
        auto position = [&](std::size_t at) {
            return at < carried ? m_tailAt[at] : EsPosition{pack, static_cast<int>(at - carried)};
        };
        // A code is looked at once its picture coding type is in the buffer;
        // one that begins in the last kCarry bytes waits for the next payload.
        for (std::size_t p = 0; p + kPictureCodingTypeByte + 1 <= m_buf.size(); ++p) {
            const void* hit = std::memchr(m_buf.data() + p, 0x00, m_buf.size() - p);
            if (hit == nullptr) break;
            p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - m_buf.data());
            if (p + kPictureCodingTypeByte + 1 > m_buf.size()) break;
            if (m_buf[p + 1] != 0 || m_buf[p + 2] != 1) continue;
            Code c;
            c.at = position(p);
            c.code = m_buf[p + 3];
            c.codingType = static_cast<std::uint8_t>(m_buf[p + kPictureCodingTypeByte] >> 3 & 7);
            onCode(c);
        }
        const std::size_t keep = std::min(kCarry, m_buf.size());
        const std::size_t from = m_buf.size() - keep;
        std::vector<EsPosition> at;
        for (std::size_t i = from; i < m_buf.size(); ++i)
            at.push_back(position(i));
        m_tail.assign(m_buf.begin() + static_cast<long>(from), m_buf.end());
        m_tailAt = std::move(at);
    }

private:
    std::vector<std::uint8_t> m_tail;
    std::vector<EsPosition> m_tailAt;
    std::vector<std::uint8_t> m_buf;
};

}  // namespace

VobIndex::~VobIndex() {
    Close();
}

bool VobIndex::Open(const std::string& path, bool followNumbered, const std::atomic<bool>* stop) {
    Close();
    std::FILE* first = std::fopen(path.c_str(), "rb");
    if (first == nullptr) return false;
    m_files.push_back(Part{first, 0, 0});
    for (std::string next = followNumbered ? NextNumberedFile(path) : std::string(); !next.empty();
         next = NextNumberedFile(next)) {
        std::FILE* file = std::fopen(next.c_str(), "rb");
        if (file == nullptr) break;
        m_files.push_back(Part{file, 0, 0});
    }
    Index(stop);
    return true;
}

void VobIndex::Close() {
    for (Part& part : m_files)
        std::fclose(part.file);
    m_files.clear();
    m_nSectors = 0;
    m_packs.clear();
    m_frames.clear();
    m_navSectors.clear();
}

bool VobIndex::ReadSector(int sector, std::uint8_t* buf) const {
    if (sector < 0 || sector >= m_nSectors) return false;
    for (const Part& part : m_files) {
        if (sector < part.firstSector || sector - part.firstSector >= part.sectors) continue;
        return PreadSector(part.file, sector - part.firstSector, buf) == kSectorSize;
    }
    return false;
}

std::string NextNumberedFile(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::size_t underscore = path.find_last_of('_');
    if (underscore == std::string::npos || (slash != std::string::npos && underscore < slash))
        return {};
    std::size_t digits = underscore + 1;
    std::size_t end = digits;
    while (end < path.size() && path[end] >= '0' && path[end] <= '9')
        ++end;
    if (end == digits || path[digits] < '1' || path[digits] > '9') return {};
    std::string number = path.substr(digits, end - digits);
    // Increment in place; a carry out of the first digit has no successor.
    for (std::size_t i = number.size(); i-- > 0;) {
        if (number[i] != '9') {
            ++number[i];
            return path.substr(0, digits) + number + path.substr(end);
        }
        number[i] = '0';
    }
    return {};
}

void VobIndex::Index(const std::atomic<bool>* stop) {
    std::vector<std::uint8_t> batch(kReadBatch * kSectorSize);
    EsScanner scanner;
    EsPosition sequence;
    int nav = -1;
    std::uint16_t navVob = 0;
    std::uint8_t navCell = 0;
    int navTaken = -1;  // the nav pack whose VOBU has given its I-frame
    int sector = 0;
    auto onCode = [&](const EsScanner::Code& c) {
        if (c.code == kCodeSequenceHeader) sequence = c.at;
        if (c.code != kCodePicture || c.codingType != 1) return;
        if (sequence.pack < 0) return;  // nothing to decode it with
        // A still can be made of the I-frame that opens a VOBU only (its end
        // is VOBU_1STREF_EA); the other I pictures of a VOBU are not offered.
        if (nav >= 0 && nav == navTaken) return;
        navTaken = nav;
        IndexedIFrame f;
        f.sector = m_packs[static_cast<std::size_t>(c.at.pack)].sector;
        f.picture = c.at;
        f.sequence = sequence;
        f.navSector = nav;
        f.vobId = navVob;
        f.cellId = navCell;
        m_frames.push_back(f);
    };
    for (Part& part : m_files) {
        part.firstSector = sector;
        std::rewind(part.file);
        for (std::size_t got = kReadBatch; got == kReadBatch;) {
            if (stop != nullptr && stop->load()) break;
            got = std::fread(batch.data(), kSectorSize, kReadBatch, part.file);
            for (std::size_t i = 0; i < got; ++i, ++sector) {
                ByteSpan s(batch.data() + i * kSectorSize, kSectorSize);
                std::uint8_t sub = 0;
                if (Classify(s, &sub) == kKindNav) {
                    nav = sector;
                    navVob = ReadBe16(s, kDsiVobuVobIdn);
                    navCell = ReadU8(s, kDsiVobuCIdn);
                    m_navSectors.push_back(sector);
                    continue;
                }
                VideoPack pack{sector, 0, 0};
                if (!VideoPayload(s, &pack.begin, &pack.end)) continue;
                const int packIndex = static_cast<int>(m_packs.size());
                m_packs.push_back(pack);
                scanner.Feed(packIndex, s.subspan(pack.begin, pack.end - pack.begin), onCode);
            }
        }
        part.sectors = sector - part.firstSector;
    }
    m_nSectors = sector;
}

int VobIndex::FindAtOrAfter(int sector) const {
    auto it = std::lower_bound(m_frames.begin(), m_frames.end(), sector,
                               [](const IndexedIFrame& f, int s) { return f.sector < s; });
    return it == m_frames.end() ? -1 : static_cast<int>(it - m_frames.begin());
}

std::vector<std::uint8_t> VobIndex::PackPayload(int pack, int offset) const {
    std::vector<std::uint8_t> out;
    if (pack < 0 || pack >= VideoPackCount() || offset < 0) return out;
    const VideoPack& p = m_packs[static_cast<std::size_t>(pack)];
    std::uint8_t buf[kSectorSize];
    if (!ReadSector(p.sector, buf)) return out;
    std::size_t from = std::size_t{p.begin} + static_cast<std::size_t>(offset);
    if (from < p.end) out.assign(buf + from, buf + p.end);
    return out;
}

std::vector<std::uint8_t> VobIndex::ReadEs(EsPosition from, std::size_t limit) const {
    std::vector<std::uint8_t> out;
    int offset = from.offset;
    for (int pack = from.pack; pack >= 0 && pack < VideoPackCount() && out.size() < limit; ++pack) {
        std::vector<std::uint8_t> part = PackPayload(pack, offset);
        offset = 0;
        std::size_t take = std::min(part.size(), limit - out.size());
        out.insert(out.end(), part.begin(), part.begin() + static_cast<long>(take));
    }
    return out;
}

std::vector<int> FirstIFrameOfEachCell(const VobIndex& index) {
    std::vector<int> firsts;
    std::set<std::pair<std::uint16_t, std::uint8_t>> seen;
    for (int k = 0; k < index.IFrameCount(); ++k) {
        const IndexedIFrame& frame = index.IFrame(k);
        if (seen.insert({frame.vobId, frame.cellId}).second) firsts.push_back(k);
    }
    return firsts;
}

std::vector<HighlightButton> ParseHighlightButtons(const std::uint8_t* navPack, std::size_t size,
                                                   int* status) {
    ByteSpan nav(navPack, size);
    std::vector<HighlightButton> buttons;
    *status = ReadBe16(nav, kHliSs) & 3;
    if (*status != 1) return buttons;
    // BTN_NS may claim more, but the highlight information holds 36 entries.
    std::size_t count = std::min<std::size_t>(ReadU8(nav, kBtnNs), kMaxButtons);
    for (std::size_t b = 0; b < count; ++b) {
        std::size_t at = kButtonTable + b * kButtonEntrySize;
        if (!Fits(nav.size(), at, kButtonEntrySize)) break;
        ByteSpan entry = nav.subspan(at, kButtonEntrySize);
        HighlightButton h{static_cast<int>(ButtonCoordinateStart(entry, kButtonX)),
                          static_cast<int>(ButtonCoordinateStart(entry, kButtonY)),
                          static_cast<int>(ButtonCoordinateEnd(entry, kButtonX)),
                          static_cast<int>(ButtonCoordinateEnd(entry, kButtonY))};
        if (h.x1 >= h.x0 && h.y1 >= h.y0) buttons.push_back(h);
    }
    return buttons;
}

std::vector<HighlightButton> VobIndex::ButtonsAt(int navSector) const {
    auto it = std::upper_bound(m_navSectors.begin(), m_navSectors.end(), navSector);
    std::uint8_t buf[kSectorSize];
    for (int walked = 0; it != m_navSectors.begin() && walked < kMaxHighlightWalk; ++walked) {
        --it;
        if (!ReadSector(*it, buf)) return {};
        int status = 0;
        std::vector<HighlightButton> buttons = ParseHighlightButtons(buf, kSectorSize, &status);
        if (status == 0 || status == 1) return buttons;
    }
    return {};
}
