/*
 * Puts the sizes that a scan left in a CMenuProcessor into words for the user: one summary string,
 * which is returned, and one table, which goes line by line to InfoSink. The engine is only read
 * here, so the text reflects its last scan. MenuTableRowOf decides what kind of row an index gets,
 * and ReportMenuTable chooses the layout of the line from that answer.
 */
#include "scan_report.h"

#include <cstdarg>
#include <cstdio>

#include "log.h"
#include "menu_processor.h"

namespace {

// Sizes as the program writes them everywhere: megabytes of 512 sectors.
constexpr double kSectorsPerMegabyte = 512.0;

// `format` filled in, however long the result.
std::string FormatWhole(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatWhole(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf, which only measures, uses up args, so the second pass needs a list of
    // its own, copied beforehand.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        // One byte more than the text, for the terminating null that vsnprintf writes; the second
        // resize drops it again.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, copy);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(copy);
    return text;
}

// The menu VOB of `index` is there (in the DVD folder or its backup), whatever
// its size.
bool MenuVobPresent(const CMenuProcessor& engine, int index) {
    const std::string name = MenuVobFileName(index);
    return engine.Folder().Has(name) || engine.Folder().BackupHas(name);
}

}  // namespace

std::string MenuVobFileName(int index) {
    return DvdFileName(index, 0, DvdFileKind::kVob);
}

std::string ScanSummary(const CMenuProcessor& engine, int language) {
    const char* folder = engine.DvdPath().c_str();
    // LastVob is an index from 0, or -1 when no menu VOB was found: 3 gives 4, and -1 gives 0.
    const int count = engine.LastVob() + 1;
    const double megabytes = engine.Progress().sectorsToDo / kSectorsPerMegabyte;
    if (language == kFrench)
        return FormatWhole("Lecture de %s -- %d VTS trouvés - Total %.2fMB", folder, count,
                           megabytes);
    return FormatWhole("Scanned %s -- %d VTS found - Total %.2fMB", folder, count, megabytes);
}

MenuTableRow MenuTableRowOf(const CMenuProcessor& engine, int index) {
    const MenuVobInfo& info = engine.VobInfo(index);
    // origSectors is 0 both for a missing file and for one without a whole sector, so presence is
    // asked separately below.
    if (info.origSectors > 0) return MenuTableRow::kMenu;
    if (index > engine.LastVob()) return MenuTableRow::kNone;
    if (MenuVobPresent(engine, index)) return MenuTableRow::kEmptyFile;
    return info.titleSectors > 0 ? MenuTableRow::kNoMenu : MenuTableRow::kNone;
}

void ReportMenuTable(const CMenuProcessor& engine) {
    char english[kMessageBufferSize];
    char french[kMessageBufferSize];
    FormatMessage(english, "%-14s %10s %10s %12s\n", "Menu VOB", "Sectors", "MB", "Titles MB");
    FormatMessage(french, "%-14s %10s %10s %12s\n", "Menu VOB", "Secteurs", "MB", "Titres MB");
    InfoSink(english, kEnglish);
    InfoSink(french, kFrench);
    for (int i = 0; i < kMenuVobCount; ++i) {
        const MenuVobInfo& info = engine.VobInfo(i);
        const MenuTableRow row = MenuTableRowOf(engine, i);
        if (row == MenuTableRow::kNone) continue;
        if (row == MenuTableRow::kEmptyFile) {
            LogPair(InfoSink, "%-14s %10d %10.2f %12.2f (empty file: no menu)\n",
                    "%-14s %10d %10.2f %12.2f (fichier vide: pas de menu)\n",
                    MenuVobFileName(i).c_str(), 0, 0.0, info.titleSectors / kSectorsPerMegabyte);
        } else if (row == MenuTableRow::kMenu) {
            LogPair(InfoSink, "%-14s %10d %10.2f %12.2f\n", "%-14s %10d %10.2f %12.2f\n",
                    MenuVobFileName(i).c_str(), info.origSectors,
                    info.origSectors / kSectorsPerMegabyte,
                    info.titleSectors / kSectorsPerMegabyte);
        } else {
            // The empty string fills the place of the two sizes; its width is 21 or 19 because
            // "sans" is two letters longer than "no".
            LogPair(InfoSink, "VTS_%02d (no menu) %21s %12.2f\n",
                    "VTS_%02d (sans menu) %19s %12.2f\n", i, "",
                    info.titleSectors / kSectorsPerMegabyte);
        }
    }
}
