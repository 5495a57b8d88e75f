// The all-or-nothing change of a DVD folder: staged files, the journal, the
// originals saved into the backup folder, and the recovery of an interrupted
// change.
#include "dvd_commit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "ifo/ifo_image.h"
#include "log.h"
#include "platform/file_io.h"

namespace {

constexpr const char* kJournalHeader = "quorvane-commit 1";
constexpr const char* kJournalEnd = "end";
// A copy into the backup folder is made under this name, flushed, then
// renamed: a backup file is always whole.
constexpr const char* kPartSuffix = ".quorvane-part";
// Bounds a journal: a commit names at most the 300 files of a DVD.
constexpr std::size_t kMaxJournalBytes = 64 * 1024;

std::string Join(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A family's files go into place BUP first, then the menu VOB, the IFO last.
// Players read a family's IFO and turn to its BUP only when the IFO is
// unusable, so until the IFO's rename they see the family as it was; only
// between the VOB's rename and the IFO's does one stand without the other,
// and a kill there leaves the journal for the next run to finish.
int RenameRank(const std::string& name) {
    if (EndsWith(name, ".BUP")) return 0;
    if (EndsWith(name, ".VOB")) return 1;
    return 2;
}

std::string FamilyOf(const std::string& name) {
    return name.substr(0, name.rfind('.'));
}

// `names` grouped by family, the families in the order they were staged.
void OrderForRenames(std::vector<std::string>* names) {
    std::vector<std::string> families;
    for (const std::string& name : *names)
        if (std::find(families.begin(), families.end(), FamilyOf(name)) == families.end())
            families.push_back(FamilyOf(name));
    auto family = [&families](const std::string& name) {
        return std::find(families.begin(), families.end(), FamilyOf(name)) - families.begin();
    };
    std::stable_sort(names->begin(), names->end(),
                     [&family](const std::string& a, const std::string& b) {
                         auto fa = family(a), fb = family(b);
                         return fa != fb ? fa < fb : RenameRank(a) < RenameRank(b);
                     });
}

// The file system cannot link: the backup takes a copy instead.
bool LinkRefused(int error) {
    return error == EXDEV || error == EPERM || error == EMLINK || error == ENOTSUP ||
           error == EOPNOTSUPP || error == ENOSYS;
}

// Puts the original `path` into the backup folder as `saved`; false with errno
// set on failure.
bool SaveFile(const std::string& path, const std::string& saved) {
    if (::link(path.c_str(), saved.c_str()) == 0) return true;
    if (!LinkRefused(errno)) return false;
    // A flushed copy under a name of its own, renamed once whole.
    FileResult copied = ReplaceFileWithCopy(saved, path, {saved + kPartSuffix, std::nullopt});
    if (copied.ok()) return true;
    errno = copied.error();
    return false;
}

// A folder that cannot be synced leaves the order of its changes to the file
// system: the commit goes on, as nothing better can be done.
void SyncIfPossible(const std::string& folder) {
    static_cast<void>(SyncFolder(folder));
}

bool CreateMarker(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    errno = error;
    return ok;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The names of a journal, or false for a text that is not a whole journal.
bool ParseJournal(const std::string& text, std::vector<std::string>* names) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kJournalHeader) return false;
    while (std::getline(in, line)) {
        if (line == kJournalEnd) return true;
        if (!IsDvdFileName(line)) return false;
        names->push_back(line);
    }
    return false;
}

bool ReadJournal(const std::string& path, std::string* text) {
    return ReadWholeFile(path, kMaxJournalBytes, text).ok();
}

void NoteRemoved(const std::string& path) {
    LogPair(InfoSink, "NOTE: Removed %s, left unfinished by an interrupted job\n",
            "NOTE: %s, laissé inachevé par un traitement interrompu, a été supprimé\n",
            path.c_str());
}

// Removes `path` when it is a regular file, saying so.
void RemoveLeftover(const std::string& path) {
    if (IsRegularFile(path) && ::unlink(path.c_str()) == 0) NoteRemoved(path);
}

// A DVD file name followed by one of the job's own suffixes: a staged,
// temporary or partly copied file.
bool IsLeftover(const std::string& entry, const std::vector<std::string>& suffixes) {
    for (const std::string& suffix : suffixes)
        if (EndsWith(entry, suffix) && IsDvdFileName(entry.substr(0, entry.size() - suffix.size())))
            return true;
    return false;
}

// Only IFOs and BUPs are written through a temporary file of their own.
bool IsIfoTemporary(const std::string& entry, const std::string& suffix) {
    return IsLeftover(entry, {suffix}) && UpperCaseName(entry).compare(9, 3, "VOB") != 0;
}

void RemoveLeftovers(const std::string& dvd, const std::string& backup) {
    const std::string temp = TemporaryPathFor("");
    for (const std::string& entry : FolderEntries(dvd))
        if (IsLeftover(entry, {kStagedSuffix}) || IsIfoTemporary(entry, temp) ||
            IsIfoTemporary(entry, kStagedSuffix + temp))
            RemoveLeftover(Join(dvd, entry));
    for (const std::string& entry : FolderEntries(backup))
        if (IsLeftover(entry, {kPartSuffix})) RemoveLeftover(Join(backup, entry));
    RemoveLeftover(TemporaryPathFor(Join(backup, kJournalName)));
}

}  // namespace

