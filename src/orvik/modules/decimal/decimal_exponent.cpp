// quantize, the to-integral operations, next_plus/minus/toward, scaleb, rotate, shift, the
// digit-wise logical operations, and the binary-operation dispatcher.
#include <algorithm>

#include "orvik/modules/decimal/decimal_number.h"

namespace orvik::decimal {

namespace {

// The value of an integer operand: finite, exponent 0, within the signed 64-bit range.
std::optional<int64_t> integer_operand(const Decimal& b) {
    if (!b.is_finite() || b.exp != 0 || !b.coeff.fits_u64()) return std::nullopt;
    const uint64_t v = b.coeff.to_u64();
    if (b.sign) {
        if (v > (uint64_t{1} << 63)) return std::nullopt;
        return static_cast<int64_t>(0 - v);
    }
    if (v >= (uint64_t{1} << 63)) return std::nullopt;
    return static_cast<int64_t>(v);
}

// The coefficient's digits brought to exactly width characters.
std::string width_text(const Coeff& c, int64_t width) {
    std::string digits = c.digit_text();
    const auto w = static_cast<size_t>(width);
    if (digits.size() > w) return digits.substr(digits.size() - w);
    return std::string(w - digits.size(), '0') + digits;
}

bool is_logical(const Decimal& d) {
    if (!d.is_finite() || d.sign || d.exp != 0) return false;
    for (size_t i = 0; i < d.coeff.size(); ++i)
        for (uint64_t w = d.coeff[i]; w != 0; w /= 10)
            if (w % 10 > 1) return false;
    return true;
}

}  // namespace

DecResult Decimal::quantize(const Decimal& a, const Decimal& b, std::optional<Rounding> rounding, OpContext& op) {
    const Context& c = op.ctx;
    if (a.is_special() || b.is_special()) {
        if (auto n = check_nans(a, &b, op)) return *n;
        if (a.is_infinite() && b.is_infinite()) return a;
        return invalid_operation(op);
    }
    const int64_t t = b.exp;
    if (t < c.etiny() || t > c.emax) return invalid_operation(op);
    if (a.coeff.is_zero()) return finalize(finite(a.sign, Coeff(), t), op);
    const int64_t adj = a.adjusted();
    if (adj > c.emax || static_cast<__int128>(adj) - t + 1 > c.prec) return invalid_operation(op);
    auto r = rescale(a, t, rounding.value_or(c.rounding), op);
    if (!r) return r;
    if ((!r->coeff.is_zero() && r->adjusted() > c.emax) || r->coeff.digits() > c.prec) return invalid_operation(op);
    if (!r->coeff.is_zero() && r->adjusted() < c.emin) op.raise(cond::Subnormal);
    if (r->exp > a.exp) {
        if (cmp_numeric(*r, a) != 0) op.raise(cond::Inexact);
        op.raise(cond::Rounded);
    }
    return finalize(std::move(*r), op);
}

DecResult Decimal::to_integral_exact(const Decimal& a, std::optional<Rounding> rounding, OpContext& op) {
    if (a.is_nan()) return *check_nans(a, nullptr, op);
    if (a.is_infinite() || a.exp >= 0) return a;
    if (a.coeff.is_zero()) return finite(a.sign, Coeff(), 0);
    auto r = rescale(a, 0, rounding.value_or(op.ctx.rounding), op);
    if (!r) return r;
    if (cmp_numeric(*r, a) != 0) op.raise(cond::Inexact);
    op.raise(cond::Rounded);
    return r;
}

DecResult Decimal::to_integral_value(const Decimal& a, std::optional<Rounding> rounding, OpContext& op) {
    if (a.is_nan()) return *check_nans(a, nullptr, op);
    if (a.is_infinite() || a.exp >= 0) return a;
    return rescale(a, 0, rounding.value_or(op.ctx.rounding), op);
}

DecResult Decimal::next_step(const Decimal& a, OpContext& op, bool toward_minus) {
    if (a.is_nan()) return *check_nans(a, nullptr, op);
    if (a.is_infinite()) {
        if (a.sign == toward_minus) return a;
        if (auto e = check_digit_budget(op, static_cast<uint64_t>(op.ctx.prec))) return std::unexpected(*e);
        return finite(!toward_minus, Coeff::repdigit(9, op.ctx.prec), op.ctx.etop());
    }
    OpContext work{op.ctx, op.tracker, 0};
    work.ctx.rounding = toward_minus ? Rounding::Floor : Rounding::Ceiling;
    auto r = finalize(a, work);
    if (!r) return r;
    if (cmp_numeric(*r, a) != 0) return r;
    const Decimal tiny = finite(toward_minus, Coeff(1), work.ctx.etiny() - 1);
    return add(a, tiny, work);
}

DecResult Decimal::next_toward(const Decimal& a, const Decimal& b, OpContext& op) {
    if (auto n = check_nans(a, &b, op)) return *n;
    const int c = cmp_numeric(a, b);
    if (c == 0) return copy_sign(a, b);
    auto r = next_step(a, op, c > 0);
    if (!r) return r;
    if (r->is_infinite()) {
        op.raise(cond::Overflow | cond::Inexact | cond::Rounded);
    } else if (r->adjusted() < op.ctx.emin) {
        op.raise(cond::Underflow | cond::Subnormal | cond::Inexact | cond::Rounded);
        if (r->coeff.is_zero()) op.raise(cond::Clamped);
    }
    return r;
}

DecResult Decimal::scaleb(const Decimal& a, const Decimal& b, OpContext& op) {
    if (auto n = check_nans(a, &b, op)) return *n;
    const std::optional<int64_t> v = integer_operand(b);
    const __int128 bound = 2 * (static_cast<__int128>(op.ctx.prec) + op.ctx.emax);
    if (!v || *v < -bound || *v > bound) return invalid_operation(op);
    if (a.is_infinite()) return a;
    Decimal r = a;
    r.exp = a.exp + *v;
    return finalize(std::move(r), op);
}

DecResult Decimal::rotate_shift(const Decimal& a, const Decimal& b, OpContext& op, bool rotate) {
    if (auto n = check_nans(a, &b, op)) return *n;
    const std::optional<int64_t> v = integer_operand(b);
    const int64_t prec = op.ctx.prec;
    if (!v || *v < -prec || *v > prec) return invalid_operation(op);
    if (a.is_infinite()) return a;
    if (auto e = check_digit_budget(op, static_cast<uint64_t>(prec), 3)) return std::unexpected(*e);
    const std::string text = width_text(a.coeff, prec);
    std::string out;
    const auto p = static_cast<size_t>(prec);
    if (rotate) {
        const auto k = static_cast<size_t>(*v >= 0 ? *v : prec + *v);
        out = text.substr(k) + text.substr(0, k);
    } else if (*v >= 0) {
        out = (text + std::string(static_cast<size_t>(*v), '0')).substr(static_cast<size_t>(*v));
    } else {
        out = text.substr(0, p - static_cast<size_t>(-*v));
    }
    return finite(a.sign, Coeff::from_digit_text(out), a.exp);
}

DecResult Decimal::logical_op(const Decimal& a, const Decimal& b, OpContext& op, Logic logic) {
    if (!is_logical(a) || !is_logical(b)) return invalid_operation(op);
    const int64_t prec = op.ctx.prec;
    if (auto e = check_digit_budget(op, static_cast<uint64_t>(prec), 4)) return std::unexpected(*e);
    const std::string x = width_text(a.coeff, prec);
    const std::string y = width_text(b.coeff, prec);
    std::string out(x.size(), '0');
    for (size_t i = 0; i < x.size(); ++i) {
        const bool p = x[i] == '1';
        const bool q = y[i] == '1';
        const bool bit = logic == Logic::And ? (p && q) : logic == Logic::Or ? (p || q) : (p != q);
        out[i] = bit ? '1' : '0';
    }
    return finite(false, Coeff::from_digit_text(out), 0);
}

std::expected<BinaryAnswer, ResourceError> decimal_binary_op(DecimalBinaryOp code, const Decimal& a, const Decimal& b, OpContext& op) {
    using Op = DecimalBinaryOp;
    auto wrap = [](DecResult r) -> std::expected<BinaryAnswer, ResourceError> {
        if (!r) return std::unexpected(r.error());
        return BinaryAnswer{std::move(*r)};
    };
    switch (code) {
        case Op::Add: return wrap(Decimal::add(a, b, op));
        case Op::Compare: return wrap(Decimal::compare(a, b, op));
        case Op::CompareSignal: return wrap(Decimal::compare_signal(a, b, op));
        case Op::CompareTotal: {
            const int c = Decimal::cmp_total(a, b);
            return wrap(Decimal::finite(c < 0, c ? Coeff(1) : Coeff(), 0));
        }
        case Op::CompareTotalMag: {
            Decimal x = a;
            Decimal y = b;
            x.sign = y.sign = false;
            const int c = Decimal::cmp_total(x, y);
            return wrap(Decimal::finite(c < 0, c ? Coeff(1) : Coeff(), 0));
        }
        case Op::CopySign: return wrap(Decimal::copy_sign(a, b));
        case Op::Divide: return wrap(Decimal::divide(a, b, op));
        case Op::DivideInt: return wrap(Decimal::divide_int(a, b, op));
        case Op::Divmod: {
            auto r = Decimal::divmod(a, b, op);
            if (!r) return std::unexpected(r.error());
            return BinaryAnswer{std::move(*r)};
        }
        case Op::LogicalAnd: return wrap(Decimal::logical_op(a, b, op, Decimal::Logic::And));
        case Op::LogicalOr: return wrap(Decimal::logical_op(a, b, op, Decimal::Logic::Or));
        case Op::LogicalXor: return wrap(Decimal::logical_op(a, b, op, Decimal::Logic::Xor));
        case Op::Max: return wrap(Decimal::max_min(a, b, op, false, -1));
        case Op::MaxMag: return wrap(Decimal::max_min(a, b, op, true, -1));
        case Op::Min: return wrap(Decimal::max_min(a, b, op, false, 1));
        case Op::MinMag: return wrap(Decimal::max_min(a, b, op, true, 1));
        case Op::Multiply: return wrap(Decimal::multiply(a, b, op));
        case Op::NextToward: return wrap(Decimal::next_toward(a, b, op));
        case Op::Quantize: return wrap(Decimal::quantize(a, b, std::nullopt, op));
        case Op::Remainder: return wrap(Decimal::remainder(a, b, op));
        case Op::RemainderNear: return wrap(Decimal::remainder_near(a, b, op));
        case Op::Rotate: return wrap(Decimal::rotate_shift(a, b, op, true));
        case Op::SameQuantum: return BinaryAnswer{Decimal::same_quantum(a, b)};
        case Op::Scaleb: return wrap(Decimal::scaleb(a, b, op));
        case Op::Shift: return wrap(Decimal::rotate_shift(a, b, op, false));
        case Op::Subtract: return wrap(Decimal::subtract(a, b, op));
    }
    return wrap(Decimal::nan());
}

}  // namespace orvik::decimal
