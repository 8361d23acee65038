// Numeric comparison, the total ordering, the comparison family, copy_sign, same_quantum and
// the conversion to float.
#include <charconv>
#include <cmath>
#include <limits>

#include "orvik/modules/decimal/decimal_number.h"
#include "orvik_platform/panic.h"

namespace orvik::decimal {

namespace {

Decimal small_number(int v) {
    Decimal d;
    if (v != 0) d.coeff = Coeff(1);
    d.sign = v < 0;
    return d;
}

Decimal abs_copy(Decimal d) {
    d.sign = false;
    return d;
}

}  // namespace

int Decimal::cmp_numeric(const Decimal& a, const Decimal& b) {
    if (a.is_infinite() || b.is_infinite()) {
        const int ra = a.is_infinite() ? (a.sign ? -1 : 1) : 0;
        const int rb = b.is_infinite() ? (b.sign ? -1 : 1) : 0;
        return (ra > rb) - (ra < rb);
    }
    if (a.coeff.is_zero()) {
        if (b.coeff.is_zero()) return 0;
        return b.sign ? 1 : -1;
    }
    if (b.coeff.is_zero() || a.sign != b.sign) return a.sign ? -1 : 1;
    int mag;
    const int64_t aa = a.adjusted();
    const int64_t ab = b.adjusted();
    if (aa != ab) {
        mag = aa < ab ? -1 : 1;
    } else {
        const int64_t da = a.coeff.digits();
        const int64_t db = b.coeff.digits();
        if (da < db) mag = Coeff::cmp(Coeff::shl_digits(a.coeff, db - da), b.coeff);
        else mag = Coeff::cmp(a.coeff, Coeff::shl_digits(b.coeff, da - db));
    }
    return a.sign ? -mag : mag;
}

int Decimal::cmp_total(const Decimal& a, const Decimal& b) {
    if (a.sign != b.sign) return a.sign ? -1 : 1;
    auto cls = [](const Decimal& d) { return d.is_qnan() ? 2 : d.is_snan() ? 1 : 0; };
    int r;
    const int ca = cls(a);
    const int cb = cls(b);
    if (ca != cb) {
        r = ca < cb ? -1 : 1;
    } else if (ca == 0) {
        // Magnitudes here: the sign of two negative operands inverts the outcome below.
        r = cmp_numeric(abs_copy(a), abs_copy(b));
        if (r == 0 && a.exp != b.exp) r = a.exp < b.exp ? -1 : 1;
    } else {
        r = Coeff::cmp(a.coeff, b.coeff);
    }
    return a.sign ? -r : r;
}

DecResult Decimal::compare(const Decimal& a, const Decimal& b, OpContext& op) {
    if (a.is_nan() || b.is_nan()) return *check_nans(a, &b, op);
    return small_number(cmp_numeric(a, b));
}

DecResult Decimal::compare_signal(const Decimal& a, const Decimal& b, OpContext& op) {
    if (auto n = compare_check_nans(a, b, op)) return *n;
    return small_number(cmp_numeric(a, b));
}

DecResult Decimal::max_min(const Decimal& a, const Decimal& b, OpContext& op, bool by_magnitude, int choose_b_when) {
    if (a.is_nan() || b.is_nan()) {
        if (a.is_qnan() && !b.is_nan()) return finalize(b, op);
        if (b.is_qnan() && !a.is_nan()) return finalize(a, op);
        return *check_nans(a, &b, op);
    }
    int c = by_magnitude ? cmp_numeric(abs_copy(a), abs_copy(b)) : cmp_numeric(a, b);
    if (c == 0) c = cmp_total(a, b);
    return finalize(c == choose_b_when ? b : a, op);
}

Decimal Decimal::copy_sign(const Decimal& a, const Decimal& b) {
    Decimal r = a;
    r.sign = b.sign;
    return r;
}

bool Decimal::same_quantum(const Decimal& a, const Decimal& b) {
    if (a.is_nan() || b.is_nan()) return a.is_nan() && b.is_nan();
    if (a.is_infinite() || b.is_infinite()) return a.is_infinite() && b.is_infinite();
    return a.exp == b.exp;
}

std::optional<double> Decimal::to_f64() const {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    if (is_infinite()) return sign ? -kInf : kInf;
    if (is_snan()) return std::nullopt;
    if (is_qnan()) return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign ? -1.0 : 1.0);
    // Exact in double arithmetic: a coefficient below 2^53 scaled by a power of ten up to 10^22.
    if (coeff.size() <= 1 && coeff.word(0) < (uint64_t{1} << 53) && exp >= -22 && exp <= 22) {
        static constexpr double kP[23] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const auto m = static_cast<double>(coeff.word(0));
        const double v = exp >= 0 ? m * kP[exp] : m / kP[-exp];
        return sign ? -v : v;
    }
    const std::string text = decimal_to_string(*this, false, true);
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the double range: infinity for a large exponent, zero for a tiny one.
        const bool huge = adjusted() > 0;
        v = huge ? kInf : 0.0;
        return sign ? -v : v;
    }
    if (r.ec != std::errc()) platform::panic("scientific strings parse as floats");
    return v;
}

}  // namespace orvik::decimal
