// The DVD folder: one listing of VIDEO_TS and its backup folder, the files'
// real names and sizes, and the search for the folder from what the user gave.
#include "dvd_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>
#include <vector>

#include "format/layout.h"
#include "platform/paths.h"

namespace {

// Both name forms, "VIDEO_TS.IFO" and "VTS_01_0.VOB", are 12 characters long with the extension at
// index 9, so one length check and fixed positions serve for either.
constexpr std::size_t kDvdNameLength = 12;  // "VTS_01_0.VOB"
constexpr std::size_t kExtensionAt = 9;     // after "VIDEO_TS." or "VTS_nn_m."

// Plain ASCII arithmetic, independent of the locale: bytes outside a-z, such as those of UTF-8
// letters, pass through unchanged.
char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsLowerLetter(char c) {
    return c >= 'a' && c <= 'z';
}

// Of two real names of one file, the one to use: the exact DVD-Video name,
// else the first in byte order (the same whatever order the folder lists).
bool Prefer(const std::string& candidate, const std::string& held, const std::string& upper) {
    // The exact name can't be displaced once held. Otherwise byte order puts capitals first:
    // "VTS_01_0.ifo" wins over "vts_01_0.ifo" because 'V' sorts before 'v'.
    if (held == upper) return false;
    if (candidate == upper) return true;
    return candidate < held;
}

// Rounds down, so a partial last sector isn't counted, and caps the result at INT_MAX where the
// conversion to int would not hold the count.
int WholeSectors(long long bytes) {
    long long sectors = bytes / static_cast<long long>(kSectorSize);
    return sectors > INT_MAX ? INT_MAX : static_cast<int>(sectors);
}

// `name`, spelled in the case of `pattern` position by position (both are
// DVD file names of one length).
std::string InCaseOf(const std::string& name, const std::string& pattern) {
    // Letters are only ever lowered, so `name` must come in upper case. "VTS_01_0.BUP" after the
    // pattern "vts_01_0.IFO" gives "vts_01_0.BUP": the stem follows the pattern's small letters,
    // the extension its capitals.
    std::string out = name;
    for (std::size_t i = 0; i < out.size() && i < pattern.size(); ++i)
        if (IsLowerLetter(pattern[i])) out[i] = AsciiLower(out[i]);
    return out;
}

// The root already ends in a slash, so "/" and "VIDEO_TS" give "/VIDEO_TS" rather than
// "//VIDEO_TS".
std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// `files` and `absent` are keyed by the upper-case DVD name, which makes lookups independent of
// the case on disk; the real spelling is in the value. `others` takes entries with a DVD file's
// name that are no regular file or can't be examined, `strays` the unrelated entries and the
// losers among duplicate spellings.
struct Listing {
    std::map<std::string, DvdFolder::Entry> files;
    std::vector<std::string> others;
    std::vector<std::string> strays;
    std::map<std::string, std::string> absent;
    std::string backupFolder;  // real name of the folder named like QuorvaneBackup
};

// Records a regular file of `folder` (open as `dir`) under its DVD-Video name.
void Note(DIR* dir, const std::string& entry, Listing* listing) {
    // Flag 0 follows symbolic links, so a link to a regular file counts as a file and is listed
    // with the size of what it points to.
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) {
        listing->others.push_back(entry);
        return;
    }
    const std::string upper = UpperCaseName(entry);
    auto it = listing->files.find(upper);
    if (it != listing->files.end()) {
        // Two files of one name in different cases: the other one is a stray.
        bool preferred = Prefer(entry, it->second.name, upper);
        // Whichever spelling loses is recorded as a stray, so neither disappears from the listing.
        // When the new entry wins, control goes on to overwrite the held name and size together.
        listing->strays.push_back(preferred ? it->second.name : entry);
        if (!preferred) return;
    }
    listing->files[upper] = DvdFolder::Entry{entry, static_cast<long long>(st.st_size)};
}

