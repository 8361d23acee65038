// Formatting a value under a format spec: f-string fields, format() and str.format fields.
//
// `apply_format_spec` checks the spec against the value's type in CPython's order (the first
// failing check gives the error) and hands the value to the formatter of its kind: ints, floats
// and complex numbers to the number formatters, strs to `format_str_spec`, anything else as the
// text of its str(). No user `__format__` is ever called.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvik/errors/run_error.h"
#include "orvik/fstring/format_spec.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// The conversion of a replacement field: none, !s, !r, !a (the operand bits of FormatValue).
enum class ConversionKind : uint8_t { None = 0, Str = 1, Repr = 2, Ascii = 3 };

// The text of a conversion: str(), repr(), or repr() with every character outside ASCII escaped
// (\xhh, \uhhhh, \Uhhhhhhhh).
std::expected<std::string, RunError> apply_conversion(VM& vm, const Value& value, ConversionKind conversion);

// The text of `value` (borrowed) formatted under `spec`.
std::expected<std::string, RunError> apply_format_spec(VM& vm, const Value& value, ConversionKind conversion,
                                                       const ParsedFormatSpec& spec);

// The text of a spec given as text (a nested spec, format(), str.format): parsed naming the
// value's type, then applied; without a spec (and without a conversion) the value's str().
std::expected<std::string, RunError> format_with_spec(VM& vm, const Value& value, ConversionKind conversion,
                                                      std::optional<std::string_view> spec_text);

// The ValueError of a spec that does not parse, naming the type of the value being formatted.
RunError format_spec_error(const FormatSpecError& error, std::string_view spec_text, std::string_view type_name);

// A float as the format-spec language renders it under the presentation type `letter` (e E f F g
// G), a precision and the '#' flag, without width, fill or sign option: "-" leads a negative value
// (negative zero and infinity included).
std::string format_float_printf(double value, char letter, uint64_t precision, bool alternate);
// A text with every character outside ASCII written as \xhh, \uhhhh or \Uhhhhhhhh.
std::string ascii_escaped(std::string_view text);

// The checks of a spec applied to a str.
std::expected<void, RunError> check_str_spec(const ParsedFormatSpec& spec);
// A text cut to the precision (in characters) and padded to the width with the fill (left
// alignment unless another is given); the output is checked against the memory limit.
std::expected<std::string, RunError> format_str_spec(VM& vm, std::string_view text, const ParsedFormatSpec& spec);

}  // namespace orvik
