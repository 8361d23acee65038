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

#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

enum class Quoting : uint8_t { Minimal = 0, All = 1, Nonnumeric = 2, None = 3, Strings = 4, Notnull = 5 };

// An absent optional character: never equal to a code point.
inline constexpr uint32_t kNoChar = 0xFFFFFFFFu;

struct CsvDialectRecord {
    uint32_t delimiter = ',';
    uint32_t quotechar = '"';
    uint32_t escapechar = kNoChar;
    bool doublequote = true;
    bool skipinitialspace = false;
    std::string lineterminator = "\r\n";
    Quoting quoting = Quoting::Minimal;
    bool strict = false;
};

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

// The Python value of a dialect attribute, none for a name that is not one.
std::optional<Value> dialect_attribute(VM& vm, const CsvDialectRecord& d, std::string_view name);

// A one-character str of a code point.
Value char_value(VM& vm, uint32_t c);

}  // namespace orvik
