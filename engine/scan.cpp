// Finding the VIDEO_TS folder, measuring the DVD and reporting its size.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "dvd_commit.h"
#include "format/layout.h"
#include "log.h"
#include "menu_processor.h"
#include "platform/paths.h"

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
    std::FILE* file = std::fopen((m_szBackupName + "/" + name).c_str(), "rb");
    if (file == nullptr) file = std::fopen(name, "rb");
    if (file == nullptr) return -1;
    struct stat st {};
    int result = -1;
    if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode)) {
        long long sectors =
            static_cast<long long>(st.st_size) / static_cast<long long>(kSectorSize);
        result = sectors > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(sectors);
    }
    std::fclose(file);
    return result;
}

namespace {

// Enters a folder for the length of a scan and goes back to where the caller
// stood, whatever the folder's path looked like.
class ScopedDirectory {
public:
    explicit ScopedDirectory(const std::string& folder) : saved_(CurrentDirectory()) {
        std::error_code ec;
        if (folder.empty()) {
            entered_ = true;
            return;
        }
        std::filesystem::current_path(folder, ec);
        entered_ = !ec;
        moved_ = entered_;
    }
    ~ScopedDirectory() {
        std::error_code ec;
        if (moved_ && !saved_.empty()) std::filesystem::current_path(saved_, ec);
    }
    ScopedDirectory(const ScopedDirectory&) = delete;
    ScopedDirectory& operator=(const ScopedDirectory&) = delete;
    bool entered() const { return entered_; }

private:
    std::string saved_;
    bool entered_ = false;
    bool moved_ = false;
};

std::string TitlesetName(int titleset, int part) {
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", titleset, part);
    return name;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The entry of `folder` whose name is `name` in any case ("video_ts",
// "Video_TS"), of the kind asked for; empty when there is none. The exact name
// is preferred.
std::string EntryNamedLike(const std::string& folder, const std::string& name, bool directory) {
    std::error_code ec;
    const std::filesystem::path base(folder.empty() ? "." : folder);
    auto isKind = [directory](const std::filesystem::path& p) {
        std::error_code e;
        return directory ? std::filesystem::is_directory(p, e)
                         : std::filesystem::is_regular_file(p, e);
    };
    if (isKind(base / name)) return name;
    std::filesystem::directory_iterator it(base, ec), end;
    // A bounded look: a folder of many thousands of entries is no DVD's.
    for (int seen = 0; !ec && it != end && seen < 10000; it.increment(ec), ++seen) {
        const std::string entry = it->path().filename().string();
        if (SameIgnoringCase(entry, name) && isKind(it->path())) return entry;
    }
    return std::string();
}

bool EnterFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::current_path(folder, ec);
    return !ec;
}

}  // namespace

int CMenuProcessor::ScanDvd(const std::string& folder, bool resetDeselected) {
    m_nLastVob = -1;
    m_nSectorsToDo = 0;
    m_nSectorsDone = 0;
    m_nMenuSizeOrig = 0;
    ScopedDirectory scope(folder);
    if (!scope.entered()) return -1;
    if (MenuFileSectors("VIDEO_TS.IFO") == -1) return -1;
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
        s = MenuFileSectors(TitlesetName(n, 0).c_str());
        info.origSectors = s == -1 ? 0 : s;
        if (s != -1) {
            m_nMenuSizeOrig += s;
            if (info.deselected == 0) toDo += s;
            m_nLastVob = n;
        }
        info.titleSectors = 0;
        for (int part = 1; part <= 9; ++part) {
            int t = MenuFileSectors(TitlesetName(n, part).c_str());
            if (t > 0) info.titleSectors += t;
        }
    }
    m_nSectorsToDo = toDo;
    return 1;
}

