// The dispatcher of the one-operand operations, shared by the Decimal and Context methods:
// predicates, copies, number_class, logb, normalize, logical_invert, and the calls into the
// arithmetic and the transcendental functions.
#include <algorithm>

#include "orvik/modules/decimal/decimal_math.h"

namespace orvik::decimal {

namespace {

Checked<UnaryAnswer> wrap(DecResult r) {
    if (!r) return std::unexpected(r.error());
    return UnaryAnswer{std::move(*r)};
}

std::string number_class(const Decimal& a, int64_t emin) {
    if (a.is_snan()) return "sNaN";
    if (a.is_qnan()) return "NaN";
    const char* sign = a.sign ? "-" : "+";
    if (a.is_infinite()) return std::string(sign) + "Infinity";
    if (a.coeff.is_zero()) return std::string(sign) + "Zero";
    if (a.is_subnormal(emin)) return std::string(sign) + "Subnormal";
    return std::string(sign) + "Normal";
}

DecResult logb(const Decimal& a, OpContext& op) {
    if (a.is_nan()) return *check_nans(a, nullptr, op);
    if (a.is_infinite()) return Decimal::infinity(false);
    if (a.coeff.is_zero()) {
        op.raise(cond::DivisionByZero);
        return Decimal::infinity(true);
    }
    const int64_t adj = a.adjusted();
    const uint64_t m = adj < 0 ? 0 - static_cast<uint64_t>(adj) : static_cast<uint64_t>(adj);
    return Decimal::finalize(Decimal::finite(adj < 0, Coeff::from_u128(m), 0), op);
}

DecResult normalize(const Decimal& a, OpContext& op) {
    if (a.is_nan()) return *check_nans(a, nullptr, op);
    auto r = Decimal::finalize(a, op);
    if (!r || r->is_infinite()) return r;
    if (r->coeff.is_zero()) return Decimal::finite(r->sign, Coeff(), 0);
    const int64_t ceiling = op.ctx.clamp ? op.ctx.etop() : op.ctx.emax;
    const int64_t room = std::max<int64_t>(ceiling - r->exp, 0);
    const int64_t drop = std::min(r->coeff.trailing_zeros(), room);
    if (drop == 0) return r;
    return Decimal::finite(r->sign, Coeff::shr_digits(r->coeff, drop).quotient, r->exp + drop);
}

DecResult logical_invert(const Decimal& a, OpContext& op) {
    const int64_t prec = op.ctx.prec;
    if (auto e = check_digit_budget(op, static_cast<uint64_t>(prec))) return std::unexpected(*e);
    const Decimal ones = Decimal::finite(false, Coeff::repdigit(1, prec), 0);
    return Decimal::logical_op(a, ones, op, Decimal::Logic::Xor);
}

}  // namespace

Checked<UnaryAnswer> apply_unary_op(UnaryOp code, const Decimal& a, OpContext& op) {
    using U = UnaryOp;
    switch (code) {
        case U::Abs:
            if (a.is_nan()) return UnaryAnswer{*check_nans(a, nullptr, op)};
            return wrap(a.sign ? Decimal::minus(a, op) : Decimal::plus(a, op));
        case U::Canonical: case U::CopyDecimal: return UnaryAnswer{a};
        case U::CopyAbs: {
            Decimal r = a;
            r.sign = false;
            return UnaryAnswer{std::move(r)};
        }
        case U::CopyNegate: {
            Decimal r = a;
            r.sign = !r.sign;
            return UnaryAnswer{std::move(r)};
        }
        case U::Exp: return wrap(decimal_exp(a, op));
        case U::IsCanonical: return UnaryAnswer{true};
        case U::IsFinite: return UnaryAnswer{a.is_finite()};
        case U::IsInfinite: return UnaryAnswer{a.is_infinite()};
        case U::IsNan: return UnaryAnswer{a.is_nan()};
        case U::IsNormal: return UnaryAnswer{a.is_finite() && !a.coeff.is_zero() && a.adjusted() >= op.ctx.emin};
        case U::IsQnan: return UnaryAnswer{a.is_qnan()};
        case U::IsSigned: return UnaryAnswer{a.sign};
        case U::IsSnan: return UnaryAnswer{a.is_snan()};
        case U::IsSubnormal: return UnaryAnswer{a.is_subnormal(op.ctx.emin)};
        case U::IsZero: return UnaryAnswer{a.is_zero()};
        case U::Ln: return wrap(decimal_ln(a, op));
        case U::Log10: return wrap(decimal_log10(a, op));
        case U::Logb: return wrap(logb(a, op));
        case U::LogicalInvert: return wrap(logical_invert(a, op));
        case U::Minus: return wrap(Decimal::minus(a, op));
        case U::NextMinus: return wrap(Decimal::next_step(a, op, true));
        case U::NextPlus: return wrap(Decimal::next_step(a, op, false));
        case U::Normalize: return wrap(normalize(a, op));
        case U::NumberClass: return UnaryAnswer{number_class(a, op.ctx.emin)};
        case U::Plus: return wrap(Decimal::plus(a, op));
        case U::Sqrt: return wrap(decimal_sqrt(a, op));
        case U::ToEngString: return UnaryAnswer{decimal_to_string(a, true, op.ctx.capitals)};
        case U::ToIntegral: case U::ToIntegralValue: return wrap(Decimal::to_integral_value(a, std::nullopt, op));
        case U::ToIntegralExact: return wrap(Decimal::to_integral_exact(a, std::nullopt, op));
        case U::ToSciString: return UnaryAnswer{decimal_to_string(a, false, op.ctx.capitals)};
        case U::Apply: return wrap(Decimal::finalize(a, op));
    }
    return UnaryAnswer{a};
}

}  // namespace orvik::decimal
