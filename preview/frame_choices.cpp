/*
 * Stores a list of frame choices as text and reads it back: the first line is the DVD path, then
 * come four integers per choice. The path acts as a key, so choices saved for another disc path
 * yield none. The file functions only add reading and replacing around the parser and formatter,
 * which work on text in memory.
 */
#include "frame_choices.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/file_io.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One decimal integer at text[*pos] after optional blanks, as scanf's %d
// reads it, but refusing a value outside the 32-bit range.
bool ReadInt(std::string_view text, std::size_t* pos, std::int32_t* value) {
    // Works on a copy of the position; *pos and *value change only on success.
    std::size_t p = *pos;
    while (p < text.size() && IsBlank(text[p]))
        ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '-' || text[p] == '+')) negative = text[p++] == '-';
    std::size_t digits = p;
    std::int64_t v = 0;
    // The limit is 2147483648, one above the largest 32-bit value, so that -2147483648 can be
    // read. The sign is applied after the digits, and the later check refuses a positive
    // 2147483648.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
        v = v * 10 + (text[p] - '0');
        // Checked after each digit, so v is at most 2147483648 before the next multiplication and
        // cannot overflow 64 bits.
        if (v > kLimit) return false;
        ++p;
    }
    // A sign or blanks without a digit are no number.
    if (p == digits) return false;
    if (negative) v = -v;
    if (v > std::numeric_limits<std::int32_t>::max()) return false;
    *value = static_cast<std::int32_t>(v);
    *pos = p;
    return true;
}

}  // namespace

int ParseFrameChoices(std::string_view text, const std::string& dvdPath, FrameChoice* out,
                      int capacity) {
    std::size_t end = text.find('\n');
    std::string_view first = text.substr(0, end);
    // Accepts a first line that ends in CR LF.
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    if (first != dvdPath) return 0;
    if (end == std::string_view::npos) return 0;
    std::size_t pos = end + 1;
    int count = 0;
    while (count < capacity) {
        FrameChoice c;
        // Line breaks count as blanks, so a choice may span lines. Reading stops at the first bad
        // or missing number, and an incomplete choice is dropped while the earlier ones stay.
        if (!ReadInt(text, &pos, &c.vobId) || !ReadInt(text, &pos, &c.cellId) ||
            !ReadInt(text, &pos, &c.vobIndex) || !ReadInt(text, &pos, &c.position))
            break;
        out[count++] = c;
    }
    return count;
}

std::string FormatFrameChoices(const std::string& dvdPath, const FrameChoice* choices, int count) {
    std::string text = dvdPath + "\n";
    // The longest line fits: four numbers of up to 11 characters, three spaces, a line feed and
    // the NUL make 49 bytes.
    char line[64];
    for (int i = 0; i < count; ++i) {
        const FrameChoice& c = choices[i];
        std::snprintf(line, sizeof line, "%d %d %d %d\n", static_cast<int>(c.vobId),
                      static_cast<int>(c.cellId), static_cast<int>(c.vobIndex),
                      static_cast<int>(c.position));
        text += line;
    }
    return text;
}

int ReadFrameChoicesFile(const std::string& path, const std::string& dvdPath, FrameChoice* out,
                         int capacity) {
    std::string text;
    // Of a longer file, its first kMaxFrameChoiceBytes are looked at.
    FileResult read = ReadWholeFile(path, kMaxFrameChoiceBytes, &text);
    // -1 tells a failed read from 0, which means a file without choices for this path.
    if (!read.ok() && !read.tooLarge()) return -1;
    return ParseFrameChoices(text, dvdPath, out, capacity);
}

bool WriteFrameChoicesFile(const std::string& path, const std::string& dvdPath,
                           const FrameChoice* choices, int count) {
    const std::string text = FormatFrameChoices(dvdPath, choices, count);
    return ReplaceFile(path, std::string_view(text)).ok();
}
