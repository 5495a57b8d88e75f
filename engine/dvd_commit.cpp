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

// Writes all of `size` bytes to `fd`; false with errno set on failure.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies `from` to `to` and flushes it; false with errno set (and no `to`)
// on failure.
bool CopyFlushed(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY);
    if (in < 0) return false;
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) {
        int error = errno;
        ::close(in);
        errno = error;
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
    }
    ok = ok && ::fsync(out) == 0;
    int error = errno;
    ::close(in);
    if (::close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(to.c_str());
        errno = error;
    }
    return ok;
}

// The file system cannot link: the backup takes a copy instead.
bool LinkRefused(int error) {
    return error == EXDEV || error == EPERM || error == EMLINK || error == ENOTSUP ||
           error == EOPNOTSUPP || error == ENOSYS;
}

// Puts the original `path` into the backup folder as `saved`.
bool SaveFile(const std::string& path, const std::string& saved) {
    if (::link(path.c_str(), saved.c_str()) == 0) return true;
    if (!LinkRefused(errno)) return false;
    std::string part = saved + kPartSuffix;
    if (!CopyFlushed(path, part)) return false;
    if (std::rename(part.c_str(), saved.c_str()) == 0) return true;
    int error = errno;
    ::unlink(part.c_str());
    errno = error;
    return false;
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

// What the backup folder holds of `name`: nothing yet, or its original, or
// the marker that the DVD had none.
bool BackupHolds(const std::string& backup, const std::string& name) {
    return IsRegularFile(Join(backup, name)) || IsRegularFile(Join(backup, name + kAbsentSuffix));
}

// Makes sure the backup folder holds the original of `name` (or its absence
// marker). *added tells whether this call put it there.
bool SaveOriginal(const std::string& dvd, const std::string& backup, const std::string& name,
                  bool* added) {
    *added = false;
    if (BackupHolds(backup, name)) return true;
    std::string path = Join(dvd, name);
    bool ok = Exists(path) ? SaveFile(path, Join(backup, name))
                           : CreateMarker(Join(backup, name + kAbsentSuffix));
    if (ok) {
        *added = true;
        return true;
    }
    int error = errno;
    LogOne(ErrorSink, kEnglish, "Couldn't save the original %s in the backup folder %s: %s\n",
           name.c_str(), backup.c_str(), WriteErrorReason(error, kEnglish));
    LogOne(ErrorSink, kFrench,
           "Impossible de sauvegarder l'original de %s dans le dossier de sauvegarde %s: %s\n",
           name.c_str(), backup.c_str(), WriteErrorReason(error, kFrench));
    return false;
}

void UnsaveOriginal(const std::string& backup, const std::string& name) {
    ::unlink(Join(backup, name).c_str());
    ::unlink(Join(backup, name + kAbsentSuffix).c_str());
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

bool ReadSmallFile(const std::string& path, std::string* text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 &&
           text->size() < kMaxJournalBytes)
        text->append(buffer, got);
    bool ok = std::ferror(file) == 0 && text->size() < kMaxJournalBytes;
    std::fclose(file);
    return ok;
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
    return IsLeftover(entry, {suffix}) && entry.compare(9, 3, "VOB") != 0;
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

bool IsDvdFileName(const std::string& name) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    auto isKind = [](const std::string& ext) {
        return ext == "IFO" || ext == "VOB" || ext == "BUP";
    };
    if (name.size() == 12 && name.compare(0, 9, "VIDEO_TS.") == 0) return isKind(name.substr(9));
    return name.size() == 12 && name.compare(0, 4, "VTS_") == 0 && isDigit(name[4]) &&
           isDigit(name[5]) && name[6] == '_' && isDigit(name[7]) && name[8] == '.' &&
           isKind(name.substr(9));
}

bool SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a folder
    ::close(fd);
    return ok;
}

std::string OriginalPath(const std::string& dvdFolder, const std::string& backupFolder,
                         const std::string& name) {
    if (IsRegularFile(Join(backupFolder, name))) return Join(backupFolder, name);
    if (IsRegularFile(Join(backupFolder, name + kAbsentSuffix))) return std::string();
    return Join(dvdFolder, name);
}

CDvdCommit::CDvdCommit(std::string dvdFolder, std::string backupFolder)
    : dvd_(std::move(dvdFolder)), backup_(std::move(backupFolder)) {}

CDvdCommit::~CDvdCommit() {
    if (committed_) return;
    for (const std::string& name : names_)
        ::unlink(StagedPath(name).c_str());
}

