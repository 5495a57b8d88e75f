/*
 * Swaps the engine's info and error sinks for two functions that append to file-wide lists for as
 * long as a LogCapture lives. Every text goes to g_raw, and also to g_entries if its tag equals
 * DisplayLanguage at that moment. One list for both kinds keeps their order, and Join filters it
 * by the error flag.
 */
#include "support/log_capture.h"

namespace {

struct Entry {
    std::string text;
    int language;
    bool error;
};
std::vector<Entry> g_entries;
std::vector<std::pair<std::string, int>> g_raw;

void CaptureInfo(const char* text, int language) {
    g_raw.emplace_back(text, language);
    if (language == DisplayLanguage) g_entries.push_back({text, language, false});
}
void CaptureError(const char* text, int language) {
    g_raw.emplace_back(text, language);
    if (language == DisplayLanguage) g_entries.push_back({text, language, true});
}

std::string Join(bool wantInfo, bool wantErrors) {
    std::string out;
    for (const Entry& e : g_entries)
        if ((e.error && wantErrors) || (!e.error && wantInfo)) out += e.text;
    return out;
}

}  // namespace

// The initialisers save sinks and language before the body replaces them, so the destructor can
// restore them.
LogCapture::LogCapture(int language)
    : oldInfo_(InfoSink), oldError_(ErrorSink), oldLanguage_(DisplayLanguage) {
    Clear();
    DisplayLanguage = language;
    InfoSink = CaptureInfo;
    ErrorSink = CaptureError;
}

LogCapture::~LogCapture() {
    InfoSink = oldInfo_;
    ErrorSink = oldError_;
    DisplayLanguage = oldLanguage_;
    Clear();
}

std::string LogCapture::info() const {
    return Join(true, false);
}
std::string LogCapture::errors() const {
    return Join(false, true);
}
std::string LogCapture::all() const {
    return Join(true, true);
}
const std::vector<std::pair<std::string, int>>& LogCapture::raw() const {
    return g_raw;
}

void LogCapture::Clear() {
    g_entries.clear();
    g_raw.clear();
}
