// The context record and its templates, the trap decision, the memory pre-check, the NaN rules,
// and rounding: `Decimal::rescale` and `Decimal::finalize`.
#include <algorithm>

#include "orvik/modules/decimal/decimal_number.h"
#include "orvik/modules/decimal/round_rule.h"

namespace orvik::decimal {

std::optional<Rounding> rounding_from_name(std::string_view text) {
    for (uint8_t i = 0; i < 8; ++i)
        if (kRoundingNames[i] == text) return static_cast<Rounding>(i);
    return std::nullopt;
}

Context default_context() {
    Context c;
    c.traps = 0x02DE;
    return c;
}

Context basic_context() {
    Context c;
    c.prec = 9;
    c.rounding = Rounding::HalfUp;
    c.traps = 0x12DF;
    return c;
}

Context extended_context() {
    Context c;
    c.prec = 9;
    return c;
}

std::optional<TrappedSignal> raise_conditions(Context& context, Conditions status) {
    if (status == 0) return std::nullopt;
    context.flags |= status;
    const Conditions trapped = context.traps & status;
    if (trapped == 0) return std::nullopt;
    using types::ExcType;
    static constexpr ExcType kSignalTypes[9] = {
        ExcType::DecimalInvalidOperation, ExcType::DecimalFloatOperation, ExcType::DecimalDivisionByZero,
        ExcType::DecimalOverflow, ExcType::DecimalUnderflow, ExcType::DecimalSubnormal,
        ExcType::DecimalInexact, ExcType::DecimalRounded, ExcType::DecimalClamped};
    TrappedSignal out{ExcType::DecimalInvalidOperation, "["};
    for (int i = 0; i < 9; ++i) {
        if (trapped & kSignalMasks[i]) {
            out.type = kSignalTypes[i];
            break;
        }
    }
    static constexpr std::pair<Conditions, std::string_view> kOrder[13] = {
        {cond::InvalidOperation, "InvalidOperation"}, {cond::ConversionSyntax, "ConversionSyntax"},
        {cond::DivisionImpossible, "DivisionImpossible"}, {cond::DivisionUndefined, "DivisionUndefined"},
        {cond::InvalidContext, "InvalidContext"}, {cond::FloatOperation, "FloatOperation"},
        {cond::DivisionByZero, "DivisionByZero"}, {cond::Overflow, "Overflow"}, {cond::Underflow, "Underflow"},
        {cond::Subnormal, "Subnormal"}, {cond::Inexact, "Inexact"}, {cond::Rounded, "Rounded"},
        {cond::Clamped, "Clamped"}};
    bool first = true;
    for (const auto& [bit, name] : kOrder) {
        if (!(trapped & bit)) continue;
        if (!first) out.message += ", ";
        first = false;
        out.message += "<class 'decimal.";
        out.message += name;
        out.message += "'>";
    }
    out.message += "]";
    return out;
}

std::optional<ResourceError> check_digit_budget(const OpContext& op, uint64_t n, uint64_t copies) {
    const uint64_t one = coeff_bytes(n);
    const uint64_t bytes = one > UINT64_MAX / std::max<uint64_t>(copies, 1) ? UINT64_MAX : one * copies;
    if (n > kDigitCeiling) {
        const uint64_t limit = op.tracker && op.tracker->limits.max_memory ? *op.tracker->limits.max_memory
                                                                           : coeff_bytes(kDigitCeiling);
        const uint64_t in_use = memory_in_use();
        return ResourceError{ResourceError::Memory{limit, in_use > UINT64_MAX - bytes ? UINT64_MAX : in_use + bytes}};
    }
    if (n <= 65536 || !op.tracker) return std::nullopt;
    return op.tracker->check_memory(bytes);
}

bool Decimal::is_integer() const {
    if (is_special()) return false;
    if (exp >= 0 || coeff.is_zero()) return true;
    return coeff.trailing_zeros() >= -exp;
}

bool Decimal::is_even() const {
    if (exp > 0 || coeff.is_zero()) return true;
    return coeff.digit_at(-exp) % 2 == 0;
}

Decimal Decimal::fix_nan(int64_t prec, bool clamp) const {
    const int64_t longest = prec - (clamp ? 1 : 0);
    if (std::max<int64_t>(coeff.digits(), 1) <= longest) return *this;
    Decimal r;
    r.special = special;
    r.sign = sign;
    const auto whole = static_cast<size_t>(longest / kWordDigits);
    const int k = static_cast<int>(longest % kWordDigits);
    r.coeff.resize(std::min(coeff.size(), whole + (k ? 1 : 0)));
    for (size_t i = 0; i < r.coeff.size(); ++i) r.coeff.data()[i] = coeff[i];
    if (k && whole < r.coeff.size()) r.coeff.data()[whole] %= kPow10[k];
    r.coeff.normalize();
    return r;
}

namespace {

Decimal quiet(const Decimal& d, const OpContext& op) {
    Decimal q = d;
    q.special = Special::QuietNan;
    q.exp = 0;
    return q.fix_nan(op.ctx.prec, op.ctx.clamp);
}


}  // namespace

std::optional<Decimal> check_nans(const Decimal& a, const Decimal* b, OpContext& op) {
    if (a.is_snan()) {
        op.raise(cond::InvalidOperation);
        return quiet(a, op);
    }
    if (b && b->is_snan()) {
        op.raise(cond::InvalidOperation);
        return quiet(*b, op);
    }
    if (a.is_qnan()) return a.fix_nan(op.ctx.prec, op.ctx.clamp);
    if (b && b->is_qnan()) return b->fix_nan(op.ctx.prec, op.ctx.clamp);
    return std::nullopt;
}

std::optional<Decimal> compare_check_nans(const Decimal& a, const Decimal& b, OpContext& op) {
    const Decimal* found = a.is_snan() ? &a : b.is_snan() ? &b : a.is_qnan() ? &a : b.is_qnan() ? &b : nullptr;
    if (!found) return std::nullopt;
    op.raise(cond::InvalidOperation);
    return quiet(*found, op);
}

DecResult overflow_result(bool sign, OpContext& op) {
    op.raise(cond::Overflow);
    bool infinite = true;
    switch (op.ctx.rounding) {
        case Rounding::Down: case Rounding::Up05: infinite = false; break;
        case Rounding::Ceiling: infinite = !sign; break;
        case Rounding::Floor: infinite = sign; break;
        default: break;
    }
    if (infinite) return Decimal::infinity(sign);
    if (auto e = check_digit_budget(op, static_cast<uint64_t>(op.ctx.prec))) return std::unexpected(*e);
    return Decimal::finite(sign, Coeff::repdigit(9, op.ctx.prec), op.ctx.etop());
}

DecResult Decimal::rescale(const Decimal& d, int64_t target, Rounding rounding, const OpContext& op) {
    if (d.is_special()) return d;
    if (d.coeff.is_zero()) return finite(d.sign, Coeff(), target);
    if (d.exp < target) {
        // A shift past every digit keeps only the sticky bit.
        const u128 shift = static_cast<u128>(static_cast<__int128>(target) - d.exp);
        const int64_t n = shift > static_cast<u128>(d.coeff.digits() + 1) ? d.coeff.digits() + 1 : static_cast<int64_t>(shift);
        ShiftOut s = Coeff::shr_digits(d.coeff, n);
        if (rounds_up(rounding, d.sign, s.quotient, s.round_digit, s.sticky)) Coeff::increment(s.quotient);
        return finite(d.sign, std::move(s.quotient), target);
    }
    const uint64_t pad = static_cast<uint64_t>(d.exp) - static_cast<uint64_t>(target);
    const uint64_t digits = static_cast<uint64_t>(d.coeff.digits());
    const uint64_t n = pad > UINT64_MAX - digits ? UINT64_MAX : pad + digits;
    if (auto e = check_digit_budget(op, n)) return std::unexpected(*e);
    return finite(d.sign, Coeff::shl_digits(d.coeff, static_cast<int64_t>(pad)), target);
}

DecResult Decimal::finalize(Decimal d, OpContext& op) {
    if (d.is_infinite()) return d;
    if (d.is_nan()) return d.fix_nan(op.ctx.prec, op.ctx.clamp);
    const Context& c = op.ctx;
    const int64_t etiny = c.etiny();
    const int64_t etop = c.etop();
    if (d.coeff.is_zero()) {
        const int64_t high = c.clamp ? etop : c.emax;
        const int64_t e = std::clamp(d.exp, etiny, high);
        if (e != d.exp) {
            d.exp = e;
            op.raise(cond::Clamped);
        }
        return d;
    }
    const int64_t n = d.coeff.digits();
    const int64_t e0 = d.exp + n - c.prec;
    if (e0 > etop) {
        op.raise(cond::Inexact | cond::Rounded);
        return overflow_result(d.sign, op);
    }
    int64_t target = std::max(e0, etiny);
    const bool subnormal = e0 < etiny;
    if (d.exp < target) {
        const int64_t shift = std::min<int64_t>(target - d.exp, n + 1);
        ShiftOut s = Coeff::shr_digits(d.coeff, shift);
        const bool inexact = s.round_digit != 0 || s.sticky;
        if (rounds_up(c.rounding, d.sign, s.quotient, s.round_digit, s.sticky)) {
            Coeff::increment(s.quotient);
            if (s.quotient.digits() > c.prec) {
                s.quotient = Coeff::shr_digits(s.quotient, 1).quotient;
                ++target;
            }
        }
        Conditions raised = cond::Rounded;
        if (inexact) raised |= cond::Inexact | (subnormal ? cond::Subnormal | cond::Underflow : 0);
        else if (subnormal) raised |= cond::Subnormal;
        if (target > etop) {
            op.raise(raised);
            return overflow_result(d.sign, op);
        }
        if (s.quotient.is_zero()) raised |= cond::Clamped;
        op.raise(raised);
        return finite(d.sign, std::move(s.quotient), target);
    }
    if (subnormal) op.raise(cond::Subnormal);
    if (c.clamp && d.exp > etop) {
        const uint64_t pad = static_cast<uint64_t>(d.exp - etop);
        if (auto e = check_digit_budget(op, static_cast<uint64_t>(n) + pad)) return std::unexpected(*e);
        d.coeff = Coeff::shl_digits(d.coeff, static_cast<int64_t>(pad));
        d.exp = etop;
        op.raise(cond::Clamped);
    }
    return d;
}

}  // namespace orvik::decimal
