// The fixed-point kernels of ln, log10, exp and the power: a real number z is carried as an
// integer near z * M for a scale M, or as c with an exponent e meaning c * 10^e. Every loop
// whose length depends on the data checks the memory and time limits each round.
#include <algorithm>

#include "orvik/modules/decimal/big_ops.h"
#include "orvik/modules/decimal/decimal_math.h"
#include "orvik/modules/decimal/ln10_digits.h"
#include "orvik_platform/panic.h"

namespace orvik::decimal {

using namespace big;

std::optional<ResourceError> check_resources(OpContext& op) {
    if (!op.tracker) return std::nullopt;
    if (auto e = op.tracker->check_memory()) return e;
    return op.tracker->check_time();
}

int64_t i64_digit_count(int64_t n) {
    const uint64_t m = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    return m == 0 ? 1 : word_digits(m);
}

int64_t big_digit_count(const BigInt& n) {
    if (sgn(n) == 0) return 1;
    if (mpz_size(n.raw()) == 1) return word_digits(mpz_getlimbn(n.raw(), 0));
    // mpz_sizeinbase is exact or one too large.
    const size_t d = mpz_sizeinbase(n.raw(), 10);
    const BigInt below = pow_ui(10, d - 1);
    return static_cast<int64_t>(mpz_cmpabs(n.raw(), below.raw()) < 0 ? d - 1 : d);
}

BigInt div_round_even(const BigInt& a, const BigInt& b) {
    BigInt q, r;
    fdivmod(a, b, q, r);
    mpz_mul_2exp(r.raw(), r.raw(), 1);
    if (mpz_odd_p(q.raw())) mpz_add_ui(r.raw(), r.raw(), 1);
    if (cmp(r, b) > 0) mpz_add_ui(q.raw(), q.raw(), 1);
    return q;
}

BigInt shift_round_even(const BigInt& x, uint64_t s) {
    if (s == 0) return x;
    BigInt q = shr(x, s);
    BigInt r;
    mpz_fdiv_r_2exp(r.raw(), x.raw(), s);
    mpz_mul_2exp(r.raw(), r.raw(), 1);
    if (mpz_odd_p(q.raw())) mpz_add_ui(r.raw(), r.raw(), 1);
    BigInt half;
    mpz_setbit(half.raw(), s);
    if (cmp(r, half) > 0) mpz_add_ui(q.raw(), q.raw(), 1);
    return q;
}

Checked<BigInt> power_of_ten_checked(int64_t n, OpContext& op) {
    if (n < 0) platform::panic("power of ten exponent is non-negative");
    if (auto e = check_digit_budget(op, static_cast<uint64_t>(n))) return std::unexpected(*e);
    return pow_ui(10, static_cast<uint64_t>(n));
}

Checked<std::optional<BigInt>> shift_decimal_exact(const BigInt& n, int64_t e, OpContext& op) {
    if (sgn(n) == 0) return std::optional<BigInt>(BigInt());
    if (e >= 0) {
        auto p = power_of_ten_checked(e, op);
        if (!p) return std::unexpected(p.error());
        return std::optional<BigInt>(n * *p);
    }
    const uint64_t k = 0 - static_cast<uint64_t>(e);
    // Enough trailing zeros: n is divisible by 10^k (there are at most as many as digits).
    if (k > static_cast<uint64_t>(big_digit_count(n))) return std::optional<BigInt>();
    auto p = power_of_ten_checked(static_cast<int64_t>(k), op);
    if (!p) return std::unexpected(p.error());
    if (!mpz_divisible_p(n.raw(), p->raw())) return std::optional<BigInt>();
    BigInt q;
    mpz_divexact(q.raw(), n.raw(), p->raw());
    return std::optional<BigInt>(std::move(q));
}

namespace {

// The integer square root of n nearest to it, by Newton's iteration from a.
Checked<BigInt> sqrt_nearest(const BigInt& n, BigInt a, OpContext& op) {
    BigInt b;
    const BigInt neg = -n;
    while (cmp(a, b) != 0) {
        if (auto e = check_resources(op)) return std::unexpected(*e);
        b = a;
        a = shr(a - fdiv(neg, a), 1);
    }
    return a;
}

// ceil(10 * digits(M) / 24): the series length for a scale M.
int64_t series_terms(const BigInt& m) { return (10 * big_digit_count(m) + 23) / 24; }

}  // namespace

Checked<BigInt> fixed_ln(const BigInt& x, const BigInt& m, OpContext& op) {
    constexpr uint64_t L = 8;
    BigInt y = x - m;
    uint64_t r = 0;
    for (;;) {
        if (auto e = check_resources(op)) return std::unexpected(*e);
        const BigInt ay = abs(y);
        const bool more = r <= L ? cmp(shl(ay, L - r), m) >= 0 : cmp(shr(ay, r - L), m) >= 0;
        if (!more) break;
        const BigInt n = m * (m + shift_round_even(y, r));
        auto s = sqrt_nearest(n, m, op);
        if (!s) return std::unexpected(s.error());
        y = div_round_even(shl(m * y, 1), m + *s);
        ++r;
    }
    const int64_t t = series_terms(m);
    const BigInt ys = shift_round_even(y, r);
    BigInt w = div_round_even(m, BigInt(t));
    for (int64_t k = t - 1; k >= 1; --k) {
        if (auto e = check_resources(op)) return std::unexpected(*e);
        w = div_round_even(m, BigInt(k)) - div_round_even(ys * w, m);
    }
    return div_round_even(w * y, m);
}

Checked<BigInt> ln10_digits(int64_t p, OpContext& op) {
    if (p < 0) platform::panic("p is non-negative");
    const int64_t count = p + 1;
    if (count <= static_cast<int64_t>(kLn10Digits.size())) {
        BigInt r;
        const std::string head(kLn10Digits.substr(0, static_cast<size_t>(count)));
        mpz_set_str(r.raw(), head.c_str(), 10);
        return r;
    }
    std::string text;
    for (int64_t extra = 3;; extra += 3) {
        if (auto e = check_resources(op)) return std::unexpected(*e);
        auto m = power_of_ten_checked(p + extra + 2, op);
        if (!m) return std::unexpected(m.error());
        auto l = fixed_ln(*m * 10, *m, op);
        if (!l) return std::unexpected(l.error());
        text = div_round_even(*l, BigInt(100)).to_decimal();
        const size_t tail = std::min(text.size(), static_cast<size_t>(extra));
        if (text.find_first_not_of('0', text.size() - tail) != std::string::npos) break;
    }
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty()) text.pop_back();
    text.resize(std::min(text.size(), static_cast<size_t>(count)));
    BigInt r;
    mpz_set_str(r.raw(), text.c_str(), 10);
    return r;
}

