// Captures what the engine logs, as the user would see it: only the texts in
// the display language, info and errors apart and together in order.
#pragma once

#include <string>
#include <vector>

#include "log.h"

class LogCapture {
public:
    explicit LogCapture(int language = kEnglish);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string info() const;
    std::string errors() const;
    std::string all() const;  // info and errors in the order they came
    // Every text handed to a sink, in both languages, with its tag.
    const std::vector<std::pair<std::string, int>>& raw() const;
    bool Contains(const std::string& text) const { return all().find(text) != std::string::npos; }
    void Clear();

private:
    LogSink oldInfo_, oldError_;
    int oldLanguage_;
};
