// The machine-readable output of quorvane-cli (--json): the scan as one JSON
// document, and a job as JSON lines (one object a line) while it runs. Every
// object has a "type" and the DVD's folder ("dvd"), so that the lines of
// several DVDs can follow one another. The field names are documented in the
// man page and do not change.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "menu_processor.h"

// "ntsc", "pal" or "unknown".
const char* StandardName(TvStandard standard);
// "ok", "failed" or "skipped".
const char* MenuStatusName(MenuJobStatus status);
// The result status of a job that ends with `exitStatus`: "ok" (0), "stopped"
// (128 and more: a signal stopped it) or "failed" (any other).
const char* JobStatusName(int exitStatus);

// The scan of the DVD the engine has loaded, as the text scan shows it (its
// summary, its size and its menu table), with the video standard and each
// menu VOB's size as it now stands in the DVD folder.
// `dvd` names the DVD (the image, for the working copy of one).
std::string ScanJson(const CMenuProcessor& engine, TvStandard standard, const std::string& dvd);

// The lines of a job, without their line feed. `dvd` is the DVD folder,
// `language` the one of the messages.
std::string StartJson(const CMenuProcessor& engine, const std::string& dvd);
std::string ProgressJson(const std::string& dvd, const JobProgress& progress);
std::string MenuJson(const std::string& dvd, const MenuJobRecord& menu, int language);
std::string ResultJson(const std::string& dvd, const JobResult& result, int exitStatus,
                       int language);

// The findings of a check of a DVD (verify), their texts in `language`.
struct VerifyReport;
std::string VerifyJson(const VerifyReport& report, int language);

// The last line of a run over several DVDs: each DVD's result and menu
// sizes, and the run's exit status. `command` is "process", "restore" or
// "verify".
struct DvdOutcome;
std::string BatchJson(const std::vector<DvdOutcome>& outcomes, const std::string& command,
                      int exitStatus);

// Writes `line` and a line feed to `out` and flushes it, one line at a time
// whatever thread writes.
void WriteJsonLine(std::FILE* out, const std::string& line);

// When a progress line is due: at most one for each 1 % of the sectors to do
// and at most one each 250 ms, so the rarer of the two.
class ProgressThrottle {
public:
    static constexpr std::int64_t kIntervalMs = 250;
    static constexpr std::int64_t kPercentStep = 1;

    // `toDo` sectors, from `startMs` on (any clock in milliseconds).
    ProgressThrottle(std::int64_t toDo, std::int64_t startMs);
    // Whether a line is due with `done` sectors at `nowMs`; a due line counts
    // as written.
    bool Due(std::int64_t done, std::int64_t nowMs);

private:
    std::int64_t toDo_;
    std::int64_t lastDone_ = 0;
    std::int64_t lastMs_;
};

// Follows a job for the JSON lines: writes the start line at once, then,
// from a thread of its own, a line for each menu the job is done with and the
// progress lines the throttle lets through. Stopping writes the lines of the
// menus it has not written yet; the caller then writes the result.
class JsonJobLines {
public:
    JsonJobLines(const CMenuProcessor& engine, const std::string& dvd, int language,
                 std::FILE* out);
    ~JsonJobLines();  // stops
    JsonJobLines(const JsonJobLines&) = delete;
    JsonJobLines& operator=(const JsonJobLines&) = delete;

private:
    void Run();
    // The menus ended since the last call, then a progress line when due.
    void Poll(ProgressThrottle& throttle);

    const CMenuProcessor& engine_;
    const std::string dvd_;
    const int language_;
    std::FILE* const out_;
    std::size_t menusWritten_ = 0;
    std::mutex wake_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::thread thread_;
};
