/*
 * Builds the JSON text for scans, jobs, checks and runs over several DVDs, and writes it line by
 * line. Each builder fills a JsonWriter of its own and returns the text; WriteJsonLine is the one
 * place that puts it on a stream. During a job, JsonJobLines polls the engine from a second thread
 * and writes a line for each ended menu and for progress that ProgressThrottle lets through. It
 * keeps a reference to the engine, which must outlive it, and it must be destroyed before the
 * result line is written, since its destructor writes the menu lines still due.
 */
#include "json_report.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "batch.h"
#include "dvd_folder.h"
#include "json_writer.h"
#include "scan_report.h"
#include "verify.h"

namespace {

constexpr std::int64_t kSectorBytes = 2048;
// How often the job is looked at for ended menus and progress.
constexpr std::chrono::milliseconds kPollInterval(50);

std::int64_t NowMs() {
    // The steady clock does not jump when the system time is set; its values serve only to measure
    // differences.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A size twice: in sectors, and in bytes of whole sectors.
void Size(JsonWriter& w, const char* sectorsKey, const char* bytesKey, std::int64_t sectors) {
    // The 64-bit parameter keeps the product from overflowing: 4,000,000 sectors are 8,192,000,000
    // bytes, beyond 32 bits.
    w.Key(sectorsKey).Int(sectors);
    w.Key(bytesKey).Int(sectors * kSectorBytes);
}

// Leaves the object open: the caller adds its own fields and must call EndObject.
void Head(JsonWriter& w, const char* type, const std::string& dvd) {
    w.BeginObject();
    w.Key("type").String(type);
    w.Key("dvd").String(dvd);
}

void Messages(JsonWriter& w, const std::vector<LoggedMessage>& messages, int language) {
    // One pass for each array, warnings first, because an array must be closed before the next
    // key. Both keys are written even when there is no message, and messages keep their order
    // within each.
    for (bool errors : {false, true}) {
        w.Key(errors ? "errors" : "warnings").BeginArray();
        for (const LoggedMessage& message : messages)
            if (message.error == errors) w.String(message.Text(language));
        w.EndArray();
    }
}

// The file names of the menus set in `flags`, from the highest titleset down.
void MenuNames(JsonWriter& w, const std::array<bool, kMenuVobCount>& flags) {
    w.BeginArray();
    for (int i = kMenuVobCount - 1; i >= 0; --i)
        if (flags[static_cast<std::size_t>(i)]) w.String(MenuVobFileName(i));
    w.EndArray();
}

void ScanMenu(JsonWriter& w, const CMenuProcessor& engine, int index) {
    const MenuVobInfo& info = engine.VobInfo(index);
    const std::string name = MenuVobFileName(index);
    w.BeginObject();
    w.Key("index").Int(index);
    w.Key("file").String(name);
    Size(w, "sectors", "bytes", info.origSectors);
    // A negative sector count from the folder is written as 0.
    Size(w, "currentSectors", "currentBytes", std::max(0, engine.Folder().Sectors(name)));
    Size(w, "titleSectors", "titleBytes", info.titleSectors);
    // Judged by the backup holding a file of this name, not by comparing sizes.
    w.Key("processed").Bool(engine.Folder().BackupHas(name));
    w.Key("selected").Bool(info.deselected == 0);
    w.EndObject();
}

}  // namespace

const char* StandardName(TvStandard standard) {
    switch (standard) {
        case TvStandard::kNtsc:
            return "ntsc";
        case TvStandard::kPal:
            return "pal";
        default:
            return "unknown";
    }
}

const char* MenuStatusName(MenuJobStatus status) {
    switch (status) {
        case MenuJobStatus::kOk:
            return "ok";
        case MenuJobStatus::kFailed:
            return "failed";
        default:
            return "skipped";
    }
}

const char* JobStatusName(int exitStatus) {
    if (exitStatus == 0) return "ok";
    return exitStatus >= 128 ? "stopped" : "failed";
}

std::string ScanJson(const CMenuProcessor& engine, TvStandard standard, const std::string& dvd) {
    JsonWriter w;
    Head(w, "scan", dvd);
    w.Key("videoStandard").String(StandardName(standard));
    w.Key("vtsCount").Int(engine.LastVob() + 1);
    Size(w, "menuSectors", "menuBytes", engine.Progress().sectorsToDo);
    Size(w, "dvdSectors", "dvdBytes", engine.DvdSectors());
    w.Key("menus").BeginArray();
    // An empty menu VOB file is listed among the menus; a kNoMenu row goes to the second array
    // below, and a row of any other kind to neither.
    for (int i = 0; i < kMenuVobCount; ++i) {
        const MenuTableRow row = MenuTableRowOf(engine, i);
        if (row == MenuTableRow::kMenu || row == MenuTableRow::kEmptyFile) ScanMenu(w, engine, i);
    }
    w.EndArray();
    w.Key("titlesetsWithoutMenu").BeginArray();
    for (int i = 0; i < kMenuVobCount; ++i) {
        if (MenuTableRowOf(engine, i) != MenuTableRow::kNoMenu) continue;
        w.BeginObject().Key("index").Int(i);
        Size(w, "titleSectors", "titleBytes", engine.VobInfo(i).titleSectors);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return w.Text();
}

std::string StartJson(const CMenuProcessor& engine, const std::string& dvd) {
    JsonWriter w;
    Head(w, "start", dvd);
    Size(w, "sectorsToDo", "bytesToDo", engine.SelectedSectors());
    w.Key("menus").BeginArray();
    for (int i = engine.LastVob(); i >= 0; --i) {
        const MenuVobInfo& info = engine.VobInfo(i);
        // Deselected menus and those with no sectors are left out.
        if (info.deselected == 0 && info.origSectors > 0) w.String(MenuVobFileName(i));
    }
    w.EndArray();
    w.EndObject();
    return w.Text();
}

std::string ProgressJson(const std::string& dvd, const JobProgress& progress) {
    JsonWriter w;
    Head(w, "progress", dvd);
    const std::int64_t toDo = progress.sectorsToDo;
    // Capped so that the percentage below cannot pass 100.
    const std::int64_t done = std::min<std::int64_t>(progress.sectorsDone, toDo);
    w.Key("sectorsDone").Int(done);
    w.Key("sectorsToDo").Int(toDo);
    // Rounded down, so 999 of 1000 sectors give 99. With nothing to do it is 100, which also
    // avoids a division by zero.
    w.Key("percent").Int(toDo > 0 ? done * 100 / toDo : 100);
    // The key is there in every progress line; it is null while no menu VOB path is set.
    w.Key("menu");
    if (progress.currentVobPath.empty())
        w.Null();
    else
        w.String(MenuVobFileName(progress.currentVob));
    w.EndObject();
    return w.Text();
}

std::string MenuJson(const std::string& dvd, const MenuJobRecord& menu, int language) {
    JsonWriter w;
    Head(w, "menu", dvd);
    w.Key("index").Int(menu.index);
    w.Key("file").String(MenuVobFileName(menu.index));
    w.Key("selected").Bool(menu.selected);
    w.Key("status").String(MenuStatusName(menu.status));
    Size(w, "sectorsBefore", "bytesBefore", menu.sectorsBefore);
    Size(w, "sectorsAfter", "bytesAfter", menu.sectorsAfter);
    w.Key("cells").Int(menu.counts.cells);
    w.Key("stills").Int(menu.counts.stills);
    w.Key("animatedCells").Int(menu.counts.animated);
    Messages(w, menu.messages, language);
    w.EndObject();
    return w.Text();
}

std::string ResultJson(const std::string& dvd, const JobResult& result, int exitStatus,
                       int language) {
    // Summed over the menu records, so a menu without a record counts in neither total. The
    // difference written below is negative if the menus grew.
    std::int64_t before = 0, after = 0;
    for (const MenuJobRecord& menu : result.menus) {
        before += menu.sectorsBefore;
        after += menu.sectorsAfter;
    }
    JsonWriter w;
    Head(w, "result", dvd);
    w.Key("status").String(JobStatusName(exitStatus));
    w.Key("exitStatus").Int(exitStatus);
    // Separate from the status, as a failed or stopped job may already have put some menus in
    // place.
    w.Key("changed").Bool(result.dvdChanged);
    w.Key("videoStandard").String(StandardName(result.videoStandard));
    Size(w, "menuSectorsBefore", "menuBytesBefore", before);
    Size(w, "menuSectorsAfter", "menuBytesAfter", after);
    Size(w, "sectorsSaved", "bytesSaved", before - after);
    w.Key("shrunk");
    MenuNames(w, result.vobShrunk);
    w.Key("failed");
    MenuNames(w, result.vobFailed);
    Messages(w, result.messages, language);
    w.EndObject();
    return w.Text();
}

void WriteJsonLine(std::FILE* out, const std::string& line) {
    static std::mutex lock;
    // Held over all three calls, or another thread's text could fall between a line and its line
    // feed. The flush lets a reader on a pipe see the line while the job still runs.
    std::lock_guard<std::mutex> guard(lock);
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

// Time counts from `startMs`, so the first line too waits for the full interval.
ProgressThrottle::ProgressThrottle(std::int64_t toDo, std::int64_t startMs)
    : toDo_(toDo), lastMs_(startMs) {}

bool ProgressThrottle::Due(std::int64_t done, std::int64_t nowMs) {
    if (done <= lastDone_ || (done - lastDone_) * 100 < toDo_ * kPercentStep ||
        nowMs - lastMs_ < kIntervalMs)
        return false;
    lastDone_ = done;
    lastMs_ = nowMs;
    return true;
}

JsonJobLines::JsonJobLines(const CMenuProcessor& engine, const std::string& dvd, int language,
                           std::FILE* out)
    : engine_(engine), dvd_(dvd), language_(language), out_(out) {
    // Written before the thread exists, so no menu or progress line can come ahead of it.
    WriteJsonLine(out_, StartJson(engine_, dvd_));
    thread_ = std::thread([this] { Run(); });
}

JsonJobLines::~JsonJobLines() {
    {
        // Setting the flag under the mutex keeps the thread from missing the wake-up between
        // testing `stop_` and going to sleep.
        std::lock_guard<std::mutex> lock(wake_);
        stop_ = true;
    }
    cv_.notify_all();
    // Once joined, the thread no longer touches `menusWritten_`, so the loop below can read it
    // without a lock. No closing progress line is written: the last one may show less than 100
    // percent.
    thread_.join();
    for (const MenuJobRecord& menu : engine_.EndedMenus(menusWritten_))
        WriteJsonLine(out_, MenuJson(dvd_, menu, language_));
}

void JsonJobLines::Run() {
    ProgressThrottle throttle(engine_.SelectedSectors(), NowMs());
    std::unique_lock<std::mutex> lock(wake_);
    // wait_for returns false on a timeout, which leads to a poll, and true once `stop_` is set.
    // The flag is tested before the first wait, so a job that ends at once may never be polled.
    // The mutex is held during Poll, so the destructor waits for a poll under way.
    while (!cv_.wait_for(lock, kPollInterval, [this] { return stop_; }))
        Poll(throttle);
}

void JsonJobLines::Poll(ProgressThrottle& throttle) {
    for (const MenuJobRecord& menu : engine_.EndedMenus(menusWritten_)) {
        WriteJsonLine(out_, MenuJson(dvd_, menu, language_));
        // Counted line by line, so the next call, or the destructor, goes on after the last menu
        // written.
        ++menusWritten_;
    }
    const JobProgress progress = engine_.Progress();
    // `busy` is tested first because Due records a line as written when it returns true.
    if (progress.busy && throttle.Due(progress.sectorsDone, NowMs()))
        WriteJsonLine(out_, ProgressJson(dvd_, progress));
}

std::string VerifyJson(const VerifyReport& report, int language) {
    JsonWriter w;
    Head(w, "verify", report.dvdPath);
    w.Key("sound").Bool(report.Sound());
    w.Key("problems").Int(report.Problems());
    w.Key("notes").Int(report.Notes());
    w.Key("findings").BeginArray();
    for (const VerifyFinding& f : report.findings) {
        w.BeginObject();
        w.Key("tier").String(f.tier == VerifyTier::kProblem ? "problem" : "note");
        w.Key("file").String(f.file);
        w.Key("table").String(f.table);
        w.Key("text").String(language == kEnglish ? f.english : f.french);
        w.EndObject();
    }
    w.EndArray();
    // The same 0 or 1 that the verify command returns for this report.
    w.Key("exitStatus").Int(report.Sound() ? 0 : 1);
    w.EndObject();
    return w.Text();
}

std::string BatchJson(const std::vector<DvdOutcome>& outcomes, const std::string& command,
                      int exitStatus) {
    // Head is not used here: the object covers several DVDs, each named in its own entry.
    JsonWriter w;
    w.BeginObject();
    w.Key("type").String("batch");
    w.Key("command").String(command);
    w.Key("dvds").BeginArray();
    for (const DvdOutcome& o : outcomes) {
        w.BeginObject();
        w.Key("dvd").String(o.dvd);
        // A DVD not run is caught first, as JobStatusName would call -1 "failed". For verify, only
        // 0 and 1 are findings: 130 still reads "stopped" and 2 "failed".
        if (o.status < 0)
            w.Key("status").String("not run");
        else if (command == "verify" && o.status <= 1)
            w.Key("status").String(o.status == 0 ? "sound" : "not sound");
        else
            w.Key("status").String(JobStatusName(o.status));
        w.Key("exitStatus").Int(o.status);
        // Sizes that are not known appear as -1.
        w.Key("menuBytesBefore").Int(o.menusBefore);
        w.Key("menuBytesAfter").Int(o.menusAfter);
        w.EndObject();
    }
    w.EndArray();
    w.Key("exitStatus").Int(exitStatus);
    w.EndObject();
    return w.Text();
}