// The length is compared first: it keeps both substr() calls within the entry, however short the
// name is.
bool IsAbsentMarker(const std::string& entry) {
    const std::size_t suffix = std::string(kAbsentMarkerSuffix).size();
    return entry.size() == kDvdNameLength + suffix &&
           SameNameIgnoringCase(entry.substr(kDvdNameLength), kAbsentMarkerSuffix) &&
           IsDvdFileName(entry.substr(0, kDvdNameLength));
}

// The DVD files of `folder` (and, with `backupAsked`, the entry that is its
// backup folder). An absent or unreadable folder lists nothing.
Listing List(const std::string& folder, bool backupAsked) {
    Listing listing;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return listing;
    while (const dirent* d = ::readdir(dir)) {
        // Copied at once, since the next readdir() may reuse the buffer behind d_name.
        const std::string entry = d->d_name;
        if (IsDvdFileName(entry)) {
            Note(dir, entry, &listing);
        } else if (IsAbsentMarker(entry)) {
            // Keyed by the 12-character DVD name without the suffix, the same key `files` uses, so
            // one name finds either a file or its marker.
            const std::string upper = UpperCaseName(entry.substr(0, kDvdNameLength));
            auto it = listing.absent.find(upper);
            if (it == listing.absent.end() || Prefer(entry, it->second, upper + ".absent"))
                listing.absent[upper] = entry;
        } else if (backupAsked && SameNameIgnoringCase(entry, kBackupFolderName)) {
            // Only a real folder, or a link to one, can be the backup folder. A plain file of that
            // name, or a spelling that loses to the one held, is listed as a stray.
            struct stat st {};
            if (::fstatat(::dirfd(dir), entry.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode) &&
                (listing.backupFolder.empty() ||
                 Prefer(entry, listing.backupFolder, kBackupFolderName))) {
                if (!listing.backupFolder.empty()) listing.strays.push_back(listing.backupFolder);
                listing.backupFolder = entry;
            } else {
                listing.strays.push_back(entry);
            }
        } else if (entry != "." && entry != "..") {
            listing.strays.push_back(entry);
        }
    }
    ::closedir(dir);
    return listing;
}

// The entry of `folder` named `name` in any case that is a folder; the exact
// name first. Empty when there is none.
std::string SubfolderNamedLike(const std::string& folder, const std::string& name) {
    // `name` must be the preferred spelling itself, as Prefer() compares against it exactly; with
    // none spelled so, the first in byte order is taken, whatever order readdir() gives.
    std::string found;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return found;
    while (const dirent* d = ::readdir(dir)) {
        const std::string entry = d->d_name;
        if (!SameNameIgnoringCase(entry, name)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (found.empty() || Prefer(entry, found, name)) found = entry;
    }
    ::closedir(dir);
    return found;
}

}  // namespace

// Title set 0 or below means the video manager, and `part` is then ignored. The remainders keep
// the numbers to two digits and one, so non-negative arguments always give a name of 12
// characters.
std::string DvdFileName(int titleset, int part, DvdFileKind kind) {
    const char* extension = kind == DvdFileKind::kIfo   ? "IFO"
                            : kind == DvdFileKind::kBup ? "BUP"
                                                        : "VOB";
    char name[32];
    if (titleset <= 0)
        std::snprintf(name, sizeof name, "VIDEO_TS.%s", extension);
    else
        std::snprintf(name, sizeof name, "VTS_%02d_%d.%s", titleset % 100, part % 10, extension);
    return name;
}

std::string FamilyBase(int index) {
    // Cuts the dot and the three-letter extension: index 0 gives "VIDEO_TS", index 1 gives
    // "VTS_01_0".
    const std::string name = DvdFileName(index, 0, DvdFileKind::kIfo);
    return name.substr(0, name.size() - 4);
}

