#include "orvik/modules/decimal/coeff.h"

#include <gmp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "orvik_platform/panic.h"

namespace orvik::decimal {

namespace {

struct WordCache {
    static constexpr int kKept = 32;
    uint64_t* small[kKept];  // 4 words
    uint64_t* large[kKept];  // 8 words
    int small_count = 0;
    int large_count = 0;
    ~WordCache() {
        for (int i = 0; i < small_count; ++i) delete[] small[i];
        for (int i = 0; i < large_count; ++i) delete[] large[i];
    }
};
thread_local WordCache t_words;

}  // namespace

uint64_t* alloc_words(uint32_t& capacity) {
    if (capacity <= 4) {
        capacity = 4;
        if (t_words.small_count > 0) return t_words.small[--t_words.small_count];
    } else if (capacity <= 8) {
        capacity = 8;
        if (t_words.large_count > 0) return t_words.large[--t_words.large_count];
    }
    return new uint64_t[capacity];
}

void free_words(uint64_t* words, uint32_t capacity) noexcept {
    if (capacity == 4 && t_words.small_count < WordCache::kKept) {
        t_words.small[t_words.small_count++] = words;
        return;
    }
    if (capacity == 8 && t_words.large_count < WordCache::kKept) {
        t_words.large[t_words.large_count++] = words;
        return;
    }
    delete[] words;
}

Coeff::Coeff(const Coeff& other) : inline_{0, 0} {
    if (other.size_ > kInline) {
        cap_ = other.size_;
        heap_ = alloc_words(cap_);
    }
    size_ = other.size_;
    std::memcpy(data(), other.data(), size_ * sizeof(uint64_t));
}

Coeff::Coeff(Coeff&& other) noexcept : size_(other.size_), cap_(other.cap_) {
    if (other.cap_ > kInline) {
        heap_ = other.heap_;
    } else {
        inline_[0] = other.inline_[0];
        inline_[1] = other.inline_[1];
    }
    other.size_ = 0;
    other.cap_ = kInline;
}

Coeff& Coeff::operator=(const Coeff& other) {
    if (this == &other) return *this;
    size_ = 0;
    reserve(other.size_);
    size_ = other.size_;
    std::memcpy(data(), other.data(), size_ * sizeof(uint64_t));
    return *this;
}

Coeff& Coeff::operator=(Coeff&& other) noexcept {
    if (this == &other) return *this;
    if (cap_ > kInline) free_words(heap_, cap_);
    size_ = other.size_;
    cap_ = other.cap_;
    if (other.cap_ > kInline) {
        heap_ = other.heap_;
    } else {
        inline_[0] = other.inline_[0];
        inline_[1] = other.inline_[1];
    }
    other.size_ = 0;
    other.cap_ = kInline;
    return *this;
}

void Coeff::reserve(size_t n) {
    if (n <= cap_) return;
    auto capacity = static_cast<uint32_t>(n);
    uint64_t* fresh = alloc_words(capacity);
    std::memcpy(fresh, data(), size_ * sizeof(uint64_t));
    if (cap_ > kInline) free_words(heap_, cap_);
    heap_ = fresh;
    cap_ = capacity;
}

void Coeff::resize(size_t n) {
    reserve(n);
    if (n > size_) std::memset(data() + size_, 0, (n - size_) * sizeof(uint64_t));
    size_ = static_cast<uint32_t>(n);
}

void Coeff::push_back(uint64_t w) {
    if (size_ == cap_) reserve(std::max<size_t>(4, 2 * size_t{cap_}));
    data()[size_++] = w;
}

void Coeff::normalize() {
    const uint64_t* d = data();
    while (size_ > 0 && d[size_ - 1] == 0) --size_;
}

std::pair<int64_t, int> Coeff::digit_counts() const {
    if (size_ == 0) return {1, 0};
    const int top_digits = word_digits(top());
    return {static_cast<int64_t>(size_ - 1) * kWordDigits + top_digits, top_digits};
}

void Coeff::write_digits(std::string& out) const {
    if (size_ == 0) {
        out += '0';
        return;
    }
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(digits()));
    char* p = out.data() + out.size();
    const uint64_t* d = data();
    for (size_t i = 0; i + 1 < size_; ++i) {
        uint64_t w = d[i];
        for (int k = 0; k < kWordDigits; ++k) {
            *--p = static_cast<char>('0' + w % 10);
            w /= 10;
        }
    }
    for (uint64_t w = top(); w != 0; w /= 10) *--p = static_cast<char>('0' + w % 10);
}

