// The sizes and sector pointers that follow the new sizes of a family's files,
// the chain of patches of one IFO, and the titleset start sectors of
// VIDEO_TS.IFO: all on images in memory.
#include <cstdint>
#include <vector>

#include "ifo/ifo_check.h"
#include "ifo/ifo_image.h"
#include "ifo/ifo_patch.h"
#include "log.h"

namespace {

constexpr long long kLargestSector = 0xFFFFFFFFLL;
// A family's IFO and its BUP, of the same length, frame its VOBs on the disc.
constexpr long long kIfoCopies = 2;

// An IFO too short for its own header has no fields to patch; one of 1 GiB or
// more cannot be a DVD IFO.
bool HasIfoSize(const IfoImage& image) {
    IfoProblem problem;
    if (CheckIfoLength(image, &problem)) return true;
    LogIfoProblem(image, problem);
    return false;
}

// The pointers that follow the map must point past its old span: one that
// points into it would be moved onto map entries.
bool PointersFollowMap(const IfoImage& image, const std::size_t* fields, std::size_t count,
                       std::uint32_t map, int moveFrom) {
    IfoProblem problem;
    if (PointersOutsideMap(image, fields, count, std::uint64_t{map} + 1,
                           static_cast<std::uint32_t>(moveFrom), &problem))
        return true;
    LogIfoProblem(image, problem);
    return false;
}

void ShiftPointers(IfoImage& image, const std::size_t* fields, std::size_t count, std::uint32_t map,
                   int shift) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t v = image.Be32(fields[i]);
        if (v > map) image.PutBe32(fields[i], static_cast<std::uint32_t>(v - shift));
    }
}

// Where the structures after the map begin and where the new length ends must
// both lie inside the image: anything else is a map that claims more than the
// file holds.
bool CanMoveTail(const IfoImage& image, int moveFrom, int shift) {
    long long from = static_cast<long long>(moveFrom) * static_cast<long long>(kIfoSectorSize);
    long long length = static_cast<long long>(image.length()) -
                       static_cast<long long>(shift) * static_cast<long long>(kIfoSectorSize);
    bool ok = moveFrom >= shift && length >= static_cast<long long>(kIfoHeaderSize) &&
              length <= static_cast<long long>(image.capacity()) &&
              (shift <= 0 || from <= static_cast<long long>(image.length()));
    if (!ok)
        LogPair(ErrorSink,
                "%s is damaged: the tables after its menu VOBU map cannot be moved by %d sectors\n",
                "%s est endommagé: les tables qui suivent sa table des VOBU de menu ne peuvent "
                "être déplacées de %d secteurs\n",
                image.name().c_str(), shift);
    return ok;
}

std::uint32_t ClampSectors(long long sectors) {
    return sectors < 0                ? 0
           : sectors > kLargestSector ? static_cast<std::uint32_t>(kLargestSector)
                                      : static_cast<std::uint32_t>(sectors);
}

// The header's sector fields from the IFO's length and the family's sizes: an
// IFO and its BUP of the same length frame the menu VOB (and a titleset's
// title VOBs).
void PutSectorFields(IfoImage& image, const FamilySizes& sizes) {
    long long ifo = static_cast<long long>(image.length() / kIfoSectorSize);
    long long menu = sizes.menuSectors;
    image.PutBe32(kIfoLastSectorOfIfo, ClampSectors(ifo - 1));
    image.PutBe32(kIfoMenuVobStart, ClampSectors(ifo));
    if (sizes.isVmg) {
        image.PutBe32(kIfoLastSectorOfSet, ClampSectors(menu + kIfoCopies * ifo - 1));
        return;
    }
    image.PutBe32(kVtsTitleVobStart, ClampSectors(ifo + menu));
    image.PutBe32(kIfoLastSectorOfSet,
                  ClampSectors(sizes.titleSectors + kIfoCopies * ifo + menu - 1));
}

}  // namespace

