// The menu cell address table and VOBU address map rewritten from the cells
// and VOBUs of the new menu VOB.
#include "ifo/address_tables.h"

#include "ifo/ifo_check.h"
#include "ifo/ifo_image.h"
#include "ifo/ifo_patch.h"
#include "log.h"

namespace {

constexpr std::int64_t kLargestInt = 0x7FFFFFFF;

}  // namespace

// A map of x entries holds 4 + 4x bytes and takes that many bytes rounded up
// to whole sectors. (Counting (4x + 4) / 2048 + 1 sectors instead would claim
// one sector too many for a map that fills its sectors exactly, and the table
// that follows it would then be neither moved nor re-pointed correctly.)
int MapSectors(std::int64_t entries) {
    std::int64_t bytes = kAdmapHeader + kAdmapEntrySize * entries;
    std::int64_t sectors = (bytes + static_cast<std::int64_t>(kIfoSectorSize) - 1) /
                           static_cast<std::int64_t>(kIfoSectorSize);
    return sectors > kLargestInt ? kLargestInt : static_cast<int>(sectors);
}

bool LocateCellAdt(const IfoImage& image, std::uint32_t sector, std::size_t* table,
                   std::uint32_t* last, IfoProblem* problem) {
    if (!image.HoldsSector(sector, kCadtHeader, table)) {
        *problem = FormatIfoProblem(
            "its menu cell address table at sector %u lies outside the file",
            "sa table d'adresses des cellules de menu au secteur %u est hors du fichier", sector);
        return false;
    }
    *last = image.Be32(*table + kCadtLastByte);
    if (*last >= kCadtHeader - 1 && image.Holds(*table, std::size_t{*last} + 1)) return true;
    *problem = FormatIfoProblem(
        "its menu cell address table ends at byte %u, outside the file",
        "sa table d'adresses des cellules de menu finit à l'octet %u, hors du fichier", *last);
    return false;
}

int CellAdtEntries(std::uint32_t last) {
    return static_cast<int>((last - (kCadtHeader - 1)) / kCadtEntrySize);
}

bool LocateVobuMap(const IfoImage& image, std::uint32_t sector, std::size_t* map,
                   std::uint32_t* last, IfoProblem* problem) {
    if (!image.HoldsSector(sector, kAdmapHeader, map)) {
        *problem =
            FormatIfoProblem("its menu VOBU map at sector %u lies outside the file",
                             "sa table des VOBU de menu au secteur %u est hors du fichier", sector);
        return false;
    }
    *last = image.Be32(*map + kAdmapLastByte);
    if (*last >= kAdmapHeader - 1 && image.Holds(*map, std::size_t{*last} + 1)) return true;
    *problem =
        FormatIfoProblem("its menu VOBU map ends at byte %u, outside the file",
                         "sa table des VOBU de menu finit à l'octet %u, hors du fichier", *last);
    return false;
}

int MapEntries(std::uint32_t last) {
    return static_cast<int>((std::size_t{last} + 1) / kAdmapEntrySize) - 1;
}

namespace {

int FindEntry(const IfoImage& image, std::size_t table, int n, const CellAddress& cell) {
    for (int k = 0; k < n; ++k) {
        std::size_t entry = table + kCadtHeader + kCadtEntrySize * static_cast<std::size_t>(k);
        if (image.Be16(entry + kCadtVobId) == cell.vobId &&
            image.U8(entry + kCadtCellId) == cell.cellId)
            return k;
    }
    return -1;
}

void PutEntry(IfoImage& image, std::size_t entry, const CellAddress& cell) {
    image.PutBe32(entry + kCadtStartSector, cell.startSector);
    image.PutBe32(entry + kCadtEndSector, cell.endSector);
}

// A cell the VOB holds but the table does not declare: appended when the
// entry still fits in the table's last sector (and in the file).
void AddMissingCell(IfoImage& image, std::size_t table, std::uint32_t* last, int* n,
                    const CellAddress& cell) {
    std::size_t entry = table + kCadtHeader + kCadtEntrySize * static_cast<std::size_t>(*n);
    bool room = *last / kIfoSectorSize == (*last + kCadtEntrySize) / kIfoSectorSize &&
                image.Holds(entry, kCadtEntrySize);
    if (!room) {
        LogPair(ErrorSink,
                "Problem in VTSM_C_ADT! Found a cell (%d/%d) that was not originally declared! "
                "Can't fix the table, you'll need an IFOEdit mock strip.\n",
                "Problème dans VTSM_C_ADT! Une cellule a été trouvée (%d/%d) qui n'est pas "
                "declarée dans l'original! Impossible de réparer la table, un Mock Strip IFOEdit "
                "est nécessaire.\n",
                cell.vobId, cell.cellId);
        return;
    }
    LogPair(ErrorSink,
            "Problem found in VTSM_C_ADT! Found a cell (%d/%d) that was not originally declared! "
            "Fixing the table...\n",
            "Problème dans VTSM_C_ADT! Une cellule a été trouvée (%d/%d) qui n'est pas declarée "
            "dans l'original! Table réparée...\n",
            cell.vobId, cell.cellId);
    image.PutBe16(entry + kCadtVobId, cell.vobId);
    image.PutU8(entry + kCadtCellId, cell.cellId);
    PutEntry(image, entry, cell);
    *last += kCadtEntrySize;
    image.PutBe32(table + kCadtLastByte, *last);
    ++*n;
    image.PutBe16(table + kCadtCount, static_cast<std::uint32_t>(*n));
}

}  // namespace