int64_t Coeff::trailing_zeros() const {
    if (size_ == 0) return 0;
    const uint64_t* d = data();
    int64_t n = 0;
    size_t i = 0;
    while (d[i] == 0) {
        n += kWordDigits;
        ++i;
    }
    for (uint64_t w = d[i]; w % 10 == 0; w /= 10) ++n;
    return n;
}

int Coeff::digit_at(int64_t pos) const {
    const auto word_index = static_cast<uint64_t>(pos / kWordDigits);
    if (pos < 0 || word_index >= size_) return 0;
    return static_cast<int>(data()[word_index] / kPow10[pos % kWordDigits] % 10);
}

Coeff Coeff::add(const Coeff& a, const Coeff& b) {
    const Coeff& l = a.size_ >= b.size_ ? a : b;
    const Coeff& s = a.size_ >= b.size_ ? b : a;
    Coeff r;
    r.reserve(l.size_ + 1);
    uint64_t* out = r.data();
    const uint64_t* lw = l.data();
    const uint64_t* sw = s.data();
    uint64_t carry = 0;
    size_t i = 0;
    for (; i < s.size_; ++i) out[i] = add_words(lw[i], sw[i], carry);
    for (; i < l.size_; ++i) out[i] = add_words(lw[i], 0, carry);
    out[l.size_] = carry;
    r.size_ = l.size_ + static_cast<uint32_t>(carry);
    return r;
}

Coeff Coeff::sub(const Coeff& a, const Coeff& b) {
    Coeff r;
    r.resize(a.size_);
    uint64_t* out = r.data();
    const uint64_t* aw = a.data();
    const uint64_t* bw = b.data();
    uint64_t borrow = 0;
    for (size_t i = 0; i < a.size_; ++i) {
        const uint64_t sub = (i < b.size_ ? bw[i] : 0) + borrow;
        if (aw[i] < sub) {
            out[i] = aw[i] + (RADIX - sub);
            borrow = 1;
        } else {
            out[i] = aw[i] - sub;
            borrow = 0;
        }
    }
    r.normalize();
    return r;
}

void Coeff::increment(Coeff& c) {
    uint64_t* d = c.data();
    for (size_t i = 0; i < c.size_; ++i) {
        if (d[i] != RADIX - 1) {
            ++d[i];
            return;
        }
        d[i] = 0;
    }
    c.push_back(1);
}

int Coeff::cmp(const Coeff& a, const Coeff& b) {
    if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
    const uint64_t* aw = a.data();
    const uint64_t* bw = b.data();
    for (size_t i = a.size_; i-- > 0;)
        if (aw[i] != bw[i]) return aw[i] < bw[i] ? -1 : 1;
    return 0;
}

namespace {

// out[0 .. la + ls) = l * s, schoolbook; out zero-filled by the caller.
void mul_school(const uint64_t* l, size_t la, const uint64_t* s, size_t ls, uint64_t* out) {
    for (size_t j = 0; j < ls; ++j) {
        const uint64_t sj = s[j];
        uint64_t carry = 0;
        for (size_t i = 0; i < la; ++i) {
            const u128 t = static_cast<u128>(l[i]) * sj + carry + out[i + j];
            carry = div_radix(t, out[i + j]);
        }
        out[la + j] = carry;
    }
}

// The words [from, to) of c as a normalised coefficient.
Coeff slice(const Coeff& c, size_t from, size_t to) {
    Coeff r;
    to = std::min(to, c.size());
    if (from >= to) return r;
    r.resize(to - from);
    std::memcpy(r.data(), c.data() + from, (to - from) * sizeof(uint64_t));
    r.normalize();
    return r;
}

// acc += c * RADIX^k, in place (acc sized to hold the sum).
void add_shifted(Coeff& acc, const Coeff& c, size_t k) {
    if (c.is_zero()) return;
    if (acc.size() < k + c.size() + 1) acc.resize(k + c.size() + 1);
    uint64_t* out = acc.data();
    const uint64_t* in = c.data();
    uint64_t carry = 0;
    size_t i = 0;
    for (; i < c.size(); ++i) out[k + i] = add_words(out[k + i], in[i], carry);
    for (size_t j = k + i; carry; ++j) {
        if (j == acc.size()) acc.resize(j + 1), out = acc.data();
        uint64_t sum = out[j] + carry;
        carry = sum >= RADIX;
        if (carry) sum -= RADIX;
        out[j] = sum;
    }
}

constexpr size_t kKaratsubaWords = 48;

}  // namespace

