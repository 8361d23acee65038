// Integer arguments of the byte and digest modules read as C's integer conversions read them:
// an int or a bool, or (when asked) an object whose class defines __index__, with the facts the
// callers' range checks need.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

struct IntegerArg {
    bool negative = false;
    bool fits_i64 = true;
    int64_t i64 = 0;       // when `fits_i64`
    bool fits_u64 = true;
    uint64_t u64 = 0;      // when `fits_u64`
    uint32_t low32 = 0;    // the value modulo 2^32 in two's complement

    bool fits_i32() const { return fits_i64 && i64 >= INT32_MIN && i64 <= INT32_MAX; }
};

// The reading of an int or bool; with `index`, also of the result of an object's __index__ (its
// error returned). None for a value that is no integer. The value stays the caller's.
std::expected<std::optional<IntegerArg>, RunError> read_integer(VM& vm, const Value& v, bool index);

// TypeError "'{}' object cannot be interpreted as an integer" with the value's type name.
RunError not_an_integer_error(VM& vm, const Value& v);

}  // namespace orvik