CDvdCommit::CDvdCommit(std::string dvdFolder, std::string backupFolder)
    : CDvdCommit(DvdFolder(std::move(dvdFolder), std::move(backupFolder))) {}

CDvdCommit::CDvdCommit(DvdFolder folder)
    : folder_(std::move(folder)), dvd_(folder_.path()), backup_(folder_.backupPath()) {}

CDvdCommit::~CDvdCommit() {
    if (committed_) return;
    for (const std::string& name : names_)
        ::unlink(StagedPath(name).c_str());
}

std::string CDvdCommit::TargetPath(const std::string& name) const {
    return folder_.PathOf(name);
}

std::string CDvdCommit::StagedPath(const std::string& name) const {
    return TargetPath(name) + kStagedSuffix;
}

std::string CDvdCommit::SavedPath(const std::string& name) const {
    return folder_.BackupPathOf(name);
}

std::string CDvdCommit::MarkerPath(const std::string& name) const {
    return folder_.AbsentPathOf(name);
}

// As the backup folder now stands: the commit itself adds to it.
std::string CDvdCommit::OriginalPath(const std::string& name) const {
    if (IsRegularFile(SavedPath(name))) return SavedPath(name);
    if (IsRegularFile(MarkerPath(name))) return std::string();
    return TargetPath(name);
}

// Makes sure the backup folder holds the original of `name` (or its absence
// marker). *added tells whether this call put it there.
bool CDvdCommit::SaveOriginal(const std::string& name, bool* added) {
    *added = false;
    if (IsRegularFile(SavedPath(name)) || IsRegularFile(MarkerPath(name))) return true;
    std::string path = TargetPath(name);
    bool ok = Exists(path) ? SaveFile(path, SavedPath(name)) : CreateMarker(MarkerPath(name));
    if (ok) {
        *added = true;
        return true;
    }
    int error = errno;
    const std::string shown = folder_.Name(name);
    LogOne(ErrorSink, kEnglish, "Couldn't save the original %s in the backup folder %s: %s\n",
           shown.c_str(), backup_.c_str(), WriteErrorReason(error, kEnglish));
    LogOne(ErrorSink, kFrench,
           "Impossible de sauvegarder l'original de %s dans le dossier de sauvegarde %s: %s\n",
           shown.c_str(), backup_.c_str(), WriteErrorReason(error, kFrench));
    return false;
}

void CDvdCommit::UnsaveOriginal(const std::string& name) {
    ::unlink(SavedPath(name).c_str());
    ::unlink(MarkerPath(name).c_str());
}

void CDvdCommit::Stage(const std::string& name) {
    if (!Holds(name)) names_.push_back(name);
}

void CDvdCommit::Discard(const std::string& name) {
    ::unlink(StagedPath(name).c_str());
    ::unlink(TemporaryPathFor(StagedPath(name)).c_str());
    names_.erase(std::remove(names_.begin(), names_.end(), name), names_.end());
}

bool CDvdCommit::Holds(const std::string& name) const {
    return std::find(names_.begin(), names_.end(), name) != names_.end();
}

// The journal names the files by their real names, so that a later run finds
// them whatever its own listing shows.
bool CDvdCommit::WriteJournal() {
    std::string text = std::string(kJournalHeader) + "\n";
    for (const std::string& name : names_)
        text += folder_.Name(name) + "\n";
    text += std::string(kJournalEnd) + "\n";
    std::string path = Join(backup_, kJournalName);
    ByteSpan bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (!Succeeded(WriteFileAtomically(path, bytes, path))) return false;
    FileResult synced = SyncFolder(backup_);
    if (synced.ok()) return true;
    LogWriteError(path.c_str(), synced.error());
    return false;
}

void CDvdCommit::RemoveJournal() {
    ::unlink(Join(backup_, kJournalName).c_str());
    SyncIfPossible(backup_);
}