Coeff Coeff::mul(const Coeff& a, const Coeff& b) {
    if (a.is_zero() || b.is_zero()) return Coeff();
    if (a.size_ == 1 && b.size_ == 1) {
        uint64_t low;
        const uint64_t high = div_radix(static_cast<u128>(a.data()[0]) * b.data()[0], low);
        Coeff r(low);
        r.size_ = 1;
        if (high) r.push_back(high);
        return r;
    }
    const Coeff& s = a.size_ <= b.size_ ? a : b;
    const Coeff& l = a.size_ <= b.size_ ? b : a;
    if (s.size_ < kKaratsubaWords) {
        Coeff r;
        r.resize(a.size_ + b.size_);
        mul_school(l.data(), l.size_, s.data(), s.size_, r.data());
        r.normalize();
        return r;
    }
    if (l.size_ < 2 * s.size_) {
        const size_t m = l.size_ / 2;
        auto [a0, a1] = split_at_word(l, m);
        auto [b0, b1] = split_at_word(s, m);
        Coeff z0 = mul(a0, b0);
        Coeff z2 = mul(a1, b1);
        Coeff z1 = mul(add(a0, a1), add(b0, b1));
        z1 = sub(sub(z1, z0), z2);
        Coeff r;
        r.resize(l.size_ + s.size_ + 1);
        add_shifted(r, z0, 0);
        add_shifted(r, z1, m);
        add_shifted(r, z2, 2 * m);
        r.normalize();
        return r;
    }
    Coeff r;
    r.resize(l.size_ + s.size_ + 1);
    for (size_t from = 0; from < l.size_; from += s.size_) {
        const Coeff chunk = slice(l, from, from + s.size_);
        add_shifted(r, mul(chunk, s), from);
    }
    r.normalize();
    return r;
}

namespace {

// In-place multiplication by a single word below RADIX; returns the carry out.
uint64_t mul_word_inplace(uint64_t* w, size_t n, uint64_t m) {
    uint64_t carry = 0;
    for (size_t i = 0; i < n; ++i) carry = div_radix(static_cast<u128>(w[i]) * m + carry, w[i]);
    return carry;
}

// (hi * 2^64 + lo) div d and the remainder, for hi < d (the quotient fits in 64 bits): one
// hardware division instead of the library's 128-bit routine.
inline uint64_t div_2by1(uint64_t hi, uint64_t lo, uint64_t d, uint64_t& rem) {
    uint64_t q;
    uint64_t r;
    __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d) : "cc");
    rem = r;
    return q;
}

inline uint64_t div_u128_by(u128 x, uint64_t d, uint64_t& rem) {
    return div_2by1(static_cast<uint64_t>(x >> 64), static_cast<uint64_t>(x), d, rem);
}

// Word buffers of the long division: on the stack up to kStackWords, else on the heap.
constexpr size_t kStackWords = 96;
struct WordBuffer {
    uint64_t local[kStackWords];
    std::unique_ptr<uint64_t[]> heap;
    uint64_t* words;
    explicit WordBuffer(size_t n) : words(n <= kStackWords ? local : (heap = std::make_unique<uint64_t[]>(n)).get()) {}
};

