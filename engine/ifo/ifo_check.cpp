#include "ifo/ifo_check.h"

#include <cstdarg>

#include "ifo/ifo_image.h"
#include "log.h"

IfoProblem FormatIfoProblem(const char* english, const char* french, ...) {
    char text[kMessageBufferSize];
    IfoProblem problem;
    va_list args;
    va_start(args, french);
    va_list copy;
    va_copy(copy, args);
    FormatMessageV(text, english, args);
    problem.english = text;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    FormatMessageV(text, french, copy);
#pragma GCC diagnostic pop
    problem.french = text;
    va_end(copy);
    va_end(args);
    return problem;
}

void LogIfoProblem(const IfoImage& image, const IfoProblem& problem) {
    const char* name = image.name().c_str();
    LogOne(ErrorSink, kEnglish, "%s is damaged: %s\n", name, problem.english.c_str());
    LogOne(ErrorSink, kFrench, "%s est endommagé: %s\n", name, problem.french.c_str());
}

bool CheckIfoLength(const IfoImage& image, IfoProblem* problem) {
    if (image.length() >= kIfoHeaderSize && image.length() < kIfoMaxLength) return true;
    *problem =
        FormatIfoProblem("it holds %zu bytes, too few or too many for an IFO",
                         "il contient %zu octets, trop peu ou trop pour un IFO", image.length());
    return false;
}

bool LocateTitleTable(const IfoImage& image, std::size_t* table, int* count, IfoProblem* problem) {
    std::uint32_t sector = image.Be32(kVmgTtSrpt);
    if (sector == 0 || !image.HoldsSector(sector, kTtSrptHeader, table)) {
        *problem =
            FormatIfoProblem("its title table at sector %u lies outside the file",
                             "sa table des titres au secteur %u est hors du fichier", sector);
        return false;
    }
    *count = image.Be16(*table + kTtSrptCount);
    if (image.Holds(*table + kTtSrptHeader, kTtSrptEntrySize * static_cast<std::size_t>(*count)))
        return true;
    *problem = FormatIfoProblem(
        "its title table declares %d titles that do not fit in the file",
        "sa table des titres déclare %d titres qui ne tiennent pas dans le fichier", *count);
    return false;
}

bool PointersOutsideMap(const IfoImage& image, const std::size_t* fields, std::size_t count,
                        std::uint64_t first, std::uint64_t end, IfoProblem* problem) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t v = image.Be32(fields[i]);
        if (v < first || v >= end) continue;
        *problem = FormatIfoProblem(
            "its table pointer at 0x%zX (sector %u) lies inside the menu VOBU map",
            "son pointeur de table en 0x%zX (secteur %u) est dans la table des VOBU de menu",
            fields[i], v);
        return false;
    }
    return true;
}
