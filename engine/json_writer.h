// A JSON text written value by value, for the programs' machine-readable
// output: objects, arrays, strings, 64-bit integers, booleans and null. The
// text is compact (no spaces, no line feeds), so one value is one line.
//
// Strings are taken as UTF-8 bytes. File names come from the disc or the
// folder as bytes that need not be UTF-8: each ill-formed part of a string is
// replaced by U+FFFD (the replacement character), one per maximal ill-formed
// subsequence as Unicode recommends, so the text is always valid JSON in
// UTF-8. JSON has no way to carry the original bytes; a name so replaced is
// for showing, not for opening.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The name of the next member of the object in hand; its value follows.
    JsonWriter& Key(std::string_view name);
    JsonWriter& String(std::string_view text);
    JsonWriter& Int(std::int64_t value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();

    // The text so far.
    const std::string& Text() const { return text_; }
    // One whole value has been written: every object and array is closed.
    bool Complete() const { return !text_.empty() && open_.empty() && !afterKey_; }

private:
    // The separator before a value or a key, where one is due.
    void Separate();
    JsonWriter& Open(char bracket);
    JsonWriter& Close(char bracket);

    std::string text_;
    // One entry per object or array not yet closed: whether it holds an item.
    std::vector<bool> open_;
    bool afterKey_ = false;
};

// Appends `text` to `out` as a JSON string, quotes included: quote, backslash
// and control characters escaped, ill-formed UTF-8 replaced (see above).
void AppendJsonString(std::string* out, std::string_view text);
