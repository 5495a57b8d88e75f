// The engine object and the Process job: the outer loop over the menu VOBs.
#include "menu_processor.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "platform/paths.h"
#include "vob/cell.h"

CMenuProcessor::CMenuProcessor() {
    FrameSelectCallback = nullptr;
    AllocateTables();
}

CMenuProcessor::~CMenuProcessor() = default;

namespace {

// Menu VOB file name of an index: 0 = VIDEO_TS.VOB, n = VTS_nn_0.VOB.
std::string MenuVobName(int index) {
    if (index == 0) return "VIDEO_TS.VOB";
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_0.VOB", index);
    return name;
}

// Every file the job moves or writes lies in the DVD folder: one that cannot
// take them (a read-only disc or mount, no write permission) stops the job
// before anything moves.
bool DvdFolderWritable(const std::string& folder) {
    if (::access(folder.c_str(), W_OK | X_OK) == 0) return true;
    int error = errno;
    LogOne(ErrorSink, kEnglish, "The DVD folder %s can't be written (%s): nothing was changed\n",
           folder.c_str(), WriteErrorReason(error, kEnglish));
    LogOne(ErrorSink, kFrench,
           "Le dossier du DVD %s ne peut pas être modifié (%s): rien n'a été changé\n",
           folder.c_str(), WriteErrorReason(error, kFrench));
    return false;
}

}  // namespace

// A menu VOB that is there but holds no whole sector has no menu to shrink: the
// scan counts it as none, and the job leaves it (and its IFO) as they are, but
// says so, as the file's presence suggests a menu.
void CMenuProcessor::NoteEmptyMenuVob(int index) {
    std::string name = MenuVobName(index);
    if (MenuFileSectors(name.c_str()) != 0) return;
    LogPair(InfoSink,
            "NOTE: %s holds no whole sector; there is no menu to shrink, it is left as it is\n",
            "NOTE: %s ne contient aucun secteur entier; il n'y a pas de menu à réduire, il est "
            "laissé tel quel\n",
            name.c_str());
}

int CMenuProcessor::Process() {
    if (m_bBusy) return -1;
    // A job needs a DVD: without one there is nothing to process, and the
    // title-sector update would fail after reporting the job as started.
    if (m_szDvdPath.empty()) return -1;
    VideoStandard = kStandardUnknown;
    m_nSectorsToDo = 0;
    m_nSectorsDone = 0;
    for (bool& failed : m_bVobFailed)
        failed = false;
    m_bDvdChanged = false;
    LogPair(InfoSink, "Processing %s -- %s\n\n", "Traitement de %s -- %s\n\n", m_szDvdPath.c_str(),
            kVersionText);
    if (!DvdFolderWritable(m_szDvdPath)) return -1;
    int toDo = 0;
    for (int i = 0; i <= m_nLastVob; ++i)
        if (m_VobInfo[i].deselected == 0) toDo += m_VobInfo[i].origSectors;
    m_nSectorsToDo = toDo;
    m_bBusy = 1;
    for (int i = m_nLastVob; i >= 0; --i) {
        MenuVobInfo& info = m_VobInfo[i];
        if (info.deselected == 0 && info.origSectors == 0) NoteEmptyMenuVob(i);
        if (info.deselected != 0 || info.origSectors == 0) {
            if (i == 0) m_bDvdChanged = true;
            if (i == 0 && (MoveToBackup("VIDEO_TS.IFO", m_szBackupPath + "/VIDEO_TS.IFO") == -1 ||
                           MoveToBackup("VIDEO_TS.BUP", m_szBackupPath + "/VIDEO_TS.BUP") == -1)) {
                m_bBusy = 0;
                return -1;
            }
            continue;
        }
        int size = ShrinkVobIndex(i, m_nKeepAudio, m_nFrameSelect);
        if (size == -1) {
            m_bBusy = 0;
            return -1;
        }
        info.newSectors = size;
        if (m_bAbort) break;
    }
    if (m_bAbort) {
        LogPair(ErrorSink, "Process aborted by user\n",
                "Traitement interrompu par l'utilisateur\n");
        m_bBusy = 0;
        return -1;
    }
    // The titleset start sectors in VIDEO_TS.IFO follow the new menu sizes; a
    // DVD whose title table could not be updated is not done.
    if (UpdateVmgTitleSectors() != 0) {
        m_bBusy = 0;
        return -1;
    }
    m_nMenuSizeFinal = 0;
    for (int i = 0; i <= m_nLastVob; ++i)
        m_nMenuSizeFinal +=
            m_VobInfo[i].deselected ? m_VobInfo[i].origSectors : m_VobInfo[i].newSectors;
    ReportDvdSize();
    double orig = m_nMenuSizeOrig / 512.0;
    double final = m_nMenuSizeFinal / 512.0;
    LogPair(InfoSink, "Done: Original overall menu size %.2fMB\n",
            "Fin du traitement: Taille originale des menus %.2fMB\n", orig);
    LogPair(InfoSink, "Final overall menu size %.2fMB -- Savings: %.2fMB\n",
            "Taille finale des menus %.2fMB -- Différence: %.2fMB\n", final, orig - final);
    m_bBusy = 0;
    return 0;
}

