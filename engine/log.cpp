#include "log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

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
    if (wantsFinalNewline && len == kMessageBufferSize - 1) --len;
    std::size_t lead = len;
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead > 0) {
        unsigned char byte = static_cast<unsigned char>(text[lead - 1]);
        std::size_t need = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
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
    if (static_cast<std::size_t>(n) >= kMessageBufferSize) {
        std::size_t flen = std::strlen(format);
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
    va_list args;
    va_start(args, french);
    va_list copy;
    va_copy(copy, args);
    FormatMessageV(text, english, args);
    sink(text, kEnglish);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    FormatMessageV(text, french, copy);
#pragma GCC diagnostic pop
    sink(text, kFrench);
    va_end(copy);
    va_end(args);
}

void LogOne(LogSink sink, int language, const char* format, ...) {
    char text[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    FormatMessageV(text, format, args);
    va_end(args);
    sink(text, language);
}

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
    LogOne(ErrorSink, kEnglish, "Couldn't write %s: %s\n", path, WriteErrorReason(error, kEnglish));
    LogOne(ErrorSink, kFrench, "Impossible d'écrire %s: %s\n", path,
           WriteErrorReason(error, kFrench));
}
