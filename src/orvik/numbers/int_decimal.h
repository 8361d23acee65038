// The decimal text of an integer argument, as the repr writers and the JSON writer append it.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "orvik/errors/exception_private.h"
#include "orvik/intern/interns.h"
#include "orvik/types/exception.h"
#include "orvik_types/big_int.h"

namespace orvik {

// A 64-bit integer, an interned big integer, or a heap big integer.
using IntArg = std::variant<int64_t, LongIntId, const types::BigInt*>;

// The decimal text of a big integer, or the ValueError "Exceeds the limit (4300 digits) for
// integer string conversion; use sys.set_int_max_str_digits() to increase the limit".
std::expected<std::string, SimpleException> long_int_to_decimal_str(const types::BigInt& value);

// Appends the integer's decimal text to `out` ("-" for a negative value); a big integer beyond
// the digit limit gives the conversion's error and appends nothing.
std::expected<void, SimpleException> write_int_decimal(const IntArg& value, std::string& out, const Interns& interns);

}  // namespace orvik
