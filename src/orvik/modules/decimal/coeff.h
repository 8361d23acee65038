// The coefficient of a decimal number: an unsigned integer of any size in base 10^19 words,
// least significant first, always normalised (no zero top word; zero is the empty sequence).
// One and two words live inline; longer coefficients take a heap buffer from the counting
// allocator (operator new), so their growth counts against the session's memory limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "orvik_types/big_int.h"

namespace orvik::decimal {

using u128 = unsigned __int128;

inline constexpr uint64_t RADIX = 10'000'000'000'000'000'000u;
inline constexpr int kWordDigits = 19;

// 10^0 .. 10^19.
inline constexpr uint64_t kPow10[20] = {
    1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u, 1000000000u,
    10000000000u, 100000000000u, 1000000000000u, 10000000000000u, 100000000000000u,
    1000000000000000u, 10000000000000000u, 100000000000000000u, 1000000000000000000u,
    10000000000000000000u};

// Decimal digits of a word (0 has 0 digits): two comparisons and a branch-free finish below 10^5.
constexpr int word_digits(uint64_t w) {
    if (w == 0) return 0;
    int n = 1;
    if (w >= 10'000'000'000u) {
        w /= 10'000'000'000u;
        n += 10;
    }
    if (w >= 100'000u) {
        w /= 100'000u;
        n += 5;
    }
    // Bits 17 and up of the mix count the thresholds 10, 100, 1000 and 10000 that w reaches.
    const uint32_t x = static_cast<uint32_t>(w);
    return n + static_cast<int>((((x + 0x5FFF6u) & (x + 0x7FF9Cu)) ^ ((x + 0xDFC18u) & (x + 0x7D8F0u))) >> 17);
}

// (u1 * 2^64 + u0) div d and the remainder, for a divisor d with its top bit set, u1 < d, and
// inv = floor((2^128 - 1) / d) - 2^64: two multiplications and two corrections (Moller and
// Granlund's division by an invariant integer), no division instruction.
inline uint64_t div_2by1_preinv(uint64_t u1, uint64_t u0, uint64_t d, uint64_t inv, uint64_t& rem) {
    const u128 q = static_cast<u128>(inv) * u1 + ((static_cast<u128>(u1) << 64) | u0);
    uint64_t q1 = static_cast<uint64_t>(q >> 64) + 1;
    const uint64_t q0 = static_cast<uint64_t>(q);
    uint64_t r = u0 - q1 * d;
    // The first correction is taken about half the time: done without a branch.
    const uint64_t mask = 0 - static_cast<uint64_t>(r > q0);
    q1 += mask;
    r += mask & d;
    if (r >= d) [[unlikely]] {
        ++q1;
        r -= d;
    }
    rem = r;
    return q1;
}

constexpr uint64_t preinv(uint64_t d) { return static_cast<uint64_t>(~u128{0} / d - (u128{1} << 64)); }

// q = x div RADIX, rem = x mod RADIX for x < RADIX^2 (x's high word below RADIX), by the
// precomputed reciprocal of RADIX (RADIX has its top bit set, so it is already normalised).
inline constexpr uint64_t kRadixInverse = preinv(RADIX);
inline uint64_t div_radix(u128 x, uint64_t& rem) {
    return div_2by1_preinv(static_cast<uint64_t>(x >> 64), static_cast<uint64_t>(x), RADIX, kRadixInverse, rem);
}

// Division of a word by 10^k (1 <= k <= 19) through the reciprocal of 10^k shifted up until
// its top bit is set.
struct Pow10Divisor {
    int shift;
    uint64_t normalized;
    uint64_t inverse;
};
constexpr Pow10Divisor make_pow10_divisor(int k) {
    int shift = 0;
    uint64_t d = kPow10[k];
    while (!(d >> 63)) {
        d <<= 1;
        ++shift;
    }
    return {shift, d, preinv(d)};
}
inline constexpr Pow10Divisor kPow10Divisors[20] = {
    make_pow10_divisor(0), make_pow10_divisor(1), make_pow10_divisor(2), make_pow10_divisor(3),
    make_pow10_divisor(4), make_pow10_divisor(5), make_pow10_divisor(6), make_pow10_divisor(7),
    make_pow10_divisor(8), make_pow10_divisor(9), make_pow10_divisor(10), make_pow10_divisor(11),
    make_pow10_divisor(12), make_pow10_divisor(13), make_pow10_divisor(14), make_pow10_divisor(15),
    make_pow10_divisor(16), make_pow10_divisor(17), make_pow10_divisor(18), make_pow10_divisor(19)};
inline uint64_t div_pow10(uint64_t n, int k, uint64_t& rem) {
    const Pow10Divisor& p = kPow10Divisors[k];
    const uint64_t u1 = p.shift ? n >> (64 - p.shift) : 0;
    const uint64_t u0 = n << p.shift;
    const uint64_t q = div_2by1_preinv(u1, u0, p.normalized, p.inverse, rem);
    rem >>= p.shift;
    return q;
}

// a + b + carry of two words below RADIX (their plain sum may pass 2^64): the word, and the
// carry out in `carry`.
inline uint64_t add_words(uint64_t a, uint64_t b, uint64_t& carry) {
    const uint64_t t = a + carry;
    if (t >= RADIX - b) {
        carry = 1;
        return t - (RADIX - b);
    }
    carry = 0;
    return t + b;
}

// Word buffers of coefficients. Buffers of up to 8 words are rounded up to 4 or 8 words and
// kept, up to 32 of each size per thread, for the next coefficient instead of going back to
// the allocator (they stay counted as allocated while kept).
uint64_t* alloc_words(uint32_t& capacity);
void free_words(uint64_t* words, uint32_t capacity) noexcept;

struct ShiftOut;

class Coeff {
public:
    Coeff() : inline_{0, 0} {}
    explicit Coeff(uint64_t word) : inline_{word, 0} { size_ = word ? 1 : 0; }
    Coeff(const Coeff& other);
    Coeff(Coeff&& other) noexcept;
    Coeff& operator=(const Coeff& other);
    Coeff& operator=(Coeff&& other) noexcept;
    ~Coeff() {
        if (cap_ > kInline) free_words(heap_, cap_);
    }

