// Validating values assigned to a decimal context's attributes: the attribute names, the integer
// attributes' ranges and the rounding names, with the texts a Python program sees.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "orvik/errors/run_error.h"
#include "orvik/modules/decimal/decimal_number.h"

namespace orvik::decimal {

// "prec" 0, "rounding" 1, "Emin" 2, "Emax" 3, "capitals" 4, "clamp" 5, "flags" 6, "traps" 7
// (exact, case-sensitive); nothing for any other name.
std::optional<int> context_attribute_index(std::string_view name);

// The shape of a value assigned to an integer attribute, as the caller read it: a bool or an
// integer that fits in 64 bits (`Small`), a larger integer, or anything else.
struct AttributeInteger {
    enum class Kind : uint8_t { Small, TooLarge, NotInteger };
    Kind kind = Kind::Small;
    int64_t value = 0;
};

// Checks the value for the attribute of `index` (0 and 2 to 5) and stores it in `target`; a
// failed check leaves the record unchanged. OverflowError "Python int too large to convert to C
// ssize_t", TypeError "an integer is required", or the attribute's ValueError range text.
std::optional<RunError> check_context_integer(int index, AttributeInteger value, Context& target);

// The rounding a value names: `text` is the value's text when it is a string, nothing when it
// is not. Any other value, or a text naming no mode, gives the TypeError listing the modes.
std::expected<Rounding, RunError> parse_rounding_arg(std::optional<std::string_view> text);

}  // namespace orvik::decimal
