// The methods of int, bool, float and complex values reached by name from method calls:
// n.bit_length(), n.bit_count(), n.as_integer_ratio(), n.is_integer(), x.hex(), x.is_integer() ...
#pragma once

#include <expected>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/intern/str_key.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// The method `name` of an int in any form (inline, interned or heap big integer; borrowed).
std::expected<Value, RunError> call_int_method(const Value& n, VM& vm, const StrKey& name, ArgValues&& args);
// int.from_bytes(bytes, byteorder='big', *, signed=False), reached on the type and on any int.
std::expected<Value, RunError> int_from_bytes(VM& vm, ArgValues&& args);
// The method `name` of a bool: the int methods that bool keeps, named as int's.
std::expected<Value, RunError> call_bool_method(bool b, VM& vm, const StrKey& name, ArgValues&& args);
// The method `name` of a float.
std::expected<Value, RunError> call_float_method(double x, VM& vm, const StrKey& name, ArgValues&& args);
// The method `name` of a complex number (`conjugate`, the one it has).
std::expected<Value, RunError> call_complex_method(double real, double imag, VM& vm, const StrKey& name, ArgValues&& args);

// float.fromhex(string), reached on the type and on any float: the double of a C99 hexadecimal
// float text, correctly rounded.
std::expected<Value, RunError> float_fromhex(VM& vm, ArgValues&& args);

// float.hex(): "0x1.8000000000000p+0", "-0x0.0p+0", "inf", "nan".
std::string float_hex_text(double x);

}  // namespace orvik
