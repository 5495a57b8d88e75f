// Writing the patched IFO and BUP files: the update of one menu VOB's IFO, the
// sizes and sector pointers that follow the new sizes, and the titleset start
// sectors of VIDEO_TS.IFO.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dvd_commit.h"
#include "family_ifo.h"
#include "ifo/address_tables.h"
#include "ifo/ifo_check.h"
#include "ifo/ifo_image.h"
#include "menu_processor.h"

namespace {

std::string FileName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// D with everything from its last "." (searched from the last character down
// to the second) replaced by ".BUP".
std::string BupPath(const std::string& ifo) {
    std::size_t dot = ifo.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return ifo + ".BUP";
    return ifo.substr(0, dot) + ".BUP";
}

void LogCouldNotOpen(const std::string& path) {
    LogPair(ErrorSink, "Could not open %s for update, exiting\n", "Impossible de modifier %s\n",
            path.c_str());
}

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
    return sectors < 0              ? 0
           : sectors > 0xFFFFFFFFLL ? 0xFFFFFFFFu
                                    : static_cast<std::uint32_t>(sectors);
}

}  // namespace

// Answers 0, or -1 (image unchanged) when the move the map's new span needs
// would leave the image or put a table pointer inside the map.
int CMenuProcessor::PatchIfoSizes(IfoImage& image, int moveFrom, int shift, bool isVmg,
                                  int menuSectors) {
    const std::size_t* fields = isVmg ? kVmgShiftedPointers.data() : kVtsShiftedPointers.data();
    std::size_t count = isVmg ? kVmgShiftedPointers.size() : kVtsShiftedPointers.size();
    std::uint32_t map = image.Be32(kIfoMenuVobuAdmap);
    if (shift != 0) {
        if (!CanMoveTail(image, moveFrom, shift) ||
            !PointersFollowMap(image, fields, count, map, moveFrom))
            return -1;
        if (shift > 0) {
            std::size_t from = static_cast<std::size_t>(moveFrom) * kIfoSectorSize;
            std::size_t to = static_cast<std::size_t>(moveFrom - shift) * kIfoSectorSize;
            image.Move(to, from, image.length() - from);
        }
        ShiftPointers(image, fields, count, map, shift);
    }
    image.set_length(image.length() - static_cast<std::size_t>(shift) * kIfoSectorSize);
    m_nIfoLen = static_cast<std::int32_t>(image.length());
    long long ifo = static_cast<long long>(image.length() / kIfoSectorSize);
    image.PutBe32(kIfoLastSectorOfIfo, ClampSectors(ifo - 1));
    image.PutBe32(kIfoMenuVobStart, ClampSectors(ifo));
    if (isVmg) {
        long long menu = menuSectors >= 0 ? menuSectors : DvdFileSectors(m_szVobBase + ".VOB");
        image.PutBe32(kIfoLastSectorOfSet, ClampSectors(menu + 2 * ifo - 1));
        return 0;
    }
    long long menu = menuSectors >= 0 ? menuSectors : DvdFileSectors(m_szVobBase + "0.VOB");
    long long titles = 0;
    for (int part = 1; part <= 9; ++part)
        titles += DvdFileSectors(m_szVobBase + std::to_string(part) + ".VOB");
    image.PutBe32(kVtsTitleVobStart, ClampSectors(ifo + menu));
    image.PutBe32(kIfoLastSectorOfSet, ClampSectors(titles + 2 * ifo + menu - 1));
    return 0;
}

// The patches of one IFO image in the order they build on each other.
int CMenuProcessor::PatchIfo(IfoImage& image, bool isVmg, int menuSectors) {
    if (!HasIfoSize(image)) return -1;
    m_nIfoLen = static_cast<std::int32_t>(image.length());
    int moveFrom = 0;
    int shift = 0;
    MenuCellTables& t = cellTables;
    int result =
        PatchMenuPgcs(image, t.Cells(), t.playback.data(), t.keys.data(), isVmg, t.info.data());
    if (result == 0) result = PatchCellAdt(image, t.Cells(), t.addresses.data());
    if (result == 0) result = PatchVobuAdmap(image, t.Vobus(), t.vobus.data(), &moveFrom, &shift);
    if (result == 0) result = PatchIfoSizes(image, moveFrom, shift, isVmg, menuSectors);
    return result;
}

