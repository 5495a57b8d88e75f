// Writing the patched IFO and BUP files: the update of one menu VOB's IFO, the
// sizes and sector pointers that follow the new sizes, and the titleset start
// sectors of VIDEO_TS.IFO.
#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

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
int CMenuProcessor::PatchIfoSizes(IfoImage& image, int moveFrom, int shift, bool isVmg) {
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
        long long menu = FileSectors(m_szVobBase + ".VOB");
        image.PutBe32(kIfoLastSectorOfSet, ClampSectors(menu + 2 * ifo - 1));
        return 0;
    }
    long long menu = FileSectors(m_szVobBase + "0.VOB");
    long long titles = 0;
    for (int part = 1; part <= 9; ++part)
        titles += FileSectors(m_szVobBase + std::to_string(part) + ".VOB");
    image.PutBe32(kVtsTitleVobStart, ClampSectors(ifo + menu));
    image.PutBe32(kIfoLastSectorOfSet, ClampSectors(titles + 2 * ifo + menu - 1));
    return 0;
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
    if (!HasIfoSize(image)) return -1;
    m_nIfoLen = static_cast<std::int32_t>(image.length());
    int moveFrom = 0;
    int shift = 0;
    int result = PatchMenuPgcs(image, m_nCells, m_pCellPlayback.get(), m_pCellKeys.get(), isVmg,
                               m_pCellInfo.get());
    if (result == 0) result = PatchCellAdt(image, m_nCells, m_pCellAddr.get());
    if (result == 0) result = PatchVobuAdmap(image, m_nVobus, m_pVobuAddr.get(), &moveFrom, &shift);
    if (result == 0) result = PatchIfoSizes(image, moveFrom, shift, isVmg);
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

void MeasureTitleset(const std::string& dvd, int n, MenuVobInfo* info) {
    char base[32];
    std::snprintf(base, sizeof base, "/VTS_%02d_", n);
    info->ifoSectors = FileSectors(dvd + base + "0.IFO");
    info->newSectors = FileSectors(dvd + base + "0.VOB");
    long long titles = 0;
    for (int part = 1; part <= 9; ++part)
        titles += FileSectors(dvd + base + std::to_string(part) + ".VOB");
    info->titleSectors = titles > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(titles);
}

// The TT_SRPT with its entries, inside the file; else a message and false.
bool LocateTitles(const IfoImage& image, std::size_t* table, int* count) {
    IfoProblem problem;
    if (LocateTitleTable(image, table, count, &problem)) return true;
    LogIfoProblem(image, problem);
    return false;
}

// Start(n): the video manager first, then every titleset as IFO, menu VOB,
// title VOBs and BUP, without gaps.
void WriteTitleStarts(IfoImage& image, std::size_t table, int count, const MenuVobInfo* info) {
    long long start[kMenuVobCount] = {};
    for (int n = 1; n < kMenuVobCount; ++n)
        start[n] = start[n - 1] + 2LL * info[n - 1].ifoSectors + info[n - 1].newSectors +
                   info[n - 1].titleSectors;
    for (int k = 0; k < count; ++k) {
        std::size_t entry = table + kTtSrptHeader + kTtSrptEntrySize * static_cast<std::size_t>(k);
        int titleset = image.U8(entry + kTtSrptTitleset);
        if (titleset >= 1 && titleset < kMenuVobCount) {
            image.PutBe32(entry + kTtSrptStartSector, ClampSectors(start[titleset]));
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

int CMenuProcessor::UpdateVmgTitleSectors() {
    std::vector<std::uint8_t> bytes;
    if (!ReadIfoFile(m_szDvdPath + "/VIDEO_TS.IFO", &bytes) &&
        !ReadIfoFile(m_szBackupPath + "/VIDEO_TS.IFO", &bytes)) {
        LogPair(ErrorSink, "Could not open VIDEO_TS.IFO for update, exiting\n",
                "Impossible de modifier VIDEO_TS.IFO \n");
        return -1;
    }
    IfoImage image(std::move(bytes), "VIDEO_TS.IFO");
    m_nIfoLen = static_cast<std::int32_t>(std::min<std::size_t>(image.length(), 0x7FFFFFFF));
    m_VobInfo[0].ifoSectors = m_nIfoLen / static_cast<std::int32_t>(kIfoSectorSize);
    m_VobInfo[0].newSectors = FileSectors(m_szDvdPath + "/VIDEO_TS.VOB");
    m_VobInfo[0].titleSectors = 0;
    for (int n = 1; n < kMenuVobCount; ++n)
        MeasureTitleset(m_szDvdPath, n, &m_VobInfo[n]);
    std::size_t table = 0;
    int count = 0;
    if (!HasIfoSize(image) || !LocateTitles(image, &table, &count)) return -1;
    WriteTitleStarts(image, table, count, m_VobInfo);
    for (const char* name : {"/VIDEO_TS.IFO", "/VIDEO_TS.BUP"}) {
        std::string path = m_szDvdPath + name;
        if (!WriteFileAtomically(path, image.contents())) {
            LogWriteError(path.c_str(), errno);
            return -1;
        }
    }
    return 0;
}
