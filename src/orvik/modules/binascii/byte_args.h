// The argument conversions base64 and binascii share, each with its exact error text, the
// length assertions on altchars and map01, in-place byte translation, and the memory check of
// a large output before it is allocated.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// Only bytes values: TypeError "expected bytes-like object, not {}".
std::expected<std::string_view, RunError> expect_bytes_arg(VM& vm, const Value& v);
// Only bytes values: TypeError "{prefix}a bytes-like object is required, not '{}'".
std::expected<std::string_view, RunError> require_bytes_arg(VM& vm, const Value& v, std::string_view prefix);
// An ASCII str (its bytes) or bytes: ValueError "string argument should contain only ASCII
// characters" for any other str, TypeError "argument should be {what}, not '{}'" for the rest.
std::expected<std::string_view, RunError> ascii_or_bytes_arg(VM& vm, const Value& v, std::string_view what);
// len(v) must be 2: AssertionError with repr(v) otherwise, the len() TypeError without a length.
std::expected<void, RunError> check_len_is_two(VM& vm, const Value& v);
// The bytes must be `n` long: AssertionError with their bytes repr otherwise.
std::expected<void, RunError> check_bytes_len_is(std::string_view bytes, size_t n);
// Replaces every byte of `data` through the table that maps from[i] to to[i].
void translate_bytes(std::string& data, std::string_view from, std::string_view to);
// Outputs predicted above 100,000 bytes must fit the memory limit (the uncatchable MemoryError).
std::expected<void, RunError> check_large_output(VM& vm, uint64_t predicted);

}  // namespace orvik
