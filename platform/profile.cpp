#include "platform/profile.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// [begin, end) trimmed of blanks on both sides, within `text`.
void Trim(std::string_view text, std::size_t& begin, std::size_t& end) {
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
}

std::string_view TrimView(std::string_view text) {
    std::size_t b = 0, e = text.size();
    Trim(text, b, e);
    return text.substr(b, e - b);
}

// One line of the file: its text is [begin, end), its line end [end, next).
struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
};

enum class LineKind { kOther, kBlank, kSection, kKey };

struct Parsed {
    LineKind kind = LineKind::kOther;
    std::string_view name;       // section or key name, trimmed
    std::size_t valueBegin = 0;  // key lines: the trimmed value, as offsets into the file
    std::size_t valueEnd = 0;
    std::size_t afterEquals = 0;  // key lines: the offset just past the '='
};

// Walks the lines of a file held in memory.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {
        // A UTF-8 byte order mark is not part of the first line's text.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    }

    bool Next(Line& line) {
        if (pos_ >= text_.size()) return false;
        line.begin = pos_;
        std::size_t lf = text_.find('\n', pos_);
        if (lf == std::string_view::npos) {
            line.end = text_.size();
            line.next = text_.size();
            if (line.end > line.begin && text_[line.end - 1] == '\r') --line.end;
        } else {
            line.end = lf;
            line.next = lf + 1;
            if (line.end > line.begin && text_[line.end - 1] == '\r') --line.end;
        }
        pos_ = line.next;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

Parsed ParseLine(std::string_view text, const Line& line) {
    Parsed p;
    std::size_t b = line.begin, e = line.end;
    Trim(text, b, e);
    if (b == e) {
        p.kind = LineKind::kBlank;
        return p;
    }
    if (text[b] == ';') return p;
    if (text[b] == '[') {
        std::size_t nb = b + 1;
        std::size_t ne = text.substr(0, e).find(']', nb);
        if (ne == std::string_view::npos) ne = e;
        Trim(text, nb, ne);
        p.kind = LineKind::kSection;
        p.name = text.substr(nb, ne - nb);
        return p;
    }
    std::size_t eq = text.substr(0, e).find('=', b);
    if (eq == std::string_view::npos) return p;
    std::size_t kb = b, ke = eq;
    Trim(text, kb, ke);
    if (kb == ke) return p;
    p.kind = LineKind::kKey;
    p.name = text.substr(kb, ke - kb);
    p.afterEquals = eq + 1;
    p.valueBegin = eq + 1;
    p.valueEnd = e;
    Trim(text, p.valueBegin, p.valueEnd);
    return p;
}

// Where a section and a key sit in a file.
struct Location {
    std::optional<Line> sectionHeader;
    Line lastContent;  // the last non-blank line of the section (the header at least)
    std::optional<Line> keyLine;
    Parsed key;
};

Location Locate(std::string_view text, std::string_view section, std::string_view key) {
    Location loc;
    LineReader reader(text);
    Line line;
    bool inSection = false;
    while (reader.Next(line)) {
        Parsed p = ParseLine(text, line);
        if (p.kind == LineKind::kSection) {
            if (inSection) break;  // the end of the first matching section
            if (SameName(p.name, section)) {
                inSection = true;
                loc.sectionHeader = line;
                loc.lastContent = line;
            }
            continue;
        }
        if (!inSection) continue;
        if (p.kind != LineKind::kBlank) loc.lastContent = line;
        if (p.kind == LineKind::kKey && SameName(p.name, key)) {
            loc.keyLine = line;
            loc.key = p;
            break;
        }
    }
    return loc;
}

// The stored value as read: cut at its first NUL, without a matching pair of quotes.
std::string_view ValueText(std::string_view raw) {
    std::size_t nul = raw.find('\0');
    if (nul != std::string_view::npos) raw = TrimView(raw.substr(0, nul));
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
        raw = raw.substr(1, raw.size() - 2);
    return raw;
}

enum class ReadResult { kOk, kMissing, kFailed };

// Reads a regular file of at most kMaxProfileFileSize bytes whole. `mode` receives its
// permission bits.
ReadResult ReadProfileFile(const std::string& path, std::string& out, unsigned* mode = nullptr) {
    FileResult read = ReadWholeFile(path, kMaxProfileFileSize, &out, mode);
    if (read.ok()) return ReadResult::kOk;
    out.clear();
    return read.missing() ? ReadResult::kMissing : ReadResult::kFailed;
}

// The value of the key, or nothing when the file, section or key is missing.
std::optional<std::string> FindValue(const std::string& section, const std::string& key,
                                     const std::string& path) {
    std::string text;
    if (ReadProfileFile(path, text) != ReadResult::kOk) return std::nullopt;
    Location loc = Locate(text, section, key);
    if (!loc.keyLine) return std::nullopt;
    std::string_view raw =
        std::string_view(text).substr(loc.key.valueBegin, loc.key.valueEnd - loc.key.valueBegin);
    return std::string(ValueText(raw));
}

std::string DefaultText(const std::string& defaultValue) {
    std::size_t end = defaultValue.size();
    while (end > 0 && IsBlank(defaultValue[end - 1]))
        --end;
    return defaultValue.substr(0, end);
}

bool HasLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool StorableName(std::string_view name) {
    return !name.empty() && TrimView(name).size() == name.size() && !HasLineBreakOrNul(name);
}

std::string LineEndOf(std::string_view text) {
    std::size_t lf = text.find('\n');
    if (lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r') return "\r\n";
    return "\n";
}

bool EndsWithLineEnd(std::string_view text) {
    return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

bool LastLineIsBlank(std::string_view text) {
    LineReader reader(text);
    Line line, last;
    bool any = false;
    while (reader.Next(line)) {
        last = line;
        any = true;
    }
    if (!any) return true;
    std::size_t b = last.begin, e = last.end;
    Trim(text, b, e);
    return b == e;
}

// The file a write must replace: the final target of a symbolic link, else the path itself.
std::string WriteTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string out(real);
            std::free(real);
            return out;
        }
    }
    return path;
}

}  // namespace

int ProfileInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulated as a negative number so that INT_MIN itself fits.
    long long value = 0;
    constexpr long long kLimit = static_cast<long long>(INT_MAX) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit) value = kLimit;  // clamped; further digits cannot bring it back
    }
    if (negative) return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& path) {
    std::optional<std::string> value = FindValue(section, key, path);
    return value ? ProfileInteger(*value) : defaultValue;
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& path) {
    std::optional<std::string> value = FindValue(section, key, path);
    if (value) return *value;
    return DefaultText(defaultValue);
}

std::size_t GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, char* buffer, std::size_t size,
                                    const std::string& path) {
    if (buffer == nullptr || size == 0) return 0;
    std::string text = GetPrivateProfileString(section, key, defaultValue, path);
    // A default may hold a NUL; the copy is a C string either way.
    std::size_t n = std::min(text.size(), std::strlen(text.c_str()));
    if (n > size - 1) n = size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path) {
    if (!StorableName(section) || section.find(']') != std::string::npos) return false;
    if (!StorableName(key) || key.find('=') != std::string::npos || key.front() == '[' ||
        key.front() == ';')
        return false;
    if (HasLineBreakOrNul(value)) return false;
    if (path.empty() || path.find('\0') != std::string::npos) return false;

    try {
        std::string target = WriteTarget(path);
        std::string text;
        unsigned mode = 0;
        std::optional<unsigned> keepMode;
        switch (ReadProfileFile(target, text, &mode)) {
            case ReadResult::kOk:
                keepMode = mode;
                break;
            case ReadResult::kMissing: {
                std::filesystem::path folder = std::filesystem::path(target).parent_path();
                std::error_code ec;
                if (!folder.empty()) std::filesystem::create_directories(folder, ec);
                if (ec) return false;
                break;
            }
            case ReadResult::kFailed:
                return false;
        }

        const std::string eol = LineEndOf(text);
        std::string out;
        Location loc = Locate(text, section, key);
        if (loc.keyLine) {
            // Only the value changes; an empty value is filled in just after the '='.
            std::size_t b = loc.key.valueBegin, e = loc.key.valueEnd;
            if (b == e) b = e = loc.key.afterEquals;
            out.reserve(text.size() + value.size());
            out.append(text, 0, b).append(value).append(text, e, std::string::npos);
        } else if (loc.sectionHeader) {
            const Line& after = loc.lastContent;
            std::string added;
            // That line was the last, with no line end, or with a lone CR, which
            // is a line end only as the file's last byte: it needs a whole one.
            bool loneCrAtEnd =
                after.next == text.size() && after.next > after.end && text[after.next - 1] == '\r';
            if (after.next == after.end || loneCrAtEnd) added = eol;
            added += key + "=" + value + eol;
            out.reserve(text.size() + added.size());
            out.append(text, 0, after.next)
                .append(added)
                .append(text, after.next, std::string::npos);
        } else {
            out = text;
            if (!out.empty() && !EndsWithLineEnd(out)) out += eol;
            if (!LastLineIsBlank(text)) out += eol;
            out += "[" + section + "]" + eol + key + "=" + value + eol;
        }
        if (keepMode && out == text) return true;
        // A new file is private to its owner.
        return ReplaceFile(target, std::string_view(out), {std::string(), keepMode.value_or(0600u)})
            .ok();
    } catch (const std::exception&) {
        return false;
    }
}