    size_t size() const { return size_; }
    bool is_zero() const { return size_ == 0; }
    const uint64_t* data() const { return cap_ > kInline ? heap_ : inline_; }
    uint64_t* data() { return cap_ > kInline ? heap_ : inline_; }
    uint64_t operator[](size_t i) const { return data()[i]; }
    uint64_t word(size_t i) const { return i < size_ ? data()[i] : 0; }
    uint64_t top() const { return data()[size_ - 1]; }

    // Room for n words (the contents kept).
    void reserve(size_t n);
    // n words, the new ones zero.
    void resize(size_t n);
    void push_back(uint64_t w);
    // Drops zero words from the top.
    void normalize();

    // Decimal digits; zero counts as 1.
    int64_t digits() const {
        if (size_ == 0) return 1;
        return static_cast<int64_t>(size_ - 1) * kWordDigits + word_digits(top());
    }
    // (digits, digits of the top word); (1, 0) for zero.
    std::pair<int64_t, int> digit_counts() const;
    // Appends the decimal digits ("0" for zero).
    void write_digits(std::string& out) const;
    std::string digit_text() const {
        std::string s;
        write_digits(s);
        return s;
    }
    // Number of trailing zero digits (0 for zero).
    int64_t trailing_zeros() const;
    // Digit at position pos (0 = least significant); 0 beyond the coefficient.
    int digit_at(int64_t pos) const;
    // The value when it fits in 64 bits.
    bool fits_u64() const { return size_ <= 1 || (size_ == 2 && top() <= 1 && (top() == 0 || data()[0] <= UINT64_MAX - RADIX)); }
    uint64_t to_u64() const { return size_ == 0 ? 0 : size_ == 1 ? data()[0] : data()[0] + RADIX * data()[1]; }

    static Coeff add(const Coeff& a, const Coeff& b);
    static Coeff sub(const Coeff& a, const Coeff& b);  // a >= b
    static void increment(Coeff& c);
    static int cmp(const Coeff& a, const Coeff& b);
    static Coeff mul(const Coeff& a, const Coeff& b);
    static std::pair<Coeff, Coeff> divmod(const Coeff& a, const Coeff& b);
    static Coeff shl_digits(const Coeff& c, int64_t n);
    static Coeff shl_words(const Coeff& c, size_t k);
    static ShiftOut shr_digits(const Coeff& c, int64_t n);
    static std::pair<Coeff, Coeff> split_at_word(const Coeff& c, size_t k);
    static Coeff pow10(int64_t n);
    static Coeff repdigit(int d, int64_t n);
    static Coeff from_digit_text(std::string_view text);
    static Coeff from_u128(u128 v);
    static Coeff from_big_integer(const types::BigInt& v);
    types::BigInt to_big_integer() const;
    types::BigInt to_signed_big_integer() const { return to_big_integer(); }

    friend bool operator==(const Coeff& a, const Coeff& b) { return cmp(a, b) == 0; }

private:
    static constexpr uint32_t kInline = 2;
    uint32_t size_ = 0;
    uint32_t cap_ = kInline;
    union {
        uint64_t inline_[2];
        uint64_t* heap_;
    };
};

struct ShiftOut {
    Coeff quotient;
    bool sticky = false;
    int round_digit = 0;
};

}  // namespace orvik::decimal
