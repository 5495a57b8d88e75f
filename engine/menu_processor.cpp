// The engine object and the Process job: the outer loop over the menu VOBs.
#include "menu_processor.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <optional>

#include "dvd_commit.h"
#include "family_ifo.h"
#include "ifo/ifo_check.h"
#include "ifo/ifo_image.h"
#include "platform/paths.h"
#include "vob/cell.h"

CMenuProcessor::CMenuProcessor() {
    FrameSelectCallback = nullptr;
}

CMenuProcessor::~CMenuProcessor() = default;

namespace {

// Menu VOB file name of an index: 0 = VIDEO_TS.VOB, n = VTS_nn_0.VOB.
std::string MenuVobName(int index) {
    return FamilyBase(index) + ".VOB";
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

// The backup folder takes the originals at the commit; one that is there but
// cannot take them (not a folder, no write permission) stops the job before
// anything is shrunk.
bool BackupFolderUsable(const std::string& path) {
    bool usable = ::access(path.c_str(), F_OK) != 0
                      ? true  // made at the commit, in the writable DVD folder
                      : IsDirectory(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
    if (usable) return true;
    LogPair(ErrorSink, "Current directory is %s\n", "Répertoire courant: %s\n",
            CurrentDirectory().c_str());
    LogPair(ErrorSink, "Can't access or create backup folder %s\n",
            "Impossible de trouver ou de créer le répertoire de sauvegarde %s\n", path.c_str());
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
    videoStandard = TvStandard::kUnknown;
    m_nSectorsToDo = 0;
    m_nSectorsDone = 0;
    for (int i = 0; i < kMenuVobCount; ++i)
        m_bVobFailed[i] = m_bVobShrunk[i] = false;
    m_bDvdChanged = false;
    m_bAborted = false;
    LogPair(InfoSink, "Processing %s -- %s\n\n", "Traitement de %s -- %s\n\n", m_szDvdPath.c_str(),
            kVersionText);
    if (!DvdFolderWritable(m_szDvdPath)) return -1;
    int toDo = 0;
    for (int i = 0; i <= m_nLastVob; ++i)
        if (m_VobInfo[i].deselected == 0) toDo += m_VobInfo[i].origSectors;
    m_nSectorsToDo = toDo;
    m_bBusy = 1;
    int result = RunJob();
    m_bBusy = 0;
    return result;
}

// The families are shrunk into staged files from the highest titleset down to
// the video manager, then the titleset start sectors of VIDEO_TS.IFO are
// computed from the new sizes, and all of it goes into place in one commit. A
// menu whose IFO fails is left out; a failed menu VOB or an abort ends the
// shrinking, and what was shrunk before still goes into place.
int CMenuProcessor::RunJob() {
    if (RecoverDvdFolder(m_szDvdPath, m_szBackupPath) != 0) return -1;
    if (!BackupFolderUsable(m_szBackupPath)) return -1;
    // Every change ends with the titleset start sectors of VIDEO_TS.IFO: a DVD
    // whose VIDEO_TS.IFO and BUP are both unusable can take none. Which copy
    // is used is said once, where the job reads it for its changes.
    if (!LoadOriginalIfo(m_szDvdPath, m_szBackupPath, "VIDEO_TS", IfoReport::kQuiet)) {
        LoadOriginalIfo(m_szDvdPath, m_szBackupPath, "VIDEO_TS");
        return -1;
    }
    CDvdCommit commit(m_szDvdPath, m_szBackupPath);
    bool vobFailed = false;
    bool anySelected = false;
    for (int i = m_nLastVob; i >= 0 && !vobFailed && !m_bAbort; --i) {
        MenuVobInfo& info = m_VobInfo[i];
        if (info.deselected == 0 && info.origSectors == 0) NoteEmptyMenuVob(i);
        if (info.deselected != 0 || info.origSectors == 0) continue;
        anySelected = true;
        m_szVobName = MenuVobName(i);
        m_nCurVob = i;
        int size = StageFamily(FamilyBase(i), commit);
        if (size == -1) vobFailed = true;
        if (size >= 0) info.newSectors = size;
    }
    m_bAborted = m_bAbort != 0;
    if (!anySelected) {
        bool anyMenu = false;
        for (int i = 0; i <= m_nLastVob; ++i)
            anyMenu = anyMenu || m_VobInfo[i].origSectors > 0;
        if (anyMenu)
            LogPair(InfoSink, "Nothing to process: no menu VOB is selected. No file was changed.\n",
                    "Rien à traiter: aucun VOB de menu n'est sélectionné. Aucun fichier n'a été "
                    "modifié.\n");
        else
            LogPair(InfoSink, "Nothing to process: this DVD has no menu. No file was changed.\n",
                    "Rien à traiter: ce DVD n'a pas de menu. Aucun fichier n'a été modifié.\n");
        return 0;
    }
    if (!commit.Empty() && StageVmgTitleSectors(commit) != 0) {
        // The new menus would leave the titles' start sectors wrong: none of
        // them goes into place.
        LogPair(ErrorSink,
                "The titleset start sectors of VIDEO_TS.IFO could not be written: no menu was put "
                "in place\n",
                "Les secteurs de départ des titlesets de VIDEO_TS.IFO n'ont pas pu être écrits: "
                "aucun menu n'a été mis en place\n");
        return -1;
    }
    bool changed = !commit.Empty();
    if (commit.Commit() != 0) return -1;
    m_bDvdChanged = changed;
    for (int i = 0; i <= m_nLastVob; ++i)
        m_bVobShrunk[i] = commit.Holds(FamilyBase(i) + ".VOB");
    if (!changed)
        LogPair(InfoSink, "No menu could be shrunk. No file was changed.\n",
                "Aucun menu n'a pu être réduit. Aucun fichier n'a été modifié.\n");
    MeasureDvd();
    if (changed)
        LogPair(InfoSink,
                "NOTE: The original menu files are kept in %s. Leave that folder out when you "
                "master a disc (genisoimage -dvd-video -m %s ...).\n",
                "NOTE: Les fichiers de menu originaux sont gardés dans %s. Laissez ce dossier de "
                "côté pour graver un disque (genisoimage -dvd-video -m %s ...).\n",
                m_szBackupPath.c_str(), m_szBackupName.c_str());
    if (m_bAborted) {
        LogPair(ErrorSink, "Process aborted by user\n",
                "Traitement interrompu par l'utilisateur\n");
        return -1;
    }
    ReportJobSizes();
    return vobFailed ? -1 : 0;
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

// `path` as the user knows it: relative to the DVD folder.
std::string ShownName(const std::string& dvd, const std::string& path) {
    return path.compare(0, dvd.size() + 1, dvd + "/") == 0 ? path.substr(dvd.size() + 1) : path;
}

}  // namespace

std::optional<IfoImage> LoadOriginalIfo(const std::string& dvd, const std::string& backup,
                                        const std::string& base, IfoReport report) {
    bool isVmg = base == "VIDEO_TS";
    bool say = report == IfoReport::kSay;
    for (int copy = 0; copy < 2; ++copy) {
        std::string name = base + (copy == 0 ? ".IFO" : ".BUP");
        std::string path = OriginalPath(dvd, backup, name);
        std::string shown = ShownName(dvd, path.empty() ? dvd + "/" + name : path);
        std::vector<std::uint8_t> bytes;
        if (path.empty() || !ReadIfoFile(path, &bytes)) {
            if (say)
                LogPair(ErrorSink, "Can't find or read %s\n",
                        "Impossible de trouver ou de lire %s\n", shown.c_str());
            continue;
        }
        IfoImage image(std::move(bytes), name);
        IfoProblem problem;
        if (CheckIfoImage(image, isVmg, &problem)) {
            if (copy == 1 && say)
                LogPair(InfoSink, "NOTE: %s is used in place of %s\n",
                        "NOTE: %s est utilisé à la place de %s\n", shown.c_str(),
                        (base + ".IFO").c_str());
            return image;
        }
        if (!say) continue;
        LogOne(ErrorSink, kEnglish, "%s is damaged: %s\n", shown.c_str(), problem.english.c_str());
        LogOne(ErrorSink, kFrench, "%s est endommagé: %s\n", shown.c_str(), problem.french.c_str());
    }
    if (say)
        LogPair(ErrorSink, "Neither %s.IFO nor %s.BUP can be used: they are left as they are\n",
                "Ni %s.IFO ni %s.BUP ne sont utilisables: ils sont laissés tels quels\n",
                base.c_str(), base.c_str());
    return std::nullopt;
}

int CMenuProcessor::ShrinkVobFile(const char* pszVobName, int nKeepAudio, int nFrameSelect) {
    if (m_szDvdPath.empty()) return -1;
    std::string folder, base, extension;
    SplitPath(pszVobName, &folder, &base, &extension);
    if (!BackupFolderUsable(m_szBackupPath)) return -1;
    m_nKeepAudio = nKeepAudio;
    m_nFrameSelect = nFrameSelect;
    CDvdCommit commit(m_szDvdPath, m_szBackupPath);
    int size = StageFamily(base, commit);
    if (size < 0) return -1;
    if (m_bAbort) return size;
    return commit.Commit() == 0 ? size : -1;
}

int CMenuProcessor::StageFamily(const std::string& base, CDvdCommit& commit) {
    bool isVmg = base == "VIDEO_TS";
    int index = m_nCurVob;
    std::string vobName = base + ".VOB";
    // The IFO first: a family whose IFO cannot be used is not worth a rewrite.
    std::optional<IfoImage> image = LoadOriginalIfo(m_szDvdPath, m_szBackupPath, base);
    if (!image) {
        if (index >= 0 && index < kMenuVobCount) m_bVobFailed[index] = true;
        LogPair(InfoSink, "Done with errors!!\n\n\n", "Traitement fini avec erreur!!\n\n\n");
        return kFamilyFailed;
    }
    std::string source = OriginalPath(m_szDvdPath, m_szBackupPath, vobName);
    m_szVobBase = isVmg ? base : base.substr(0, base.empty() ? 0 : base.size() - 1);
    LogRunStart(vobName.c_str(), m_nKeepAudio, m_nFrameSelect);
    ResetVobState();
    m_szCurVobPathText = source;
    m_pszCurVobPath = m_szCurVobPathText.c_str();
    std::string staged = commit.StagedPath(vobName);
    Result<int> rewritten =
        RewriteVob(source.c_str(), staged.c_str(), m_nKeepAudio, m_nFrameSelect);
    int size = rewritten.ok() ? rewritten.value() : -1;
    int ifoResult = 0;
    if (size != -1 && !m_bAbort) ifoResult = StageIfo(*image, base, size, commit);
    m_pszCurVobPath = nullptr;
    if (size == -1 || ifoResult != 0 || m_bAbort) {
        for (const char* extension : {".VOB", ".IFO", ".BUP"})
            commit.Discard(base + extension);
    } else {
        commit.Stage(vobName);
    }
    if (m_bAbort) {
        LogPair(InfoSink, "%s is left as it was.\n\n\n", "%s est laissé tel quel.\n\n\n",
                vobName.c_str());
        return size == -1 ? -1 : kFamilyFailed;
    }
    bool failed = ifoResult != 0 || size == -1;
    if (index >= 0 && index < kMenuVobCount) m_bVobFailed[index] = failed;
    if (failed)
        LogPair(InfoSink, "Done with errors!!\n\n\n", "Traitement fini avec erreur!!\n\n\n");
    else
        LogPair(InfoSink, "Done...\n\n\n", "Traitement fini...\n\n\n");
    return size == -1 ? -1 : (failed ? kFamilyFailed : size);
}

// The patched IFO, written as the family's new IFO and BUP.
int CMenuProcessor::StageIfo(IfoImage& image, const std::string& base, int menuSectors,
                             CDvdCommit& commit) {
    LogPair(InfoSink, "Updating %s.IFO\n", "Traitement de %s.IFO\n", base.c_str());
    if (PatchIfo(image, base == "VIDEO_TS", menuSectors) != 0) return -1;
    for (const char* extension : {".IFO", ".BUP"}) {
        std::string staged = commit.StagedPath(base + extension);
        if (!WriteFileAtomically(staged, image.contents())) {
            LogWriteError((base + extension).c_str(), errno);
            return -1;
        }
        commit.Stage(base + extension);
    }
    return 0;
}

// The sizes of the DVD's files as they now stand, for the size report.
void CMenuProcessor::MeasureDvd() {
    for (int n = 0; n < kMenuVobCount; ++n) {
        MenuVobInfo& info = m_VobInfo[n];
        std::string base = m_szDvdPath + "/" + FamilyBase(n);
        info.ifoSectors = FileSectors(base + ".IFO");
        info.newSectors = FileSectors(base + ".VOB");
        long long titles = 0;
        for (int part = 1; n > 0 && part <= 9; ++part)
            titles += FileSectors(base.substr(0, base.size() - 1) + std::to_string(part) + ".VOB");
        info.titleSectors = titles > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(titles);
    }
}

void CMenuProcessor::ReportJobSizes() {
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
}
