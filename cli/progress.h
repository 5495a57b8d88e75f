// A progress bar on standard error while a job runs, for a terminal only. It
// shares the terminal with the engine's messages: a message first clears the
// bar's line, and the bar is drawn again after it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "menu_processor.h"

class ProgressBar {
public:
    // `progress` gives the job's progress (the engine's Progress), from the
    // bar's own thread. `toDo` is the number of sectors the job reads (those
    // of the selected menus). When `enabled`, the bar is drawn at once, at 0 %,
    // and then every 100 ms and after every message.
    ProgressBar(std::function<JobProgress()> progress, int toDo, bool enabled);
    ~ProgressBar();  // stops drawing and clears the line
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Writes a message to `stream` without tearing the bar.
    static void Write(std::FILE* stream, const char* text);
    // What the bar shows before itself: in a run over several DVDs, which
    // one is in hand ("DVD 2/5 "); empty otherwise.
    static void SetPrefix(std::string prefix);

private:
    void Run();
    void Draw();  // with the terminal's lock held

    const std::function<JobProgress()> progress_;
    const int toDo_;
    std::mutex wake_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::thread thread_;
};

// Formats the bar in `language` (kEnglish or kFrench): sectors done of sectors
// to do, and the menu in hand.
std::string FormatProgress(int done, int toDo, const std::string& vob, int width, int language);
