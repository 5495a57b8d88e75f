// Moving the original menu files into the backup folder and back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dvd_commit.h"
#include "menu_processor.h"
#include "platform/file_io.h"
#include "platform/paths.h"

namespace {

bool CanOpenForReading(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

Status RestoreFile(const std::string& backup, const std::string& target) {
    if (!CanOpenForReading(backup)) return Status::kOk;  // nothing of that name was saved
    // A rename over the target replaces it in one step: the processed file is
    // never deleted before the original is back.
    if (std::rename(backup.c_str(), target.c_str()) != 0) {
        LogPair(ErrorSink, "Couldn't restore file %s\n", "Impossible de restaurer le fichier %s\n",
                backup.c_str());
        return Status::kFailed;
    }
    return Status::kOk;
}

namespace {

enum class Restored { kNothing, kFile, kRemoved, kFailed };

// Puts back what the backup folder holds of `name`: its original, or, where
// the DVD had no such file, the absence of the one the job made. The original
// goes back over the DVD folder's file of that name, whatever its case, and
// keeps its own name where the folder has none.
Restored RestoreName(const DvdFolder& folder, const std::string& name) {
    const std::string marker = folder.AbsentPathOf(name);
    if (folder.BackupHas(name)) {
        const std::string target =
            folder.path() + "/" + (folder.Has(name) ? folder.Name(name) : folder.BackupName(name));
        if (!Succeeded(RestoreFile(folder.BackupPathOf(name), target))) return Restored::kFailed;
        ::unlink(marker.c_str());
        LogPair(InfoSink, "Restored %s\n", "%s restauré\n", folder.BackupName(name).c_str());
        return Restored::kFile;
    }
    if (!folder.BackupHasAbsent(name)) return Restored::kNothing;
    const std::string shown = folder.Name(name);
    if (::unlink(folder.PathOf(name).c_str()) != 0 && errno != ENOENT) {
        LogPair(ErrorSink, "Couldn't remove %s, which processing had made\n",
                "Impossible de supprimer %s, créé par le traitement\n", shown.c_str());
        return Restored::kFailed;
    }
    ::unlink(marker.c_str());
    LogPair(InfoSink, "Removed %s, which the DVD did not have before processing\n",
            "%s, que le DVD n'avait pas avant le traitement, a été supprimé\n", shown.c_str());
    return Restored::kRemoved;
}

}  // namespace

Status CMenuProcessor::Restore() {
    if (m_bBusy) return Status::kFailed;
    if (m_szBackupPath.empty() || m_szDvdPath.empty()) return Status::kFailed;
    // A change that an interrupted job left half done is finished first, so
    // that the backup folder holds every original it saved.
    if (!Succeeded(RecoverDvdFolder(m_szDvdPath, m_szBackupPath))) return Status::kFailed;
    const DvdFolder folder(m_szDvdPath, m_szBackupPath);
    m_nRestoreFailures = 0;
    int restored = 0;
    if (IsDirectory(folder.backupPath())) {
        for (int index = 0; index < kMenuVobCount; ++index) {
            // In the order a job puts them in place: players read the IFO
            // (the BUP only when the IFO is unusable), so the family stays
            // whole to them until its IFO comes back.
            for (DvdFileKind kind : {DvdFileKind::kBup, DvdFileKind::kVob, DvdFileKind::kIfo}) {
                Restored r = RestoreName(folder, DvdFileName(index, 0, kind));
                if (r == Restored::kFailed) ++m_nRestoreFailures;
                if (r == Restored::kFile || r == Restored::kRemoved) ++restored;
            }
        }
        static_cast<void>(SyncFolder(m_szDvdPath));  // as the commit: nothing better to do
        ::rmdir(folder.backupPath().c_str());        // once empty; anything of the user's stays
    }
    if (restored == 0 && m_nRestoreFailures == 0) {
        LogPair(InfoSink, "Nothing to restore\n", "Rien à restaurer\n");
        return Status::kOk;
    }
    for (MenuVobInfo& info : m_VobInfo)
        info = MenuVobInfo{};
    std::string dvd = m_szDvdPath;
    // The folder was there a moment ago; should it have gone, the model is
    // left empty and the front end shows no DVD.
    static_cast<void>(FindDvd(dvd.c_str(), false));
    if (m_nRestoreFailures == 0)
        LogPair(InfoSink, "Backup files restored\n", "Sauvegardes restaurées\n");
    ReportDvdSize();
    return m_nRestoreFailures == 0 ? Status::kOk : Status::kFailed;
}
