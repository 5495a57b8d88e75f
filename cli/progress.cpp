#include "progress.h"

#include <cstdio>

#include "menu_processor.h"

namespace {

std::mutex g_terminal;
bool g_barShown = false;

void ClearLine() {
    if (g_barShown) std::fputs("\r\033[K", stderr);
    g_barShown = false;
}

}  // namespace

std::string FormatProgress(int done, int toDo, const std::string& vob, int width) {
    if (toDo < 1) toDo = 1;
    if (done < 0) done = 0;
    if (done > toDo) done = toDo;
    int filled = static_cast<int>(static_cast<long long>(done) * width / toDo);
    int percent = static_cast<int>(static_cast<long long>(done) * 100 / toDo);
    std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                      std::string(static_cast<std::size_t>(width - filled), ' ') + "] ";
    char tail[96];
    std::snprintf(tail, sizeof tail, "%3d%%  %d/%d sectors  %s", percent, done, toDo, vob.c_str());
    return bar + tail;
}

ProgressBar::ProgressBar(const CMenuProcessor& engine, bool enabled) : engine_(engine) {
    if (enabled) thread_ = std::thread([this] { Run(); });
}

ProgressBar::~ProgressBar() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(wake_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
    std::lock_guard<std::mutex> lock(g_terminal);
    ClearLine();
    std::fflush(stderr);
}

void ProgressBar::Write(std::FILE* stream, const char* text) {
    std::lock_guard<std::mutex> lock(g_terminal);
    ClearLine();
    std::fflush(stderr);
    std::fputs(text, stream);
    std::fflush(stream);
}

void ProgressBar::Run() {
    std::unique_lock<std::mutex> lock(wake_);
    while (!cv_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stop_; }))
        Draw();
}

void ProgressBar::Draw() {
    // The menu in hand by its index: the engine's path text is not ours to read
    // while it may change.
    std::string name;
    if (engine_.m_pszCurVobPath.load() != nullptr) {
        int index = engine_.m_nCurVob.load();
        char text[32];
        if (index == 0)
            std::snprintf(text, sizeof text, "VIDEO_TS.VOB");
        else
            std::snprintf(text, sizeof text, "VTS_%02d_0.VOB", index);
        name = text;
    }
    std::string line =
        FormatProgress(engine_.m_nSectorsDone.load(), engine_.m_nSectorsToDo.load(), name, 30);
    std::lock_guard<std::mutex> lock(g_terminal);
    std::fputs(("\r\033[K" + line).c_str(), stderr);
    std::fflush(stderr);
    g_barShown = true;
}
