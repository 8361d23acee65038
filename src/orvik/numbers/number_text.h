// Numbers written as text that the float and complex types read: the longest float literal at
// the start of a text, complex numbers ("1+2j", "(-j)", "1e5J"), and C99 hexadecimal floats
// ("0x1.8p+1"), each with its own refusals.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>

#include "orvik/numbers/complex_ops.h"

namespace orvik {

// The longest float literal at the start of `text` (an optional sign, then "infinity", "inf" or
// "nan" in any case, or digits with an optional point and exponent) and its length in bytes;
// none when there is none.
struct FloatPrefix {
    double value = 0.0;
    size_t length = 0;
};
std::optional<FloatPrefix> scan_float_prefix(std::string_view text);

// Why a complex text was refused: an underscore not between two digits ("could not convert
// string to complex: ..."), or any other departure from the grammar ("complex() arg is a
// malformed string").
enum class ComplexTextError { MisplacedUnderscore, Malformed };
std::expected<ComplexParts, ComplexTextError> parse_complex_text(std::string_view text);

// A C99 hexadecimal float, correctly rounded (half to even): the double, or the error's kind.
enum class HexFloatError { Invalid, TooLarge };
std::expected<double, HexFloatError> parse_hex_float(std::string_view text);

}  // namespace orvik