// Long division in base RADIX (Knuth's algorithm D) of u by v, v with at least two words.
std::pair<Coeff, Coeff> divmod_long(const Coeff& a, const Coeff& b) {
    const size_t n = b.size();
    const size_t m = a.size() - n;
    const uint64_t scale = RADIX / (b.top() + 1);
    WordBuffer ubuf(a.size() + 1);
    WordBuffer vbuf(n);
    uint64_t* u = ubuf.words;
    uint64_t* v = vbuf.words;
    std::memcpy(u, a.data(), a.size() * sizeof(uint64_t));
    u[a.size()] = 0;
    std::memcpy(v, b.data(), n * sizeof(uint64_t));
    if (scale > 1) {
        u[a.size()] = mul_word_inplace(u, a.size(), scale);
        mul_word_inplace(v, n, scale);
    }
    const uint64_t vtop = v[n - 1];
    const uint64_t vnext = v[n - 2];
    Coeff q;
    q.resize(m + 1);
    for (size_t j = m + 1; j-- > 0;) {
        const u128 num = static_cast<u128>(u[j + n]) * RADIX + u[j + n - 1];
        u128 qhat;
        u128 rhat;
        if (u[j + n] >= vtop) {
            qhat = RADIX - 1;
            rhat = num - qhat * vtop;
        } else {
            uint64_t r;
            qhat = div_u128_by(num, vtop, r);
            rhat = r;
        }
        while (rhat < RADIX && qhat * vnext > rhat * RADIX + u[j + n - 2]) {
            --qhat;
            rhat += vtop;
        }
        // u[j .. j+n] -= qhat * v
        uint64_t carry = 0;
        uint64_t borrow = 0;
        for (size_t i = 0; i < n; ++i) {
            uint64_t low;
            carry = div_radix(static_cast<u128>(static_cast<uint64_t>(qhat)) * v[i] + carry, low);
            const uint64_t sub = low + borrow;
            if (u[i + j] < sub) {
                u[i + j] = u[i + j] + (RADIX - sub);
                borrow = 1;
            } else {
                u[i + j] -= sub;
                borrow = 0;
            }
        }
        const uint64_t sub = carry + borrow;
        uint64_t qword = static_cast<uint64_t>(qhat);
        if (u[j + n] < sub) {
            u[j + n] = u[j + n] + RADIX - sub;
            // Too large by one: add v back, the carry out of the top word cancels the borrow.
            --qword;
            uint64_t c = 0;
            for (size_t i = 0; i < n; ++i) u[i + j] = add_words(u[i + j], v[i], c);
            u[j + n] = (u[j + n] + c) % RADIX;
        } else {
            u[j + n] -= sub;
        }
        q.data()[j] = qword;
    }
    q.normalize();
    // The remainder is u[0 .. n) divided by the scale.
    Coeff r;
    r.resize(n);
    uint64_t rem = 0;
    for (size_t i = n; i-- > 0;) {
        r.data()[i] = div_u128_by(static_cast<u128>(rem) * RADIX + u[i], scale, rem);
    }
    r.normalize();
    return {std::move(q), std::move(r)};
}

// Above this many divisor words the division goes through the binary big integers.
constexpr size_t kLongDivisionWords = 64;

// Whether the value fits in 128 bits: up to two words always; three when the top word times
// RADIX^2 plus the rest stays below 2^128.
bool fits_u128(const Coeff& c) {
    if (c.size() <= 2) return true;
    if (c.size() > 3 || c.top() > 3) return false;
    const u128 r2 = static_cast<u128>(RADIX) * RADIX;
    const u128 rest = static_cast<u128>(c[1]) * RADIX + c[0];
    return c.top() < 3 || rest <= ~u128{0} - r2 * 3;
}

u128 to_u128(const Coeff& c) {
    u128 v = 0;
    for (size_t i = c.size(); i-- > 0;) v = v * RADIX + c[i];
    return v;
}

}  // namespace