// Answers kFailed for a table that lies outside the file (left unchanged).
Status PatchCellAdt(IfoImage& image, const MenuCellTables& tables) {
    std::uint32_t sector = image.Be32(kIfoMenuCellAdt);
    if (sector == 0) return RefuseOverrun(image);
    std::size_t table = 0;
    std::uint32_t last = 0;
    IfoProblem problem;
    if (!LocateCellAdt(image, sector, &table, &last, &problem)) {
        LogIfoProblem(image, problem);
        return Status::kFailed;
    }
    int n = CellAdtEntries(last);
    for (const CellAddress& cell : tables.addresses) {
        int k = FindEntry(image, table, n, cell);
        if (k >= 0)
            PutEntry(image, table + kCadtHeader + kCadtEntrySize * static_cast<std::size_t>(k),
                     cell);
        else
            AddMissingCell(image, table, &last, &n, cell);
    }
    return RefuseOverrun(image);
}

namespace {

void LogMapIncomplete(int c, int n) {
    LogPair(ErrorSink,
            "The original VTSM_VOBU_ADMAP is incomplete. Found more VOBUs (%d) in the VOB file "
            "than declared in the original table (%d)\n",
            "La table originale VTSM_VOBU_ADMAP est incomplete. Le nombre final de VOBUs (%d) est "
            "plus grand que celui déclarédans la table originale (%d)\n",
            c, n);
}

// Room for a map of c entries where one of n was: the structures after the
// map move up by the sectors it gains, into the spare sectors of the image.
bool GrowMap(IfoImage& image, std::size_t map, int n, int c) {
    int d = MapSectors(c) - MapSectors(n);
    std::size_t newEnd = map + kIfoSectorSize * static_cast<std::size_t>(MapSectors(c));
    if (d > kAdmapMaxGrowth || !image.Reaches(map, newEnd - map) ||
        !image.Reaches(image.length(), kIfoSectorSize * static_cast<std::size_t>(d))) {
        LogMapIncomplete(c, n);
        LogPair(ErrorSink, "Can't fix the table, exiting\n", "Impossible de réparer la table...\n");
        return false;
    }
    if (d > 0) {
        std::size_t from = map + kIfoSectorSize * static_cast<std::size_t>(MapSectors(n));
        std::size_t tail = image.length() > from ? image.length() - from : 0;
        std::size_t by = kIfoSectorSize * static_cast<std::size_t>(d);
        image.Move(from + by, from, tail);
        // The sectors the map gains held the start of what moved: clear them.
        image.Zero(from, by);
    }
    LogMapIncomplete(c, n);
    LogPair(ErrorSink, "Fixing the table\n", "Table réparée...\n");
    return true;
}

}  // namespace

// Answers kFailed for a map that lies outside the file or cannot grow enough
// (the image is then unchanged). No map: no move.
Result<MapShift> PatchVobuAdmap(IfoImage& image, const MenuCellTables& tables) {
    std::uint32_t sector = image.Be32(kIfoMenuVobuAdmap);
    if (sector == 0) {
        Status status = RefuseOverrun(image);
        if (status != Status::kOk) return status;
        return MapShift{};
    }
    std::size_t map = 0;
    std::uint32_t last = 0;
    IfoProblem problem;
    if (!LocateVobuMap(image, sector, &map, &last, &problem)) {
        LogIfoProblem(image, problem);
        return Status::kFailed;
    }
    int n = MapEntries(last);
    int c = tables.Vobus();
    if (n < c && !GrowMap(image, map, n, c)) return Status::kFailed;
    for (int k = 0; k < c; ++k)
        image.PutBe32(map + kAdmapHeader + kAdmapEntrySize * static_cast<std::size_t>(k),
                      tables.vobus[static_cast<std::size_t>(k)]);
    for (int k = c; k < n; ++k)
        image.PutBe32(map + kAdmapHeader + kAdmapEntrySize * static_cast<std::size_t>(k), 0);
    // The last byte's address, counted from the start of the map.
    image.PutBe32(map + kAdmapLastByte,
                  static_cast<std::uint32_t>(kAdmapHeader - 1 +
                                             kAdmapEntrySize * static_cast<std::size_t>(c)));
    Status status = RefuseOverrun(image);
    if (status != Status::kOk) return status;
    return MapShift{static_cast<int>(sector) + MapSectors(n), MapSectors(n) - MapSectors(c)};
}
