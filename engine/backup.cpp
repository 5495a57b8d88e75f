// Moving the original menu files into the backup folder and back.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dvd_commit.h"
#include "menu_processor.h"
#include "platform/paths.h"

namespace {

bool CanOpenForReading(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

}  // namespace

int RestoreFile(const std::string& backup, const std::string& target) {
    if (!CanOpenForReading(backup)) return 0;  // nothing of that name was saved
    // A rename over the target replaces it in one step: the processed file is
    // never deleted before the original is back.
    if (std::rename(backup.c_str(), target.c_str()) != 0) {
        LogPair(ErrorSink, "Couldn't restore file %s\n", "Impossible de restaurer le fichier %s\n",
                backup.c_str());
        return -1;
    }
    return 0;
}

namespace {

enum class Restored { kNothing, kFile, kRemoved, kFailed };

// Puts back what the backup folder holds of `name`: its original, or, where
// the DVD had no such file, the absence of the one the job made.
Restored RestoreName(const std::string& dvd, const std::string& backup, const std::string& name) {
    std::string marker = backup + "/" + name + kAbsentSuffix;
    struct stat st {};
    if (::lstat((backup + "/" + name).c_str(), &st) == 0) {
        if (RestoreFile(backup + "/" + name, dvd + "/" + name) != 0) return Restored::kFailed;
        ::unlink(marker.c_str());
        LogPair(InfoSink, "Restored %s\n", "%s restauré\n", name.c_str());
        return Restored::kFile;
    }
    if (::lstat(marker.c_str(), &st) != 0) return Restored::kNothing;
    if (::unlink((dvd + "/" + name).c_str()) != 0 && errno != ENOENT) {
        LogPair(ErrorSink, "Couldn't remove %s, which processing had made\n",
                "Impossible de supprimer %s, créé par le traitement\n", name.c_str());
        return Restored::kFailed;
    }
    ::unlink(marker.c_str());
    LogPair(InfoSink, "Removed %s, which the DVD did not have before processing\n",
            "%s, que le DVD n'avait pas avant le traitement, a été supprimé\n", name.c_str());
    return Restored::kRemoved;
}

}  // namespace

int CMenuProcessor::Restore() {
    if (m_bBusy) return -1;
    if (m_szBackupPath.empty() || m_szDvdPath.empty()) return -1;
    // A change that an interrupted job left half done is finished first, so
    // that the backup folder holds every original it saved.
    if (RecoverDvdFolder(m_szDvdPath, m_szBackupPath) != 0) return -1;
    const std::string& backupFolder = m_szBackupPath;
    m_nRestoreFailures = 0;
    int restored = 0;
    if (IsDirectory(backupFolder)) {
        for (int index = 0; index < kMenuVobCount; ++index) {
            // In the order a job puts them in place: players read the IFO
            // (the BUP only when the IFO is unusable), so the family stays
            // whole to them until its IFO comes back.
            for (const char* extension : {"BUP", "VOB", "IFO"}) {
                Restored r =
                    RestoreName(m_szDvdPath, backupFolder, FamilyBase(index) + "." + extension);
                if (r == Restored::kFailed) ++m_nRestoreFailures;
                if (r == Restored::kFile || r == Restored::kRemoved) ++restored;
            }
        }
        SyncFolder(m_szDvdPath);
        ::rmdir(backupFolder.c_str());  // once empty; anything of the user's stays
    }
    if (restored == 0 && m_nRestoreFailures == 0) {
        LogPair(InfoSink, "Nothing to restore\n", "Rien à restaurer\n");
        return 0;
    }
    for (MenuVobInfo& info : m_VobInfo)
        info = MenuVobInfo{};
    std::string dvd = m_szDvdPath;
    FindDvd(dvd.c_str(), false);
    if (m_nRestoreFailures == 0)
        LogPair(InfoSink, "Backup files restored\n", "Sauvegardes restaurées\n");
    ReportDvdSize();
    return 0;
}
