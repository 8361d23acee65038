// The number arms of the operators: bool, int (64-bit or big), float and complex operands.
//
// Two numbers meet in the widest kind of the pair: complex, else float, else integer. Integer
// results go through `from_bigint` / `from_wide_int`, so a result inside the 64-bit range is
// always an `Int`. A divisor is checked for zero before an integer is converted to a float, so
// `10**400 / 0.0` is ZeroDivisionError and `10**400 / 1.0` OverflowError.
#include <cmath>
#include <limits>

#include "orvik/heap/heap_data.h"
#include "orvik/numbers/complex_ops.h"
#include "orvik/numbers/float_ops.h"
#include "orvik/numbers/int_ops.h"
#include "orvik/operators/operators_arms.h"
#include "orvik/types/numbers.h"

namespace orvik {

namespace {

using types::BigInt;
using Kind = Number::Kind;

RunError zero_division() { return RunError::exc(zero_division_error()); }
RunError int_too_large_for_float() {
    return RunError::exc(ExcType::OverflowError, "int too large to convert to float");
}

uint64_t sat_mul(uint64_t a, uint64_t b) {
    uint64_t r;
    return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

template <class T, class E>
OpOutcome lift(std::expected<T, E> r) {
    if (!r) {
        if constexpr (std::is_same_v<E, SimpleException>) return std::unexpected(RunError::exc(std::move(r.error())));
        else return std::unexpected(std::move(r.error()));
    }
    if constexpr (std::is_same_v<T, Value>) return std::optional<Value>(*r);
    else return *r;
}

BigInt big_of(const Number& n) { return n.kind == Kind::Small ? BigInt(n.small) : *n.big; }

// An integer operand as a big integer: borrowed for a big one, built for a small one.
class BigArg {
  public:
    explicit BigArg(const Number& n) : ptr_(n.kind == Kind::Small ? nullptr : n.big) {
        if (!ptr_) {
            own_ = BigInt(n.small);
            ptr_ = &own_;
        }
    }
    BigArg(const BigArg&) = delete;
    BigArg& operator=(const BigArg&) = delete;
    const mpz_t& raw() const { return ptr_->raw(); }
    const BigInt& get() const { return *ptr_; }

  private:
    BigInt own_;
    const BigInt* ptr_;
};

std::expected<double, RunError> to_double(const Number& n) {
    switch (n.kind) {
        case Kind::Small: return static_cast<double>(n.small);
        case Kind::Float: return n.real;
        case Kind::Big:
            if (auto d = bigint_to_f64(*n.big)) return *d;
            return std::unexpected(int_too_large_for_float());
        case Kind::Complex: break;
    }
    ORVIK_UNREACHABLE("a complex number as a float");
}

bool is_zero(const Number& n) {
    switch (n.kind) {
        case Kind::Small: return n.small == 0;
        case Kind::Big: return mpz_sgn(n.big->raw()) == 0;
        case Kind::Float: return n.real == 0.0;
        case Kind::Complex: return n.real == 0.0 && n.imag == 0.0;
    }
    return false;
}

// ---- integers ----

int64_t floor_div64(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a % b < 0) != (b < 0))) --q;
    return q;
}
int64_t floor_mod64(int64_t a, int64_t b) {
    if (b == -1) return 0;
    int64_t r = a % b;
    if (r != 0 && ((r < 0) != (b < 0))) r += b;
    return r;
}

