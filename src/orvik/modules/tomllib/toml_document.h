// The TOML reader's own document model and its entry point. `parse_toml` reads a whole TOML 1.0
// document into a `TomlTable` without touching the interpreter's heap; `toml_to_python`
// (tomllib_module.cpp) turns that tree into dicts, lists and scalars.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "orvik/errors/run_error.h"
#include "orvik_types/big_int.h"

namespace orvik {

class ResourceTracker;

struct TomlDate {
    int32_t year = 1;
    uint8_t month = 1, day = 1;
};

struct TomlTime {
    uint8_t hour = 0, minute = 0, second = 0;
    uint32_t microsecond = 0;
};

struct TomlDateTime {
    TomlDate date;
    TomlTime time;
    std::optional<int32_t> offset_seconds;  // none: a local date-time
};

struct TomlValue;

// A table: its entries in the order their keys were first made, with a hashed index beside.
class TomlTable {
  public:
    TomlValue* find(std::string_view key);
    // Adds an entry under a key the table does not hold yet.
    TomlValue& insert(std::string key, TomlValue value);
    size_t size() const { return entries_.size(); }
    std::vector<std::pair<std::string, TomlValue>>& entries() { return entries_; }
    const std::vector<std::pair<std::string, TomlValue>>& entries() const { return entries_; }

  private:
    std::vector<std::pair<std::string, TomlValue>> entries_;
    std::unordered_map<std::string, size_t> index_;
};

using TomlArray = std::vector<TomlValue>;

struct TomlValue {
    std::variant<std::string, int64_t, types::BigInt, double, bool, TomlDate, TomlTime, TomlDateTime,
                 std::unique_ptr<TomlArray>, std::unique_ptr<TomlTable>>
        v;

    bool is_table() const { return std::holds_alternative<std::unique_ptr<TomlTable>>(v); }
    bool is_array() const { return std::holds_alternative<std::unique_ptr<TomlArray>>(v); }
    TomlTable& table() { return *std::get<std::unique_ptr<TomlTable>>(v); }
    TomlArray& array() { return *std::get<std::unique_ptr<TomlArray>>(v); }
    static TomlValue new_table() { return TomlValue{std::make_unique<TomlTable>()}; }
    static TomlValue new_array() { return TomlValue{std::make_unique<TomlArray>()}; }
};

// The document's root table, or the failure: TOMLDecodeError with "(at line L, column C)" or
// "(at end of document)", RecursionError for the nesting and key-part limits, the integer-digit
// ValueError, or the run's memory and time limit errors (checked on `tracker`).
std::expected<TomlTable, RunError> parse_toml(std::string_view text, ResourceTracker& tracker);

}  // namespace orvik
