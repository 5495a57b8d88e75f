// Fuzz target: the profile (settings file) reader and writer on arbitrary file
// contents.
//
// Input: five length bytes (section, key, value, other key, buffer size), the
// section name, key name, value and other key name of those lengths, then the
// file contents. The file is read with every reader, then the key is written
// and read back:
// - a write that succeeds gives back the value (when the value can be read
//   back as written: no surrounding blanks, no enclosing quotes);
// - the other key of the section keeps its value;
// - writing the same value again (one that reads back as written) leaves the file byte for byte as
// it is.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "platform/profile.h"

namespace {

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The value reads back exactly as written.
bool ReadsBackAsWritten(const std::string& v) {
    if (v.find('\0') != std::string::npos) return false;
    if (!v.empty() && (Blank(v.front()) || Blank(v.back()))) return false;
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return false;
    return true;
}

std::string ReadAll(const std::string& path) {
    std::string text;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return text;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    std::fclose(f);
    return text;
}

constexpr const char* kMissing = "\x01missing";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = fuzz::ScratchPath("settings.ini");
    if (size < 5) return 0;
    fuzz::ScratchCleanup cleanup{path};
    std::size_t lengths[4] = {data[0] % 16u, data[1] % 16u, data[2] % 32u, data[3] % 16u};
    std::size_t bufferSize = data[4] % 64u;
    std::size_t pos = 5;
    std::string parts[4];
    for (int i = 0; i < 4; ++i) {
        if (size - pos < lengths[i]) return 0;
        parts[i].assign(reinterpret_cast<const char*>(data + pos), lengths[i]);
        pos += lengths[i];
    }
    const std::string& section = parts[0];
    const std::string& key = parts[1];
    const std::string& value = parts[2];
    const std::string& other = parts[3];
    if (!fuzz::WriteWhole(path, data + pos, size - pos)) return 0;

    // Every reader on the file as it is.
    (void)GetPrivateProfileInt(section, key, -7, path);
    std::string before = GetPrivateProfileString(section, key, kMissing, path);
    std::vector<char> buffer(bufferSize);
    std::size_t copied = GetPrivateProfileString(
        section, key, kMissing, bufferSize ? buffer.data() : nullptr, bufferSize, path);
    if (bufferSize == 0) {
        if (copied != 0) fuzz::Fail("a null buffer was given characters");
    } else {
        if (copied >= bufferSize || buffer[copied] != '\0' || std::strlen(buffer.data()) != copied)
            fuzz::Fail("the buffer copy is not a C string of the answered length");
        if (std::memcmp(buffer.data(), before.data(), copied) != 0)
            fuzz::Fail("the buffer copy differs from the value");
    }
    std::string otherBefore = GetPrivateProfileString(section, other, kMissing, path);

    // The write and what it leaves.
    if (!WritePrivateProfileString(section, key, value, path)) return 0;
    std::string written = ReadAll(path);
    std::string after = GetPrivateProfileString(section, key, kMissing, path);
    if (ReadsBackAsWritten(value) && after != value)
        fuzz::Fail("the value written does not read back");
    if (!other.empty() && !SameNameIgnoringCase(other, key)) {
        std::string otherAfter = GetPrivateProfileString(section, other, kMissing, path);
        if (otherAfter != otherBefore) fuzz::Fail("writing one key changed another");
    }
    if (!ReadsBackAsWritten(value)) return 0;
    if (!WritePrivateProfileString(section, key, value, path))
        fuzz::Fail("the second identical write failed");
    if (ReadAll(path) != written) fuzz::Fail("an identical second write changed the file");
    return 0;
}
