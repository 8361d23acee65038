// The builtin constructors int() and bool(), the integer text grammar they parse (str and bytes
// arguments, bases 2 to 36 and 0) and the float text parser of float().
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

// int(x=0, /, base=10): a new int value (a heap big integer carries its own count).
std::expected<Value, RunError> builtin_int(VM& vm, ArgValues&& args);
// bool(x=False, /).
std::expected<Value, RunError> builtin_bool(VM& vm, ArgValues&& args);

// The integer of a text in `base` (0, or 2 to 36). Invalid texts answer the empty optional (the
// caller names the text in its message); a valid text beyond 4300 decimal digits (in a base that
// is not a power of two) is the ValueError of the digit limit.
std::expected<std::optional<Value>, RunError> parse_int_digits(std::string_view text, uint32_t base, bool unicode_space,
                                                              Heap& heap);
// A str argument: ValueError "invalid literal for int() with base {}: {}" for an invalid text.
std::expected<Value, RunError> parse_int_str(std::string_view text, uint32_t base, Heap& heap);
// A bytes argument: the same message with the bytes' repr.
std::expected<Value, RunError> parse_int_bytes(std::string_view bytes, uint32_t base, Heap& heap);

// int() of a float: its truncation; ValueError "cannot convert float NaN to integer", OverflowError
// "cannot convert float infinity to integer".
std::expected<Value, RunError> int_from_float(double x, Heap& heap);

// An unsigned count the interpreter keeps (a csv reader's line_num) as an int: OverflowError
// "Python int too large to convert to C ssize_t" above 2^63 - 1.
std::expected<Value, RunError> int_value_from_usize(uint64_t count);

// The float of a text (Unicode white space trimmed, underscores between digits, inf, infinity and
// nan in any case with an optional sign); none for an invalid text.
std::optional<double> parse_float_text(std::string_view text);

}  // namespace orvik