std::string CDvdCommit::StagedPath(const std::string& name) const {
    return Join(dvd_, name) + kStagedSuffix;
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

bool CDvdCommit::WriteJournal() {
    std::string text = std::string(kJournalHeader) + "\n";
    for (const std::string& name : names_)
        text += name + "\n";
    text += std::string(kJournalEnd) + "\n";
    std::string path = Join(backup_, kJournalName);
    ByteSpan bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (WriteFileAtomically(path, bytes) && SyncFolder(backup_)) return true;
    LogWriteError(path.c_str(), errno);
    return false;
}

void CDvdCommit::RemoveJournal() {
    ::unlink(Join(backup_, kJournalName).c_str());
    SyncFolder(backup_);
}

// Undoes a commit that failed before its end: the files already renamed get
// their originals back, the originals this commit saved leave the backup
// folder again, and the staged files go.
void CDvdCommit::RollBack(const std::vector<std::string>& saved, std::size_t renamed) {
    bool undone = true;
    for (std::size_t i = 0; i < renamed; ++i) {
        const std::string& name = names_[i];
        std::string original = OriginalPath(dvd_, backup_, name);
        std::string target = Join(dvd_, name);
        if (original.empty()) {
            undone = ::unlink(target.c_str()) == 0 && undone;
            continue;
        }
        std::string back = StagedPath(name);
        undone =
            (SaveFile(original, back) && std::rename(back.c_str(), target.c_str()) == 0) && undone;
    }
    SyncFolder(dvd_);
    if (!undone) return;  // the journal stays: the next run finishes the change
    for (const std::string& name : saved)
        UnsaveOriginal(backup_, name);
    for (const std::string& name : names_)
        ::unlink(StagedPath(name).c_str());
    RemoveJournal();
    ::rmdir(backup_.c_str());  // made for this commit, or left by the user's own files
}

int CDvdCommit::Commit() {
    if (names_.empty() || committed_) return 0;
    if (::mkdir(backup_.c_str(), 0777) != 0 && errno != EEXIST) {
        LogPair(ErrorSink, "Can't access or create backup folder %s\n",
                "Impossible de trouver ou de créer le répertoire de sauvegarde %s\n",
                backup_.c_str());
        return -1;
    }
    SyncFolder(dvd_);
    OrderForRenames(&names_);
    if (!WriteJournal()) {
        ::rmdir(backup_.c_str());  // made for this commit, or left by the user's own files
        return -1;
    }
    std::vector<std::string> saved;
    for (const std::string& name : names_) {
        bool added = false;
        if (!SaveOriginal(dvd_, backup_, name, &added)) {
            RollBack(saved, 0);
            return -1;
        }
        if (added) saved.push_back(name);
    }
    SyncFolder(backup_);
    for (std::size_t i = 0; i < names_.size(); ++i) {
        std::string target = Join(dvd_, names_[i]);
        if (std::rename(StagedPath(names_[i]).c_str(), target.c_str()) == 0) continue;
        int error = errno;
        LogOne(ErrorSink, kEnglish, "Couldn't put the new %s in place: %s\n", names_[i].c_str(),
               WriteErrorReason(error, kEnglish));
        LogOne(ErrorSink, kFrench, "Impossible de mettre en place le nouveau %s: %s\n",
               names_[i].c_str(), WriteErrorReason(error, kFrench));
        RollBack(saved, i);
        return -1;
    }
    SyncFolder(dvd_);
    RemoveJournal();
    committed_ = true;
    return 0;
}

int RecoverDvdFolder(const std::string& dvdFolder, const std::string& backupFolder) {
    std::string journal = Join(backupFolder, kJournalName);
    int result = 0;
    if (IsRegularFile(journal)) {
        std::string text;
        std::vector<std::string> names;
        if (ReadSmallFile(journal, &text) && ParseJournal(text, &names)) {
            // Every staged file was complete before the journal was written,
            // so the change can be finished: the files still staged go into
            // place, each once its original is saved.
            CDvdCommit commit(dvdFolder, backupFolder);
            for (const std::string& name : names)
                if (IsRegularFile(commit.StagedPath(name))) commit.Stage(name);
            std::string list;
            for (const std::string& name : names)
                list += (list.empty() ? "" : ", ") + name;
            result = commit.Commit();
            if (result == 0) {
                ::unlink(journal.c_str());
                SyncFolder(backupFolder);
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
    if (result == 0) RemoveLeftovers(dvdFolder, backupFolder);
    return result;
}

std::string FamilyBase(int index) {
    if (index == 0) return "VIDEO_TS";
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_0", index);
    return name;
}
