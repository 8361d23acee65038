// The operators' fast paths inside the dispatch loop: pairs of Int and Float operands, decided
// in place without touching the heap. Each `*_fast` returns true with the result written over
// the left operand, or false when the general path (operators.h) must run; none of them fails.
#pragma once

#include <cmath>
#include <compare>
#include <cstdint>

#include "orvik/numbers/float_ops.h"
#include "orvik/operators/operators.h"
#include "orvik/value/value.h"

namespace orvik::fast {

// Both operands as doubles when at least one is a Float and the other an Int or a Float.
[[gnu::always_inline]] inline bool floats_of(Value l, Value r, double& x, double& y) {
    if (l.is_float()) {
        x = l.as_float();
        if (r.is_float()) y = r.as_float();
        else if (r.is_int()) y = static_cast<double>(r.as_int());
        else return false;
        return true;
    }
    if (l.is_int() && r.is_float()) {
        x = static_cast<double>(l.as_int());
        y = r.as_float();
        return true;
    }
    return false;
}

[[gnu::always_inline]] inline bool add(Value& l, Value r) {
    if (l.is_int() && r.is_int()) {
        int64_t out;
        if (__builtin_add_overflow(l.as_int(), r.as_int(), &out)) return false;
        l = Value::integer(out);
        return true;
    }
    double x, y;
    if (!floats_of(l, r, x, y)) return false;
    l = Value::floating(x + y);
    return true;
}

[[gnu::always_inline]] inline bool sub(Value& l, Value r) {
    if (l.is_int() && r.is_int()) {
        int64_t out;
        if (__builtin_sub_overflow(l.as_int(), r.as_int(), &out)) return false;
        l = Value::integer(out);
        return true;
    }
    double x, y;
    if (!floats_of(l, r, x, y)) return false;
    l = Value::floating(x - y);
    return true;
}

[[gnu::always_inline]] inline bool mul(Value& l, Value r) {
    if (l.is_int() && r.is_int()) {
        int64_t out;
        if (__builtin_mul_overflow(l.as_int(), r.as_int(), &out)) return false;
        l = Value::integer(out);
        return true;
    }
    double x, y;
    if (!floats_of(l, r, x, y)) return false;
    l = Value::floating(x * y);
    return true;
}

// Int / Int only while both magnitudes are at most 2^53 (the quotient of two exact doubles is
// then correctly rounded); a zero divisor is left to the general path's error.
[[gnu::always_inline]] inline bool truediv(Value& l, Value r) {
    constexpr int64_t kExact = int64_t{1} << 53;
    if (l.is_int() && r.is_int()) {
        const int64_t a = l.as_int(), b = r.as_int();
        if (b == 0 || a < -kExact || a > kExact || b < -kExact || b > kExact) return false;
        l = Value::floating(static_cast<double>(a) / static_cast<double>(b));
        return true;
    }
    double x, y;
    if (!floats_of(l, r, x, y) || y == 0.0) return false;
    l = Value::floating(x / y);
    return true;
}

[[gnu::always_inline]] inline bool floordiv(Value& l, Value r) {
    if (l.is_int() && r.is_int()) {
        const int64_t a = l.as_int(), b = r.as_int();
        if (b == 0 || (b == -1 && a == INT64_MIN)) return false;
        int64_t q = a / b;
        if (a % b != 0 && ((a % b < 0) != (b < 0))) --q;
        l = Value::integer(q);
        return true;
    }
    double x, y;
    if (!floats_of(l, r, x, y) || y == 0.0) return false;
    l = Value::floating(float_floor_div_core(x, y));
    return true;
}

[[gnu::always_inline]] inline bool mod(Value& l, Value r) {
    if (l.is_int() && r.is_int()) {
        const int64_t a = l.as_int(), b = r.as_int();
        if (b == 0) return false;
        if (b == -1) {
            l = Value::integer(0);
            return true;
        }
        int64_t m = a % b;
        if (m != 0 && ((m < 0) != (b < 0))) m += b;
        l = Value::integer(m);
        return true;
    }
    double x, y;
    if (!floats_of(l, r, x, y) || y == 0.0) return false;
    l = Value::floating(float_mod_core(x, y));
    return true;
}

[[gnu::always_inline]] inline bool bit_and(Value& l, Value r) {
    if (!l.is_int() || !r.is_int()) return false;
    l = Value::integer(l.as_int() & r.as_int());
    return true;
}
[[gnu::always_inline]] inline bool bit_or(Value& l, Value r) {
    if (!l.is_int() || !r.is_int()) return false;
    l = Value::integer(l.as_int() | r.as_int());
    return true;
}
[[gnu::always_inline]] inline bool bit_xor(Value& l, Value r) {
    if (!l.is_int() || !r.is_int()) return false;
    l = Value::integer(l.as_int() ^ r.as_int());
    return true;
}
// Shifts of an Int by a count from 0: a right shift past the width gives the sign; a left shift
// that would lose bits goes to the general path (a big integer).
[[gnu::always_inline]] inline bool rshift(Value& l, Value r) {
    if (!l.is_int() || !r.is_int() || r.as_int() < 0) return false;
    const int64_t a = l.as_int();
    l = Value::integer(r.as_int() >= 64 ? (a < 0 ? -1 : 0) : a >> r.as_int());
    return true;
}
[[gnu::always_inline]] inline bool lshift(Value& l, Value r) {
    if (!l.is_int() || !r.is_int() || r.as_int() < 0 || r.as_int() >= 63) return false;
    const int64_t a = l.as_int(), n = r.as_int();
    const int64_t shifted = static_cast<int64_t>(static_cast<uint64_t>(a) << n);
    if ((shifted >> n) != a) return false;
    l = Value::integer(shifted);
    return true;
}

// A positive float base to a float or Int exponent, when the result is finite (every other case,
// with its errors and complex results, is the general path's).
[[gnu::always_inline]] inline bool power(Value& l, Value r) {
    if (!l.is_float() || !(l.as_float() > 0.0)) return false;
    double y;
    if (r.is_float()) y = r.as_float();
    else if (r.is_int()) y = static_cast<double>(r.as_int());
    else return false;
    const double p = std::pow(l.as_float(), y);
    if (!std::isfinite(p)) return false;
    l = Value::floating(p);
    return true;
}

[[gnu::always_inline]] inline bool none(Value&, Value) { return false; }

// An Int against a Float, exactly: never through a rounded conversion of the integer.
inline std::partial_ordering int_float_order(int64_t i, double f) {
    if (std::isnan(f)) return std::partial_ordering::unordered;
    if (f >= 9223372036854775808.0) return std::partial_ordering::less;
    if (f < -9223372036854775808.0) return std::partial_ordering::greater;
    const double t = std::trunc(f);
    const int64_t ti = static_cast<int64_t>(t);
    if (i != ti) return i <=> ti;
    const double frac = f - t;
    if (frac > 0) return std::partial_ordering::less;
    if (frac < 0) return std::partial_ordering::greater;
    return std::partial_ordering::equivalent;
}

[[gnu::always_inline]] inline bool numeric_order(Value l, Value r, std::partial_ordering& out) {
    if (l.is_int()) {
        if (r.is_int()) {
            out = l.as_int() <=> r.as_int();
            return true;
        }
        if (!r.is_float()) return false;
        out = int_float_order(l.as_int(), r.as_float());
        return true;
    }
    if (!l.is_float()) return false;
    if (r.is_float()) {
        out = l.as_float() <=> r.as_float();
        return true;
    }
    if (!r.is_int()) return false;
    out = 0 <=> int_float_order(r.as_int(), l.as_float());
    return true;
}

// The comparison's truth into `b`, when both operands are numbers. The operands are read where
// they lie (the loop's stack slots): the two ints' tags and payloads in plain loads.
template <CmpOp op>
[[gnu::always_inline]] inline bool compare_truth(const Value& l, const Value& r, bool& b) {
    // Two ints, the commonest pair, compare directly rather than through an ordering value.
    if (l.is_int() && r.is_int()) [[likely]] {
        const int64_t x = l.as_int(), y = r.as_int();
        if constexpr (op == CmpOp::Eq) b = x == y;
        else if constexpr (op == CmpOp::NotEq) b = x != y;
        else if constexpr (op == CmpOp::Lt) b = x < y;
        else if constexpr (op == CmpOp::LtE) b = x <= y;
        else if constexpr (op == CmpOp::Gt) b = x > y;
        else b = x >= y;
        return true;
    }
    std::partial_ordering o = std::partial_ordering::unordered;
    if (!numeric_order(l, r, o)) return false;
    if constexpr (op == CmpOp::Eq) b = o == 0;
    else if constexpr (op == CmpOp::NotEq) b = !(o == 0);
    else if constexpr (op == CmpOp::Lt) b = o < 0;
    else if constexpr (op == CmpOp::LtE) b = o <= 0;
    else if constexpr (op == CmpOp::Gt) b = o > 0;
    else b = o >= 0;
    return true;
}

template <CmpOp op>
[[gnu::always_inline]] inline bool compare(Value& l, Value r) {
    bool b;
    if (!compare_truth<op>(l, r, b)) return false;
    l = Value::boolean(b);
    return true;
}

}  // namespace orvik::fast
