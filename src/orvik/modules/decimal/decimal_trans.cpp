// ln, log10, exp and sqrt, correctly rounded: a working precision from a cheap bound of the
// result's size, a fixed-point kernel asked for 3 more digits each round until its answer
// decides the rounding, and a half-even finish whatever the context's rounding.
#include <algorithm>

#include "orvik/modules/decimal/big_ops.h"
#include "orvik/modules/decimal/decimal_math.h"

namespace orvik::decimal {

using namespace big;

namespace {

using i128 = __int128;

// Digits of a non-negative 128-bit value, 1 for 0.
int64_t u128_digits(u128 v) {
    int64_t n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// The candidate finalised under the context with the rounding forced to half-even.
DecResult finish_half_even(Decimal candidate, OpContext& op) {
    const Rounding saved = op.ctx.rounding;
    op.ctx.rounding = Rounding::HalfEven;
    DecResult r = Decimal::finalize(std::move(candidate), op);
    op.ctx.rounding = saved;
    return r;
}

// A decimal of a signed big coefficient and an exponent.
Decimal from_signed(const BigInt& c, int64_t exp) { return Decimal::finite(sgn(c) < 0, Coeff::from_big_integer(abs(c)), exp); }

// An integral decimal of the value n.
Decimal integral_decimal(int64_t n) {
    const uint64_t m = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    return Decimal::finite(n < 0, Coeff::from_u128(m), 0);
}

// The text comparison the bounds make: "num < den" as strings.
bool text_less(const BigInt& num, const BigInt& den) { return num.to_decimal() < den.to_decimal(); }

// Whether a positive coefficient is a power of ten (a 1 followed by zeros).
bool is_power_of_ten(const Coeff& c) {
    const int64_t d = c.digits();
    return c.trailing_zeros() == d - 1 && c.digit_at(d - 1) == 1;
}

}  // namespace

bool decimal_is_one(const Decimal& x) {
    if (!x.is_finite() || x.coeff.is_zero() || x.sign) return false;
    return Decimal::cmp_numeric(x, Decimal::finite(false, Coeff(1), 0)) == 0;
}

int64_t ln_exp_bound(const Decimal& x) {
    const int64_t adj = x.adjusted();
    if (adj >= 1) return u128_digits(static_cast<u128>(static_cast<i128>(adj) * 23 / 10)) - 1;
    if (adj <= -2) return u128_digits(static_cast<u128>((-1 - static_cast<i128>(adj)) * 23 / 10)) - 1;
    const BigInt c = x.coeff.to_big_integer();
    const int64_t e = x.exp;
    if (adj == 0) {
        const BigInt num = c - pow_ui(10, static_cast<uint64_t>(-e));
        const int64_t ln = static_cast<int64_t>(num.to_decimal().size());
        const int64_t ld = static_cast<int64_t>(c.to_decimal().size());
        return ln - ld - (text_less(num, c) ? 1 : 0);
    }
    const BigInt diff = pow_ui(10, static_cast<uint64_t>(-e)) - c;
    return e + static_cast<int64_t>(diff.to_decimal().size()) - 1;
}

int64_t log10_exp_bound(const Decimal& x) {
    const int64_t adj = x.adjusted();
    if (adj >= 1) return i64_digit_count(adj) - 1;
    if (adj <= -2) return u128_digits(static_cast<u128>(-1 - static_cast<i128>(adj))) - 1;
    const BigInt c = x.coeff.to_big_integer();
    const int64_t e = x.exp;
    if (adj == 0) {
        const BigInt num = c - pow_ui(10, static_cast<uint64_t>(-e));
        const BigInt den = c * 231;
        const auto ln = static_cast<int64_t>(num.to_decimal().size());
        const auto ld = static_cast<int64_t>(den.to_decimal().size());
        return ln - ld - (text_less(num, den) ? 1 : 0) + 2;
    }
    const std::string num = (pow_ui(10, static_cast<uint64_t>(-e)) - c).to_decimal();
    return static_cast<int64_t>(num.size()) + e - (num < std::string("231") ? 1 : 0) - 1;
}

DecResult decimal_ln(const Decimal& x, OpContext& op) {
    if (x.is_nan()) return *check_nans(x, nullptr, op);
    if (x.is_infinite()) return x.sign ? invalid_operation(op) : x;
    if (x.coeff.is_zero()) return Decimal::infinity(true);
    if (x.sign) return invalid_operation(op);
    if (decimal_is_one(x)) return Decimal::finite(false, Coeff(), 0);
    const int64_t p = op.ctx.prec;
    if (auto e = check_digit_budget(op, static_cast<uint64_t>(p) + 8)) return std::unexpected(*e);
    int64_t places = p - ln_exp_bound(x) + 2;
    const BigInt c = x.coeff.to_big_integer();
    for (;;) {
        if (auto e = check_resources(op)) return std::unexpected(*e);
        auto coeff = ln_coefficient(c, x.exp, places, op);
        if (!coeff) return std::unexpected(coeff.error());
        auto ok = correctly_roundable(*coeff, p, op);
        if (!ok) return std::unexpected(ok.error());
        if (*ok) return finish_half_even(from_signed(*coeff, -places), op);
        places += 3;
    }
}

DecResult decimal_log10(const Decimal& x, OpContext& op) {
    if (x.is_nan()) return *check_nans(x, nullptr, op);
    if (x.is_infinite()) return x.sign ? invalid_operation(op) : x;
    if (x.coeff.is_zero()) return Decimal::infinity(true);
    if (x.sign) return invalid_operation(op);
    if (is_power_of_ten(x.coeff)) return finish_half_even(integral_decimal(x.adjusted()), op);
    const int64_t p = op.ctx.prec;
    if (auto e = check_digit_budget(op, static_cast<uint64_t>(p) + 8)) return std::unexpected(*e);
    int64_t places = p - log10_exp_bound(x) + 2;
    const BigInt c = x.coeff.to_big_integer();
    for (;;) {
        if (auto e = check_resources(op)) return std::unexpected(*e);
        auto coeff = log10_coefficient(c, x.exp, places, op);
        if (!coeff) return std::unexpected(coeff.error());
        auto ok = correctly_roundable(*coeff, p, op);
        if (!ok) return std::unexpected(ok.error());
        if (*ok) return finish_half_even(from_signed(*coeff, -places), op);
        places += 3;
    }
}

DecResult decimal_exp(const Decimal& x, OpContext& op) {
    if (x.is_nan()) return *check_nans(x, nullptr, op);
    if (x.is_infinite()) return x.sign ? Decimal::finite(false, Coeff(), 0) : x;
    if (x.coeff.is_zero()) return Decimal::finite(false, Coeff(1), 0);
    const Context& ctx = op.ctx;
    const int64_t p = ctx.prec;
    const int64_t adj = x.adjusted();
    if (!x.sign && adj > i64_digit_count((ctx.emax + 1) * 3))
        return finish_half_even(Decimal::finite(false, Coeff(1), ctx.emax + 1), op);
    if (x.sign && adj > i64_digit_count((ctx.emin - p) * 3))
        return finish_half_even(Decimal::finite(false, Coeff(1), ctx.emin - p), op);
    // The two shortcuts near zero build p + 1 digits: checked like every other coefficient.
    if ((!x.sign && adj < -p) || (x.sign && adj < -p - 1)) {
        if (auto e = check_digit_budget(op, static_cast<uint64_t>(p) + 1)) return std::unexpected(*e);
        if (!x.sign) return finish_half_even(Decimal::finite(false, Coeff::add(Coeff::pow10(p), Coeff(1)), -p), op);
        return finish_half_even(Decimal::finite(false, Coeff::repdigit(9, p + 1), -p - 1), op);
    }
    if (auto e = check_digit_budget(op, static_cast<uint64_t>(p) + 8)) return std::unexpected(*e);
    BigInt c = x.coeff.to_big_integer();
    if (x.sign) c = -c;
    for (int64_t extra = 3;; extra += 3) {
        if (auto e = check_resources(op)) return std::unexpected(*e);
        auto r = exp_coefficient(c, x.exp, p + extra, op);
        if (!r) return std::unexpected(r.error());
        auto ok = correctly_roundable(r->first, p, op);
        if (!ok) return std::unexpected(ok.error());
        if (*ok) return finish_half_even(from_signed(r->first, r->second), op);
    }
}

DecResult decimal_sqrt(const Decimal& x, OpContext& op) {
    if (x.is_nan()) return *check_nans(x, nullptr, op);
    if (x.is_infinite()) return x.sign ? invalid_operation(op) : x;
    const int64_t half = x.exp >= 0 ? x.exp / 2 : -((-x.exp + 1) / 2);
    if (x.coeff.is_zero()) return Decimal::finalize(Decimal::finite(x.sign, Coeff(), half), op);
    if (x.sign) return invalid_operation(op);
    const int64_t wp = op.ctx.prec + 1;
    if (auto e = check_digit_budget(op, 2 * static_cast<uint64_t>(wp), 3)) return std::unexpected(*e);
    const int64_t d = x.coeff.digits();
    BigInt c = x.coeff.to_big_integer();
    int64_t h = half;
    int64_t l;
    if (x.exp & 1) {
        c = c * 10;
        l = d / 2 + 1;
    } else {
        l = (d + 1) / 2;
    }
    const int64_t shift = wp - l;
    bool exact = true;
    if (shift >= 0) {
        auto pw = power_of_ten_checked(2 * shift, op);
        if (!pw) return std::unexpected(pw.error());
        c = c * *pw;
    } else {
        auto pw = power_of_ten_checked(-2 * shift, op);
        if (!pw) return std::unexpected(pw.error());
        BigInt q, r;
        fdivmod(c, *pw, q, r);
        c = std::move(q);
        exact = sgn(r) == 0;
    }
    h -= shift;
    if (auto e = check_resources(op)) return std::unexpected(*e);
    // Newton's iteration from 10^wp decreases to floor(sqrt(c)); GMP's root is the same number.
    BigInt n, rem;
    mpz_sqrtrem(n.raw(), rem.raw(), c.raw());
    if (exact && sgn(rem) == 0) {
        if (shift >= 0) {
            mpz_divexact(n.raw(), n.raw(), pow_ui(10, static_cast<uint64_t>(shift)).raw());
        } else {
            n = n * pow_ui(10, static_cast<uint64_t>(-shift));
        }
        h += shift;
    } else if (divisible_ui(n, 5)) {
        mpz_add_ui(n.raw(), n.raw(), 1);
    }
    return finish_half_even(Decimal::finite(false, Coeff::from_big_integer(n), h), op);
}

}  // namespace orvik::decimal
