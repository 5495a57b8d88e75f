// Finding the VIDEO_TS folder, measuring the DVD and reporting its size.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "dvd_commit.h"
#include "ifo/ifo_image.h"
#include "log.h"
#include "menu_processor.h"

void SplitPath(const std::string& source, std::string* folder, std::string* name,
               std::string* extension) {
    std::size_t sep = source.find_last_of("/\\");
    std::size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
    // The extension is looked for in the last component only: a dot in a
    // folder name ("/films/My.Movie/VIDEO_TS") is not an extension.
    std::size_t dot = source.find_last_of('.');
    std::size_t end = (dot == std::string::npos || dot < nameStart) ? source.size() : dot;
    *extension = source.substr(end);
    *folder = source.substr(0, nameStart);
    *name = source.substr(nameStart, end - nameStart);
}

int CMenuProcessor::MenuFileSectors(const char* name) {
    const std::string upper = UpperCaseName(name);
    int sectors = folder_.BackupSectors(upper);
    return sectors >= 0 ? sectors : folder_.Sectors(upper);
}

Status CMenuProcessor::ScanDvd(bool resetDeselected) {
    m_nLastVob = -1;
    m_nSectorsToDo = 0;
    m_nSectorsDone = 0;
    m_nMenuSizeOrig = 0;
    folder_.Relist();
    if (!folder_.HoldsDvd()) return Status::kFailed;
    if (resetDeselected) m_VobInfo[0].deselected = 0;
    int toDo = 0;
    int s = MenuFileSectors("VIDEO_TS.VOB");
    m_VobInfo[0].origSectors = s == -1 ? 0 : s;
    if (s != -1) {
        m_nLastVob = 0;
        toDo = s;  // the video manager menu counts whatever its deselected flag
        m_nMenuSizeOrig += s;
    }
    for (int n = 1; n < kMenuVobCount; ++n) {
        MenuVobInfo& info = m_VobInfo[n];
        if (resetDeselected) info.deselected = 0;
        s = MenuFileSectors(DvdFileName(n, 0, DvdFileKind::kVob).c_str());
        info.origSectors = s == -1 ? 0 : s;
        if (s != -1) {
            m_nMenuSizeOrig += s;
            if (info.deselected == 0) toDo += s;
            m_nLastVob = n;
        }
        info.titleSectors = 0;
        for (int part = 1; part <= 9; ++part) {
            int t = MenuFileSectors(DvdFileName(n, part, DvdFileKind::kVob).c_str());
            if (t > 0) info.titleSectors += t;
        }
    }
    m_nSectorsToDo = toDo;
    return Status::kOk;
}

Status CMenuProcessor::FindDvd(const char* path, bool resetDeselected) {
    Result<DvdFolder> found = FindDvdFolder(path != nullptr ? path : "");
    if (!found.ok()) {
        folder_ = DvdFolder();
        m_nLastVob = -1;
        m_nSectorsToDo = 0;
        m_nSectorsDone = 0;
        m_nMenuSizeOrig = 0;
        m_szBackupPath.clear();
        m_szDvdPath.clear();
        return Status::kFailed;
    }
    folder_ = std::move(found.value());
    m_szDvdPath = folder_.path();
    m_szBackupPath = folder_.backupPath();
    // A change that an interrupted job left half done is finished (or its
    // unfinished files removed) before anything looks at the DVD; the scan
    // then measures the folder as it now stands. One that cannot be finished
    // has been reported here, and Process, which runs the recovery again,
    // refuses the folder: the scan still shows what it holds.
    static_cast<void>(RecoverDvdFolder(m_szDvdPath, m_szBackupPath));
    return ScanDvd(resetDeselected);
}

void ReportDvdNotFound(const std::string& path) {
    LogPair(ErrorSink,
            "No DVD found at %s: neither it nor a VIDEO_TS folder in it holds VIDEO_TS.IFO\n",
            "Aucun DVD trouvé à %s : ni ce dossier ni un dossier VIDEO_TS qu'il contient "
            "n'a de VIDEO_TS.IFO\n",
            path.c_str());
}

std::int64_t CMenuProcessor::DvdSectors() const {
    std::int64_t total = 0;
    for (const MenuVobInfo& info : m_VobInfo)
        total += (info.newSectors > 0 ? info.newSectors : info.origSectors) + info.titleSectors;
    return total;
}

void CMenuProcessor::ReportDvdSize() {
    const std::int64_t total = DvdSectors();
    m_nDvdSize = total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(total);
    LogPair(InfoSink, "Overall DVD Size %dMB (%.2fGB)\n", "Taille totale du DVD: %dMB (%.2fGB)\n",
            m_nDvdSize / 512, m_nDvdSize / 524288.0);
}

namespace {

bool IsReadableFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

std::vector<std::string> CMenuProcessor::UnreadableFiles() const {
    std::vector<std::string> out;
    if (folder_.empty()) return out;
    for (const auto& [upper, entry] : folder_.Files())
        if (!IsReadableFile(folder_.PathOf(upper))) out.push_back(entry.name);
    out.insert(out.end(), folder_.OtherEntries().begin(), folder_.OtherEntries().end());
    // Named from the DVD folder, as the user sees them.
    const std::string& dvd = folder_.path();
    const std::string& backup = folder_.backupPath();
    const std::string backupFolder =
        backup.compare(0, dvd.size() + 1, dvd + "/") == 0 ? backup.substr(dvd.size() + 1) : backup;
    for (const auto& [upper, entry] : folder_.BackupFiles())
        if (!IsReadableFile(folder_.BackupPathOf(upper)))
            out.push_back(backupFolder + "/" + entry.name);
    for (const std::string& name : folder_.BackupOtherEntries())
        out.push_back(backupFolder + "/" + name);
    std::sort(out.begin(), out.end());
    return out;
}
