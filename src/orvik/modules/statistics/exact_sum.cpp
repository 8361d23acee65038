#include "orvik/modules/statistics/exact_sum.h"

#include <gmp.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/heap/heap.h"
#include "orvik/numbers/int_ops.h"
#include "orvik/runtime/loop_limits.h"

namespace orvik {

using types::BigInt;

std::optional<std::partial_ordering> IntOrFloat::exact_cmp(IntOrFloat a, IntOrFloat b) {
    const auto* ai = std::get_if<int64_t>(&a.value);
    const auto* bi = std::get_if<int64_t>(&b.value);
    if (ai && bi) return *ai <=> *bi;
    if (!ai && !bi) {
        const double x = std::get<double>(a.value), y = std::get<double>(b.value);
        if (std::isnan(x) || std::isnan(y)) return std::nullopt;
        return x <=> y;
    }
    // A float against an int: the ordering of f relative to i, mirrored when the int is first.
    const double f = ai ? std::get<double>(b.value) : std::get<double>(a.value);
    const int64_t i = ai ? *ai : *bi;
    if (std::isnan(f)) return std::nullopt;
    std::partial_ordering fi = std::partial_ordering::unordered;
    if (f >= 9223372036854775808.0) fi = std::partial_ordering::greater;
    else if (f < -9223372036854775808.0) fi = std::partial_ordering::less;
    else {
        const double t = std::trunc(f);
        const auto ti = static_cast<int64_t>(t);
        if (ti != i) fi = ti > i ? std::partial_ordering::greater : std::partial_ordering::less;
        else fi = (f - t) <=> 0.0;
    }
    if (!ai) return fi;
    if (fi == std::partial_ordering::greater) return std::partial_ordering::less;
    if (fi == std::partial_ordering::less) return std::partial_ordering::greater;
    return fi;
}

ExactTerm exact_fraction_of_double(double x) {
    ExactTerm term;
    term.from_float = true;
    if (!std::isfinite(x)) {
        term.non_finite = x;
        return term;
    }
    if (x == 0.0) return term;
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const bool negative = bits >> 63;
    const auto biased = static_cast<int64_t>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    uint64_t m = biased ? fraction | (uint64_t{1} << 52) : fraction;
    int64_t e = biased ? biased - 1075 : -1074;
    const int trailing = std::countr_zero(m);
    m >>= trailing;
    e += trailing;
    mpz_set_ui(term.numerator.raw(), m);
    if (e < 0) term.exponent = static_cast<uint32_t>(-e);
    else mpz_mul_2exp(term.numerator.raw(), term.numerator.raw(), static_cast<mp_bitcnt_t>(e));
    if (negative) mpz_neg(term.numerator.raw(), term.numerator.raw());
    return term;
}

std::expected<ExactTerm, RunError> exact_fraction_of(VM& vm, const Value& v) {
    ExactTerm term;
    switch (v.kind()) {
        case ValueKind::Bool: mpz_set_si(term.numerator.raw(), v.as_bool() ? 1 : 0); return term;
        case ValueKind::Int: mpz_set_si(term.numerator.raw(), v.as_int()); return term;
        case ValueKind::Float: return exact_fraction_of_double(v.as_float());
        default: break;
    }
    if (std::optional<BigInt> big = to_bigint(v, vm.heap, vm.interns)) {
        term.numerator = std::move(*big);
        return term;
    }
    return std::unexpected(RunError::exc(
        ExcType::TypeError, "can't convert type '" + value_type_name(vm, v) + "' to numerator/denominator"));
}

void DyadicSum::add_scaled(const BigInt& t, uint32_t s) {
    if (s > scale) {
        mpz_mul_2exp(numerator.raw(), numerator.raw(), s - scale);
        scale = s;
        mpz_add(numerator.raw(), numerator.raw(), t.raw());
        return;
    }
    if (mpz_sgn(t.raw()) == 0) return;
    BigInt shifted;
    mpz_mul_2exp(shifted.raw(), t.raw(), scale - s);
    mpz_add(numerator.raw(), numerator.raw(), shifted.raw());
}

void BigFraction::div_count(uint64_t count) { mpz_mul_ui(denominator.raw(), denominator.raw(), count); }

void BigFraction::reduce() {
    BigInt g;
    mpz_gcd(g.raw(), numerator.raw(), denominator.raw());
    if (mpz_cmp_ui(g.raw(), 1) > 0) {
        mpz_divexact(numerator.raw(), numerator.raw(), g.raw());
        mpz_divexact(denominator.raw(), denominator.raw(), g.raw());
    }
}

BigFraction fraction_of(const DyadicSum& sum) {
    BigFraction f;
    f.numerator = sum.numerator;
    mpz_set_ui(f.denominator.raw(), 1);
    mpz_mul_2exp(f.denominator.raw(), f.denominator.raw(), sum.scale);
    return f;
}

std::expected<ExactSum, RunError> exact_sum(VM& vm, std::span<const Value> data) {
    DyadicSum sum;
    std::optional<double> non_finite;
    ExactSum out;
    for (size_t i = 0; i < data.size(); ++i) {
        if (i % 64 == 63)
            if (auto e = limits_error(vm)) return std::unexpected(std::move(*e));
        auto term = exact_fraction_of(vm, data[i]);
        if (!term) return std::unexpected(std::move(term.error()));
        out.any_float |= term->from_float;
        ++out.count;
        if (term->non_finite) non_finite = non_finite.value_or(0.0) + *term->non_finite;
        else sum.add_scaled(term->numerator, term->exponent);
    }
    if (non_finite) out.total = *non_finite;
    else out.total = fraction_of(sum);
    return out;
}

namespace {

size_t bit_length(const BigInt& v) { return mpz_sgn(v.raw()) == 0 ? 0 : mpz_sizeinbase(v.raw(), 2); }

}  // namespace

std::expected<double, RunError> fraction_to_double(const BigInt& n, const BigInt& d) {
    if (mpz_sgn(n.raw()) == 0) return 0.0;
    const bool negative = mpz_sgn(n.raw()) < 0;
    BigInt a;
    mpz_abs(a.raw(), n.raw());
    // q = a * 2**shift / d with 55 significant bits or more (the lowest a sticky bit), then one
    // rounding by the hardware conversion and an exact scaling.
    const int64_t shift = 55 - (static_cast<int64_t>(bit_length(a)) - static_cast<int64_t>(bit_length(d)));
    BigInt num, den;
    if (shift >= 0) {
        mpz_mul_2exp(num.raw(), a.raw(), static_cast<mp_bitcnt_t>(shift));
        mpz_set(den.raw(), d.raw());
    } else {
        mpz_set(num.raw(), a.raw());
        mpz_mul_2exp(den.raw(), d.raw(), static_cast<mp_bitcnt_t>(-shift));
    }
    BigInt q, r;
    mpz_tdiv_qr(q.raw(), r.raw(), num.raw(), den.raw());
    // The binary exponent of the result: q lies in [2**54, 2**56).
    const int64_t exponent = static_cast<int64_t>(bit_length(q)) - 1 - shift;
    if (exponent > 1023) {
        return std::unexpected(RunError::exc(ExcType::OverflowError, "integer division result too large for a float"));
    }
    // Bits of q kept for the significand: 53, fewer for a subnormal result.
    int64_t keep = 53;
    if (exponent < -1022) keep = 53 - (-1022 - exponent);
    // Below half the smallest subnormal: zero.
    if (keep < 0) return negative ? -0.0 : 0.0;
    const int64_t drop = static_cast<int64_t>(bit_length(q)) - std::max<int64_t>(keep, 0);
    BigInt top, rest;
    bool sticky = mpz_sgn(r.raw()) != 0;
    if (drop > 0) {
        mpz_tdiv_q_2exp(top.raw(), q.raw(), static_cast<mp_bitcnt_t>(drop));
        mpz_tdiv_r_2exp(rest.raw(), q.raw(), static_cast<mp_bitcnt_t>(drop));
    } else {
        mpz_set(top.raw(), q.raw());
    }
    uint64_t t = mpz_get_ui(top.raw());
    if (drop > 0) {
        // Round half to even on the dropped bits and the remainder.
        const int cmp_half = [&] {
            BigInt half;
            mpz_setbit(half.raw(), static_cast<mp_bitcnt_t>(drop - 1));
            const int c = mpz_cmp(rest.raw(), half.raw());
            if (c == 0 && sticky) return 1;
            return c;
        }();
        if (cmp_half > 0 || (cmp_half == 0 && (t & 1))) ++t;
    }
    double result = std::ldexp(static_cast<double>(t), static_cast<int>(drop - shift));
    if (std::isinf(result))
        return std::unexpected(RunError::exc(ExcType::OverflowError, "integer division result too large for a float"));
    return negative ? -result : result;
}

std::expected<Value, RunError> convert_exact_result(VM& vm, BigFraction fraction, bool any_float) {
    fraction.reduce();
    if (!any_float && mpz_cmp_ui(fraction.denominator.raw(), 1) == 0)
        return from_bigint(std::move(fraction.numerator), vm.heap);
    auto d = fraction_to_double(fraction.numerator, fraction.denominator);
    if (!d) return std::unexpected(std::move(d.error()));
    return Value::floating(*d);
}

BigInt isqrt_of_fraction_round_to_odd(const BigInt& n, const BigInt& m) {
    BigInt q, a, check;
    mpz_fdiv_q(q.raw(), n.raw(), m.raw());
    mpz_sqrt(a.raw(), q.raw());
    mpz_mul(check.raw(), a.raw(), a.raw());
    mpz_mul(check.raw(), check.raw(), m.raw());
    if (mpz_cmp(check.raw(), n.raw()) != 0) mpz_setbit(a.raw(), 0);
    return a;
}

std::expected<double, RunError> float_sqrt_of_fraction(const BigInt& n, const BigInt& m) {
    const int64_t diff = static_cast<int64_t>(bit_length(n)) - static_cast<int64_t>(bit_length(m)) - 109;
    const int64_t q = diff >= 0 ? diff / 2 : -((-diff + 1) / 2);
    BigInt r, d;
    if (q >= 0) {
        BigInt shifted;
        mpz_mul_2exp(shifted.raw(), m.raw(), static_cast<mp_bitcnt_t>(2 * q));
        r = isqrt_of_fraction_round_to_odd(n, shifted);
        mpz_mul_2exp(r.raw(), r.raw(), static_cast<mp_bitcnt_t>(q));
        mpz_set_ui(d.raw(), 1);
    } else {
        BigInt shifted;
        mpz_mul_2exp(shifted.raw(), n.raw(), static_cast<mp_bitcnt_t>(-2 * q));
        r = isqrt_of_fraction_round_to_odd(shifted, m);
        mpz_set_ui(d.raw(), 1);
        mpz_mul_2exp(d.raw(), d.raw(), static_cast<mp_bitcnt_t>(-q));
    }
    return fraction_to_double(r, d);
}

}  // namespace orvik