// Answers kFailed (image unchanged) when the move the map's new span needs
// would leave the image or put a table pointer inside the map.
Status PatchIfoSizes(IfoImage& image, const MapShift& move, const FamilySizes& sizes) {
    const std::size_t* fields =
        sizes.isVmg ? kVmgShiftedPointers.data() : kVtsShiftedPointers.data();
    std::size_t count = sizes.isVmg ? kVmgShiftedPointers.size() : kVtsShiftedPointers.size();
    std::uint32_t map = image.Be32(kIfoMenuVobuAdmap);
    int shift = move.shift;
    if (shift != 0) {
        if (!CanMoveTail(image, move.moveFrom, shift) ||
            !PointersFollowMap(image, fields, count, map, move.moveFrom))
            return Status::kFailed;
        if (shift > 0) {
            std::size_t from = static_cast<std::size_t>(move.moveFrom) * kIfoSectorSize;
            std::size_t to = static_cast<std::size_t>(move.moveFrom - shift) * kIfoSectorSize;
            image.Move(to, from, image.length() - from);
        }
        ShiftPointers(image, fields, count, map, shift);
    }
    image.set_length(image.length() - static_cast<std::size_t>(shift) * kIfoSectorSize);
    PutSectorFields(image, sizes);
    return RefuseOverrun(image);
}

Status PatchIfo(IfoImage& image, const MenuCellTables& tables, const FamilySizes& sizes,
                const ShrinkOptions& options, TvStandard standard) {
    if (!HasIfoSize(image)) return Status::kFailed;
    Status status = PatchMenuPgcs(image, tables, sizes.isVmg, options, standard);
    if (status == Status::kOk) status = PatchCellAdt(image, tables);
    if (status != Status::kOk) return status;
    Result<MapShift> move = PatchVobuAdmap(image, tables);
    if (!move.ok()) return move.status();
    return PatchIfoSizes(image, move.value(), sizes);
}

namespace {

// The TT_SRPT with its entries, inside the file; else a message and false.
bool LocateTitles(const IfoImage& image, std::size_t* table, int* count) {
    IfoProblem problem;
    if (LocateTitleTable(image, table, count, &problem)) return true;
    LogIfoProblem(image, problem);
    return false;
}

// Each title's titleset starts where it started on the original DVD, moved by
// the growth of everything before it on the disc: the video manager's files
// and those of every titleset with a lower number. Gaps that the authoring
// left between sets stay, so the start sectors keep agreeing with the sets'
// last-sector fields.
void WriteTitleStarts(IfoImage& image, std::size_t table, const IfoImage& original,
                      std::size_t originalTable, int count, std::span<const std::int64_t> growth) {
    std::vector<long long> before(kMaxTitlesets + 1, 0);
    for (std::size_t n = 1; n < before.size(); ++n)
        before[n] = before[n - 1] + (n - 1 < growth.size() ? growth[n - 1] : 0);
    for (int k = 0; k < count; ++k) {
        std::size_t offset = kTtSrptHeader + kTtSrptEntrySize * static_cast<std::size_t>(k);
        int titleset = image.U8(table + offset + kTtSrptTitleset);
        if (titleset >= 1 && titleset <= kMaxTitlesets) {
            long long start = original.Be32(originalTable + offset + kTtSrptStartSector);
            image.PutBe32(table + offset + kTtSrptStartSector,
                          ClampSectors(start + before[static_cast<std::size_t>(titleset)]));
            continue;
        }
        // No titleset of that number can exist, so there is no start to give it.
        LogPair(InfoSink,
                "NOTE: Title %d of VIDEO_TS.IFO names titleset %d, which cannot exist; its start "
                "sector is kept\n",
                "NOTE: Le titre %d de VIDEO_TS.IFO désigne le titleset %d, qui ne peut pas "
                "exister; son secteur de départ est conservé\n",
                k + 1, titleset);
    }
}

}  // namespace

Status PatchTitleStarts(IfoImage& image, const IfoImage& original,
                        std::span<const std::int64_t> growth) {
    std::size_t table = 0, originalTable = 0;
    int count = 0, originalCount = 0;
    if (!HasIfoSize(image) || !LocateTitles(image, &table, &count) ||
        !LocateTitles(original, &originalTable, &originalCount))
        return Status::kFailed;
    if (count != originalCount) {
        LogPair(ErrorSink,
                "VIDEO_TS.IFO is damaged: its title table holds %d titles, its original %d\n",
                "VIDEO_TS.IFO est endommagé: sa table des titres a %d titres, l'original %d\n",
                count, originalCount);
        return Status::kFailed;
    }
    WriteTitleStarts(image, table, original, originalTable, count, growth);
    Status status = RefuseOverrun(original);
    return RefuseOverrun(image, status);
}
