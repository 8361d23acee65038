// Addition, subtraction, multiplication, fused multiply-add, division, unary plus and minus,
// and the integer-division family over one exact core.
#include <algorithm>

#include "orvik/modules/decimal/decimal_number.h"
#include "orvik/modules/decimal/round_rule.h"

namespace orvik::decimal {

namespace {

uint64_t sat_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

Decimal negated(Decimal d) {
    d.sign = !d.sign;
    return d;
}

}  // namespace

DecResult Decimal::add(const Decimal& a, const Decimal& b, OpContext& op) {
    if (a.is_special() || b.is_special()) {
        if (auto n = check_nans(a, &b, op)) return *n;
        if (a.is_infinite()) {
            if (b.is_infinite() && a.sign != b.sign) {
                op.raise(cond::InvalidOperation);
                return nan();
            }
            return a;
        }
        return b;
    }
    const int64_t ideal = std::min(a.exp, b.exp);
    const bool zero_sign = op.ctx.rounding == Rounding::Floor;
    if (a.coeff.is_zero() && b.coeff.is_zero()) {
        const bool sign = (a.sign && b.sign) || (a.sign != b.sign && zero_sign);
        return finalize(finite(sign, Coeff(), ideal), op);
    }
    if (a.coeff.is_zero() || b.coeff.is_zero()) {
        const Decimal& x = a.coeff.is_zero() ? b : a;
        const int64_t target = std::max(ideal, x.exp - op.ctx.prec - 1);
        auto moved = rescale(x, target, op.ctx.rounding, op);
        if (!moved) return moved;
        return finalize(std::move(*moved), op);
    }
    const bool a_big = a.exp >= b.exp;
    const Decimal& big = a_big ? a : b;
    const Decimal& small_in = a_big ? b : a;
    const int64_t big_digits = big.coeff.digits();
    const int64_t limit = big.exp + std::min<int64_t>(-1, big_digits - op.ctx.prec - 2);
    Decimal replaced;
    const Decimal* small = &small_in;
    if (small_in.adjusted() < limit) {
        replaced = finite(small_in.sign, Coeff(1), limit);
        small = &replaced;
    }
    const auto shift = static_cast<uint64_t>(big.exp - small->exp);
    if (big.sign == small->sign && shift > 0 && big_digits <= op.ctx.prec) {
        // Same signs, and the exact sum would lose digits of the smaller operand only: those
        // are dropped before the addition, and their first digit and the rest decide the
        // rounding, instead of aligning everything and dropping afterwards.
        const int64_t prec = op.ctx.prec;
        const int64_t n = std::max<int64_t>(big_digits + static_cast<int64_t>(shift), small->coeff.digits());
        const int64_t drop = n - prec;
        if (drop > 0 && static_cast<uint64_t>(drop) <= shift && small->exp + drop >= op.ctx.etiny()) {
            if (auto e = check_digit_budget(op, static_cast<uint64_t>(prec) + 1, 2)) return std::unexpected(*e);
            ShiftOut low = Coeff::shr_digits(small->coeff, drop);
            const auto lift = static_cast<int64_t>(shift) - drop;
            Coeff sum = lift > 0 ? Coeff::add(Coeff::shl_digits(big.coeff, lift), low.quotient) : Coeff::add(big.coeff, low.quotient);
            int64_t exp = small->exp + drop;
            int round_digit = low.round_digit;
            bool sticky = low.sticky;
            if (sum.digits() > prec) {
                // The carry made one digit more.
                ShiftOut carried = Coeff::shr_digits(sum, 1);
                sticky = sticky || round_digit != 0;
                round_digit = carried.round_digit;
                sum = std::move(carried.quotient);
                ++exp;
            }
            op.raise(cond::Rounded | (round_digit != 0 || sticky ? cond::Inexact : 0));
            if (rounds_up(op.ctx.rounding, big.sign, sum, round_digit, sticky)) {
                Coeff::increment(sum);
                if (sum.digits() > prec) {
                    sum = Coeff::shr_digits(sum, 1).quotient;
                    ++exp;
                }
            }
            return finalize(finite(big.sign, std::move(sum), exp), op);
        }
    }
    if (auto e = check_digit_budget(op, sat_add(static_cast<uint64_t>(big_digits), shift), 2)) return std::unexpected(*e);
    Coeff shifted_store;
    if (shift) shifted_store = Coeff::shl_digits(big.coeff, static_cast<int64_t>(shift));
    const Coeff& shifted = shift ? shifted_store : big.coeff;
    const Coeff& sc = small->coeff;
    if (big.sign == small->sign) return finalize(finite(big.sign, Coeff::add(shifted, sc), small->exp), op);
    const int c = Coeff::cmp(shifted, sc);
    if (c == 0) return finalize(finite(zero_sign, Coeff(), ideal), op);
    if (c > 0) return finalize(finite(big.sign, Coeff::sub(shifted, sc), small->exp), op);
    return finalize(finite(small->sign, Coeff::sub(sc, shifted), small->exp), op);
}

DecResult Decimal::subtract(const Decimal& a, const Decimal& b, OpContext& op) {
    if (a.is_special() || b.is_special())
        if (auto n = check_nans(a, &b, op)) return *n;
    return add(a, negated(b), op);
}

DecResult Decimal::multiply(const Decimal& a, const Decimal& b, OpContext& op) {
    const bool sign = a.sign != b.sign;
    if (a.is_special() || b.is_special()) {
        if (auto n = check_nans(a, &b, op)) return *n;
        if (a.is_zero() || b.is_zero()) {
            op.raise(cond::InvalidOperation);
            return nan();
        }
        return infinity(sign);
    }
    if (a.coeff.is_zero() || b.coeff.is_zero()) return finalize(finite(sign, Coeff(), a.exp + b.exp), op);
    const uint64_t n = static_cast<uint64_t>(a.coeff.digits() + b.coeff.digits());
    if (auto e = check_digit_budget(op, n, 5)) return std::unexpected(*e);
    return finalize(finite(sign, Coeff::mul(a.coeff, b.coeff), a.exp + b.exp), op);
}

DecResult Decimal::fma(const Decimal& a, const Decimal& b, const Decimal& c, OpContext& op) {
    Decimal product;
    const bool sign = a.sign != b.sign;
    if (a.is_snan() || b.is_snan()) {
        op.raise(cond::InvalidOperation);
        Decimal q = a.is_snan() ? a : b;
        q.special = Special::QuietNan;
        q.exp = 0;
        return q.fix_nan(op.ctx.prec, op.ctx.clamp);
    }
    if (a.is_qnan()) {
        product = a;
    } else if (b.is_qnan()) {
        product = b;
    } else if (a.is_infinite() || b.is_infinite()) {
        if (a.is_zero() || b.is_zero()) {
            op.raise(cond::InvalidOperation);
            return nan();
        }
        product = infinity(sign);
    } else {
        if (!a.coeff.is_zero() && !b.coeff.is_zero())
            if (auto e = check_digit_budget(op, static_cast<uint64_t>(a.coeff.digits() + b.coeff.digits()), 3))
                return std::unexpected(*e);
        product = finite(sign, Coeff::mul(a.coeff, b.coeff), a.exp + b.exp);
    }
    return add(product, c, op);
}

DecResult Decimal::divide(const Decimal& a, const Decimal& b, OpContext& op) {
    const bool sign = a.sign != b.sign;
    if (a.is_special() || b.is_special()) {
        if (auto n = check_nans(a, &b, op)) return *n;
        if (a.is_infinite() && b.is_infinite()) {
            op.raise(cond::InvalidOperation);
            return nan();
        }
        if (a.is_infinite()) return infinity(sign);
        op.raise(cond::Clamped);
        return finite(sign, Coeff(), op.ctx.etiny());
    }
    if (b.coeff.is_zero()) {
        if (a.coeff.is_zero()) {
            op.raise(cond::DivisionUndefined);
            return nan();
        }
        op.raise(cond::DivisionByZero);
        return infinity(sign);
    }
    if (a.coeff.is_zero()) return finalize(finite(sign, Coeff(), a.exp - b.exp), op);
    const int64_t da = a.coeff.digits();
    const int64_t db = b.coeff.digits();
    const int64_t prec = op.ctx.prec;
    // a * 10^shift / b has prec or prec + 1 digits; exactly prec when a >= b of the same length.
    int64_t shift = db - da + prec;
    if (da == db && Coeff::cmp(a.coeff, b.coeff) >= 0) --shift;
    auto quotient = [&](int64_t s) -> std::expected<std::pair<Coeff, Coeff>, ResourceError> {
        if (s >= 0) {
            if (auto e = check_digit_budget(op, static_cast<uint64_t>(da + s), 6)) return std::unexpected(*e);
            return Coeff::divmod(Coeff::shl_digits(a.coeff, s), b.coeff);
        }
        if (auto e = check_digit_budget(op, static_cast<uint64_t>(db - s), 6)) return std::unexpected(*e);
        return Coeff::divmod(a.coeff, Coeff::shl_digits(b.coeff, -s));
    };
    auto qr = quotient(shift);
    if (!qr) return std::unexpected(qr.error());
    if (!qr->second.is_zero() && qr->first.digits() == prec) {
        const int64_t exp = a.exp - b.exp - shift;
        if (exp >= op.ctx.etiny()) {
            // Exactly prec digits at a normal exponent: the remainder against half the divisor
            // decides the rounding, and finalisation has nothing left to drop.
            const Coeff& r = qr->second;
            Coeff scaled;
            if (shift < 0) scaled = Coeff::shl_digits(b.coeff, -shift);
            const int half = Coeff::cmp(Coeff::add(r, r), shift < 0 ? scaled : b.coeff);
            Coeff& q = qr->first;
            if (rounds_up(op.ctx.rounding, sign, q, half < 0 ? 0 : 5, half != 0)) Coeff::increment(q);
            op.raise(cond::Inexact | cond::Rounded);
            return finalize(finite(sign, std::move(q), exp), op);
        }
        // Near the bottom of the range the rounding happens at Etiny: one more digit.
        qr = quotient(++shift);
        if (!qr) return std::unexpected(qr.error());
    }
    int64_t exp = a.exp - b.exp - shift;
    Coeff& q = qr->first;
    if (!qr->second.is_zero()) {
        // At least prec + 1 digits: a last digit of 0 or 5 becomes 1 or 6, so that the
        // rounding sees the non-zero rest.
        const uint64_t last = q.word(0) % 10;
        if (last == 0 || last == 5) Coeff::increment(q);
    } else if (shift > 0) {
        const int64_t zeros = std::min(q.trailing_zeros(), shift);
        if (zeros > 0) {
            q = Coeff::shr_digits(q, zeros).quotient;
            exp += zeros;
        }
    }
    return finalize(finite(sign, std::move(q), exp), op);
}

DecResult Decimal::plus(const Decimal& a, OpContext& op) {
    if (a.is_nan()) return *check_nans(a, nullptr, op);
    Decimal r = a;
    if (r.is_zero() && op.ctx.rounding != Rounding::Floor) r.sign = false;
    return finalize(std::move(r), op);
}

DecResult Decimal::minus(const Decimal& a, OpContext& op) {
    if (a.is_nan()) return *check_nans(a, nullptr, op);
    Decimal r = a;
    r.sign = !r.sign;
    if (r.is_zero() && op.ctx.rounding != Rounding::Floor) r.sign = false;
    return finalize(std::move(r), op);
}

namespace {

struct CoreAnswer {
    Decimal quotient;
    Decimal remainder;
    bool impossible = false;
};

// Both coefficients at the smaller exponent.
std::expected<std::pair<Coeff, Coeff>, ResourceError> align_coefficients(const Decimal& a, const Decimal& b, const OpContext& op) {
    if (a.exp >= b.exp) {
        const auto d = static_cast<uint64_t>(a.exp - b.exp);
        if (auto e = check_digit_budget(op, sat_add(static_cast<uint64_t>(a.coeff.digits()), d), 6)) return std::unexpected(*e);
        return std::pair{Coeff::shl_digits(a.coeff, static_cast<int64_t>(d)), b.coeff};
    }
    const auto d = static_cast<uint64_t>(b.exp - a.exp);
    if (auto e = check_digit_budget(op, sat_add(static_cast<uint64_t>(b.coeff.digits()), d), 6)) return std::unexpected(*e);
    return std::pair{a.coeff, Coeff::shl_digits(b.coeff, static_cast<int64_t>(d))};
}

std::expected<CoreAnswer, ResourceError> divide_core(const Decimal& a, const Decimal& b, OpContext& op) {
    const bool qsign = a.sign != b.sign;
    const int64_t ideal = b.is_infinite() ? a.exp : std::min(a.exp, b.exp);
    const int64_t expdiff = b.is_infinite() ? 0 : a.adjusted() - b.adjusted();
    if (a.coeff.is_zero() || b.is_infinite() || expdiff <= -2) {
        auto r = Decimal::rescale(a, ideal, op.ctx.rounding, op);
        if (!r) return std::unexpected(r.error());
        return CoreAnswer{Decimal::finite(qsign, Coeff(), 0), std::move(*r)};
    }
    if (expdiff <= op.ctx.prec) {
        auto aligned = align_coefficients(a, b, op);
        if (!aligned) return std::unexpected(aligned.error());
        auto [q, r] = Coeff::divmod(aligned->first, aligned->second);
        if (q.digits() <= op.ctx.prec)
            return CoreAnswer{Decimal::finite(qsign, std::move(q), 0), Decimal::finite(a.sign, std::move(r), ideal)};
    }
    op.raise(cond::DivisionImpossible);
    return CoreAnswer{Decimal::nan(), Decimal::nan(), true};
}

}  // namespace

DecResult Decimal::divide_int(const Decimal& a, const Decimal& b, OpContext& op) {
    const bool sign = a.sign != b.sign;
    if (auto n = check_nans(a, &b, op)) return *n;
    if (a.is_infinite()) {
        if (b.is_infinite()) {
            op.raise(cond::InvalidOperation);
            return nan();
        }
        return infinity(sign);
    }
    if (b.is_zero()) {
        op.raise(a.coeff.is_zero() ? cond::DivisionUndefined : cond::DivisionByZero);
        return a.coeff.is_zero() ? nan() : infinity(sign);
    }
    auto core = divide_core(a, b, op);
    if (!core) return std::unexpected(core.error());
    if (core->impossible) return nan();
    return finalize(std::move(core->quotient), op);
}

DecResult Decimal::remainder(const Decimal& a, const Decimal& b, OpContext& op) {
    if (auto n = check_nans(a, &b, op)) return *n;
    if (a.is_infinite()) {
        op.raise(cond::InvalidOperation);
        return nan();
    }
    if (b.is_zero()) {
        op.raise(a.coeff.is_zero() ? cond::DivisionUndefined : cond::InvalidOperation);
        return nan();
    }
    auto core = divide_core(a, b, op);
    if (!core) return std::unexpected(core.error());
    if (core->impossible) return nan();
    return finalize(std::move(core->remainder), op);
}

std::expected<std::pair<Decimal, Decimal>, ResourceError> Decimal::divmod(const Decimal& a, const Decimal& b, OpContext& op) {
    const bool sign = a.sign != b.sign;
    if (auto n = check_nans(a, &b, op)) return std::pair{*n, *n};
    if (a.is_infinite()) {
        op.raise(cond::InvalidOperation);
        if (b.is_infinite()) return std::pair{nan(), nan()};
        return std::pair{infinity(sign), nan()};
    }
    if (b.is_zero()) {
        if (a.coeff.is_zero()) {
            op.raise(cond::DivisionUndefined);
            return std::pair{nan(), nan()};
        }
        op.raise(cond::DivisionByZero | cond::InvalidOperation);
        return std::pair{infinity(sign), nan()};
    }
    auto core = divide_core(a, b, op);
    if (!core) return std::unexpected(core.error());
    if (core->impossible) return std::pair{nan(), nan()};
    auto q = finalize(std::move(core->quotient), op);
    if (!q) return std::unexpected(q.error());
    auto r = finalize(std::move(core->remainder), op);
    if (!r) return std::unexpected(r.error());
    return std::pair{std::move(*q), std::move(*r)};
}

DecResult Decimal::remainder_near(const Decimal& a, const Decimal& b, OpContext& op) {
    if (auto n = check_nans(a, &b, op)) return *n;
    if (a.is_infinite()) {
        op.raise(cond::InvalidOperation);
        return nan();
    }
    if (b.is_zero()) {
        op.raise(a.coeff.is_zero() ? cond::DivisionUndefined : cond::InvalidOperation);
        return nan();
    }
    if (b.is_infinite()) return finalize(a, op);
    const int64_t ideal = std::min(a.exp, b.exp);
    if (a.coeff.is_zero()) return finalize(finite(a.sign, Coeff(), ideal), op);
    const int64_t expdiff = a.adjusted() - b.adjusted();
    if (expdiff >= op.ctx.prec + 1) {
        op.raise(cond::DivisionImpossible);
        return nan();
    }
    if (expdiff <= -2) {
        auto r = rescale(a, ideal, op.ctx.rounding, op);
        if (!r) return r;
        return finalize(std::move(*r), op);
    }
    auto aligned = align_coefficients(a, b, op);
    if (!aligned) return std::unexpected(aligned.error());
    const Coeff& bb = aligned->second;
    auto [q, r] = Coeff::divmod(aligned->first, bb);
    bool sign = a.sign;
    const Coeff twice = Coeff::add(r, r);
    const int c = Coeff::cmp(twice, bb);
    if (c > 0 || (c == 0 && (q.word(0) & 1))) {
        r = Coeff::sub(bb, r);
        Coeff::increment(q);
        sign = !sign;
    }
    if (q.digits() > op.ctx.prec) {
        op.raise(cond::DivisionImpossible);
        return nan();
    }
    return finalize(finite(sign, std::move(r), ideal), op);
}

}  // namespace orvik::decimal