std::string UpperCaseName(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        c = AsciiUpper(c);
    return out;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

bool IsDvdFileName(const std::string& name) {
    // Must come first: the fixed indexes below rely on exactly 12 characters. Only the form is
    // checked, in any case, not whether such a file exists.
    if (name.size() != kDvdNameLength) return false;
    const std::string upper = UpperCaseName(name);
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const std::string ext = upper.substr(kExtensionAt);
    if (ext != "IFO" && ext != "VOB" && ext != "BUP") return false;
    if (upper.compare(0, kExtensionAt, "VIDEO_TS.") == 0) return true;
    return upper.compare(0, 4, "VTS_") == 0 && isDigit(upper[4]) && isDigit(upper[5]) &&
           upper[6] == '_' && isDigit(upper[7]) && upper[8] == '.';
}

// `backupGiven_` is computed from the member `backup_`, not from the parameter, which has been
// moved from by then; `backup_` therefore has to be declared ahead of it.
DvdFolder::DvdFolder(std::string videoTs, std::string backup)
    : path_(std::move(videoTs)), backup_(std::move(backup)), backupGiven_(!backup_.empty()) {
    Relist();
}

// Everything listed is cleared before the early return, so an empty path leaves an empty model.
// `adopted_` is left alone: names given through Adopt() outlive a new listing.
void DvdFolder::Relist() {
    files_.clear();
    backupFiles_.clear();
    absent_.clear();
    others_.clear();
    strays_.clear();
    backupOthers_.clear();
    if (path_.empty()) return;
    Listing own = List(path_, !backupGiven_);
    files_ = std::move(own.files);
    others_ = std::move(own.others);
    strays_ = std::move(own.strays);
    std::sort(strays_.begin(), strays_.end());
    // Worked out again at each listing unless the caller named the folder, so a backup folder
    // created or removed since is noticed. With none on disk, the path is where one would be made.
    if (!backupGiven_)
        backup_ = Join(path_, own.backupFolder.empty() ? kBackupFolderName : own.backupFolder);
    // A backup folder that doesn't exist lists as empty, which reads as nothing saved. Its strays
    // are not kept.
    Listing saved = List(backup_, false);
    backupFiles_ = std::move(saved.files);
    backupOthers_ = std::move(saved.others);
    absent_ = std::move(saved.absent);
}

bool DvdFolder::Has(const std::string& name) const {
    return files_.count(name) != 0;
}

// A listed file's real name comes first, then an adopted one, and only then a name made up to
// match its neighbours. `name` must be in upper case, as the maps are keyed.
std::string DvdFolder::Name(const std::string& name) const {
    if (auto it = files_.find(name); it != files_.end()) return it->second.name;
    if (auto it = adopted_.find(name); it != adopted_.end()) return it->second;
    return NewName(name);
}

std::string DvdFolder::PathOf(const std::string& name) const {
    return Join(path_, Name(name));
}

// -1 means no such file; 0 is a file smaller than one sector.
int DvdFolder::Sectors(const std::string& name) const {
    auto it = files_.find(name);
    return it == files_.end() ? -1 : WholeSectors(it->second.bytes);
}

bool DvdFolder::BackupHas(const std::string& name) const {
    return backupFiles_.count(name) != 0;
}

// With no copy saved yet, the DVD folder's own spelling is used, so a new backup file gets the
// name of the file it saves.
std::string DvdFolder::BackupName(const std::string& name) const {
    if (auto it = backupFiles_.find(name); it != backupFiles_.end()) return it->second.name;
    return Name(name);
}

std::string DvdFolder::BackupPathOf(const std::string& name) const {
    return Join(backup_, BackupName(name));
}

int DvdFolder::BackupSectors(const std::string& name) const {
    auto it = backupFiles_.find(name);
    return it == backupFiles_.end() ? -1 : WholeSectors(it->second.bytes);
}

bool DvdFolder::BackupHasAbsent(const std::string& name) const {
    return absent_.count(name) != 0;
}

// An existing marker is addressed by its spelling on disk, so that testing or deleting it works on
// a case-sensitive file system; otherwise this is the path for a new one.
std::string DvdFolder::AbsentPathOf(const std::string& name) const {
    if (auto it = absent_.find(name); it != absent_.end()) return Join(backup_, it->second);
    return Join(backup_, BackupName(name) + kAbsentMarkerSuffix);
}

// The saved copy goes first because the DVD folder's file may already be the processed one. Empty
// means there was no original: a marker says so, or neither folder has the file.
std::string DvdFolder::OriginalPathOf(const std::string& name) const {
    if (BackupHas(name)) return BackupPathOf(name);
    if (BackupHasAbsent(name) || !Has(name)) return std::string();
    return PathOf(name);
}

// Same order of choice as OriginalPathOf(), but a missing original counts 0 sectors here, not the
// -1 of Sectors().
int DvdFolder::OriginalSectors(const std::string& name) const {
    if (BackupHas(name)) return BackupSectors(name);
    if (BackupHasAbsent(name) || !Has(name)) return 0;
    return Sectors(name);
}

// Affects only the spelling Name() returns: Has() stays false for an adopted file, and a listed
// file's name still takes precedence. RecoverDvdFolder() uses it to keep the names given by the
// journal.
void DvdFolder::Adopt(const std::string& realName) {
    adopted_[UpperCaseName(realName)] = realName;
}

// A file the folder does not hold is named in the case of its family's files
// (the IFO first), else of the video manager's IFO, else of any DVD file.
std::string DvdFolder::NewName(const std::string& name) const {
    // The nine characters include the dot, so adding an extension gives a complete key:
    // "VTS_01_0." and "IFO" make "VTS_01_0.IFO".
    const std::string family = name.substr(0, kExtensionAt);
    for (const char* extension : {"IFO", "BUP", "VOB"})
        if (auto it = files_.find(family + extension); it != files_.end())
            return InCaseOf(name, it->second.name);
    if (auto it = files_.find("VIDEO_TS.IFO"); it != files_.end())
        return InCaseOf(name, it->second.name);
    // The map is sorted by key, so the same file serves as the pattern whatever order the folder
    // was read in.
    if (!files_.empty()) return InCaseOf(name, files_.begin()->second.name);
    return name;
}

Result<DvdFolder> FindDvdFolder(const std::string& path) {
    const std::string q = AbsolutePath(path);
    if (q.empty()) return Status::kFailed;
    // Order matters, as the first candidate that holds a DVD is returned: the path itself, its
    // parent (for a path to a file inside the folder), a VIDEO_TS below it, then the folder named
    // like the file.
    std::vector<std::string> candidates{q};
    const std::size_t slash = q.find_last_of('/');
    const std::string parent = slash == 0 ? "/" : q.substr(0, slash);
    // At the root the parent equals the path itself and isn't tried twice.
    if (slash != std::string::npos && parent != q) candidates.push_back(parent);
    if (std::string sub = SubfolderNamedLike(q, "VIDEO_TS"); !sub.empty())
        candidates.push_back(Join(q, sub));
    // A file beside the folder and named like it ("/films/Movie.iso" for
    // "/films/Movie/VIDEO_TS").
    const std::size_t dot = q.find_last_of('.');
    // The dot must lie in the last component with at least one character before it.
    // "/films/Movie.iso" has its slash at 6 and dot at 12 and passes; "/films/.iso" has its dot at
    // 7 and is skipped, since no folder name would be left.
    if (dot != std::string::npos && slash != std::string::npos && dot > slash + 1) {
        const std::string beside = q.substr(0, dot);
        if (std::string sub = SubfolderNamedLike(beside, "VIDEO_TS"); !sub.empty())
            candidates.push_back(Join(beside, sub));
    }
    for (const std::string& candidate : candidates) {
        // Each candidate is listed in full on construction, and the one returned carries that
        // listing along. A candidate that is a file can't be opened as a folder and lists nothing.
        DvdFolder folder(candidate);
        if (folder.HoldsDvd()) return folder;
    }
    return Status::kFailed;
}
