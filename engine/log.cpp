/*
 * Formats messages in English and French into fixed buffers and passes them to a sink function,
 * after offering them to the thread's innermost LogTap. The tap keeps notes, warnings and errors,
 * and joins the two languages of one message into one entry. Sinks are compared by address as well
 * as called, since that is how an error is told from ordinary output. Taps form a per-thread stack
 * linked through outer_, so they must be destroyed in the reverse order of their creation, on the
 * thread that made them.
 */
#include "log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

LogSink InfoSink = ConsoleSink;
LogSink ErrorSink = ConsoleSink;

void ConsoleSink(const char* text, int /*language*/) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

namespace {

// Mends a text that vsnprintf cut at kMessageBufferSize - 1 bytes: it must not
// end inside a UTF-8 sequence, and it keeps its final line feed.
void MendCutText(char* text, bool wantsFinalNewline) {
    std::size_t len = std::strlen(text);
    // A cut text has 255 bytes; giving one up leaves 254, plus the line feed and the terminator,
    // which fills the 256 exactly.
    if (wantsFinalNewline && len == kMessageBufferSize - 1) --len;
    std::size_t lead = len;
    // Steps back over continuation bytes, so that text[lead - 1] is the last byte that can start a
    // character.
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead > 0) {
        unsigned char byte = static_cast<unsigned char>(text[lead - 1]);
        std::size_t need = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        // With len 254 and C3 as the last byte, need is 2 but only 1 byte is there, so len drops
        // to 253 and the half character goes.
        if (len - (lead - 1) < need) len = lead - 1;
    }
    if (wantsFinalNewline) text[len++] = '\n';
    text[len] = '\0';
}

}  // namespace

void FormatMessageV(char* out, const char* format, va_list args) {
    int n = std::vsnprintf(out, kMessageBufferSize, format, args);
    if (n < 0) {
        out[0] = '\0';
        return;
    }
    // vsnprintf returns the length the whole text would have had: 255 still fits, 256 was cut.
    if (static_cast<std::size_t>(n) >= kMessageBufferSize) {
        std::size_t flen = std::strlen(format);
        // The format tells whether a line feed was due, as the cut has removed it from the text.
        MendCutText(out, flen > 0 && format[flen - 1] == '\n');
    }
}

void FormatMessage(char* out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatMessageV(out, format, args);
    va_end(args);
}

void LogPair(LogSink sink, const char* english, const char* french, ...) {
    char text[kMessageBufferSize];
    char textFr[kMessageBufferSize];
    va_list args;
    va_start(args, french);
    va_list copy;
    // Formatting uses up a va_list, so the French pass needs its own copy, taken before the
    // English one runs.
    va_copy(copy, args);
    FormatMessageV(text, english, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    FormatMessageV(textFr, french, copy);
#pragma GCC diagnostic pop
    va_end(copy);
    va_end(args);
    LogTap::Offer(sink, text, kEnglish, textFr);
    sink(text, kEnglish);
    sink(textFr, kFrench);
}

void LogOne(LogSink sink, int language, const char* format, ...) {
    char text[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    FormatMessageV(text, format, args);
    va_end(args);
    LogTap::Offer(sink, text, language, nullptr);
    sink(text, language);
}

namespace {

// The tap that keeps this thread's messages, the innermost one.
thread_local LogTap* t_tap = nullptr;

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

std::string Trimmed(const char* text) {
    std::string_view view(text);
    while (!view.empty() && IsSpace(view.front()))
        view.remove_prefix(1);
    while (!view.empty() && IsSpace(view.back()))
        view.remove_suffix(1);
    return std::string(view);
}

}  // namespace

const std::string& LoggedMessage::Text(int language) const {
    const std::string& wanted = language == kFrench ? french : english;
    const std::string& other = language == kFrench ? english : french;
    // The reference points into this message and must not outlive it.
    return wanted.empty() ? other : wanted;
}

bool IsNote(const char* text, int language) {
    // Stops at the terminator too, which is not a space.
    while (IsSpace(*text))
        ++text;
    if (StartsWith(text, "NOTE:")) return true;
    return StartsWith(text, language == kFrench ? "ATTENTION" : "WARNING:");
}

LogTap::LogTap() : outer_(t_tap) {
    t_tap = this;
}

LogTap::~LogTap() {
    t_tap = outer_;
}

std::vector<LoggedMessage> LogTap::Take() {
    // Once the messages are handed over, a French text that follows must not be added to
    // messages_.back() of an empty list; it is judged by itself instead.
    lastEnglishSink_ = nullptr;
    return std::exchange(messages_, {});
}

void LogTap::Offer(LogSink sink, const char* text, int language, const char* french) {
    if (t_tap != nullptr) t_tap->Keep(sink, text, language, french);
}

void LogTap::Keep(LogSink sink, const char* text, int language, const char* french) {
    // The French text of the LogOne in English just before: it goes with it.
    if (french == nullptr && language == kFrench && sink == lastEnglishSink_) {
        lastEnglishSink_ = nullptr;
        // If the English text was not kept, its French one is dropped with it: back() would be an
        // earlier message, or none.
        if (lastEnglishKept_) messages_.back().french = Trimmed(text);
        return;
    }
    // A LogPair or a lone French message clears the sink, so only a French text coming directly
    // after its English one is joined to it.
    lastEnglishSink_ = french == nullptr && language == kEnglish ? sink : nullptr;
    lastEnglishKept_ = false;
    const bool note = IsNote(text, language);
    const bool error = sink == ErrorSink && ErrorSink != InfoSink;
    if (!note && !error) return;
    LoggedMessage message;
    // Past the return above, whatever is not a note is an error; a "WARNING:" sent to ErrorSink
    // therefore stays a note.
    message.error = !note;
    (language == kFrench ? message.french : message.english) = Trimmed(text);
    if (french != nullptr) message.french = Trimmed(french);
    messages_.push_back(std::move(message));
    lastEnglishKept_ = true;
}

// The result may be strerror's own buffer, which a later call can overwrite, so use it at once and
// do not free it.
const char* WriteErrorReason(int error, int language) {
    bool en = language == kEnglish;
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return en ? "the disk is full" : "le disque est plein";
        case EFBIG:
            return en ? "the file would pass the size allowed"
                      : "le fichier dépasserait la taille permise";
        case EROFS:
            return en ? "the disk is read-only" : "le disque est en lecture seule";
        case EACCES:
        case EPERM:
            return en ? "permission denied" : "accès refusé";
        case ENOENT:
            return en ? "no such file or folder" : "fichier ou dossier introuvable";
        case 0:
            return en ? "unknown error" : "erreur inconnue";
        default:
            return std::strerror(error);
    }
}

void LogWriteError(const char* path, int error) {
    // The reason differs by language, which LogPair's shared arguments cannot express. Two LogOne
    // calls, English first and on the same sink, still make one entry in a tap.
    LogOne(ErrorSink, kEnglish, "Couldn't write %s: %s\n", path, WriteErrorReason(error, kEnglish));
    LogOne(ErrorSink, kFrench, "Impossible d'écrire %s: %s\n", path,
           WriteErrorReason(error, kFrench));
}
