// Log sinks: every message is produced twice, English (tag 0) then French
// (tag 1), and handed to one sink, which keeps only the display language.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/language.h"

using LogSink = void (*)(const char* text, int language);

// Ordinary messages and error messages. Both start as ConsoleSink.
extern LogSink InfoSink;
extern LogSink ErrorSink;

// Writes the text unchanged to standard output and ignores the tag.
void ConsoleSink(const char* text, int language);

// Producers format into a buffer of this size (at most 255 characters).
constexpr std::size_t kMessageBufferSize = 256;

// Formats a message into `out` (kMessageBufferSize bytes). A text that does not
// fit is cut at a character boundary and keeps its final line feed, so the log
// stays one message per line.
void FormatMessage(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void FormatMessageV(char* out, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

// Formats the English and the French text with the same arguments and hands
// both to `sink`, English first. Only the English format is checked by the
// compiler; the French one must take the same conversions in the same order.
void LogPair(LogSink sink, const char* english, const char* french, ...)
    __attribute__((format(printf, 2, 4)));

// A message that exists in one language only.
void LogOne(LogSink sink, int language, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// "Couldn't write PATH: REASON" on the error sink, in both languages, with the
// reason taken from `error` (an errno value): a full disk, a file size limit, a
// read-only disk, or the system's own text for anything else.
void LogWriteError(const char* path, int error);
// The reason LogWriteError gives for `error`, in `language`.
const char* WriteErrorReason(int error, int language);

// A note, warning or error as it was logged, for a report that lists them.
struct LoggedMessage {
    // An error: handed to ErrorSink and not a note or warning (IsNote).
    bool error = false;
    // Its texts without the white space around them; one is empty where the
    // message was given in one language only.
    std::string english;
    std::string french;
    // The text in `language`, else the other one.
    const std::string& Text(int language) const;
};

// A note or warning: a message whose text starts with "NOTE:" or "WARNING:"
// (in French "NOTE:" or "ATTENTION"), whichever sink it goes to.
bool IsNote(const char* text, int language);

// While a tap lives, every note, warning and error that LogPair and LogOne
// give on this thread is also kept in it (the sinks get them as before). Taps
// nest: a message goes to the innermost one only. Both texts of LogPair make
// one message, and so do a LogOne in English and the LogOne in French right
// after it on the same sink. An error is told by its sink: where InfoSink and
// ErrorSink are one sink (both ConsoleSink, as at start), only the notes and
// warnings are kept.
class LogTap {
public:
    LogTap();
    ~LogTap();
    LogTap(const LogTap&) = delete;
    LogTap& operator=(const LogTap&) = delete;

    // The messages kept so far, in the order they came; the tap is emptied.
    std::vector<LoggedMessage> Take();

    // For LogPair and LogOne: a message handed to `sink`, `french` null for
    // one text of `language` only.
    static void Offer(LogSink sink, const char* text, int language, const char* french);

private:
    void Keep(LogSink sink, const char* text, int language, const char* french);

    LogTap* outer_;
    std::vector<LoggedMessage> messages_;
    // The last LogOne in English: its sink, and whether it was kept (as the
    // last message), so that its French text follows it.
    LogSink lastEnglishSink_ = nullptr;
    bool lastEnglishKept_ = false;
};
