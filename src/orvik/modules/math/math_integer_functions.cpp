// The math functions of integers of any size: isqrt, factorial, perm, comb, gcd and lcm. The
// product functions estimate their result's size and ask the memory limit before computing, and
// their long loops check the time limit as they go.
#include <climits>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>
#include <gmp.h>

#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/math/math_module.h"
#include "orvik/modules/module_functions.h"
#include "orvik/numbers/int_ops.h"
#include "orvik/runtime/loop_limits.h"

namespace orvik {

namespace {

constexpr uint64_t kEstimateThreshold = 100'000;
constexpr uint64_t kI64Max = 9223372036854775807ULL;

using types::BigInt;

uint64_t sat_mul(uint64_t a, uint64_t b) {
    uint64_t r;
    return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}
uint64_t sat_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The memory pre-check of a product of `bits` bits, whose estimate is twice its bytes.
std::optional<RunError> check_product_size(VM& vm, uint64_t bits) {
    const uint64_t bytes = (sat_add(bits, 7) >> 2) & ~uint64_t{1};
    if (std::optional<RunError> e = check_large_estimate(vm.heap, bytes, kEstimateThreshold)) return e;
    if (std::optional<RunError> e = check_int_bits(vm.heap, bits)) return e;
    return std::nullopt;
}

// Whether the integer fits in an unsigned 64-bit word (it is not negative).
bool fits_u64(const BigInt& n) { return mpz_sizeinbase(n.raw(), 2) <= 64 || n.is_zero(); }
uint64_t to_u64(const BigInt& n) {
    uint64_t u = 0;
    mpz_export(&u, nullptr, -1, sizeof u, 0, 0, n.raw());
    return u;
}
bool exceeds_i64(const BigInt& n) { return mpz_cmp_ui(n.raw(), kI64Max) > 0; }

// lo * (lo + 1) * ... * hi: halves down to leaves of at most 32 factors, the time checked at
// every merge and before every 64th leaf.
std::expected<BigInt, RunError> range_product(VM& vm, uint64_t lo, uint64_t hi, uint64_t& leaves) {
    BigInt r(1);
    if (hi < lo) return r;
    if (hi - lo >= 32) {
        const uint64_t mid = lo + (hi - lo) / 2;
        std::expected<BigInt, RunError> left = range_product(vm, lo, mid, leaves);
        if (!left) return left;
        std::expected<BigInt, RunError> right = range_product(vm, mid + 1, hi, leaves);
        if (!right) return right;
        if (std::optional<RunError> e = time_limit_error(vm)) return std::unexpected(std::move(*e));
        mpz_mul(r.raw(), left->raw(), right->raw());
        return r;
    }
    if ((leaves & 63) == 63)
        if (std::optional<RunError> e = time_limit_error(vm)) return std::unexpected(std::move(*e));
    ++leaves;
    for (uint64_t i = lo;; ++i) {
        mpz_mul_ui(r.raw(), r.raw(), i);
        if (i == hi) break;
    }
    return r;
}

std::expected<BigInt, RunError> bigint_factorial(VM& vm, const BigInt& n) {
    if (n.is_negative()) return std::unexpected(value_error("factorial() not defined for negative values"));
    if (exceeds_i64(n)) return std::unexpected(overflow_error("factorial() argument should not exceed 9223372036854775807"));
    const uint64_t v = to_u64(n);
    if (std::optional<RunError> e = check_product_size(vm, sat_mul(v, bigint_bit_length(n)))) return std::unexpected(std::move(*e));
    uint64_t leaves = 0;
    return range_product(vm, 2, v, leaves);
}

// n * (n - 1) * ... * (n - count + 1), divided step by step by 1, 2, ..., count when `divide`.
std::expected<BigInt, RunError> falling_product(VM& vm, const BigInt& n, uint64_t count, bool divide) {
    uint64_t bits = sat_mul(bigint_bit_length(n), count);
    if (divide) {
        if (n.is_zero()) bits = 0;
        else if (fits_u64(n)) bits = std::min(bits, to_u64(n));
    }
    if (std::optional<RunError> e = check_product_size(vm, bits)) return std::unexpected(std::move(*e));
    BigInt r(1);
    BigInt factor;
    for (uint64_t i = 0; i < count; ++i) {
        if ((i & 63) == 63)
            if (std::optional<RunError> e = time_limit_error(vm)) return std::unexpected(std::move(*e));
        mpz_sub_ui(factor.raw(), n.raw(), i);
        mpz_mul(r.raw(), r.raw(), factor.raw());
        if (divide) mpz_divexact_ui(r.raw(), r.raw(), i + 1);
    }
    return r;
}

std::expected<Value, RunError> math_isqrt(VM& vm, ArgValues&& args) {
    std::expected<Value, RunError> arg = math_one_arg(vm, MathFunction::Isqrt, std::move(args));
    if (!arg) return std::unexpected(std::move(arg.error()));
    HeapGuard<Value> held(*arg, vm.heap);
    std::expected<BigInt, RunError> n = math_int_arg(vm, held.get());
    if (!n) return std::unexpected(std::move(n.error()));
    if (n->is_negative()) return std::unexpected(value_error("isqrt() argument must be nonnegative"));
    if (n->is_zero()) return Value::integer(0);
    if (mpz_cmp_ui(n->raw(), kI64Max) <= 0) {
        const auto v = static_cast<int64_t>(to_u64(*n));
        const double g = std::sqrt(static_cast<double>(v));
        int64_t r = g >= 9223372036854775807.0 ? INT64_MAX : static_cast<int64_t>(g);
        r += 1;
        while (v / (r - 1) < r - 1) --r;
        while (r - 1 < v / r) ++r;
        return Value::integer(r - 1);
    }
    BigInt root;
    mpz_sqrt(root.raw(), n->raw());
    return from_bigint(std::move(root), vm.heap);
}

std::expected<Value, RunError> math_factorial(VM& vm, ArgValues&& args) {
    std::expected<Value, RunError> arg = math_one_arg(vm, MathFunction::Factorial, std::move(args));
    if (!arg) return std::unexpected(std::move(arg.error()));
    HeapGuard<Value> held(*arg, vm.heap);
    std::expected<BigInt, RunError> n = math_int_arg(vm, held.get());
    if (!n) return std::unexpected(std::move(n.error()));
    std::expected<BigInt, RunError> r = bigint_factorial(vm, *n);
    if (!r) return std::unexpected(std::move(r.error()));
    return from_bigint(std::move(*r), vm.heap);
}

std::expected<Value, RunError> math_perm(VM& vm, ArgValues&& args) {
    auto given = math_one_or_two_args(vm, "perm", "math.perm", std::move(args));
    if (!given) return std::unexpected(std::move(given.error()));
    HeapGuard<Value> n_value(given->first, vm.heap);
    HeapGuard<Value> k_value(given->second.value_or(Value::undefined()), vm.heap);
    std::expected<BigInt, RunError> n = math_int_arg(vm, n_value.get());
    if (!n) return std::unexpected(std::move(n.error()));
    if (!given->second) {
        std::expected<BigInt, RunError> r = bigint_factorial(vm, *n);
        if (!r) return std::unexpected(std::move(r.error()));
        return from_bigint(std::move(*r), vm.heap);
    }
    std::expected<BigInt, RunError> k = math_int_arg(vm, k_value.get());
    if (!k) return std::unexpected(std::move(k.error()));
    if (n->is_negative()) return std::unexpected(value_error("n must be a non-negative integer"));
    if (k->is_negative()) return std::unexpected(value_error("k must be a non-negative integer"));
    if (mpz_cmp(k->raw(), n->raw()) > 0) return Value::integer(0);
    if (exceeds_i64(*k)) return std::unexpected(overflow_error("k must not exceed 9223372036854775807"));
    std::expected<BigInt, RunError> r = falling_product(vm, *n, to_u64(*k), false);
    if (!r) return std::unexpected(std::move(r.error()));
    return from_bigint(std::move(*r), vm.heap);
}

std::expected<Value, RunError> math_comb(VM& vm, ArgValues&& args) {
    std::expected<std::pair<Value, Value>, RunError> given = math_two_args(vm, MathFunction::Comb, std::move(args));
    if (!given) return std::unexpected(std::move(given.error()));
    HeapGuard<Value> n_value(given->first, vm.heap);
    HeapGuard<Value> k_value(given->second, vm.heap);
    std::expected<BigInt, RunError> n = math_int_arg(vm, n_value.get());
    if (!n) return std::unexpected(std::move(n.error()));
    std::expected<BigInt, RunError> k = math_int_arg(vm, k_value.get());
    if (!k) return std::unexpected(std::move(k.error()));
    if (n->is_negative()) return std::unexpected(value_error("n must be a non-negative integer"));
    if (k->is_negative()) return std::unexpected(value_error("k must be a non-negative integer"));
    if (mpz_cmp(k->raw(), n->raw()) > 0) return Value::integer(0);
    BigInt j;
    mpz_sub(j.raw(), n->raw(), k->raw());
    if (mpz_cmp(k->raw(), j.raw()) < 0) j = *k;
    if (exceeds_i64(j)) return std::unexpected(overflow_error("min(n - k, k) must not exceed 9223372036854775807"));
    std::expected<BigInt, RunError> r = falling_product(vm, *n, to_u64(j), true);
    if (!r) return std::unexpected(std::move(r.error()));
    return from_bigint(std::move(*r), vm.heap);
}

std::expected<Value, RunError> math_gcd_lcm(VM& vm, ArgValues&& args, bool lcm) {
    std::expected<PositionalArgs, RunError> positional = std::move(args).positional_only(lcm ? "math.lcm" : "math.gcd", vm.heap);
    if (!positional) return std::unexpected(std::move(positional.error()));
    HeapGuard<PositionalArgs> held(std::move(*positional), vm.heap);
    BigInt r(lcm ? 1 : 0);
    while (!held->empty()) {
        HeapGuard<Value> item(held->take(), vm.heap);
        std::expected<BigInt, RunError> x = math_int_arg(vm, item.get());
        if (!x) return std::unexpected(std::move(x.error()));
        if (!lcm) {
            mpz_gcd(r.raw(), r.raw(), x->raw());
            continue;
        }
        if (r.is_zero() || x->is_zero()) {
            mpz_set_ui(r.raw(), 0);
            continue;
        }
        const uint64_t bits = sat_add(sat_mul(2, bigint_bit_length(r)), bigint_bit_length(*x));
        if (std::optional<RunError> e = check_large_estimate(vm.heap, sat_add(bits, 7) / 8, kEstimateThreshold))
            return std::unexpected(std::move(*e));
        if (std::optional<RunError> e = check_int_bits(vm.heap, bits)) return std::unexpected(std::move(*e));
        BigInt g;
        mpz_gcd(g.raw(), r.raw(), x->raw());
        mpz_divexact(r.raw(), r.raw(), g.raw());
        mpz_mul(r.raw(), r.raw(), x->raw());
        mpz_abs(r.raw(), r.raw());
    }
    return from_bigint(std::move(r), vm.heap);
}

}  // namespace

std::expected<Value, RunError> math_integer_function(VM& vm, uint32_t function, ArgValues&& args) {
    switch (static_cast<MathFunction>(function)) {
        case MathFunction::Isqrt: return math_isqrt(vm, std::move(args));
        case MathFunction::Factorial: return math_factorial(vm, std::move(args));
        case MathFunction::Perm: return math_perm(vm, std::move(args));
        case MathFunction::Comb: return math_comb(vm, std::move(args));
        case MathFunction::Gcd: return math_gcd_lcm(vm, std::move(args), false);
        case MathFunction::Lcm: return math_gcd_lcm(vm, std::move(args), true);
        default: ORVIK_UNREACHABLE("not an integer function of math");
    }
}

}  // namespace orvik
