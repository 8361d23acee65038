#include "orvik/numbers/int_ops.h"

#include <bit>
#include <climits>
#include <cmath>

#include <fmt/format.h>

#include "orvik/heap/heap_data.h"
#include "orvik/numbers/float_ops.h"
#include "orvik_alloc/alloc.h"

namespace orvik {

namespace {

using types::BigInt;

// Thresholds of the memory pre-checks: estimates of power results above 100,000 bytes, and
// dividends or shift results of 800,008 bits or more.
constexpr uint64_t kPowEstimateThreshold = 100'000;
constexpr uint64_t kBitsThreshold = 800'008;

RunError exc(ExcType type, std::string message) { return RunError::exc(type, std::move(message)); }
RunError zero_division() { return RunError::exc(zero_division_error()); }
RunError negative_shift() { return exc(ExcType::ValueError, "negative shift count"); }
RunError ssize_overflow() { return exc(ExcType::OverflowError, "Python int too large to convert to C ssize_t"); }

uint64_t sat_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t sat_mul(uint64_t a, uint64_t b) {
    uint64_t r;
    return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

// An integer operand: small (a bool or an int), or a borrowed big integer. The big integer of a
// heap entry stays valid while the caller holds the value.
struct IntOperand {
    bool small = true;
    int64_t i = 0;
    const BigInt* big = nullptr;

    int sign() const { return small ? (i > 0) - (i < 0) : mpz_sgn(big->raw()); }
    bool is_zero() const { return sign() == 0; }
    // As a big integer (a copy only for small operands).
    BigInt to_big() const { return small ? BigInt(i) : *big; }
    uint64_t bit_length() const {
        if (small) return i == 0 ? 0 : 64 - static_cast<uint64_t>(__builtin_clzll(i < 0 ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i)));
        return bigint_bit_length(*big);
    }
    // The operand as an unsigned 64-bit count when it is non-negative and fits.
    std::optional<uint64_t> as_u64() const {
        if (small) return i < 0 ? std::nullopt : std::optional<uint64_t>(static_cast<uint64_t>(i));
        if (mpz_sgn(big->raw()) < 0 || mpz_sizeinbase(big->raw(), 2) > 64) return std::nullopt;
        uint64_t u = 0;
        mpz_export(&u, nullptr, -1, sizeof u, 0, 0, big->raw());
        return u;
    }
};

std::optional<IntOperand> int_operand(Value v, Heap& heap, const Interns& interns) {
    switch (v.kind()) {
        case ValueKind::Bool:
            return IntOperand{true, v.as_bool() ? 1 : 0, nullptr};
        case ValueKind::Int:
            return IntOperand{true, v.as_int(), nullptr};
        case ValueKind::InternLongInt:
            return IntOperand{false, 0, &interns.get_long_int(v.long_int_id()).value};
        case ValueKind::Ref: {
            HeapView view = heap.view(v);
            if (const LongInt* big = view.data_if<LongInt>()) return IntOperand{false, 0, &big->value};
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

std::expected<double, RunError> operand_to_f64(const IntOperand& x) {
    if (x.small) return static_cast<double>(x.i);
    if (auto d = bigint_to_f64(*x.big)) return *d;
    return std::unexpected(exc(ExcType::OverflowError, "int too large to convert to float"));
}

IntOpResult ok(Value v) { return std::optional<Value>(v); }
IntOpResult not_implemented() { return std::optional<Value>(); }

template <class T>
IntOpResult from_simple(std::expected<T, SimpleException> r) {
    if (!r) return std::unexpected(RunError::exc(std::move(r.error())));
    return std::optional<Value>(*r);
}

// ---- power ----

// Powers whose result has more bits than this are built one squaring at a time with a time check
// before each: a single library power of that size runs for seconds and cannot be interrupted,
// while each squaring costs about as much as all the steps before it, so a run over its time limit
// stops within about twice the time it had used.
constexpr uint64_t kStepwisePowerBits = uint64_t{1} << 20;

// The big-integer power once the trivial cases and the size checks are out of the way.
std::expected<Value, RunError> power_by_squaring(const BigInt& base, uint64_t exponent, Heap& heap) {
    BigInt r;
    if (sat_mul(mpz_sizeinbase(base.raw(), 2), exponent) <= kStepwisePowerBits) {
        mpz_pow_ui(r.raw(), base.raw(), exponent);
        return from_bigint(std::move(r), heap);
    }
    // base = odd * 2^twos: the odd part is raised, the power of two is one shift at the end (the
    // size checks keep twos * exponent below the largest bit count).
    const mp_bitcnt_t twos = mpz_scan1(base.raw(), 0);
    BigInt odd;
    mpz_tdiv_q_2exp(odd.raw(), base.raw(), twos);
    mpz_set_ui(r.raw(), 1);
    for (int bit = 63 - std::countl_zero(exponent); bit >= 0; --bit) {
        if (auto late = heap.tracker().check_time()) return std::unexpected(resource_error_into_exception(*late));
        mpz_mul(r.raw(), r.raw(), r.raw());
        if ((exponent >> bit) & 1) mpz_mul(r.raw(), r.raw(), odd.raw());
    }
    mpz_mul_2exp(r.raw(), r.raw(), twos * exponent);
    return from_bigint(std::move(r), heap);
}


std::expected<Value, RunError> float_power(const IntOperand& base, const IntOperand& exponent, Heap& heap) {
    auto b = operand_to_f64(base);
    if (!b) return std::unexpected(std::move(b.error()));
    auto e = operand_to_f64(exponent);
    if (!e) return std::unexpected(std::move(e.error()));
    auto r = float_pow_value(*b, *e, heap);
    if (!r) return std::unexpected(RunError::exc(std::move(r.error())));
    return *r;
}

std::expected<Value, RunError> int_power(const IntOperand& base, const IntOperand& exponent, Heap& heap) {
    const int esign = exponent.sign();
    if (esign == 0) return Value::integer(1);
    if (esign < 0) return float_power(base, exponent, heap);
    if (base.small && base.i >= -1 && base.i <= 1) {
        if (base.i != -1) return Value::integer(base.i);
        const bool odd = exponent.small ? (exponent.i & 1) != 0 : mpz_odd_p(exponent.big->raw()) != 0;
        return Value::integer(odd ? -1 : 1);
    }
    if (!base.small) {
        // A heap big integer may still hold a small value.
        if (mpz_cmpabs_ui(base.big->raw(), 1) <= 0) return int_power(IntOperand{true, mpz_get_si(base.big->raw()), nullptr}, exponent, heap);
    }
    const std::optional<uint64_t> e = exponent.as_u64();
    if (!e) return std::unexpected(exc(ExcType::OverflowError, "exponent too large"));
    const uint64_t base_bits = base.bit_length();
    const uint64_t s = sat_add(sat_mul(base_bits, *e), 7);
    if (auto err = check_large_estimate(heap, sat_mul(4, s / 8), kPowEstimateThreshold)) return std::unexpected(std::move(*err));
    if (auto err = check_int_bits(heap, sat_mul(base_bits, *e))) return std::unexpected(std::move(*err));
    return power_by_squaring(base.to_big(), *e, heap);
}

// base ** n by square-and-multiply in T; none on the first overflow.
template <class T>
std::optional<T> power_in(int64_t base, uint64_t n) {
    T result = 1, running = base;
    while (true) {
        if ((n & 1) && __builtin_mul_overflow(result, running, &result)) return std::nullopt;
        n >>= 1;
        if (n == 0) return result;
        if (__builtin_mul_overflow(running, running, &running)) return std::nullopt;
    }
}

// base ** exponent for two small operands: 64-bit arithmetic, then 128-bit, then big integers.
std::expected<Value, RunError> small_power(int64_t base, int64_t exponent, Heap& heap) {
    if (exponent < 0) {
        auto r = float_pow_value(static_cast<double>(base), static_cast<double>(exponent), heap);
        if (!r) return std::unexpected(RunError::exc(std::move(r.error())));
        return *r;
    }
    if (exponent == 0) return Value::integer(1);
    const IntOperand b{true, base, nullptr};
    const IntOperand e{true, exponent, nullptr};
    if (exponent >= (int64_t{1} << 32)) return int_power(b, e, heap);
    if (auto r = power_in<int64_t>(base, static_cast<uint64_t>(exponent))) return Value::integer(*r);
    if (auto r = power_in<__int128>(base, static_cast<uint64_t>(exponent))) return from_wide_int(*r, heap);
    // The big path: |base| >= 2 here.
    const uint64_t bits = sat_mul(b.bit_length(), static_cast<uint64_t>(exponent));
    const uint64_t estimate = (sat_add(bits, 7) >> 1) & ~uint64_t{3};
    if (auto err = check_large_estimate(heap, estimate, kPowEstimateThreshold)) return std::unexpected(std::move(*err));
    if (auto err = check_int_bits(heap, bits)) return std::unexpected(std::move(*err));
    return power_by_squaring(BigInt(base), static_cast<uint64_t>(exponent), heap);
}

IntOpResult pow_with(const IntOperand& own, Value other, bool reflected, Heap& heap, const Interns& interns) {
    if (other.is_float()) {
        auto x = operand_to_f64(own);
        if (!x) return std::unexpected(std::move(x.error()));
        const double o = other.as_float();
        return from_simple(reflected ? float_pow_value(o, *x, heap) : float_pow_value(*x, o, heap));
    }
    const std::optional<IntOperand> o = int_operand(other, heap, interns);
    if (!o) return not_implemented();
    const IntOperand& base = reflected ? *o : own;
    const IntOperand& exponent = reflected ? own : *o;
    std::expected<Value, RunError> r =
        base.small && exponent.small ? small_power(base.i, exponent.i, heap) : int_power(base, exponent, heap);
    if (!r) return std::unexpected(std::move(r.error()));
    return ok(*r);
}

// ---- divmod ----

IntOpResult divmod_with(const IntOperand& own, Value other, bool reflected, Heap& heap, const Interns& interns) {
    if (other.is_float()) {
        const double o = other.as_float();
        const bool own_is_divisor = reflected;
        if (own_is_divisor ? own.is_zero() : o == 0.0) return std::unexpected(zero_division());
        auto x = operand_to_f64(own);
        if (!x) return std::unexpected(std::move(x.error()));
        return from_simple(reflected ? float_divmod_value(o, *x, heap) : float_divmod_value(*x, o, heap));
    }
    const std::optional<IntOperand> o = int_operand(other, heap, interns);
    if (!o) return not_implemented();
    const IntOperand& a = reflected ? *o : own;
    const IntOperand& b = reflected ? own : *o;
    if (b.is_zero()) return std::unexpected(zero_division());
    if (a.small && b.small && !(a.i == INT64_MIN && b.i == -1)) {
        int64_t q = a.i / b.i;
        int64_t r = a.i % b.i;
        if (r != 0 && ((r < 0) != (b.i < 0))) {
            r += b.i;
            q -= 1;
        }
        const Value items[] = {Value::integer(q), Value::integer(r)};
        return ok(heap.allocate_value(Tuple(items)));
    }
    const uint64_t bits = sat_add(a.bit_length(), 7);
    if (bits >= kBitsThreshold) {
        if (auto err = check_large_estimate(heap, bits / 8, 0)) return std::unexpected(std::move(*err));
    }
    return ok(bigint_divmod(a.to_big(), b.to_big(), heap));
}

// ---- shifts ----

IntOpResult lshift_with(const IntOperand& own, Value other, bool reflected, Heap& heap, const Interns& interns) {
    const std::optional<IntOperand> o = int_operand(other, heap, interns);
    if (!o) return not_implemented();
    const IntOperand& value = reflected ? *o : own;
    const IntOperand& count = reflected ? own : *o;
    if (count.sign() < 0) return std::unexpected(negative_shift());
    if (value.is_zero()) return ok(Value::integer(0));
    const std::optional<uint64_t> n = count.as_u64();
    if (!n) return std::unexpected(ssize_overflow());
    const uint64_t bits = sat_add(sat_add(value.bit_length(), *n), 7);
    if (bits >= kBitsThreshold) {
        if (auto err = check_large_estimate(heap, bits / 8, 0)) return std::unexpected(std::move(*err));
    }
    if (auto err = check_int_bits(heap, bits - 7)) return std::unexpected(std::move(*err));
    if (value.small && *n < 128) {
        const __int128 v = value.i;
        if (*n <= 63) {
            const int64_t shifted = static_cast<int64_t>(static_cast<uint64_t>(value.i) << *n);
            if ((shifted >> *n) == value.i) return ok(Value::integer(shifted));
        }
        const __int128 shifted = static_cast<__int128>(static_cast<unsigned __int128>(v) << *n);
        if ((shifted >> *n) == v) return ok(from_wide_int(shifted, heap));
    }
    BigInt r = value.to_big();
    mpz_mul_2exp(r.raw(), r.raw(), *n);
    return ok(from_bigint(std::move(r), heap));
}

IntOpResult rshift_with(const IntOperand& own, Value other, bool reflected, Heap& heap, const Interns& interns) {
    const std::optional<IntOperand> o = int_operand(other, heap, interns);
    if (!o) return not_implemented();
    const IntOperand& value = reflected ? *o : own;
    const IntOperand& count = reflected ? own : *o;
    if (count.sign() < 0) return std::unexpected(negative_shift());
    const std::optional<uint64_t> n = count.as_u64();
    if (value.small) {
        const uint64_t k = n && *n < 63 ? *n : 63;
        return ok(Value::integer(value.i >> k));
    }
    // Shifting out every bit leaves 0, or -1 for a negative value (floor semantics).
    if (!n || *n >= value.bit_length()) return ok(Value::integer(value.sign() < 0 ? -1 : 0));
    BigInt r;
    mpz_fdiv_q_2exp(r.raw(), value.big->raw(), *n);
    return ok(from_bigint(std::move(r), heap));
}

IntOperand big_own(const BigInt& own) { return IntOperand{false, 0, &own}; }
IntOperand small_own(int64_t own) { return IntOperand{true, own, nullptr}; }

}  // namespace

std::optional<types::BigInt> to_bigint(Value value, Heap& heap, const Interns& interns) {
    const std::optional<IntOperand> o = int_operand(value, heap, interns);
    if (!o) return std::nullopt;
    return o->to_big();
}

Value from_bigint(types::BigInt value, Heap& heap) {
    if (mpz_fits_slong_p(value.raw())) return Value::integer(mpz_get_si(value.raw()));
    return heap.allocate_value(LongInt{std::move(value)});
}

Value from_wide_int(__int128 value, Heap& heap) {
    if (value >= INT64_MIN && value <= INT64_MAX) return Value::integer(static_cast<int64_t>(value));
    const bool negative = value < 0;
    unsigned __int128 magnitude = negative ? 0 - static_cast<unsigned __int128>(value) : static_cast<unsigned __int128>(value);
    const uint64_t words[2] = {static_cast<uint64_t>(magnitude), static_cast<uint64_t>(magnitude >> 64)};
    BigInt b;
    mpz_import(b.raw(), 2, -1, sizeof(uint64_t), 0, 0, words);
    if (negative) mpz_neg(b.raw(), b.raw());
    return heap.allocate_value(LongInt{std::move(b)});
}

uint64_t bigint_bit_length(const types::BigInt& value) {
    return mpz_sgn(value.raw()) == 0 ? 0 : mpz_sizeinbase(value.raw(), 2);
}

std::expected<Value, RunError> bigint_pow(const types::BigInt& base, const types::BigInt& exponent, Heap& heap) {
    return int_power(big_own(base), big_own(exponent), heap);
}

Value bigint_divmod(const types::BigInt& a, const types::BigInt& b, Heap& heap) {
    BigInt q, r;
    mpz_fdiv_qr(q.raw(), r.raw(), a.raw(), b.raw());
    const Value items[] = {from_bigint(std::move(q), heap), from_bigint(std::move(r), heap)};
    return heap.allocate_value(Tuple(items));
}

std::optional<RunError> check_int_bits(const Heap& heap, uint64_t bits) {
    if (bits <= kMaxIntBits) return std::nullopt;
    const uint64_t bytes = bits / 8 + 1;
    const std::optional<uint64_t> limit = heap.tracker().limits.max_memory;
    if (!limit) alloc::allocation_failure_exit(alloc::FailureKind::Failed, bytes);
    // Under a limit so high that the result would fit it, the need is reported as unbounded:
    // no integer can hold it, whatever the memory.
    const uint64_t need = sat_add(memory_in_use(), bytes);
    return resource_error_into_exception(ResourceError{ResourceError::Memory{*limit, need > *limit ? need : UINT64_MAX}});
}

std::optional<RunError> check_large_estimate(const Heap& heap, uint64_t estimate, uint64_t threshold) {
    if (estimate <= threshold) return std::nullopt;
    if (auto e = heap.tracker().check_memory(estimate)) return resource_error_into_exception(*e);
    return std::nullopt;
}

IntOpResult bigint_pow_kernel(const types::BigInt& own, Value other, bool reflected, Heap& heap, const Interns& interns) {
    return pow_with(big_own(own), other, reflected, heap, interns);
}
IntOpResult int_pow_kernel(int64_t own, Value other, bool reflected, Heap& heap, const Interns& interns) {
    return pow_with(small_own(own), other, reflected, heap, interns);
}
IntOpResult bigint_divmod_kernel(const types::BigInt& own, Value other, bool reflected, Heap& heap,
                                 const Interns& interns) {
    return divmod_with(big_own(own), other, reflected, heap, interns);
}
IntOpResult int_divmod_kernel(int64_t own, Value other, bool reflected, Heap& heap, const Interns& interns) {
    return divmod_with(small_own(own), other, reflected, heap, interns);
}
IntOpResult bigint_lshift_kernel(const types::BigInt& own, Value other, bool reflected, Heap& heap,
                                 const Interns& interns) {
    return lshift_with(big_own(own), other, reflected, heap, interns);
}
IntOpResult int_lshift_kernel(int64_t own, Value other, bool reflected, Heap& heap, const Interns& interns) {
    return lshift_with(small_own(own), other, reflected, heap, interns);
}
IntOpResult bigint_rshift_kernel(const types::BigInt& own, Value other, bool reflected, Heap& heap,
                                 const Interns& interns) {
    return rshift_with(big_own(own), other, reflected, heap, interns);
}
IntOpResult int_rshift_kernel(int64_t own, Value other, bool reflected, Heap& heap, const Interns& interns) {
    return rshift_with(small_own(own), other, reflected, heap, interns);
}

std::expected<DecimalCoefficient, RunError> decimal_coefficient_from_bigint(const types::BigInt& value) {
    auto too_long = [](uint64_t digits) {
        return std::unexpected(exc(ExcType::ValueError, fmt::format("Exceeds the limit ({} digits) for a Decimal coefficient: value has {} digits",
                                                                    kDecimalCoefficientMaxDigits, digits)));
    };
    const uint64_t bits = bigint_bit_length(value);
    // 2^14285 already has 4301 digits: such a value is refused before the conversion.
    constexpr uint64_t kRejectBits = 14'286;
    if (bits >= kRejectBits) {
        // mpz_sizeinbase is exact or one too large. Its log10 from the leading bits decides
        // unless the value lies within a hair of a power of ten; only then is 10^(estimate - 1)
        // built and compared (its size is that of the value itself).
        uint64_t digits = mpz_sizeinbase(value.raw(), 10);
        long exp2 = 0;
        const double mantissa = mpz_get_d_2exp(&exp2, value.raw());
        const double log10_value = std::log10(std::fabs(mantissa)) + static_cast<double>(exp2) * 0.30102999566398119521;
        const double below = log10_value - static_cast<double>(digits - 1);
        if (below < -1e-4) {
            --digits;
        } else if (below < 1e-4) {
            BigInt power;
            mpz_ui_pow_ui(power.raw(), 10, digits - 1);
            if (mpz_cmpabs(value.raw(), power.raw()) < 0) --digits;
        }
        return too_long(digits);
    }
    DecimalCoefficient c;
    c.negative = value.is_negative();
    BigInt rest;
    mpz_abs(rest.raw(), value.raw());
    constexpr uint64_t kWordBase = 10'000'000'000'000'000'000u;
    while (mpz_sgn(rest.raw()) != 0) c.words.push_back(mpz_fdiv_q_ui(rest.raw(), rest.raw(), kWordBase));
    uint64_t digits = 1;
    if (!c.words.empty()) {
        uint64_t top_digits = 0;
        for (uint64_t top = c.words.back(); top != 0; top /= 10) ++top_digits;
        digits = 19 * (c.words.size() - 1) + top_digits;
    }
    if (digits > kDecimalCoefficientMaxDigits) return too_long(digits);
    return c;
}

}  // namespace orvik
