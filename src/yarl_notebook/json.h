// The JSON reader of notebook files: a generic JSON value, the reader's errors with their class
// and position, and a streaming reader over a text that the notebook records are read with
// (a record reads its members as they come, so that a fault is reported where reading stood).
//
// The reader accepts JSON as RFC 8259 writes it: whitespace is space, tab, line feed and carriage
// return; arrays and objects nest at most 127 levels deep (the root counting as the first); a
// number without fraction or exponent is an integer when it fits 64 bits (unsigned, or signed
// when negative; "-0" is the floating-point negative zero), every other number a double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace yarl::notebook {

struct JsonNumber {
    enum class Kind : uint8_t { PosInt, NegInt, Float };
    Kind kind = Kind::PosInt;
    uint64_t pos = 0;  // PosInt
    int64_t neg = 0;   // NegInt (always below 0)
    double value = 0;  // Float
    // Same kind and value: 1 and 1.0 differ.
    bool operator==(const JsonNumber& other) const;
};

// A JSON value. An object keeps its members in document order, each key once (a repeated key
// replaces the earlier value in its place); objects compare as maps, whatever their order.
struct JsonValue {
    enum class Kind : uint8_t { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    JsonNumber number;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    static JsonValue null() { return {}; }
    static JsonValue string(std::string s);
    static JsonValue integer(int64_t n);
    static JsonValue array(std::vector<JsonValue> items);
    static JsonValue object();
    // Adds a member, or replaces the value of the member with the same key.
    void set_member(std::string key, JsonValue value);
    const JsonValue* member(std::string_view key) const;

    bool is_null() const { return kind == Kind::Null; }
    bool operator==(const JsonValue& other) const;
    // The heap bytes of the value's strings and lists.
    size_t heap_size() const;
};

// The value with every object's repeated keys merged (the later value in the earlier place).
JsonValue merge_duplicates(JsonValue value);

// How a value is described in a mismatch: "null", "boolean `true`", "integer `5`",
// "floating point `4.0`", "string \"x\"", "sequence", "map".
std::string describe_value(const JsonValue& value);
// A double as the descriptions write it: the shortest form that reads back, in plain decimal
// notation, with ".0" added to a whole number.
std::string float_text(double value);
// A text between quotation marks with its special characters escaped ("\"", "\\", "\n",
// "\u{1b}").
std::string quoted(std::string_view text);

struct JsonError {
    // Syntax and Eof: the text is not well-formed JSON; Data: well-formed JSON that does not fit
    // the records read; Io: the input could not be obtained.
    enum class Class : uint8_t { Io, Syntax, Eof, Data };
    Class error_class = Class::Syntax;
    std::string description;
    size_t line = 0;    // from 1; 0: the position is not known
    size_t column = 0;  // the bytes taken from that line

    // The description, then " at line L column C" when the line is known.
    std::string display() const;
    // Error("description", line: L, column: C)
    std::string debug() const;
    bool operator==(const JsonError&) const = default;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;

// The streaming reader. Every operation that fails leaves the reader where the fault was found;
// the caller gives up on the whole text.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    // The next byte after whitespace (consumed), or -1 at the end of the text.
    int peek();
    size_t offset() const { return at_; }

    // A whole value of any kind (nested values count against the depth limit). With
    // `keep_duplicates` an object keeps every member as written, repeated keys included (a value
    // held for a record to read later); `merge_duplicates` makes such a value an ordinary one.
    JsonResult<JsonValue> read_value(bool keep_duplicates = false);
    // The string that starts at the next byte (a quotation mark).
    JsonResult<std::string> read_string();

    // Objects: `begin_object` consumes "{" (counting one level); `next_key` gives the next key
    // and consumes the colon behind it, or false at the closing brace (consumed, the level given
    // back).
    JsonResult<void> begin_object();
    JsonResult<bool> next_key(std::string& key);
    // Arrays alike: `next_element` is true when a value follows (not consumed), false at the
    // closing bracket (consumed).
    JsonResult<void> begin_array();
    JsonResult<bool> next_element();
    // Behind the root value: nothing but whitespace ("trailing characters").
    JsonResult<void> finish();

    // Errors positioned where reading stands: a mismatch of the records (`Data`), a fault of the
    // text at the byte just looked at (`Syntax`, counting that byte), the end of the text.
    JsonError data_error(std::string description) const;
    JsonError syntax_error_here(std::string description) const;
    JsonError eof_error(std::string description) const;

private:
    JsonResult<void> enter();
    void leave();
    JsonResult<JsonNumber> read_number();
    JsonResult<void> expect_ident(std::string_view rest);
    JsonResult<uint32_t> read_hex4();
    JsonError error_at(JsonError::Class error_class, std::string description, size_t position) const;

    std::string_view text_;
    size_t at_ = 0;
    uint32_t remaining_depth_ = 128;
    std::vector<bool> first_;  // per open array or object: no member read yet
};

}  // namespace yarl::notebook
