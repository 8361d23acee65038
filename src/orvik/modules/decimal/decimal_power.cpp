// The power: special operands, the power of one, the overflow and underflow shortcut, integer
// exponents through an exact search and then a correctly rounded loop, other exponents through
// ln and exp; and the modular power of integers.
#include <algorithm>

#include "orvik/modules/decimal/big_ops.h"
#include "orvik/modules/decimal/decimal_math.h"
#include "orvik_platform/panic.h"

namespace orvik::decimal {

using namespace big;

namespace {

using i128 = __int128;

constexpr int64_t kExponentClamp = 4'000'000'000'000'000'000;

int64_t clamp_exponent(const BigInt& e) {
    if (cmp(e, kExponentClamp) > 0) return kExponentClamp;
    if (cmp(e, -kExponentClamp) < 0) return -kExponentClamp;
    return to_i64(e);
}

// 100 * digits(c) minus a correction by the leading digit: a lower bound of 100 * log10(c).
i128 log10_lower_bound(const BigInt& c) {
    static constexpr int kCorrection[10] = {0, 100, 70, 53, 40, 31, 23, 16, 10, 5};
    const std::string text = c.to_decimal();
    return static_cast<i128>(100) * static_cast<i128>(text.size()) - kCorrection[text[0] - '0'];
}

Decimal coefficient_decimal(const BigInt& c, int64_t exp, bool sign) {
    return Decimal::finite(sign, Coeff::from_big_integer(c), exp);
}

// The shared tail of the two negative-exponent branches: e * |y| and xe * |y| when both are
// integers and e * |y| stays within emax.
Checked<std::optional<std::pair<BigInt, BigInt>>> scale_exact_exponents(const BigInt& e, const BigInt& xe, const BigInt& yc,
                                                                       int64_t ye, i128 emax, OpContext& op) {
    using Out = std::optional<std::pair<BigInt, BigInt>>;
    int64_t emax_digits = 1;
    for (i128 v = emax; v >= 10; v /= 10) ++emax_digits;
    if (ye >= emax_digits) return Out();
    auto e2 = shift_decimal_exact(e * yc, ye, op);
    if (!e2) return std::unexpected(e2.error());
    if (!*e2) return Out();
    auto xe2 = shift_decimal_exact(xe * yc, ye, op);
    if (!xe2) return std::unexpected(xe2.error());
    if (!*xe2) return Out();
    if (cmp(**e2, from_i128(emax)) > 0) return Out();
    return Out(std::pair{std::move(**e2), std::move(**xe2)});
}

}  // namespace

Checked<std::optional<Decimal>> try_exact_power(const Decimal& a, const Decimal& y, int64_t p, OpContext& op) {
    using Out = std::optional<Decimal>;
    auto [xc, xe_i] = strip_trailing_zeros(a);
    auto [yc, ye] = strip_trailing_zeros(y);
    BigInt xe(xe_i);
    if (cmp(xc, 1) == 0) {
        xe = xe * yc;
        while (sgn(xe) != 0 && divisible_ui(xe, 10)) {
            mpz_divexact_ui(xe.raw(), xe.raw(), 10);
            ++ye;
        }
        if (ye < 0) return Out();
        auto pw = power_of_ten_checked(ye, op);
        if (!pw) return std::unexpected(pw.error());
        BigInt exponent = xe * *pw;
        if (y.sign) exponent = -exponent;
        BigInt zeros;
        if (!y.sign) {
            auto m = integral_value(y, op);
            if (!m) return std::unexpected(m.error());
            const BigInt ideal = *m * a.exp;
            const BigInt diff = exponent - ideal;
            zeros = cmp(diff, p - 1) < 0 ? diff : BigInt(p - 1);
        }
        if (!fits_i64(zeros)) platform::panic("at most the precision");
        const int64_t z = to_i64(zeros);
        if (auto e = check_digit_budget(op, static_cast<uint64_t>(z < 0 ? -z : z))) return std::unexpected(*e);
        return Out(Decimal::finite(false, Coeff::pow10(std::max<int64_t>(z, 0)), clamp_exponent(exponent - zeros)));
    }
    if (y.sign) {
        const uint64_t last = mpz_fdiv_ui(xc.raw(), 10);
        BigInt e;
        i128 emax = 0;
        if (last == 2 || last == 4 || last == 6 || last == 8) {
            if (mpz_popcount(xc.raw()) != 1) return Out();
            e = BigInt(static_cast<int64_t>(bit_length(xc) - 1));
            emax = static_cast<i128>(p) * 93 / 65;
        } else if (last == 5) {
            const int64_t e0 = static_cast<int64_t>(bit_length(xc) * 28 / 65);
            if (auto err = check_digit_budget(op, static_cast<uint64_t>(e0))) return std::unexpected(*err);
            BigInt q, r;
            fdivmod(pow_ui(5, static_cast<uint64_t>(e0)), xc, q, r);
            if (sgn(r) != 0) return Out();
            int64_t ev = e0;
            while (divisible_ui(q, 5)) {
                if (auto err = check_resources(op)) return std::unexpected(*err);
                mpz_divexact_ui(q.raw(), q.raw(), 5);
                --ev;
            }
            e = BigInt(ev);
            emax = static_cast<i128>(p) * 10 / 3;
        } else {
            return Out();
        }
        auto scaled = scale_exact_exponents(e, xe, yc, ye, emax, op);
        if (!scaled) return std::unexpected(scaled.error());
        if (!*scaled) return Out();
        auto& [e2, xe2] = **scaled;
        if (sgn(e2) < 0 || !mpz_fits_ulong_p(e2.raw())) platform::panic("bounded by emax");
        const uint64_t eu = mpz_get_ui(e2.raw());
        if (auto err = check_digit_budget(op, eu)) return std::unexpected(*err);
        const BigInt value = pow_ui(last == 5 ? 2 : 5, eu);
        if (big_digit_count(value) > p) return Out();
        return Out(coefficient_decimal(value, clamp_exponent(-e2 - xe2), false));
    }
    if (ye < 0) platform::panic("power of ten exponent is non-negative");
    auto pw = power_of_ten_checked(ye, op);
    if (!pw) return std::unexpected(pw.error());
    const BigInt m = yc * *pw;
    if (cmp(m, from_i128(static_cast<i128>(p) * 100 / log10_lower_bound(xc))) > 0) return Out();
    if (!mpz_fits_ulong_p(m.raw())) platform::panic("bounded by the precision");
    const uint64_t mu = mpz_get_ui(m.raw());
    const u128 t = static_cast<u128>(bit_length(xc)) * mu;
    const uint64_t budget = t >> 64 ? 6148914691236517205u : static_cast<uint64_t>(t / 3);
    if (auto err = check_digit_budget(op, budget)) return std::unexpected(*err);
    BigInt power;
    mpz_pow_ui(power.raw(), xc.raw(), mu);
    const BigInt xe2 = xe * static_cast<int64_t>(mu);
    const int64_t digits = big_digit_count(power);
    if (digits > p) return Out();
    auto mv = integral_value(y, op);
    if (!mv) return std::unexpected(mv.error());
    const BigInt diff = xe2 - *mv * a.exp;
    const BigInt zeros = cmp(diff, p - digits) < 0 ? diff : BigInt(p - digits);
    if (!fits_i64(zeros)) platform::panic("at most the precision");
    const int64_t z = std::max<int64_t>(to_i64(zeros), 0);
    if (auto err = check_digit_budget(op, static_cast<uint64_t>(digits + z))) return std::unexpected(*err);
    return Out(Decimal::finite(false, Coeff::shl_digits(Coeff::from_big_integer(power), z), clamp_exponent(xe2 - zeros)));
}

DecResult decimal_power_real(const Decimal& a, const Decimal& y, OpContext& op) {
    const int64_t digits = a.coeff.digits();
    const int64_t wide = std::max(digits, op.ctx.prec);
    const int64_t wp = wide > INT64_MAX - 23 ? INT64_MAX : wide + 23;
    if (auto e = check_digit_budget(op, wp > INT64_MAX / 2 ? UINT64_MAX : 2 * static_cast<uint64_t>(wp)))
        return std::unexpected(*e);
    OpContext w1{op.ctx, op.tracker, 0};
    w1.ctx.prec = wp;
    w1.ctx.emin = MIN_EMIN;
    w1.ctx.emax = MAX_EMAX;
    w1.ctx.rounding = Rounding::HalfEven;
    w1.ctx.clamp = false;
    auto l = decimal_ln(a, w1);
    if (!l) return l;
    const i128 exp = static_cast<i128>(l->exp) + y.exp;
    Decimal m = Decimal::finite(l->sign != y.sign, Coeff::mul(l->coeff, y.coeff),
                                static_cast<int64_t>(std::clamp<i128>(exp, INT64_MIN, INT64_MAX)));
    auto mf = Decimal::finalize(std::move(m), w1);
    if (!mf) return mf;
    OpContext w2{w1.ctx, op.tracker, 0};
    auto r = decimal_exp(*mf, w2);
    if (!r) return r;
    op.raise(w2.status);
    Decimal out = std::move(*r);
    if (out.is_infinite()) {
        out = Decimal::finite(false, Coeff(1), 2'000'000'000'000'000'001);
    } else if (decimal_is_one(out)) {
        const int64_t p = op.ctx.prec;
        if (auto e = check_digit_budget(op, static_cast<uint64_t>(p))) return std::unexpected(*e);
        out = Decimal::finite(false, Coeff::pow10(p - 1), 1 - p);
    }
    return Decimal::finalize(std::move(out), op);
}

namespace {

DecResult modular_power(const Decimal& x, const Decimal& y, const Decimal& m, OpContext& op) {
    for (const Decimal* v : {&x, &y, &m}) {
        if (v->is_snan()) {
            op.raise(cond::InvalidOperation);
            Decimal q = *v;
            q.special = Special::QuietNan;
            return q.fix_nan(op.ctx.prec, op.ctx.clamp);
        }
    }
    for (const Decimal* v : {&x, &y, &m})
        if (v->is_qnan()) return v->fix_nan(op.ctx.prec, op.ctx.clamp);
    if (!x.is_integer() || !y.is_integer() || !m.is_integer()) return invalid_operation(op);
    if (y.sign && !y.coeff.is_zero()) return invalid_operation(op);
    if (m.coeff.is_zero()) return invalid_operation(op);
    if (m.adjusted() >= op.ctx.prec) return invalid_operation(op);
    if (y.coeff.is_zero() && x.coeff.is_zero()) return invalid_operation(op);
    const bool sign = y.is_even() ? false : x.sign;
    auto modulus = integral_value(m, op);
    if (!modulus) return std::unexpected(modulus.error());
    auto [b, be] = integral_parts(x);
    auto [k, n] = integral_parts(y);
    const BigInt& mod = *modulus;
    BigInt ten_part;
    mpz_powm_ui(ten_part.raw(), BigInt(10).raw(), static_cast<uint64_t>(be), mod.raw());
    b = fmod(fmod(b, mod) * ten_part, mod);
    if (n <= 10000) {
        auto pw = power_of_ten_checked(n, op);
        if (!pw) return std::unexpected(pw.error());
        const BigInt exponent = k * *pw;
        mpz_powm(b.raw(), b.raw(), exponent.raw(), mod.raw());
    } else {
        mpz_powm(b.raw(), b.raw(), k.raw(), mod.raw());
        for (int64_t i = 0; i < n; ++i) {
            if (auto e = check_resources(op)) return std::unexpected(*e);
            mpz_powm_ui(b.raw(), b.raw(), 10, mod.raw());
        }
    }
    return coefficient_decimal(b, 0, sign);
}

}  // namespace

DecResult decimal_power(const Decimal& x, const Decimal& y, const Decimal* modulo, OpContext& op) {
    if (modulo) return modular_power(x, y, *modulo, op);
    if (auto n = check_nans(x, &y, op)) return *n;
    if (y.is_finite() && y.coeff.is_zero()) {
        if (x.is_zero()) return invalid_operation(op);
        return Decimal::finite(false, Coeff(1), 0);
    }
    bool sign = false;
    Decimal a = x;
    if (x.sign) {
        if (y.is_finite() && y.is_integer()) {
            sign = !y.is_even();
            a.sign = false;
        } else if (x.is_zero()) {
            a.sign = false;
        } else {
            return invalid_operation(op);
        }
    }
    if (a.is_infinite()) return y.sign ? Decimal::finite(sign, Coeff(), 0) : Decimal::infinity(sign);
    if (a.coeff.is_zero()) return y.sign ? Decimal::infinity(sign) : Decimal::finite(sign, Coeff(), 0);
    const int64_t prec = op.ctx.prec;
    if (decimal_is_one(a)) {
        int64_t e;
        if (y.is_infinite() || !y.is_integer()) {
            op.raise(cond::Inexact | cond::Rounded);
            e = 1 - prec;
        } else {
            int64_t k = 0;
            if (!y.sign) {
                if (Decimal::cmp_numeric(y, Decimal::finite(false, Coeff::from_u128(static_cast<uint64_t>(prec)), 0)) > 0) {
                    k = prec;
                } else {
                    auto v = integral_value(y, op);
                    if (!v) return std::unexpected(v.error());
                    if (!fits_i64(*v)) platform::panic("bounded by the precision");
                    k = to_i64(*v);
                }
            }
            const i128 wide = static_cast<i128>(a.exp) * k;
            if (wide < 1 - prec) {
                e = 1 - prec;
                op.raise(cond::Rounded);
            } else {
                e = static_cast<int64_t>(wide);
            }
        }
        if (e > 0) platform::panic("between 1-prec and zero");
        if (auto err = check_digit_budget(op, static_cast<uint64_t>(-e))) return std::unexpected(*err);
        return Decimal::finite(sign, Coeff::pow10(-e), e);
    }
    if (y.is_infinite()) {
        if ((a.adjusted() < 0) != y.sign) return Decimal::finite(sign, Coeff(), 0);
        return Decimal::infinity(sign);
    }
    if (auto e = check_digit_budget(op, static_cast<uint64_t>(prec) + 8)) return std::unexpected(*e);
    const i128 bound = static_cast<i128>(log10_exp_bound(a)) + y.adjusted();
    std::optional<Decimal> shortcut;
    if ((a.adjusted() >= 0) == !y.sign) {
        if (bound >= i64_digit_count(op.ctx.emax)) shortcut = Decimal::finite(sign, Coeff(1), op.ctx.emax + 1);
    } else {
        const int64_t etiny = op.ctx.etiny();
        if (bound >= i64_digit_count(etiny)) shortcut = Decimal::finite(sign, Coeff(1), etiny - 1);
    }
    if (shortcut) return Decimal::finalize(std::move(*shortcut), op);
    if (!y.is_integer()) return decimal_power_real(a, y, op);
    auto exact = try_exact_power(a, y, prec + 1, op);
    if (!exact) return std::unexpected(exact.error());
    if (*exact) {
        (*exact)->sign = sign;
        return Decimal::finalize(std::move(**exact), op);
    }
    const BigInt xc = a.coeff.to_big_integer();
    BigInt yc = y.coeff.to_big_integer();
    if (y.sign) yc = -yc;
    for (int64_t extra = 3;; extra += 3) {
        if (auto e = check_resources(op)) return std::unexpected(*e);
        auto r = power_coefficient(xc, a.exp, yc, y.exp, prec + extra, op);
        if (!r) return std::unexpected(r.error());
        auto ok = correctly_roundable(r->first, prec, op);
        if (!ok) return std::unexpected(ok.error());
        if (*ok) return Decimal::finalize(coefficient_decimal(r->first, r->second, sign), op);
    }
}

}  // namespace orvik::decimal
