// The window side of the log sinks: the messages of the display language go,
// coloured, to the log panel's rich-text control and to LastLogText, which the
// status line shows. A sink may be called on any thread; only the GUI thread
// touches the control.
#pragma once

#include <QColor>

#include <atomic>
#include <cstddef>
#include <string>

class QTextEdit;

// True where the per-user folder of the Windows design exists: switches the
// CR-LF conversion of the log on. It is false on this platform.
extern bool AppDataAvailable;

// Set once when the main window begins to close; never cleared. From then on
// nothing reaches the control and no sink call waits for anything.
extern std::atomic<bool> LogSuppressed;

constexpr std::size_t kLastLogTextSize = 512;

// The most recent accepted message after newline conversion (a copy, taken
// under the lock that the sinks write it under).
std::string LastLogText();
void SetLastLogText(const std::string& text);

// The two sink functions that the main window installs in InfoSink and
// ErrorSink.
void WindowInfoSink(const char* text, int language);
void WindowErrorSink(const char* text, int language);
void LogAppend(const char* text, int language, bool error);

// The messages of the display language that the sinks have taken since the
// last ResetLogCounts: the warnings (a text that starts, after any line
// feeds, with "WARNING" or "ATTENTION", from either sink) and the errors (the
// other texts of the error sink). Counted on any thread.
struct LogCounts {
    int warnings = 0;
    int errors = 0;
};
LogCounts CountedLogMessages();
void ResetLogCounts();
// Whether `text` counts as a warning.
bool IsWarningText(const char* text);

// The log control: the log panel's control 1009. Must be called on the GUI
// thread, which is the thread the control lives on.
void SetLogControl(QTextEdit* control);
// Empties the log control (GUI thread only).
void ClearLogControl();

// The newline conversion into LastLogText: one leading line feed dropped; with
// `crlf`, each line feed (or pair of line feeds) becomes CR LF. The result is
// cut to kLastLogTextSize - 1 bytes at a character boundary.
std::string ConvertLogText(const char* text, bool crlf);

// What the colour of a text says. The colour itself is chosen where the text
// is shown, against the base colour of its control.
enum class LogColour { kInfo, kNote, kError };

// The colour of `kind` on a background of `base`: the blue, green or red of a
// light desktop where it reads there (a contrast of at least 4.5 to 1), else
// the same hue made darker (on a light base) or lighter (on a dark base)
// until it does.
QColor LogColourOn(LogColour kind, const QColor& base);

// `colour`, or its hue made darker or lighter, whichever moves it away from
// `base`, until the two have a contrast of at least 4.5 to 1.
QColor ReadableOn(const QColor& colour, const QColor& base);

// The contrast of two colours, from 1 (none) to 21 (black on white), by their
// relative luminance.
double ContrastRatio(const QColor& a, const QColor& b);

// The colour and underline of a text.
struct LogTextStyle {
    LogColour colour = LogColour::kInfo;
    bool underline = false;
};
LogTextStyle StyleOfLogText(const char* text, bool error);
