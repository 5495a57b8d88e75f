/*
 * Draws a one-line progress bar on standard error and lets messages share the terminal with it.
 * The constructor draws once and starts a thread that redraws on a timer; Write erases the bar,
 * prints and redraws; the destructor joins the thread before it wipes the line. The terminal's
 * state is global, so the static Write works with or without a bar. Where both locks are held,
 * wake_ is taken before g_terminal.
 */
#include "progress.h"

#include <utility>

#include "log.h"
#include "menu_processor.h"
#include "scan_report.h"

namespace {

std::mutex g_terminal;
// What the terminal shows, guarded by g_terminal: whether the bar is on its
// last line, whether a message left that line unfinished (the bar waits for
// its end rather than wipe it), and the bar that is running.
bool g_barShown = false;
bool g_lineOpen = false;
ProgressBar* g_bar = nullptr;
std::string g_prefix;  // guarded by g_terminal

constexpr const char* kClearLine = "\r\033[K";
constexpr int kBarWidth = 30;

void ClearLine() {
    if (g_barShown) std::fputs(kClearLine, stderr);
    g_barShown = false;
}

}  // namespace

std::string FormatProgress(int done, int toDo, const std::string& vob, int width, int language) {
    if (toDo < 0) toDo = 0;
    if (done < 0) done = 0;
    if (done > toDo) done = toDo;
    // With nothing to do, done is already clamped to 0 and the divisor becomes 1, which gives 0 %
    // instead of a division by zero.
    const long long whole = toDo > 0 ? toDo : 1;
    int filled = static_cast<int>(static_cast<long long>(done) * width / whole);
    int percent = static_cast<int>(static_cast<long long>(done) * 100 / whole);
    std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                      std::string(static_cast<std::size_t>(width - filled), ' ') + "] ";
    char tail[96];
    std::snprintf(tail, sizeof tail, "%3d%%  %d/%d %s  %s", percent, done, toDo,
                  language == kEnglish ? "sectors" : "secteurs", vob.c_str());
    return bar + tail;
}

ProgressBar::ProgressBar(std::function<JobProgress()> progress, int toDo, bool enabled)
    : progress_(std::move(progress)), toDo_(toDo) {
    if (!enabled) return;
    {
        std::lock_guard<std::mutex> lock(g_terminal);
        g_bar = this;
        Draw();
    }
    thread_ = std::thread([this] { Run(); });
}

ProgressBar::~ProgressBar() {
    if (!thread_.joinable()) return;
    {
        // Set under wake_, so that the thread cannot miss the notification between testing stop_
        // and going to sleep.
        std::lock_guard<std::mutex> lock(wake_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
    std::lock_guard<std::mutex> lock(g_terminal);
    g_bar = nullptr;
    ClearLine();
    std::fflush(stderr);
}

void ProgressBar::Write(std::FILE* stream, const char* text) {
    std::lock_guard<std::mutex> lock(g_terminal);
    ClearLine();
    // The erase has to reach the terminal before text that goes out through another stream.
    std::fflush(stderr);
    std::fputs(text, stream);
    std::fflush(stream);
    std::string_view written(text);
    if (!written.empty()) g_lineOpen = written.back() != '\n';
    if (g_bar != nullptr) g_bar->Draw();
}

void ProgressBar::SetPrefix(std::string prefix) {
    std::lock_guard<std::mutex> lock(g_terminal);
    g_prefix = std::move(prefix);
}

void ProgressBar::Run() {
    std::unique_lock<std::mutex> lock(wake_);
    while (!cv_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stop_; })) {
        std::lock_guard<std::mutex> terminal(g_terminal);
        Draw();
    }
}

// progress_ is called with g_terminal held, so it must not call Write or SetPrefix, which lock the
// same mutex.
void ProgressBar::Draw() {
    if (g_lineOpen) return;
    // The menu in hand, by its name in the DVD folder, while it is rewritten.
    const JobProgress progress = progress_();
    std::string name;
    if (!progress.currentVobPath.empty()) name = MenuVobFileName(progress.currentVob);
    std::string line =
        FormatProgress(progress.sectorsDone, toDo_, name, kBarWidth, DisplayLanguage);
    std::fputs((kClearLine + g_prefix + line).c_str(), stderr);
    std::fflush(stderr);
    g_barShown = true;
}