int CMenuProcessor::FindDvd(const char* path, bool resetDeselected) {
    // Absolute from here on: the engine works from inside the VIDEO_TS folder,
    // and a relative name would mean something else once it is entered.
    std::string q = AbsolutePath(path != nullptr ? path : "");
    std::string found;
    std::string backup;
    if (!q.empty() && ScanDvd(q, resetDeselected) != -1) {
        found = q;  // the VIDEO_TS folder itself
    } else {
        std::string folder, name, extension;
        SplitPath(q, &folder, &name, &extension);
        std::string parent = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
        if (!q.empty() && !folder.empty() && ScanDvd(folder, resetDeselected) != -1) {
            found = parent;  // a file inside the VIDEO_TS folder
        } else if (std::string sub =
                       q.empty() ? std::string() : EntryNamedLike(q, "VIDEO_TS", true);
                   !sub.empty() && ScanDvd(q + "/" + sub, resetDeselected) != -1) {
            found = q + "/" + sub;  // the folder that holds VIDEO_TS, in any case
        } else if (!q.empty() && !extension.empty() &&
                   ScanDvd(folder + name + "/VIDEO_TS", resetDeselected) != -1) {
            found = folder + name + "/VIDEO_TS";  // a file beside that folder, named like it
        }
    }
    if (found.empty() || !EnterFolder(found)) {
        m_szBackupPath.clear();
        m_szDvdPath.clear();
        return -1;
    }
    m_szBackupPath = (found == "/" ? "" : found) + "/" + m_szBackupName;
    m_szDvdPath = found;
    // A change that an interrupted job left half done is finished (or its
    // unfinished files removed) before anything looks at the DVD; the scan
    // then measures the folder as it now stands.
    RecoverDvdFolder(m_szDvdPath, m_szBackupPath);
    ScanDvd(found, resetDeselected);
    return 0;
}

std::string LowerCaseDvdFolder(const std::string& path) {
    if (path.empty()) return std::string();
    const std::string q = AbsolutePath(path);
    std::string folder, name, extension;
    SplitPath(q, &folder, &name, &extension);
    if (folder.size() > 1) folder.pop_back();  // its separator
    std::vector<std::string> candidates{q, folder};
    if (std::string sub = EntryNamedLike(q, "VIDEO_TS", true); !sub.empty())
        candidates.push_back(q + "/" + sub);
    for (const std::string& candidate : candidates) {
        std::error_code ec;
        if (candidate.empty() || !std::filesystem::is_directory(candidate, ec)) continue;
        const std::string ifo = EntryNamedLike(candidate, "VIDEO_TS.IFO", false);
        if (!ifo.empty() && ifo != "VIDEO_TS.IFO") return candidate;
    }
    return std::string();
}

void ReportDvdNotFound(const std::string& path) {
    LogPair(ErrorSink,
            "No DVD found at %s: neither it nor a VIDEO_TS folder in it holds VIDEO_TS.IFO\n",
            "Aucun DVD trouvé à %s : ni ce dossier ni un dossier VIDEO_TS qu'il contient "
            "n'a de VIDEO_TS.IFO\n",
            path.c_str());
    const std::string lower = LowerCaseDvdFolder(path);
    if (lower.empty()) return;
    LogPair(ErrorSink,
            "The DVD files in %s have names in lower case (video_ts.ifo); DVD-Video names them in "
            "upper case (VIDEO_TS.IFO). Rename them and open the folder again\n",
            "Les fichiers du DVD dans %s ont des noms en minuscules (video_ts.ifo) ; le DVD-Vidéo "
            "les nomme en majuscules (VIDEO_TS.IFO). Renommez-les et ouvrez le dossier à "
            "nouveau\n",
            lower.c_str());
}

void CMenuProcessor::ReportDvdSize() {
    long long total = 0;
    for (const MenuVobInfo& info : m_VobInfo)
        total += (info.newSectors > 0 ? info.newSectors : info.origSectors) + info.titleSectors;
    m_nDvdSize = total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(total);
    LogPair(InfoSink, "Overall DVD Size %dMB (%.2fGB)\n", "Taille totale du DVD: %dMB (%.2fGB)\n",
            m_nDvdSize / 512, m_nDvdSize / 524288.0);
}

namespace {

bool IsReadableFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

}  // namespace

std::vector<std::string> CMenuProcessor::UnreadableFiles() const {
    std::vector<std::string> out;
    if (m_szDvdPath.empty()) return out;
    for (const std::string& sub : {std::string(), m_szBackupName + "/"}) {
        std::error_code ec;
        std::filesystem::directory_iterator it(m_szDvdPath + "/" + sub, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (IsDvdFileName(name) && !IsReadableFile(it->path())) out.push_back(sub + name);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}
