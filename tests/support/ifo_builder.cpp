/*
 * Builds synthetic IFO images in memory, for a VMG or a titleset, and supplies big-endian helpers
 * for reading and patching them. The chained calls only store what is wanted. Build then places
 * the tables one after another on 2048-byte sector boundaries, writes their start sectors into the
 * header sector and records positions in layout_. Areas without real content are filled with a
 * known byte, so SectorIsPattern can recognise them wherever they end up. SetVobCells and SetVobus
 * fill MenuCellTables directly, without an image.
 */
#include "support/ifo_builder.h"

#include <cstring>
#include <string>

namespace ifo_test {

namespace {

constexpr std::size_t kSector = 2048;
constexpr std::size_t kPgcHeader = 0xEC;

// Writes the low `width` bytes of `v` in big-endian order, growing the buffer with zeros if
// needed: 0x656E at width 2 becomes 65 6E. Higher bytes of `v` are dropped silently.
void Put(std::vector<std::uint8_t>* b, std::size_t pos, std::uint32_t v, int width) {
    if (b->size() < pos + static_cast<std::size_t>(width))
        b->resize(pos + static_cast<std::size_t>(width), 0);
    for (int i = width - 1; i >= 0; --i, v >>= 8)
        (*b)[pos + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
}

// Lays out the header, then 24 bytes of playback data per cell, then 4 bytes of position data per
// cell. Two cells put playback at 236 and 260 and position at 284 and 288, 292 bytes in all. The
// cell count is stored in single bytes, so it must stay within 255.
std::vector<std::uint8_t> Pgc(const PgcSpec& pgcSpec) {
    std::size_t cells = pgcSpec.cells.size();
    std::vector<std::uint8_t> b(kPgcHeader + 28 * cells, 0);
    b[2] = static_cast<std::uint8_t>(cells);  // one program per cell
    b[3] = static_cast<std::uint8_t>(cells);
    Put(&b, 4, 0x010203C4u, 4);  // a PGC time the patch replaces
    b[0xA3] = pgcSpec.still;
    for (std::size_t a = 0; a < 8; ++a)
        Put(&b, 0x0C + 2 * a, pgcSpec.audio[a], 2);
    // A PGC without cells gets 0 for both table offsets, since neither table exists.
    Put(&b, 0xE8, cells ? static_cast<std::uint32_t>(kPgcHeader) : 0, 2);
    Put(&b, 0xEA, cells ? static_cast<std::uint32_t>(kPgcHeader + 24 * cells) : 0, 2);
    for (std::size_t d = 0; d < cells; ++d) {
        const CellSpec& c = pgcSpec.cells[d];
        std::size_t p = kPgcHeader + 24 * d;
        b[p] = c.category;
        b[p + 1] = 0x00;
        b[p + 2] = c.still;
        b[p + 3] = c.command;
        std::memcpy(&b[p + 4], c.time.data(), 4);
        // Each of the three made-up sector fields has its own base plus the cell index, so a value
        // copied from the wrong field or cell shows.
        Put(&b, p + 8, 0x0F000000u + static_cast<std::uint32_t>(d), 4);
        Put(&b, p + 12, c.firstIlvuEnd, 4);
        Put(&b, p + 16, 0x0F100000u + static_cast<std::uint32_t>(d), 4);
        Put(&b, p + 20, 0x0F200000u + static_cast<std::uint32_t>(d), 4);
        std::size_t q = kPgcHeader + 24 * cells + 4 * d;
        Put(&b, q, c.vobId, 2);
        b[q + 3] = c.cellId;
    }
    return b;
}

std::vector<std::uint8_t> Pattern(std::size_t sectors, std::uint8_t value) {
    return std::vector<std::uint8_t>(sectors * kSector, value);
}

}  // namespace

// Each call adds one more language unit, whereas the other setters replace what was set before.
IfoBuilder& IfoBuilder::Lu(std::vector<PgcSpec> pgcs) {
    lus_.push_back(std::move(pgcs));
    return *this;
}

// `last` overrides the table's last-byte field, which Build otherwise derives from the number of
// entries.
IfoBuilder& IfoBuilder::CellAdt(std::vector<AdtEntry> entries, std::optional<std::uint32_t> last) {
    hasAdt_ = true;
    adt_ = std::move(entries);
    adtLast_ = last;
    return *this;
}

IfoBuilder& IfoBuilder::NoCellAdt() {
    hasAdt_ = false;
    return *this;
}

IfoBuilder& IfoBuilder::VobuMap(int count) {
    hasMap_ = true;
    vobus_ = count;
    return *this;
}

IfoBuilder& IfoBuilder::NoVobuMap() {
    hasMap_ = false;
    return *this;
}

IfoBuilder& IfoBuilder::Titles(std::vector<TitleSpec> titles, bool afterMap) {
    titles_ = std::move(titles);
    titlesAfterMap_ = afterMap;
    return *this;
}

IfoBuilder& IfoBuilder::TailSectors(int sectors) {
    tailSectors_ = sectors;
    return *this;
}

IfoBuilder& IfoBuilder::TrueLastSector() {
    trueLastSector_ = true;
    return *this;
}

// Appends a table at the next whole sector and answers its start sector.
std::uint32_t IfoBuilder::Place(std::vector<std::uint8_t>* out,
                                const std::vector<std::uint8_t>& table) {
    // Rounds up: 2048 bytes give sector 1, 3000 give sector 2. The padding after the table keeps
    // the image a whole number of sectors. An empty table takes no room, so the next one gets the
    // same sector number.
    std::size_t sector = (out->size() + kSector - 1) / kSector;
    out->resize(sector * kSector, 0);
    out->insert(out->end(), table.begin(), table.end());
    out->resize((out->size() + kSector - 1) / kSector * kSector, 0);
    return static_cast<std::uint32_t>(sector);
}

// The table is an 8-byte header, 8 bytes per language unit, then the units themselves. Unit
// addresses count from the table's start, PGC addresses from their unit's start. With one unit
// holding one PGC, the unit starts at 16 and the PGC at 16 within it, so layout_ records 32.
std::vector<std::uint8_t> IfoBuilder::PgciUt() {
    std::vector<std::uint8_t> b(8 + 8 * lus_.size(), 0);
    Put(&b, 0, static_cast<std::uint32_t>(lus_.size()), 2);
    layout_.pgcs.assign(lus_.size(), {});
    for (std::size_t i = 0; i < lus_.size(); ++i) {
        std::size_t lu = b.size();
        Put(&b, 8 + 8 * i, 0x656E, 2);  // "en"
        b[8 + 8 * i + 3] = 0x80;
        Put(&b, 12 + 8 * i, static_cast<std::uint32_t>(lu), 4);
        const auto& pgcs = lus_[i];
        std::vector<std::uint8_t> unit(8 + 8 * pgcs.size(), 0);
        Put(&unit, 0, static_cast<std::uint32_t>(pgcs.size()), 2);
        for (std::size_t e = 0; e < pgcs.size(); ++e) {
            unit[8 + 8 * e] = e == 0 ? 0x83 : 0x00;
            // The unit's size before the PGC is appended is where that PGC will start, so this
            // must come before the insert.
            Put(&unit, 12 + 8 * e, static_cast<std::uint32_t>(unit.size()), 4);
            layout_.pgcs[i].push_back(lu + unit.size());  // relative to the table for now
            std::vector<std::uint8_t> pgc = Pgc(pgcs[e]);
            unit.insert(unit.end(), pgc.begin(), pgc.end());
        }
        // The last-byte field is the size less one, and is known only once all PGCs are in.
        Put(&unit, 4, static_cast<std::uint32_t>(unit.size() - 1), 4);
        b.insert(b.end(), unit.begin(), unit.end());
    }
    Put(&b, 4, static_cast<std::uint32_t>(b.size() - 1), 4);
    return b;
}

// Tables follow in a fixed order: titles (VMG) and filler, menu PGCs, cell addresses, VOBU map,
// then late titles or the titleset's tail. layout_ is reset first, so a second Build does not mix
// in old positions.
std::vector<std::uint8_t> IfoBuilder::Build() {
    layout_ = IfoLayout{};
    std::vector<std::uint8_t> out(kSector, 0);
    std::memcpy(out.data(), vmg_ ? "DVDVIDEO-VMG" : "DVDVIDEO-VTS", 12);
    Put(&out, 0x0C, 0x0BADF00D, 4);
    Put(&out, 0x1C, 0x0BADF01C, 4);
    Put(&out, 0xC0, 0x0BADF0C0, 4);
    std::vector<std::uint8_t> tt(8 + 12 * titles_.size(), 0);
    Put(&tt, 0, static_cast<std::uint32_t>(titles_.size()), 2);
    Put(&tt, 4, static_cast<std::uint32_t>(tt.size() - 1), 4);
    for (std::size_t k = 0; k < titles_.size(); ++k) {
        tt[8 + 12 * k + 6] = titles_[k].titleset;
        Put(&tt, 8 + 12 * k + 8, titles_[k].start, 4);
    }
    if (vmg_) {
        // Place runs before Put's body and may reallocate the image; Put takes the vector's
        // address, not a pointer into its data, so it still writes to the right place.
        if (!titlesAfterMap_) Put(&out, 0xC4, layout_.ttSrpt = Place(&out, tt), 4);
        Put(&out, 0xD0, Place(&out, Pattern(1, 0xD0)), 4);
    } else {
        Put(&out, 0xC4, 0x0BADF0C4, 4);
        // The fill byte is the header field's own offset, so the sector that field 0xC8 points to
        // holds only 0xC8 bytes.
        for (std::size_t field : {0xC8, 0xCC, 0xD4})
            Put(&out, field, Place(&out, Pattern(1, static_cast<std::uint8_t>(field))), 4);
    }
    if (!lus_.empty()) {
        std::vector<std::uint8_t> ut = PgciUt();
        layout_.pgciUt = Place(&out, ut);
        // Turns table-relative positions into image offsets: with the table at sector 3, a PGC at
        // 32 becomes 3 * 2048 + 32 = 6176.
        for (auto& lu : layout_.pgcs)
            for (std::size_t& pgc : lu)
                pgc += layout_.pgciUt * kSector;
        Put(&out, vmg_ ? 0xC8 : 0xD0, layout_.pgciUt, 4);
    }
    if (hasAdt_) {
        std::vector<std::uint8_t> adt(8 + 12 * adt_.size(), 0);
        Put(&adt, 0, static_cast<std::uint32_t>(adt_.size()), 2);
        // Two entries make 8 + 24 = 32 bytes, so the last byte is 12 * 2 + 7 = 31.
        Put(&adt, 4, adtLast_.value_or(static_cast<std::uint32_t>(12 * adt_.size() + 7)), 4);
        for (std::size_t k = 0; k < adt_.size(); ++k) {
            Put(&adt, 8 + 12 * k, adt_[k].vobId, 2);
            adt[8 + 12 * k + 2] = adt_[k].cellId;
            Put(&adt, 8 + 12 * k + 4, adt_[k].start, 4);
            Put(&adt, 8 + 12 * k + 8, adt_[k].end, 4);
        }
        // If the overriding value reaches past the entries, zeros are added up to it: 2047 makes
        // the table 2048 bytes long. A smaller value leaves the entries in place beyond the stated
        // end.
        if (adt.size() < Be32(adt, 4) + 1) adt.resize(Be32(adt, 4) + 1, 0);
        Put(&out, 0xD8, layout_.cellAdt = Place(&out, adt), 4);
    }
    if (hasMap_) {
        std::vector<std::uint8_t> map(4 + 4 * static_cast<std::size_t>(vobus_), 0);
        // Three VOBUs give a last byte of 15 in a table of 16 bytes.
        Put(&map, 0, static_cast<std::uint32_t>(4 * vobus_ + 3), 4);
        for (int k = 0; k < vobus_; ++k)
            Put(&map, 4 + 4 * static_cast<std::size_t>(k),
                0x00AA0000u + static_cast<std::uint32_t>(k), 4);
        Put(&out, 0xDC, layout_.vobuMap = Place(&out, map), 4);
    }
    // Here the title table lies behind the map, so its sector depends on the size of the tables
    // before it.
    if (vmg_ && titlesAfterMap_) Put(&out, 0xC4, layout_.ttSrpt = Place(&out, tt), 4);
    if (!vmg_)
        for (std::size_t field : {0xE0, 0xE4})
            Put(&out, field,
                Place(&out, Pattern(static_cast<std::size_t>(tailSectors_),
                                    static_cast<std::uint8_t>(field))),
                4);
    // Counted after the last Place, since each one can lengthen the image.
    layout_.sectors = out.size() / kSector;
    if (trueLastSector_) Put(&out, 0x1C, static_cast<std::uint32_t>(layout_.sectors - 1), 4);
    return out;
}

// at() makes a read past the end throw std::out_of_range.
std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t pos) {
    return static_cast<std::uint32_t>(b.at(pos)) << 24 |
           static_cast<std::uint32_t>(b.at(pos + 1)) << 16 |
           static_cast<std::uint32_t>(b.at(pos + 2)) << 8 | b.at(pos + 3);
}

std::uint16_t Be16(const std::vector<std::uint8_t>& b, std::size_t pos) {
    return static_cast<std::uint16_t>(static_cast<unsigned>(b.at(pos)) << 8 | b.at(pos + 1));
}

// Unlike Put, this never grows the buffer. The highest position is written first, so a field that
// runs past the end throws before a byte has changed.
void PutBe32(std::vector<std::uint8_t>* b, std::size_t pos, std::uint32_t v) {
    for (int i = 3; i >= 0; --i, v >>= 8)
        b->at(pos + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v);
}

void PutBe16(std::vector<std::uint8_t>* b, std::size_t pos, std::uint16_t v) {
    b->at(pos) = static_cast<std::uint8_t>(v >> 8);
    b->at(pos + 1) = static_cast<std::uint8_t>(v);
}

bool SectorIsPattern(const std::vector<std::uint8_t>& b, std::size_t sector, std::uint8_t pattern) {
    // A sector that is not wholly inside the image does not match.
    if ((sector + 1) * kSector > b.size()) return false;
    for (std::size_t i = 0; i < kSector; ++i)
        if (b[sector * kSector + i] != pattern) return false;
    return true;
}

// Follows the offset stored in the PGC instead of assuming Pgc's layout. For a PGC at 6176 with
// offset 236, cell 1 is at 6176 + 236 + 24 = 6436. The PGC must have cells, as an offset of 0
// would lead into its header.
std::size_t CpbiAt(const std::vector<std::uint8_t>& b, std::size_t pgc, int d) {
    return pgc + Be16(b, pgc + 0xE8) + 24 * static_cast<std::size_t>(d);
}

std::size_t CposiAt(const std::vector<std::uint8_t>& b, std::size_t pgc, int d) {
    return pgc + Be16(b, pgc + 0xEA) + 4 * static_cast<std::size_t>(d);
}

// Keeps keys, playback, info and addresses parallel: index i is the same cell in all four. The
// address sectors are taken from the playback entry, so the two agree.
void SetVobCells(MenuCellTables* tables, const std::vector<VobCell>& cells) {
    tables->Clear();
    MenuCellTables& t = *tables;
    for (const VobCell& c : cells) {
        t.keys.push_back(CellKey{c.vobId, c.cellId});
        t.playback.push_back(c.playback);
        t.info.push_back(c.info);
        t.addresses.push_back(
            CellAddress{c.vobId, c.cellId, c.playback.firstSector, c.playback.lastSector});
    }
}

// Entries are 3 sectors apart: count 3 and base 100 give 100, 103, 106.
void SetVobus(MenuCellTables* tables, int count, std::uint32_t base) {
    std::vector<std::uint32_t>& vobus = tables->vobus;
    vobus.clear();
    for (int k = 0; k < count; ++k)
        vobus.push_back(base + 3 * static_cast<std::uint32_t>(k));
}

}  // namespace ifo_test