// a / b of two integers, correctly rounded; b is not zero.
std::expected<double, RunError> int_true_div(const Number& a, const Number& b) {
    constexpr int64_t kExact = int64_t{1} << 53;
    if (a.kind == Kind::Small && b.kind == Kind::Small && a.small >= -kExact && a.small <= kExact &&
        b.small >= -kExact && b.small <= kExact)
        return static_cast<double>(a.small) / static_cast<double>(b.small);
    BigInt x = big_of(a), y = big_of(b);
    const bool negative = (mpz_sgn(x.raw()) < 0) != (mpz_sgn(y.raw()) < 0);
    mpz_abs(x.raw(), x.raw());
    mpz_abs(y.raw(), y.raw());
    if (mpz_sgn(x.raw()) == 0) return negative ? -0.0 : 0.0;
    const int64_t diff = static_cast<int64_t>(mpz_sizeinbase(x.raw(), 2)) - static_cast<int64_t>(mpz_sizeinbase(y.raw(), 2));
    // The quotient is below 2^(diff + 1): beyond the largest double it overflows.
    if (diff > 1024) return std::unexpected(RunError::exc(ExcType::OverflowError, "integer division result too large for a float"));
    if (diff < -1080) return negative ? -0.0 : 0.0;
    // q = floor(x * 2^shift / y) keeps at least 55 significant bits, or stops two bits below the
    // smallest subnormal; a non-zero remainder sets the lowest bit, so one rounding is exact.
    const int64_t shift = std::min<int64_t>(55 - diff, 1076);
    if (shift > 0) mpz_mul_2exp(x.raw(), x.raw(), static_cast<mp_bitcnt_t>(shift));
    else if (shift < 0) mpz_mul_2exp(y.raw(), y.raw(), static_cast<mp_bitcnt_t>(-shift));
    BigInt q, r;
    mpz_tdiv_qr(q.raw(), r.raw(), x.raw(), y.raw());
    if (mpz_sgn(r.raw()) != 0) mpz_setbit(q.raw(), 0);
    // q has at most 57 bits. At the lowest shift the result may be subnormal, with its last
    // bit at 2^-1074 (bit 2 of q): rounded here, half to even, so that ldexp is exact.
    uint64_t bits = 0;
    mpz_export(&bits, nullptr, -1, sizeof bits, 0, 0, q.raw());
    double result;
    if (shift == 1076 && bits < (uint64_t{1} << 55)) {
        const uint64_t low = bits & 3;
        bits >>= 2;
        if (low > 2 || (low == 2 && (bits & 1))) ++bits;
        result = std::ldexp(static_cast<double>(bits), -1074);
    } else {
        result = std::ldexp(static_cast<double>(bits), static_cast<int>(-shift));
    }
    if (std::isinf(result)) return std::unexpected(RunError::exc(ExcType::OverflowError, "integer division result too large for a float"));
    return negative ? -result : result;
}