// The IFO is patched in memory and written whole, then its BUP: neither file
// is opened for writing before the patches have succeeded, and each is written
// under a temporary name and renamed into place.
int CMenuProcessor::UpdateIfo(const char* source, const char* destination, bool isVmg) {
    std::vector<std::uint8_t> bytes;
    if (!ReadIfoFile(source, &bytes)) {
        LogCouldNotOpen(source);
        return -1;
    }
    LogPair(InfoSink, "Updating %s\n", "Traitement de %s\n", destination);
    IfoImage image(std::move(bytes), FileName(destination));
    int result = PatchIfo(image, isVmg, -1);
    if (result != 0) return result;
    bool ifoWritten = WriteFileAtomically(destination, image.contents());
    if (!ifoWritten) LogWriteError(destination, errno);
    // The BUP is written even when the IFO could not be: a player falls back
    // on it.
    std::string bup = BupPath(destination);
    if (!WriteFileAtomically(bup, image.contents())) {
        LogWriteError(bup.c_str(), errno);
        return -1;
    }
    return ifoWritten ? 0 : -1;
}

namespace {

// The TT_SRPT with its entries, inside the file; else a message and false.
bool LocateTitles(const IfoImage& image, std::size_t* table, int* count) {
    IfoProblem problem;
    if (LocateTitleTable(image, table, count, &problem)) return true;
    LogIfoProblem(image, problem);
    return false;
}

// How many sectors the files of a family (IFO, menu VOB, BUP) gain or lose
// with the commit: as they will stand against their originals. Title VOBs
// never change. An IFO or BUP that the commit rewrites is measured against the
// sound copy it was made from, the size the disc was authored with: a
// truncated IFO or a lost BUP written anew moves nothing after it.
long long FamilyGrowth(const CDvdCommit& commit, int index) {
    const DvdFolder& folder = commit.Folder();
    std::string base = FamilyBase(index);
    long long growth = 0;
    std::optional<long long> authoredIfo;
    for (const char* extension : {"IFO", "VOB", "BUP"}) {
        std::string name = base + "." + extension;
        long long before = folder.OriginalSectors(name);
        if (commit.Holds(name) && std::strcmp(extension, "VOB") != 0) {
            if (!authoredIfo) {
                std::optional<IfoImage> sound = LoadOriginalIfo(folder, base, IfoReport::kQuiet);
                authoredIfo = sound ? static_cast<long long>(
                                          (sound->length() + kIfoSectorSize - 1) / kIfoSectorSize)
                                    : before;
            }
            before = *authoredIfo;
        }
        growth += (commit.Holds(name) ? FileSectors(commit.StagedPath(name))
                                      : std::max(0, folder.Sectors(name))) -
                  before;
    }
    return growth;
}

// Each title's titleset starts where it started on the original DVD, moved by
// the growth of everything before it on the disc: the video manager's files
// and those of every titleset with a lower number. Gaps that the authoring
// left between sets stay, so the start sectors keep agreeing with the sets'
// last-sector fields.
void WriteTitleStarts(IfoImage& image, std::size_t table, const IfoImage& original,
                      std::size_t originalTable, int count, const long long* growth) {
    long long before[kMenuVobCount] = {};
    for (int n = 1; n < kMenuVobCount; ++n)
        before[n] = before[n - 1] + growth[n - 1];
    for (int k = 0; k < count; ++k) {
        std::size_t offset = kTtSrptHeader + kTtSrptEntrySize * static_cast<std::size_t>(k);
        int titleset = image.U8(table + offset + kTtSrptTitleset);
        if (titleset >= 1 && titleset < kMenuVobCount) {
            long long start = original.Be32(originalTable + offset + kTtSrptStartSector);
            image.PutBe32(table + offset + kTtSrptStartSector,
                          ClampSectors(start + before[titleset]));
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

// The VIDEO_TS.IFO the commit is to put in place: its staged version when the
// video manager's menu is part of it, else the one in the DVD folder (or its
// BUP, where the IFO is damaged).
std::optional<IfoImage> CurrentVmgIfo(const CDvdCommit& commit) {
    if (commit.Holds("VIDEO_TS.IFO")) {
        std::vector<std::uint8_t> bytes;
        if (!ReadIfoFile(commit.StagedPath("VIDEO_TS.IFO"), &bytes)) return std::nullopt;
        return IfoImage(std::move(bytes), "VIDEO_TS.IFO");
    }
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"}) {
        std::vector<std::uint8_t> bytes;
        if (!ReadIfoFile(commit.Folder().PathOf(name), &bytes)) continue;
        IfoImage image(std::move(bytes), "VIDEO_TS.IFO");
        IfoProblem problem;
        if (CheckIfoImage(image, true, &problem)) return image;
    }
    return std::nullopt;
}

bool SameAsFile(const std::string& path, ByteSpan bytes) {
    std::vector<std::uint8_t> current;
    return ReadIfoFile(path, &current) && current.size() == bytes.size() &&
           std::equal(current.begin(), current.end(), bytes.begin());
}

}  // namespace

int CMenuProcessor::StageVmgTitleSectors(CDvdCommit& commit) {
    // Where the video manager's menu is in the commit, its IFO was read (and
    // the copy used named) already.
    std::optional<IfoImage> original =
        LoadOriginalIfo(commit.Folder(), "VIDEO_TS",
                        commit.Holds("VIDEO_TS.IFO") ? IfoReport::kQuiet : IfoReport::kSay);
    std::optional<IfoImage> image = CurrentVmgIfo(commit);
    if (!original || !image) {
        LogPair(ErrorSink, "Could not open VIDEO_TS.IFO for update, exiting\n",
                "Impossible de modifier VIDEO_TS.IFO \n");
        return -1;
    }
    m_nIfoLen = static_cast<std::int32_t>(std::min<std::size_t>(image->length(), 0x7FFFFFFF));
    std::size_t table = 0, originalTable = 0;
    int count = 0, originalCount = 0;
    if (!HasIfoSize(*image) || !LocateTitles(*image, &table, &count) ||
        !LocateTitles(*original, &originalTable, &originalCount))
        return -1;
    if (count != originalCount) {
        LogPair(ErrorSink,
                "VIDEO_TS.IFO is damaged: its title table holds %d titles, its original %d\n",
                "VIDEO_TS.IFO est endommagé: sa table des titres a %d titres, l'original %d\n",
                count, originalCount);
        return -1;
    }
    long long growth[kMenuVobCount] = {};
    for (int n = 0; n < kMenuVobCount; ++n)
        growth[n] = FamilyGrowth(commit, n);
    WriteTitleStarts(*image, table, *original, originalTable, count, growth);
    bool vmgStaged = commit.Holds("VIDEO_TS.IFO");
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"}) {
        // A file that already says this stays as it is.
        if (!vmgStaged && SameAsFile(commit.Folder().PathOf(name), image->contents())) continue;
        if (!WriteFileAtomically(commit.StagedPath(name), image->contents())) {
            LogWriteError(name, errno);
            return -1;
        }
        commit.Stage(name);
    }
    return 0;
}

int CMenuProcessor::UpdateVmgTitleSectors() {
    CDvdCommit commit(m_szDvdPath, m_szBackupPath);
    if (StageVmgTitleSectors(commit) != 0 || !Succeeded(commit.Commit())) return -1;
    MeasureDvd();
    return 0;
}