namespace {

// f with c * 10^e = d * 10^f, 1 <= d < 10 for f >= 0 and 0.1 <= d < 1 for f < 0.
int64_t log_exponent(const BigInt& c, int64_t e) {
    const int64_t l = big_digit_count(c);
    return e + l >= 1 ? e + l - 1 : e + l;
}

// c * 10^k, or c / 10^-k rounded half-even.
Checked<BigInt> scale_coefficient(const BigInt& c, int64_t k, OpContext& op) {
    if (k >= 0) {
        auto p = power_of_ten_checked(k, op);
        if (!p) return std::unexpected(p.error());
        return c * *p;
    }
    auto p = power_of_ten_checked(-k, op);
    if (!p) return std::unexpected(p.error());
    return div_round_even(c, *p);
}

}  // namespace

Checked<BigInt> ln_coefficient(const BigInt& c, int64_t e, int64_t p, OpContext& op) {
    const int64_t pp = p + 2;
    const int64_t f = log_exponent(c, e);
    BigInt log_d;
    if (pp > 0) {
        auto scaled = scale_coefficient(c, e + pp - f, op);
        if (!scaled) return std::unexpected(scaled.error());
        auto m = power_of_ten_checked(pp, op);
        if (!m) return std::unexpected(m.error());
        auto l = fixed_ln(*scaled, *m, op);
        if (!l) return std::unexpected(l.error());
        log_d = std::move(*l);
    }
    BigInt f_log_ten;
    if (f != 0) {
        const int64_t extra = i64_digit_count(f) - 1;
        if (pp + extra >= 0) {
            auto l10 = ln10_digits(pp + extra, op);
            if (!l10) return std::unexpected(l10.error());
            f_log_ten = div_round_even(*l10 * f, pow_ui(10, static_cast<uint64_t>(extra)));
        }
    }
    return div_round_even(f_log_ten + log_d, BigInt(100));
}

Checked<BigInt> log10_coefficient(const BigInt& c, int64_t e, int64_t p, OpContext& op) {
    const int64_t q = p + 2;
    const int64_t f = log_exponent(c, e);
    BigInt log_d;
    BigInt log_tenpower;
    if (q > 0) {
        auto m = power_of_ten_checked(q, op);
        if (!m) return std::unexpected(m.error());
        auto scaled = scale_coefficient(c, e + q - f, op);
        if (!scaled) return std::unexpected(scaled.error());
        auto l = fixed_ln(*scaled, *m, op);
        if (!l) return std::unexpected(l.error());
        auto l10 = ln10_digits(q, op);
        if (!l10) return std::unexpected(l10.error());
        log_d = div_round_even(*l * *m, *l10);
        log_tenpower = *m * f;
    } else {
        auto pw = power_of_ten_checked(-q, op);
        if (!pw) return std::unexpected(pw.error());
        log_tenpower = div_round_even(BigInt(f), *pw);
    }
    return div_round_even(log_tenpower + log_d, BigInt(100));
}

Checked<BigInt> fixed_exp(const BigInt& x, const BigInt& m, OpContext& op) {
    constexpr uint64_t L = 8;
    const uint64_t r = bit_length(fdiv(shl(x, L), m));
    const int64_t t = series_terms(m);
    BigInt y = div_round_even(x, BigInt(t));
    const BigInt ms = shl(m, r);
    for (int64_t i = t - 1; i >= 1; --i) {
        if (auto e = check_resources(op)) return std::unexpected(*e);
        y = div_round_even(x * (ms + y), ms * i);
    }
    for (uint64_t k = r; k-- > 0;) {
        if (auto e = check_resources(op)) return std::unexpected(*e);
        const BigInt mk = shl(m, k + 2);
        y = div_round_even(y * (y + mk), mk);
    }
    return m + y;
}

