// The value rules the record readers share, from the text and from values already read. Each
// refusal is a `Data` error of the reader ("invalid type: …, expected …" and the like).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "yarl_notebook/json.h"

namespace yarl::notebook::rules {

// "invalid type: " + what stands next in the text (read whole when it is a scalar) +
// ", expected " + `expected`; a fault of the text while reading it is returned instead.
JsonError mismatch_here(JsonReader& reader, std::string_view expected);
// The same for a value already read, placed where the reader stands.
JsonError mismatch(const JsonValue& value, std::string_view expected, const JsonReader& reader);

JsonResult<std::optional<std::string>> optional_string(JsonReader& reader);
JsonResult<std::string> required_string(JsonReader& reader);
JsonResult<int64_t> signed_integer(JsonReader& reader);
JsonResult<std::optional<int64_t>> optional_signed_integer(JsonReader& reader);
JsonResult<std::optional<JsonValue>> optional_value(JsonReader& reader);

JsonResult<int64_t> signed_integer(const JsonValue& value, const JsonReader& reader);

// "duplicate field `name`", "missing field `name`".
JsonError duplicate_field(std::string_view name, const JsonReader& reader);
JsonError missing_field(std::string_view name, const JsonReader& reader);
// "unknown field `x`, expected one of `a`, `b`, `c`" (or "expected `a`", "expected `a` or `b`");
// the same for "unknown variant".
JsonError unknown_name(std::string_view what, std::string_view name, std::initializer_list<std::string_view> expected,
                       const JsonReader& reader);

}  // namespace yarl::notebook::rules