std::pair<Coeff, Coeff> Coeff::divmod(const Coeff& a, const Coeff& b) {
    if (cmp(a, b) < 0) return {Coeff(), a};
    if (b.size_ == 1) {
        const uint64_t w = b.data()[0];
        Coeff q;
        q.resize(a.size_);
        uint64_t rem = 0;
        for (size_t i = a.size_; i-- > 0;) {
            const uint64_t qw = div_u128_by(static_cast<u128>(rem) * RADIX + a.data()[i], w, rem);
            if (qw >= RADIX) platform::panic("a quotient word is below RADIX");
            q.data()[i] = qw;
        }
        q.normalize();
        return {std::move(q), Coeff(rem)};
    }
    if (fits_u128(a) && fits_u128(b)) {
        const u128 x = to_u128(a);
        const u128 y = to_u128(b);
        return {from_u128(x / y), from_u128(x % y)};
    }
    if (b.size_ <= kLongDivisionWords) return divmod_long(a, b);
    types::BigInt x = a.to_big_integer();
    types::BigInt y = b.to_big_integer();
    types::BigInt qq, rr;
    mpz_fdiv_qr(qq.raw(), rr.raw(), x.raw(), y.raw());
    return {from_big_integer(qq), from_big_integer(rr)};
}

Coeff Coeff::shl_digits(const Coeff& c, int64_t n) {
    if (n == 0 || c.is_zero()) return c;
    const auto q = static_cast<size_t>(n / kWordDigits);
    const int k = static_cast<int>(n % kWordDigits);
    Coeff r;
    r.resize(q + c.size_ + 1);
    uint64_t* out = r.data();
    const uint64_t* in = c.data();
    if (k == 0) {
        std::memcpy(out + q, in, c.size_ * sizeof(uint64_t));
    } else {
        const int low_digits = kWordDigits - k;
        const uint64_t mult = kPow10[k];
        uint64_t carry = 0;
        for (size_t i = 0; i < c.size_; ++i) {
            uint64_t low;
            const uint64_t high = div_pow10(in[i], low_digits, low);
            out[q + i] = mult * low + carry;
            carry = high;
        }
        out[q + c.size_] = carry;
    }
    r.normalize();
    return r;
}

Coeff Coeff::shl_words(const Coeff& c, size_t k) {
    if (c.is_zero() || k == 0) return c;
    Coeff r;
    r.resize(k + c.size_);
    std::memcpy(r.data() + k, c.data(), c.size_ * sizeof(uint64_t));
    return r;
}

ShiftOut Coeff::shr_digits(const Coeff& c, int64_t n) {
    ShiftOut out;
    if (n == 0 || c.is_zero()) {
        out.quotient = c;
        return out;
    }
    const uint64_t* in = c.data();
    const auto round_word = static_cast<uint64_t>((n - 1) / kWordDigits);
    const int round_pos = static_cast<int>((n - 1) % kWordDigits);
    if (round_word < c.size_) {
        const uint64_t w = in[round_word];
        uint64_t below = 0;
        const uint64_t at = round_pos ? div_pow10(w, round_pos, below) : w;
        out.round_digit = static_cast<int>(at % 10);
        out.sticky = below != 0;
    }
    for (uint64_t i = 0; !out.sticky && i < std::min<uint64_t>(round_word, c.size_); ++i) out.sticky = in[i] != 0;
    // n at least the digit count leaves a zero quotient (found by normalising below).
    const auto drop = static_cast<uint64_t>(n / kWordDigits);
    if (drop >= c.size_) return out;
    const int k = static_cast<int>(n % kWordDigits);
    Coeff& q = out.quotient;
    q.resize(c.size_ - drop);
    uint64_t* o = q.data();
    if (k == 0) {
        std::memcpy(o, in + drop, (c.size_ - drop) * sizeof(uint64_t));
    } else {
        const uint64_t up = kPow10[kWordDigits - k];
        uint64_t rem;
        uint64_t high = div_pow10(in[drop], k, rem);
        for (size_t i = drop; i < c.size_; ++i) {
            uint64_t next_high = 0;
            uint64_t next_low = 0;
            if (i + 1 < c.size_) next_high = div_pow10(in[i + 1], k, next_low);
            o[i - drop] = high + up * next_low;
            high = next_high;
        }
    }
    q.normalize();
    return out;
}

std::pair<Coeff, Coeff> Coeff::split_at_word(const Coeff& c, size_t k) {
    return {slice(c, 0, k), slice(c, k, c.size_)};
}

Coeff Coeff::pow10(int64_t n) {
    Coeff r;
    const auto q = static_cast<size_t>(n / kWordDigits);
    r.resize(q + 1);
    r.data()[q] = kPow10[n % kWordDigits];
    return r;
}