Checked<std::pair<BigInt, int64_t>> exp_coefficient(const BigInt& c, int64_t e, int64_t p, OpContext& op) {
    const int64_t p2 = p + 2;
    const int64_t len = big_digit_count(c) + (sgn(c) < 0 ? 1 : 0);
    const int64_t extra = std::max<int64_t>(0, e + len - 1);
    const int64_t q = p2 + extra;
    const int64_t shift = e + q;
    BigInt cs;
    if (shift >= 0) {
        auto pw = power_of_ten_checked(shift, op);
        if (!pw) return std::unexpected(pw.error());
        cs = c * *pw;
    } else {
        auto pw = power_of_ten_checked(-shift, op);
        if (!pw) return std::unexpected(pw.error());
        cs = fdiv(c, *pw);
    }
    auto l10 = ln10_digits(q, op);
    if (!l10) return std::unexpected(l10.error());
    BigInt quot, rem;
    fdivmod(cs, *l10, quot, rem);
    auto pe = power_of_ten_checked(extra, op);
    if (!pe) return std::unexpected(pe.error());
    rem = div_round_even(rem, *pe);
    auto m = power_of_ten_checked(p2, op);
    if (!m) return std::unexpected(m.error());
    auto ex = fixed_exp(rem, *m, op);
    if (!ex) return std::unexpected(ex.error());
    // exp's shortcuts leave arguments up to 10^19 under the widest exponent limits, whose
    // quotients pass 2^63: such a result lies far outside every exponent range, so a quotient
    // held at +-4 * 10^18 finalises to the same overflow or underflow.
    constexpr int64_t kHeld = 4'000'000'000'000'000'000;
    const int64_t q64 = cmp(quot, kHeld) > 0 ? kHeld : cmp(quot, -kHeld) < 0 ? -kHeld : to_i64(quot);
    return std::pair{div_round_even(*ex, BigInt(1000)), q64 - p2 + 3};
}

Checked<std::pair<BigInt, int64_t>> power_coefficient(const BigInt& xc, int64_t xe, const BigInt& yc, int64_t ye,
                                                     int64_t p, OpContext& op) {
    const int64_t n = big_digit_count(yc);
    const int64_t b = n + ye;
    auto lx = ln_coefficient(xc, xe, p + b + 1, op);
    if (!lx) return std::unexpected(lx.error());
    auto pn = power_of_ten_checked(n, op);
    if (!pn) return std::unexpected(pn.error());
    const BigInt pc = div_round_even(*lx * yc, *pn);
    if (sgn(pc) == 0) {
        if ((sgn(yc) > 0) == (big_digit_count(xc) + xe >= 1)) {
            auto pw = power_of_ten_checked(p - 1, op);
            if (!pw) return std::unexpected(pw.error());
            return std::pair{*pw + 1, 1 - p};
        }
        auto pw = power_of_ten_checked(p, op);
        if (!pw) return std::unexpected(pw.error());
        return std::pair{*pw - 1, -p};
    }
    auto r = exp_coefficient(pc, -(p + 1), p + 1, op);
    if (!r) return std::unexpected(r.error());
    return std::pair{div_round_even(r->first, BigInt(10)), r->second + 1};
}

Checked<bool> correctly_roundable(const BigInt& c, int64_t p, OpContext& op) {
    const int64_t k = big_digit_count(c) - p - 1;
    if (k < 0) return true;
    auto pw = power_of_ten_checked(k, op);
    if (!pw) return std::unexpected(pw.error());
    return !mpz_divisible_p(c.raw(), (*pw * 5).raw());
}

std::pair<BigInt, int64_t> strip_trailing_zeros(const Decimal& v) {
    const int64_t t = v.coeff.is_zero() ? 0 : v.coeff.trailing_zeros();
    BigInt c = v.coeff.to_big_integer();
    if (t > 0) mpz_divexact(c.raw(), c.raw(), pow_ui(10, static_cast<uint64_t>(t)).raw());
    return {std::move(c), v.exp + t};
}

std::pair<BigInt, int64_t> integral_parts(const Decimal& v) {
    if (v.exp < 0) {
        auto [c, e] = strip_trailing_zeros(v);
        return {std::move(c), std::max<int64_t>(0, e)};
    }
    return {v.coeff.to_big_integer(), v.exp};
}

Checked<BigInt> integral_value(const Decimal& v, OpContext& op) {
    auto [c, e] = integral_parts(v);
    if (e == 0) return std::move(c);
    if (auto err = check_digit_budget(op, static_cast<uint64_t>(e) + static_cast<uint64_t>(big_digit_count(c))))
        return std::unexpected(*err);
    return c * pow_ui(10, static_cast<uint64_t>(e));
}

}  // namespace orvik::decimal
