// Profile (INI) files, read and written one key at a time.
//
// File format, as read:
// - Lines end at LF; a CR just before the LF (or a CR that is the file's last byte) belongs to
//   the line end. A UTF-8 byte order mark at the start of the file is skipped.
// - A line whose first non-blank byte is '[' is a section header; the name runs to the first ']'
//   (or to the line end when there is none) and is trimmed of blanks.
// - A line whose first non-blank byte is ';' is a comment.
// - Any other line with a '=' is a key line: the key is the trimmed text before the first '=',
//   the value the trimmed text after it. Lines without '=' and lines before the first section
//   header are kept but never match.
// - Section and key names compare without regard to ASCII case.
// - When a section or a key occurs more than once, the first matching section header is the
//   section and, inside it, the first matching key line is the key; later copies are kept as they
//   are but never read or written.
// - A value ends at its first NUL byte. A value enclosed in a matching pair of double or single
//   quotes is returned without them.
// Blanks are space, tab, vertical tab, form feed and CR.
//
// Files are read whole; a file larger than kMaxProfileFileSize, a folder, a device or a pipe
// counts as unreadable (reads give the default, writes fail).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t kMaxProfileFileSize = std::size_t{64} * 1024 * 1024;

// The profile-integer rule: optional blanks, an optional '+' or '-', then the leading decimal
// digits; text without such digits gives 0. A value beyond the range of int is clamped to
// INT_MIN or INT_MAX.
int ProfileInteger(std::string_view text);

// The integer rule applied to the value of `key` in `section`; `defaultValue` when the file, the
// section or the key is missing (a key present with an empty value gives 0).
int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& path);

// The value of `key` in `section`, or `defaultValue` without its trailing blanks when the file,
// the section or the key is missing (a key present with an empty value gives "").
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& path);

// The same text copied into `buffer`, which holds `size` bytes: at most size - 1 bytes of it,
// always followed by a NUL, never anything past buffer[size - 1]. Returns the number of bytes
// copied before the NUL. With a null buffer or a size of 0 nothing is written and 0 is returned.
std::size_t GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, char* buffer, std::size_t size,
                                    const std::string& path);

// Sets `key` in `section` to `value`. Only the value of the first matching key line changes
// (its key spelling, blanks and line end stay); a missing key is added after the last non-blank
// line of the section; a missing section is added at the end of the file, after a blank line;
// a missing file is created, with its folder. New lines take the line end of the file's first
// line (LF for a new file). The new text goes to a temporary file in the same folder that is
// renamed over the old one, keeping its permissions (a new file is private to its owner, 0600);
// a symbolic link is written through to its target.
// Returns false, leaving the file as it was, when the names or the value cannot be stored
// (an empty name, a name with surrounding blanks, a CR, LF or NUL anywhere, a ']' in the section
// name, a '=' in the key or a key beginning with '[' or ';') or when the file cannot be read or
// written.
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path);
