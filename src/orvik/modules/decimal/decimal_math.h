// The transcendental side of the number core: ln, log10, exp, sqrt, the power (two operands
// and modular), the one-operand dispatcher, and format specifications; with the fixed-point
// big-integer kernels they are built on.
//
// Like the arithmetic, these take an `OpContext`, put the conditions they raise in its status
// and return a number or the resource error of a memory pre-check or a limit check (the loops
// whose length depends on the data check the memory and time limits every round).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "orvik/modules/decimal/decimal_number.h"
#include "orvik_types/big_int.h"

namespace orvik::decimal {

using types::BigInt;

template <class T>
using Checked = std::expected<T, ResourceError>;

// The memory limit, then the time limits (nothing without a tracker).
std::optional<ResourceError> check_resources(OpContext& op);

// ---- fixed-point kernels on signed big integers ---------------------------------------------

// Digits of |n|, 1 for 0.
int64_t i64_digit_count(int64_t n);
int64_t big_digit_count(const BigInt& n);
// The integer nearest to a / b (b > 0), ties to the even one.
BigInt div_round_even(const BigInt& a, const BigInt& b);
// div_round_even(x, 2^s).
BigInt shift_round_even(const BigInt& x, uint64_t s);
// 10^n after the memory pre-check.
Checked<BigInt> power_of_ten_checked(int64_t n, OpContext& op);
// n * 10^e when that is an integer, else nothing.
Checked<std::optional<BigInt>> shift_decimal_exact(const BigInt& n, int64_t e, OpContext& op);
// About M * ln(x / M), for x, M > 0.
Checked<BigInt> fixed_ln(const BigInt& x, const BigInt& m, OpContext& op);
// floor(10^p * ln 10).
Checked<BigInt> ln10_digits(int64_t p, OpContext& op);
// About 10^p * ln(c * 10^e), for c > 0 and c * 10^e != 1.
Checked<BigInt> ln_coefficient(const BigInt& c, int64_t e, int64_t p, OpContext& op);
// About 10^p * log10(c * 10^e).
Checked<BigInt> log10_coefficient(const BigInt& c, int64_t e, int64_t p, OpContext& op);
// About M * exp(x / M), for x >= 0.
Checked<BigInt> fixed_exp(const BigInt& x, const BigInt& m, OpContext& op);
// (d, f) with d * 10^f about exp(c * 10^e), d of p digits.
Checked<std::pair<BigInt, int64_t>> exp_coefficient(const BigInt& c, int64_t e, int64_t p, OpContext& op);
// (c, e) with c * 10^e about (xc * 10^xe)^(yc * 10^ye), c of p digits.
Checked<std::pair<BigInt, int64_t>> power_coefficient(const BigInt& xc, int64_t xe, const BigInt& yc, int64_t ye,
                                                     int64_t p, OpContext& op);
// Whether an approximation c decides the rounding to p digits: the digits beyond the first
// p + 1 are not a 5 followed by zeros, nor all zeros.
Checked<bool> correctly_roundable(const BigInt& c, int64_t p, OpContext& op);

// The coefficient without its trailing zeros and the exponent raised by as many.
std::pair<BigInt, int64_t> strip_trailing_zeros(const Decimal& v);
// An integral number's coefficient and non-negative exponent, trailing zeros moved into it.
std::pair<BigInt, int64_t> integral_parts(const Decimal& v);
// |v| of an integral number as a big integer.
Checked<BigInt> integral_value(const Decimal& v, OpContext& op);

// ---- ln, log10, exp, sqrt -------------------------------------------------------------------

// r with |ln x| >= 10^r (respectively |log10 x| >= 10^r), for finite x > 0, x != 1.
int64_t ln_exp_bound(const Decimal& x);
int64_t log10_exp_bound(const Decimal& x);
// Finite and numerically 1.
bool decimal_is_one(const Decimal& x);

DecResult decimal_ln(const Decimal& x, OpContext& op);
DecResult decimal_log10(const Decimal& x, OpContext& op);
DecResult decimal_exp(const Decimal& x, OpContext& op);
DecResult decimal_sqrt(const Decimal& x, OpContext& op);

// ---- power ----------------------------------------------------------------------------------

// x ** y, or pow(x, y, modulo) with a modulo.
DecResult decimal_power(const Decimal& x, const Decimal& y, const Decimal* modulo, OpContext& op);
// a ** y through ln and exp, for finite a > 0 and a finite non-integer y.
DecResult decimal_power_real(const Decimal& a, const Decimal& y, OpContext& op);
// The exact value of a ** y with at most p digits, if there is one (a finite, positive, not
// numerically 1; y finite, non-zero, integral).
Checked<std::optional<Decimal>> try_exact_power(const Decimal& a, const Decimal& y, int64_t p, OpContext& op);

// ---- one-operand dispatcher -----------------------------------------------------------------

enum class UnaryOp : uint8_t {
    Abs, Canonical, CopyAbs, CopyDecimal, CopyNegate, Exp, IsCanonical, IsFinite, IsInfinite, IsNan,
    IsNormal, IsQnan, IsSigned, IsSnan, IsSubnormal, IsZero, Ln, Log10, Logb, LogicalInvert, Minus,
    NextMinus, NextPlus, Normalize, NumberClass, Plus, Sqrt, ToEngString, ToIntegral, ToIntegralExact,
    ToIntegralValue, ToSciString, Apply
};
using UnaryAnswer = std::variant<Decimal, bool, std::string>;
Checked<UnaryAnswer> apply_unary_op(UnaryOp code, const Decimal& a, OpContext& op);

// ---- format specifications ------------------------------------------------------------------

// A refused specification: the exception type and its text.
struct FormatRefusal {
    types::ExcType type;
    std::string message;
};
using FormatError = std::variant<FormatRefusal, ResourceError>;
// The number formatted by the specification; only the context's rounding and capitals are read,
// and no condition is raised.
std::expected<std::string, FormatError> format_decimal(const Decimal& d, std::string_view spec, OpContext& op);

}  // namespace orvik::decimal
