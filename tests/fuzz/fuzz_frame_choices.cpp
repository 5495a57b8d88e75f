// Fuzz target: the reader of IFrameData.txt, the frame choices the
// frame-selection dialog remembers for one DVD, on arbitrary file contents.
//
// Input: byte 0 the length of the DVD path (at most 63), byte 1 the table's
// capacity (0 to 255, or kMaxFrameChoices when 255), the path, then the file.
// Checks:
// - ParseFrameChoices answers a count from 0 to the capacity and never writes
//   past the table (which is exactly that large, so ASan sees any overrun);
// - the file reader reads the same records from the same bytes;
// - the records written back with FormatFrameChoices (and through the file
//   writer) read back the same, when the path can stand on a line of its own.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_common.h"
#include "preview/frame_choices.h"

namespace {

bool SameRecords(const FrameChoice* a, const FrameChoice* b, int count) {
    for (int i = 0; i < count; ++i)
        if (a[i].vobId != b[i].vobId || a[i].cellId != b[i].cellId ||
            a[i].vobIndex != b[i].vobIndex || a[i].position != b[i].position)
            return false;
    return true;
}

// The first line of the file is the path: one with a line feed, or ending in
// the CR of a CR LF, cannot be read back as written.
bool PathFitsOnALine(const std::string& path) {
    return path.find('\n') == std::string::npos && (path.empty() || path.back() != '\r');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string file = fuzz::ScratchPath("IFrameData.txt");
    if (size < 2) return 0;
    std::size_t pathLength = data[0] % 64u;
    int capacity = data[1] == 255 ? kMaxFrameChoices : data[1];
    if (size - 2 < pathLength) return 0;
    const std::string path(reinterpret_cast<const char*>(data + 2), pathLength);
    const std::string_view text(reinterpret_cast<const char*>(data + 2 + pathLength),
                                size - 2 - pathLength);
    fuzz::ScratchCleanup cleanup{file, file + ".new"};

    // Exactly `capacity` records: a write past the table is an overrun.
    std::unique_ptr<FrameChoice[]> table(new FrameChoice[static_cast<std::size_t>(capacity)]);
    int count = ParseFrameChoices(text, path, table.get(), capacity);
    if (count < 0 || count > capacity) fuzz::Fail("the count lies outside the table");

    if (!fuzz::WriteWhole(file, reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
        return 0;
    std::unique_ptr<FrameChoice[]> fromFile(new FrameChoice[static_cast<std::size_t>(capacity)]);
    int fileCount = ReadFrameChoicesFile(file, path, fromFile.get(), capacity);
    if (text.size() <= kMaxFrameChoiceBytes &&
        (fileCount != count || !SameRecords(table.get(), fromFile.get(), count)))
        fuzz::Fail("the file reader and the text reader disagree");

    if (!PathFitsOnALine(path)) return 0;
    const std::string written = FormatFrameChoices(path, table.get(), count);
    std::unique_ptr<FrameChoice[]> again(new FrameChoice[static_cast<std::size_t>(capacity)]);
    if (ParseFrameChoices(written, path, again.get(), capacity) != count ||
        !SameRecords(table.get(), again.get(), count))
        fuzz::Fail("the records written do not read back");
    if (!WriteFrameChoicesFile(file, path, table.get(), count)) return 0;
    if (ReadFrameChoicesFile(file, path, again.get(), capacity) != count ||
        !SameRecords(table.get(), again.get(), count))
        fuzz::Fail("the records written to the file do not read back");
    return 0;
}
