#include "ifo/pgc_layout.h"

#include "ifo/ifo_image.h"
#include "log.h"

namespace {

// The cell tables of a PGC follow its fixed part; an offset into that part
// (or 0 with cells declared) would have the patch write over the PGC header.
bool HoldsCellTable(const IfoImage& image, const PgcPlace& pgc, std::size_t offsetField,
                    std::size_t entrySize, std::size_t* pos) {
    std::size_t offset = image.Be16(pgc.pos + offsetField);
    *pos = pgc.pos + offset;
    return offset >= kPgcHeaderSize &&
           image.Holds(*pos, entrySize * static_cast<std::size_t>(pgc.cells));
}

bool LocatePgc(const IfoImage& image, std::size_t lu, PgcPlace* pgc) {
    const char* name = image.name().c_str();
    std::size_t pointer = lu + kLuHeader + kPgcSearchSize * static_cast<std::size_t>(pgc->pgc);
    pgc->pos = lu + image.Be32(pointer + kPgcSearchOffset);
    if (!image.Holds(pgc->pos, kPgcHeaderSize)) {
        LogPair(ErrorSink, "%s is damaged: its menu LU %d PGC %d lies outside the file\n",
                "%s est endommagé: son LU de menu %d PGC %d est hors du fichier\n", name,
                pgc->lu + 1, pgc->pgc + 1);
        return false;
    }
    pgc->cells = image.U8(pgc->pos + kPgcCellCount);
    if (pgc->cells == 0) return true;
    if (!HoldsCellTable(image, *pgc, kPgcCellPlaybackOffset, kCpbiSize, &pgc->playback)) {
        LogPair(ErrorSink,
                "%s is damaged: the cell playback table of its menu LU %d PGC %d (%d cells) "
                "lies outside the PGC or the file\n",
                "%s est endommagé: la table de lecture des cellules de son LU de menu %d PGC %d "
                "(%d cellules) est hors du PGC ou du fichier\n",
                name, pgc->lu + 1, pgc->pgc + 1, pgc->cells);
        return false;
    }
    if (!HoldsCellTable(image, *pgc, kPgcCellPositionOffset, kCposiSize, &pgc->position)) {
        LogPair(ErrorSink,
                "%s is damaged: the cell position table of its menu LU %d PGC %d (%d cells) "
                "lies outside the PGC or the file\n",
                "%s est endommagé: la table de position des cellules de son LU de menu %d PGC %d "
                "(%d cellules) est hors du PGC ou du fichier\n",
                name, pgc->lu + 1, pgc->pgc + 1, pgc->cells);
        return false;
    }
    return true;
}

bool LocateLu(const IfoImage& image, std::size_t table, int index, std::vector<PgcPlace>* pgcs) {
    const char* name = image.name().c_str();
    std::size_t pointer = table + kPgciUtHeader + kLuSearchSize * static_cast<std::size_t>(index);
    std::size_t lu = table + image.Be32(pointer + kLuSearchOffset);
    if (!image.Holds(lu, kLuHeader)) {
        LogPair(ErrorSink, "%s is damaged: its menu language unit %d lies outside the file\n",
                "%s est endommagé: son unité de langue de menu %d est hors du fichier\n", name,
                index + 1);
        return false;
    }
    int count = image.Be16(lu + kLuPgcCount);
    if (!image.Holds(lu + kLuHeader, kPgcSearchSize * static_cast<std::size_t>(count))) {
        LogPair(ErrorSink,
                "%s is damaged: its menu language unit %d declares %d PGCs that do not fit in "
                "the file\n",
                "%s est endommagé: son unité de langue de menu %d déclare %d PGC qui ne tiennent "
                "pas dans le fichier\n",
                name, index + 1, count);
        return false;
    }
    for (int e = 0; e < count; ++e) {
        PgcPlace pgc;
        pgc.lu = index;
        pgc.pgc = e;
        if (!LocatePgc(image, lu, &pgc)) return false;
        pgcs->push_back(pgc);
    }
    return true;
}

}  // namespace

bool LocateMenuPgcs(const IfoImage& image, std::uint32_t sector, std::vector<PgcPlace>* pgcs) {
    const char* name = image.name().c_str();
    std::size_t table = 0;
    if (!image.HoldsSector(sector, kPgciUtHeader, &table)) {
        LogPair(ErrorSink, "%s is damaged: its menu PGC table at sector %u lies outside the file\n",
                "%s est endommagé: sa table des PGC de menu au secteur %u est hors du fichier\n",
                name, sector);
        return false;
    }
    int count = image.Be16(table + kPgciUtLuCount);
    if (!image.Holds(table + kPgciUtHeader, kLuSearchSize * static_cast<std::size_t>(count))) {
        LogPair(ErrorSink,
                "%s is damaged: its menu PGC table declares %d language units that do not fit "
                "in the file\n",
                "%s est endommagé: sa table des PGC de menu déclare %d unités de langue qui ne "
                "tiennent pas dans le fichier\n",
                name, count);
        return false;
    }
    for (int i = 0; i < count; ++i)
        if (!LocateLu(image, table, i, pgcs)) return false;
    return true;
}