OpOutcome int_binary(VM& vm, BinaryOp op, const Number& a, const Number& b) {
    Heap& heap = vm.heap;
    const bool small = a.kind == Kind::Small && b.kind == Kind::Small;
    switch (op) {
        case BinaryOp::Add:
        case BinaryOp::Sub:
        case BinaryOp::Mul: {
            if (small) {
                const __int128 x = a.small, y = b.small;
                const __int128 r = op == BinaryOp::Add ? x + y : op == BinaryOp::Sub ? x - y : x * y;
                return op_ok(from_wide_int(r, heap));
            }
            const BigArg x(a), y(b);
            BigInt r;
            if (op == BinaryOp::Add) mpz_add(r.raw(), x.raw(), y.raw());
            else if (op == BinaryOp::Sub) mpz_sub(r.raw(), x.raw(), y.raw());
            else {
                const uint64_t bits = bigint_bit_length(x.get()) + bigint_bit_length(y.get());
                if (auto e = check_large_estimate(heap, bits / 8 + 1, 100'000)) return std::unexpected(std::move(*e));
                // The product takes the words of both operands.
                const uint64_t words = mpz_size(x.raw()) + mpz_size(y.raw());
                if (auto e = check_int_bits(heap, words * 64)) return std::unexpected(std::move(*e));
                mpz_mul(r.raw(), x.raw(), y.raw());
            }
            return op_ok(from_bigint(std::move(r), heap));
        }
        case BinaryOp::Div: {
            if (is_zero(b)) return std::unexpected(zero_division());
            auto d = int_true_div(a, b);
            if (!d) return std::unexpected(std::move(d.error()));
            return op_ok(Value::floating(*d));
        }
        case BinaryOp::FloorDiv:
        case BinaryOp::Mod: {
            if (is_zero(b)) return std::unexpected(zero_division());
            if (small) {
                if (op == BinaryOp::Mod) return op_ok(Value::integer(floor_mod64(a.small, b.small)));
                if (a.small == std::numeric_limits<int64_t>::min() && b.small == -1)
                    return op_ok(from_wide_int(-static_cast<__int128>(a.small), heap));
                return op_ok(Value::integer(floor_div64(a.small, b.small)));
            }
            const BigArg x(a), y(b);
            BigInt r;
            if (op == BinaryOp::FloorDiv) {
                if (auto e = check_large_estimate(heap, (bigint_bit_length(x.get()) + 7) / 8, 100'000))
                    return std::unexpected(std::move(*e));
                mpz_fdiv_q(r.raw(), x.raw(), y.raw());
            } else {
                mpz_fdiv_r(r.raw(), x.raw(), y.raw());
            }
            return op_ok(from_bigint(std::move(r), heap));
        }
        case BinaryOp::Pow:
            if (a.kind == Kind::Small) return int_pow_kernel(a.small, b.value, false, heap, vm.interns);
            return bigint_pow_kernel(*a.big, b.value, false, heap, vm.interns);
        case BinaryOp::LShift:
            if (a.kind == Kind::Small) return int_lshift_kernel(a.small, b.value, false, heap, vm.interns);
            return bigint_lshift_kernel(*a.big, b.value, false, heap, vm.interns);
        case BinaryOp::RShift:
            if (a.kind == Kind::Small) return int_rshift_kernel(a.small, b.value, false, heap, vm.interns);
            return bigint_rshift_kernel(*a.big, b.value, false, heap, vm.interns);
        case BinaryOp::And:
        case BinaryOp::Or:
        case BinaryOp::Xor: {
            if (small) {
                const int64_t r = op == BinaryOp::And ? (a.small & b.small)
                                  : op == BinaryOp::Or ? (a.small | b.small)
                                                       : (a.small ^ b.small);
                if (a.is_bool && b.is_bool) return op_ok(Value::boolean(r != 0));
                return op_ok(Value::integer(r));
            }
            const BigArg x(a), y(b);
            BigInt r;
            if (op == BinaryOp::And) mpz_and(r.raw(), x.raw(), y.raw());
            else if (op == BinaryOp::Or) mpz_ior(r.raw(), x.raw(), y.raw());
            else mpz_xor(r.raw(), x.raw(), y.raw());
            return op_ok(from_bigint(std::move(r), heap));
        }
        case BinaryOp::MatMul: return op_unsupported();
    }
    return op_unsupported();
}

// ---- floats ----

OpOutcome float_binary(VM& vm, BinaryOp op, const Number& a, const Number& b) {
    switch (op) {
        case BinaryOp::Div:
        case BinaryOp::FloorDiv:
        case BinaryOp::Mod:
            // The divisor first: a float zero divides nothing, whatever the dividend.
            if (is_zero(b)) return std::unexpected(zero_division());
            break;
        case BinaryOp::Add:
        case BinaryOp::Sub:
        case BinaryOp::Mul:
        case BinaryOp::Pow: break;
        default: return op_unsupported();
    }
    auto x = to_double(a);
    if (!x) return std::unexpected(std::move(x.error()));
    auto y = to_double(b);
    if (!y) return std::unexpected(std::move(y.error()));
    switch (op) {
        case BinaryOp::Add: return op_ok(Value::floating(*x + *y));
        case BinaryOp::Sub: return op_ok(Value::floating(*x - *y));
        case BinaryOp::Mul: return op_ok(Value::floating(*x * *y));
        case BinaryOp::Div: return op_ok(Value::floating(*x / *y));
        case BinaryOp::FloorDiv: return op_ok(Value::floating(float_floor_div_core(*x, *y)));
        case BinaryOp::Mod: return op_ok(Value::floating(float_mod_core(*x, *y)));
        case BinaryOp::Pow: return lift(float_pow_value(*x, *y, vm.heap));
        default: break;
    }
    return op_unsupported();
}

const Complex& complex_of(const Number& n) { return n.value.entry()->data<Complex>(); }

// One operand is complex.
OpOutcome complex_binary(VM& vm, BinaryOp op, const Number& a, const Number& b) {
    Heap& heap = vm.heap;
    const Interns& interns = vm.interns;
    const bool left = a.kind == Kind::Complex;
    const Complex& z = left ? complex_of(a) : complex_of(b);
    const Value other = left ? b.value : a.value;
    switch (op) {
        case BinaryOp::Add: return complex_add(z, other, heap, interns);
        case BinaryOp::Mul: return complex_mul(z, other, heap, interns);
        case BinaryOp::Sub: return left ? complex_sub(z, other, heap, interns) : complex_rsub(z, other, heap, interns);
        case BinaryOp::Div:
            return left ? complex_truediv(z, other, heap, interns) : complex_rtruediv(z, other, heap, interns);
        case BinaryOp::Pow: return complex_power(z, other, !left, false, heap, interns);
        default: return op_unsupported();
    }
}

}  // namespace

std::optional<Number> number_of(VM& vm, Value v) {
    Number n;
    n.value = v;
    switch (v.kind()) {
        case ValueKind::Bool:
            n.is_bool = true;
            n.small = v.as_bool() ? 1 : 0;
            return n;
        case ValueKind::Int: n.small = v.as_int(); return n;
        case ValueKind::Float:
            n.kind = Kind::Float;
            n.real = v.as_float();
            return n;
        case ValueKind::InternLongInt:
            n.kind = Kind::Big;
            n.big = &vm.interns.get_long_int(v.long_int_id()).value;
            return n;
        case ValueKind::Ref: {
            HeapEntry* e = v.entry();
            if (e->kind() == HeapKind::LongInt) {
                n.kind = Kind::Big;
                n.big = &e->data<LongInt>().value;
                return n;
            }
            if (e->kind() == HeapKind::Complex) {
                n.kind = Kind::Complex;
                n.real = e->data<Complex>().real;
                n.imag = e->data<Complex>().imag;
                return n;
            }
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

OpOutcome number_binary(VM& vm, BinaryOp op, const Number& a, const Number& b) {
    if (a.kind == Kind::Complex || b.kind == Kind::Complex) return complex_binary(vm, op, a, b);
    if (a.kind == Kind::Float || b.kind == Kind::Float) return float_binary(vm, op, a, b);
    return int_binary(vm, op, a, b);
}

OpOutcome number_pow_modulo(VM& vm, const Number& base, const Number& exp, Value modulus) {
    auto m = number_of(vm, modulus);
    if (base.kind == Kind::Complex || exp.kind == Kind::Complex || (m && m->kind == Kind::Complex)) {
        if (m && m->kind == Kind::Complex) return std::unexpected(RunError::exc(ExcType::ValueError, "complex modulo"));
        return op_unsupported();
    }
    if (!m) return op_unsupported();
    if (!base.is_integer() || !exp.is_integer() || !m->is_integer())
        return std::unexpected(RunError::exc(ExcType::TypeError, "pow() 3rd argument not allowed unless all arguments are integers"));
    if (is_zero(*m)) return std::unexpected(RunError::exc(ExcType::ValueError, "pow() 3rd argument cannot be 0"));
    const BigArg e(exp);
    if (mpz_sgn(e.raw()) < 0)
        return std::unexpected(RunError::exc(ExcType::ValueError, "pow() 2nd argument cannot be negative when 3rd argument specified"));
    const BigArg b(base), mod(*m);
    BigInt abs_mod, r;
    mpz_abs(abs_mod.raw(), mod.raw());
    // The base reduced into [0, |mod|).
    BigInt reduced;
    mpz_fdiv_r(reduced.raw(), b.raw(), abs_mod.raw());
    const uint64_t words = mpz_size(abs_mod.raw());
    const uint64_t exponent_bits = mpz_sizeinbase(e.raw(), 2);
    constexpr uint64_t kOneCallCost = uint64_t{1} << 27;
    if (sat_mul(sat_mul(exponent_bits, words), words) <= kOneCallCost) {
        mpz_powm(r.raw(), reduced.raw(), e.raw(), abs_mod.raw());
    } else {
        // A long modular power: one squaring (and multiplication) per exponent bit, the time
        // checked before each.
        mpz_set_ui(r.raw(), 1);
        mpz_fdiv_r(r.raw(), r.raw(), abs_mod.raw());
        for (uint64_t bit = exponent_bits; bit-- > 0;) {
            if (auto late = vm.heap.tracker().check_time()) return std::unexpected(resource_error_into_exception(*late));
            mpz_mul(r.raw(), r.raw(), r.raw());
            mpz_fdiv_r(r.raw(), r.raw(), abs_mod.raw());
            if (mpz_tstbit(e.raw(), bit)) {
                mpz_mul(r.raw(), r.raw(), reduced.raw());
                mpz_fdiv_r(r.raw(), r.raw(), abs_mod.raw());
            }
        }
    }
    // The result takes the modulus's sign.
    if (mpz_sgn(mod.raw()) < 0 && mpz_sgn(r.raw()) != 0) mpz_add(r.raw(), r.raw(), mod.raw());
    return op_ok(from_bigint(std::move(r), vm.heap));
}

OpOutcome number_unary(VM& vm, UnaryOp op, const Number& a) {
    Heap& heap = vm.heap;
    switch (a.kind) {
        case Kind::Small:
            switch (op) {
                case UnaryOp::Neg: return op_ok(from_wide_int(-static_cast<__int128>(a.small), heap));
                case UnaryOp::Pos: return op_ok(Value::integer(a.small));
                case UnaryOp::Invert: return op_ok(Value::integer(~a.small));
            }
            break;
        case Kind::Big: {
            if (op == UnaryOp::Pos) {
                if (a.value.is_ref()) ++a.value.entry()->refcount;
                return op_ok(a.value);
            }
            BigInt r;
            if (op == UnaryOp::Neg) mpz_neg(r.raw(), a.big->raw());
            else mpz_com(r.raw(), a.big->raw());
            return op_ok(from_bigint(std::move(r), heap));
        }
        case Kind::Float:
            if (op == UnaryOp::Neg) return op_ok(Value::floating(-a.real));
            if (op == UnaryOp::Pos) return op_ok(a.value);
            return op_unsupported();
        case Kind::Complex:
            if (op == UnaryOp::Neg) return op_ok(complex_neg(complex_of(a), heap));
            if (op == UnaryOp::Pos) {
                ++a.value.entry()->refcount;
                return op_ok(a.value);
            }
            return op_unsupported();
    }
    return op_unsupported();
}

OpOutcome number_divmod(VM& vm, const Number& a, const Number& b) {
    if (a.kind == Kind::Complex || b.kind == Kind::Complex) return op_unsupported();
    if (a.kind == Kind::Float || b.kind == Kind::Float) {
        if (is_zero(b)) return std::unexpected(zero_division());
        auto x = to_double(a);
        if (!x) return std::unexpected(std::move(x.error()));
        auto y = to_double(b);
        if (!y) return std::unexpected(std::move(y.error()));
        return lift(float_divmod_value(*x, *y, vm.heap));
    }
    if (a.kind == Kind::Small) return int_divmod_kernel(a.small, b.value, false, vm.heap, vm.interns);
    return bigint_divmod_kernel(*a.big, b.value, false, vm.heap, vm.interns);
}

OperatorResult number_abs(VM& vm, const Number& a) {
    switch (a.kind) {
        case Kind::Small: return from_wide_int(a.small < 0 ? -static_cast<__int128>(a.small) : a.small, vm.heap);
        case Kind::Big: {
            if (mpz_sgn(a.big->raw()) > 0) {
                if (a.value.is_ref()) ++a.value.entry()->refcount;
                return a.value;
            }
            BigInt r;
            mpz_abs(r.raw(), a.big->raw());
            return from_bigint(std::move(r), vm.heap);
        }
        case Kind::Float: return Value::floating(std::fabs(a.real));
        case Kind::Complex: {
            auto m = complex_abs(ComplexParts{a.real, a.imag});
            if (!m) return std::unexpected(std::move(m.error()));
            return Value::floating(*m);
        }
    }
    ORVIK_UNREACHABLE("a number of no kind");
}

std::partial_ordering number_order(const Number& a, const Number& b) {
    ORVIK_ASSERT(a.kind != Kind::Complex && b.kind != Kind::Complex);
    if (a.kind == Kind::Small && b.kind == Kind::Small) return a.small <=> b.small;
    if (a.kind == Kind::Float && b.kind == Kind::Float) return a.real <=> b.real;
    if (a.kind == Kind::Float) {
        // The reverse of b against a.
        const std::partial_ordering r = number_order(b, a);
        if (r == std::partial_ordering::less) return std::partial_ordering::greater;
        if (r == std::partial_ordering::greater) return std::partial_ordering::less;
        return r;
    }
    if (b.kind == Kind::Float) {
        const double f = b.real;
        if (std::isnan(f)) return std::partial_ordering::unordered;
        if (a.kind == Kind::Small) {
            if (f >= 9223372036854775808.0) return std::partial_ordering::less;
            if (f < -9223372036854775808.0) return std::partial_ordering::greater;
            const double t = std::trunc(f);
            const int64_t ti = static_cast<int64_t>(t);
            if (a.small != ti) return a.small <=> ti;
            const double frac = f - t;
            if (frac > 0) return std::partial_ordering::less;
            if (frac < 0) return std::partial_ordering::greater;
            return std::partial_ordering::equivalent;
        }
        // mpz_cmp_d compares exactly and takes infinities.
        const int c = mpz_cmp_d(a.big->raw(), f);
        return c <=> 0;
    }
    // Two integers, one of them big.
    if (a.kind == Kind::Small) return 0 <=> mpz_cmp_si(b.big->raw(), a.small);
    if (b.kind == Kind::Small) return mpz_cmp_si(a.big->raw(), b.small) <=> 0;
    return mpz_cmp(a.big->raw(), b.big->raw()) <=> 0;
}

bool number_equal(const Number& a, const Number& b) {
    if (a.kind == Kind::Complex || b.kind == Kind::Complex) {
        const auto parts = [](const Number& n, Number& real_part) -> double {
            real_part = n;
            if (n.kind == Kind::Complex) {
                real_part.kind = Kind::Float;
                return n.imag;
            }
            return 0.0;
        };
        Number ra, rb;
        const double ia = parts(a, ra), ib = parts(b, rb);
        return ia == ib && number_order(ra, rb) == std::partial_ordering::equivalent;
    }
    return number_order(a, b) == std::partial_ordering::equivalent;
}

bool number_truth(const Number& a) { return !is_zero(a); }

}  // namespace orvik