// Undoes a commit that failed before its end: the files already renamed get
// their originals back, the originals this commit saved leave the backup
// folder again, and the staged files go.
void CDvdCommit::RollBack(const std::vector<std::string>& saved, std::size_t renamed) {
    bool undone = true;
    for (std::size_t i = 0; i < renamed; ++i) {
        const std::string& name = names_[i];
        std::string original = OriginalPath(name);
        std::string target = TargetPath(name);
        if (original.empty()) {
            undone = ::unlink(target.c_str()) == 0 && undone;
            continue;
        }
        std::string back = StagedPath(name);
        undone =
            (SaveFile(original, back) && std::rename(back.c_str(), target.c_str()) == 0) && undone;
    }
    SyncIfPossible(dvd_);
    if (!undone) return;  // the journal stays: the next run finishes the change
    for (const std::string& name : saved)
        UnsaveOriginal(name);
    for (const std::string& name : names_)
        ::unlink(StagedPath(name).c_str());
    RemoveJournal();
    ::rmdir(backup_.c_str());  // made for this commit, or left by the user's own files
}

// Every staged file on the disk before the journal names it: synced together,
// so that the file system can put them all in one journal commit.
bool CDvdCommit::SyncStaged() const {
    std::vector<std::string> paths;
    for (const std::string& name : names_)
        paths.push_back(StagedPath(name));
    std::size_t failed = 0;
    FileResult synced = SyncFiles(paths, &failed);
    if (synced.ok()) return true;
    LogWriteError(folder_.Name(names_[failed]).c_str(), synced.error());
    return false;
}

Status CDvdCommit::Commit() {
    if (names_.empty() || committed_) return Status::kOk;
    if (!SyncStaged()) {
        for (const std::string& name : names_)
            ::unlink(StagedPath(name).c_str());
        return Status::kFailed;
    }
    if (::mkdir(backup_.c_str(), 0777) != 0 && errno != EEXIST) {
        LogPair(ErrorSink, "Can't access or create backup folder %s\n",
                "Impossible de trouver ou de créer le répertoire de sauvegarde %s\n",
                backup_.c_str());
        return Status::kFailed;
    }
    SyncIfPossible(dvd_);
    OrderForRenames(&names_);
    if (!WriteJournal()) {
        ::rmdir(backup_.c_str());  // made for this commit, or left by the user's own files
        return Status::kFailed;
    }
    std::vector<std::string> saved;
    for (const std::string& name : names_) {
        bool added = false;
        if (!SaveOriginal(name, &added)) {
            RollBack(saved, 0);
            return Status::kFailed;
        }
        if (added) saved.push_back(name);
    }
    SyncIfPossible(backup_);
    for (std::size_t i = 0; i < names_.size(); ++i) {
        std::string target = TargetPath(names_[i]);
        if (std::rename(StagedPath(names_[i]).c_str(), target.c_str()) == 0) continue;
        int error = errno;
        const std::string shown = folder_.Name(names_[i]);
        LogOne(ErrorSink, kEnglish, "Couldn't put the new %s in place: %s\n", shown.c_str(),
               WriteErrorReason(error, kEnglish));
        LogOne(ErrorSink, kFrench, "Impossible de mettre en place le nouveau %s: %s\n",
               shown.c_str(), WriteErrorReason(error, kFrench));
        RollBack(saved, i);
        return Status::kFailed;
    }
    SyncIfPossible(dvd_);
    RemoveJournal();
    committed_ = true;
    return Status::kOk;
}

Status RecoverDvdFolder(const std::string& dvdFolder, const std::string& backupFolder) {
    std::string journal = Join(backupFolder, kJournalName);
    Status result = Status::kOk;
    if (IsRegularFile(journal)) {
        std::string text;
        std::vector<std::string> names;
        if (ReadJournal(journal, &text) && ParseJournal(text, &names)) {
            // Every staged file was complete before the journal was written,
            // so the change can be finished: the files still staged go into
            // place, each once its original is saved. They keep the real
            // names the journal gives.
            DvdFolder folder(dvdFolder, backupFolder);
            for (const std::string& name : names)
                folder.Adopt(name);
            CDvdCommit commit(std::move(folder));
            for (const std::string& name : names)
                if (IsRegularFile(commit.StagedPath(UpperCaseName(name))))
                    commit.Stage(UpperCaseName(name));
            std::string list;
            for (const std::string& name : names)
                list += (list.empty() ? "" : ", ") + name;
            result = commit.Commit();
            if (Succeeded(result)) {
                ::unlink(journal.c_str());
                SyncIfPossible(backupFolder);
                LogPair(InfoSink,
                        "NOTE: Finished the change of %s that an interrupted job had begun\n",
                        "NOTE: La modification de %s commencée par un traitement interrompu a été "
                        "achevée\n",
                        list.c_str());
            }
        } else {
            // Not a journal this program wrote whole: nothing was renamed
            // under it, so the staged files go with it.
            ::unlink(journal.c_str());
            NoteRemoved(journal);
        }
    }
    if (Succeeded(result)) RemoveLeftovers(dvdFolder, backupFolder);
    return result;
}
