// The engine object and the Process job: the outer loop over the menu VOBs.
#include "menu_processor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "dvd_commit.h"
#include "family_ifo.h"
#include "ifo/ifo_check.h"
#include "ifo/ifo_image.h"
#include "ifo/ifo_patch.h"
#include "platform/paths.h"
#include "vob/cell.h"

CMenuProcessor::CMenuProcessor() {
    FrameSelectCallback = nullptr;
    authoredIfoSectors_.fill(-1);
}

CMenuProcessor::~CMenuProcessor() = default;

namespace {

// A titleset's title VOBs: VTS_nn_1.VOB to VTS_nn_9.VOB.
constexpr int kTitleVobParts = 9;
constexpr long long kLargestSectorCount = 0x7FFFFFFF;

// The size of a file in whole sectors (rounded down), or 0 when it cannot be
// opened.
int FileSectors(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    struct stat st {};
    int sectors = 0;
    if (fstat(fileno(file), &st) == 0 && st.st_size > 0) {
        long long whole =
            static_cast<long long>(st.st_size) / static_cast<long long>(kIfoSectorSize);
        sectors = whole > kLargestSectorCount ? static_cast<int>(kLargestSectorCount)
                                              : static_cast<int>(whole);
    }
    std::fclose(file);
    return sectors;
}

// The title VOBs of titleset `titleset` in the folder's listing, every part,
// in sectors.
long long TitleSectors(const DvdFolder& folder, int titleset) {
    long long titles = 0;
    for (int part = 1; part <= kTitleVobParts; ++part)
        titles += std::max(0, folder.Sectors(DvdFileName(titleset, part, DvdFileKind::kVob)));
    return titles;
}

// The titleset number of a family base "VTS_nn_0"; 0 for VIDEO_TS.
int TitlesetOf(const std::string& base) {
    constexpr std::size_t kNumberAt = 4;  // VTS_nn_0
    if (base.size() < kNumberAt + 2) return 0;
    const char tens = base[kNumberAt];
    const char units = base[kNumberAt + 1];
    if (tens < '0' || tens > '9' || units < '0' || units > '9') return 0;
    return (tens - '0') * 10 + (units - '0');
}

// Menu VOB file name of an index: 0 = VIDEO_TS.VOB, n = VTS_nn_0.VOB.
std::string MenuVobName(int index) {
    return DvdFileName(index, 0, DvdFileKind::kVob);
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
bool BackupFolderUsable(const std::string& dvd, const std::string& path) {
    bool usable = ::access(path.c_str(), F_OK) != 0
                      ? true  // made at the commit, in the writable DVD folder
                      : IsDirectory(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
    if (usable) return true;
    // The folder the job works in (the words are those of the time when the
    // job entered it).
    LogPair(ErrorSink, "Current directory is %s\n", "Répertoire courant: %s\n", dvd.c_str());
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

JobProgress CMenuProcessor::Progress() const {
    JobProgress progress;
    progress.sectorsDone = m_nSectorsDone.load();
    progress.sectorsToDo = m_nSectorsToDo.load();
    progress.currentVob = m_nCurVob.load();
    progress.busy = m_bBusy.load() != 0;
    {
        std::lock_guard<std::mutex> guard(menusLock_);
        progress.menusEnded = static_cast<int>(endedMenus_.size());
    }
    std::lock_guard<std::mutex> guard(curVobLock_);
    progress.currentVobPath = curVobPath_;
    return progress;
}

std::vector<MenuJobRecord> CMenuProcessor::EndedMenus(std::size_t from) const {
    std::lock_guard<std::mutex> guard(menusLock_);
    if (from >= endedMenus_.size()) return {};
    return std::vector<MenuJobRecord>(endedMenus_.begin() + static_cast<std::ptrdiff_t>(from),
                                      endedMenus_.end());
}

JobResult CMenuProcessor::LastResult() const {
    JobResult result;
    result.vobShrunk = m_bVobShrunk;
    result.vobFailed = m_bVobFailed;
    result.dvdChanged = m_bDvdChanged;
    result.aborted = m_bAborted;
    result.menuSectorsBefore = m_nMenuSizeOrig;
    result.menuSectorsAfter = m_nMenuSizeFinal;
    result.restoreFailures = m_nRestoreFailures;
    result.menus = EndedMenus(0);
    result.messages = jobMessages_;
    result.videoStandard = videoStandard;
    return result;
}

const MenuVobInfo& CMenuProcessor::VobInfo(int index) const {
    static const MenuVobInfo kNoMenu;
    return index >= 0 && index < kMenuVobCount ? m_VobInfo[index] : kNoMenu;
}

void CMenuProcessor::SetDeselected(int index, bool deselected) {
    if (index >= 0 && index < kMenuVobCount) m_VobInfo[index].deselected = deselected ? 1 : 0;
}

int CMenuProcessor::SelectedSectors() const {
    int sectors = 0;
    for (int i = 0; i <= m_nLastVob && i < kMenuVobCount; ++i)
        if (m_VobInfo[i].deselected == 0) sectors += m_VobInfo[i].origSectors;
    return sectors;
}

void CMenuProcessor::SetVobInHand(int index, const std::string& path) {
    m_nCurVob = index;
    std::lock_guard<std::mutex> guard(curVobLock_);
    curVobPath_ = path;
}

Status CMenuProcessor::Process() {
    if (m_bBusy) return Status::kFailed;
    // No menu in hand until the job starts one.
    m_nCurVob = -1;
    // A job needs a DVD: without one there is nothing to process, and the
    // title-sector update would fail after reporting the job as started.
    if (m_szDvdPath.empty()) return Status::kFailed;
    videoStandard = TvStandard::kUnknown;
    authoredIfoSectors_.fill(-1);
    m_nSectorsToDo = 0;
    m_nSectorsDone = 0;
    for (int i = 0; i < kMenuVobCount; ++i)
        m_bVobFailed[i] = m_bVobShrunk[i] = false;
    m_bDvdChanged = false;
    m_bAborted = false;
    {
        std::lock_guard<std::mutex> guard(menusLock_);
        endedMenus_.clear();
    }
    // What is said outside the menus is the job's own.
    LogTap tap;
    LogPair(InfoSink, "Processing %s -- %s\n\n", "Traitement de %s -- %s\n\n", m_szDvdPath.c_str(),
            kVersionText);
    Status result = Status::kFailed;
    if (DvdFolderWritable(m_szDvdPath)) {
        m_nSectorsToDo = SelectedSectors();
        m_bBusy = 1;
        result = RunJob();
        m_bBusy = 0;
    }
    jobMessages_ = tap.Take();
    return result;
}

// The families are shrunk into staged files from the highest titleset down to
// the video manager, then the titleset start sectors of VIDEO_TS.IFO are
// computed from the new sizes, and all of it goes into place in one commit. A
// menu whose IFO fails is left out; a failed menu VOB or an abort ends the
// shrinking, and what was shrunk before still goes into place.
Status CMenuProcessor::RunJob() {
    if (!Succeeded(RecoverDvdFolder(m_szDvdPath, m_szBackupPath))) return Status::kFailed;
    // The folder as the recovery left it, whatever changed since the scan.
    folder_ = DvdFolder(m_szDvdPath, m_szBackupPath);
    if (!BackupFolderUsable(m_szDvdPath, m_szBackupPath)) return Status::kFailed;
    // Every change ends with the titleset start sectors of VIDEO_TS.IFO: a DVD
    // whose VIDEO_TS.IFO and BUP are both unusable can take none. Which copy
    // is used is said once, where the job reads it for its changes.
    if (!LoadOriginalIfo(folder_, "VIDEO_TS", IfoReport::kQuiet)) {
        LoadOriginalIfo(folder_, "VIDEO_TS");
        return Status::kFailed;
    }
    CDvdCommit commit(folder_);
    bool vobFailed = false;
    bool anySelected = false;
    int menu = m_nLastVob;
    for (; menu >= 0 && !vobFailed && !m_bAbort; --menu) {
        MenuVobInfo& info = m_VobInfo[menu];
        if (info.deselected == 0 && info.origSectors == 0) NoteEmptyMenuVob(menu);
        if (info.origSectors == 0) continue;
        if (info.deselected != 0) {
            EndMenu(UntouchedMenu(menu));
            continue;
        }
        anySelected = true;
        FamilyResult family = StageMenu(menu, commit);
        if (family.outcome == FamilyOutcome::kVobFailed) vobFailed = true;
        if (family.outcome == FamilyOutcome::kStaged) info.newSectors = family.sectors;
    }
    // The menus the job did not reach.
    for (; menu >= 0; --menu)
        if (m_VobInfo[menu].origSectors > 0) EndMenu(UntouchedMenu(menu));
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
        return Status::kOk;
    }
    if (!commit.Empty() && StageVmgTitleSectors(commit) != Status::kOk) {
        // The new menus would leave the titles' start sectors wrong: none of
        // them goes into place.
        LogPair(ErrorSink,
                "The titleset start sectors of VIDEO_TS.IFO could not be written: no menu was put "
                "in place\n",
                "Les secteurs de départ des titlesets de VIDEO_TS.IFO n'ont pas pu être écrits: "
                "aucun menu n'a été mis en place\n");
        return Status::kFailed;
    }
    bool changed = !commit.Empty();
    if (!Succeeded(commit.Commit())) return Status::kFailed;
    m_bDvdChanged = changed;
    for (int i = 0; i <= m_nLastVob; ++i)
        m_bVobShrunk[i] = commit.Holds(FamilyBase(i) + ".VOB");
    if (!changed)
        LogPair(InfoSink, "No menu could be shrunk. No file was changed.\n",
                "Aucun menu n'a pu être réduit. Aucun fichier n'a été modifié.\n");
    MeasureDvd();
    if (changed && backupNoteShown_)
        LogPair(InfoSink,
                "NOTE: The original menu files are kept in %s. Leave that folder out when you "
                "master a disc (genisoimage -dvd-video -m %s ...).\n",
                "NOTE: Les fichiers de menu originaux sont gardés dans %s. Laissez ce dossier de "
                "côté pour graver un disque (genisoimage -dvd-video -m %s ...).\n",
                m_szBackupPath.c_str(), m_szBackupName.c_str());
    if (m_bAborted) {
        LogPair(ErrorSink, "Process aborted by user\n",
                "Traitement interrompu par l'utilisateur\n");
        return Status::kAborted;
    }
    ReportJobSizes();
    // A menu left out because its IFO could not be patched fails the job too,
    // though the others went into place.
    bool familyFailed = false;
    for (int i = 0; i <= m_nLastVob; ++i)
        familyFailed = familyFailed || m_bVobFailed[static_cast<std::size_t>(i)];
    return vobFailed || familyFailed ? Status::kFailed : Status::kOk;
}

FamilyResult CMenuProcessor::StageMenu(int index, CDvdCommit& commit) {
    m_szVobName = MenuVobName(index);
    m_nCurVob = index;
    MenuJobRecord record = UntouchedMenu(index);
    // A family refused before its rewrite writes no cell.
    cellCounts_ = CellCounts{};
    FamilyResult family;
    {
        LogTap tap;
        family = StageFamily(FamilyBase(index), commit);
        record.messages = tap.Take();
    }
    record.counts = cellCounts_;
    switch (family.outcome) {
        case FamilyOutcome::kStaged:
            record.status = MenuJobStatus::kOk;
            record.sectorsAfter = family.sectors;
            break;
        case FamilyOutcome::kLeftOut:
        case FamilyOutcome::kVobFailed:
            record.status = MenuJobStatus::kFailed;
            break;
        case FamilyOutcome::kAborted:
            record.status = MenuJobStatus::kSkipped;
            break;
    }
    EndMenu(std::move(record));
    return family;
}

MenuJobRecord CMenuProcessor::UntouchedMenu(int index) const {
    MenuJobRecord record;
    record.index = index;
    const MenuVobInfo& info = VobInfo(index);
    record.selected = info.deselected == 0;
    record.sectorsBefore = info.origSectors;
    record.sectorsAfter = std::max(0, folder_.Sectors(MenuVobName(index)));
    return record;
}

void CMenuProcessor::EndMenu(MenuJobRecord record) {
    std::lock_guard<std::mutex> guard(menusLock_);
    endedMenus_.push_back(std::move(record));
}

Result<int> CMenuProcessor::ShrinkVobIndex(int nVob, int nKeepAudio, int nFrameSelect) {
    if (nVob < 0 || nVob > 99) {
        LogPair(ErrorSink, "Vob number must be between 0 (for VMG) and 99\n",
                "Le numéro de VOB doit être entre 0 (pour le VMG) et 99\n");
        return Status::kFailed;
    }
    m_szVobName = MenuVobName(nVob);
    m_nCurVob = nVob;
    return ShrinkVobFile(m_szVobName.c_str(), nKeepAudio, nFrameSelect);
}

namespace {

void LogRunStart(const char* vobName, bool keepAudio, int nFrameSelect) {
    const char* en = keepAudio ? "" : " not";
    const char* fr = keepAudio ? " avec" : " sans";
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

std::optional<IfoImage> LoadOriginalIfo(const DvdFolder& folder, const std::string& base,
                                        IfoReport report) {
    bool isVmg = base == "VIDEO_TS";
    bool say = report == IfoReport::kSay;
    const std::string& dvd = folder.path();
    for (int copy = 0; copy < 2; ++copy) {
        std::string name = base + (copy == 0 ? ".IFO" : ".BUP");
        std::string path = folder.OriginalPathOf(name);
        std::string shown = ShownName(dvd, path.empty() ? folder.PathOf(name) : path);
        Result<std::vector<std::uint8_t>> bytes =
            path.empty() ? Result<std::vector<std::uint8_t>>(Status::kFailed) : ReadIfoFile(path);
        if (!bytes.ok()) {
            if (say)
                LogPair(ErrorSink, "Can't find or read %s\n",
                        "Impossible de trouver ou de lire %s\n", shown.c_str());
            continue;
        }
        IfoImage image(std::move(bytes.value()), name);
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

Result<int> CMenuProcessor::ShrinkVobFile(const char* pszVobName, int nKeepAudio,
                                          int nFrameSelect) {
    if (m_szDvdPath.empty()) return Status::kFailed;
    std::string folder, base, extension;
    SplitPath(pszVobName, &folder, &base, &extension);
    base = UpperCaseName(base);
    if (!BackupFolderUsable(m_szDvdPath, m_szBackupPath)) return Status::kFailed;
    options_.keepAudio = nKeepAudio != 0;
    options_.frameSelect = nFrameSelect;
    folder_ = DvdFolder(m_szDvdPath, m_szBackupPath);
    authoredIfoSectors_.fill(-1);
    CDvdCommit commit(folder_);
    FamilyResult family = StageFamily(base, commit);
    // An abort leaves the family as it was: its staged files are gone.
    if (family.outcome == FamilyOutcome::kAborted || m_bAbort) return Status::kAborted;
    if (family.outcome != FamilyOutcome::kStaged) return Status::kFailed;
    if (!Succeeded(commit.Commit())) return Status::kFailed;
    return family.sectors;
}

FamilyResult CMenuProcessor::StageFamily(const std::string& base, CDvdCommit& commit) {
    bool isVmg = base == "VIDEO_TS";
    int index = m_nCurVob;
    std::string vobName = base + ".VOB";
    // The IFO first: a family whose IFO cannot be used is not worth a rewrite.
    std::optional<IfoImage> image = LoadOriginalIfo(commit.Folder(), base);
    if (!image) {
        if (index >= 0 && index < kMenuVobCount) m_bVobFailed[index] = true;
        LogPair(InfoSink, "Done with errors!!\n\n\n", "Traitement fini avec erreur!!\n\n\n");
        return {FamilyOutcome::kLeftOut};
    }
    if (index >= 0 && index < kMenuVobCount)
        authoredIfoSectors_[static_cast<std::size_t>(index)] =
            static_cast<long long>((image->length() + kIfoSectorSize - 1) / kIfoSectorSize);
    // The IFO is read again for its patch: the IFO of a menu of many cells is
    // large, and need not be held while the VOB is rewritten.
    image.reset();
    std::string source = commit.Folder().OriginalPathOf(vobName);
    m_szVobBase = isVmg ? base : base.substr(0, base.empty() ? 0 : base.size() - 1);
    LogRunStart(vobName.c_str(), options_.keepAudio, options_.frameSelect);
    ResetVobState();
    SetVobInHand(index, source);
    std::string staged = commit.StagedPath(vobName);
    Result<int> rewritten = RewriteVob(source.c_str(), staged.c_str(), options_.keepAudio ? 1 : 0,
                                       options_.frameSelect);
    int size = rewritten.ok() ? rewritten.value() : -1;
    Status ifoResult = Status::kOk;
    if (size != -1 && !m_bAbort) {
        image = LoadOriginalIfo(commit.Folder(), base, IfoReport::kQuiet);
        // A file changed meanwhile says what is wrong with it now.
        if (!image) image = LoadOriginalIfo(commit.Folder(), base);
        ifoResult = image ? StageIfo(*image, base, size, commit) : Status::kFailed;
    }
    SetVobInHand(index, "");
    if (size == -1 || ifoResult != Status::kOk || m_bAbort) {
        for (const char* extension : {".VOB", ".IFO", ".BUP"})
            commit.Discard(base + extension);
    } else {
        commit.Stage(vobName);
    }
    if (m_bAbort) {
        LogPair(InfoSink, "%s is left as it was.\n\n\n", "%s est laissé tel quel.\n\n\n",
                vobName.c_str());
        return {FamilyOutcome::kAborted};
    }
    bool failed = ifoResult != Status::kOk || size == -1;
    if (index >= 0 && index < kMenuVobCount) m_bVobFailed[index] = failed;
    if (failed)
        LogPair(InfoSink, "Done with errors!!\n\n\n", "Traitement fini avec erreur!!\n\n\n");
    else
        LogPair(InfoSink, "Done...\n\n\n", "Traitement fini...\n\n\n");
    if (size == -1) return {FamilyOutcome::kVobFailed};
    if (failed) return {FamilyOutcome::kLeftOut};
    return {FamilyOutcome::kStaged, size};
}

Status StageIfoFiles(const IfoImage& image, const std::string& base, CDvdCommit& commit) {
    for (const char* extension : {".IFO", ".BUP"}) {
        std::string name = base + extension;
        if (!Succeeded(WriteFileAtomically(commit.StagedPath(name), image.contents(), name,
                                           FileSync::kByCaller)))
            return Status::kFailed;
        commit.Stage(name);
    }
    return Status::kOk;
}

// The IFO patched in memory from the new menu VOB's tables and sizes, written
// as the family's new IFO and BUP. The video manager's takes its titleset start
// sectors first, so that VIDEO_TS.IFO and .BUP are each written once: its
// family is the last the job stages, and the titlesets' files stand as they
// will.
Status CMenuProcessor::StageIfo(IfoImage& image, const std::string& base, int menuSectors,
                                CDvdCommit& commit) {
    LogPair(InfoSink, "Updating %s.IFO\n", "Traitement de %s.IFO\n", base.c_str());
    bool isVmg = base == "VIDEO_TS";
    FamilySizes sizes;
    sizes.isVmg = isVmg;
    sizes.menuSectors = menuSectors;
    if (!isVmg) sizes.titleSectors = TitleSectors(commit.Folder(), TitlesetOf(base));
    if (PatchIfo(image, cellTables, sizes, options_, videoStandard) != Status::kOk)
        return Status::kFailed;
    if (!isVmg) return StageIfoFiles(image, base, commit);
    return StageTitleStarts(commit, &image, menuSectors);
}

namespace {

// How many sectors the files of a family (IFO, menu VOB, BUP) gain or lose
// with the commit: as they will stand against their originals. Title VOBs
// never change. An IFO or BUP that the job rewrites is measured against the
// sound copy it was made from, the size the disc was authored with: a
// truncated IFO or a lost BUP written anew moves nothing after it.
// `vmgImage` is the video manager's patched IFO where the job holds one, not
// yet written: it stands for VIDEO_TS.IFO and .BUP, and `vmgMenuSectors` for
// the size of its new menu VOB.
long long FamilyGrowth(const CDvdCommit& commit, const IfoImage* vmgImage, int vmgMenuSectors,
                       int index, long long knownIfoSectors) {
    const DvdFolder& folder = commit.Folder();
    std::string base = FamilyBase(index);
    const IfoImage* pending = index == 0 ? vmgImage : nullptr;
    long long growth = 0;
    // The size of the IFO this job patched, where it is known: the file need
    // not be read and checked again.
    std::optional<long long> authoredIfo;
    if (knownIfoSectors >= 0) authoredIfo = knownIfoSectors;
    for (const char* extension : {"IFO", "VOB", "BUP"}) {
        std::string name = base + "." + extension;
        bool isVob = std::strcmp(extension, "VOB") == 0;
        bool rewritten = commit.Holds(name) || (pending != nullptr && !isVob);
        long long before = folder.OriginalSectors(name);
        if (rewritten && !isVob) {
            if (!authoredIfo) {
                std::optional<IfoImage> sound = LoadOriginalIfo(folder, base, IfoReport::kQuiet);
                authoredIfo = sound ? static_cast<long long>(
                                          (sound->length() + kIfoSectorSize - 1) / kIfoSectorSize)
                                    : before;
            }
            before = *authoredIfo;
        }
        long long after = 0;
        if (pending != nullptr && !isVob)
            after = static_cast<long long>(pending->length() / kIfoSectorSize);
        else if (pending != nullptr)
            after = vmgMenuSectors;
        else if (commit.Holds(name))
            after = FileSectors(commit.StagedPath(name));
        else
            after = std::max(0, folder.Sectors(name));
        growth += after - before;
    }
    return growth;
}

// The VIDEO_TS.IFO the commit is to put in place: the one in the DVD folder
// (or its BUP, where the IFO is damaged) when the job has not patched the
// video manager's menu.
std::optional<IfoImage> CurrentVmgIfo(const DvdFolder& folder) {
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"}) {
        if (!folder.Has(name)) continue;
        Result<std::vector<std::uint8_t>> bytes = ReadIfoFile(folder.PathOf(name));
        if (!bytes.ok()) continue;
        IfoImage image(std::move(bytes.value()), "VIDEO_TS.IFO");
        IfoProblem problem;
        if (CheckIfoImage(image, true, &problem)) return image;
    }
    return std::nullopt;
}

bool SameAsFile(const std::string& path, ByteSpan bytes) {
    Result<std::vector<std::uint8_t>> current = ReadIfoFile(path);
    return current.ok() && current.value().size() == bytes.size() &&
           std::equal(current.value().begin(), current.value().end(), bytes.begin());
}

}  // namespace

Status CMenuProcessor::StageVmgTitleSectors(CDvdCommit& commit) {
    // A video manager staged with its menu carries its start sectors already.
    if (commit.Holds("VIDEO_TS.IFO")) return Status::kOk;
    return StageTitleStarts(commit, nullptr, 0);
}

Status CMenuProcessor::StageTitleStarts(CDvdCommit& commit, IfoImage* patched, int menuSectors) {
    // Where the video manager's menu is part of the job, its original was read
    // (and the copy used named) already.
    const DvdFolder& folder = commit.Folder();
    std::optional<IfoImage> original =
        LoadOriginalIfo(folder, "VIDEO_TS", patched ? IfoReport::kQuiet : IfoReport::kSay);
    std::optional<IfoImage> current;
    if (patched == nullptr) current = CurrentVmgIfo(folder);
    IfoImage* image = patched != nullptr ? patched : current ? &*current : nullptr;
    if (!original || image == nullptr) {
        LogPair(ErrorSink, "Could not open VIDEO_TS.IFO for update, exiting\n",
                "Impossible de modifier VIDEO_TS.IFO \n");
        return Status::kFailed;
    }
    std::vector<std::int64_t> growth(kMenuVobCount, 0);
    for (int n = 0; n < kMenuVobCount; ++n)
        growth[static_cast<std::size_t>(n)] = FamilyGrowth(
            commit, patched, menuSectors, n, authoredIfoSectors_[static_cast<std::size_t>(n)]);
    if (PatchTitleStarts(*image, *original, growth) != Status::kOk) return Status::kFailed;
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"}) {
        // An unpatched file that already says this stays as it is.
        if (patched == nullptr && SameAsFile(folder.PathOf(name), image->contents())) continue;
        if (!Succeeded(WriteFileAtomically(commit.StagedPath(name), image->contents(), name,
                                           FileSync::kByCaller)))
            return Status::kFailed;
        commit.Stage(name);
    }
    return Status::kOk;
}

// The sizes of the DVD's files as they now stand, for the size report.
void CMenuProcessor::MeasureDvd() {
    folder_ = DvdFolder(m_szDvdPath, m_szBackupPath);
    auto sectors = [this](int titleset, int part, DvdFileKind kind) {
        return std::max(0, folder_.Sectors(DvdFileName(titleset, part, kind)));
    };
    for (int n = 0; n < kMenuVobCount; ++n) {
        MenuVobInfo& info = m_VobInfo[n];
        info.ifoSectors = sectors(n, 0, DvdFileKind::kIfo);
        info.newSectors = sectors(n, 0, DvdFileKind::kVob);
        long long titles = 0;
        for (int part = 1; n > 0 && part <= 9; ++part)
            titles += sectors(n, part, DvdFileKind::kVob);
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