int CMenuProcessor::ShrinkVobIndex(int nVob, int nKeepAudio, int nFrameSelect) {
    if (nVob < 0 || nVob > 99) {
        LogPair(ErrorSink, "Vob number must be between 0 (for VMG) and 99\n",
                "Le numéro de VOB doit être entre 0 (pour le VMG) et 99\n");
        return -1;
    }
    m_szVobName = MenuVobName(nVob);
    m_nCurVob = nVob;
    return ShrinkVobFile(m_szVobName.c_str(), nKeepAudio, nFrameSelect);
}

namespace {

// Makes sure the backup folder exists and can take files. The folder is tested
// in place rather than entered, so the working directory never moves.
bool PrepareBackupFolder(const std::string& path) {
    if (!IsDirectory(path) && ::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
    return IsDirectory(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

void LogRunStart(const char* vobName, int nKeepAudio, int nFrameSelect) {
    const char* en = nKeepAudio ? "" : " not";
    const char* fr = nKeepAudio ? " avec" : " sans";
    char english[kMessageBufferSize];
    char french[kMessageBufferSize];
    if (nFrameSelect == kFrameSelectLargest) {
        FormatMessage(english, "Shrinking %s,%s keeping audio,\nselecting the largest I-frame.\n",
                      vobName, en);
        FormatMessage(french, "Traitement de %s,%s son,\nsélection de la plus grande image.\n",
                      vobName, fr);
        InfoSink(english, kEnglish);
        InfoSink(french, kFrench);
        return;
    }
    FormatMessage(english, "Shrinking %s,%s keeping audio\n", vobName, en);
    FormatMessage(french, "Traitement de %s,%s son.\n", vobName, fr);
    InfoSink(english, kEnglish);
    InfoSink(french, kFrench);
    LogPair(InfoSink, "Selecting the I-frame %d%% into the menu.\n",
            "Sélection de l'image située à %d%% de la durée du menu.\n", nFrameSelect);
}

}  // namespace

int CMenuProcessor::ShrinkVobFile(const char* pszVobName, int nKeepAudio, int nFrameSelect) {
    std::string folder, base, extension;
    SplitPath(pszVobName, &folder, &base, &extension);
    m_szBackupPath = folder + m_szBackupName;
    if (!PrepareBackupFolder(m_szBackupPath)) {
        LogPair(ErrorSink, "Current directory is %s\n", "Répertoire courant: %s\n",
                CurrentDirectory().c_str());
        LogPair(ErrorSink, "Can't access or create backup folder %s\n",
                "Impossible de trouver ou de créer le répertoire de sauvegarde %s\n",
                m_szBackupPath.c_str());
        return -1;
    }
    m_bDvdChanged = true;
    std::string backupVob = m_szBackupPath + "/" + base + ".VOB";
    if (MoveToBackup(pszVobName, backupVob) == -1) return -1;
    std::string backupIfo = m_szBackupPath + "/" + base + ".IFO";
    if (MoveToBackup(folder + base + ".IFO", backupIfo) == -1) return -1;
    MoveToBackup(folder + base + ".BUP", m_szBackupPath + "/" + base + ".BUP");
    m_szVobBase = base == "VIDEO_TS" ? base : base.substr(0, base.empty() ? 0 : base.size() - 1);
    LogRunStart(pszVobName, nKeepAudio, nFrameSelect);
    ResetVobState();
    m_szCurVobPathText = backupVob;
    m_pszCurVobPath = m_szCurVobPathText.c_str();
    int size = RewriteVob(backupVob.c_str(), pszVobName, nKeepAudio, nFrameSelect);
    int ifoResult = 0;
    if (size != -1 && m_bAbort != 1)
        ifoResult =
            UpdateIfo(backupIfo.c_str(), (folder + base + ".IFO").c_str(), base == "VIDEO_TS");
    m_pszCurVobPath = nullptr;
    bool failed = ifoResult != 0 || size == -1;
    int index = m_nCurVob;
    if (index >= 0 && index < kMenuVobCount) m_bVobFailed[index] = failed;
    if (failed)
        LogPair(InfoSink, "Done with errors!!\n\n\n", "Traitement fini avec erreur!!\n\n\n");
    else
        LogPair(InfoSink, "Done...\n\n\n", "Traitement fini...\n\n\n");
    return size;
}
