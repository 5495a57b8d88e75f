/*
 * Finds the DVD folders below a directory and turns the outcomes of a run over several DVDs into a
 * text table and one exit status. The caller stores each DVD's status and sizes in a list of
 * DvdOutcome; OutcomeTable and RunStatus then read the finished list without changing it. Both use
 * IsSignalStatus to tell a stop by a signal from a plain failure, so they agree on which DVD was
 * stopped.
 */
#include "batch.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "dvd_folder.h"
#include "log.h"

namespace fs = std::filesystem;

namespace {

constexpr double kBytesPerMb = 1024.0 * 1024.0;
// Not run: the run was stopped before this DVD's turn.
constexpr int kNotRun = -1;
constexpr int kExitFailed = 1;
// Each is 128 plus the signal number: 130 for SIGINT (2), 143 for SIGTERM (15) and 129 for SIGHUP
// (1).
constexpr int kSignalStatuses[] = {130, 143, 129};

bool IsVideoTsName(const std::string& name) {
    return SameNameIgnoringCase(name, "VIDEO_TS");
}

bool IsSignalStatus(int status) {
    return std::find(std::begin(kSignalStatuses), std::end(kSignalStatuses), status) !=
           std::end(kSignalStatuses);
}

// One decimal, in units of 1,048,576 bytes: 1,572,864 bytes give "1.5 MB". A negative count gives
// an empty text.
std::string Megabytes(long long bytes) {
    if (bytes < 0) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / kBytesPerMb);
    return text;
}

// The order of the tests matters: a DVD not run or stopped is told apart first, or a verify ended
// by status 130 would read "not sound".
const char* ResultWord(const std::string& command, int status, int language) {
    bool en = language == kEnglish;
    if (status == kNotRun) return en ? "not run" : "non traité";
    if (IsSignalStatus(status)) return en ? "stopped" : "arrêté";
    if (command == "verify") {
        if (status == 0) return en ? "sound" : "cohérent";
        return en ? "not sound" : "non cohérent";
    }
    if (status != 0) return en ? "failed" : "échec";
    if (command == "restore") return en ? "restored" : "restauré";
    return en ? "done" : "fait";
}

}  // namespace

std::vector<std::string> FindDvdsBelow(const std::string& root) {
    std::vector<std::string> found;
    std::error_code ec;
    fs::path top = fs::absolute(root, ec);
    if (ec) return found;
    auto holdsDvd = [](const fs::path& folder) { return DvdFolder(folder.string()).HoldsDvd(); };
    // The walk below yields only what lies under `top`, so `top` itself is tested here.
    if (IsVideoTsName(top.filename().string()) && holdsDvd(top)) return {top.string()};
    fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, ec);
    // The error_code forms keep a filesystem error from throwing; it ends the walk, and what was
    // found up to then is still returned.
    for (fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // is_directory follows links, so a link to a folder passes it and needs the separate
        // is_symlink test.
        if (!it->is_directory(typeError) || it->is_symlink(typeError)) {
            if (it->is_symlink(typeError)) it.disable_recursion_pending();
            continue;
        }
        const std::string name = it->path().filename().string();
        if (SameNameIgnoringCase(name, kBackupFolderName)) {
            it.disable_recursion_pending();
            continue;
        }
        if (!IsVideoTsName(name)) continue;
        // Set before the DVD test, so a VIDEO_TS folder that holds no DVD is not entered either.
        it.disable_recursion_pending();
        if (holdsDvd(it->path())) found.push_back(it->path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

namespace {

// Characters, not bytes, of UTF-8 text: its width on a terminal.
std::size_t Width(const std::string& text) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "échec" is 6 bytes but
    // 5 characters.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// `text` followed by spaces up to `width` characters.
std::string Pad(const std::string& text, std::size_t width) {
    std::size_t w = Width(text);
    // Without the comparison, a text wider than `width` would make the unsigned subtraction wrap
    // to a huge count.
    return text + std::string(w < width ? width - w : 0, ' ');
}

// `text` after spaces up to `width` characters.
std::string PadLeft(const std::string& text, std::size_t width) {
    std::size_t w = Width(text);
    return std::string(w < width ? width - w : 0, ' ') + text;
}

// Fits the longest result word, "non cohérent", at 12 characters.
constexpr std::size_t kResultWidth = 12;
constexpr std::size_t kSizeWidth = 12;

std::string Row(const std::string& dvd, std::size_t width, const std::string& result,
                const std::vector<std::string>& sizes) {
    std::string line = Pad(dvd, width) + "  " + Pad(result, kResultWidth);
    for (const std::string& size : sizes)
        line += " " + PadLeft(size, kSizeWidth);
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line + "\n";
}

}  // namespace

std::string OutcomeTable(const std::vector<DvdOutcome>& outcomes, const std::string& command,
                         int language) {
    bool en = language == kEnglish;
    bool verify = command == "verify";
    bool sizes = command == "process";
    std::size_t width = Width("DVD");
    for (const DvdOutcome& o : outcomes)
        width = std::max(width, Width(o.dvd));
    std::vector<std::string> heads;
    if (sizes)
        heads = {en ? "menus before" : "menus avant", en ? "after" : "après",
                 en ? "saved" : "gagné"};
    std::string out = Row("DVD", width, en ? "result" : "résultat", heads);
    int succeeded = 0;
    long long saved = 0;
    for (const DvdOutcome& o : outcomes) {
        std::vector<std::string> cells;
        // A DVD with either size unknown gets blank size cells and adds nothing to the total
        // saved.
        if (sizes && o.menusBefore >= 0 && o.menusAfter >= 0) {
            saved += o.menusBefore - o.menusAfter;
            cells = {Megabytes(o.menusBefore), Megabytes(o.menusAfter),
                     Megabytes(o.menusBefore - o.menusAfter)};
        }
        if (o.status == 0) ++succeeded;
        out += Row(o.dvd, width, ResultWord(command, o.status, language), cells);
    }
    int count = static_cast<int>(outcomes.size());
    // Takes in the DVDs that failed, were stopped or were not run.
    int others = count - succeeded;
    char line[256];
    if (en) {
        std::snprintf(line, sizeof line, "%d DVD%s: %d %s, %d %s", count, count == 1 ? "" : "s",
                      succeeded, verify ? "sound" : "succeeded", others,
                      verify ? "not sound" : "did not");
    } else {
        // French takes the plural from 2 on.
        auto word = [](int n, const char* one, const char* many) { return n < 2 ? one : many; };
        std::snprintf(line, sizeof line, "%d DVD: %d %s, %d %s", count, succeeded,
                      verify ? word(succeeded, "cohérent", "cohérents")
                             : word(succeeded, "réussi", "réussis"),
                      others,
                      verify ? word(others, "non cohérent", "non cohérents")
                             : word(others, "non réussi", "non réussis"));
    }
    out += line;
    if (sizes) out += (en ? "; saved " : "; gagné ") + Megabytes(saved);
    return out + ".\n";
}

// Two passes, so that a stop wins over a failure that came before it: statuses 1, 130, -1 give
// 130, while 0, 2, 0 give 1. An empty list gives 0.
int RunStatus(const std::vector<DvdOutcome>& outcomes) {
    for (const DvdOutcome& o : outcomes)
        if (IsSignalStatus(o.status)) return o.status;
    for (const DvdOutcome& o : outcomes)
        if (o.status != 0) return kExitFailed;
    return 0;
}
