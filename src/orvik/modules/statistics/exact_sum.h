// The exact arithmetic of the statistics module: every datum as a dyadic fraction n / 2**e,
// sums of such fractions kept exact in big integers, and the one rounding at the end (the exact
// result as an int or the nearest float, the nearest float to the square root of a fraction).
// Infinities and NaNs are kept apart as a float total.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <variant>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"
#include "orvik_types/big_int.h"

namespace orvik {

// A number that is a signed 64-bit integer or a double, ordered exactly (the integer is never
// turned into a double).
struct IntOrFloat {
    std::variant<int64_t, double> value;
    // The ordering of a relative to b; none when a NaN takes part.
    static std::optional<std::partial_ordering> exact_cmp(IntOrFloat a, IntOrFloat b);
};

// The exact value of one datum: n / 2**e when finite, else the infinity or NaN itself.
struct ExactTerm {
    types::BigInt numerator;
    uint32_t exponent = 0;
    std::optional<double> non_finite;
    bool from_float = false;
};

// The datum's term; TypeError "can't convert type '{}' to numerator/denominator" for anything
// but a bool, an int or a float.
std::expected<ExactTerm, RunError> exact_fraction_of(VM& vm, const Value& v);
// The term of a double (from_float set).
ExactTerm exact_fraction_of_double(double x);

// The exact accumulator N / 2**E; E only grows.
struct DyadicSum {
    types::BigInt numerator;
    uint32_t scale = 0;
    // Adds t / 2**s exactly.
    void add_scaled(const types::BigInt& t, uint32_t s);
};

// A fraction, not necessarily in lowest terms; the denominator is positive.
struct BigFraction {
    types::BigInt numerator;
    types::BigInt denominator;
    void div_count(uint64_t count);
    void reduce();
};

BigFraction fraction_of(const DyadicSum& sum);

// The result of an exact sum: the total (a float when an infinity or NaN took part), whether
// any datum was a float, and the count.
struct ExactSum {
    std::variant<BigFraction, double> total;
    bool any_float = false;
    uint64_t count = 0;
};

// The exact sum of the data, with the time and memory checks before every 64th datum.
std::expected<ExactSum, RunError> exact_sum(VM& vm, std::span<const Value> data);

// The nearest float to n / d (d positive), correctly rounded; OverflowError "integer division
// result too large for a float" beyond the float range.
std::expected<double, RunError> fraction_to_double(const types::BigInt& n, const types::BigInt& d);

// An int when no float took part and the fraction (reduced here) is an integer, else the nearest
// float.
std::expected<Value, RunError> convert_exact_result(VM& vm, BigFraction fraction, bool any_float);

// floor(sqrt(n / m)) with its lowest bit set when inexact.
types::BigInt isqrt_of_fraction_round_to_odd(const types::BigInt& n, const types::BigInt& m);
// The nearest float to sqrt(n / m) (n >= 0, m > 0, in lowest terms).
std::expected<double, RunError> float_sqrt_of_fraction(const types::BigInt& n, const types::BigInt& m);

}  // namespace orvik
