// Moving the original menu files into the backup folder and back.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "ifo/ifo_image.h"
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

int MoveToBackup(const std::string& source, const std::string& backup) {
    // Saved by an earlier run: the backup keeps the DVD's first state, and the
    // source stays where it is (the rewrite overwrites it).
    if (CanOpenForReading(backup)) return 0;
    if (std::rename(source.c_str(), backup.c_str()) != 0) {
        LogPair(ErrorSink, "I can't find file %s or I can't move it to the backup directory.\n",
                "Fichier %s non trouvé, ou impossible de le déplacer dans le répertoire de "
                "sauvegarde.\n",
                backup.c_str());
        return -1;
    }
    if (!CanOpenForReading(backup)) {
        LogPair(ErrorSink, "Can't open backup file %s for reading\n",
                "Impossible d'ouvrir le fichier %s en mode lecture\n", backup.c_str());
        return -1;
    }
    return 0;
}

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

std::string FamilyName(int index, const char* extension) {
    char name[32];
    if (index == 0)
        std::snprintf(name, sizeof name, "VIDEO_TS.%s", extension);
    else
        std::snprintf(name, sizeof name, "VTS_%02d_0.%s", index, extension);
    return name;
}

// A job killed while writing an IFO or BUP leaves the temporary file of that
// write beside it; the original is in the backup folder, so the unfinished
// file goes.
void RemoveUnfinishedWrite(const std::string& target) {
    std::string temp = TemporaryPathFor(target);
    struct stat st {};
    if (::lstat(temp.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (::unlink(temp.c_str()) == 0)
        LogPair(InfoSink, "NOTE: Removed %s, left unfinished by an interrupted job\n",
                "NOTE: %s, laissé inachevé par un traitement interrompu, a été supprimé\n",
                temp.c_str());
}

}  // namespace

int CMenuProcessor::Restore() {
    if (m_bBusy) return -1;
    if (m_szBackupPath.empty() || m_szDvdPath.empty()) return -1;
    // The backup folder of the loaded DVD, named from the DVD's own path so
    // that the working directory plays no part.
    std::string backupFolder = m_szDvdPath + "/" + m_szBackupName;
    if (!IsDirectory(backupFolder)) {
        LogPair(InfoSink, "Nothing to backup\n", "Pas de sauvegarde\n");
        return 0;
    }
    m_nRestoreFailures = 0;
    for (int index = 0; index < kMenuVobCount; ++index) {
        for (const char* extension : {"IFO", "VOB", "BUP"}) {
            std::string name = FamilyName(index, extension);
            if (RestoreFile(backupFolder + "/" + name, m_szDvdPath + "/" + name) == -1)
                ++m_nRestoreFailures;
            if (std::strcmp(extension, "VOB") != 0) RemoveUnfinishedWrite(m_szDvdPath + "/" + name);
        }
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
