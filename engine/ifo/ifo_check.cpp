#include "ifo/ifo_check.h"

#include <array>
#include <cstdarg>
#include <vector>

#include "ifo/address_tables.h"
#include "ifo/ifo_image.h"
#include "ifo/pgc_layout.h"
#include "log.h"

IfoProblem FormatIfoProblem(const char* english, const char* french, ...) {
    char text[kMessageBufferSize];
    IfoProblem problem;
    va_list args;
    va_start(args, french);
    va_list copy;
    va_copy(copy, args);
    FormatMessageV(text, english, args);
    problem.english = text;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    FormatMessageV(text, french, copy);
#pragma GCC diagnostic pop
    problem.french = text;
    va_end(copy);
    va_end(args);
    return problem;
}

void LogIfoProblem(const IfoImage& image, const IfoProblem& problem) {
    const char* name = image.name().c_str();
    LogOne(ErrorSink, kEnglish, "%s is damaged: %s\n", name, problem.english.c_str());
    LogOne(ErrorSink, kFrench, "%s est endommagé: %s\n", name, problem.french.c_str());
}

namespace {

IfoProblem OverrunProblem() {
    return FormatIfoProblem("a table in it runs past the end of the file",
                            "une de ses tables dépasse la fin du fichier");
}

}  // namespace

Status RefuseOverrun(const IfoImage& image, Status status) {
    if (status != Status::kOk || !image.Overran()) return status;
    LogIfoProblem(image, OverrunProblem());
    return Status::kFailed;
}

bool CheckIfoLength(const IfoImage& image, IfoProblem* problem) {
    if (image.length() >= kIfoHeaderSize && image.length() < kIfoMaxLength) return true;
    *problem =
        FormatIfoProblem("it holds %zu bytes, too few or too many for an IFO",
                         "il contient %zu octets, trop peu ou trop pour un IFO", image.length());
    return false;
}

bool LocateTitleTable(const IfoImage& image, std::size_t* table, int* count, IfoProblem* problem) {
    std::uint32_t sector = image.Be32(kVmgTtSrpt);
    if (sector == 0 || !image.HoldsSector(sector, kTtSrptHeader, table)) {
        *problem =
            FormatIfoProblem("its title table at sector %u lies outside the file",
                             "sa table des titres au secteur %u est hors du fichier", sector);
        return false;
    }
    *count = image.Be16(*table + kTtSrptCount);
    if (image.Holds(*table + kTtSrptHeader, kTtSrptEntrySize * static_cast<std::size_t>(*count)))
        return true;
    *problem = FormatIfoProblem(
        "its title table declares %d titles that do not fit in the file",
        "sa table des titres déclare %d titres qui ne tiennent pas dans le fichier", *count);
    return false;
}

bool PointersOutsideMap(const IfoImage& image, const std::size_t* fields, std::size_t count,
                        std::uint64_t first, std::uint64_t end, IfoProblem* problem) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t v = image.Be32(fields[i]);
        if (v < first || v >= end) continue;
        *problem = FormatIfoProblem(
            "its table pointer at 0x%zX (sector %u) lies inside the menu VOBU map",
            "son pointeur de table en 0x%zX (secteur %u) est dans la table des VOBU de menu",
            fields[i], v);
        return false;
    }
    return true;
}

// --- The whole-IFO check -------------------------------------------------------

