// The JSON decoder behind json.loads and json.load: one document, given as a str or bytes value,
// read by our own reader straight into Python values.
//
// Arrays and objects nest at most 200 deep ("recursion limit exceeded"), each level also counted
// on the machine's frame-depth counter against the recursion limit and refused before the native
// stack runs short (RecursionError). Long arrays and objects check the memory and time limits
// every 64 items. Equal strings of 16 to 64 bytes within one large document share one object
// through a small cache that grows on demand, each growth checked against the memory limit.
// Malformed input is reported as json.JSONDecodeError with CPython's message texts and its
// character position, line and column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// The `parse_float` and `parse_int` hooks (borrowed); None when absent.
struct JsonDecodeHooks {
    Value parse_float = Value::none();
    Value parse_int = Value::none();
};

// What the reader can find wrong, each reported at a byte index of the document.
enum class JsonReaderErrorKind : uint8_t {
    ArrayNotClosed,
    ObjectNotClosed,
    ArraySeparatorExpected,
    ObjectSeparatorExpected,
    StringNotClosed,
    ValueMissingAtEnd,
    ValueExpected,
    ColonExpected,
    BadEscape,
    KeyNotString,
    CommaBeforeClose,
    DataAfterValue,
    LiteralMismatch,
    BadCodePoint,
    ControlCharacter,
    LoneSurrogate,
    NestingTooDeep,
};

struct JsonReaderError {
    JsonReaderErrorKind kind;
    size_t at;
};

// The decoded value of `input` (borrowed): a str or bytes. TypeError for any other value;
// bytes that are not UTF-8 give the codec's UnicodeDecodeError.
std::expected<Value, RunError> json_loads(VM& vm, Value input, const JsonDecodeHooks& hooks);

// The JSONDecodeError of a reader error in `doc`: its message, and the position as characters
// before it, with its line and column.
RunError json_decode_error(const JsonReaderError& error, std::string_view doc);

}  // namespace orvik
