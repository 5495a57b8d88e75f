/*
 * Pins down the exact JSON text produced, from the escaping of a single string to nested
 * containers and 64-bit integers. The string tests pass raw bytes through AppendJsonString by way
 * of Quoted. The writer tests chain calls on a JsonWriter, then compare Text() and ask Complete()
 * whether the value is finished. Texts are compared byte for byte, so a change of spacing, key
 * order or letter case in an escape makes a test fail.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "json_writer.h"

namespace {

// The result includes the surrounding quotes that AppendJsonString adds, so empty text gives two
// quote characters and not an empty string.
std::string Quoted(const std::string& text) {
    std::string out;
    AppendJsonString(&out, text);
    return out;
}

}  // namespace

// What each kind of byte becomes inside a JSON string.
TEST(JsonString, EscapesWhatJsonForbidsAndKeepsTheRest) {
    const struct {
        const char* name;
        std::string in;
        std::string out;  // without the surrounding quotes
    } cases[] = {
        {"plain", "VTS_01_0.VOB", "VTS_01_0.VOB"},
        {"empty", "", ""},
        {"quote", "say \"hi\"", "say \\\"hi\\\""},
        {"backslash", "C:\\dvd\\", "C:\\\\dvd\\\\"},
        {"slash is left", "/mnt/dvd", "/mnt/dvd"},
        {"short escapes", "\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
        {"other control characters", std::string("\x01\x1f\x0b", 3), "\\u0001\\u001f\\u000b"},
        {"nul byte", std::string("a\0b", 3), "a\\u0000b"},
        {"delete is printable in JSON", "\x7f", "\x7f"},
        {"two-byte letter", "Réduits", "Réduits"},
        {"three-byte letter", "€", "€"},
        {"four-byte letter", "\xF0\x9F\x8E\xAC", "\xF0\x9F\x8E\xAC"},
        {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Quoted(c.in), "\"" + c.out + "\"") << c.name;
}

// A file name need not be UTF-8: each ill-formed part becomes one U+FFFD, the
// well-formed text around it is kept.
TEST(JsonString, ReplacesEachIllFormedUtf8PartByOneReplacementCharacter) {
    const std::string r = "\xEF\xBF\xBD";
    // A part is the longest run that could still begin a well-formed letter. E2 82 lacks just its
    // third byte, so it gives one replacement. In E0 80 AF the 80 may not follow E0, so E0 stands
    // alone and the two bytes after it are stray: three replacements. The same holds for A0 after
    // ED and 90 after F4.
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"latin-1 letter", "caf\xE9", "caf" + r},
        {"lone continuation byte", "a\x80z", "a" + r + "z"},
        {"two continuation bytes", "\x80\xBF", r + r},
        {"bytes that never lead", "\xC0\xC1\xF5\xFF", r + r + r + r},
        {"overlong slash", "\xC0\xAF", r + r},
        {"overlong three-byte form", "\xE0\x80\xAF", r + r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"cut at the end", "ab\xE2\x82", "ab" + r},
        {"cut before another letter", "\xE2\x82z\xC3\xA9", r + "z\xC3\xA9"},
        {"four-byte form cut after three", "\xF0\x9F\x8E!", r + "!"},
        {"lead then lead", "\xC3\xC3\xA9", r + "\xC3\xA9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Quoted(c.in), "\"" + c.out + "\"") << c.name;
}

TEST(JsonWriter, NestsObjectsAndArraysWithCommasOnlyBetweenItems) {
    JsonWriter w;
    w.BeginObject();
    w.Key("type").String("scan");
    w.Key("empty").BeginObject().EndObject();
    w.Key("none").BeginArray().EndArray();
    w.Key("menus").BeginArray();
    w.BeginObject().Key("index").Int(0).Key("selected").Bool(true).EndObject();
    w.BeginObject().Key("index").Int(3).Key("selected").Bool(false).EndObject();
    w.EndArray();
    // The outer array stays open at the end of this line: the last EndArray here closes the empty
    // inner one. The null that follows becomes the third item of "grid", and the EndArray after it
    // closes "grid".
    w.Key("grid").BeginArray().BeginArray().Int(1).Int(2).EndArray().BeginArray().EndArray();
    w.Null().EndArray();
    w.Key("last").Null();
    // The outermost object is still open here, so the text is not yet a whole JSON value.
    EXPECT_FALSE(w.Complete());
    w.EndObject();
    EXPECT_TRUE(w.Complete());
    EXPECT_EQ(w.Text(),
              "{\"type\":\"scan\",\"empty\":{},\"none\":[],\"menus\":[{\"index\":0,\"selected\":"
              "true},{\"index\":3,\"selected\":false}],\"grid\":[[1,2],[],null],\"last\":null}");
}

TEST(JsonWriter, AnyValueMayStandAloneAndKeysAreEscapedLikeStrings) {
    // The lambdas capture nothing, so they convert to plain function pointers.
    const struct {
        void (*write)(JsonWriter&);
        const char* text;
    } cases[] = {
        {[](JsonWriter& w) { w.Int(-7); }, "-7"},
        {[](JsonWriter& w) { w.Bool(false); }, "false"},
        {[](JsonWriter& w) { w.Null(); }, "null"},
        {[](JsonWriter& w) { w.String("a\"b"); }, "\"a\\\"b\""},
        {[](JsonWriter& w) { w.BeginObject().Key("a\nb").Int(1).EndObject(); }, "{\"a\\nb\":1}"},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh writer, as a JSON text holds a single value at its top level.
        JsonWriter w;
        c.write(w);
        EXPECT_EQ(w.Text(), c.text);
        EXPECT_TRUE(w.Complete()) << c.text;
    }
    JsonWriter open;
    open.BeginObject().Key("a");
    EXPECT_FALSE(open.Complete()) << "a key waits for its value";
}

// Sector and byte counts of a large DVD pass 32 bits; every digit is kept.
TEST(JsonWriter, WritesWhole64BitIntegers) {
    // The braces make the products 64 bits wide before they are computed: 2147483647 sectors of
    // 2048 bytes are 4398046509056 bytes. The lowest value is a case of its own because its
    // magnitude is one more than the highest, so negating it first would overflow.
    const struct {
        std::int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {2048, "2048"},
        {-1, "-1"},
        {std::int64_t{1} << 32, "4294967296"},
        {std::int64_t{0x7FFFFFFF} * 2048, "4398046509056"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        JsonWriter w;
        w.BeginArray().Int(c.value).EndArray();
        EXPECT_EQ(w.Text(), std::string("[") + c.text + "]");
    }
}
