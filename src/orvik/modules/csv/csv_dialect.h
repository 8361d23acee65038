// The csv dialect record every reader, writer and Dialect object is configured by, the three
// built-in dialects, and the building of a record from a base dialect and keyword values, with
// the validation messages of each parameter.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

enum class Quoting : uint8_t { Minimal = 0, All = 1, Nonnumeric = 2, None = 3, Strings = 4, Notnull = 5 };

// An absent optional character: never equal to a code point.
inline constexpr uint32_t kNoChar = 0xFFFFFFFFu;

// Byte classes of the scanners (bits of `CsvDialectRecord::byte_class`): the byte may begin a
// character that ends a plain run of an unquoted field in the reader (delimiter, escape character,
// CR, LF), of a quoted field in the reader (escape character, quote character unless quoting is
// off), or of a field's text in the writer (those, the quote character and the line terminator's
// characters). A non-ASCII special character flags its first UTF-8 byte; the scanner decodes the
// character there and confirms it.
inline constexpr uint8_t kCsvStopsUnquoted = 1;
inline constexpr uint8_t kCsvStopsQuoted = 2;
inline constexpr uint8_t kCsvWriterSpecial = 4;

struct CsvDialectRecord {
    uint32_t delimiter = ',';
    uint32_t quotechar = '"';
    uint32_t escapechar = kNoChar;
    bool doublequote = true;
    bool skipinitialspace = false;
    std::string lineterminator = "\r\n";
    Quoting quoting = Quoting::Minimal;
    bool strict = false;
    // Filled by `share_dialect_record` from the fields above.
    std::array<uint8_t, 256> byte_class{};
    // The line terminator's code points, ascending, without duplicates.
    std::vector<uint32_t> terminator_chars;
};

// The record behind a shared handle, with its byte classes and terminator set computed: the one
// way records reach readers, writers and Dialect objects.
std::shared_ptr<const CsvDialectRecord> share_dialect_record(CsvDialectRecord record);

// Whether `c` ends a plain run of an unquoted or a quoted field in the reader, or is special to
// the writer.
inline bool csv_stops_unquoted(const CsvDialectRecord& d, uint32_t c) {
    return c == d.delimiter || c == d.escapechar || c == '\r' || c == '\n';
}
inline bool csv_stops_quoted(const CsvDialectRecord& d, uint32_t c) {
    return c == d.escapechar || (d.quoting != Quoting::None && c == d.quotechar);
}
bool csv_writer_special(const CsvDialectRecord& d, uint32_t c);

// The eight format parameters in their order everywhere: keyword slots, lookups, conversions.
inline constexpr std::array<std::string_view, 8> kDialectParams = {
    "delimiter", "doublequote", "escapechar", "lineterminator", "quotechar", "quoting", "skipinitialspace", "strict"};

// "excel", "excel-tab" or "unix"; none for any other name.
std::optional<CsvDialectRecord> builtin_dialect(std::string_view name);

// The record from an optional base (`dialect` argument: a built-in dialect's name, a Dialect
// object, or any object whose attributes are read) and the eight keyword values in parameter
// order (absent: not given). Borrows every value.
std::expected<CsvDialectRecord, RunError> resolve_dialect(VM& vm, const std::optional<Value>& base,
                                                          const std::array<std::optional<Value>, 8>& keywords);

// The checks a record built from keyword values passes (quote character, distinct special
// characters, none of them a line terminator's): the first failure's error.
std::expected<void, RunError> check_dialect_record(const CsvDialectRecord& d);

// The Python value of a dialect attribute, none for a name that is not one.
std::optional<Value> dialect_attribute(VM& vm, const CsvDialectRecord& d, std::string_view name);

// A one-character str of a code point.
Value char_value(VM& vm, uint32_t c);

}  // namespace orvik