Coeff Coeff::repdigit(int d, int64_t n) {
    Coeff r;
    if (d == 0 || n <= 0) return r;
    const auto q = static_cast<size_t>(n / kWordDigits);
    const int k = static_cast<int>(n % kWordDigits);
    r.resize(q + (k ? 1 : 0));
    uint64_t* out = r.data();
    for (size_t i = 0; i < q; ++i) out[i] = static_cast<uint64_t>(d) * 1111111111111111111u;
    if (k) out[q] = static_cast<uint64_t>(d) * ((kPow10[k] - 1) / 9);
    return r;
}

Coeff Coeff::from_digit_text(std::string_view text) {
    Coeff r;
    const size_t words = (text.size() + kWordDigits - 1) / kWordDigits;
    r.resize(words);
    uint64_t* out = r.data();
    size_t end = text.size();
    for (size_t i = 0; i < words; ++i) {
        const size_t begin = end >= kWordDigits ? end - kWordDigits : 0;
        uint64_t w = 0;
        size_t p = begin;
        for (; p + 4 <= end; p += 4)
            w = w * 10000 + static_cast<uint64_t>(text[p] - '0') * 1000 + static_cast<uint64_t>(text[p + 1] - '0') * 100 +
                static_cast<uint64_t>(text[p + 2] - '0') * 10 + static_cast<uint64_t>(text[p + 3] - '0');
        for (; p < end; ++p) w = w * 10 + static_cast<uint64_t>(text[p] - '0');
        out[i] = w;
        end = begin;
    }
    r.normalize();
    return r;
}

Coeff Coeff::from_u128(u128 v) {
    Coeff r;
    if (v == 0) return r;
    if (v < RADIX) return Coeff(static_cast<uint64_t>(v));
    const u128 r2 = static_cast<u128>(RADIX) * RADIX;
    if (v < r2) {
        uint64_t low;
        const uint64_t high = div_radix(v, low);
        r.resize(2);
        r.data()[0] = low;
        r.data()[1] = high;
        return r;
    }
    const auto high = static_cast<uint64_t>(v / r2);
    uint64_t low;
    const uint64_t mid = div_radix(v % r2, low);
    r.resize(3);
    r.data()[0] = low;
    r.data()[1] = mid;
    r.data()[2] = high;
    return r;
}

Coeff Coeff::from_big_integer(const types::BigInt& v) {
    const mpz_srcptr z = v.raw();
    const size_t limbs = mpz_size(z);
    if (limbs <= 2) {
        u128 x = 0;
        if (limbs >= 1) x = mpz_getlimbn(z, 0);
        if (limbs == 2) x |= static_cast<u128>(mpz_getlimbn(z, 1)) << 64;
        return from_u128(x);
    }
    std::vector<mp_limb_t> work(mpz_limbs_read(z), mpz_limbs_read(z) + limbs);
    Coeff r;
    r.reserve(20 * limbs / 19 + 1);
    size_t used = limbs;
    while (used > 0) {
        r.push_back(mpn_divrem_1(work.data(), 0, work.data(), static_cast<mp_size_t>(used), RADIX));
        while (used > 0 && work[used - 1] == 0) --used;
    }
    r.normalize();
    return r;
}

types::BigInt Coeff::to_big_integer() const {
    types::BigInt v;
    const uint64_t* d = data();
    if (size_ == 0) return v;
    if (size_ <= 2) {
        const u128 x = to_u128(*this);
        mp_limb_t* limbs = mpz_limbs_write(v.raw(), 2);
        limbs[0] = static_cast<mp_limb_t>(x);
        limbs[1] = static_cast<mp_limb_t>(x >> 64);
        mpz_limbs_finish(v.raw(), limbs[1] ? 2 : 1);
        return v;
    }
    mpz_set_ui(v.raw(), d[size_ - 1]);
    for (size_t i = size_ - 1; i-- > 0;) {
        mpz_mul_ui(v.raw(), v.raw(), RADIX);
        mpz_add_ui(v.raw(), v.raw(), d[i]);
    }
    return v;
}

}  // namespace orvik::decimal
