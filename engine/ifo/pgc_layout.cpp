#include "ifo/pgc_layout.h"

#include "ifo/ifo_check.h"
#include "ifo/ifo_image.h"

namespace {

constexpr std::size_t kPgciUtLastByte = 4;  // 32 bits, from the start of the table

// The bytes of the PGCI unit table: from its start to its declared last byte.
// A last byte past the file or inside the table's own header is a wrong field
// (the layout is still read from the pointers), so the file's end bounds the
// table then.
struct PgciUt {
    const IfoImage& image;
    std::size_t start;
    std::size_t end;
    PgciUt(const IfoImage& ifo, std::size_t table) : image(ifo), start(table), end(ifo.length()) {
        std::size_t declared = table + std::size_t{ifo.Be32(table + kPgciUtLastByte)} + 1;
        if (declared >= table + kPgciUtHeader && declared <= end) end = declared;
    }
    bool Holds(std::size_t pos, std::size_t len) const {
        return pos >= start && pos <= end && len <= end - pos;
    }
};

// The cell tables of a PGC follow its fixed part; an offset into that part
// (or 0 with cells declared) would have the patch write over the PGC header.
bool HoldsCellTable(const PgciUt& ut, const PgcPlace& pgc, std::size_t offsetField,
                    std::size_t entrySize, std::size_t* pos) {
    std::size_t offset = ut.image.Be16(pgc.pos + offsetField);
    *pos = pgc.pos + offset;
    return offset >= kPgcHeaderSize &&
           ut.Holds(*pos, entrySize * static_cast<std::size_t>(pgc.cells));
}

bool LocatePgc(const PgciUt& ut, std::size_t lu, PgcPlace* pgc, IfoProblem* problem) {
    const IfoImage& image = ut.image;
    std::size_t pointer = lu + kLuHeader + kPgcSearchSize * static_cast<std::size_t>(pgc->pgc);
    pgc->pos = lu + image.Be32(pointer + kPgcSearchOffset);
    if (!ut.Holds(pgc->pos, kPgcHeaderSize)) {
        *problem = FormatIfoProblem("its menu LU %d PGC %d lies outside the menu PGC table",
                                    "son LU de menu %d PGC %d est hors de la table des PGC de menu",
                                    pgc->lu + 1, pgc->pgc + 1);
        return false;
    }
    pgc->cells = image.U8(pgc->pos + kPgcCellCount);
    if (pgc->cells == 0) return true;
    if (!HoldsCellTable(ut, *pgc, kPgcCellPlaybackOffset, kCpbiSize, &pgc->playback)) {
        *problem = FormatIfoProblem(
            "the cell playback table of its menu LU %d PGC %d (%d cells) lies outside the menu "
            "PGC table",
            "la table de lecture des cellules de son LU de menu %d PGC %d (%d cellules) est hors "
            "de la table des PGC de menu",
            pgc->lu + 1, pgc->pgc + 1, pgc->cells);
        return false;
    }
    if (!HoldsCellTable(ut, *pgc, kPgcCellPositionOffset, kCposiSize, &pgc->position)) {
        *problem = FormatIfoProblem(
            "the cell position table of its menu LU %d PGC %d (%d cells) lies outside the menu "
            "PGC table",
            "la table de position des cellules de son LU de menu %d PGC %d (%d cellules) est hors "
            "de la table des PGC de menu",
            pgc->lu + 1, pgc->pgc + 1, pgc->cells);
        return false;
    }
    return true;
}

bool LocateLu(const PgciUt& ut, int index, std::vector<PgcPlace>* pgcs, IfoProblem* problem) {
    const IfoImage& image = ut.image;
    std::size_t pointer =
        ut.start + kPgciUtHeader + kLuSearchSize * static_cast<std::size_t>(index);
    std::size_t lu = ut.start + image.Be32(pointer + kLuSearchOffset);
    if (!ut.Holds(lu, kLuHeader)) {
        *problem = FormatIfoProblem(
            "its menu language unit %d lies outside the menu PGC table",
            "son unité de langue de menu %d est hors de la table des PGC de menu", index + 1);
        return false;
    }
    int count = image.Be16(lu + kLuPgcCount);
    if (!ut.Holds(lu + kLuHeader, kPgcSearchSize * static_cast<std::size_t>(count))) {
        *problem = FormatIfoProblem(
            "its menu language unit %d declares %d PGCs that do not fit in the menu PGC table",
            "son unité de langue de menu %d déclare %d PGC qui ne tiennent pas dans la table des "
            "PGC de menu",
            index + 1, count);
        return false;
    }
    for (int e = 0; e < count; ++e) {
        PgcPlace pgc;
        pgc.lu = index;
        pgc.pgc = e;
        if (!LocatePgc(ut, lu, &pgc, problem)) return false;
        pgcs->push_back(pgc);
    }
    return true;
}

}  // namespace

bool LocateMenuPgcs(const IfoImage& image, std::uint32_t sector, std::vector<PgcPlace>* pgcs,
                    IfoProblem* problem) {
    std::size_t table = 0;
    if (!image.HoldsSector(sector, kPgciUtHeader, &table)) {
        *problem =
            FormatIfoProblem("its menu PGC table at sector %u lies outside the file",
                             "sa table des PGC de menu au secteur %u est hors du fichier", sector);
        return false;
    }
    PgciUt ut(image, table);
    int count = image.Be16(table + kPgciUtLuCount);
    if (!ut.Holds(table + kPgciUtHeader, kLuSearchSize * static_cast<std::size_t>(count))) {
        *problem = FormatIfoProblem(
            "its menu PGC table declares %d language units that do not fit in it",
            "sa table des PGC de menu déclare %d unités de langue qui n'y tiennent pas", count);
        return false;
    }
    for (int i = 0; i < count; ++i)
        if (!LocateLu(ut, i, pgcs, problem)) return false;
    return true;
}