namespace {

constexpr char kVmgIdentifier[] = "DVDVIDEO-VMG";
constexpr char kVtsIdentifier[] = "DVDVIDEO-VTS";
static_assert(sizeof kVmgIdentifier - 1 == kIfoIdentifierSize &&
              sizeof kVtsIdentifier - 1 == kIfoIdentifierSize);

// A table that a header pointer gives and that the patches move without
// reading it, named as the messages name it. A required table is one every
// IFO of its kind has; the others may be absent (pointer 0).
struct HeaderTable {
    std::size_t field;
    bool required;
    const char* english;
    const char* french;
};

constexpr std::array<HeaderTable, 3> kVmgMovedTables = {{
    {kVmgParental, false, "parental management table", "table de contrôle parental"},
    {kVmgTitlesetAttr, true, "titleset attribute table", "table des attributs des titlesets"},
    {kVmgTextData, false, "text data table", "table des données texte"},
}};
constexpr std::array<HeaderTable, 5> kVtsMovedTables = {{
    {kVtsPartOfTitle, true, "part-of-title table", "table des parties de titre"},
    {kVtsTitlePgci, true, "title PGC table", "table des PGC de titre"},
    {kVtsTimeMap, false, "time map table", "table des cartes temporelles"},
    {kVtsTitleCellAdt, true, "title cell address table", "table d'adresses des cellules de titre"},
    {kVtsTitleVobuAdmap, true, "title VOBU map", "table des VOBU de titre"},
}};

// The tables with locators of their own, which the check walks in full.
constexpr std::array<std::size_t, 3> kVmgWalkedTables = {kVmgTtSrpt, kVmgMenuPgciUt,
                                                         kIfoMenuCellAdt};
constexpr std::array<std::size_t, 2> kVtsWalkedTables = {kVtsMenuPgciUt, kIfoMenuCellAdt};

template <std::size_t N>
constexpr bool Names(const std::array<HeaderTable, N>& tables, std::size_t field) {
    for (const HeaderTable& t : tables)
        if (t.field == field) return true;
    return false;
}

template <std::size_t N, std::size_t W, std::size_t S>
constexpr bool CoversEvery(const std::array<HeaderTable, N>& moved,
                           const std::array<std::size_t, W>& walked,
                           const std::array<std::size_t, S>& shifted) {
    for (std::size_t field : shifted) {
        bool found = Names(moved, field);
        for (std::size_t w : walked)
            found = found || w == field;
        if (!found) return false;
    }
    return true;
}

// Every pointer the size patch moves is checked.
static_assert(CoversEvery(kVmgMovedTables, kVmgWalkedTables, kVmgShiftedPointers));
static_assert(CoversEvery(kVtsMovedTables, kVtsWalkedTables, kVtsShiftedPointers));

std::string Phrase(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Phrase(const char* format, ...) {
    char text[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    FormatMessageV(text, format, args);
    va_end(args);
    return text;
}

bool CheckIdentifier(const IfoImage& image, bool isVmg, IfoProblem* problem) {
    const char* expected = isVmg ? kVmgIdentifier : kVtsIdentifier;
    bool same = image.Holds(kIfoIdentifier, kIfoIdentifierSize);
    for (std::size_t i = 0; same && i < kIfoIdentifierSize; ++i)
        same = image.U8(kIfoIdentifier + i) == static_cast<std::uint8_t>(expected[i]);
    if (same) return true;
    *problem = FormatIfoProblem("it does not begin with the identifier %s",
                                "il ne commence pas par l'identifiant %s", expected);
    return false;
}

// A file that ends before its own last sector was cut short: the tables past
// the cut are lost, and the size patch would make the shorter length look
// right. A file longer than its last sector says is taken as it is (the size
// patch sets the field from the length).
bool CheckLastSector(const IfoImage& image, IfoProblem* problem) {
    std::uint32_t last = image.Be32(kIfoLastSectorOfIfo);
    std::size_t pos = 0;
    if (image.HoldsSector(last, kIfoSectorSize, &pos)) return true;
    *problem = FormatIfoProblem("it ends before the end of its last sector %u",
                                "il finit avant la fin de son dernier secteur %u", last);
    return false;
}

template <std::size_t N>
bool CheckMovedTables(const IfoImage& image, const std::array<HeaderTable, N>& tables,
                      IfoProblem* problem) {
    for (const HeaderTable& t : tables) {
        std::uint32_t sector = image.Be32(t.field);
        std::size_t pos = 0;
        if (sector == 0 && !t.required) continue;
        if (sector == 0) {
            problem->english = Phrase("it has no %s", t.english);
            problem->french = Phrase("il n'a pas de %s", t.french);
            return false;
        }
        if (image.HoldsSector(sector, 1, &pos)) continue;
        problem->english = Phrase("its %s at sector %u lies outside the file", t.english, sector);
        problem->french = Phrase("sa %s au secteur %u est hors du fichier", t.french, sector);
        return false;
    }
    return true;
}

bool CheckMovedTables(const IfoImage& image, bool isVmg, IfoProblem* problem) {
    return isVmg ? CheckMovedTables(image, kVmgMovedTables, problem)
                 : CheckMovedTables(image, kVtsMovedTables, problem);
}

bool CheckMenuPgcs(const IfoImage& image, bool isVmg, IfoProblem* problem) {
    std::uint32_t sector = image.Be32(isVmg ? kVmgMenuPgciUt : kVtsMenuPgciUt);
    std::vector<PgcPlace> pgcs;
    return sector == 0 || LocateMenuPgcs(image, sector, &pgcs, problem);
}

// The count field holds the number of VOBs of the menu domain (or, once
// patched, of entries), and each VOB has at least one cell.
bool CheckCellAdt(const IfoImage& image, IfoProblem* problem) {
    std::uint32_t sector = image.Be32(kIfoMenuCellAdt);
    std::size_t table = 0;
    std::uint32_t last = 0;
    if (sector == 0) return true;
    if (!LocateCellAdt(image, sector, &table, &last, problem)) return false;
    int vobs = image.Be16(table + kCadtCount);
    int cells = CellAdtEntries(last);
    if (vobs <= cells) return true;
    *problem = FormatIfoProblem(
        "its menu cell address table declares %d VOBs but holds only %d cells",
        "sa table d'adresses des cellules de menu déclare %d VOB mais ne contient que %d "
        "cellules",
        vobs, cells);
    return false;
}

// The menu VOBU map, and what the size patch needs of it: the tables after it
// move by whole sectors when it shrinks, from the end of its sector span, so
// that span must lie in the file when it has more than one sector (a map of
// one sector cannot shrink), and no table may start inside it.
bool CheckVobuMap(const IfoImage& image, bool isVmg, std::uint32_t* span, IfoProblem* problem) {
    std::uint32_t sector = image.Be32(kIfoMenuVobuAdmap);
    std::size_t map = 0;
    std::uint32_t last = 0;
    *span = 0;
    if (sector == 0) return true;
    if (!LocateVobuMap(image, sector, &map, &last, problem)) return false;
    int sectors = MapSectors(MapEntries(last));
    *span = static_cast<std::uint32_t>(sectors);
    std::size_t ignored = 0;
    if (sectors > 1 && !image.HoldsSector(sector, kIfoSectorSize * *span, &ignored)) {
        *problem = FormatIfoProblem(
            "its menu VOBU map of %d sectors runs past the end of the file",
            "sa table des VOBU de menu de %d secteurs dépasse la fin du fichier", sectors);
        return false;
    }
    const std::size_t* fields = isVmg ? kVmgShiftedPointers.data() : kVtsShiftedPointers.data();
    std::size_t count = isVmg ? kVmgShiftedPointers.size() : kVtsShiftedPointers.size();
    return PointersOutsideMap(image, fields, count, sector, std::uint64_t{sector} + *span, problem);
}

// The title table, and what the title start patch needs of it after the size
// patch: a table before the menu VOBU map stays where it is while the file
// may lose the map's sectors, so it must end before the map.
bool CheckTitles(const IfoImage& image, std::uint32_t mapSpan, IfoProblem* problem) {
    std::size_t table = 0;
    int count = 0;
    if (!LocateTitleTable(image, &table, &count, problem)) return false;
    std::size_t map = std::size_t{image.Be32(kIfoMenuVobuAdmap)} * kIfoSectorSize;
    std::size_t end = table + kTtSrptHeader + kTtSrptEntrySize * static_cast<std::size_t>(count);
    if (mapSpan == 0 || table >= map || end <= map) return true;
    *problem = FormatIfoProblem("its title table runs into the menu VOBU map",
                                "sa table des titres déborde sur la table des VOBU de menu");
    return false;
}

}  // namespace

bool CheckIfoImage(const IfoImage& image, bool isVmg, IfoProblem* problem) {
    IfoProblem ignored;
    if (problem == nullptr) problem = &ignored;
    std::uint32_t mapSpan = 0;
    bool sound = CheckIfoLength(image, problem) && CheckIdentifier(image, isVmg, problem) &&
                 CheckLastSector(image, problem) && CheckMovedTables(image, isVmg, problem) &&
                 CheckMenuPgcs(image, isVmg, problem) && CheckCellAdt(image, problem) &&
                 CheckVobuMap(image, isVmg, &mapSpan, problem) &&
                 (!isVmg || CheckTitles(image, mapSpan, problem));
    // Every read above is checked before it is made; one that was refused all
    // the same means a table the checks did not bound.
    if (sound && image.Overran()) {
        *problem = OverrunProblem();
        return false;
    }
    return sound;
}
