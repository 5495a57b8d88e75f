/*
 * Builds compact JSON text in one growing string. Values and keys first go through Separate, which
 * writes a comma when the innermost open container already holds an item and none straight after a
 * key. That state is one flag per open container in open_, plus afterKey_, which ties a key to its
 * value. Strings go byte by byte through AppendJsonString, which escapes ASCII bytes or checks a
 * multi-byte sequence against the ranges its lead byte allows. Nesting is not checked, so callers
 * must pair Begin with End and give each key one value.
 */
#include "json_writer.h"

#include <charconv>
#include <cstddef>

namespace {

// U+FFFD in UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr unsigned char kFirstPrintable = 0x20;

// The bytes that may follow a lead byte in a well-formed UTF-8 sequence: the
// first continuation byte's range depends on the lead (no overlong forms, no
// surrogates, nothing past U+10FFFF), the others are 80..BF.
constexpr unsigned char kContinuationLow = 0x80;
constexpr unsigned char kContinuationHigh = 0xBF;

struct LeadByte {
    std::size_t length = 0;  // 0: no sequence starts with this byte
    unsigned char secondLow = kContinuationLow;
    unsigned char secondHigh = kContinuationHigh;
};

LeadByte Lead(unsigned char byte) {
    // C0 and C1 could only start overlong forms of ASCII, so they fall through to length 0, as do
    // 80..BF and F5..FF.
    if (byte >= 0xC2 && byte <= 0xDF) return {2};
    if (byte == 0xE0) return {3, 0xA0, kContinuationHigh};
    if (byte == 0xED) return {3, kContinuationLow, 0x9F};
    // E0 and ED must be tested before this wider range, or they would lose their narrower second
    // byte: ED A0 80, a surrogate, is refused because A0 is above 9F.
    if (byte >= 0xE1 && byte <= 0xEF) return {3};
    if (byte == 0xF0) return {4, 0x90, kContinuationHigh};
    if (byte >= 0xF1 && byte <= 0xF3) return {4};
    if (byte == 0xF4) return {4, kContinuationLow, 0x8F};
    return {};
}

// The length of the sequence that starts at `at` (a byte of 0x80 or more) and
// whether it is well formed; an ill-formed one spans its maximal subpart: the
// lead and the continuation bytes that still fit it, at least one byte.
std::size_t MultiByteLength(std::string_view text, std::size_t at, bool* wellFormed) {
    const LeadByte lead = Lead(static_cast<unsigned char>(text[at]));
    *wellFormed = false;
    if (lead.length == 0) return 1;
    for (std::size_t k = 1; k < lead.length; ++k) {
        if (at + k >= text.size()) return k;
        const unsigned char byte = static_cast<unsigned char>(text[at + k]);
        const unsigned char low = k == 1 ? lead.secondLow : kContinuationLow;
        const unsigned char high = k == 1 ? lead.secondHigh : kContinuationHigh;
        // For E2 82 41, 82 fits and 41 does not, so 2 is returned: the caller writes one U+FFFD
        // and resumes at 41, the letter A.
        if (byte < low || byte > high) return k;
    }
    *wellFormed = true;
    return lead.length;
}

void AppendEscape(std::string* out, unsigned char byte) {
    switch (byte) {
        case '"':
            *out += "\\\"";
            return;
        case '\\':
            *out += "\\\\";
            return;
        case '\b':
            *out += "\\b";
            return;
        case '\f':
            *out += "\\f";
            return;
        case '\n':
            *out += "\\n";
            return;
        case '\r':
            *out += "\\r";
            return;
        case '\t':
            *out += "\\t";
            return;
        default:
            *out += "\\u00";
            *out += kHexDigits[byte >> 4];
            *out += kHexDigits[byte & 0x0F];
    }
}

}  // namespace

void AppendJsonString(std::string* out, std::string_view text) {
    *out += '"';
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte < kContinuationLow) {
            if (byte < kFirstPrintable || byte == '"' || byte == '\\')
                AppendEscape(out, byte);
            else
                *out += static_cast<char>(byte);
            ++at;
            continue;
        }
        bool wellFormed = false;
        const std::size_t length = MultiByteLength(text, at, &wellFormed);
        if (wellFormed)
            out->append(text.substr(at, length));
        else
            out->append(kReplacement);
        // The length is at least 1 even for an ill-formed byte, so the loop moves on.
        at += length;
    }
    *out += '"';
}

void JsonWriter::Separate() {
    // The comma, if due, was written before the key.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (open_.empty()) return;
    if (open_.back()) text_ += ',';
    open_.back() = true;
}

JsonWriter& JsonWriter::Open(char bracket) {
    // Has to run before the push: the new container counts as an item of the outer one, and its
    // own flag must still be false for its first item.
    Separate();
    text_ += bracket;
    open_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::Close(char bracket) {
    if (!open_.empty()) open_.pop_back();
    text_ += bracket;
    return *this;
}

JsonWriter& JsonWriter::BeginObject() {
    return Open('{');
}

JsonWriter& JsonWriter::EndObject() {
    return Close('}');
}

JsonWriter& JsonWriter::BeginArray() {
    return Open('[');
}

JsonWriter& JsonWriter::EndArray() {
    return Close(']');
}

JsonWriter& JsonWriter::Key(std::string_view name) {
    Separate();
    AppendJsonString(&text_, name);
    text_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
    Separate();
    AppendJsonString(&text_, text);
    return *this;
}

JsonWriter& JsonWriter::Int(std::int64_t value) {
    Separate();
    // The longest value, -9223372036854775808, takes 20 characters; to_chars adds no terminator,
    // hence the append by range.
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    if (error == std::errc()) text_.append(digits, end);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    Separate();
    text_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    Separate();
    text_ += "null";
    return *this;
}
