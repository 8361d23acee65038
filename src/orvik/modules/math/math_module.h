// The math module: its dispatcher (`dispatch_math` of native_calls.h), the argument rules its
// functions share, and the pieces other modules and the tests reach directly.
//
// Every handler consumes the call's `ArgValues`: each value it received is released on every
// path. Arity errors come before conversions, conversions before domain checks, and with several
// arguments the first failing one decides.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/modules/module_functions.h"
#include "orvik/value/value.h"
#include "orvik_types/big_int.h"

namespace orvik {

class VM;

// ---- argument rules (math_args.cpp) ------------------------------------------------------------

// The float of a math argument (borrowed): a bool, an int of any size (OverflowError "int too
// large to convert to float" beyond the double range), a float, a Decimal; TypeError "must be
// real number, not {type}" for everything else (no __float__ or __index__ is consulted).
std::expected<double, RunError> math_real_arg(VM& vm, Value v);
// The integer of a math argument (borrowed): a bool or an int of any size; TypeError "'{type}'
// object cannot be interpreted as an integer" for everything else, floats included.
std::expected<types::BigInt, RunError> math_int_arg(VM& vm, Value v);

// A float as the math messages write it: the shortest digits that read back, "NaN", "inf",
// "-inf"; scientific ("1e16", "-2.5e20", "1e-5") for |x| < 0.0001 (not zero) or |x| >= 1e16,
// else positional with at least one digit after the point ("0.0", "-1.5", "0.0001").
std::string math_float_text(double x);

RunError math_range_error();   // OverflowError "math range error"
RunError math_domain_error();  // ValueError "math domain error"

// ---- aggregates (math_aggregates.cpp) ----------------------------------------------------------

// math.fsum(iterable): the correctly rounded sum of the items' floats.
std::expected<Value, RunError> math_fsum(VM& vm, ArgValues&& args);
// math.sumprod(p, q), the sum of the products of corresponding items.
std::expected<Value, RunError> math_sumprod(VM& vm, ArgValues&& args);
std::expected<Value, RunError> math_prod(VM& vm, ArgValues&& args);
std::expected<Value, RunError> math_hypot(VM& vm, ArgValues&& args);
std::expected<Value, RunError> math_dist(VM& vm, ArgValues&& args);
std::expected<Value, RunError> math_fma(VM& vm, ArgValues&& args);

// The Euclidean norm of non-negative floats, accurate to within an ulp; `values` may be scaled
// in place.
double vector_norm(std::span<double> values);

// Three floats whose exact sum is a running total of products.
struct TripleSum {
    double high = 0.0;
    double middle = 0.0;
    double low = 0.0;
};
// The total plus x * y, the product split exactly by a fused multiply-add.
TripleSum tl_fma_step(double x, double y, TripleSum total);
// The total rounded to one float.
double triple_sum_value(TripleSum total);

// ---- the handlers of the other function groups -------------------------------------------------

std::expected<Value, RunError> math_float_function(VM& vm, uint32_t function, ArgValues&& args);
std::expected<Value, RunError> math_log_function(VM& vm, uint32_t function, ArgValues&& args);
std::expected<Value, RunError> math_rounding_function(VM& vm, uint32_t function, ArgValues&& args);
std::expected<Value, RunError> math_integer_function(VM& vm, uint32_t function, ArgValues&& args);

// The one positional argument of a shape-A call, or "math.{name}() takes exactly one argument ({n}
// given)" with everything released.
std::expected<Value, RunError> math_one_arg(VM& vm, MathFunction f, ArgValues&& args);
// The two positional arguments of a shape-B call, or "math.{name} expected 2 arguments, got {n}".
std::expected<std::pair<Value, Value>, RunError> math_two_args(VM& vm, MathFunction f, ArgValues&& args);
// One or two positional arguments (log, perm), or the at-least / at-most errors; a call with
// keywords is refused with "{name}() takes no keyword arguments".
std::expected<std::pair<Value, std::optional<Value>>, RunError> math_one_or_two_args(VM& vm, std::string_view name,
                                                                                     std::string_view keyword_name,
                                                                                     ArgValues&& args);

}  // namespace orvik
